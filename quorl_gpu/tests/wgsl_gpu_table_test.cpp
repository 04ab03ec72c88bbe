// WGSL expressions evaluated on the GPU, on each backend, equal their C++
// evaluation under WGSL's rules (wgsl_rules.hpp). Each case is one pixel:
// the shader reads its operands from a storage buffer (so no compiler can
// fold them) and writes the 32-bit result as four bytes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "quorl_gpu/tests/gpu_harness.hpp"
#include "quorl_gpu/tests/wgsl_rules.hpp"

namespace quorl_gpu::test {
namespace {

namespace rules = wgsl_rules;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float flt(std::uint32_t u) { return std::bit_cast<float>(u); }
std::int32_t sgn(std::uint32_t u) { return static_cast<std::int32_t>(u); }
std::uint32_t uns(std::int32_t i) { return static_cast<std::uint32_t>(i); }

// One WGSL expression over the operand words a, b, c (u32) and its views
// ia, ib, ic (i32) and fa, fb, fc (f32), giving a u32; beside it the rule.
struct Expr {
  const char* wgsl;
  std::function<std::uint32_t(std::uint32_t, std::uint32_t, std::uint32_t)> ref;
  bool is_float = false;  // the result is a float's bits (NaNs compare as NaN)
};

const std::vector<Expr>& exprs() {
  static const std::vector<Expr> e = {
      {"bitcast<u32>(round(fa))", [](auto a, auto, auto) { return bits(rules::round(flt(a))); }, true},
      {"bitcast<u32>(fa % fb)", [](auto a, auto b, auto) { return bits(rules::rem(flt(a), flt(b))); }, true},
      {"bitcast<u32>(ia / ib)", [](auto a, auto b, auto) { return uns(rules::div(sgn(a), sgn(b))); }},
      {"bitcast<u32>(ia % ib)", [](auto a, auto b, auto) { return uns(rules::rem(sgn(a), sgn(b))); }},
      {"a / b", [](auto a, auto b, auto) { return rules::div(a, b); }},
      {"a % b", [](auto a, auto b, auto) { return rules::rem(a, b); }},
      {"a << b", [](auto a, auto b, auto) { return rules::shl(a, b); }},
      {"bitcast<u32>(ia << b)", [](auto a, auto b, auto) { return uns(rules::shl(sgn(a), b)); }},
      {"a >> b", [](auto a, auto b, auto) { return rules::shr(a, b); }},
      {"bitcast<u32>(ia >> b)", [](auto a, auto b, auto) { return uns(rules::shr(sgn(a), b)); }},
      {"bitcast<u32>(i32(fa))", [](auto a, auto, auto) { return uns(rules::to_i32(flt(a))); }},
      {"u32(fa)", [](auto a, auto, auto) { return rules::to_u32(flt(a)); }},
      {"select(a, b, c != 0u)", [](auto a, auto b, auto c) { return rules::select(a, b, c != 0); }},
      {"bitcast<u32>(clamp(fa, fb, fc))",
       [](auto a, auto b, auto c) { return bits(rules::clamp(flt(a), flt(b), flt(c))); }, true},
      {"bitcast<u32>(smoothstep(fa, fb, fc))",
       [](auto a, auto b, auto c) { return bits(rules::smoothstep(flt(a), flt(b), flt(c))); }, true},
      // The same rules component-wise on vectors.
      {"bitcast<u32>((vec2i(ia, ib) / vec2i(ib, ic)).y)",
       [](auto, auto b, auto c) { return uns(rules::div(sgn(b), sgn(c))); }},
      {"(vec2u(a, b) >> vec2u(c, c)).y", [](auto, auto b, auto c) { return rules::shr(b, c); }},
      {"bitcast<u32>(vec2i(vec2f(fa, fb)).y)", [](auto, auto b, auto) { return uns(rules::to_i32(flt(b))); }},
      // A dynamic index past the end reads the last element.
      {"array<u32, 4>(a, a + 1u, a + 2u, a + 3u)[b]", [](auto a, auto b, auto) { return a + std::min(b, 3u); }},
  };
  return e;
}

struct Case {
  std::uint32_t expr, a, b, c;
};

std::vector<Case> cases() {
  constexpr std::uint32_t kMin = 0x80000000u, kMax = 0x7FFFFFFFu, kNeg1 = 0xFFFFFFFFu;
  const std::uint32_t nan = bits(std::numeric_limits<float>::quiet_NaN()), inf = bits(INFINITY);
  std::vector<Case> v;
  auto add = [&](std::uint32_t e, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    v.push_back({e, a, b, c});
  };
  for (float x : {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 2.4999998f, 8388609.0f}) add(0, bits(x));
  for (auto [x, y] : {std::pair{5.5f, 2.0f}, {-5.5f, 2.0f}, {5.5f, -2.0f}, {-5.5f, -2.0f}}) add(1, bits(x), bits(y));
  for (auto [x, y] : {std::pair{7u, 2u},
                      {uns(-7), 2u},
                      {7u, uns(-2)},
                      {7u, 0u},
                      {uns(-7), 0u},
                      {kMin, kNeg1},
                      {kMin, 0u},
                      {kMax, kNeg1}}) {
    add(2, x, y);
    add(3, x, y);
  }
  for (auto [x, y] : {std::pair{7u, 0u}, {0xFFFFFFFFu, 2u}, {0xFFFFFFFFu, 10u}}) {
    add(4, x, y);
    add(5, x, y);
  }
  for (auto [x, n] : {std::pair{1u, 33u}, {1u, 32u}, {1u, 31u}, {0x80000000u, 63u}}) {
    add(6, x, n);
    add(8, x, n);
  }
  for (auto [x, n] : {std::pair{uns(-8), 1u}, {uns(-8), 33u}, {kMin, 31u}, {kNeg1, 31u}}) {
    add(7, x, n);
    add(9, x, n);
  }
  for (float x : {1.9f, -1.9f, 3e9f, -3e9f, 2147483520.0f, 2147483648.0f, -2147483648.0f, 5e9f, 4294967040.0f}) {
    add(10, bits(x));
    add(11, bits(x));
  }
  for (std::uint32_t x : {inf, inf | kMin, nan}) {
    add(10, x);
    add(11, x);
  }
  add(12, 1, 2, 1);
  add(12, 1, 2, 0);
  add(13, bits(0.5f), bits(1.0f), bits(0.0f));
  add(13, bits(-1.0f), bits(0.0f), bits(1.0f));
  add(14, bits(1.0f), bits(0.0f), bits(0.0f));
  add(14, bits(1.0f), bits(0.0f), bits(1.0f));
  add(14, bits(0.0f), bits(1.0f), bits(0.5f));
  add(15, 0, 7, 0);
  add(15, 0, kMin, kNeg1);
  add(16, 0, 0x80000000u, 33u);
  add(17, 0, bits(-3e9f));
  add(17, 0, bits(2.7f));
  add(18, 100, 2);
  add(18, 100, 9);
  add(18, 100, 0xFFFFFFFFu);
  return v;
}

std::string shader_text() {
  std::string s = R"(
struct Operands {
  a: u32,
  b: u32,
  c: u32,
  expr: u32,
}
@group(0) @binding(0) var<storage, read> ops: array<Operands>;
fn eval(o: Operands) -> u32 {
  let a = o.a;
  let b = o.b;
  let c = o.c;
  let ia = bitcast<i32>(a);
  let ib = bitcast<i32>(b);
  let ic = bitcast<i32>(c);
  let fa = bitcast<f32>(a);
  let fb = bitcast<f32>(b);
  let fc = bitcast<f32>(c);
  switch o.expr {
)";
  for (std::size_t i = 0; i < exprs().size(); ++i)
    s += fmt::format("    case {}u: {{ return {}; }}\n", i, exprs()[i].wgsl);
  s += R"(    default: { return 0xDEADBEEFu; }
  }
}
@fragment fn main(@builtin(position) pos: vec4f) -> @location(0) vec4f {
)";
  return s + word_out_wgsl("eval(ops[u32(pos.x) + 64u * u32(pos.y)])") + "}\n";
}

class GpuTable : public ::testing::TestWithParam<Backend> {};

TEST_P(GpuTable, ExpressionsEqualTheirRules) {
  std::string why;
  auto gpu = open_gpu(GetParam(), &why);
  ASSERT_TRUE(gpu) << why;
  auto table = cases();
  std::uint32_t rows = static_cast<std::uint32_t>((table.size() + 63) / 64);
  std::vector<std::uint32_t> words(std::size_t{rows} * 64 * 4, 0);
  for (std::size_t i = 0; i < table.size(); ++i) {
    words[i * 4 + 0] = table[i].a;
    words[i * 4 + 1] = table[i].b;
    words[i * 4 + 2] = table[i].c;
    words[i * 4 + 3] = table[i].expr;
  }
  // Pixels past the table read an expression number that has none.
  for (std::size_t i = table.size(); i < std::size_t{rows} * 64; ++i) words[i * 4 + 3] = 0xFFFFu;
  auto got_words = run_word_shader(
      *gpu, std::span(reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4), shader_text(), 64, rows);
  ASSERT_TRUE(got_words) << ::testing::PrintToString(gpu->take_errors());
  EXPECT_TRUE(gpu->take_errors().empty());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& c = table[i];
    const auto& e = exprs()[c.expr];
    std::uint32_t got = (*got_words)[i];
    std::uint32_t want = e.ref(c.a, c.b, c.c);
    auto where = fmt::format("{} with a={:#x} b={:#x} c={:#x}", e.wgsl, c.a, c.b, c.c);
    if (e.is_float && std::isnan(flt(want))) {
      EXPECT_TRUE(std::isnan(flt(got))) << where << ": " << fmt::format("{:#x}", got);
    } else {
      EXPECT_EQ(got, want) << where << fmt::format(": {:#x} against {:#x}", got, want);
    }
  }
  // Every expression of the table is exercised.
  std::vector<bool> used(exprs().size());
  for (const auto& c : table) used[c.expr] = true;
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, GpuTable, ::testing::Values(Backend::vulkan, Backend::gl),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

}  // namespace
}  // namespace quorl_gpu::test
