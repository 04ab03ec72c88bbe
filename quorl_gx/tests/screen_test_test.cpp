#include <gtest/gtest.h>

#include <cstring>

#include "quorl_gx/src/draw/prepare.hpp"
#include "quorl_gx/src/draw/screen_test.hpp"
#include "quorl_gx/src/shader/pipeline.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;
namespace dr = quorl_gx::draw;

namespace {

void put_be_float(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(w >> (24 - 8 * i)));
}

// A state with a direct f32 position, identity position matrix 0 and a
// projection whose w is -z, so points at z = -1 land on their x and y.
GxState perspective() {
  GxState s;
  s.num_tev_stages = 1;
  s.vtx_desc[9] = 1;
  s.vtx_fmt[0][9] = {1, 4, 0};
  s.viewport = {0, 0, 640, 480, 0, 1};
  s.proj = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0};
  for (int i = 0; i < 3; ++i) s.mtx_slots[0].pos[i][i] = 1;
  return s;
}

std::vector<std::uint8_t> points(std::initializer_list<std::array<float, 2>> xy, float z = -1) {
  std::vector<std::uint8_t> out;
  for (const auto& p : xy) put_be_float(out, p[0]), put_be_float(out, p[1]), put_be_float(out, z);
  return out;
}

std::uint8_t run(GxState s, std::uint32_t primitive, const std::vector<std::uint8_t>& v) {
  auto d = dr::prepare_draw(s, primitive, 0, std::uint32_t(v.size() / 12), v);
  EXPECT_TRUE(d);
  return d ? dr::draw_screen_test(*d) : 0xFF;
}

}  // namespace

TEST(DrawScreenTest, Cases) {
  const auto full = points({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  const auto small = points({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}});
  struct Case {
    const char* name;
    void (*change)(GxState&);
    std::uint32_t primitive;
    const std::vector<std::uint8_t>* vertices;
    std::uint8_t want;
  };
  const Case cases[] = {
      {"small triangle in the scene", [](GxState&) {}, 0x90, &small, 1},
      {"full-screen quad", [](GxState&) {}, 0x80, &full, 0},
      {"full-screen quad as points (line members before the projection)", [](GxState&) {}, 0xB8, &full, 0},
      {"small viewport", [](GxState& s) { s.viewport.width = 320; }, 0x90, &small, 0},
      {"centred 4:3 projection", [](GxState& s) { s.proj[5] = 1.3333334f; }, 0x90, &small, 0},
      {"off-centre 4:3 projection",
       [](GxState& s) {
         s.proj[5] = 1.3333334f;
         s.proj[2] = 0.1f;
       },
       0x90, &small, 1},
      {"both centres near 1",
       [](GxState& s) {
         s.proj[2] = -1.0005f;
         s.proj[6] = 1;
       },
       0x90, &small, 0},
      {"behind the eye", [](GxState& s) { s.mtx_slots[0].pos[2][3] = 2; }, 0x90, &small, 1},
      {"matrix moves the quad off the screen", [](GxState& s) { s.mtx_slots[0].pos[0][3] = 0.5f; }, 0x80, &full, 1},
      {"standard screen projection",
       [](GxState& s) { s.proj = {0.003125f, 0, 0, -1, 0, 0.004166667f, 0, 1, 0, 0, 3.0517673e-5f, 0, 0, 0, 0, 1}; },
       0x90, &small, 1},
      {"other orthographic projection",
       [](GxState& s) { s.proj = {0.01f, 0, 0, -1, 0, 0.01f, 0, 1, 0, 0, 1e-3f, 0, 0, 0, 0, 1}; }, 0x90, &small, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GxState s = perspective();
    k.change(s);
    EXPECT_EQ(run(s, k.primitive, *k.vertices), k.want);
  }
}

TEST(DrawScreenTest, DrawsItCannotMeasureCount) {
  {
    // More than 64 vertices.
    std::vector<std::uint8_t> many;
    for (int k = 0; k < 66; ++k) put_be_float(many, 0), put_be_float(many, 0), put_be_float(many, -1);
    EXPECT_EQ(run(perspective(), 0x90, many), 1);
  }
  {
    // A palette draw carries its shared palette.
    GxState s = perspective();
    s.vtx_desc[0] = 1;
    s.palette = std::make_shared<std::vector<std::uint32_t>>(24, 0u);
    std::vector<std::uint8_t> v;
    for (int k = 0; k < 4; ++k) {
      v.push_back(0);
      put_be_float(v, k & 1 ? 1.f : -1.f), put_be_float(v, k & 2 ? 1.f : -1.f), put_be_float(v, -1);
    }
    auto d = dr::prepare_draw(s, 0x80, 0, 4, v);
    ASSERT_TRUE(d);
    EXPECT_EQ(dr::draw_screen_test(*d), 1);
  }
  {
    DrawRecord empty;
    EXPECT_EQ(dr::draw_screen_test(empty), 0);
  }
}

TEST(DrawScreenTest, IndexedPositionsWithFractionBits) {
  // s16 positions with 8 fraction bits through 8-bit indices, big-endian.
  GxState s = perspective();
  s.vtx_desc[9] = 2;
  s.vtx_fmt[0][9] = {1, 3, 8};
  std::vector<std::uint8_t> array;
  for (float c : {-1.f, -1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, -1.f, -1.f, 1.f, -1.f}) {
    const auto v = std::int16_t(c * 256);
    array.push_back(std::uint8_t(std::uint16_t(v) >> 8));
    array.push_back(std::uint8_t(v));
  }
  s.arrays[9] = ArrayBinding{SharedBytes::owned(array), 0, 24, 6, false};
  auto d = dr::prepare_draw(s, 0x80, 0, 4, std::vector<std::uint8_t>{0, 1, 2, 3});
  ASSERT_TRUE(d);
  EXPECT_EQ(dr::draw_screen_test(*d), 0);
  auto part = dr::prepare_draw(s, 0x90, 0, 3, std::vector<std::uint8_t>{0, 1, 1});  // the bottom edge only
  ASSERT_TRUE(part);
  EXPECT_EQ(dr::draw_screen_test(*part), 1);
}
