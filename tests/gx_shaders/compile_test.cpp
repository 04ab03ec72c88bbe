#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "quorl_gpu/src/wgsl/spirv.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"
#include "quorl_gx/src/shader/config.hpp"
#include "quorl_gx/src/shader/generate.hpp"
#include "tests/gx_shaders/random_state.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;
namespace wg = quorl_gpu::wgsl;
namespace sh = quorl_gx::shader;

namespace {

// Both entry points, both flavours: the Vulkan text to validated SPIR-V, the
// OpenGL text through glslang's desktop check. Returns the first problem.
std::string compile_all(const std::string& text) {
  auto parsed = wg::parse(text);
  if (!parsed) return "parse: " + parsed.error();
  for (const char* entry : {"vs_main", "fs_main"}) {
    for (wg::Target target : {wg::Target::vulkan, wg::Target::opengl}) {
      auto glsl = wg::to_glsl(*parsed, entry, {target});
      if (!glsl) return fmt::format("{} to_glsl: {}", entry, glsl.error());
      if (target == wg::Target::vulkan) {
        auto spv = wg::glsl_to_spirv(*glsl);
        if (!spv) return fmt::format("{} spirv: {}", entry, spv.error());
      } else {
        auto ok = wg::check_opengl_glsl(*glsl);
        if (!ok) return fmt::format("{} opengl: {}", entry, ok.error());
      }
    }
  }
  return {};
}

PipelineConfig base() {
  PipelineConfig c;
  c.attrs[9] = {1, 3, 4, 0, 0, 0, false, false};
  c.vertex_stride = 12;
  c.stage_count = 1;
  c.swap[0] = {0, 1, 2, 3};
  return c;
}

}  // namespace

// Hand-made configurations: every vertex fetch form, line modes, the
// palette, lighting, bump generators, indirect stages, fog, the z texture.
TEST(GeneratedShaders, HandMadeConfigurationsCompile) {
  std::vector<std::pair<const char*, PipelineConfig>> rows;
  {
    PipelineConfig c = base();
    rows.push_back({"minimal", c});
    c.stage_count = 0;
    rows.push_back({"no stage", c});
  }
  for (std::uint8_t mode : {1, 2, 3}) {
    PipelineConfig c = base();
    c.line_mode = mode;
    c.stages[0].color_pass = {15, 15, 15, 8};
    c.stages[0].tex_map_id = 0;
    c.stages[0].tex_coord_id = 0;
    c.texgens[0] = {1, 4, 60, 125, false, 0};
    c.attrs[13] = {1, 2, 2, 12, 0, 7, false, false};
    c.vertex_stride = 16;
    rows.push_back({"line mode", c});
  }
  {
    PipelineConfig c = base();
    c.attrs[0] = {1, 1, 0, 0, 0, 0, false, false};
    c.attrs[9] = {3, 3, 3, 1, 6, 8, false, false};
    c.attrs[10] = {3, 9, 3, 3, 18, 14, false, true};
    c.attrs[11] = {1, 1, 1, 9, 0, 0, false, false};
    c.vertex_stride = 12;
    c.palette = 1;
    c.stages[0].color_pass = {15, 15, 15, 8};
    c.stages[0].alpha_pass = {7, 7, 7, 5};
    c.stages[0].channel_id = 0;
    c.stages[0].tex_map_id = 0;
    c.stages[0].tex_coord_id = 1;
    c.texgens[0] = {0, 1, 30, 64, true, 0};
    c.texgens[1] = {5, 4, 60, 125, false, 0};
    c.channels[0] = {1, 0, 2, 0, true};
    c.channels[2] = {0, 1, 1, 1, true};
    rows.push_back({"palette, lit, bump", c});
  }
  {
    PipelineConfig c = base();
    c.stages[0].color_pass = {15, 15, 15, 8};
    c.stages[0].alpha_pass = {7, 7, 7, 5};
    c.stages[0].channel_id = 8;
    c.stages[0].tex_map_id = 0;
    c.stages[0].tex_coord_id = 0;
    c.stages[0].ind_tex_mtx_id = 2;
    c.stages[0].ind_tex_alpha_sel = 3;
    c.stages[0].ind_tex_wrap_s = 2;
    c.stages[0].ind_tex_add_prev = true;
    c.ind_stage_count = 1;
    c.ind_stages[0] = {1, 1, 3, 8};
    c.fog_type = 13;
    c.range_fog = 1;
    c.ztex = 1 | 1 << 2 | 7 << 8;
    c.alpha_compare = {2, 10, 2, 7, 0};
    rows.push_back({"indirect, fog, z texture, alpha test", c});
  }
  for (const auto& [name, c] : rows) {
    auto text = sh::generate_shader(c);
    ASSERT_TRUE(text) << name << ": " << text.error();
    EXPECT_EQ(compile_all(*text), "") << name;
  }
}

// Configurations of seeded random decoded states: every one generates (or
// stops only because its uniform block would not fit) and compiles for
// both backends.
TEST(GeneratedShaders, RandomStatesSweep) {
  constexpr std::uint32_t kSeeds = 3000;
  std::atomic<std::uint32_t> next{1}, compiled{0}, too_big{0};
  // Texts that mark the paths the sweep must reach, with how often it did.
  const char* const kMarks[] = {"@builtin(instance_index) iidx",
                                "let pal_b",
                                "var lighting",
                                "let bump_ldir",
                                "fetch_s16_1(&abuf",
                                "raw_fetch_u16_1(&vbuf",
                                "fetch_rgba6(",
                                "t_IndTexCoord",
                                "t_TexCoord +=",
                                "% 64.0",
                                "tev_overflow_vec3f(",
                                "select(vec3(0)",
                                "round(dot(",
                                "// Perspective fog",
                                "// Orthographic fog",
                                "fogBase *=",
                                "// Alpha compare",
                                "@builtin(frag_depth)",
                                "out.tex0_uvw"};
  std::array<std::atomic<std::uint32_t>, std::size(kMarks)> seen{};
  std::mutex m;
  std::vector<std::string> problems;
  auto work = [&] {
    for (;;) {
      const std::uint32_t seed = next++;
      if (seed > kSeeds) return;
      auto d = quorl_gx_shaders::random_draw(seed);
      auto config = sh::populate_pipeline_config(d.state, d.primitive, d.vertex_format);
      std::string problem;
      if (!config) {
        problem = "config: " + config.error();
      } else if (auto text = sh::generate_shader(*config); !text) {
        if (text.error().starts_with("Uniform size exceeds maximum: "))
          ++too_big;
        else
          problem = "generate: " + text.error();
      } else {
        // Equal keys (here: a different fixed-function tail) give the same text.
        PipelineConfig other = *config;
        other.depth_func ^= 1, other.blend_src ^= 1, other.color_update ^= 1;
        auto again = sh::generate_shader(other);
        if (!again || *again != *text) problem = "equal keys gave different text";
        if (problem.empty()) problem = compile_all(*text);
        if (problem.empty()) ++compiled;
        // Past the fixed helper text.
        const std::string_view body = std::string_view(*text).substr(text->find("struct Immediate"));
        for (std::size_t i = 0; i < std::size(kMarks); ++i)
          if (body.find(kMarks[i]) != std::string_view::npos) ++seen[i];
      }
      if (!problem.empty()) {
        std::lock_guard lock(m);
        problems.push_back(fmt::format("seed {}: {}", seed, problem));
      }
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  EXPECT_EQ(compiled + too_big, kSeeds);
  EXPECT_GT(compiled, kSeeds * 9 / 10) << too_big << " too big";
  for (std::size_t i = 0; i < std::size(kMarks); ++i) EXPECT_GE(seen[i], 20u) << kMarks[i];
}
