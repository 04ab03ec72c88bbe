// Golden GLSL for a table of constructs: each row's WGSL statements are
// placed in one fragment entry point between two marker statements, and
// the GLSL between the markers must read exactly as given. Every row's
// module also compiles to valid SPIR-V.
#include <gtest/gtest.h>

#include "quorl_gpu/src/wgsl/spirv.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"

namespace wgsl = quorl_gpu::wgsl;

namespace {

constexpr std::string_view kPrelude = R"(
struct S { a: f32, b: vec2<i32> }
@group(0) @binding(0) var<storage, read_write> sb: array<u32>;
@group(0) @binding(1) var t2: texture_2d<f32>;
@group(0) @binding(2) var smp: sampler;
@group(0) @binding(3) var tdms: texture_depth_multisampled_2d;
@group(0) @binding(4) var td: texture_depth_2d;
@group(0) @binding(5) var cmp: sampler_comparison;
@group(0) @binding(6) var ti: texture_2d<u32>;
var<private> pv: vec4f;
fn twice(x: f32) -> f32 { return x * 2.0; }
fn bump(p: ptr<function, i32>) { *p += 1; }
fn word(p: ptr<storage, array<u32>, read_write>, k: u32) -> u32 { return p[k]; }
@fragment
fn fs(@builtin(position) pos: vec4f, @builtin(front_facing) ff: bool) -> @location(0) vec4f {
  var f = 1.5;
  var i = -7;
  var u = 9u;
  var v = vec3f(1.0, 2.0, 3.0);
  var b = true;
  var a = array<i32, 3>(1, 2, 3);
  pv.x = 111.0;
)";

constexpr std::string_view kPostlude = R"(
  pv.x = 222.0;
  return vec4f(f, f32(i), f32(u), select(0.0, 1.0, b)) + vec4f(v, 0.0) + pv;
}
)";

struct Golden {
  const char* name;
  const char* wgsl;
  const char* glsl;  // lines between the markers, without their indentation
};

const Golden kGoldens[] = {
    {"round_half_even", "f = round(f);", "f = roundEven(f);"},
    {"float_remainder", "f = f % -2.0;", "f = q_h_fmod(f, (-2.0));"},
    {"vector_float_remainder", "v = v % 2.0;", "v = q_h_fmod(v, vec3(2.0));"},
    {"int_division", "i = i / 0;", "i = q_h_div(i, 0);"},
    {"int_remainder", "i = i % -3;", "i = q_h_mod(i, (-3));"},
    {"uint_division", "u = u / u;", "u = q_h_div(u, u);"},
    {"compound_division", "i /= 2;", "i = q_h_div(i, 2);"},
    {"shift_left_modulo", "u = u << 33u;", "u = (u << (33u & 31u));"},
    {"shift_right_signed", "i = i >> u;", "i = (i >> (u & 31u));"},
    {"vector_shift", "let s = vec2u(u) << vec2u(1u, 40u);", "uvec2 s = (uvec2(u) << (uvec2(1u, 40u) & uvec2(31u)));"},
    {"float_to_int", "i = i32(f);", "i = q_h_f2i(f);"},
    {"float_to_uint", "u = u32(f);", "u = q_h_f2u(f);"},
    {"int_to_float", "f = f32(i);", "f = float(i);"},
    {"vector_float_to_int", "let w = vec3i(v);", "ivec3 w = q_h_f2i(v);"},
    {"abstract_float_to_int", "i = i32(-2.75);", "i = (-2);"},
    {"int_min_literal", "i = i32(-2147483648);", "i = (-2147483647 - 1);"},
    {"select_scalar", "v = select(v, vec3f(0.0), b);", "v = (b ? vec3(0.0) : v);"},
    {"select_vector", "v = select(v, vec3f(1.0), v > vec3f(2.0));",
     "v = mix(v, vec3(1.0), greaterThan(v, vec3(2.0)));"},
    {"clamp", "f = clamp(f, 1.0, 0.0);", "f = min(max(f, 1.0), 0.0);"},
    {"smoothstep_reversed", "f = smoothstep(1.0, 0.7, f);", "f = q_h_smoothstep(1.0, 0.7, f);"},
    {"saturate", "f = saturate(f);", "f = clamp(f, 0.0, 1.0);"},
    {"abstract_vector", "v = vec3(1);", "v = vec3(1.0);"},
    {"abstract_fold", "f = 1 / 2 + 0.25;", "f = 0.25;"},
    {"float_literal_forms", "f = 1e-10 + 2.5e3f + 3f;", "f = ((1e-10 + 2500.0) + 3.0);"},
    {"row_vector_times_matrix", "let m = mat2x3f(1.0, 2.0, 3.0, 4.0, 5.0, 6.0); let r = v * m;",
     "mat2x3 m = mat2x3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);\nvec2 r = (v * m);"},
    {"array_dynamic_index", "i = a[u];", "i = a[min(u, 2u)];"},
    {"array_signed_index", "i = a[i];", "i = a[min(uint(i), 2u)];"},
    {"array_constant_index", "i = a[2];", "i = a[2];"},
    {"vector_dynamic_index", "f = pv[u];", "f = pv[min(u, 3u)];"},
    {"runtime_array", "sb[u] = sb[0u] + arrayLength(&sb);",
     "sb.q_h_v[min(u, uint(sb.q_h_v.length()) - 1u)] = (sb.q_h_v[min(0u, uint(sb.q_h_v.length()) - 1u)] + "
     "uint(sb.q_h_v.length()));"},
    {"swizzles", "v = pv.zyx; pv.w = v.r;", "v = pv.zyx;\npv.w = v.r;"},
    {"struct_value", "let s = S(1.0, vec2i(2, 3)); f = s.a;", "S s = S(1.0, ivec2(2, 3));\nf = s.a;"},
    {"zero_values", "var z: S; var m: mat2x2f; var k: array<u32, 2>;",
     "S z = S(0.0, ivec2(0));\nmat2 m = mat2(0.0);\nuint[2] k = uint[2](0u, 0u);"},
    {"let_const_var", "const c = 3; let l = c + i; var w = l;", "int l = (3 + i);\nint w = l;"},
    {"bitcast", "u = bitcast<u32>(f); f = bitcast<f32>(i);", "u = floatBitsToUint(f);\nf = intBitsToFloat(i);"},
    {"bit_counts", "u = countLeadingZeros(u) + countTrailingZeros(u);",
     "u = (uint(int(31) - findMSB(uint(u))) + uint(min(uint(findLSB(u)), uint(32u))));"},
    {"extract_bits", "u = extractBits(u, 30u, 8u);",
     "u = bitfieldExtract(u, int(min(30u, 32u)), int(min(8u, 32u - min(30u, 32u))));"},
    {"packing", "u = pack4x8unorm(pv); pv = unpack4x8unorm(u);", "u = packUnorm4x8(pv);\npv = unpackUnorm4x8(u);"},
    {"logic", "b = (i == 3 && u != 0u) || !b;", "b = (((i == 3) && (u != 0u)) || (!b));"},
    {"bool_and_evaluates_both", "b = b & (i > 0);", "b = bool(uint(b) & uint((i > 0)));"},
    {"vector_compare", "let e = v == vec3f(1.0); b = all(e) || any(!e);",
     "bvec3 e = equal(v, vec3(1.0));\nb = (all(e) || any(not(e)));"},
    {"reserved_names", "let out = 1.0; let texture = out; f = texture;",
     "float q_out = 1.0;\nfloat q_texture = q_out;\nf = q_texture;"},
    {"pointers", "let p = &f; *p = 2.0; bump(&i); let q = &pv; (*q).y = 1.0;", "f = 2.0;\nbump(i);\npv.y = 1.0;"},
    {"storage_pointer_parameter", "u = word(&sb, 3u);", "u = q_h_word_1(3u);"},
    {"user_call", "f = twice(f);", "f = twice(f);"},
    {"if_else_chain", "if (b) { f = 1.0; } else if f > 2.0 { f = 2.0; } else { f = 3.0; }",
     "if (b) {\n  f = 1.0;\n} else if ((f > 2.0)) {\n  f = 2.0;\n} else {\n  f = 3.0;\n}"},
    {"loop_continuing",
     "loop { if (i > 3) { break; } if (i == 1) { continue; } continuing { i++; break if i > 100; } }",
     "bool q_h_t0 = true;\nwhile (true) {\n  if (!q_h_t0) {\n    i++;\n    if ((i > 100)) {\n      break;\n    }\n  "
     "}\n  q_h_t0 = false;\n  if ((i > 3)) {\n    break;\n  }\n  if ((i == 1)) {\n    continue;\n  }\n}"},
    {"for_loop", "for (var k = 0; k < 4; k++) { i += k; }",
     "{\n  int k = 0;\n  for (; (k < 4); k++) {\n    i = (i + k);\n  }\n}"},
    {"while_loop", "while i < 10 { i += 2; }", "while ((i < 10)) {\n  i = (i + 2);\n}"},
    {"switch", "switch (i) { case 1, 2: { f = 1.0; } case default, 3: { break; } }",
     "switch (i) {\n  case 1:\n  case 2:\n  {\n    f = 1.0;\n  }\n  break;\n  default:\n  case 3:\n  {\n    "
     "break;\n  }\n  break;\n}"},
    {"discard", "if (f < 0.0) { discard; }", "if ((f < 0.0)) {\n  discard;\n}"},
    {"texture_sample", "pv = textureSample(t2, smp, pos.xy) + textureSampleLevel(t2, smp, pos.xy, 2.0);",
     "pv = (texture(sampler2D(t2, smp), pos.xy) + textureLod(sampler2D(t2, smp), pos.xy, 2.0));"},
    {"texture_sample_offset_bias", "pv = textureSampleBias(t2, smp, pos.xy, 1.0, vec2i(1, -1));",
     "pv = textureOffset(sampler2D(t2, smp), pos.xy, ivec2(1, (-1)), 1.0);"},
    {"texture_sample_grad", "pv = textureSampleGrad(t2, smp, pos.xy, dpdx(pos.xy), dpdy(pos.xy));",
     "pv = textureGrad(sampler2D(t2, smp), pos.xy, dFdx(pos.xy), dFdy(pos.xy));"},
    {"texture_compare", "f = textureSampleCompare(td, cmp, pos.xy, 0.5);",
     "f = texture(sampler2DShadow(td, cmp), vec3(pos.xy, 0.5));"},
    {"texture_load", "pv = textureLoad(t2, vec2u(pos.xy), 0); u = textureLoad(ti, vec2i(1, 2), 1).x;",
     "pv = q_h_load(t2, ivec2(q_h_f2u(pos.xy)), 0);\nu = q_h_load(ti, ivec2(1, 2), 1).x;"},
    {"multisampled_depth_load", "f = textureLoad(tdms, vec2i(pos.xy), 3);",
     "f = q_h_load(tdms, q_h_f2i(pos.xy), 3).x;"},
    {"texture_dimensions", "let d = textureDimensions(t2); let e = textureDimensions(tdms); u = textureNumLevels(t2);",
     "uvec2 d = uvec2(textureSize(t2, 0));\nuvec2 e = uvec2(textureSize(tdms));\nu = "
     "uint(textureQueryLevels(t2));"},
    {"front_facing", "b = ff;", "b = ff;"},
    {"phony_assignment", "_ = twice(f); _ = 3;", "twice(f);"},
    {"derivatives", "f = fwidth(f) + dpdxFine(f);", "f = (fwidth(f) + dFdxFine(f));"},
};

std::string between_markers(const std::string& text) {
  auto b = text.find("pv.x = 111.0;\n");
  auto e = text.find("pv.x = 222.0;");
  if (b == std::string::npos || e == std::string::npos) return "<no markers>\n" + text;
  b += 14;
  std::string body = text.substr(b, text.rfind('\n', e) - b);
  // Drop the function body's own indentation (two spaces).
  std::string out;
  std::size_t p = 0;
  while (p < body.size()) {
    auto nl = body.find('\n', p);
    std::string line = body.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
    if (line.starts_with("  ")) line = line.substr(2);
    out += (out.empty() ? "" : "\n") + line;
    if (nl == std::string::npos) break;
    p = nl + 1;
  }
  return out;
}

class Goldens : public testing::TestWithParam<Golden> {};

TEST_P(Goldens, EmitsTheExpectedGlsl) {
  std::string src = std::string(kPrelude) + GetParam().wgsl + std::string(kPostlude);
  auto g = wgsl::translate(src, "fs");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(between_markers(g->text), GetParam().glsl);
  auto spv = wgsl::glsl_to_spirv(*g);
  EXPECT_TRUE(spv) << spv.error() << "\n" << g->text;
}

INSTANTIATE_TEST_SUITE_P(Constructs, Goldens, testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole small vertex module: inputs, outputs, the invariant position, the
// immediate block and the flip that keeps row 0 at the top.
TEST(Goldens, WholeVertexModule) {
  constexpr std::string_view src = R"(
struct Imm { base: u32, scale: f32 }
var<immediate> imm: Imm;
struct Out {
  @invariant @builtin(position) pos: vec4f,
  @location(0) @interpolate(linear) uv: vec2f,
  @location(2) id: u32,
}
@vertex
fn vs(@location(0) p: vec2f, @builtin(instance_index) ii: u32) -> Out {
  return Out(vec4f(p * imm.scale, 0.0, 1.0), p, ii + imm.base);
}
)";
  constexpr std::string_view want = R"(#version 450

struct Out {
  vec4 pos;
  vec2 uv;
  uint id;
};
layout(location = 0) in vec2 q_h_in0;
invariant gl_Position;
layout(location = 0) noperspective out vec2 q_h_out0;
layout(location = 2) flat out uint q_h_out2;
layout(push_constant, std430) uniform q_h_block_imm {
  layout(offset = 0) uint base;
  layout(offset = 4) float scale;
} imm;

Out vs(vec2 p, uint ii);

Out vs(vec2 p, uint ii) {
  return Out(vec4((p * imm.scale), 0.0, 1.0), p, (ii + imm.base));
}

void main() {
  Out q_h_r = vs(q_h_in0, uint(gl_InstanceIndex));
  gl_Position = q_h_r.pos;
  gl_Position.y = -gl_Position.y;
  q_h_out0 = q_h_r.uv;
  q_h_out2 = q_h_r.id;
}
)";
  auto g = wgsl::translate(src, "vs");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->text, want);
  EXPECT_EQ(g->push_constant_size, 8u);
  EXPECT_TRUE(g->bindings.empty());
  EXPECT_TRUE(wgsl::glsl_to_spirv(*g));
}

// The same module for OpenGL: no flip (upper-left clip control does it),
// the immediate block as a uniform block, the first instance counted.
TEST(Goldens, WholeVertexModuleForOpenGl) {
  constexpr std::string_view src = R"(
struct Imm { base: u32, scale: f32 }
var<immediate> imm: Imm;
@vertex
fn vs(@location(0) p: vec2f, @builtin(instance_index) ii: u32, @builtin(vertex_index) vi: u32) -> @invariant @builtin(position) vec4f {
  return vec4f(p * imm.scale, f32(ii + vi), 1.0);
}
)";
  constexpr std::string_view want = R"(#version 450 core
#extension GL_ARB_shader_draw_parameters : require

layout(location = 0) in vec2 q_h_in0;
invariant gl_Position;
layout(std140) uniform q_h_block_imm {
  layout(offset = 0) uint base;
  layout(offset = 4) float scale;
} imm;

vec4 vs(vec2 p, uint ii, uint vi);

vec4 vs(vec2 p, uint ii, uint vi) {
  return vec4((p * imm.scale), float((ii + vi)), 1.0);
}

void main() {
  vec4 q_h_r = vs(q_h_in0, uint(gl_InstanceID + gl_BaseInstanceARB), uint(gl_VertexID));
  gl_Position = q_h_r;
}
)";
  auto g = wgsl::translate(src, "vs", wgsl::GlslOptions{wgsl::Target::opengl});
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->text, want);
  EXPECT_EQ(g->push_constant_block, "q_h_block_imm");
  auto checked = wgsl::check_opengl_glsl(*g);
  EXPECT_TRUE(checked) << checked.error();
}

// OpenGL: textures passed to functions specialize them; loads get a
// combined sampler of their own.
TEST(Goldens, OpenGlCombinesTexturesAndSamplers) {
  constexpr std::string_view src = R"(
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
@group(1) @binding(0) var z: texture_depth_multisampled_2d;
fn look(tt: texture_2d<f32>, ss: sampler, uv: vec2f) -> vec4f { return textureSample(tt, ss, uv); }
@fragment
fn fs(@builtin(position) p: vec4f) -> @location(0) vec4f {
  return look(t, s, p.xy) + textureLoad(t, vec2i(p.xy), 0) + vec4f(textureLoad(z, vec2i(p.xy), 1));
}
)";
  auto g = wgsl::translate(src, "fs", wgsl::GlslOptions{wgsl::Target::opengl});
  ASSERT_TRUE(g) << g.error();
  for (const char* line :
       {"uniform sampler2D q_h_ts0_1;\n", "uniform sampler2D q_h_ts0;\n", "uniform sampler2DMS q_h_ts2;\n",
        "vec4 q_h_look_1(vec2 uv) {\n  return texture(q_h_ts0_1, uv);\n}",
        "vec4 q_h_load(sampler2DMS t, ivec2 c, int i) { return texelFetch(t, clamp(c, ivec2(0), textureSize(t) - 1), "
        "clamp(i, 0, textureSamples(t) - 1)); }"}) {
    EXPECT_NE(g->text.find(line), std::string::npos) << line << "\n" << g->text;
  }
  ASSERT_EQ(g->combined.size(), 3u);
  EXPECT_EQ(g->combined[0].name, "q_h_ts0_1");
  EXPECT_TRUE(g->combined[0].has_sampler);
  EXPECT_EQ(g->combined[1].name, "q_h_ts0");
  EXPECT_FALSE(g->combined[1].has_sampler);
  EXPECT_EQ(g->combined[2].texture_group, 1u);
  auto checked = wgsl::check_opengl_glsl(*g);
  EXPECT_TRUE(checked) << checked.error() << "\n" << g->text;
  auto vk = wgsl::translate(src, "fs");
  ASSERT_TRUE(vk) << vk.error();
  EXPECT_NE(vk->text.find("vec4 look(texture2D tt, sampler ss, vec2 uv)"), std::string::npos) << vk->text;
  EXPECT_TRUE(wgsl::glsl_to_spirv(*vk));
}

TEST(Goldens, FragmentDepthAndSeveralTargets) {
  constexpr std::string_view src = R"(
struct Out { @location(0) c: vec4f, @location(1) g: vec4f, @builtin(frag_depth) d: f32 }
@fragment
fn fs(@location(0) @interpolate(flat) k: i32, @builtin(position) p: vec4f) -> Out {
  return Out(vec4f(f32(k)), p, p.z * 0.5);
}
)";
  auto g = wgsl::translate(src, "fs");
  ASSERT_TRUE(g) << g.error();
  for (const char* line : {"layout(location = 0) flat in int q_h_in0;", "layout(location = 0) out vec4 q_h_out0;",
                           "layout(location = 1) out vec4 q_h_out1;", "Out q_h_r = fs(q_h_in0, gl_FragCoord);",
                           "gl_FragDepth = q_h_r.d;"}) {
    EXPECT_NE(g->text.find(line), std::string::npos) << line << "\n" << g->text;
  }
  auto spv = wgsl::glsl_to_spirv(*g);
  EXPECT_TRUE(spv) << spv.error();
}

}  // namespace

namespace {

// Explicit @align and @size move the members of a block; the block
// carries the offsets WGSL gives them.
TEST(Goldens, BlockOffsetsFollowWgsl) {
  constexpr std::string_view src = R"(
struct Inner { v: vec3f, s: f32 }
struct U {
  a: f32,
  @align(16) b: f32,
  @size(32) c: vec2f,
  d: Inner,
  e: array<vec4f, 2>,
  f: vec3f,
  g: f32,
}
struct S { n: u32, pts: array<vec3f> }
@group(0) @binding(0) var<uniform> u: U;
@group(1) @binding(3) var<storage, read> s: S;
@fragment
fn fs() -> @location(0) vec4f {
  return vec4f(u.a + u.b + u.c.x + u.d.s + u.e[1].y + u.g, s.pts[s.n], );
}
)";
  auto g = wgsl::translate(src, "fs");
  ASSERT_TRUE(g) << g.error();
  constexpr std::string_view uniform = R"(layout(set = 0, binding = 0, std140) uniform q_h_block_u {
  layout(offset = 0) float a;
  layout(offset = 16) float b;
  layout(offset = 24) vec2 c;
  layout(offset = 64) Inner d;
  layout(offset = 80) vec4[2] e;
  layout(offset = 112) vec3 f;
  layout(offset = 124) float g;
} u;
)";
  constexpr std::string_view storage = R"(layout(set = 1, binding = 3, std430) readonly buffer q_h_block_s {
  layout(offset = 0) uint n;
  layout(offset = 16) vec3[] pts;
} s;
)";
  EXPECT_NE(g->text.find(uniform), std::string::npos) << g->text;
  EXPECT_NE(g->text.find(storage), std::string::npos) << g->text;
  ASSERT_EQ(g->bindings.size(), 2u);
  EXPECT_EQ(g->bindings[0].size, 128u);
  EXPECT_EQ(g->bindings[1].size, 32u);  // the fixed part and one element
  auto spv = wgsl::glsl_to_spirv(*g);
  EXPECT_TRUE(spv) << spv.error() << "\n" << g->text;
}

}  // namespace
