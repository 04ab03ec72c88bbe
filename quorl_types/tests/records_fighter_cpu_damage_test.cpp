// Console bytes pin the computer-player and damage records of the fighter
// memory image: every scalar against the bytes at its console offset, the
// pointers against the records they reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter_cpu_damage.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

// clang-format off
constexpr FieldAt kCpuFighter[] = {
    {"buttons", 0x0, 4}, {"lstick.x", 0x4, 1}, {"lstick.y", 0x5, 1}, {"cstick.x", 0x6, 1}, {"cstick.y", 0x7, 1},
    {"ltrigger", 0x8, 1}, {"rtrigger", 0x9, 1}, {"kind", 0xc, 4}, {"level", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x54.x", 0x54, 4},
    {"x54.y", 0x58, 4}, {"x5C", 0x5c, 4}, {"x60", 0x60, 4}, {"x64.x", 0x64, 4}, {"x64.y", 0x68, 4},
    {"x6C.x", 0x6c, 4}, {"x6C.y", 0x70, 4}, {"x74.x", 0x74, 4}, {"x74.y", 0x78, 4}, {"x7C", 0x7c, 4},
    {"x80", 0x80, 4}, {"x84", 0x84, 4}, {"x88", 0x88, 4}, {"x8C", 0x8c, 4}, {"x90", 0x90, 4}, {"x94", 0x94, 4},
    {"x98.x", 0x98, 4}, {"x98.y", 0x9c, 4}, {"x98.z", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8_array[0]", 0xa8, 4},
    {"xA8_array[1]", 0xac, 4}, {"xA8_array[2]", 0xb0, 4}, {"xA8_array[3]", 0xb4, 4}, {"xA8_array[4]", 0xb8, 4},
    {"xA8_array[5]", 0xbc, 4}, {"xA8_array[6]", 0xc0, 4}, {"xA8_array[7]", 0xc4, 4}, {"xC8", 0xc8, 1},
    {"pad_xC9[0]", 0xc9, 1}, {"pad_xC9[1]", 0xca, 1}, {"pad_xC9[2]", 0xcb, 1}, {"xCC_array[0]", 0xcc, 4},
    {"xCC_array[1]", 0xd0, 4}, {"xCC_array[2]", 0xd4, 4}, {"xCC_array[3]", 0xd8, 4}, {"xCC_array[4]", 0xdc, 4},
    {"xCC_array[5]", 0xe0, 4}, {"xCC_array[6]", 0xe4, 4}, {"xCC_array[7]", 0xe8, 4}, {"xEC", 0xec, 1},
    {"pad_xED[0]", 0xed, 1}, {"pad_xED[1]", 0xee, 1}, {"pad_xED[2]", 0xef, 1}, {"bf_f8", 0xf8, 1}, {"bf_f9", 0xf9, 1},
    {"bf_fa", 0xfa, 1}, {"bf_fb", 0xfb, 1}, {"xFC[0].x0", 0xfc, 4}, {"xFC[29].facing_dir", 0x440, 4},
    {"command_duration", 0x44c, 4}, {"buffer[0]", 0x454, 1}, {"buffer[1]", 0x455, 1}, {"buffer[255]", 0x553, 1},
    {"x558", 0x558, 4}, {"x55C", 0x55c, 4}, {"x560", 0x560, 4}, {"x564", 0x564, 4}, {"x568", 0x568, 4},
    {"x56C", 0x56c, 4}, {"x570", 0x570, 4}, {"half_width", 0x574, 4}, {"half_height", 0x578, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kInputFrame[] = {
    {"x0", 0x0, 4}, {"x4", 0x4, 1}, {"x5", 0x5, 1}, {"lstick.x", 0x6, 1}, {"lstick.y", 0x7, 1}, {"cstick.x", 0x8, 1},
    {"cstick.y", 0x9, 1}, {"xA", 0xa, 1}, {"xB", 0xb, 1}, {"cur_pos.x", 0xc, 4}, {"cur_pos.y", 0x10, 4},
    {"cur_pos.z", 0x14, 4}, {"facing_dir", 0x18, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kDmg[] = {
    {"x182c_behavior", 0x0, 4}, {"x1830_percent", 0x4, 4}, {"x1834", 0x8, 4}, {"x1838_percentTemp", 0xc, 4},
    {"x183C_applied", 0x10, 4}, {"x1840", 0x14, 4}, {"facing_dir_1", 0x18, 4}, {"x1848_kb_angle", 0x1c, 4},
    {"x184c_damaged_hurtbox", 0x20, 4}, {"kb_applied", 0x24, 4}, {"x1854_collpos.x", 0x28, 4},
    {"x1854_collpos.y", 0x2c, 4}, {"x1854_collpos.z", 0x30, 4}, {"x1860_element", 0x34, 4}, {"x1864", 0x38, 4},
    {"x186c", 0x40, 4}, {"x1874", 0x48, 4}, {"x1878", 0x4c, 4}, {"x187c", 0x50, 4}, {"x1880.x", 0x54, 4},
    {"x1880.y", 0x58, 4}, {"x1880.z", 0x5c, 4}, {"x188c", 0x60, 4}, {"x1890", 0x64, 4}, {"x1898", 0x6c, 4},
    {"x189C_unk_num_frames", 0x70, 4}, {"x18a0", 0x74, 4}, {"x18A4_knockbackMagnitude", 0x78, 4}, {"x18A8", 0x7c, 4},
    {"x18ac_time_since_hit", 0x80, 4}, {"armor0", 0x84, 4}, {"armor1", 0x88, 4}, {"x18B8", 0x8c, 4},
    {"x18BC", 0x90, 4}, {"x18C0", 0x94, 4}, {"x18c4_source_ply", 0x98, 4}, {"x18C8", 0x9c, 4}, {"x18CC", 0xa0, 4},
    {"x18D0", 0xa4, 4}, {"x18d4.x0.x2070", 0xa8, 1}, {"x18d4.x0.bf_1", 0xa9, 1}, {"x18d4.x0.bf_2", 0xaa, 1},
    {"x18d4.x0.x2073", 0xab, 1}, {"x18d8.x0", 0xac, 4}, {"x18d8.bf_11", 0xbd, 1}, {"x18ec_instancehitby", 0xc0, 2},
    {"x18F0", 0xc4, 4}, {"x18F4", 0xc8, 4}, {"x18F8", 0xcc, 1}, {"x18f9", 0xcd, 1},
    {"x18fa_model_shift_frames", 0xce, 2}, {"x18FC", 0xd0, 1}, {"x18FD", 0xd1, 1}, {"x1900", 0xd4, 4},
    {"x1904", 0xd8, 4}, {"x1908", 0xdc, 4}, {"x1910", 0xe4, 4}, {"x1914", 0xe8, 4}, {"int_value", 0xec, 4},
    {"x191C", 0xf0, 4}, {"facing_dir", 0xf4, 4}, {"x1924", 0xf8, 4}, {"x1928", 0xfc, 4}, {"x192c", 0x100, 4},
    {"x1930.x0.x", 0x104, 4}, {"x1930.xC.z", 0x118, 4}, {"x1948", 0x11c, 4}, {"x194C", 0x120, 4}, {"x1950", 0x124, 4},
    {"x1954", 0x128, 4}, {"x1958", 0x12c, 4}, {"x195c_hitlag_frames", 0x130, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kDmgX18d8[] = {
    {"x0", 0x0, 4}, {"x4", 0x4, 4}, {"kb_applied1", 0x8, 4}, {"xC", 0xc, 4}, {"bf_10", 0x10, 1}, {"bf_11", 0x11, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kStruct2070[] = {
    {"x2070", 0x0, 1}, {"bf_1", 0x1, 1}, {"bf_2", 0x2, 1}, {"x2073", 0x3, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kDmgLogEntry[] = {
    {"x0", 0x0, 4}, {"kind", 0x4, 4}, {"pos.x", 0x14, 4}, {"pos.y", 0x18, 4}, {"pos.z", 0x1c, 4}, {"x20", 0x20, 4},
    {"size_of_xC", 0x24, 4},
};
// clang-format on

TEST(FighterCpuDamage, EveryScalarAtItsOffset) {
  const Block blocks[] = {
      {"CpuFighter", get_record<CpuFighter>, kCpuFighter},
      {"Fighter_x1A88_xFC_t", get_record<Fighter_x1A88_xFC_t>, kInputFrame},
      {"dmg", get_record<dmg>, kDmg},
      {"ft_800898B4_t", get_record<ft_800898B4_t>, kDmgX18d8},
      {"Struct2070_x0", get_record<Struct2070_x0>, kStruct2070},
      {"DmgLogEntry", get_record<DmgLogEntry>, kDmgLogEntry},
  };
  expect_blocks(blocks);
}

TEST(FighterCpuDamage, ComputerPlayerReachesItsOwnFighter) {
  constexpr std::uint32_t cpu = 0x1A88;  // inside the fighter at 0
  constexpr std::uint32_t item = 0x23F0;
  Bytes img(item + 4048, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, cpu + 0x44, 0);
  ptr(img, relocs, cpu + 0xF0, 0);
  ptr(img, relocs, cpu + 0x4C, item);
  ptr(img, relocs, cpu + 0x444,
      cpu + 0xFC + 28 * 2);  // the third recorded frame
  put32(img, cpu + 0xFC + 28 * 2, 0xC0DE);

  auto [f, done] = decode_one<Fighter>(img, 0, relocs);
  EXPECT_TRUE(done.issues.empty()) << done.issues.front();
  EXPECT_EQ(f->cpu.x44, f);
  EXPECT_EQ(f->cpu.xF0, f);
  EXPECT_EQ(done.registry.name_of(f->cpu.x4C), "quorl_types::gen::Item");
  EXPECT_EQ(f->cpu.x50, nullptr);
  ASSERT_NE(f->cpu.x444, nullptr);
  EXPECT_EQ(f->cpu.x444->x0, 0xC0DEu);
  EXPECT_EQ(f->cpu.xFC[2].x0, 0xC0DEu);  // the ring keeps its own copy in place
  EXPECT_EQ(entries_of(done.registry, "quorl_types::gen::Fighter"), 1u);
}

TEST(FighterCpuDamage, DamageStatesShareTheirLogEntry) {
  Bytes img(0x400, 0);
  std::vector<std::uint32_t> relocs;
  for (std::uint32_t at : {0x000u, 0x140u}) {
    ptr(img, relocs, at + 0x3C, 0x2C0);  // x1868_source
    ptr(img, relocs, at + 0x44, 0x300);  // x1870
  }
  ptr(img, relocs, 0x300 + 0x08, 0x2C0);  // the entry's game object
  ptr(img, relocs, 0x300 + 0x0C,
      0x100 + 0x10);  // a capsule: any relocated address
  put32(img, 0x300 + 0x04, 0x15);
  put32(img, 0x300 + 0x24, 0xFFFFFFFF);

  auto [a, b, f] = decode<dmg, dmg>(img, {0, 0x140}, relocs);
  ASSERT_NE(a->x1870, nullptr);
  EXPECT_EQ(a->x1870, b->x1870);
  EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::DmgLogEntry"), 1u);
  const DmgLogEntry &e = *a->x1870;
  EXPECT_EQ(e.kind, 0x15);
  EXPECT_EQ(e.gobj, a->x1868_source);
  EXPECT_EQ(f.registry.name_of(e.xC.hit0), "quorl_types::gen::HitCapsule");
  EXPECT_EQ(e.x10.hit1, nullptr);
  EXPECT_EQ(e.size_of_xC, 4294967295u);
}

TEST(FighterCpuDamage, CommandScriptPointersAreBytes) {
  Bytes img(0x700, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0x450, 0x680);  // csP
  ptr(img, relocs, 0x554, 0x682);  // write_pos
  std::memcpy(&img[0x680], "\x01\x02\x03", 4);
  for_both_readings(img, relocs, [&](Decoder &d, bool in_place) {
    CpuFighter *c = cached_record<CpuFighter>(d, 0);
    Finished f = finish(std::move(d));
    ASSERT_NE(c->csP, nullptr);
    ASSERT_NE(c->write_pos, nullptr);
    if (in_place) {
      EXPECT_EQ(c->csP, img.data() + 0x680);
      EXPECT_EQ(c->write_pos, img.data() + 0x682);
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(c->csP)), "\x01\x02\x03");
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(c->write_pos)), "\x03");
    }
  });
}

}  // namespace
