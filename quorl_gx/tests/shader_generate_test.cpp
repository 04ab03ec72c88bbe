#include <gtest/gtest.h>

#include <string>

#include "quorl_gx/src/shader/config.hpp"
#include "quorl_gx/src/shader/generate.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;
namespace sh = quorl_gx::shader;

namespace {

// A direct f32 position, one stage of constant inputs writing prev.
PipelineConfig base() {
  PipelineConfig c;
  c.attrs[9] = {1, 3, 4, 0, 0, 0, false, false};
  c.vertex_stride = 12;
  c.stage_count = 1;
  return c;
}

std::string text_of(const PipelineConfig& c) {
  auto t = sh::generate_shader(c);
  EXPECT_TRUE(t) << t.error();
  return t ? *t : std::string();
}

std::string error_of(const PipelineConfig& c) {
  auto t = sh::generate_shader(c);
  return t ? std::string("generated") : t.error();
}

std::string fragment_of(const std::string& text) { return text.substr(text.find("@fragment")); }
std::string vertex_of(const std::string& text) {
  const auto at = text.find("@vertex");
  return text.substr(at, text.find("@fragment") - at);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Stage 0 reads the rasterised colour of channel 0.
void read_raster(PipelineConfig& c) {
  c.stages[0].color_pass = {15, 15, 15, 10};
  c.stages[0].channel_id = 4;
}

// Coordinate 1 is a bump generator on coordinate 0, sampled by stage 0.
void bump_on_coord1(PipelineConfig& c) {
  c.texgens[0] = {1, 4, 60, 125, false, 0};
  c.texgens[1] = {2, 4, 60, 125, false, 0};
  c.stages[0].color_pass = {15, 15, 15, 8};
  c.stages[0].tex_map_id = 0;
  c.stages[0].tex_coord_id = 1;
}

}  // namespace

TEST(GenerateShader, EqualKeysGiveEqualText) {
  PipelineConfig a = base();
  read_raster(a);
  a.fog_type = 2;
  PipelineConfig b = a;
  // The fixed-function tail and nothing else differs.
  b.depth_func = 7, b.blend_type = 1, b.cull_mode = 0, b.depth_bias_slope = 2.0f;
  ASSERT_TRUE(sh::shader_key_equal(a, b));
  const std::string ta = text_of(a);
  EXPECT_EQ(ta, text_of(b));
  EXPECT_EQ(ta, text_of(a));
  // A different key gives different text.
  b.fog_type = 4;
  EXPECT_NE(ta, text_of(b));
}

TEST(GenerateShader, SourceOrder) {
  PipelineConfig c = base();
  bump_on_coord1(c);
  c.fog_type = 2;
  const std::string t = text_of(c);
  const char* order[] = {
      "fn bswap32(",
      "fn tev_overflow_vec4f(",
      "struct Light {",
      "struct Fog {",
      "struct Immediate {",
      "var<immediate> imm: Immediate;",
      "struct Uniform {\n    render_viewport_size: vec2f,\n    logical_viewport_size: vec2f,\n"
      "    proj: mat4x4f,\n",
      "    lights: array<Light, 8>,\n",
      "    fog: Fog,\n    texcoord_scale: array<vec4f, 8>,\n    tex0_size_bias: vec4f,\n}\n",
      "@group(0) @binding(0)\nvar<storage, read> vbuf: array<u32>;\n@group(0) @binding(1)\n"
      "var<storage, read> abuf: array<u32>;\n@group(1) @binding(0)\nvar<uniform> ubuf: Uniform;\n",
      "@group(2) @binding(0)\nvar tex0: texture_2d<f32>;\n@group(2) @binding(1)\nvar tex0_samp: sampler;\n",
      "struct VertexOutput {\n    @invariant @builtin(position) pos: vec4f,\n"
      "    @location(0) tex0_uv: vec2f,\n    @location(1) tex1_uv: vec2f,\n}\n",
      "@vertex\nfn vs_main(@builtin(vertex_index) vidx: u32) -> VertexOutput {\n    var out: VertexOutput;\n",
      "    return out;\n}\n@fragment\nfn fs_main(in: VertexOutput) -> @location(0) vec4f {"};
  std::size_t at = 0;
  for (const char* part : order) {
    const auto found = t.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found;
  }
}

TEST(GenerateShader, VertexFetchFragments) {
  struct Case {
    const char* name;
    void (*change)(PipelineConfig&);
    const char* fragment;
  };
  const Case cases[] = {
      {"direct RGBA8 colour at offset 5",
       [](PipelineConfig& c) {
         read_raster(c);
         c.channels[0].mat_src = 1;
         c.attrs[11] = {1, 1, 5, 5, 0, 0, false, false};
         c.vertex_stride = 9;
       },
       "let in_clr0 = fetch_rgba8(&vbuf, imm.vtx_start + vidx * 9u + 5u, false);"},
      {"8-bit indexed s16 position, three components, 8 fraction bits",
       [](PipelineConfig& c) {
         c.attrs[9] = {2, 3, 3, 0, 6, 8, false, false};
         c.vertex_stride = 1;
       },
       "let in_pos = vec3f(fetch_s16_1(&abuf, imm.array_start0.x + raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 1u + "
       "0u) * 6u + 0u + 0u, 8u, false), fetch_s16_1(&abuf, imm.array_start0.x + raw_fetch_u8_1(&vbuf, imm.vtx_start + "
       "vidx * 1u + 0u) * 6u + 0u + 2u, 8u, false), fetch_s16_1(&abuf, imm.array_start0.x + raw_fetch_u8_1(&vbuf, "
       "imm.vtx_start + vidx * 1u + 0u) * 6u + 0u + 4u, 8u, false));"},
      {"16-bit indexed little-endian u8 texture coordinate of one component",
       [](PipelineConfig& c) {
         c.attrs[14] = {3, 1, 0, 12, 4, 3, true, false};
         c.vertex_stride = 14;
       },
       "let in_tex1_uv = vec2f(fetch_u8_1(&abuf, imm.array_start1.y + raw_fetch_u16_1(&vbuf, imm.vtx_start + vidx * "
       "14u + 12u, false) * 4u + 0u, 3, true), 0.0);"},
      {"two-component position", [](PipelineConfig& c) { c.attrs[9] = {1, 2, 0, 0, 0, 2, false, false}; },
       "let in_pos = vec3f(fetch_u8_2(&vbuf, imm.vtx_start + vidx * 12u + 0u, 2, false), 0.0);"},
      {"matrix index divided by three",
       [](PipelineConfig& c) {
         c.attrs[0] = {1, 1, 0, 0, 0, 0, false, false};
         c.attrs[9].offset = 1;
       },
       "let in_pnmtxidx = (raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 12u + 0u) / 3u);"},
      {"palette: matrix index undivided",
       [](PipelineConfig& c) {
         c.attrs[0] = {1, 1, 0, 0, 0, 0, false, false};
         c.palette = 1;
       },
       "let in_pnmtxidx = raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 12u + 0u);"},
      {"palette matrices from abuf",
       [](PipelineConfig& c) {
         c.attrs[0] = {1, 1, 0, 0, 0, 0, false, false};
         c.palette = 1;
       },
       "let pal_b = imm._pad + in_pnmtxidx * 24u;\n    let pal_pos = mat3x4f(bitcast<vec4f>(vec4u(abuf[pal_b + 0u], "
       "abuf[pal_b + 1u], abuf[pal_b + 2u], abuf[pal_b + 3u])), "},
      {"no matrix index: the current matrix first", [](PipelineConfig&) {},
       "    var out: VertexOutput;\n    let in_pnmtxidx = imm.current_pnmtx;\n"},
      {"normal with three 16-bit indices: the tangent's index 4 bytes on, 6 x 2 bytes in",
       [](PipelineConfig& c) {
         bump_on_coord1(c);
         c.attrs[10] = {3, 9, 3, 12, 18, 14, false, true};
         c.vertex_stride = 18;
       },
       "let in_tangent = vec3f(fetch_s16_1(&abuf, imm.array_start0.y + raw_fetch_u16_1(&vbuf, imm.vtx_start + vidx * "
       "18u + 16u, false) * 18u + 12u + 0u, 14u, false), "},
      {"normal with three 8-bit indices: the binormal's index 1 byte on",
       [](PipelineConfig& c) {
         bump_on_coord1(c);
         c.attrs[10] = {2, 9, 4, 12, 36, 0, true, true};
         c.vertex_stride = 15;
       },
       "let in_binrm = fetch_f32_3(&abuf, imm.array_start0.y + raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 15u + "
       "13u) * 36u + 12u, true);"},
      {"binormal of a normal without nine components", [](PipelineConfig& c) { bump_on_coord1(c); },
       "let in_binrm = vec3f(0.0);"},
      {"type 1, identity, post 125",
       [](PipelineConfig& c) {
         c.stages[0].color_pass = {15, 15, 15, 8};
         c.stages[0].tex_map_id = 0;
         c.stages[0].tex_coord_id = 0;
         c.texgens[0] = {1, 0, 60, 125, false, 0};
       },
       "    var tc0 = vec4f(in_pos, 1.0);\n    var tc0_tmp = tc0.xyz;\n    tc0_tmp.z = 1.0f;\n    var tc0_proj = "
       "tc0_tmp;\n    out.tex0_uv = tc0_proj.xy;\n"},
      {"type 0 with a texture matrix, normalised, post matrix 67",
       [](PipelineConfig& c) {
         c.stages[0].color_pass = {15, 15, 15, 8};
         c.stages[0].tex_map_id = 0;
         c.stages[0].tex_coord_id = 0;
         c.texgens[0] = {0, 1, 33, 67, true, 0};
       },
       "    var tc0 = vec4f(vec3f(1.0, 0.0, 0.0), 1.0);\n    var tc0_tmp = tc0 * ubuf.postex_mtx[11];\n    tc0_tmp = "
       "normalize(tc0_tmp);\n    var tc0_proj = vec4f(tc0_tmp.xyz, 1.0) * ubuf.postmtx[1];\n    out.tex0_uvw = "
       "tc0_proj.xyz;\n"},
      {"bump generator shifts its emboss source", [](PipelineConfig& c) { bump_on_coord1(c); },
       "    let bump_ldir1 = normalize(ubuf.lights[0].pos - mv_pos);\n    let bump_tan1 = vec4f(in_tangent, 0.0) * "
       "ubuf.nrm_mtx[in_pnmtxidx];\n    let bump_bin1 = vec4f(in_binrm, 0.0) * ubuf.nrm_mtx[in_pnmtxidx];\n    "
       "out.tex1_uv = tc0_proj.xy + vec2f(dot(bump_ldir1, bump_tan1), dot(bump_ldir1, bump_bin1));\n"},
      {"unlit channel from its material register", [](PipelineConfig& c) { read_raster(c); },
       "    out.cc0 = ubuf.cc0_mat;\n    out.cc0.a = ubuf.cc0a_mat.a;\n"},
      {"lit channel: spotlight, clamped diffuse, vertex ambient",
       [](PipelineConfig& c) {
         read_raster(c);
         c.channels[0] = {0, 1, 2, 1, true};
       },
       "            let dist_attn = dot(light.dist_att, vec3f(1.0, dist, dist2));\n"
       "            let attn = max(0.0, cos_attn / dist_attn);\n"
       "            let diff = max(0.0, dot(ldir, mv_nrm));\n"},
      {"lit channel result",
       [](PipelineConfig& c) {
         read_raster(c);
         c.channels[0] = {0, 0, 0, 0, true};
       },
       "        out.cc0 = (ubuf.cc0_mat * clamp(lighting, vec4f(0.0), vec4f(1.0)));\n"},
      {"degenerate line segment widens vertically", [](PipelineConfig& c) { c.line_mode = 1; },
       "let dir_px = select(vec2f(1.0, 0.0), normalize(delta_px), dot(delta_px, delta_px) > 1e-10);"},
      {"lines take two vertices a segment", [](PipelineConfig& c) { c.line_mode = 1; },
       "    let use_b = vidx >= 2u;\n    let vidx_a = iidx * 2u;\n"},
      {"line strips one", [](PipelineConfig& c) { c.line_mode = 2; }, "    let vidx_a = iidx * 1u;\n"},
      {"points take the instance as vertex", [](PipelineConfig& c) { c.line_mode = 3; },
       "    let in_vidx = iidx;\n    let in_pos = fetch_f32_3(&vbuf, imm.vtx_start + in_vidx * 12u + 0u, false);\n"
       "    let in_pnmtxidx = imm.current_pnmtx;\n"},
  };
  for (const Case& k : cases) {
    PipelineConfig c = base();
    k.change(c);
    const std::string t = text_of(c);
    EXPECT_TRUE(contains(vertex_of(t), k.fragment)) << k.name << "\n" << vertex_of(t);
  }
}

TEST(GenerateShader, LineModesDeclareTheInstance) {
  PipelineConfig c = base();
  c.line_mode = 3;
  EXPECT_TRUE(contains(text_of(c), "fn vs_main(@builtin(vertex_index) vidx: u32, @builtin(instance_index) iidx: u32)"));
  EXPECT_TRUE(contains(text_of(c), "    line_width: f32,\n    line_aspect_y: f32,\n"));
}

TEST(GenerateShader, VertexStops) {
  struct Case {
    const char* name;
    void (*change)(PipelineConfig&);
    const char* text;
  };
  const Case cases[] = {
      {"no position", [](PipelineConfig& c) { c.attrs[9] = {}; }, "unmapped vtx attr 9"},
      {"no position in points",
       [](PipelineConfig& c) {
         c.attrs[9] = {};
         c.line_mode = 3;
       },
       "unmapped vtx attr 9"},
      {"component type 7", [](PipelineConfig& c) { c.attrs[9].comp_type = 7; }, "fetch_attr: Unimplemented 7"},
      {"colour format 6", [](PipelineConfig& c) { c.attrs[11] = {1, 1, 6, 12, 0, 0, false, false}; },
       "fetch_color_attr: Unimplemented 6"},
      {"binormal of component type 5",
       [](PipelineConfig& c) {
         bump_on_coord1(c);
         c.attrs[10] = {1, 9, 5, 12, 0, 0, false, false};
       },
       "comp_type_size: Unsupported component type 5"},
      {"uniform analysis",
       [](PipelineConfig& c) {
         c.stages[0].color_pass = {15, 15, 15, 10}, c.stages[0].channel_id = 9;
       },
       "unimplemented color channel 9"},
  };
  for (const Case& k : cases) {
    PipelineConfig c = base();
    k.change(c);
    EXPECT_EQ(error_of(c), k.text) << k.name;
  }
}
