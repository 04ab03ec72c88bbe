#include <gtest/gtest.h>

#include <string>

#include "quorl_gx/src/shader/generate.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;
namespace sh = quorl_gx::shader;

namespace {

PipelineConfig base() {
  PipelineConfig c;
  c.attrs[9] = {1, 3, 4, 0, 0, 0, false, false};
  c.vertex_stride = 12;
  c.stage_count = 1;
  c.swap[0] = {0, 1, 2, 3};
  return c;
}

std::string fragment_of(const PipelineConfig& c) {
  auto t = sh::generate_shader(c);
  EXPECT_TRUE(t) << t.error();
  return t ? t->substr(t->find("@fragment")) : std::string();
}

std::string error_of(const PipelineConfig& c) {
  auto t = sh::generate_shader(c);
  return t ? std::string("generated") : t.error();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Stage 0 samples map 0 at coordinate 0.
void sample(PipelineConfig& c) {
  c.stages[0].color_pass = {15, 15, 15, 8};
  c.stages[0].tex_map_id = 0;
  c.stages[0].tex_coord_id = 0;
}

// Stage 0 offsets its coordinate by indirect stage 0 through matrix 1.
void indirect(PipelineConfig& c) {
  sample(c);
  c.ind_stage_count = 1;
  c.ind_stages[0] = {1, 1, 3, 0};
  c.stages[0].ind_tex_mtx_id = 1;
}

}  // namespace

TEST(FragmentStage, RasterStageQuotedText) {
  PipelineConfig c = base();
  c.stages[0].color_pass = {15, 15, 15, 10};
  c.stages[0].channel_id = 4;
  const std::string f = fragment_of(c);
  EXPECT_TRUE(contains(f,
                       "    // TEV stage 0\n    prev = vec4f(clamp(((mix(vec3f(vec3f(0.0)), vec3f(vec3f(0.0)), "
                       "vec3f(vec3f(0.0))) + rast0.rgb)), vec3f(0.0), vec3f(1.0)), prev.a);\n"))
      << f;
  // Both parts clamped: no wrap follows.
  EXPECT_FALSE(contains(f, "tev_overflow")) << f;
  EXPECT_TRUE(contains(f, "    var prev: vec4f;\n    var rast0 = in.cc0;\n"));
  EXPECT_TRUE(contains(f, "    return prev;\n}\n"));
}

TEST(FragmentStage, StageFragments) {
  struct Case {
    const char* name;
    void (*change)(PipelineConfig&);
    const char* fragment;
  };
  const Case cases[] = {
      {"prev read before a clamped write wraps",
       [](PipelineConfig& c) {
         c.stages[0].color_pass = {0, 15, 15, 15};
       },
       "mix(tev_overflow_vec3f(prev.rgb), vec3f(vec3f(0.0)), "},
      {"prev read after a clamped write does not",
       [](PipelineConfig& c) {
         c.stage_count = 2;
         c.stages[1].color_pass = {0, 15, 15, 15};
       },
       "mix(vec3f(prev.rgb), vec3f(vec3f(0.0)), "},
      {"registers read from the block",
       [](PipelineConfig& c) {
         c.stages[0].color_pass = {15, 15, 15, 2};
       },
       "    var prev: vec4f;\n    var tevreg0 = ubuf.tevreg0;\n"},
      {"subtract, bias 2, scale 3",
       [](PipelineConfig& c) {
         c.stages[0].color_op = {1, 2, 3, 0, true};
       },
       "clamp(((-mix(vec3f(vec3f(0.0)), vec3f(vec3f(0.0)), vec3f(vec3f(0.0))) + vec3f(0.0)) - 0.5) / 2.0, "
       "vec3f(0.0), vec3f(1.0))"},
      {"alpha add, scale 2, unclamped",
       [](PipelineConfig& c) {
         c.stages[0].alpha_op = {0, 1, 1, 0, false};
       },
       "    prev.a = clamp(((mix(0.0, 0.0, 0.0) + 0.0) + 0.5) * 2.0, -4.0, 4.0);\n    prev.a = "
       "tev_overflow_f32(prev.a);\n"},
      {"colour unclamped wraps the colour only", [](PipelineConfig& c) { c.stages[0].color_op.clamp = false; },
       "    prev = vec4f(tev_overflow_vec3f(prev.rgb), prev.a);\n"},
      {"neither clamped wraps all four",
       [](PipelineConfig& c) { c.stages[0].color_op.clamp = c.stages[0].alpha_op.clamp = false; },
       "    prev = tev_overflow_vec4f(prev);\n"},
      {"last stage into tevreg1",
       [](PipelineConfig& c) { c.stages[0].color_op.out_reg = 2, c.stages[0].alpha_op.out_reg = 3; },
       "    prev = vec4f(tevreg1.rgb, prev.a);\n    prev.a = tevreg2.a;\n"},
      {"compare R8 greater",
       [](PipelineConfig& c) {
         c.stages[0].color_op = {8, 0, 0, 0, true};
       },
       "select(vec3(0), vec3f(vec3f(0.0)), round(vec3f(vec3f(0.0)).r * 255.0) > round(vec3f(vec3f(0.0)).r * 255.0)) "
       "+ vec3f(0.0)"},
      {"compare RGB8 per component equal",
       [](PipelineConfig& c) {
         c.stages[0].color_op = {15, 0, 0, 0, true};
       },
       "select(vec3(0), vec3f(vec3f(0.0)), round(vec3f(vec3f(0.0)) * 255.0) == round(vec3f(vec3f(0.0)) * 255.0))"},
      {"alpha compare GR16 uses the colour inputs a and b",
       [](PipelineConfig& c) {
         c.stages[0].color_pass = {12, 13, 15, 15};
         c.stages[0].alpha_op = {10, 0, 0, 0, true};
       },
       "select(0.0, 0.0, round(dot(vec3f(vec3f(1.0)).rg * 255.0, vec2(1.0, 256.0))) > round(dot(vec3f(vec3f(0.5)).rg "
       "* 255.0, vec2(1.0, 256.0)))) + 0.0"},
      {"sampled texel through the texture swap",
       [](PipelineConfig& c) {
         sample(c);
         c.stages[0].tev_swap_tex = 1;
         c.swap[1] = {2, 1, 0, 1};
         c.stages[0].alpha_pass = {7, 7, 7, 4};
       },
       "    var sampled0 = textureSampleBias(tex0, tex0_samp, tex0_uv, ubuf.tex0_size_bias.z);\n"},
      {"swizzles",
       [](PipelineConfig& c) {
         sample(c);
         c.stages[0].tev_swap_tex = 1;
         c.swap[1] = {2, 1, 0, 1};
         c.stages[0].color_pass = {15, 15, 9, 8};
       },
       "vec3f(vec3f(sampled0.g))) + sampled0.bgr)"},
      {"konst colour and alpha selections",
       [](PipelineConfig& c) {
         c.stages[0].color_pass = {14, 15, 15, 15};
         c.stages[0].kc_sel = 1;
         c.stages[0].alpha_pass = {7, 7, 7, 6};
         c.stages[0].ka_sel = 29;
       },
       "mix(vec3f(vec3f(7.0/8.0)), "},
      {"konst alpha from a colour",
       [](PipelineConfig& c) {
         c.stages[0].alpha_pass = {7, 7, 7, 6};
         c.stages[0].ka_sel = 29;
       },
       "+ ubuf.kcolor1.a)"},
      {"bump alpha of indirect stage 0",
       [](PipelineConfig& c) {
         c.ind_stage_count = 1;
         c.ind_stages[0] = {0, 0, 0, 0};
         c.stages[0].alpha_pass = {7, 7, 7, 5};
         c.stages[0].channel_id = 8;
         c.stages[0].ind_tex_alpha_sel = 2;
         c.stages[0].ind_tex_format = 1;
       },
       "+ (f32(u32(t_IndTexCoord0.y) & 0xE0u) / 255.0) * (255.0 / 248.0))"},
      {"indirect scale code 3", [](PipelineConfig& c) { indirect(c); },
       "    // Indirect stage 0\n    let t_IndTexCoord0 = 255.0 * textureSampleBias(tex1, tex1_samp, tex1_uv * "
       "ubuf.texcoord_scale[1].xy * vec2f((1.0 / 8.0), 1.0) / ubuf.tex1_size_bias.xy, ubuf.tex1_size_bias.z).abg;\n"
       "    var t_TexCoord = vec2f(0.0);\n"},
      {"indirect matrix 1 offsets the scaled coordinate",
       [](PipelineConfig& c) {
         indirect(c);
         c.stages[0].ind_tex_bias_sel = 5;
       },
       "    // TEV stage 0 indirect\n    var ind0_coord = t_IndTexCoord0;\n    ind0_coord += vec3f(1.0, 0.0, 1.0) * "
       "(-128.0);\n    let ind0_c0 = ubuf.ind_mtx[0][0];\n    let ind0_c1 = ubuf.ind_mtx[0][1];\n    var ind0_texel = "
       "tex0_uv * ubuf.texcoord_scale[0].xy;\n    t_TexCoord = ind0_texel + (vec2f(dot(vec3f(ind0_c0.xz, ind0_c1.x), "
       "ind0_coord), dot(vec3f(ind0_c0.yw, ind0_c1.y), ind0_coord)) * ind0_c1.z);\n    var ind0_uv = t_TexCoord / "
       "ubuf.tex0_size_bias.xy;\n    var sampled0 = textureSampleBias(tex0, tex0_samp, ind0_uv, "
       "ubuf.tex0_size_bias.z);\n"},
      {"indirect format 2, matrix 10, wraps",
       [](PipelineConfig& c) {
         indirect(c);
         c.stages[0].ind_tex_format = 2;
         c.stages[0].ind_tex_mtx_id = 10;
         c.stages[0].ind_tex_wrap_s = 3;
         c.stages[0].ind_tex_wrap_t = 6;
         c.stages[0].ind_tex_add_prev = true;
       },
       "    var ind0_coord = floor(t_IndTexCoord0 / 16.0);\n    var ind0_texel = tex0_uv * "
       "ubuf.texcoord_scale[0].xy;\n    t_TexCoord += vec2f((ind0_texel.x % 64.0), 0.0) + (tex0_uv * "
       "ubuf.texcoord_scale[0].xy * ind0_coord.y * ubuf.ind_mtx[1][1][2] / 256.0);\n"},
      {"perspective fog, exponential", [](PipelineConfig& c) { c.fog_type = 4; },
       "    // Perspective fog\n    var fogBase = ubuf.fog.a / (ubuf.fog.b - (1.0 - in.pos.z));\n    var fogF = "
       "clamp(fogBase - ubuf.fog.c, 0.0, 1.0);\n    let fogZ = 1.0 - exp2(-8.0 * fogF);\n    prev = "
       "vec4f(mix(prev.rgb, ubuf.fog.color.rgb, clamp(fogZ, 0.0, 1.0)), prev.a);\n"},
      {"orthographic range fog, reverse exponential squared",
       [](PipelineConfig& c) {
         c.fog_type = 15;
         c.range_fog = 1;
       },
       "    // Orthographic fog\n    var fogBase = ubuf.fog.a * (1.0 - in.pos.z);\n    fogBase *= "
       "bitcast<f32>(abuf[imm.fog_range_base + u32(in.pos.x)]);\n    var fogF = clamp(fogBase - ubuf.fog.c, 0.0, "
       "1.0);\n    fogF = 1.0 - fogF;\n    let fogZ = exp2(-8.0 * fogF * fogF);\n"},
      {"z texture, format 2, replace",
       [](PipelineConfig& c) {
         sample(c);
         c.ztex = 2 | 2 << 2 | 0x123 << 8;
       },
       "    let zw = vec4u(65536u, 256u, 1u, 0u);\n    let zCoord = (zTexel.x * zw.x + zTexel.y * zw.y + zTexel.z * "
       "zw.z "
       "+ zTexel.w * zw.w + 291u) & 0xFFFFFFu;\n    out.depth = 1.0 - f32(zCoord) / 16777215.0;\n    return out;\n"},
      {"z texture, format 0, add",
       [](PipelineConfig& c) {
         sample(c);
         c.ztex = 1;
       },
       "    let zw = vec4u(0u, 0u, 0u, 1u);\n    let zCoord = (zTexel.x * zw.x + zTexel.y * zw.y + zTexel.z * zw.z + "
       "zTexel.w * zw.w + 0u + zRaster) & 0xFFFFFFu;\n"},
      {"z texture output",
       [](PipelineConfig& c) {
         sample(c);
         c.ztex = 1;
       },
       "@fragment\nfn fs_main(in: VertexOutput) -> FragmentOutput {\n"},
      {"no stage: nothing combined", [](PipelineConfig& c) { c.stage_count = 0; },
       "{\n    var prev: vec4f;\n    return prev;\n}\n"},
  };
  for (const Case& k : cases) {
    PipelineConfig c = base();
    k.change(c);
    const std::string f = fragment_of(c);
    EXPECT_TRUE(contains(f, k.fragment)) << k.name << "\n" << f;
  }
}

TEST(FragmentStage, AlphaTest) {
  struct Case {
    AlphaCompare ac;
    const char* emitted;  // "" for nothing
  };
  const Case cases[] = {
      {{6, 0, 0, 7, 0}, ""},
      {{4, 255, 1, 1, 128}, "if (!(alphaCompare < 128u)) { discard; }"},
      {{0, 0, 0, 5, 9}, "    // Alpha compare\n    discard;\n"},
      {{2, 10, 0, 5, 20}, "if (!((alphaCompare == 10u) && (alphaCompare != 20u))) { discard; }"},
      {{2, 10, 1, 6, 20}, "if (!((alphaCompare == 10u) || (alphaCompare >= 20u))) { discard; }"},
      {{7, 0, 2, 3, 20}, "if (!!(alphaCompare <= 20u)) { discard; }"},
      {{1, 0, 2, 3, 20}, "if (!(alphaCompare <= 20u)) { discard; }"},
      {{2, 1, 2, 2, 2}, "if (!((alphaCompare == 1u) != (alphaCompare == 2u))) { discard; }"},
      {{0, 0, 3, 4, 3}, "if (!!(alphaCompare > 3u)) { discard; }"},
      {{7, 0, 3, 3, 255}, ""},
      {{7, 0, 2, 0, 0}, ""},
      {{7, 0, 3, 0, 0}, "    discard;\n"},
  };
  for (const Case& k : cases) {
    PipelineConfig c = base();
    c.alpha_compare = k.ac;
    const std::string f = fragment_of(c);
    if (*k.emitted == 0) {
      EXPECT_FALSE(contains(f, "Alpha compare")) << k.ac.comp0 << " " << k.ac.op << " " << k.ac.comp1 << "\n" << f;
    } else {
      EXPECT_TRUE(contains(f, k.emitted)) << k.ac.comp0 << " " << k.ac.op << " " << k.ac.comp1 << "\n" << f;
      EXPECT_TRUE(contains(f, "// Alpha compare"));
    }
  }
}

TEST(FragmentStage, Stops) {
  struct Case {
    void (*change)(PipelineConfig&);
    const char* text;
  };
  const Case cases[] = {
      {[](PipelineConfig& c) { c.stages[0].color_pass.a = 16; }, "invalid color arg 16"},
      {[](PipelineConfig& c) { c.stages[0].alpha_pass.b = 8; }, "invalid alpha arg 8"},
      {[](PipelineConfig& c) { c.stages[0].color_pass.a = 14, c.stages[0].kc_sel = 8; }, "invalid kcSel 8"},
      {[](PipelineConfig& c) { c.stages[0].alpha_pass.a = 6, c.stages[0].ka_sel = 12; }, "invalid kaSel 12"},
      {[](PipelineConfig& c) { sample(c), c.stages[0].tex_map_id = 9; }, "invalid texture 9 for stage 0"},
      {[](PipelineConfig& c) { c.stages[0].color_op.op = 3; }, "unimplemented tev op 3"},
      {[](PipelineConfig& c) { c.stages[0].alpha_op.op = 16; }, "unimplemented tev op 16"},
      {[](PipelineConfig& c) { c.stages[0].color_op.bias = 3; }, "invalid tev bias 3"},
      {[](PipelineConfig& c) { c.stages[0].alpha_op.scale = 4; }, "invalid tev scale 4"},
      {[](PipelineConfig& c) { indirect(c), c.stages[0].ind_tex_format = 4; }, "unhandled indirect format 4"},
      {[](PipelineConfig& c) { indirect(c), c.ind_stages[0].scale_t = 9; }, "unhandled indirect scale 9"},
      {[](PipelineConfig& c) { indirect(c), c.stages[0].ind_tex_wrap_s = 7; }, "unhandled indirect wrap 7"},
      {[](PipelineConfig& c) {
         c.ind_stage_count = 1, c.stages[0].alpha_pass.a = 5, c.stages[0].channel_id = 7;
         c.stages[0].ind_tex_alpha_sel = 4;
       },
       "invalid indTexAlphaSel 4"},
      {[](PipelineConfig& c) {
         c.ind_stage_count = 1, c.stages[0].alpha_pass.a = 5, c.stages[0].channel_id = 7;
         c.stages[0].ind_tex_alpha_sel = 1, c.stages[0].ind_tex_format = 5;
       },
       "invalid indirect format 5"},
      {[](PipelineConfig& c) { c.stages[0].color_pass.a = 10, c.stages[0].channel_id = 9; },
       "unimplemented color channel 9"},
      {[](PipelineConfig& c) { c.stages[0].tex_coord_id = 0, c.ztex = 1; }, "unmapped texture for stage 0"},
      {[](PipelineConfig& c) { c.stages[0].tex_map_id = 0, c.ztex = 1; }, "unmapped texcoord for stage 0"},
      {[](PipelineConfig& c) { c.fog_type = 1; }, "invalid fog type 1"},
      {[](PipelineConfig& c) { c.fog_type = 11; }, "invalid fog type 11"},
      {[](PipelineConfig& c) {
         c.alpha_compare = {8, 0, 0, 7, 0};
       },
       "invalid alpha comp 8"},
      {[](PipelineConfig& c) {
         c.alpha_compare = {1, 5, 4, 7, 0};
       },
       "invalid alpha compare op 4"},
      {[](PipelineConfig& c) {
         c.stages[0].color_pass.a = 10, c.stages[0].channel_id = 0, c.stages[0].tev_swap_ras = 4;
       },
       "invalid swap table 4 for stage 0"},
  };
  int row = 0;
  for (const Case& k : cases) {
    PipelineConfig c = base();
    k.change(c);
    EXPECT_EQ(error_of(c), k.text) << "row " << row;
    ++row;
  }
}
