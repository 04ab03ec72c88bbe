// Every entry point of the program's shader forms translates, compiles
// through glslang and passes the SPIR-V validator, both the library and
// the spirv-val tool.
#include <gtest/gtest.h>

#include <thread>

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
    auto g = wgsl::to_glsl(*m, ep.name);
    ASSERT_TRUE(g) << ep.name << ": " << g.error();
    EXPECT_EQ(g->stage, ep.stage);
    auto spv = wgsl::glsl_to_spirv(*g);
    ASSERT_TRUE(spv) << ep.name << ": " << spv.error() << "\n" << g->text;
    EXPECT_EQ(run_spirv_val(*spv), "") << ep.name;
    auto gl = wgsl::to_glsl(*m, ep.name, wgsl::GlslOptions{wgsl::Target::opengl});
    ASSERT_TRUE(gl) << ep.name << ": " << gl.error();
    EXPECT_EQ(gl->target, wgsl::Target::opengl);
    auto checked = wgsl::check_opengl_glsl(*gl);
    EXPECT_TRUE(checked) << ep.name << ": " << checked.error() << "\n" << gl->text;
    EXPECT_FALSE(wgsl::glsl_to_spirv(*gl));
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
  EXPECT_EQ(fs->bindings[1].block, "q_h_block_ubuf");
  EXPECT_EQ(fs->push_constant_block, "q_h_block_imm");
  EXPECT_TRUE(fs->combined.empty());
  // OpenGL: the texture and its sampler become one combined sampler.
  auto gl = wgsl::to_glsl(*m, "fs_main", wgsl::GlslOptions{wgsl::Target::opengl});
  ASSERT_TRUE(gl) << gl.error();
  ASSERT_EQ(gl->combined.size(), 1u);
  const auto& c = gl->combined[0];
  EXPECT_EQ(c.texture_group, 2u);
  EXPECT_EQ(c.texture_binding, 0u);
  EXPECT_TRUE(c.has_sampler);
  EXPECT_EQ(c.sampler_group, 2u);
  EXPECT_EQ(c.sampler_binding, 1u);
  EXPECT_NE(gl->text.find("uniform sampler2D " + c.name + ";"), std::string::npos) << gl->text;
  EXPECT_NE(gl->text.find("texture(" + c.name + ", "), std::string::npos) << gl->text;
  EXPECT_NE(gl->text.find("layout(std140) uniform q_h_block_imm {"), std::string::npos) << gl->text;
  EXPECT_NE(gl->text.find("layout(std430) readonly buffer q_h_block_abuf {"), std::string::npos) << gl->text;
  EXPECT_EQ(gl->text.find("layout(set"), std::string::npos);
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

// The generated shader as the pipeline factory patches it for backends
// without storage pointers: push constants, buffer selectors, and the
// fixed word loader.
std::string patched(std::string text) {
  auto replace_all = [&](std::string_view from, std::string_view to) {
    for (auto p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
      text.replace(p, from.size(), to);
  };
  replace_all("var<immediate>", "var<push_constant>");
  replace_all("ptr<storage, array<u32>>", "u32");
  replace_all("&vbuf", "0u");
  replace_all("&abuf", "1u");
  auto b = text.find("fn load_word(p: u32, word_idx: u32) -> u32 {");
  auto e = text.find("\n}\n", b);
  text.replace(
      b, e + 3 - b,
      "fn load_word(p: u32, word_idx: u32) -> u32 {\n  if (p == 0u) {\n    if (word_idx < arrayLength(&vbuf)) {\n"
      "      return vbuf[word_idx];\n    }\n    return 0u;\n  }\n  if (word_idx < arrayLength(&abuf)) {\n"
      "    return abuf[word_idx];\n  }\n  return 0u;\n}\n");
  return text;
}

TEST(ShaderForms, PatchedGeneratedShaderCompiles) {
  std::string text = patched(std::string(quorl_gpu::test::kGenerated));
  ASSERT_EQ(text.find("ptr<"), std::string::npos);
  auto m = wgsl::parse(text);
  ASSERT_TRUE(m) << m.error();
  for (const auto& ep : m->entry_points) {
    auto g = wgsl::to_glsl(*m, ep.name);
    ASSERT_TRUE(g) << g.error();
    // No specializations: the selector is an ordinary argument.
    EXPECT_EQ(g->text.find("q_h_load_word_"), std::string::npos);
    auto spv = wgsl::glsl_to_spirv(*g);
    ASSERT_TRUE(spv) << spv.error();
    EXPECT_EQ(run_spirv_val(*spv), "");
    auto gl = wgsl::to_glsl(*m, ep.name, wgsl::GlslOptions{wgsl::Target::opengl});
    ASSERT_TRUE(gl) << gl.error();
    auto checked = wgsl::check_opengl_glsl(*gl);
    EXPECT_TRUE(checked) << checked.error() << "\n" << gl->text;
  }
}

// Pipelines are created on many threads at once: translations and
// compilations do not interfere and give the same words every time.
TEST(ShaderForms, EightThreadsTranslateAndCompileAlike) {
  auto once = [] {
    std::vector<std::uint32_t> all;
    for (const auto& s : quorl_gpu::test::kShaders) {
      auto m = wgsl::parse(s.text);
      if (!m) return std::vector<std::uint32_t>{};
      for (const auto& ep : m->entry_points) {
        auto g = wgsl::to_glsl(*m, ep.name);
        if (!g) return std::vector<std::uint32_t>{};
        auto spv = wgsl::glsl_to_spirv(*g);
        if (!spv) return std::vector<std::uint32_t>{};
        all.insert(all.end(), spv->begin(), spv->end());
      }
    }
    return all;
  };
  std::vector<std::uint32_t> want = once();
  ASSERT_FALSE(want.empty());
  std::vector<std::vector<std::uint32_t>> got(8);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&g, &once] { g = once(); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_TRUE(g == want);
}

}  // namespace
