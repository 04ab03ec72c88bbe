// WGSL's rules where GLSL differs: the C++ reference on edge values, and
// the helpers the translator emits for them, word for word.
#include <gtest/gtest.h>

#include <cmath>

#include "quorl_gpu/src/wgsl/spirv.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"
#include "quorl_gpu/tests/wgsl_rules.hpp"

namespace wgsl = quorl_gpu::wgsl;
namespace rules = quorl_gpu::test::wgsl_rules;

namespace {

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

TEST(Rules, RoundHalfToEven) {
  const std::pair<float, float> cases[] = {
      {0.5f, 0.0f},   {1.5f, 2.0f},   {2.5f, 2.0f},       {-0.5f, -0.0f},
      {-1.5f, -2.0f}, {-2.5f, -2.0f}, {2.4999998f, 2.0f}, {8388609.0f, 8388609.0f}};
  for (auto [x, want] : cases) {
    EXPECT_EQ(rules::round(x), want) << x;
    EXPECT_EQ(std::signbit(rules::round(x)), std::signbit(want)) << x;
  }
}

TEST(Rules, FloatRemainderTruncates) {
  EXPECT_EQ(rules::rem(5.5f, 2.0f), 1.5f);
  EXPECT_EQ(rules::rem(-5.5f, 2.0f), -1.5f);  // GLSL's mod gives 0.5
  EXPECT_EQ(rules::rem(5.5f, -2.0f), 1.5f);   // GLSL's mod gives -0.5
  EXPECT_EQ(rules::rem(-5.5f, -2.0f), -1.5f);
  EXPECT_TRUE(std::isnan(rules::rem(1.0f, 0.0f)));
  EXPECT_TRUE(std::isnan(rules::rem(INFINITY, 1.0f)));
}

TEST(Rules, IntegerDivisionAndRemainder) {
  struct Case {
    std::int32_t a, b, q, r;
  };
  const Case cases[] = {{7, 2, 3, 1},       {-7, 2, -3, -1},    {7, -2, -3, 1},       {-7, -2, 3, -1},
                        {7, 0, 7, 0},       {-7, 0, -7, 0},     {0, 0, 0, 0},         {kMin, -1, kMin, 0},
                        {kMin, 1, kMin, 0}, {kMin, 0, kMin, 0}, {kMax, -1, -kMax, 0}, {kMin, 2, kMin / 2, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(rules::div(c.a, c.b), c.q) << c.a << " / " << c.b;
    EXPECT_EQ(rules::rem(c.a, c.b), c.r) << c.a << " % " << c.b;
  }
  EXPECT_EQ(rules::div(7u, 0u), 7u);
  EXPECT_EQ(rules::rem(7u, 0u), 0u);
  EXPECT_EQ(rules::div(0xFFFFFFFFu, 2u), 0x7FFFFFFFu);
  EXPECT_EQ(rules::rem(0xFFFFFFFFu, 10u), 5u);
}

TEST(Rules, ShiftsTakeTheAmountModulo32) {
  EXPECT_EQ(rules::shl(1u, 33u), 2u);
  EXPECT_EQ(rules::shl(1u, 32u), 1u);
  EXPECT_EQ(rules::shl(1u, 31u), 0x80000000u);
  EXPECT_EQ(rules::shr(0x80000000u, 63u), 1u);
  EXPECT_EQ(rules::shr(-8, 1u), -4);
  EXPECT_EQ(rules::shr(-8, 33u), -4);
  EXPECT_EQ(rules::shr(kMin, 31u), -1);
  EXPECT_EQ(rules::shl(-1, 31u), kMin);
}

TEST(Rules, FloatToIntegerSaturates) {
  const std::pair<float, std::int32_t> i[] = {{1.9f, 1},
                                              {-1.9f, -1},
                                              {3e9f, kMax},
                                              {-3e9f, kMin},
                                              {2147483520.0f, 2147483520},
                                              {2147483648.0f, kMax},
                                              {-2147483648.0f, kMin},
                                              {INFINITY, kMax},
                                              {-INFINITY, kMin},
                                              {NAN, 0},
                                              {-0.0f, 0}};
  for (auto [x, want] : i) EXPECT_EQ(rules::to_i32(x), want) << x;
  const std::pair<float, std::uint32_t> u[] = {
      {1.9f, 1u},      {-1.9f, 0u}, {5e9f, 0xFFFFFFFFu}, {4294967040.0f, 4294967040u}, {INFINITY, 0xFFFFFFFFu},
      {-INFINITY, 0u}, {NAN, 0u}};
  for (auto [x, want] : u) EXPECT_EQ(rules::to_u32(x), want) << x;
}

TEST(Rules, SelectClampAndSmoothstep) {
  EXPECT_EQ(rules::select(1, 2, true), 2);
  EXPECT_EQ(rules::select(1, 2, false), 1);
  EXPECT_EQ(rules::clamp(0.5f, 1.0f, 0.0f), 0.0f);  // low > high: min(max(e, low), high)
  EXPECT_EQ(rules::clamp(-1.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(rules::smoothstep(1.0f, 0.0f, 0.0f), 1.0f);  // edges the other way round
  EXPECT_EQ(rules::smoothstep(1.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(rules::smoothstep(0.0f, 1.0f, 0.5f), 0.5f);
}

// The helpers a shader using every rule gets, as emitted.
TEST(Rules, EmittedHelpersSpellTheRules) {
  constexpr std::string_view src = R"(
@fragment
fn fs(@location(0) @interpolate(flat) i: vec2i, @location(1) @interpolate(flat) u: vec2u, @location(2) f: vec2f)
    -> @location(0) vec4f {
  let a = i.x / i.y + i.x % i.y;
  let b = u.x / u.y + u.x % u.y;
  let c = i / i + i % i;
  let d = f.x % f.y;
  let e = i32(f.x) + i32(u32(f.y));
  let g = vec2i(f) + vec2i(vec2u(f));
  let h = smoothstep(1.0, 0.0, f.x);
  return vec4f(f32(a + e + g.x + c.y), f32(b), d, h);
}
)";
  auto g = wgsl::translate(src, "fs");
  ASSERT_TRUE(g) << g.error();
  const char* helpers[] = {
      "int q_h_div(int a, int b) { return (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? a : a / b; }\n",
      "int q_h_mod(int a, int b) { return (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? 0 : a - b * (a / b); }\n",
      "uint q_h_div(uint a, uint b) { return b == 0u ? a : a / b; }\n",
      "uint q_h_mod(uint a, uint b) { return b == 0u ? 0u : a % b; }\n",
      "ivec2 q_h_div(ivec2 a, ivec2 b) { return ivec2(q_h_div(a[0], b[0]), q_h_div(a[1], b[1])); }\n",
      "ivec2 q_h_mod(ivec2 a, ivec2 b) { return ivec2(q_h_mod(a[0], b[0]), q_h_mod(a[1], b[1])); }\n",
      "float q_h_fmod(float a, float b) { return a - b * trunc(a / b); }\n",
      "int q_h_f2i(float x) { return isnan(x) ? 0 : x >= 2147483648.0 ? 2147483647 : x <= -2147483648.0 ? "
      "(-2147483647 - 1) : int(x); }\n",
      "uint q_h_f2u(float x) { return isnan(x) ? 0u : x >= 4294967296.0 ? 4294967295u : x <= 0.0 ? 0u : uint(x); }\n",
      "ivec2 q_h_f2i(vec2 x) { return ivec2(q_h_f2i(x[0]), q_h_f2i(x[1])); }\n",
      "uvec2 q_h_f2u(vec2 x) { return uvec2(q_h_f2u(x[0]), q_h_f2u(x[1])); }\n",
      "float q_h_smoothstep(float lo, float hi, float x) { float t = clamp((x - lo) / (hi - lo), 0.0, 1.0); return t * "
      "t * (3.0 - 2.0 * t); }\n",
  };
  for (const char* h : helpers) EXPECT_NE(g->text.find(h), std::string::npos) << h << "\n" << g->text;
  // Each helper once; the translation of each use.
  EXPECT_EQ(g->text.find("int q_h_div(int a"), g->text.rfind("int q_h_div(int a"));
  for (const char* use :
       {"int a = (q_h_div(i.x, i.y) + q_h_mod(i.x, i.y));", "float d = q_h_fmod(f.x, f.y);",
        "int e = (q_h_f2i(f.x) + int(q_h_f2u(f.y)));", "ivec2 c = (q_h_div(i, i) + q_h_mod(i, i));"}) {
    EXPECT_NE(g->text.find(use), std::string::npos) << use << "\n" << g->text;
  }
  auto spv = wgsl::glsl_to_spirv(*g);
  EXPECT_TRUE(spv) << spv.error();
}

}  // namespace
