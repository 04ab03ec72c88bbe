// The action-state tables: the numbers read from the executable's rows, the
// generated callbacks, and the row a state change finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/gen/motion_tables.hpp"
#include "tests/fixtures/boot_disc.hpp"

namespace fx = quorl::fixtures;
using namespace quorl_fighter;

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
    {0, -1, {0x00, 0x00, 0xD0, 0x00}, 0x01, 0x00},    {11, -1, {0x00, 0x00, 0xD2, 0x00}, 0x01, 0x00},
    {12, 2, {0x00, 0x00, 0xC0, 0x00}, 0x01, 0x00},    {14, 2, {0x00, 0x00, 0x00, 0x00}, 0x01, 0xC0},
    {15, 7, {0x66, 0x40, 0x00, 0x00}, 0x01, 0xC0},    {25, 16, {0x69, 0x80, 0x00, 0x00}, 0x01, 0x80},
    {44, 46, {0x01, 0x02, 0x2C, 0x00}, 0x02, 0x80},   {120, 108, {0x40, 0x00, 0x44, 0x00}, 0x3F, 0x80},
    {217, 245, {0x34, 0x00, 0xA4, 0x00}, 0x34, 0x00}, {306, 31, {0x5F, 0x00, 0x44, 0x00}, 0x5E, 0x00},
    {340, -1, {0x00, 0x00, 0xC0, 0x00}, 0x01, 0x40},
};

// A synthetic copy of the game's common table: row i plays animation 1000+i
// unless it is a telling row; the callback words are console addresses the
// reader must ignore.
fx::Bytes common_section() {
  fx::Bytes b = fx::motion_rows(common_motion_states);
  for (const Telling& t : telling) {
    std::size_t at = t.id * console_row_size;
    fx::put_u32(b, at, static_cast<std::uint32_t>(t.anim_id));
    for (int k = 0; k < 4; ++k) fx::put_u8(b, at + 4 + k, t.flags[k]);
    fx::put_u8(b, at + 8, t.move_id);
    fx::put_u8(b, at + 9, t.move_bits);
  }
  return b;
}

// The executable as far as the tables read it: `section` at the common
// table's address.
ExecutableReader executable_of(fx::Bytes section) {
  return [section = std::move(section)](std::uint32_t address,
                                        std::uint32_t length) -> quorl::Result<std::vector<std::uint8_t>> {
    if (address < common_at || address - common_at + std::size_t{length} > section.size()) {
      return quorl::err("outside the executable");
    }
    auto from = section.begin() + (address - common_at);
    return std::vector<std::uint8_t>(from, from + length);
  };
}

void install_from(fx::Bytes section) {
  auto numbers = read_motion_numbers(executable_of(std::move(section)));
  ASSERT_TRUE(numbers) << numbers.error();
  install_motion_states(*numbers);
}

struct Installed : ::testing::Test {
  static void SetUpTestSuite() { install_from(common_section()); }
  static constexpr auto& common = ftData_MotionStateList;
  static constexpr auto& demo = ftData_803C52A0;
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

// The common table's listing quotes each state-flag word as the stored
// bytes read least significant first (Attack11's 01 02 2C 00 is 0x2C0201);
// byte 3 stays 0 in that reading too, so the listing and the row reader agree.
TEST(MotionNumbers, ListedFlagWordsAreTheStoredBytesReadLowFirst) {
  const struct {
    int id;
    std::uint32_t listed;
  } listed[] = {{0, 0xD00000},  {11, 0xD20000},  {12, 0xC00000},  {14, 0x0},       {15, 0x4066},   {25, 0x8069},
                {44, 0x2C0201}, {120, 0x440040}, {217, 0xA40034}, {306, 0x44005F}, {340, 0xC00000}};
  for (const auto& l : listed) {
    const Telling* t =
        std::find_if(std::begin(telling), std::end(telling), [&](const Telling& r) { return r.id == l.id; });
    ASSERT_NE(t, std::end(telling));
    std::uint32_t low_first = std::uint32_t{t->flags[0]} | std::uint32_t{t->flags[1]} << 8 |
                              std::uint32_t{t->flags[2]} << 16 | std::uint32_t{t->flags[3]} << 24;
    EXPECT_EQ(low_first, l.listed) << l.id;
    EXPECT_EQ(t->flags[3], 0) << l.id;
  }
  fx::Bytes row(console_row_size, 0);
  row[4] = 0x01;
  row[5] = 0x02;
  row[6] = 0x2C;
  row[8] = 0x02;
  row[9] = 0x80;
  auto parsed = parse_motion_numbers(row, 1);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)[0].flags, (std::array<std::uint8_t, 4>{0x01, 0x02, 0x2C, 0x00}));
}

TEST_F(Installed, CommonTotalsAndRules) {
  int nulls = 0, nops = 0, functions = 0;
  std::set<TKV_GObjEvent> cameras;
  for (const MotionState& r : common) {
    for (TKV_GObjEvent cb : {r.anim_cb, r.input_cb, r.phys_cb, r.coll_cb, r.cam_cb}) {
      nulls += cb == nullptr;
      nops += cb == motion_nop;
      functions += cb != nullptr && cb != motion_nop;
    }
  }
  EXPECT_EQ(nulls, 69);
  EXPECT_EQ(nops, 84);
  EXPECT_EQ(functions, 341 * 5 - 69 - 84);
  // The rule: ftCo_<name>_<slot> and the one camera routine for all.
  EXPECT_EQ(common[18].anim_cb, unbuilt_callback<"ftCo_Turn_Anim">);
  EXPECT_EQ(common[18].input_cb, unbuilt_callback<"ftCo_Turn_IASA">);
  EXPECT_EQ(common[14].cam_cb, unbuilt_callback<"ftCamera_UpdateCameraBox">);
  // Wait's own callbacks are built: their entries run the bodies.
  EXPECT_NE(common[14].anim_cb, unbuilt_callback<"ftCo_Wait_Anim">);
  EXPECT_NE(common[14].input_cb, unbuilt_callback<"ftCo_Wait_IASA">);
  EXPECT_EQ(common[340].cam_cb, common[14].cam_cb);
  EXPECT_EQ(common[120].anim_cb, unbuilt_callback<"ftco_batswing_anim">);
  EXPECT_EQ(common[252].cam_cb, unbuilt_callback<"ftco_cliff_cam">);
  // Consecutive rows of one name share their functions.
  EXPECT_EQ(common[15].phys_cb, common[17].phys_cb);
}

TEST_F(Installed, DifferingRows) {
  // Rows 0-3 hold the same values in every field.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(common[i].anim_cb, common[0].anim_cb);
    EXPECT_EQ(common[i].input_cb, nullptr);
    EXPECT_EQ(common[i].cam_cb, motion_nop);
  }
  EXPECT_EQ(common[11].anim_cb, motion_nop);
  EXPECT_EQ(common[11].input_cb, motion_nop);
  EXPECT_EQ(common[11].cam_cb, nullptr);
  EXPECT_EQ(common[237].cam_cb, nullptr);
  EXPECT_EQ(common[231].anim_cb, nullptr);
  EXPECT_EQ(common[231].cam_cb, unbuilt_callback<"ftCamera_UpdateCameraBox">);
  EXPECT_EQ(common[100].anim_cb, unbuilt_callback<"ftCo_ItemThrow_Anim">);
  EXPECT_EQ(common[100].input_cb, motion_nop);
  EXPECT_EQ(common[305].cam_cb, unbuilt_callback<"ftCo_KelvistarFall_Cam">);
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
    EXPECT_EQ(r.anim_cb, nop ? motion_nop : nullptr);
    EXPECT_EQ(r.input_cb, nullptr);
    EXPECT_EQ(r.cam_cb, nullptr);
  }
}

TEST_F(Installed, SecondInstallationChangesNothing) {
  std::array<MotionState, 341> before;
  std::memcpy(before.data(), common, sizeof common);
  install_from(common_section());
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
  const Case cases[] = {{"state-flag byte 3", 7, 1},
                        {"move byte 2", 10, 1},
                        {"move byte 3", 11, 1},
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
  fx::Bytes short_section = common_section();
  short_section.resize(short_section.size() - 4);
  auto numbers = read_motion_numbers(executable_of(std::move(short_section)));
  ASSERT_FALSE(numbers);
  EXPECT_EQ(numbers.error(), "ftData_MotionStateList: outside the executable");
}

}  // namespace
