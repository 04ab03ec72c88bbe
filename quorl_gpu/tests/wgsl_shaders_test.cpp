// Every entry point of the program's shader forms translates, compiles
// through glslang and passes the SPIR-V validator, both the library and
// the spirv-val tool.
#include <gtest/gtest.h>

#include "quorl_gpu/src/wgsl/spirv.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"
#include "quorl_gpu/tests/wgsl_shaders.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace wgsl = quorl_gpu::wgsl;

namespace {

// The spirv-val tool on a module written to a file.
std::string run_spirv_val(const std::vector<std::uint32_t>& words) {
  quorl::test::TempDir dir("quorl-spirv");
  auto path = dir.path / "shader.spv";
  quorl::test::write_file(path, std::string_view(reinterpret_cast<const char*>(words.data()), words.size() * 4));
  auto out = quorl::test::run(QUORL_SPIRV_VAL, {"--target-env", "vulkan1.1", path.string()}, {}, dir.path);
  if (out.exit_code == 0) return "";
  return out.out + out.err + "(exit " + std::to_string(out.exit_code) + ")";
}

class ShaderForms : public testing::TestWithParam<quorl_gpu::test::ShaderCase> {};

TEST_P(ShaderForms, EveryEntryPointCompilesAndValidates) {
  auto m = wgsl::parse(GetParam().text);
  ASSERT_TRUE(m) << m.error();
  ASSERT_FALSE(m->entry_points.empty());
  for (const auto& ep : m->entry_points) {
    for (bool flip : {true, false}) {
      auto g = wgsl::to_glsl(*m, ep.name, wgsl::GlslOptions{flip});
      ASSERT_TRUE(g) << ep.name << ": " << g.error();
      EXPECT_EQ(g->stage, ep.stage);
      auto spv = wgsl::glsl_to_spirv(*g);
      ASSERT_TRUE(spv) << ep.name << ": " << spv.error() << "\n" << g->text;
      EXPECT_EQ(run_spirv_val(*spv), "") << ep.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ShaderForms, testing::ValuesIn(quorl_gpu::test::kShaders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShaderForms, GeneratedShaderReportsItsResources) {
  auto m = wgsl::parse(quorl_gpu::test::kGenerated);
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->entry_points.size(), 2u);
  EXPECT_EQ(m->entry_points[0].name, "vs_main");
  EXPECT_EQ(m->entry_points[0].stage, wgsl::Stage::vertex);
  EXPECT_EQ(m->entry_points[1].name, "fs_main");
  EXPECT_EQ(m->entry_points[1].stage, wgsl::Stage::fragment);
  auto vs = wgsl::to_glsl(*m, "vs_main");
  ASSERT_TRUE(vs) << vs.error();
  // The vertex stage reads both storage buffers and the uniform block, not the texture.
  ASSERT_EQ(vs->bindings.size(), 3u);
  EXPECT_EQ(vs->bindings[0].name, "vbuf");
  EXPECT_EQ(vs->bindings[0].kind, wgsl::BindingKind::read_only_storage_buffer);
  EXPECT_EQ(vs->bindings[1].name, "abuf");
  EXPECT_EQ(vs->bindings[2].name, "ubuf");
  EXPECT_EQ(vs->bindings[2].group, 1u);
  EXPECT_EQ(vs->bindings[2].kind, wgsl::BindingKind::uniform_buffer);
  EXPECT_EQ(vs->push_constant_size, 64u);
  auto fs = wgsl::to_glsl(*m, "fs_main");
  ASSERT_TRUE(fs) << fs.error();
  std::vector<std::string> names;
  for (const auto& b : fs->bindings) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"abuf", "ubuf", "tex0", "tex0_samp"}));
  EXPECT_EQ(fs->bindings[2].kind, wgsl::BindingKind::sampled_texture);
  EXPECT_EQ(fs->bindings[2].group, 2u);
  EXPECT_EQ(fs->bindings[3].binding, 1u);
  EXPECT_EQ(fs->bindings[3].kind, wgsl::BindingKind::sampler);
}

TEST(ShaderForms, UniformBlockKeepsTheDocumentedOffsets) {
  auto g = wgsl::translate(quorl_gpu::test::kGenerated, "vs_main");
  ASSERT_TRUE(g) << g.error();
  // Offsets the per-draw packing writes: members back to back in 16-byte units.
  for (const char* line :
       {"layout(offset = 0) vec2 render_viewport_size;", "layout(offset = 8) vec2 logical_viewport_size;",
        "layout(offset = 16) mat4 proj;", "layout(offset = 80) mat3x4[20] postex_mtx;",
        "layout(offset = 1040) mat3x4[10] nrm_mtx;", "layout(offset = 1520) vec4 tevreg0;",
        "layout(offset = 1536) Light[8] lights;", "layout(offset = 2176) uint lightState0;",
        "layout(offset = 2188) uint lightState1a;", "layout(offset = 2192) vec4 cc0_amb;",
        "layout(offset = 2224) Fog fog;", "layout(offset = 2304) vec4[8] texcoord_scale;",
        "layout(offset = 2432) mat2x4[3] ind_mtx;", "layout(offset = 2528) vec4 tex0_size_bias;"}) {
    EXPECT_NE(g->text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(g->bindings[2].size, 2544u);
}

TEST(ShaderForms, EffectsModuleHasThreeEntryPoints) {
  auto m = wgsl::parse(quorl_gpu::test::kEffects);
  ASSERT_TRUE(m) << m.error();
  std::vector<std::string> names;
  for (const auto& ep : m->entry_points) names.push_back(ep.name);
  EXPECT_EQ(names, (std::vector<std::string>{"vs_main", "fs_main", "fs_distort"}));
  auto fs = wgsl::to_glsl(*m, "fs_main");
  ASSERT_TRUE(fs) << fs.error();
  EXPECT_NE(fs->text.find("layout(location = 1) out vec4 q_h_out1;"), std::string::npos);
  auto d = wgsl::to_glsl(*m, "fs_distort");
  ASSERT_TRUE(d) << d.error();
  // Only what the entry point reaches is emitted.
  EXPECT_EQ(d->text.find("shock"), std::string::npos);
  EXPECT_NE(d->text.find("ease"), std::string::npos);
}

}  // namespace
