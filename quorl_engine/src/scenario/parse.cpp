#include "quorl_engine/src/scenario/parse.hpp"

#include <fmt/format.h>

#include <charconv>
#include <string>

#include "quorl_engine/src/scenario/names.hpp"

namespace quorl_engine::scenario {
namespace {

using host::LaunchPlayer;
using host::LaunchRecord;

// A signed 32-bit decimal with an optional sign; the whole text.
std::optional<std::int32_t> number(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::int32_t flag(std::string_view value) { return value.starts_with('1') ? 1 : 0; }

quorl::Result<std::int32_t> fighter(std::string_view token, std::string_view value, DefinitionLookup definitions) {
  auto definition = [definitions](std::string_view name) {
    return definitions != nullptr ? definitions(name) : std::nullopt;
  };
  if (token.starts_with("ck:")) {
    if (auto n = number(token.substr(3))) return *n;
    return quorl::err(fmt::format("fighter {}", value));
  }
  if (token.starts_with("vuru:")) {
    if (auto kind = definition(token.substr(5))) return *kind;
    return quorl::err(fmt::format("no Vuru define {} is mounted", token));
  }
  if (auto kind = definition(token)) return *kind;
  bool mod_name = token.starts_with("qel:") || token.starts_with("qelint:") || token.starts_with("qelext:");
  if (!mod_name) {
    if (auto kind = fighter_from_name(token)) return *kind;
  }
  return register_name(token);
}

quorl::Result<LaunchPlayer> player(std::string_view value, DefinitionLookup definitions) {
  LaunchPlayer p;
  p.state = 0;
  std::size_t slash = value.find('/');
  auto kind = fighter(value.substr(0, slash), value, definitions);
  if (!kind) return std::move(kind).take_error();
  p.fighter = *kind;
  while (slash != std::string_view::npos) {
    std::size_t start = slash + 1;
    slash = value.find('/', start);
    std::string_view token = value.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (token == "hu" || token == "human") {
      p.cpu = 0;
    } else if (token == "cpu") {
      p.cpu = 1;
    } else if (token == "idle") {
      p.cpu = 1;
      p.state = 1;
    } else if (auto n = prefixed_int(token, "team")) {
      p.team = *n;
    } else if (auto n = prefixed_int(token, "stocks")) {
      p.stocks = *n;
    } else if (auto n = prefixed_int(token, "hmp")) {
      p.hmp = *n;
    } else if (auto n = prefixed_int(token, "shade")) {
      p.shade = *n;
    } else if (auto n = prefixed_int(token, "c")) {
      p.costume = *n;
    } else if (auto n = prefixed_int(token, "cpu")) {
      p.cpu_level = *n;
      p.cpu = 1;
    } else {
      return quorl::err(fmt::format("slot token {} in {} not wired", token, value));
    }
  }
  return p;
}

quorl::Result<void> set_number(std::int32_t& field, std::string_view value, const char* key) {
  auto n = number(value);
  if (!n) return quorl::err(std::string(key));
  field = *n;
  return {};
}

std::int32_t solo_mode(std::string_view value) {
  if (value == "tt") return 15;
  if (value == "classic") return 3;
  if (value == "adventure") return 4;
  if (value == "allstar") return 5;
  if (value == "classicend") return 21;
  return -1;
}

quorl::Result<void> item(LaunchRecord& r, std::string_view key, std::string_view value, DefinitionLookup definitions) {
  if (key.size() == 2 && key[0] == 'p' && key[1] >= '1' && key[1] <= '6') {
    if (value == "none") return {};
    auto p = player(value, definitions);
    if (!p) return std::move(p).take_error();
    r.players[key[1] - '1'] = *p;
  } else if (key == "at") {
    if (value == "css") {
      r.at = 0;
    } else if (value == "sss") {
      r.at = 1;
    } else if (value == "match") {
      r.at = 2;
    } else {
      return quorl::err(fmt::format("at={}", value));
    }
  } else if (key == "mode") {
    if (value == "vs" || value == "quorl") {
      r.boot_scene = 2;
    } else if (value == "lab" || value == "workbench") {
      r.boot_scene = 47;
    } else {
      r.solo_mode = solo_mode(value);
    }
  } else if (key == "step") {
    return set_number(r.step, value, "step");
  } else if (key == "stage") {
    if (value.starts_with("ext:")) {
      auto n = number(value.substr(4));
      if (!n) return quorl::err(fmt::format("stage {}", value));
      r.stage = *n;
    } else if (auto id = stage_from_name(value)) {
      r.stage = *id;
    } else {
      return quorl::err(fmt::format("unknown stage {}", value));
    }
  } else if (key == "teams") {
    r.teams = flag(value);
  } else if (key == "pause") {
    r.pause = flag(value);
  } else if (key == "match") {
    r.match_stock = value == "stock" ? 1 : 0;
  } else if (key == "items") {
    if (value == "off") {
      r.items = -2;
      return {};
    }
    return set_number(r.items, value, "items");
  } else if (key == "stocks") {
    return set_number(r.stocks, value, "stocks");
  } else if (key == "minutes") {
    return set_number(r.minutes, value, "minutes");
  } else if (key == "teamattack") {
    r.team_attack = flag(value);
  } else if (key == "difficulty") {
    return set_number(r.difficulty, value, "difficulty");
  }
  return {};
}

}  // namespace

std::optional<std::int32_t> prefixed_int(std::string_view token, std::string_view prefix) {
  if (!token.starts_with(prefix)) return std::nullopt;
  std::string_view digits = token.substr(prefix.size());
  if (!all_digits(digits)) return std::nullopt;
  return number(digits);
}

quorl::Result<host::LaunchRecord> parse_with(std::string_view text, DefinitionLookup definitions) {
  LaunchRecord r;
  while (true) {
    std::size_t end = text.find(';');
    std::string_view it = text.substr(0, end);
    if (std::size_t eq = it.find('='); eq != std::string_view::npos) {
      if (auto done = item(r, it.substr(0, eq), it.substr(eq + 1), definitions); !done)
        return std::move(done).take_error();
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (r.solo_mode >= 0) {
    for (LaunchPlayer& p : r.players) {
      if (p.state == 1) {
        p.state = 0;
        p.cpu = 0;
      }
    }
  }
  return r;
}

}  // namespace quorl_engine::scenario
