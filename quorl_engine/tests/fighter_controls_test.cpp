#include "quorl_engine/src/host/fighter_controls.hpp"

#include <gtest/gtest.h>

#include <map>

#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/imports.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"

namespace {

namespace fc = quorl_engine::host::fighter_controls;
namespace imports = quorl_engine::imports;
namespace host = quorl_engine::host;

// A definition for kind 7 with options: bit 1 swaps A and B, bit 0 is tap
// jump; other bits are dropped. Other kinds have none.
std::optional<imports::ControlsRule> test_rule(std::int32_t kind, std::uint32_t choice) {
  if (kind != 7) return std::nullopt;
  imports::ControlsRule r;
  r.choice = choice & 3u;
  r.masks = fc::button_bits;
  if (choice & 2u) std::swap(r.masks[0], r.masks[1]);
  r.masks[4] = 0;  // Z does nothing for this fighter
  return r;
}

void install_definitions() {
  imports::fighter_controls_rule.fn = &test_rule;
  imports::fighter_option_count.fn = [](std::int32_t kind, std::int32_t list) -> std::uint32_t {
    return kind == 7 && list == 0 ? 2 : 0;
  };
  imports::mod_fighter_identity.fn = [](std::int32_t kind) -> std::optional<std::uint64_t> {
    if (kind == 40) return 0xABCDEF0123456789ull;
    return std::nullopt;
  };
}

std::map<std::string, std::string>& file() {
  static std::map<std::string, std::string> f;
  return f;
}
bool file_writable = true;

void install_hooks() {
  host::set_controls_hooks(
      [](std::string_view key) -> std::optional<std::string> {
        auto it = file().find(std::string(key));
        if (it == file().end()) return std::nullopt;
        return it->second;
      },
      [](std::string_view key, std::uint32_t value) {
        if (!file_writable) return false;
        file()[std::string(key)] = std::to_string(value);
        return true;
      });
}

TEST(FighterControls, ApplyRewritesTheButtonField) {
  EXPECT_CHILD_PASSES([] {
    install_definitions();
    const std::uint32_t word = 0x100 | 0x10 | 0x80 | 0x2000 | 0x40000;
    EXPECT_EQ(fc::apply(0, word), word);  // not frozen
    fc::freeze(0, 7, 2);
    EXPECT_EQ(fc::apply(0, word), 0x200u | 0x80 | 0x2000 | 0x40000);
    EXPECT_EQ(fc::apply(0, 0x1000 | 0x8 | 0x2), 0x1000u | 0x8 | 0x2);
    EXPECT_EQ(fc::apply(4, word), word);
    EXPECT_EQ(fc::apply(-1, word), word);
    EXPECT_EQ(fc::tap_jump_off(0), 0u);
    fc::freeze(1, 7, 3);
    EXPECT_EQ(fc::tap_jump_off(1), 1u);
    EXPECT_EQ(fc::tap_jump_off(2), 0u);
    fc::freeze(2, 33, 1);  // no controls: stays cleared
    EXPECT_EQ(fc::mapping(2).valid, 0);
    EXPECT_EQ(fc::mapping(2).kind, -1);
    // Without a definition the buttons map to themselves.
    fc::freeze(3, 4, 0xFFFF);
    EXPECT_EQ(fc::mapping(3).choice, 1u);
    EXPECT_EQ(fc::apply(3, word), word);
  });
}

TEST(FighterControls, Keys) {
  EXPECT_CHILD_PASSES([] {
    install_definitions();
    EXPECT_EQ(fc::tap_key(2), "fc_f2_p0_s2_tap");
    EXPECT_EQ(fc::kind_key(0, 5), "fc_f0_p0_s0_retail05");
    EXPECT_EQ(fc::kind_key(3, 32), "fc_f3_p0_s3_retail32");
    EXPECT_EQ(fc::kind_key(1, 40), "fc_f1_p0_s1_abcdef0123456789");
    EXPECT_EQ(fc::kind_key(1, 41), std::nullopt);
  });
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {{"3", 3u},
                                                                             {"0", 0u},
                                                                             {"4294967295", 4294967295u},
                                                                             {"4294967296", std::nullopt},
                                                                             {"+3", std::nullopt},
                                                                             {" 3", std::nullopt},
                                                                             {"", std::nullopt},
                                                                             {"-1", std::nullopt}};
  for (auto [text, v] : cases) EXPECT_EQ(fc::stored_value(text), v) << text;
}

TEST(FighterControls, StoreThroughTheHooks) {
  EXPECT_CHILD_PASSES([] {
    install_definitions();
    install_hooks();
    file()["fc_f0_p0_s0_tap"] = "3";  // bit 0 of 3: tap jump off
    file()["fc_f0_p0_s0_retail07"] = "6";
    EXPECT_EQ(fc::load_choice(0, 7), 3u);  // (6 without bit 0) | tap, normalised
    file()["fc_f0_p0_s0_tap"] = "+1";      // not a plain number: not found
    EXPECT_EQ(fc::load_choice(0, 7), 2u);
    EXPECT_EQ(fc::load_choice(0, 5), 0u);  // no options: the tap bit alone
    EXPECT_EQ(fc::load_choice(4, 7), 0u);

    std::string log = quorl::test::capture_stderr([] { EXPECT_TRUE(fc::save_choice(1, 7, 3)); });
    EXPECT_EQ(log, "fighter controls: saved P2 ck 7 choice 0003\n");
    EXPECT_EQ(file()["fc_f1_p0_s1_tap"], "1");
    EXPECT_EQ(file()["fc_f1_p0_s1_retail07"], "2");
    EXPECT_EQ(fc::load_choice(1, 7), 3u);
    EXPECT_FALSE(fc::save_choice(1, 33, 1));
    EXPECT_FALSE(fc::save_choice(5, 7, 1));
    // Without a definition the rule keeps only the tap bit: nothing differs, nothing is written.
    const std::size_t entries = file().size();
    EXPECT_TRUE(fc::save_choice(1, 41, 2));
    EXPECT_EQ(file().size(), entries);

    file_writable = false;
    log = quorl::test::capture_stderr([] { EXPECT_FALSE(fc::save_choice(2, 7, 1)); });
    EXPECT_EQ(log, "fighter controls: P3 preference save failed\n");
  });
}

TEST(FighterControls, InMemoryStoreWithoutHooks) {
  EXPECT_CHILD_PASSES([] {
    install_definitions();
    EXPECT_EQ(fc::lookup("fc_f0_p0_s0_tap"), std::make_pair(false, 0u));
    EXPECT_TRUE(fc::save_choice(0, 7, 3));
    EXPECT_EQ(fc::lookup("fc_f0_p0_s0_tap"), std::make_pair(true, 1u));
    EXPECT_EQ(fc::load_choice(0, 7), 3u);
    EXPECT_TRUE(fc::save_choice(0, 7, 0));
    EXPECT_EQ(fc::load_choice(0, 7), 0u);
  });
}

TEST(FighterControls, MatchMappingBySource) {
  EXPECT_CHILD_PASSES([] {
    install_definitions();
    install_hooks();
    file()["fc_f0_p0_s0_tap"] = "1";
    file()["fc_f2_p0_s2_retail07"] = "2";
    using P = fc::MatchPlayer;
    const std::array<P, 4> players = {P{7, 0, 0}, P{7, 0, 3}, P{7, 1, 0}, P{5, 0, 9}};
    std::string log = quorl::test::capture_stderr([&] { fc::set_match_mapping(std::span<const P, 4>(players)); });
    EXPECT_EQ(log,
              "fighter controls: match mapping cleared\n"
              "fighter controls: frozen P1 ck 7 choice 0001\n"
              "fighter controls: frozen P1 controller 1 ck 7 choice 0x0001 (offline)\n"
              "fighter controls: frozen P3 ck 7 choice 0002\n"
              "fighter controls: frozen P2 controller 3 ck 7 choice 0x0002 (offline)\n");
    EXPECT_TRUE(fc::mapping(0).valid);
    EXPECT_FALSE(fc::mapping(3).valid);  // slot 3 skipped, slot 4's controller 9 is no port

    // Two players on one controller: the later wins. Online: players 3 and 4 take 0.
    fc::set_source(fc::Source::online, {3, 2, 7, 7});
    const std::array<P, 4> online = {P{7, 0, 2}, P{7, 0, 2}, P{7, 0, 0}, P{7, 0, 0}};
    log = quorl::test::capture_stderr([&] { fc::set_match_mapping(std::span<const P, 4>(online)); });
    EXPECT_EQ(fc::mapping(1).choice, 2u);
    EXPECT_EQ(fc::mapping(2).choice, 0u);
    EXPECT_EQ(fc::mapping(3).choice, 0u);
    EXPECT_NE(log.find("frozen P4 controller 4 ck 7 choice 0x0000 (online)"), std::string::npos) << log;

    fc::set_source(fc::Source::replay, {0, 1, 2, 3});
    const std::array<P, 4> replay = {P{7, 0, 4}, P{7, 0, 3}, P{7, 1, 0}, P{7, 1, 0}};
    fc::set_match_mapping(std::span<const P, 4>(replay));
    EXPECT_EQ(fc::mapping(3).choice, 3u);
    EXPECT_EQ(fc::mapping(2).choice, 2u);
    EXPECT_FALSE(fc::mapping(0).valid);

    log = quorl::test::capture_stderr([] { fc::set_match_mapping(std::nullopt); });
    EXPECT_EQ(log, "fighter controls: match mapping cleared\n");
    for (int p = 0; p < 4; ++p) EXPECT_FALSE(fc::mapping(p).valid);
  });
}

}  // namespace
