// Console bytes pin the player constants and the small blocks the fighter
// record points to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_player_constants.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr FieldAt kPlayerConstants[] = {
    {"x0", 0x0, 4},      {"x4", 0x4, 4},      {"x8", 0x8, 4},     {"xC", 0xc, 4},      {"x10", 0x10, 4},
    {"x14", 0x14, 4},    {"x18", 0x18, 4},    {"x1C", 0x1c, 4},   {"x20", 0x20, 4},    {"x24", 0x24, 4},
    {"x28", 0x28, 4},    {"x2C", 0x2c, 4},    {"x30", 0x30, 4},   {"x34", 0x34, 4},    {"x38", 0x38, 4},
    {"x3C", 0x3c, 4},    {"x40", 0x40, 4},    {"x44", 0x44, 4},   {"x48", 0x48, 4},    {"x4C", 0x4c, 4},
    {"x50", 0x50, 4},    {"x54", 0x54, 4},    {"x58", 0x58, 4},   {"x5C", 0x5c, 4},    {"x60", 0x60, 4},
    {"x64", 0x64, 4},    {"x68", 0x68, 4},    {"x6C", 0x6c, 4},   {"x70", 0x70, 4},    {"x74", 0x74, 4},
    {"x78", 0x78, 4},    {"x7C", 0x7c, 4},    {"x80", 0x80, 4},   {"x84", 0x84, 4},    {"x88", 0x88, 4},
    {"x8C", 0x8c, 4},    {"x90", 0x90, 4},    {"x94", 0x94, 4},   {"x98", 0x98, 4},    {"x9C", 0x9c, 4},
    {"xA0", 0xa0, 4},    {"xA4", 0xa4, 4},    {"xA8", 0xa8, 4},   {"xAC", 0xac, 4},    {"xB0", 0xb0, 4},
    {"xB4", 0xb4, 4},    {"xB8", 0xb8, 4},    {"xBC", 0xbc, 4},   {"xC0[0]", 0xc0, 1}, {"xC0[1]", 0xc1, 1},
    {"xC0[2]", 0xc2, 1}, {"xC0[3]", 0xc3, 1}, {"xC4", 0xc4, 4},   {"xC8", 0xc8, 4},    {"xCC", 0xcc, 4},
    {"xD0", 0xd0, 4},    {"xD4", 0xd4, 4},    {"xD8", 0xd8, 4},   {"xDC", 0xdc, 4},    {"xE0", 0xe0, 4},
    {"xE4", 0xe4, 4},    {"xE8", 0xe8, 4},    {"xEC", 0xec, 4},   {"xF0", 0xf0, 4},    {"xF4", 0xf4, 4},
    {"xF8", 0xf8, 4},    {"xFC", 0xfc, 4},    {"x100", 0x100, 4}, {"x104", 0x104, 4},  {"x108", 0x108, 4},
    {"x10C", 0x10c, 4},  {"x110", 0x110, 4},  {"x114", 0x114, 4}, {"x118", 0x118, 4},  {"x11C", 0x11c, 4},
    {"x120", 0x120, 4},  {"x124", 0x124, 4},  {"x128", 0x128, 4}, {"x12C", 0x12c, 4},  {"x130", 0x130, 4},
    {"x134", 0x134, 4},  {"x138", 0x138, 4},  {"x13C", 0x13c, 4}, {"x140", 0x140, 4},  {"x144", 0x144, 4},
    {"x148", 0x148, 4},  {"x14C", 0x14c, 4},  {"x150", 0x150, 4}, {"x154", 0x154, 4},  {"x158", 0x158, 4},
    {"x15C", 0x15c, 4},  {"x160", 0x160, 4},  {"x164", 0x164, 4}, {"x168", 0x168, 4},  {"x16C", 0x16c, 4},
    {"x170", 0x170, 4},  {"x174", 0x174, 4},  {"x178", 0x178, 4}, {"x17C", 0x17c, 4},  {"x180", 0x180, 4},
};
constexpr FieldAt kFighterX2D0[] = {
    {"x0", 0x0, 4},      {"x4", 0x4, 4},      {"x8", 0x8, 4},      {"xC", 0xc, 4},      {"x10", 0x10, 4},
    {"x14[0]", 0x14, 4}, {"x14[1]", 0x18, 4}, {"x14[2]", 0x1c, 4}, {"x14[3]", 0x20, 4}, {"x14[4]", 0x24, 4},
    {"x28", 0x28, 4},    {"x2C", 0x2c, 4},    {"x30", 0x30, 4},
};

TEST(PlayerConstants, EveryScalarAtItsOffset) {
  const Block blocks[] = {
      {"pl_804D6470_t", get_record<pl_804D6470_t>, kPlayerConstants},
      {"Fighter_x2D0_t", get_record<Fighter_x2D0_t>, kFighterX2D0},
  };
  expect_blocks(blocks);
}

TEST(PlayerConstants, FourBytesStayInConsoleOrder) {
  Bytes img(388, 0);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  std::memcpy(&img[0xC0], bytes, 4);
  auto [p, f] = decode_one<pl_804D6470_t>(img);
  EXPECT_EQ(std::memcmp(p->xC0, bytes, 4), 0);
}

TEST(PlayerConstants, WorkBufferIsCopiedAndZeroPastTheImage) {
  constexpr std::uint32_t at = 0x20;
  for (std::uint32_t held : {32768u, 1000u}) {
    SCOPED_TRACE(held);
    const Bytes img = mixed_image(at + held);
    auto [b, f] = decode_one<Fighter_x59C_t>(img, at);
    EXPECT_EQ(std::memcmp(b->x0, &img[at], held), 0);
    EXPECT_TRUE(all_zero(b->x0 + held, 32768 - held));
    if (held == 32768) {
      EXPECT_TRUE(f.issues.empty());
      continue;
    }
    // One read message per missing byte, of which the log keeps 256.
    ASSERT_EQ(f.issues.size(), 257u);
    EXPECT_EQ(f.issues.front(), "read of 1 bytes at 0x408 past the data block (in Fighter_x59C_t @ 0x20)");
    EXPECT_EQ(f.issues.back(), "... and " + std::to_string(32768 - held - 256) + " more issues (not kept)");
  }
}

}  // namespace
