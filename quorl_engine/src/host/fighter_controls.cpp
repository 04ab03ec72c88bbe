#include "quorl_engine/src/host/fighter_controls.hpp"

#include <fmt/format.h>

#include <mutex>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/imports.hpp"

namespace quorl_engine::host::fighter_controls {
namespace {

constexpr std::uint32_t button_field = 0x1F7F;

struct State {
  std::array<ControlsMapping, 4> mappings{};
  Source source = Source::offline;
  std::array<std::uint32_t, 4> words{};
};
State& state() { return quorl::alloc::routing::process_object<State>(); }

struct MemoryStore {
  std::mutex lock;
  std::vector<std::pair<std::string, std::uint32_t>> entries;
};
MemoryStore& memory() { return quorl::alloc::routing::process_object<MemoryStore>(); }

bool no_controls(std::int32_t kind) { return kind == 33 || kind >= 128; }

RuleResult rule(std::int32_t kind, std::uint32_t choice) {
  if (std::optional<imports::ControlsRule> r = imports::fighter_controls_rule(kind, choice))
    return {r->choice, r->masks};
  return default_rule(choice);
}

bool has_options(std::int32_t kind) {
  return imports::fighter_option_count(kind, 0) + imports::fighter_option_count(kind, 1) > 0;
}

std::string_view source_name(Source s) {
  switch (s) {
    case Source::online: return "online";
    case Source::replay: return "replay";
    case Source::offline: break;
  }
  return "offline";
}

void log_line(const std::string& text) { fmt::print(stderr, "{}\n", text); }

}  // namespace

RuleResult default_rule(std::uint32_t choice) { return {choice & 1u, button_bits}; }

void set_source(Source source, std::array<std::uint32_t, 4> words) {
  state().source = source;
  state().words = words;
}

ControlsMapping mapping(std::int32_t port) {
  if (port < 0 || port > 3) return {};
  return state().mappings[static_cast<std::size_t>(port)];
}

std::uint32_t apply(std::int32_t port, std::uint32_t buttons) {
  if (port < 0 || port > 3) return buttons;
  const ControlsMapping& m = state().mappings[static_cast<std::size_t>(port)];
  if (!m.valid) return buttons;
  std::uint32_t out = buttons & ~button_field;
  for (std::size_t i = 0; i < button_bits.size(); ++i) {
    if (buttons & button_bits[i]) out |= m.masks[i];
  }
  return out;
}

std::uint32_t tap_jump_off(std::int32_t port) {
  if (port < 0 || port > 3) return 0;
  const ControlsMapping& m = state().mappings[static_cast<std::size_t>(port)];
  return m.valid ? m.choice & 1u : 0;
}

void freeze(std::int32_t port, std::int32_t kind, std::uint32_t choice) {
  if (port < 0 || port > 3) return;
  ControlsMapping& m = state().mappings[static_cast<std::size_t>(port)];
  m = ControlsMapping{};
  if (no_controls(kind)) return;
  RuleResult r = rule(kind, choice);
  m = {kind, r.choice, r.masks, 1};
  log_line(fmt::format("fighter controls: frozen P{} ck {} choice {:04x}", port + 1, kind, r.choice));
}

void set_match_mapping(std::optional<std::span<const MatchPlayer, 4>> players) {
  state().mappings.fill(ControlsMapping{});
  log_line("fighter controls: match mapping cleared");
  if (!players) return;
  const State& s = state();
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const MatchPlayer& p = (*players)[slot];
    const std::int32_t port = p.controller != 0 ? p.controller - 1 : static_cast<std::int32_t>(slot);
    if (p.skip != 0 || port >= 4) continue;
    std::uint32_t choice = 0;
    switch (s.source) {
      case Source::offline: choice = load_choice(port, p.kind); break;
      case Source::online: choice = slot < 2 ? s.words[slot] : 0; break;
      case Source::replay: choice = s.words[static_cast<std::size_t>(port)]; break;
    }
    freeze(port, p.kind, choice);
    log_line(fmt::format("fighter controls: frozen P{} controller {} ck {} choice 0x{:04x} ({})", slot + 1, port + 1,
                         p.kind, state().mappings[static_cast<std::size_t>(port)].choice, source_name(s.source)));
  }
}

std::string tap_key(std::int32_t port) { return fmt::format("fc_f{0}_p0_s{0}_tap", port); }

std::optional<std::string> kind_key(std::int32_t port, std::int32_t kind) {
  const std::string prefix = fmt::format("fc_f{0}_p0_s{0}", port);
  if (std::optional<std::uint64_t> id = imports::mod_fighter_identity(kind))
    return fmt::format("{}_{:016x}", prefix, *id);
  if (kind >= 0 && kind <= 32) return fmt::format("{}_retail{:02}", prefix, kind);
  return std::nullopt;
}

std::optional<std::uint32_t> stored_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::pair<bool, std::uint32_t> lookup(const std::string& key) {
  if (const ControlsGet& get = controls_get()) {
    std::optional<std::string> text = get(key);
    std::optional<std::uint32_t> v = text ? stored_value(*text) : std::nullopt;
    return {v.has_value(), v.value_or(0)};
  }
  MemoryStore& m = memory();
  std::lock_guard<std::mutex> hold(m.lock);
  for (const auto& [k, v] : m.entries) {
    if (k == key) return {true, v};
  }
  return {false, 0};
}

bool store(const std::string& key, std::uint32_t value, std::int32_t port) {
  if (const ControlsSet& set = controls_set()) {
    if (!set(key, value)) {
      log_line(fmt::format("fighter controls: P{} preference save failed", port + 1));
      return false;
    }
    return true;
  }
  MemoryStore& m = memory();
  quorl::alloc::routing::SuspendScope outside_arena;
  std::lock_guard<std::mutex> hold(m.lock);
  for (auto& [k, v] : m.entries) {
    if (k == key) {
      v = value;
      return true;
    }
  }
  m.entries.emplace_back(key, value);
  return true;
}

std::uint32_t load_choice(std::int32_t port, std::int32_t kind) {
  if (port < 0 || port > 3) return 0;
  auto [tap_found, tap_value] = lookup(tap_key(port));
  const std::uint32_t tap = tap_found ? tap_value & 1u : 0;
  std::uint32_t choice = tap;
  if (has_options(kind)) {
    if (std::optional<std::string> key = kind_key(port, kind)) {
      if (auto [found, value] = lookup(*key); found) choice = (value & ~1u) | tap;
    }
  }
  if (no_controls(kind)) return 0;
  return rule(kind, choice).choice;
}

bool save_choice(std::int32_t port, std::int32_t kind, std::uint32_t choice) {
  if (port < 0 || port > 3 || no_controls(kind)) return false;
  const std::uint32_t normalised = rule(kind, choice).choice;
  const std::uint32_t current = load_choice(port, kind);
  if ((normalised ^ current) & 1u) {
    if (!store(tap_key(port), normalised & 1u, port)) return false;
  }
  if ((normalised ^ current) & ~1u) {
    std::optional<std::string> key = kind_key(port, kind);
    if (!key || !has_options(kind)) return false;
    if (!store(*key, normalised & ~1u, port)) return false;
  }
  log_line(fmt::format("fighter controls: saved P{} ck {} choice {:04x}", port + 1, kind, normalised));
  return true;
}

}  // namespace quorl_engine::host::fighter_controls
