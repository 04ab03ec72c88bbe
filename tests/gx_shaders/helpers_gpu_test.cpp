// The generated shaders' fixed helper text run on the software drivers of
// both backends: byte-addressed big-endian loads at any alignment, the
// console's fixed-point and colour formats, and the 8-bit register wrap.
// Each case is one pixel writing a 32-bit result as four bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "quorl_gpu/tests/gpu_harness.hpp"
#include "quorl_gx/src/shader/generate.hpp"

namespace {

using namespace quorl_gpu;
using namespace quorl_gpu::test;

// The helper text: what a generated shader holds before its declarations.
std::string helper_text() {
  quorl_gx::shader::PipelineConfig c;
  c.attrs[9] = {1, 3, 4, 0, 0, 0, false, false};
  c.stage_count = 1;
  auto text = quorl_gx::shader::generate_shader(c);
  EXPECT_TRUE(text);
  return text ? text->substr(0, text->find("struct ")) : std::string();
}

// Source bytes, byte n at offset n.
const std::uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xFE, 0x80, 0x3F, 0xC0,
                               0x00, 0x00, 0x81, 0x7F, 0xF8, 0x1F, 0xA5, 0x3C, 0x00, 0x00, 0x00, 0x00};

std::uint32_t be(std::uint32_t off, std::uint32_t n) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < n; ++i) v = v << 8 | kBytes[off + i];
  return v;
}
std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct Case {
  const char* wgsl;    // a u32 result
  std::uint32_t want;  // its value, or a float's bits
  bool is_float = false;
};

std::vector<Case> cases() {
  const std::uint32_t rgb565 = be(16, 2), rgba4 = be(18, 2), rgba6 = be(17, 3);
  return {
      {"load_u8(&vbuf, 5u)", 0xBC},
      {"load_u16(&vbuf, 3u, false)", be(3, 2)},
      {"load_u16(&vbuf, 3u, true)", 0x9A78},
      {"load_u24(&vbuf, 6u, false)", be(6, 3)},
      {"load_u24(&vbuf, 6u, true)", 0xFEF0DE},
      {"load_u32(&vbuf, 1u, false)", be(1, 4)},
      {"load_u32(&vbuf, 7u, true)", 0x3F80FEF0},
      {"load_u32_raw(&vbuf, 2u)", 0xBC9A7856},
      {"bitcast<u32>(load_f32(&vbuf, 10u, false))", be(10, 4), true},
      {"raw_fetch_u16_2(&vbuf, 1u, false).y", be(3, 2)},
      // Reads past the buffer give zero.
      {"load_u32(&vbuf, 4096u, false)", 0},
      {"bitcast<u32>(fetch_s16_1(&vbuf, 8u, 8u, false))", fbits(float(std::int16_t(be(8, 2))) / 256.0f), true},
      {"bitcast<u32>(fetch_u16_2(&vbuf, 8u, 4u, false).y)", fbits(float(be(10, 2)) / 16.0f), true},
      {"bitcast<u32>(fetch_s8_3(&vbuf, 13u, 1u, false).y)", fbits(-127.0f / 2.0f), true},
      {"bitcast<u32>(fetch_s8_1(&vbuf, 15u, 0u, false))", fbits(127.0f), true},
      {"bitcast<u32>(fetch_u8_4(&vbuf, 12u, 3u, false).z)", fbits(float(0x81) / 8.0f), true},
      {"bitcast<u32>(fetch_f32_2(&vbuf, 8u, false).y)", fbits(std::bit_cast<float>(be(12, 4))), true},
      {"bitcast<u32>(fetch_rgb565(&vbuf, 16u, false).r)", fbits(float(rgb565 >> 11) / 31.0f), true},
      {"bitcast<u32>(fetch_rgb565(&vbuf, 16u, false).g)", fbits(float((rgb565 >> 5) & 63) / 63.0f), true},
      {"bitcast<u32>(fetch_rgb565(&vbuf, 16u, false).a)", fbits(1.0f), true},
      {"bitcast<u32>(fetch_rgba4(&vbuf, 18u, false).r)", fbits(float(rgba4 >> 12) / 15.0f), true},
      {"bitcast<u32>(fetch_rgba4(&vbuf, 18u, false).a)", fbits(float(rgba4 & 15) / 15.0f), true},
      {"bitcast<u32>(fetch_rgba6(&vbuf, 17u, false).g)", fbits(float((rgba6 >> 12) & 63) / 63.0f), true},
      {"bitcast<u32>(fetch_rgba6(&vbuf, 17u, false).a)", fbits(float(rgba6 & 63) / 63.0f), true},
      {"bitcast<u32>(fetch_rgb8(&vbuf, 1u, false).b)", fbits(float(0x78) / 255.0f), true},
      {"bitcast<u32>(fetch_rgbx8(&vbuf, 1u, false).a)", fbits(1.0f), true},
      {"bitcast<u32>(fetch_rgba8(&vbuf, 4u, false).a)", fbits(float(0xF0) / 255.0f), true},
      // 1.5 is 382.5 units: it wraps to 126.5.
      {"bitcast<u32>(tev_overflow_f32(1.5))", fbits(126.5f / 255.0f), true},
      {"bitcast<u32>(tev_overflow_vec3f(vec3f(0.5, -0.5, 2.0)).y)", fbits(128.5f / 255.0f), true},
      {"bitcast<u32>(tev_overflow_vec4f(vec4f(1.0)).w)", fbits(1.0f), true},
  };
}

std::string shader_text(const std::vector<Case>& table) {
  std::string s = "@group(0) @binding(0) var<storage, read> vbuf: array<u32>;\n" + helper_text();
  s += "fn eval(n: u32) -> u32 {\n  switch n {\n";
  for (std::size_t i = 0; i < table.size(); ++i) s += fmt::format("    case {}u: {{ return {}; }}\n", i, table[i].wgsl);
  s += R"(    default: { return 0xDEADBEEFu; }
  }
}
@fragment fn main(@builtin(position) pos: vec4f) -> @location(0) vec4f {
)";
  return s + word_out_wgsl("eval(u32(pos.x))") + "}\n";
}

class ShaderHelpers : public ::testing::TestWithParam<Backend> {};

TEST_P(ShaderHelpers, EqualTheConsoleFormats) {
  std::string why;
  auto gpu = open_gpu(GetParam(), &why);
  ASSERT_TRUE(gpu) << why;
  const auto table = cases();
  ASSERT_LE(table.size(), 64u);
  std::vector<std::uint8_t> bytes(std::begin(kBytes), std::end(kBytes));
  auto words = run_word_shader(*gpu, bytes, shader_text(table), 64, 1);
  ASSERT_TRUE(words) << ::testing::PrintToString(gpu->take_errors());
  EXPECT_TRUE(gpu->take_errors().empty());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint32_t got = (*words)[i];
    if (table[i].is_float) {
      const float g = std::bit_cast<float>(got), w = std::bit_cast<float>(table[i].want);
      EXPECT_NEAR(g, w, std::abs(w) * 1e-6f) << table[i].wgsl;
    } else {
      EXPECT_EQ(got, table[i].want) << table[i].wgsl << fmt::format(": {:#x}", got);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ShaderHelpers, ::testing::Values(Backend::vulkan, Backend::gl),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

}  // namespace
