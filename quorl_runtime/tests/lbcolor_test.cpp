// The colour-overlay stepper: the overlay commands 10 to 20 as one table of
// scripts and the overlay each leaves after its frames, the shared commands
// through the command handler, the lifetime, and starting by priority.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/lbcolor.hpp"
#include "tests/support/panic_text.hpp"

namespace {

std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : ws) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(w >> s));
  }
  return out;
}
constexpr std::uint32_t op(std::uint32_t code, std::uint32_t n = 0) { return code << 26 | n; }

struct Case {
  const char* name;
  std::vector<std::uint32_t> script;
  int frames;
  bool last_answer;
  std::uint8_t flags;
  std::uint32_t hex;    // x2C_hex as RGBA
  std::uint32_t light;  // x50_light_color as RGBA
  float rot_x, rot_yz;
  std::int32_t timer;
};

std::uint32_t rgba(const quorl_types::gen::GXColor& c) {
  return static_cast<std::uint32_t>(c.r) << 24 | static_cast<std::uint32_t>(c.g) << 16 |
         static_cast<std::uint32_t>(c.b) << 8 | c.a;
}

TEST(ColorOverlay, OverlayCommandsTenToTwenty) {
  const Case cases[] = {
      {"10 ends at once", {op(10)}, 3, true, 0, 0, 0, 0, 0, 0},
      {"11 waits", {op(11, 5), op(10)}, 1, false, 0, 0, 0, 0, 0, 5},
      {"11 wait 0 goes on", {op(11, 0), op(18), 0x10203040, op(11, 9)}, 1, false, 0x80, 0x10203040, 0, 0, 0, 9},
      {"18 colour", {op(18), 0x11223344, op(11, 9)}, 1, false, 0x80, 0x11223344, 0, 0, 0, 9},
      {"19 colour fade",
       {op(18), 0x00000000, op(19, 4), 0x80808080, op(11, 9)},
       4,
       false,
       0x80,
       0x80808080,
       0,
       0,
       0,
       6},
      {"20 colour fade off",
       {op(18), 0x00000000, op(19, 4), 0x80808080, op(20), op(11, 9)},
       2,
       false,
       0x00,
       0x00000000,
       0,
       0,
       0,
       8},
      {"12 both fades off",
       {op(18), 0x01020304, op(13), 0x05060708, op(12), op(11, 9)},
       1,
       false,
       0x00,
       0x01020304,
       0x05060708,
       0,
       0,
       9},
      {"13 light with direction",
       {op(13, 1u << 25 | 0xFFFu << 12 | 0x010), 0xA0B0C0D0, op(11, 9)},
       1,
       false,
       0x60,
       0,
       0xA0B0C0D0,
       -1,
       16,
       9},
      {"14 light colour", {op(14), 0x0A0B0C0D, op(11, 9)}, 1, false, 0x00, 0, 0x0A0B0C0D, 0, 0, 9},
      {"15 light fade", {op(13), 0x00000000, op(15, 2), 0x40404040, op(11, 9)}, 2, false, 0x40, 0, 0x40404040, 0, 0, 8},
      {"16 light direction", {op(16, 0x1FFFu << 13 | 0x0FFF), op(11, 9)}, 1, false, 0, 0, 0, -1, 4095, 9},
      {"17 light fade off",
       {op(13), 0x00000000, op(15, 2), 0x40404040, op(17), op(11, 9)},
       3,
       false,
       0x00,
       0,
       0,
       0,
       0,
       7},
      {"256 keeps the low byte",
       {op(18), 0xFF000000, op(19, 1), 0xFF000000, op(11, 9)},
       2,
       false,
       0x80,
       0x00010101,
       0,
       0,
       0,
       8},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : c.script) {
      auto b = words({w});
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    ColorOverlay o{};
    o.x8_ptr1 = reinterpret_cast<quorl_types::gen::ColorOverlay_x8_t*>(bytes.data());
    bool answer = false;
    for (int f = 0; f < c.frames; ++f) answer = lb_80014258(nullptr, &o, nullptr);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer, c.last_answer);
    EXPECT_EQ(o.bf_7c & 0xE0, c.flags);
    EXPECT_EQ(rgba(o.x2C_hex), c.hex);
    EXPECT_EQ(rgba(o.x50_light_color), c.light);
    EXPECT_EQ(o.x74_light_rot_x, c.rot_x);
    EXPECT_EQ(o.x78_light_rot_yz, c.rot_yz);
    EXPECT_EQ(o.x0_timer, c.timer);
  }
}

TEST(ColorOverlay, SharedCommandsRunThroughTheCommandHandler) {
  // A loop of two rounds around one colour fade frame, then the end.
  std::vector<std::uint8_t> bytes = words({op(18), 0, op(3, 2), op(19, 1), 0x02020202, op(1, 1), op(4), op(10)});
  ColorOverlay o{};
  o.x8_ptr1 = reinterpret_cast<quorl_types::gen::ColorOverlay_x8_t*>(bytes.data());
  std::vector<bool> answers;
  for (int f = 0; f < 4; ++f) answers.push_back(lb_80014258(nullptr, &o, nullptr));
  std::vector<bool> want = {false, false, true, true};
  EXPECT_EQ(answers, want);
  EXPECT_EQ(o.x2C_hex.r, 3);  // 0 + 2.5, then + (2.5 - 2)
}

TEST(ColorOverlay, LifetimeAndHandlers) {
  std::vector<std::uint8_t> bytes = words({op(11, 100)});
  ColorOverlay o{};
  o.x8_ptr1 = reinterpret_cast<quorl_types::gen::ColorOverlay_x8_t*>(bytes.data());
  o.x4_pri = 1;
  EXPECT_TRUE(lb_80014258(nullptr, &o, nullptr));
  EXPECT_FALSE(lb_80014258(nullptr, &o, nullptr));  // unlimited from now on
  std::vector<std::uint8_t> ext = words({op(21), op(10)});
  ColorOverlay e{};
  e.x8_ptr1 = reinterpret_cast<quorl_types::gen::ColorOverlay_x8_t*>(ext.data());
  EXPECT_EQ(quorl::test::panic_text([&] { lb_80014258(nullptr, &e, nullptr); }),
            "lb_80014258: no handler for colour-overlay opcode 21");
  static int seen = 0;
  EXPECT_TRUE(lb_80014258(nullptr, &e, [](void*, ColorOverlay* ov, std::int32_t code) {
    seen = code;
    reinterpret_cast<std::uint8_t*&>(ov->x8_ptr1) += 4;
  }));
  EXPECT_EQ(seen, 21);
}

TEST(ColorOverlay, StartByPriority) {
  std::vector<std::uint8_t> a = words({op(10)}), b = words({op(11, 3)}), c = words({op(11, 4)});
  lbColorAnim table[3] = {{a.data(), 1}, {b.data(), 5}, {c.data(), 5}};
  ColorOverlay o{};
  o.bf_7c = 0xC0;
  EXPECT_TRUE(lb_ColorOverlay_Start(&o, table, 1, 30));
  EXPECT_EQ(o.x28_colanim.i, 1u);
  EXPECT_EQ(o.x4_pri, 30);
  EXPECT_EQ(o.bf_7c, 0);
  EXPECT_FALSE(lb_ColorOverlay_Start(&o, table, 0, 9));  // lower priority refused
  EXPECT_EQ(o.x28_colanim.i, 1u);
  EXPECT_TRUE(lb_ColorOverlay_Start(&o, table, 2, 9));  // equal replaces
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(o.x8_ptr1), c.data());
}

}  // namespace
