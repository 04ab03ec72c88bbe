#include "quorl/src/dat_dump.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "quorl/src/env_switches.hpp"
#include "quorl/src/file_source.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_engine/src/disc/archive.hpp"

namespace quorl::dat_dump {

namespace {

namespace archive = quorl_engine::disc::archive;

constexpr std::string_view usage = "usage: quorl dat-dump [--iso DISC] FILE [JOINT_SYMBOL]\n";
constexpr int max_depth = 64;
constexpr int max_dobjs = 64;
constexpr std::uint32_t max_tobjs = 256;
constexpr std::uint32_t no_dobj_list = 0x20004020;
constexpr std::uint32_t instance_flag = 0x1000;
// Damaged archives can link joints into chains that never end; well-formed
// trees stay far below this.
constexpr std::uint64_t max_lines = 1u << 20;

std::uint8_t fail(std::string_view text, std::uint8_t code) {
  fmt::print(stderr, "dat-dump: {}\n", text);
  return code;
}

struct Walk {
  std::span<const std::uint8_t> data;
  std::uint64_t line = 0;
  std::string out;

  std::uint32_t word(std::uint32_t at) const {
    if (std::uint64_t{at} + 4 > data.size()) return 0;
    return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | std::uint32_t(data[at + 2]) << 8 |
           data[at + 3];
  }
  float real(std::uint32_t at) const { return std::bit_cast<float>(word(at)); }

  void fixed(float v, int width) {
    if (std::isnan(v)) {
      fmt::format_to(std::back_inserter(out), "{:>{}}", "NaN", width);
    } else {
      fmt::format_to(std::back_inserter(out), "{:>{}.3f}", v, width);
    }
  }
  void triple(std::string_view label, std::uint32_t at, int width) {
    out += label;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) out += ' ';
      fixed(real(at + 4 * std::uint32_t(i)), width);
    }
  }

  void counts(std::uint32_t flags, std::uint32_t dobj, std::uint32_t& dobjs, std::uint32_t& tobjs) const {
    dobjs = 0;
    tobjs = 0;
    if ((flags & no_dobj_list) != 0) return;
    for (int n = 1; dobj != 0 && n <= max_dobjs; ++n) {
      dobjs = std::uint32_t(n);
      if (std::uint32_t mobj = word(dobj + 0x08); mobj != 0) {
        for (std::uint32_t tobj = word(mobj + 0x08); tobj != 0 && tobjs < max_tobjs; tobj = word(tobj + 0x04)) ++tobjs;
      }
      dobj = word(dobj + 0x04);
    }
  }

  // Siblings are walked in a loop (a chain that comes back to a joint ends
  // there); children recurse, bounded by the depth limit.
  void tree(std::uint32_t joint, int depth) {
    std::unordered_set<std::uint32_t> chain;
    for (; joint != 0 && depth <= max_depth && line < max_lines; joint = word(joint + 0x0C)) {
      if (!chain.insert(joint).second) return;
      std::uint32_t flags = word(joint + 0x04);
      std::uint32_t dobjs = 0;
      std::uint32_t tobjs = 0;
      counts(flags, word(joint + 0x10), dobjs, tobjs);
      fmt::format_to(std::back_inserter(out), "{:>3} {:{}}flags {:#010x}", line, "", 2 * depth, flags);
      triple(" T ", joint + 0x2C, 8);
      triple(" S ", joint + 0x20, 6);
      triple(" R ", joint + 0x14, 6);
      fmt::format_to(std::back_inserter(out), " dobj {} tobj {}\n", dobjs, tobjs);
      ++line;
      if ((flags & instance_flag) == 0) tree(word(joint + 0x08), depth + 1);
    }
  }
};

struct Words {
  std::optional<std::string> disc;
  std::vector<std::string> positional;
};

Words read_words(const std::vector<std::string>& args) {
  Words w;
  std::optional<std::string> iso_value;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--iso") continue;
    if (i + 1 < args.size()) iso_value = args[i + 1];
    break;
  }
  w.disc = iso_value ? iso_value : env_switches::iso_vanilla();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() >= 2 && a.starts_with("--")) continue;
    if (iso_value && a == *iso_value) continue;
    w.positional.push_back(a);
  }
  return w;
}

}  // namespace

std::string joint_tree_text(std::span<const std::uint8_t> data, std::uint32_t offset) {
  Walk walk{data, 0, {}};
  walk.tree(offset, 0);
  return std::move(walk.out);
}

std::uint8_t run_dat_dump(const std::vector<std::string>& args) {
  Words w = read_words(args);
  if (w.positional.empty()) {
    fmt::print(stderr, "{}", usage);
    return 2;
  }
  if (!w.disc) return fail("no disc (--iso or JX_ISO_VANILLA)", 2);
  const std::string& file = w.positional[0];

  auto disc = quorl_engine::disc::tcm::open(*w.disc);
  if (!disc) return fail(disc.error(), 1);
  game_files::GameFiles files{std::move(disc).value(), {}};
  auto bytes = game_files::read(files, file);
  if (!bytes) return fail(bytes.error(), 1);
  auto parsed = archive::parse(*bytes);
  if (!parsed) return fail(fmt::format("{}: {}", file, archive::debug_text(parsed.error())), 1);
  const archive::Archive& a = parsed.value();

  std::string out;
  if (w.positional.size() < 2) {
    for (const archive::Symbol& s : a.publics)
      fmt::format_to(std::back_inserter(out), "{:#08x} {}\n", s.offset, s.name);
  } else {
    const std::string& symbol = w.positional[1];
    const archive::Symbol* root = a.find_public(symbol);
    if (root == nullptr) return fail(fmt::format("no symbol {}", symbol), 1);
    out = joint_tree_text(a.data, root->offset);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace quorl::dat_dump
