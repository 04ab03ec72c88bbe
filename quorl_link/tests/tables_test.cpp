#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_link/gen/motion_tables.hpp"
#include "quorl_link/src/shims.hpp"
#include "quorl_link/src/tables.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace fx = quorl::fixtures;
namespace tcm = quorl_engine::disc::tcm;
using namespace quorl_link;

namespace {

constexpr std::uint32_t common_at = 0x803C2800;

struct Telling {
  int id;
  std::int32_t anim_id;
  std::array<std::uint8_t, 4> flags;
  std::uint8_t move_id, move_bits;
};

// The rows the game's data is checked against.
const Telling telling[] = {
    {0, -1, {0x00, 0x00, 0xD0, 0x00}, 0x01, 0x00},   {11, -1, {0x00, 0x00, 0xD2, 0x00}, 0x01, 0x00},
    {12, 2, {0x00, 0x00, 0xC0, 0x00}, 0x01, 0x00},   {14, 2, {0x00, 0x00, 0x00, 0x00}, 0x01, 0xC0},
    {15, 7, {0x66, 0x40, 0x00, 0x00}, 0x01, 0xC0},   {25, 16, {0x69, 0x80, 0x00, 0x00}, 0x01, 0x80},
    {44, 46, {0x01, 0x02, 0x2C, 0x00}, 0x02, 0x80},  {120, 108, {0x40, 0x00, 0x44, 0x00}, 0x3F, 0x80},
    {217, 245, {0x34, 0x00, 0xA4, 0x00}, 0x34, 0x00}, {306, 31, {0x5F, 0x00, 0x44, 0x00}, 0x5E, 0x00},
    {340, -1, {0x00, 0x00, 0xC0, 0x00}, 0x01, 0x40},
};

// A synthetic copy of the game's common table: row i plays animation 1000+i
// unless it is a telling row; the callback words are console addresses the
// reader must ignore.
fx::Bytes common_section() {
  fx::Bytes b(common_motion_states * console_row_size);
  for (int i = 0; i < common_motion_states; ++i) {
    std::size_t at = i * console_row_size;
    fx::put_u32(b, at, 1000 + i);
    fx::put_u8(b, at + 8, 1);
    for (int j = 0; j < 5; ++j) fx::put_u32(b, at + 12 + 4 * j, 0x80080000 + i);
  }
  for (const Telling& t : telling) {
    std::size_t at = t.id * console_row_size;
    fx::put_u32(b, at, static_cast<std::uint32_t>(t.anim_id));
    for (int k = 0; k < 4; ++k) fx::put_u8(b, at + 4 + k, t.flags[k]);
    fx::put_u8(b, at + 8, t.move_id);
    fx::put_u8(b, at + 9, t.move_bits);
  }
  return b;
}

tcm::Disc open_disc(const quorl::test::TempDir& dir, fx::Bytes section) {
  fx::DiscBuilder b;
  // The table does not start the section.
  fx::Bytes bytes(0x100 + section.size(), 0xEE);
  fx::put_bytes(bytes, 0x100, section);
  b.section(7, common_at - 0x100, std::move(bytes));
  auto path = dir.path / "game.iso";
  b.write(path);
  auto disc = tcm::open(path.string());
  if (!disc) throw std::runtime_error(disc.error());
  return std::move(*disc);
}

struct Installed : ::testing::Test {
  static void SetUpTestSuite() {
    quorl::test::TempDir dir{"quorl-tables"};
    tcm::Disc disc = open_disc(dir, common_section());
    auto data = read_game_table_data(disc);
    ASSERT_TRUE(data) << data.error();
    install_game_tables(*data);
  }
  static constexpr auto& common = quorl_link::ftData_MotionStateList;
  static constexpr auto& demo = quorl_link::ftData_803C52A0;
};

TEST_F(Installed, TellingRowsCarryTheGameNumbers) {
  for (const Telling& t : telling) {
    SCOPED_TRACE(t.id);
    const MotionState& row = common[t.id];
    EXPECT_EQ(row.anim_id, t.anim_id);
    EXPECT_EQ(0, std::memcmp(row.x4_flags, t.flags.data(), 4));
    EXPECT_EQ(row.x8.move_id, t.move_id);
    EXPECT_EQ(row.x8.x9, t.move_bits);
    EXPECT_EQ(row.x8.xA | row.x8.xB, 0);
  }
  EXPECT_EQ(common[1].anim_id, 1001);
  // The state-flag word as a number reads byte 0 as the most significant.
  EXPECT_EQ(state_flags(common[15]), 0x66400000u);
}

TEST_F(Installed, CommonTotalsAndRules) {
  int nulls = 0, nops = 0, functions = 0;
  std::set<TKV_GObjEvent> cameras;
  for (const MotionState& r : common) {
    for (TKV_GObjEvent cb : {r.anim_cb, r.input_cb, r.phys_cb, r.coll_cb, r.cam_cb}) {
      nulls += cb == nullptr;
      nops += cb == &motion_nop;
      functions += cb != nullptr && cb != &motion_nop;
    }
  }
  EXPECT_EQ(nulls, 69);
  EXPECT_EQ(nops, 84);
  EXPECT_EQ(functions, 341 * 5 - 69 - 84);
  // The rule: ftCo_<name>_<slot> and the one camera routine for all.
  EXPECT_EQ(common[14].anim_cb, &unbuilt_callback<"ftCo_Wait_Anim">);
  EXPECT_EQ(common[14].input_cb, &unbuilt_callback<"ftCo_Wait_IASA">);
  EXPECT_EQ(common[14].cam_cb, &unbuilt_callback<"ftCamera_UpdateCameraBox">);
  EXPECT_EQ(common[340].cam_cb, common[14].cam_cb);
  EXPECT_EQ(common[120].anim_cb, &unbuilt_callback<"ftco_batswing_anim">);
  EXPECT_EQ(common[252].cam_cb, &unbuilt_callback<"ftco_cliff_cam">);
  // Consecutive rows of one name share their functions.
  EXPECT_EQ(common[15].phys_cb, common[17].phys_cb);
}

TEST_F(Installed, DifferingRows) {
  // Rows 0-3 hold the same values in every field.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(common[i].anim_cb, common[0].anim_cb);
    EXPECT_EQ(common[i].input_cb, nullptr);
    EXPECT_EQ(common[i].cam_cb, &motion_nop);
  }
  EXPECT_EQ(common[11].anim_cb, &motion_nop);
  EXPECT_EQ(common[11].input_cb, &motion_nop);
  EXPECT_EQ(common[11].cam_cb, nullptr);
  EXPECT_EQ(common[237].cam_cb, nullptr);
  EXPECT_EQ(common[231].anim_cb, nullptr);
  EXPECT_EQ(common[231].cam_cb, &unbuilt_callback<"ftCamera_UpdateCameraBox">);
  EXPECT_EQ(common[100].anim_cb, &unbuilt_callback<"ftCo_ItemThrow_Anim">);
  EXPECT_EQ(common[100].input_cb, &motion_nop);
  EXPECT_EQ(common[305].cam_cb, &unbuilt_callback<"ftCo_KelvistarFall_Cam">);
  EXPECT_EQ(common[314].input_cb, nullptr);
  EXPECT_EQ(common[314].phys_cb, nullptr);
}

TEST_F(Installed, DemoTable) {
  for (int i = 0; i < demo_motion_states; ++i) {
    SCOPED_TRACE(i);
    const MotionState& r = demo[i];
    EXPECT_EQ(r.anim_id, i);
    EXPECT_EQ(state_flags(r), 0u);
    EXPECT_EQ(r.x8.move_id, 1);
    EXPECT_EQ(r.x8.x9, 0);
    bool nop = i == 0 || i == 2 || i == 5;
    EXPECT_EQ(r.anim_cb, nop ? &motion_nop : nullptr);
    EXPECT_EQ(r.input_cb, nullptr);
    EXPECT_EQ(r.cam_cb, nullptr);
  }
  EXPECT_EQ(shims::ftData_803C52A0(), demo);
  EXPECT_EQ(shims::ftData_MotionStateList(), common);
}

TEST_F(Installed, SecondInstallationChangesNothing) {
  std::array<MotionState, 341> before;
  std::memcpy(before.data(), common, sizeof common);
  quorl::test::TempDir dir{"quorl-tables"};
  tcm::Disc disc = open_disc(dir, common_section());
  install_game_tables(*read_game_table_data(disc));
  EXPECT_EQ(0, std::memcmp(before.data(), common, sizeof common));
}

TEST_F(Installed, FighterFindsTheRowOfAStateId) {
  static MotionState kind[1023 - 341 + 1]{};
  EXPECT_EQ(motion_row(0, common_motion_states, common, kind), &common[0]);
  EXPECT_EQ(motion_row(340, common_motion_states, common, kind), &common[340]);
  EXPECT_EQ(motion_row(341, common_motion_states, common, kind), &kind[0]);
  EXPECT_EQ(motion_row(13, demo_motion_states, demo, kind), &demo[13]);
  EXPECT_EQ(motion_row(15, demo_motion_states, demo, kind), &kind[1]);
  static MotionState own{};
  auto hook = [](GObj*, std::int32_t id) -> const MotionState* { return id == 1024 ? &own : nullptr; };
  EXPECT_EQ(motion_row(1024, common_motion_states, common, kind, nullptr, hook), &own);
  EXPECT_EQ(motion_row(1023, common_motion_states, common, kind, nullptr, hook), &kind[1023 - 341]);
  try {
    motion_row(1024, common_motion_states, common, kind);
    ADD_FAILURE() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_STREQ(p.what(), "not yet implemented: Vuru_MotionRow (pc/vuru)");
  }
}

TEST(MotionNumbers, RefusesWhatIsNoActionStateRow) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {{"state-flag byte 3", 7, 1}, {"move byte 2", 10, 1}, {"move byte 3", 11, 1},
                        {"a move bit outside 0xC0", 9, 0x20}};
  for (const Case& c : cases) {
    fx::Bytes b = common_section();
    fx::put_u8(b, 5 * console_row_size + c.at, c.value);
    auto n = parse_motion_numbers(b, common_motion_states);
    ASSERT_FALSE(n) << c.what;
    EXPECT_EQ(n.error(), "motion table: row 5 is not an action-state row");
  }
  EXPECT_FALSE(parse_motion_numbers(fx::Bytes(31), 1));
}

TEST(MotionNumbers, ATableOutsideTheExecutableIsAnError) {
  quorl::test::TempDir dir{"quorl-tables"};
  fx::Bytes short_section = common_section();
  short_section.resize(short_section.size() - 4);
  tcm::Disc disc = open_disc(dir, short_section);
  auto data = read_game_table_data(disc);
  ASSERT_FALSE(data);
  EXPECT_NE(data.error().find("ftData_MotionStateList: "), std::string::npos) << data.error();
}

// The byte-swap switch: the hand-written shim unless the variable is present.
std::uint32_t seen = 0;
std::uint32_t fighter_routine(std::uint32_t v) {
  seen = v;
  return v;
}
std::uint32_t group_shim(std::uint32_t v) { return fighter_routine(v); }
constinit quorl::link::Slot<std::uint32_t(std::uint32_t)> ft_800895E0{"ft_800895E0"};

TEST(ManualLinks, ByteSwapSwitch) {
  const LinkRow group[] = {link_row<ft_800895E0, &group_shim>};
  ManualLinks manual{{}, link_row<ft_800895E0, &shims::byte_swapped<&fighter_routine>>};
  struct Case {
    const char* value;  // null: unset
    bool swapped;
  };
  for (Case c : {Case{nullptr, true}, Case{"", false}, Case{"1", false}}) {
    if (c.value) setenv(no_byte_swap_switch, c.value, 1);
    else unsetenv(no_byte_swap_switch);
    apply(group);
    install_manual_links(manual);
    ft_800895E0(0x11223344);
    EXPECT_EQ(seen, c.swapped ? 0x44332211u : 0x11223344u) << (c.value ? c.value : "unset");
  }
  unsetenv(no_byte_swap_switch);
}

TEST(OwnedCStrings, CopiesWithTerminator) {
  const char* empty = owned_cstring("");
  EXPECT_EQ(empty[0], '\0');
  const char* s = owned_cstring(std::string_view("a\0b", 3));
  EXPECT_EQ(0, std::memcmp(s, "a\0b\0", 4));
  std::array<std::optional<std::string_view>, 4> opt{"x", std::nullopt, "", "yz"};
  CStringQuad* q = owned_opt_cstring_quad(opt);
  EXPECT_STREQ(q->s[0], "x");
  EXPECT_EQ(q->s[1], nullptr);
  EXPECT_STREQ(q->s[3], "yz");
  std::array<std::string_view, 2> pair{"f.dat", "sym"};
  CStringRow* rows = owned_cstring_pair_rows({&pair, 1});
  EXPECT_STREQ(rows[0].s[1], "sym");
  EXPECT_EQ(rows[0].s[2], nullptr);
  EXPECT_EQ(owned_cstring_triple_rows({}), nullptr);
}

TEST(FrozenStadium, ReadsTheFirstCharacter) {
  for (const char* on : {"1", "10", "1abc"}) EXPECT_EQ(read_frozen_stadium(on), 1) << on;
  for (const char* off : {"0", "", "true", " 1"}) EXPECT_EQ(read_frozen_stadium(off), 0) << off;
  EXPECT_EQ(read_frozen_stadium(std::nullopt), 0);
}

TEST(Shims, ConsoleAddresses) {
  EXPECT_EQ(shims::tc_addr32(0xFFFFFFFFull), 0xFFFFFFFFu);
  try {
    shims::tc_addr32(0x100000000ull);
    ADD_FAILURE() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_STREQ(p.what(), "tc_addr32: 4294967296 is not a guest (low memory) address");
  }
  EXPECT_EQ(shims::tc_ptr(0x80001234u), 0x80001234ull);
  EXPECT_EQ(shims::EF_BANK_MAX(), 65);
  EXPECT_EQ(shims::no_such_kind(), -1);
}

}  // namespace
