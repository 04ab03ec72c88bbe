// Bad text gives "<line>:<col>: <message>" and never a crash.
#include <gtest/gtest.h>

#include "quorl_gpu/src/wgsl/wgsl.hpp"

namespace wgsl = quorl_gpu::wgsl;

namespace {

struct ErrorCase {
  const char* name;
  const char* wgsl;
  const char* entry;
  const char* error;
};

const ErrorCase kErrors[] = {
    {"missing_expression", "fn f() {\n  let x = ;\n}", "f", "2:11: expected an expression, found ';'"},
    {"unterminated_comment", "fn f() {}\n  /* a /* b */", "f", "2:3: unterminated block comment"},
    {"stray_byte", "fn f() {}\n\xc3\xa9", "f", "2:1: unexpected byte 0xc3"},
    {"stray_character", "fn f() { $ }", "f", "1:10: unexpected character '$'"},
    {"leading_zero", "const c = 012;", "f", "1:11: decimal literals must not have leading zeros"},
    {"i32_range", "const c = 2147483648i;", "f", "1:11: literal does not fit in i32"},
    {"f32_range", "const c = 1e39f;", "f", "1:11: literal does not fit in f32"},
    {"override", "override k: f32 = 1.0;", "f", "1:1: override declarations are not supported"},
    {"duplicate_declaration", "fn f() {}\nfn f() {}", "f", "2:4: 'f' is declared twice"},
    {"unknown_type", "struct S { a: float4 }", "f", "1:15: unknown type 'float4'"},
    {"self_struct", "struct S { a: f32, s: array<S, 2> }", "f", "1:8: a struct cannot contain itself"},
    {"unknown_identifier", "@fragment fn f() -> @location(0) vec4f {\n  return vec4f(nope);\n}", "f",
     "2:16: unknown identifier 'nope'"},
    {"type_mismatch", "@fragment fn f() -> @location(0) vec4f {\n  let a = 1u + 2i;\n  return vec4f(0.0);\n}", "f",
     "2:14: operator '+' needs equal element types, found u32 and i32"},
    {"assign_to_let", "@fragment fn f() -> @location(0) vec4f {\n  let a = 1.0;\n  a = 2.0;\n  return vec4f(a);\n}",
     "f", "3:3: cannot assign to this expression"},
    {"break_outside_loop", "@fragment fn f() -> @location(0) vec4f {\n  break;\n}", "f",
     "2:3: 'break' outside a loop or switch"},
    {"constant_index",
     "@fragment fn f() -> @location(0) vec4f {\n  let a = array<f32, 2>(1.0, 2.0);\n  return vec4f(a[2]);\n}", "f",
     "3:18: index out of bounds"},
    {"abstract_float_to_int", "@fragment fn f() -> @location(0) vec4f {\n  let i: i32 = 1.5;\n  return vec4f(0.0);\n}",
     "f", "2:16: cannot convert an abstract float to i32"},
    {"constant_division_by_zero",
     "const k = 1 / 0;\n@fragment fn f() -> @location(0) vec4f {\n  return vec4f(f32(k));\n}", "f",
     "1:13: division by zero in a constant expression"},
    {"constant_overflow", "const k = (1 << 62) * 4;", "f", "1:21: constant expression overflows"},
    {"recursion",
     "fn g(x: i32) -> i32 { return g(x); }\n@fragment fn f() -> @location(0) vec4f {\n  return vec4f(f32(g(1)));\n}",
     "f", "1:4: 'g' calls itself; recursion is not allowed"},
    {"wrong_argument_count",
     "fn g(x: i32) -> i32 { return x; }\n@fragment fn f() -> @location(0) vec4f {\n  return vec4f(f32(g()));\n}", "f",
     "3:20: 'g' takes 1 arguments, found 0"},
    {"uniform_stride",
     "@group(0) @binding(0) var<uniform> u: array<f32, 4>;\n@fragment fn f() -> @location(0) vec4f {\n  return "
     "vec4f(u[0]);\n}",
     "f", "1:36: 'u' has no std140 layout equal to WGSL's"},
    {"uniform_matrix_columns",
     "struct U { m: mat2x2f }\n@group(0) @binding(0) var<uniform> u: U;\n@fragment fn f() -> @location(0) vec4f {\n  "
     "return vec4f(u.m[0], 0.0, 0.0);\n}",
     "f", "2:36: member 'm' of 'U' has no std140 layout equal to WGSL's"},
    {"shared_binding",
     "@group(0) @binding(0) var a: sampler;\n@group(0) @binding(0) var b: texture_2d<f32>;\n@fragment fn f() -> "
     "@location(0) vec4f {\n  return textureSample(b, a, vec2f(0.0));\n}",
     "f", "2:27: 'a' and 'b' share group 0 binding 0"},
    {"vertex_without_position", "@vertex fn v() -> @location(0) vec4f {\n  return vec4f(0.0);\n}", "v",
     "1:12: a vertex entry point must return @builtin(position)"},
    {"discard_in_vertex", "@vertex fn v() -> @builtin(position) vec4f {\n  discard;\n}", "v",
     "2:3: 'discard' is only allowed in fragment shaders"},
    {"sample_in_vertex",
     "@group(0) @binding(0) var t: texture_2d<f32>;\n@group(0) @binding(1) var s: sampler;\n@vertex fn v() -> "
     "@builtin(position) vec4f {\n  return textureSample(t, s, vec2f(0.0));\n}",
     "v", "4:10: 'textureSample' is only allowed in fragment shaders"},
    {"bad_swizzle",
     "@fragment fn f() -> @location(0) vec4f {\n  let v = vec2f(1.0);\n  return vec4f(v.xz, 0.0, 0.0);\n}", "f",
     "3:17: swizzle 'xz' reaches past vec2<f32>"},
    {"mixed_operators",
     "@fragment fn f() -> @location(0) vec4f {\n  let b = true && false || true;\n  return vec4f(0.0);\n}", "f",
     "2:25: mixing these operators needs parentheses"},
    {"missing_default", "@fragment fn f() -> @location(0) vec4f {\n  switch 1 { case 1: {} }\n  return vec4f(0.0);\n}",
     "f", "2:3: a switch needs a default clause"},
    {"missing_return", "@fragment fn f() -> @location(0) vec4f {\n  if (true) { return vec4f(0.0); }\n}", "f",
     "1:14: 'f' must end with a return statement"},
    {"no_entry_point", "fn f() {}", "main", "no entry point named 'main'"},
    {"not_an_entry_point", "fn f() {}", "f", "1:4: 'f' is not an entry point"},
    {"compute", "@compute @workgroup_size(1) fn c() {}", "c", "1:32: compute entry points are not supported"},
    {"end_of_text", "fn f() {", "f", "1:9: expected '}', found the end of the text"},
};

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, GiveLineAndColumn) {
  auto g = wgsl::translate(GetParam().wgsl, GetParam().entry);
  ASSERT_FALSE(g) << g->text;
  EXPECT_EQ(g.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(BadText, Errors, testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Errors, DeepNestingIsAnErrorNotACrash) {
  std::string deep = "const k = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
  auto m = wgsl::parse(deep);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), "1:61: nesting too deep");
  std::string blocks = "fn f() " + std::string(50000, '{') + std::string(50000, '}');
  auto b = wgsl::parse(blocks);
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().find("nesting too deep"), std::string::npos);
}

TEST(Errors, ParsedModuleServesSeveralTranslations) {
  auto m = wgsl::parse(
      "@vertex fn v() -> @builtin(position) vec4f { return vec4f(0.0); }\n"
      "@fragment fn f() -> @location(0) vec4f { return vec4f(1.0); }");
  ASSERT_TRUE(m) << m.error();
  auto a = wgsl::to_glsl(*m, "f");
  auto b = wgsl::to_glsl(*m, "v");
  auto c = wgsl::to_glsl(*m, "f");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->text, c->text);
  EXPECT_EQ(b->stage, wgsl::Stage::vertex);
  EXPECT_FALSE(wgsl::to_glsl(wgsl::ParsedModule{}, "f"));
}

}  // namespace
