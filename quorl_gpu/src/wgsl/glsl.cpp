// WGSL → GLSL 4.50 (Vulkan flavour). One entry point per translation; only
// what the entry point reaches is emitted. Expressions are typed as they
// are emitted; abstract numbers are folded and take the type their use
// asks for.
#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "quorl_gpu/src/wgsl/syntax.hpp"
#include "quorl_gpu/src/wgsl/types.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"

namespace quorl_gpu::wgsl {

using namespace syntax;
using types::Kind;
using types::Sc;
using types::Type;

struct Module {
  Tree tree;
  std::vector<types::StructInfo> structs;
  std::unordered_map<std::string, DeclRef> names;
};

namespace {

struct Failure {
  Pos pos;
  std::string message;
};

[[noreturn]] void fail(Pos pos, std::string message) { throw Failure{pos, std::move(message)}; }

// GLSL words a WGSL name must not become: keywords, reserved words and the
// built-in functions the emitted text calls.
bool glsl_reserved(std::string_view n) {
  static const std::set<std::string_view> kWords = {"attribute",
                                                    "const",
                                                    "uniform",
                                                    "varying",
                                                    "buffer",
                                                    "shared",
                                                    "coherent",
                                                    "volatile",
                                                    "restrict",
                                                    "readonly",
                                                    "writeonly",
                                                    "atomic_uint",
                                                    "layout",
                                                    "centroid",
                                                    "flat",
                                                    "smooth",
                                                    "noperspective",
                                                    "patch",
                                                    "sample",
                                                    "break",
                                                    "continue",
                                                    "do",
                                                    "for",
                                                    "while",
                                                    "switch",
                                                    "case",
                                                    "default",
                                                    "if",
                                                    "else",
                                                    "subroutine",
                                                    "in",
                                                    "out",
                                                    "inout",
                                                    "float",
                                                    "double",
                                                    "int",
                                                    "void",
                                                    "bool",
                                                    "true",
                                                    "false",
                                                    "invariant",
                                                    "precise",
                                                    "discard",
                                                    "return",
                                                    "mat2",
                                                    "mat3",
                                                    "mat4",
                                                    "dmat2",
                                                    "dmat3",
                                                    "dmat4",
                                                    "mat2x2",
                                                    "mat2x3",
                                                    "mat2x4",
                                                    "mat3x2",
                                                    "mat3x3",
                                                    "mat3x4",
                                                    "mat4x2",
                                                    "mat4x3",
                                                    "mat4x4",
                                                    "vec2",
                                                    "vec3",
                                                    "vec4",
                                                    "ivec2",
                                                    "ivec3",
                                                    "ivec4",
                                                    "bvec2",
                                                    "bvec3",
                                                    "bvec4",
                                                    "uint",
                                                    "uvec2",
                                                    "uvec3",
                                                    "uvec4",
                                                    "lowp",
                                                    "mediump",
                                                    "highp",
                                                    "precision",
                                                    "sampler",
                                                    "sampler2D",
                                                    "sampler3D",
                                                    "samplerCube",
                                                    "sampler2DShadow",
                                                    "samplerShadow",
                                                    "texture2D",
                                                    "texture3D",
                                                    "textureCube",
                                                    "texture2DArray",
                                                    "texture2DMS",
                                                    "itexture2D",
                                                    "utexture2D",
                                                    "struct",
                                                    "common",
                                                    "partition",
                                                    "active",
                                                    "asm",
                                                    "class",
                                                    "union",
                                                    "enum",
                                                    "typedef",
                                                    "template",
                                                    "this",
                                                    "resource",
                                                    "goto",
                                                    "inline",
                                                    "noinline",
                                                    "public",
                                                    "static",
                                                    "extern",
                                                    "external",
                                                    "interface",
                                                    "long",
                                                    "short",
                                                    "half",
                                                    "fixed",
                                                    "unsigned",
                                                    "superp",
                                                    "input",
                                                    "output",
                                                    "hvec2",
                                                    "hvec3",
                                                    "hvec4",
                                                    "fvec2",
                                                    "fvec3",
                                                    "fvec4",
                                                    "filter",
                                                    "sizeof",
                                                    "cast",
                                                    "namespace",
                                                    "using",
                                                    "main",
                                                    "demote",
                                                    "texture",
                                                    "texelFetch",
                                                    "textureLod",
                                                    "textureGrad",
                                                    "textureOffset",
                                                    "textureSize",
                                                    "textureSamples",
                                                    "textureQueryLevels",
                                                    "roundEven",
                                                    "inversesqrt",
                                                    "faceforward",
                                                    "dFdx",
                                                    "dFdy",
                                                    "dFdxCoarse",
                                                    "dFdyCoarse",
                                                    "dFdxFine",
                                                    "dFdyFine",
                                                    "fwidthCoarse",
                                                    "fwidthFine",
                                                    "bitCount",
                                                    "findMSB",
                                                    "findLSB",
                                                    "bitfieldReverse",
                                                    "bitfieldExtract",
                                                    "bitfieldInsert",
                                                    "packUnorm4x8",
                                                    "packSnorm4x8",
                                                    "unpackUnorm4x8",
                                                    "unpackSnorm4x8",
                                                    "packUnorm2x16",
                                                    "packSnorm2x16",
                                                    "unpackUnorm2x16",
                                                    "unpackSnorm2x16",
                                                    "packHalf2x16",
                                                    "unpackHalf2x16",
                                                    "floatBitsToUint",
                                                    "floatBitsToInt",
                                                    "uintBitsToFloat",
                                                    "intBitsToFloat",
                                                    "lessThan",
                                                    "lessThanEqual",
                                                    "greaterThan",
                                                    "greaterThanEqual",
                                                    "equal",
                                                    "notEqual",
                                                    "not",
                                                    "isnan",
                                                    "isinf",
                                                    "mod",
                                                    "atan",
                                                    "trunc",
                                                    "clamp",
                                                    "min",
                                                    "max",
                                                    "mix",
                                                    "abs",
                                                    "sign",
                                                    "floor",
                                                    "ceil",
                                                    "fract",
                                                    "round",
                                                    "sqrt",
                                                    "pow",
                                                    "exp",
                                                    "exp2",
                                                    "log",
                                                    "log2",
                                                    "sin",
                                                    "cos",
                                                    "tan",
                                                    "asin",
                                                    "acos",
                                                    "sinh",
                                                    "cosh",
                                                    "tanh",
                                                    "asinh",
                                                    "acosh",
                                                    "atanh",
                                                    "length",
                                                    "distance",
                                                    "dot",
                                                    "cross",
                                                    "normalize",
                                                    "reflect",
                                                    "refract",
                                                    "step",
                                                    "smoothstep",
                                                    "fma",
                                                    "ldexp",
                                                    "frexp",
                                                    "modf",
                                                    "radians",
                                                    "degrees",
                                                    "transpose",
                                                    "determinant",
                                                    "inverse",
                                                    "fwidth",
                                                    "all",
                                                    "any",
                                                    "outerProduct",
                                                    "matrixCompMult"};
  return kWords.count(n) != 0;
}

std::string mangle(std::string_view n) {
  if (glsl_reserved(n) || n.starts_with("gl_") || n.starts_with("q_")) return fmt::format("q_{}", n);
  return std::string(n);
}

// double → float without the undefined cast of values out of range.
float narrow(double d) {
  if (d > 3.4028234663852886e38) return INFINITY;
  if (d < -3.4028234663852886e38) return -INFINITY;
  return static_cast<float>(d);
}

std::string float_text(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  if (f < 0 || std::signbit(f)) {
    if (s[0] != '-') s = "-" + s;
    return "(" + s + ")";
  }
  return s;
}

std::string int_text(std::int64_t v, Sc sc) {
  if (sc == Sc::u32) return fmt::format("{}u", static_cast<std::uint32_t>(v));
  if (sc == Sc::f32) return float_text(static_cast<float>(v));  // |v| < 2^63
  if (v == INT32_MIN) return "(-2147483647 - 1)";
  if (v < 0) return fmt::format("({})", v);
  return fmt::format("{}", v);
}

// A folded abstract (or literal) value, component by component.
struct Const {
  bool is_int = true;
  std::vector<std::int64_t> i;
  std::vector<double> f;
  std::size_t size() const { return is_int ? i.size() : f.size(); }
  double as_double(std::size_t k) const { return is_int ? static_cast<double>(i[k]) : f[k]; }
};

struct Val {
  std::string text;
  Type type;
  bool assignable = false;
  int block_var = -1;             // index of a buffer global whose block holds the struct's members
  std::string space;              // references: the address space
  bool dynamic = false;           // references: reached through a variable index
  int handle = -1;                // textures and samplers: the module-scope variable
  std::optional<Const> ac;        // abstract value
  std::optional<std::int64_t> k;  // known concrete integer
};

struct Local {
  std::string glsl;
  Type type;
  bool assignable = false;
  const Expr* const_init = nullptr;  // function-scope const: inlined at use
  std::optional<Val> alias;          // pointer lets and pointer parameters bound to a reference
};

struct FnState {
  std::vector<std::map<std::string, Local>> scopes;
  Type ret;
  int temps = 0;
  int loop_depth = 0;
  int switch_depth = 0;
  bool in_continuing = false;
  std::string indent = "  ";
};

class Translator {
 public:
  Translator(const Module& m, const GlslOptions& o) : m_(m), o_(o), gl_(o.target == Target::opengl) {}

  GlslShader run(std::string_view entry);
  void check_value(const Expr& e) { expr(e); }
  Type resolve_type(const Expr& e) {
    if (e.kind != ExprKind::ident) fail(e.pos, "expected a type");
    return resolve_named(e.pos, e.name, e.targs);
  }

 private:
  const std::vector<types::StructInfo>& structs() const { return m_.structs; }
  std::string tname(const Type& t) { return types::glsl_name(use_type(t), structs()); }
  std::string wname(const Type& t) const { return types::wgsl_name(t, structs()); }

  // Types
  Type resolve_named(Pos pos, const std::string& n, const std::vector<ExprPtr>& targs);
  const Type& use_type(const Type& t);
  void emit_struct(int sid);

  // Expressions
  Val expr(const Expr& e);
  Val value(const Expr& e) { return load(expr(e), e.pos); }
  Val load(Val v, Pos pos);
  Val concretize(Val v, Pos pos);
  Val convert(Val v, const Type& to, Pos pos);  // abstract → concrete, else must be equal
  Val ident(const Expr& e);
  Val unary(const Expr& e);
  Val binary(const Expr& e);
  Val member(const Expr& e);
  Val index(const Expr& e);
  Val call(const Expr& e);
  Val construct(const Expr& e, const Type& t, std::vector<Val> args);
  Val builtin(const Expr& e, std::string_view name, std::vector<Val> args);
  Val texture_builtin(const Expr& e, std::string_view name, std::vector<Val>& args);
  Val user_call(const Expr& e, std::size_t fn_index, std::vector<Val> args);
  std::string texture_ref(Pos pos, const Val& t, const Val* s, const std::string& type);
  Val zero(const Type& t);
  Val fold(Pos pos, std::string_view op, const Val& a, const Val& b);
  Val binop(Pos pos, std::string_view op, Val a, Val b);
  std::string arith_helper(std::string_view what, const Type& t);
  std::string local_name(const std::string& name);
  std::string splat(const Val& v, int n);
  std::string helper(const std::string& key, const std::string& text);
  std::string convert_scalar_call(const Val& v, Sc to);

  // Statements
  void block(const Stmt& s, std::string& out);
  void stmt(const Stmt& s, std::string& out);
  std::string simple(const Stmt& s);  // assignment, increment, call (no ';')
  std::string temp() { return fmt::format("q_h_t{}", fn_->temps++); }
  void declare(Pos pos, const std::string& name, Local l);
  const Local* find_local(const std::string& name) const;

  // Functions, globals, entry point
  std::string function(std::size_t index, const std::vector<std::optional<Val>>& bound);
  std::string global(std::size_t index, Pos pos);
  void entry(const FnDecl& f, Stage stage);

  const Module& m_;
  GlslOptions o_;
  bool gl_ = false;
  bool draw_parameters_ = false;
  std::vector<CombinedSampler> combined_;
  std::set<std::string> combined_done_;
  std::map<std::size_t, Binding> handle_bindings_;
  std::string push_block_;
  Stage stage_ = Stage::vertex;
  FnState* fn_ = nullptr;
  std::set<int> struct_done_;
  std::string structs_out_, helpers_out_, globals_out_, protos_out_, fns_out_, main_out_;
  std::set<std::string> helper_done_;
  std::map<std::size_t, std::string> global_done_;  // var index → emitted name
  std::map<std::string, std::string> fn_done_;      // specialization key → emitted name
  std::set<std::size_t> fn_active_;
  std::vector<Binding> bindings_;
  std::uint32_t push_size_ = 0;
  bool samplerless_ = false;
  int specializations_ = 0;
  int alias_depth_ = 0;
  int const_depth_ = 0;
  int depth_ = 0;
  std::map<std::size_t, Val> global_vals_;
  std::set<std::string> fn_names_;
  std::map<std::size_t, std::pair<std::uint32_t, std::uint32_t>> binding_vars_;
};

// ---------------------------------------------------------------- types

const Attr* find_attr(const std::vector<Attr>& as, std::string_view name) {
  for (const auto& a : as) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

std::uint32_t attr_uint(const Attr& a) {
  if (a.args.size() != 1 || a.args[0]->kind != ExprKind::int_lit || a.args[0]->suffix == 'f')
    fail(a.pos, fmt::format("@{} takes one integer literal", a.name));
  if (a.args[0]->int_value > 0xFFFFFFFFull) fail(a.pos, fmt::format("@{} value out of range", a.name));
  return static_cast<std::uint32_t>(a.args[0]->int_value);
}

std::string attr_word(const Attr& a, std::size_t k = 0) {
  if (a.args.size() <= k || a.args[k]->kind != ExprKind::ident) fail(a.pos, fmt::format("@{} takes a name", a.name));
  return a.args[k]->name;
}

std::optional<Sc> scalar_name(std::string_view n) {
  if (n == "f32") return Sc::f32;
  if (n == "i32") return Sc::i32;
  if (n == "u32") return Sc::u32;
  if (n == "bool") return Sc::boolean;
  return std::nullopt;
}

// "vec3f" → (3, f32); "vec3" → (3, none)
bool vec_name(std::string_view n, int& size, Sc& sc) {
  if (n.size() < 4 || !n.starts_with("vec") || n[3] < '2' || n[3] > '4') return false;
  size = n[3] - '0';
  if (n.size() == 4) {
    sc = Sc::none;
    return true;
  }
  if (n.size() != 5) return false;
  switch (n[4]) {
    case 'f': sc = Sc::f32; return true;
    case 'i': sc = Sc::i32; return true;
    case 'u': sc = Sc::u32; return true;
    default: return false;
  }
}

bool mat_name(std::string_view n, int& c, int& r, bool& suffixed) {
  if (n.size() < 6 || !n.starts_with("mat") || n[4] != 'x') return false;
  if (n[3] < '2' || n[3] > '4' || n[5] < '2' || n[5] > '4') return false;
  c = n[3] - '0';
  r = n[5] - '0';
  if (n.size() == 6) {
    suffixed = false;
    return true;
  }
  if (n.size() == 7 && n[6] == 'f') {
    suffixed = true;
    return true;
  }
  return false;
}

Type Translator::resolve_named(Pos pos, const std::string& n, const std::vector<ExprPtr>& targs) {
  struct {
    Pos pos;
    const std::vector<ExprPtr>& targs;
  } e{pos, targs};
  auto no_targs = [&] {
    if (!e.targs.empty()) fail(e.pos, fmt::format("'{}' takes no template arguments", n));
  };
  if (auto s = scalar_name(n)) {
    no_targs();
    return types::scalar(*s);
  }
  if (n == "f16" || (n.starts_with("vec") && n.ends_with("h"))) fail(e.pos, "f16 is not supported");
  int size = 0, c = 0, r = 0;
  Sc sc = Sc::none;
  bool suffixed = false;
  if (vec_name(n, size, sc)) {
    if (sc == Sc::none) {
      if (e.targs.size() != 1) fail(e.pos, fmt::format("'{}' needs an element type", n));
      Type el = resolve_type(*e.targs[0]);
      if (el.kind != Kind::scalar) fail(e.targs[0]->pos, "vector elements must be scalars");
      return types::vec(size, el.sc);
    }
    no_targs();
    return types::vec(size, sc);
  }
  if (mat_name(n, c, r, suffixed)) {
    if (!suffixed) {
      if (e.targs.size() != 1) fail(e.pos, fmt::format("'{}' needs an element type", n));
      Type el = resolve_type(*e.targs[0]);
      if (!el.is_scalar(Sc::f32)) fail(e.targs[0]->pos, "matrix elements must be f32");
    } else {
      no_targs();
    }
    return types::mat(c, r);
  }
  if (n == "array") {
    if (e.targs.empty() || e.targs.size() > 2) fail(e.pos, "array needs an element type and a length");
    Type el = resolve_type(*e.targs[0]);
    if (el.kind == Kind::array && el.count == 0) fail(e.pos, "runtime-sized arrays cannot be elements");
    if (el.kind == Kind::texture || el.kind == Kind::sampler || el.kind == Kind::ptr)
      fail(e.pos, "arrays of this type are not supported");
    std::uint32_t count = 0;
    if (e.targs.size() == 2) {
      Val v = expr(*e.targs[1]);
      std::int64_t k = 0;
      if (v.ac && v.ac->is_int && v.ac->size() == 1) {
        k = v.ac->i[0];
      } else if (v.k) {
        k = *v.k;
      } else {
        fail(e.targs[1]->pos, "array length must be a constant integer");
      }
      if (k <= 0) fail(e.targs[1]->pos, "array length must be positive");
      if (k > 65536) fail(e.targs[1]->pos, "array length too large");
      count = static_cast<std::uint32_t>(k);
    }
    return types::array(el, count);
  }
  if (n == "ptr") {
    if (e.targs.size() < 2 || e.targs[0]->kind != ExprKind::ident) fail(e.pos, "ptr needs an address space and a type");
    std::string space = e.targs[0]->name;
    if (space != "function" && space != "private" && space != "storage" && space != "uniform" && space != "immediate" &&
        space != "push_constant")
      fail(e.targs[0]->pos, fmt::format("unknown address space '{}'", space));
    Type el = resolve_type(*e.targs[1]);
    bool writable = space == "function" || space == "private";
    if (e.targs.size() > 2) {
      if (e.targs[2]->kind != ExprKind::ident) fail(e.targs[2]->pos, "expected an access mode");
      writable = e.targs[2]->name == "read_write" || e.targs[2]->name == "write";
    }
    return types::ptr(space, el, writable);
  }
  if (n == "sampler" || n == "sampler_comparison") {
    no_targs();
    Type t;
    t.kind = Kind::sampler;
    t.comparison = n == "sampler_comparison";
    return t;
  }
  if (n.starts_with("texture_")) {
    Type t;
    t.kind = Kind::texture;
    t.sc = Sc::f32;
    static const std::map<std::string_view, types::Tex> kSampled = {{"texture_2d", types::Tex::t2d},
                                                                    {"texture_2d_array", types::Tex::t2d_array},
                                                                    {"texture_3d", types::Tex::t3d},
                                                                    {"texture_cube", types::Tex::cube},
                                                                    {"texture_multisampled_2d", types::Tex::ms2d}};
    static const std::map<std::string_view, types::Tex> kDepth = {
        {"texture_depth_2d", types::Tex::depth2d},
        {"texture_depth_2d_array", types::Tex::depth2d_array},
        {"texture_depth_cube", types::Tex::depth_cube},
        {"texture_depth_multisampled_2d", types::Tex::depth_ms2d}};
    if (auto it = kSampled.find(n); it != kSampled.end()) {
      if (e.targs.size() != 1) fail(e.pos, fmt::format("'{}' needs a sample type", n));
      Type st = resolve_type(*e.targs[0]);
      if (st.kind != Kind::scalar || st.sc == Sc::boolean) fail(e.targs[0]->pos, "sample type must be f32, i32 or u32");
      t.tex = it->second;
      t.sc = st.sc;
      return t;
    }
    if (auto it = kDepth.find(n); it != kDepth.end()) {
      no_targs();
      t.tex = it->second;
      return t;
    }
    fail(e.pos, fmt::format("texture type '{}' is not supported", n));
  }
  if (n == "atomic") fail(e.pos, "atomic types are not supported");
  auto it = m_.names.find(n);
  if (it != m_.names.end()) {
    no_targs();
    if (it->second.kind == DeclKind::struct_) {
      Type t;
      t.kind = Kind::strct;
      t.sid = static_cast<int>(it->second.index);
      return t;
    }
    if (it->second.kind == DeclKind::alias) {
      if (alias_depth_ > 32) fail(e.pos, "alias chain too long");
      ++alias_depth_;
      Type t = resolve_type(*m_.tree.aliases[it->second.index].type);
      --alias_depth_;
      return t;
    }
  }
  fail(e.pos, fmt::format("unknown type '{}'", n));
}

const Type& Translator::use_type(const Type& t) {
  if (t.kind == Kind::strct) emit_struct(t.sid);
  if (t.kind == Kind::array) use_type(*t.elem);
  return t;
}

bool has_runtime_array(const Type& t) { return t.kind == Kind::array && t.count == 0; }

void Translator::emit_struct(int sid) {
  if (!struct_done_.insert(sid).second) return;
  const types::StructInfo& s = structs()[sid];
  std::string body;
  bool runtime = false;
  for (std::size_t i = 0; i < s.member_types.size(); ++i) {
    if (has_runtime_array(s.member_types[i])) runtime = true;
    body += fmt::format("  {} {};\n", tname(s.member_types[i]), s.member_glsl[i]);
  }
  // A struct ending in a runtime-sized array only lives as a buffer block.
  if (!runtime) structs_out_ += fmt::format("struct {} {{\n{}}};\n", s.glsl, body);
}

// ---------------------------------------------------------- expressions

std::string sc_prefix(Sc s) {
  switch (s) {
    case Sc::boolean: return "b";
    case Sc::i32:
    case Sc::aint: return "i";
    case Sc::u32: return "u";
    default: return "";
  }
}

std::string const_text(const Const& c, const Type& t, Sc to) {
  auto comp = [&](std::size_t k) {
    if (to == Sc::f32) return float_text(narrow(c.as_double(k)));
    return int_text(c.i[k], to);
  };
  if (t.kind == Kind::scalar) return comp(0);
  bool same = true;
  for (std::size_t k = 1; k < c.size(); ++k) same = same && comp(k) == comp(0);
  std::string out = fmt::format("{}vec{}(", sc_prefix(to), t.n);
  for (std::size_t k = 0; k < (same ? 1 : c.size()); ++k) out += (k ? ", " : "") + comp(k);
  return out + ")";
}

Val Translator::convert(Val v, const Type& to, Pos pos) {
  if (v.type == to) return v;
  if (v.ac && (to.kind == Kind::scalar || to.kind == Kind::vec) && v.type.kind == to.kind && v.type.n == to.n) {
    const Const& c = *v.ac;
    for (std::size_t k = 0; k < c.size(); ++k) {
      if (to.sc == Sc::f32) {
        double d = c.as_double(k);
        if (std::fabs(d) > 3.4028234663852886e38) fail(pos, "value does not fit in f32");
      } else if (to.sc == Sc::i32 || to.sc == Sc::u32) {
        if (!c.is_int) fail(pos, fmt::format("cannot convert an abstract float to {}", wname(to)));
        std::int64_t i = c.i[k];
        if (to.sc == Sc::i32 && (i < INT32_MIN || i > INT32_MAX)) fail(pos, "value does not fit in i32");
        if (to.sc == Sc::u32 && (i < 0 || i > UINT32_MAX)) fail(pos, "value does not fit in u32");
      } else {
        fail(pos, fmt::format("cannot convert {} to {}", wname(v.type), wname(to)));
      }
    }
    Val r;
    r.type = to;
    r.text = const_text(c, v.type, to.sc);
    if (c.is_int && to.kind == Kind::scalar && to.sc != Sc::f32) r.k = c.i[0];
    return r;
  }
  fail(pos, fmt::format("expected {}, found {}", wname(to), wname(v.type)));
}

Val Translator::concretize(Val v, Pos pos) {
  if (!v.ac) return v;
  return convert(v, types::with_scalar(v.type, v.type.sc == Sc::aint ? Sc::i32 : Sc::f32), pos);
}

Val Translator::load(Val v, Pos pos) {
  if (v.block_var >= 0 && v.type.kind == Kind::strct) {
    const types::StructInfo& s = structs()[v.type.sid];
    std::string out = tname(v.type) + "(";
    for (std::size_t i = 0; i < s.member_types.size(); ++i) {
      if (has_runtime_array(s.member_types[i]))
        fail(pos, "a buffer holding a runtime-sized array cannot be loaded whole");
      Val m;
      m.text = v.text + "." + s.member_glsl[i];
      m.type = s.member_types[i];
      out += (i ? ", " : "") + m.text;
    }
    Val r;
    r.text = out + ")";
    r.type = v.type;
    return r;
  }
  if (has_runtime_array(v.type)) fail(pos, "a runtime-sized array cannot be loaded whole");
  Val r = v;
  r.assignable = false;
  r.block_var = -1;
  r.space.clear();
  r.dynamic = false;
  return r;
}

std::string Translator::helper(const std::string& key, const std::string& text) {
  if (helper_done_.insert(key).second) helpers_out_ += text;
  return key;
}

std::string Translator::splat(const Val& v, int n) {
  if (v.type.kind == Kind::vec || n <= 1) return v.text;
  return fmt::format("{}vec{}({})", sc_prefix(v.type.sc), n, v.text);
}

// Integer division and remainder, float remainder and float → integer
// conversions as WGSL defines them.
std::string Translator::arith_helper(std::string_view what, const Type& t) {
  std::string ty = tname(t);
  std::string sty = tname(types::scalar(t.sc));
  std::string key = fmt::format("{}:{}", what, ty);
  if (helper_done_.count(key)) return std::string(what);
  if (t.kind == Kind::vec && what != "q_h_fmod") {
    arith_helper(what, types::scalar(t.sc));
    std::string body;
    for (int k = 0; k < t.n; ++k) body += fmt::format("{}q_h_{}(a[{}], b[{}])", k ? ", " : "", what.substr(4), k, k);
    helper(key, fmt::format("{} {}({} a, {} b) {{ return {}({}); }}\n", ty, what, ty, ty, ty, body));
    return std::string(what);
  }
  std::string text;
  if (what == "q_h_fmod") {
    text = fmt::format("{0} q_h_fmod({0} a, {0} b) {{ return a - b * trunc(a / b); }}\n", ty);
  } else if (what == "q_h_div" && t.sc == Sc::i32) {
    text = "int q_h_div(int a, int b) { return (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? a : a / b; }\n";
  } else if (what == "q_h_mod" && t.sc == Sc::i32) {
    text =
        "int q_h_mod(int a, int b) { return (b == 0 || (a == (-2147483647 - 1) && b == -1)) ? 0 : a - b * (a / b); "
        "}\n";
  } else if (what == "q_h_div") {
    text = "uint q_h_div(uint a, uint b) { return b == 0u ? a : a / b; }\n";
  } else {
    text = "uint q_h_mod(uint a, uint b) { return b == 0u ? 0u : a % b; }\n";
  }
  (void)sty;
  helper(key, text);
  return std::string(what);
}

std::string Translator::convert_scalar_call(const Val& v, Sc to) {
  // v: concrete scalar or vector; to: element type of the result.
  Type from = v.type;
  Type dst = types::with_scalar(from, to);
  if (from.sc == to) return v.text;
  if (from.sc == Sc::f32 && (to == Sc::i32 || to == Sc::u32)) {
    // Saturating at the type's limits, NaN → 0; GLSL leaves values out of
    // range undefined.
    bool s = to == Sc::i32;
    std::string name = s ? "q_h_f2i" : "q_h_f2u";
    helper(fmt::format("{}:{}", name, s ? "int" : "uint"),
           s ? "int q_h_f2i(float x) { return isnan(x) ? 0 : x >= 2147483648.0 ? 2147483647 : x <= -2147483648.0 ? "
               "(-2147483647 - 1) : int(x); }\n"
             : "uint q_h_f2u(float x) { return isnan(x) ? 0u : x >= 4294967296.0 ? 4294967295u : x <= 0.0 ? 0u : "
               "uint(x); }\n");
    if (from.kind == Kind::vec) {
      std::string ty = tname(dst), body;
      for (int k = 0; k < from.n; ++k) body += fmt::format("{}{}(x[{}])", k ? ", " : "", name, k);
      helper(fmt::format("{}:{}", name, ty),
             fmt::format("{} {}({} x) {{ return {}({}); }}\n", ty, name, tname(from), ty, body));
    }
    return fmt::format("{}({})", name, v.text);
  }
  return fmt::format("{}({})", tname(dst), v.text);
}

const Local* Translator::find_local(const std::string& name) const {
  if (!fn_) return nullptr;
  for (auto it = fn_->scopes.rbegin(); it != fn_->scopes.rend(); ++it) {
    auto f = it->find(name);
    if (f != it->end()) return &f->second;
  }
  return nullptr;
}

Val Translator::ident(const Expr& e) {
  if (!e.targs.empty()) fail(e.pos, fmt::format("'{}' is a type, not a value", e.name));
  if (const Local* l = find_local(e.name)) {
    if (l->alias) return *l->alias;
    if (l->const_init) {
      if (++const_depth_ > 64) fail(e.pos, "constant refers to itself");
      Val v = expr(*l->const_init);
      --const_depth_;
      if (!l->type.is_none()) v = convert(v, l->type, e.pos);
      return v;
    }
    Val v;
    v.text = l->glsl;
    v.type = l->type;
    v.assignable = l->assignable;
    v.space = l->assignable ? "function" : "";
    return v;
  }
  auto it = m_.names.find(e.name);
  if (it == m_.names.end()) fail(e.pos, fmt::format("unknown identifier '{}'", e.name));
  switch (it->second.kind) {
    case DeclKind::constant: {
      const ConstDecl& c = m_.tree.consts[it->second.index];
      if (++const_depth_ > 64) fail(e.pos, "constant refers to itself");
      Val v = expr(*c.init);
      --const_depth_;
      if (c.type) v = convert(v, resolve_type(*c.type), c.pos);
      v.assignable = false;
      return v;
    }
    case DeclKind::var: global(it->second.index, e.pos); return global_vals_.at(it->second.index);
    case DeclKind::fn: fail(e.pos, fmt::format("function '{}' used as a value", e.name));
    default: fail(e.pos, fmt::format("type '{}' used as a value", e.name));
  }
}

Val Translator::expr(const Expr& e) {
  if (++depth_ > 400) fail(e.pos, "expression too deep");
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  switch (e.kind) {
    case ExprKind::ident: return ident(e);
    case ExprKind::int_lit: {
      Val v;
      if (e.suffix == 0) {
        v.type = types::scalar(Sc::aint);
        v.ac = Const{true, {static_cast<std::int64_t>(e.int_value)}, {}};
        v.text = fmt::format("{}", e.int_value);
        return v;
      }
      Sc sc = e.suffix == 'u' ? Sc::u32 : Sc::i32;
      if (e.int_value > (sc == Sc::u32 ? 0xFFFFFFFFull : 0x7FFFFFFFull))
        fail(e.pos, fmt::format("literal does not fit in {}", sc == Sc::u32 ? "u32" : "i32"));
      v.type = types::scalar(sc);
      v.k = static_cast<std::int64_t>(e.int_value);
      v.text = int_text(*v.k, sc);
      return v;
    }
    case ExprKind::float_lit: {
      Val v;
      if (e.suffix == 0) {
        v.type = types::scalar(Sc::afloat);
        v.ac = Const{false, {}, {e.float_value}};
        v.text = float_text(narrow(e.float_value));
        return v;
      }
      if (e.float_value > 3.4028234663852886e38) fail(e.pos, "literal does not fit in f32");
      v.type = types::scalar(Sc::f32);
      v.text = float_text(static_cast<float>(e.float_value));
      return v;
    }
    case ExprKind::bool_lit: {
      Val v;
      v.type = types::scalar(Sc::boolean);
      v.text = e.bool_value ? "true" : "false";
      return v;
    }
    case ExprKind::unary: return unary(e);
    case ExprKind::binary: return binary(e);
    case ExprKind::member: return member(e);
    case ExprKind::index: return index(e);
    case ExprKind::call: return call(e);
  }
  fail(e.pos, "unsupported expression");
}

Val Translator::unary(const Expr& e) {
  const std::string& op = e.name;
  if (op == "&") {
    Val a = expr(*e.args[0]);
    if (a.space.empty()) fail(e.pos, "'&' needs a variable");
    if (a.type.kind == Kind::ptr) fail(e.pos, "'&' of a pointer");
    Val r = a;
    r.type = types::ptr(a.space, a.type, a.assignable);
    r.assignable = false;
    return r;
  }
  if (op == "*") {
    Val a = expr(*e.args[0]);
    if (a.type.kind != Kind::ptr) fail(e.pos, "'*' needs a pointer");
    Val r = a;
    r.type = *a.type.elem;
    r.assignable = a.type.writable;
    r.space = a.type.space;
    return r;
  }
  Val a = value(*e.args[0]);
  Val r;
  if (op == "-") {
    if (!(a.type.is_float() || a.type.is_integer()) || a.type.sc == Sc::u32)
      fail(e.pos, fmt::format("cannot negate {}", wname(a.type)));
    if (a.ac) {
      r = a;
      Const& c = *r.ac;
      for (auto& x : c.i) x = -x;
      for (auto& x : c.f) x = -x;
      r.text = "(-" + a.text + ")";
      return r;
    }
    r.type = a.type;
    r.text = "(-" + a.text + ")";
    if (a.k) r.k = static_cast<std::int64_t>(static_cast<std::int32_t>(-static_cast<std::uint32_t>(*a.k)));
    return r;
  }
  if (op == "!") {
    if (!a.type.is_bool()) fail(e.pos, fmt::format("'!' needs bool, found {}", wname(a.type)));
    r.type = a.type;
    r.text = a.type.kind == Kind::vec ? "not(" + a.text + ")" : "(!" + a.text + ")";
    return r;
  }
  if (op == "~") {
    if (!a.type.is_integer()) fail(e.pos, fmt::format("'~' needs an integer, found {}", wname(a.type)));
    if (a.ac) {
      r = a;
      for (auto& x : r.ac->i) x = ~x;
      r.text = "(~" + a.text + ")";
      return r;
    }
    r.type = a.type;
    r.text = "(~" + a.text + ")";
    return r;
  }
  fail(e.pos, fmt::format("unknown operator '{}'", op));
}

Val Translator::binary(const Expr& e) {
  Val a = value(*e.args[0]);
  Val b = value(*e.args[1]);
  return binop(e.pos, e.name, std::move(a), std::move(b));
}

bool is_compare(std::string_view op) {
  return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

Val Translator::fold(Pos pos, std::string_view op, const Val& a, const Val& b) {
  Const x = *a.ac, y = *b.ac;
  bool as_int = x.is_int && y.is_int;
  auto to_float = [](Const& c) {
    if (!c.is_int) return;
    c.f.clear();
    for (auto v : c.i) c.f.push_back(static_cast<double>(v));
    c.is_int = false;
  };
  if (!as_int) {
    to_float(x);
    to_float(y);
  }
  std::size_t n = std::max(x.size(), y.size());
  if (x.size() != n && x.size() != 1) fail(pos, "operand sizes differ");
  if (y.size() != n && y.size() != 1) fail(pos, "operand sizes differ");
  Const r;
  r.is_int = as_int;
  std::vector<bool> bools;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = x.size() == 1 ? 0 : k, j = y.size() == 1 ? 0 : k;
    if (as_int) {
      std::int64_t p = x.i[i], q = y.i[j], v = 0;
      bool overflow = false;
      if (op == "+") {
        overflow = __builtin_add_overflow(p, q, &v);
      } else if (op == "-") {
        overflow = __builtin_sub_overflow(p, q, &v);
      } else if (op == "*") {
        overflow = __builtin_mul_overflow(p, q, &v);
      } else if (op == "/" || op == "%") {
        if (q == 0) fail(pos, "division by zero in a constant expression");
        v = op == "/" ? p / q : p % q;
      } else if (op == "&") {
        v = p & q;
      } else if (op == "|") {
        v = p | q;
      } else if (op == "^") {
        v = p ^ q;
      } else if (op == "<<") {
        if (q < 0 || q > 62) fail(pos, "shift out of range in a constant expression");
        v = static_cast<std::int64_t>(static_cast<std::uint64_t>(p) << q);
      } else if (op == ">>") {
        if (q < 0 || q > 62) fail(pos, "shift out of range in a constant expression");
        v = p >> q;
      } else if (is_compare(op)) {
        bools.push_back(op == "=="   ? p == q
                        : op == "!=" ? p != q
                        : op == "<"  ? p < q
                        : op == "<=" ? p <= q
                        : op == ">"  ? p > q
                                     : p >= q);
        continue;
      } else {
        fail(pos, fmt::format("operator '{}' does not apply to abstract integers", op));
      }
      if (overflow || v > (1ll << 62) || v < -(1ll << 62)) fail(pos, "constant expression overflows");
      r.i.push_back(v);
    } else {
      double p = x.f[i], q = y.f[j], v = 0;
      if (op == "+") {
        v = p + q;
      } else if (op == "-") {
        v = p - q;
      } else if (op == "*") {
        v = p * q;
      } else if (op == "/") {
        v = p / q;
      } else if (op == "%") {
        v = p - q * std::trunc(p / q);
      } else if (is_compare(op)) {
        bools.push_back(op == "=="   ? p == q
                        : op == "!=" ? p != q
                        : op == "<"  ? p < q
                        : op == "<=" ? p <= q
                        : op == ">"  ? p > q
                                     : p >= q);
        continue;
      } else {
        fail(pos, fmt::format("operator '{}' does not apply to abstract floats", op));
      }
      if (!std::isfinite(v)) fail(pos, "constant expression is not finite");
      r.f.push_back(v);
    }
  }
  Val out;
  if (!bools.empty()) {
    out.type = n == 1 ? types::scalar(Sc::boolean) : types::vec(static_cast<int>(n), Sc::boolean);
    if (n == 1) {
      out.text = bools[0] ? "true" : "false";
    } else {
      out.text = fmt::format("bvec{}(", n);
      for (std::size_t k = 0; k < n; ++k) out.text += fmt::format("{}{}", k ? ", " : "", bools[k] ? "true" : "false");
      out.text += ")";
    }
    return out;
  }
  Sc sc = as_int ? Sc::aint : Sc::afloat;
  out.type = n == 1 && a.type.kind == Kind::scalar && b.type.kind == Kind::scalar ? types::scalar(sc)
                                                                                  : types::vec(static_cast<int>(n), sc);
  out.ac = r;
  out.text = const_text(r, out.type, as_int ? Sc::i32 : Sc::f32);
  return out;
}

Val Translator::binop(Pos pos, std::string_view op, Val a, Val b) {
  if (a.type.kind == Kind::ptr || b.type.kind == Kind::ptr) fail(pos, "pointers have no operators");
  if (a.ac && b.ac) return fold(pos, op, a, b);
  bool shift = op == "<<" || op == ">>";
  if (shift) {
    a = concretize(a, pos);
    if (!a.type.is_integer()) fail(pos, fmt::format("cannot shift {}", wname(a.type)));
    b = convert(b, types::with_scalar(b.type, Sc::u32), pos);
    if (!(b.type.is_integer() && b.type.sc == Sc::u32 && b.type.width() == a.type.width()))
      fail(pos, "the shift amount must be u32 of the same width");
    // WGSL shifts by the amount modulo the bit width.
    std::string mask = a.type.kind == Kind::vec ? fmt::format("uvec{}(31u)", a.type.n) : "31u";
    Val r;
    r.type = a.type;
    r.text = fmt::format("({} {} ({} & {}))", a.text, op, b.text, mask);
    return r;
  }
  if (a.ac) a = convert(a, types::with_scalar(a.type, b.type.sc), pos);
  if (b.ac) b = convert(b, types::with_scalar(b.type, a.type.sc), pos);
  const Type &ta = a.type, &tb = b.type;
  if (ta.kind == Kind::array || ta.kind == Kind::strct || tb.kind == Kind::array || tb.kind == Kind::strct ||
      ta.kind == Kind::texture || ta.kind == Kind::sampler || tb.kind == Kind::texture || tb.kind == Kind::sampler)
    fail(pos, fmt::format("operator '{}' does not apply to {} and {}", op, wname(ta), wname(tb)));
  if (ta.sc != tb.sc)
    fail(pos, fmt::format("operator '{}' needs equal element types, found {} and {}", op, wname(ta), wname(tb)));
  Val r;
  if (op == "&&" || op == "||") {
    if (!ta.is_scalar(Sc::boolean) || !tb.is_scalar(Sc::boolean))
      fail(pos, fmt::format("'{}' needs bool operands", op));
    r.type = ta;
    r.text = fmt::format("({} {} {})", a.text, op, b.text);
    return r;
  }
  if (is_compare(op)) {
    if (!(ta == tb)) fail(pos, fmt::format("cannot compare {} with {}", wname(ta), wname(tb)));
    if (ta.kind == Kind::mat) fail(pos, "matrices cannot be compared");
    if (ta.sc == Sc::boolean && op != "==" && op != "!=") fail(pos, "booleans are only compared for equality");
    if (ta.kind == Kind::vec) {
      static const std::map<std::string_view, const char*> kFn = {{"==", "equal"},      {"!=", "notEqual"},
                                                                  {"<", "lessThan"},    {"<=", "lessThanEqual"},
                                                                  {">", "greaterThan"}, {">=", "greaterThanEqual"}};
      r.type = types::vec(ta.n, Sc::boolean);
      r.text = fmt::format("{}({}, {})", kFn.at(op), a.text, b.text);
    } else {
      r.type = types::scalar(Sc::boolean);
      r.text = fmt::format("({} {} {})", a.text, op, b.text);
    }
    return r;
  }
  if (op == "&" || op == "|" || op == "^") {
    if (!(ta == tb))
      fail(pos, fmt::format("operator '{}' needs equal types, found {} and {}", op, wname(ta), wname(tb)));
    r.type = ta;
    if (ta.sc == Sc::boolean) {
      if (op == "^") {
        r.text = ta.kind == Kind::vec ? fmt::format("notEqual({}, {})", a.text, b.text)
                                      : fmt::format("({} != {})", a.text, b.text);
      } else {
        // Both sides are evaluated, as WGSL's non-short-circuit operators do.
        std::string u = ta.kind == Kind::vec ? fmt::format("uvec{}", ta.n) : "uint";
        r.text = fmt::format("{}({}({}) {} {}({}))", tname(ta), u, a.text, op, u, b.text);
      }
      return r;
    }
    if (!ta.is_integer()) fail(pos, fmt::format("operator '{}' needs integers, found {}", op, wname(ta)));
    r.text = fmt::format("({} {} {})", a.text, op, b.text);
    return r;
  }
  if (op != "+" && op != "-" && op != "*" && op != "/" && op != "%")
    fail(pos, fmt::format("unknown operator '{}'", op));
  if (ta.sc == Sc::boolean) fail(pos, fmt::format("operator '{}' does not apply to bool", op));
  // Result shape.
  Type rt;
  if (ta.kind == Kind::mat || tb.kind == Kind::mat) {
    if (op == "*") {
      if (ta.kind == Kind::mat && tb.kind == Kind::mat) {
        if (ta.n != tb.m) fail(pos, fmt::format("cannot multiply {} by {}", wname(ta), wname(tb)));
        rt = types::mat(tb.n, ta.m);
      } else if (ta.kind == Kind::mat && tb.kind == Kind::vec) {
        if (ta.n != tb.n) fail(pos, fmt::format("cannot multiply {} by {}", wname(ta), wname(tb)));
        rt = types::vec(ta.m, Sc::f32);
      } else if (ta.kind == Kind::vec && tb.kind == Kind::mat) {
        if (ta.n != tb.m) fail(pos, fmt::format("cannot multiply {} by {}", wname(ta), wname(tb)));
        rt = types::vec(tb.n, Sc::f32);
      } else {
        rt = ta.kind == Kind::mat ? ta : tb;
      }
    } else if ((op == "+" || op == "-") && ta == tb) {
      rt = ta;
    } else {
      fail(pos, fmt::format("operator '{}' does not apply to {} and {}", op, wname(ta), wname(tb)));
    }
    r.type = rt;
    r.text = fmt::format("({} {} {})", a.text, op, b.text);
    return r;
  }
  if (ta.kind == Kind::vec && tb.kind == Kind::vec && ta.n != tb.n)
    fail(pos, fmt::format("operator '{}' needs equal sizes, found {} and {}", op, wname(ta), wname(tb)));
  rt = ta.kind == Kind::vec ? ta : tb;
  r.type = rt;
  if ((op == "/" || op == "%") && rt.is_integer()) {
    std::string fn = arith_helper(op == "/" ? "q_h_div" : "q_h_mod", rt);
    r.text = fmt::format("{}({}, {})", fn, splat(a, rt.width()), splat(b, rt.width()));
    return r;
  }
  if (op == "%") {
    std::string fn = arith_helper("q_h_fmod", rt);
    r.text = fmt::format("{}({}, {})", fn, splat(a, rt.width()), splat(b, rt.width()));
    return r;
  }
  r.text = fmt::format("({} {} {})", a.text, op, b.text);
  return r;
}

Val Translator::member(const Expr& e) {
  Val a = expr(*e.args[0]);
  if (a.type.kind == Kind::ptr) {  // p.x reads through the pointer
    Type el = *a.type.elem;
    a.assignable = a.type.writable;
    a.space = a.type.space;
    a.type = el;
  }
  const std::string& name = e.name;
  if (a.type.kind == Kind::strct) {
    const types::StructInfo& s = structs()[a.type.sid];
    for (std::size_t i = 0; i < s.member_names.size(); ++i) {
      if (s.member_names[i] == name) {
        Val r = a;
        r.text = a.text + "." + s.member_glsl[i];
        r.type = s.member_types[i];
        r.block_var = -1;
        r.ac.reset();
        r.k.reset();
        return r;
      }
    }
    fail(e.pos, fmt::format("'{}' has no member '{}'", s.name, name));
  }
  if (a.type.kind == Kind::vec) {
    static constexpr std::string_view kSets[] = {"xyzw", "rgba"};
    if (name.empty() || name.size() > 4) fail(e.pos, fmt::format("invalid swizzle '{}'", name));
    std::vector<int> idx;
    for (auto set : kSets) {
      idx.clear();
      for (char c : name) {
        auto p = set.find(c);
        if (p == std::string_view::npos) break;
        idx.push_back(static_cast<int>(p));
      }
      if (idx.size() == name.size()) break;
    }
    if (idx.size() != name.size()) fail(e.pos, fmt::format("invalid swizzle '{}'", name));
    for (int k : idx) {
      if (k >= a.type.n) fail(e.pos, fmt::format("swizzle '{}' reaches past {}", name, wname(a.type)));
    }
    Val r;
    r.type = idx.size() == 1 ? types::scalar(a.type.sc) : types::vec(static_cast<int>(idx.size()), a.type.sc);
    if (a.ac) {
      Const c;
      c.is_int = a.ac->is_int;
      for (int k : idx) {
        if (c.is_int) {
          c.i.push_back(a.ac->i[k]);
        } else {
          c.f.push_back(a.ac->f[k]);
        }
      }
      r.ac = c;
      r.text = const_text(c, r.type, c.is_int ? Sc::i32 : Sc::f32);
      return r;
    }
    r.text = a.text + "." + name;
    // Single components of a variable can be assigned; WGSL has no
    // multi-component swizzle assignment.
    if (idx.size() == 1) {
      r.assignable = a.assignable;
      r.space = a.space;
      r.dynamic = a.dynamic;
    }
    return r;
  }
  fail(e.pos, fmt::format("{} has no members", wname(a.type)));
}

Val Translator::index(const Expr& e) {
  Val a = expr(*e.args[0]);
  if (a.type.kind == Kind::ptr) {
    Type el = *a.type.elem;
    a.assignable = a.type.writable;
    a.space = a.type.space;
    a.type = el;
  }
  Val i = value(*e.args[1]);
  if (!(i.type.kind == Kind::scalar && (i.type.sc == Sc::i32 || i.type.sc == Sc::u32 || i.type.sc == Sc::aint)))
    fail(e.args[1]->pos, fmt::format("index must be i32 or u32, found {}", wname(i.type)));
  Type el;
  std::uint32_t count = 0;
  if (a.type.kind == Kind::array) {
    el = *a.type.elem;
    count = a.type.count;
  } else if (a.type.kind == Kind::vec) {
    el = types::scalar(a.type.sc);
    count = static_cast<std::uint32_t>(a.type.n);
  } else if (a.type.kind == Kind::mat) {
    el = types::vec(a.type.m, Sc::f32);
    count = static_cast<std::uint32_t>(a.type.n);
  } else {
    fail(e.pos, fmt::format("{} cannot be indexed", wname(a.type)));
  }
  std::optional<std::int64_t> k = i.ac ? std::optional<std::int64_t>(i.ac->i[0]) : i.k;
  Val r = a;
  r.type = el;
  r.ac.reset();
  r.k.reset();
  r.block_var = -1;
  if (a.ac && k) {
    if (*k < 0 || *k >= static_cast<std::int64_t>(count)) fail(e.args[1]->pos, "index out of bounds");
    Const c;
    c.is_int = a.ac->is_int;
    if (c.is_int) {
      c.i.push_back(a.ac->i[*k]);
    } else {
      c.f.push_back(a.ac->f[*k]);
    }
    r.ac = c;
    r.text = const_text(c, el, c.is_int ? Sc::i32 : Sc::f32);
    return r;
  }
  if (a.ac) a = concretize(a, e.pos);
  if (k) {
    if (*k < 0 || (count && *k >= static_cast<std::int64_t>(count))) fail(e.args[1]->pos, "index out of bounds");
    if (count) {
      r.text = fmt::format("{}[{}]", a.text, *k);
    } else {
      r.text = fmt::format("{}[min({}u, uint({}.length()) - 1u)]", a.text, *k, a.text);
    }
    return r;
  }
  // Out-of-range indices read and write an element in range, one of the
  // outcomes WGSL allows; GLSL leaves them undefined.
  i = concretize(i, e.pos);
  std::string ui = i.type.sc == Sc::u32 ? i.text : fmt::format("uint({})", i.text);
  if (count) {
    r.text = fmt::format("{}[min({}, {}u)]", a.text, ui, count - 1);
  } else {
    r.text = fmt::format("{}[min({}, uint({}.length()) - 1u)]", a.text, ui, a.text);
  }
  r.dynamic = true;
  return r;
}

Val Translator::zero(const Type& t) {
  Val r;
  r.type = t;
  switch (t.kind) {
    case Kind::scalar:
      r.text = t.sc == Sc::boolean ? "false" : t.sc == Sc::f32 ? "0.0" : t.sc == Sc::u32 ? "0u" : "0";
      return r;
    case Kind::vec: r.text = fmt::format("{}({})", tname(t), zero(types::scalar(t.sc)).text); return r;
    case Kind::mat: r.text = fmt::format("{}(0.0)", tname(t)); return r;
    case Kind::array: {
      if (t.count == 0) break;
      std::string z = zero(*t.elem).text;
      r.text = tname(t) + "(";
      for (std::uint32_t k = 0; k < t.count; ++k) r.text += (k ? ", " : "") + z;
      r.text += ")";
      return r;
    }
    case Kind::strct: {
      const types::StructInfo& s = structs()[t.sid];
      r.text = tname(t) + "(";
      for (std::size_t k = 0; k < s.member_types.size(); ++k) r.text += (k ? ", " : "") + zero(s.member_types[k]).text;
      r.text += ")";
      return r;
    }
    default: break;
  }
  fail(Pos{0, 0}, fmt::format("{} has no zero value", wname(t)));
}

// Element type shared by arguments: the first concrete one, else abstract.
Sc common_scalar(const std::vector<Val>& args) {
  Sc s = Sc::none;
  for (const auto& a : args) {
    if (a.ac) {
      if (s == Sc::none || (s == Sc::aint && a.type.sc == Sc::afloat)) s = a.type.sc;
    } else {
      return a.type.sc;
    }
  }
  return s;
}

Val Translator::construct(const Expr& e, const Type& target, std::vector<Val> args) {
  Type t = target;
  for (auto& a : args) a = load(std::move(a), e.pos);
  if (args.empty()) {
    if (t.sc == Sc::none && (t.kind == Kind::vec || t.kind == Kind::scalar))
      fail(e.pos, "cannot infer the element type");
    if (t.kind == Kind::array && t.count == 0) fail(e.pos, "cannot infer the array type");
    return zero(t);
  }
  Val r;
  switch (t.kind) {
    case Kind::scalar: {
      if (args.size() != 1) fail(e.pos, "a scalar conversion takes one value");
      Val a = args[0];
      if (a.type.kind != Kind::scalar) fail(e.pos, fmt::format("cannot convert {} to {}", wname(a.type), wname(t)));
      if (a.ac) {
        if (t.sc == Sc::boolean) {
          r.type = t;
          r.text = a.ac->as_double(0) != 0.0 ? "true" : "false";
          return r;
        }
        if (!a.ac->is_int && (t.sc == Sc::i32 || t.sc == Sc::u32)) {
          double d = std::trunc(a.ac->f[0]);
          Const c{true, {static_cast<std::int64_t>(std::clamp(d, -9.2e18, 9.2e18))}, {}};
          a.ac = c;
          a.type = types::scalar(Sc::aint);
        }
        return convert(a, t, e.pos);
      }
      r.type = t;
      r.text = convert_scalar_call(a, t.sc);
      if (a.k && t.sc == a.type.sc) r.k = a.k;
      return r;
    }
    case Kind::vec: {
      if (t.sc == Sc::none) {
        Sc s = common_scalar(args);
        if (s == Sc::aint || s == Sc::afloat) {
          // All abstract: the vector stays abstract.
          Const c;
          c.is_int = s == Sc::aint;
          for (auto& a : args) {
            if (!a.ac) fail(e.pos, "unexpected argument");
            for (std::size_t k = 0; k < a.ac->size(); ++k) {
              if (c.is_int) {
                c.i.push_back(a.ac->i[k]);
              } else {
                c.f.push_back(a.ac->as_double(k));
              }
            }
          }
          if (c.size() == 1) {
            c.i.resize(c.is_int ? t.n : 0, c.is_int ? c.i[0] : 0);
            c.f.resize(c.is_int ? 0 : t.n, c.is_int ? 0 : c.f[0]);
          }
          if (static_cast<int>(c.size()) != t.n) fail(e.pos, fmt::format("vec{} needs {} components", t.n, t.n));
          r.type = types::vec(t.n, s);
          r.ac = c;
          r.text = const_text(c, r.type, c.is_int ? Sc::i32 : Sc::f32);
          return r;
        }
        t.sc = s;
      }
      if (args.size() == 1 && args[0].type.kind == Kind::vec) {
        Val a = concretize(args[0], e.pos);
        if (a.type.n != t.n) fail(e.pos, fmt::format("cannot convert {} to {}", wname(a.type), wname(t)));
        if (a.ac) a = convert(args[0], types::vec(t.n, t.sc), e.pos);
        r.type = t;
        r.text = convert_scalar_call(a, t.sc);
        return r;
      }
      int comps = 0;
      std::string inner;
      for (auto& a : args) {
        if (a.type.kind != Kind::scalar && a.type.kind != Kind::vec)
          fail(e.pos, fmt::format("cannot build {} from {}", wname(t), wname(a.type)));
        Val c = convert(a, types::with_scalar(a.type, t.sc), e.pos);
        comps += c.type.width();
        inner += (inner.empty() ? "" : ", ") + c.text;
      }
      if (!(comps == t.n || (comps == 1 && args.size() == 1)))
        fail(e.pos, fmt::format("{} needs {} components, found {}", wname(t), t.n, comps));
      r.type = t;
      r.text = fmt::format("{}({})", tname(t), inner);
      return r;
    }
    case Kind::mat: {
      std::string inner;
      if (args.size() == 1 && args[0].type.kind == Kind::mat) {
        if (!(args[0].type == t)) fail(e.pos, fmt::format("cannot convert {} to {}", wname(args[0].type), wname(t)));
        return args[0];
      }
      int comps = 0;
      bool columns = args[0].type.kind == Kind::vec;
      for (auto& a : args) {
        Type want = columns ? types::vec(t.m, Sc::f32) : types::scalar(Sc::f32);
        Val c = convert(a, want, e.pos);
        comps += c.type.width();
        inner += (inner.empty() ? "" : ", ") + c.text;
      }
      if (comps != t.n * t.m) fail(e.pos, fmt::format("{} needs {} values", wname(t), t.n * t.m));
      r.type = t;
      r.text = fmt::format("{}({})", tname(t), inner);
      return r;
    }
    case Kind::array: {
      Type el;
      if (t.elem) {
        el = *t.elem;
      } else {
        el = concretize(args[0], e.pos).type;
      }
      std::uint32_t count = t.count ? t.count : static_cast<std::uint32_t>(args.size());
      if (args.size() != count) fail(e.pos, fmt::format("the array needs {} values, found {}", count, args.size()));
      std::string inner;
      for (auto& a : args) inner += (inner.empty() ? "" : ", ") + convert(a, el, e.pos).text;
      r.type = types::array(el, count);
      r.text = fmt::format("{}({})", tname(r.type), inner);
      return r;
    }
    case Kind::strct: {
      const types::StructInfo& s = structs()[t.sid];
      if (args.size() != s.member_types.size())
        fail(e.pos, fmt::format("'{}' needs {} values, found {}", s.name, s.member_types.size(), args.size()));
      std::string inner;
      for (std::size_t k = 0; k < args.size(); ++k)
        inner += (k ? ", " : "") + convert(args[k], s.member_types[k], e.pos).text;
      r.type = t;
      r.text = fmt::format("{}({})", tname(t), inner);
      return r;
    }
    default: fail(e.pos, fmt::format("{} cannot be constructed", wname(t)));
  }
}

Val Translator::call(const Expr& e) {
  const std::string& n = e.name;
  if (const Local* l = find_local(n)) {
    (void)l;
    fail(e.pos, fmt::format("'{}' is not a function", n));
  }
  auto it = m_.names.find(n);
  std::vector<Val> args;
  if (it != m_.names.end() && it->second.kind == DeclKind::fn) {
    for (const auto& a : e.args) args.push_back(expr(*a));
    return user_call(e, it->second.index, std::move(args));
  }
  // Type constructors and conversions.
  int size = 0, c = 0, r = 0;
  Sc sc = Sc::none;
  bool suffixed = false;
  bool is_type = scalar_name(n) || vec_name(n, size, sc) || mat_name(n, c, r, suffixed) || n == "array" ||
                 (it != m_.names.end() && (it->second.kind == DeclKind::struct_ || it->second.kind == DeclKind::alias));
  if (is_type) {
    for (const auto& a : e.args) args.push_back(expr(*a));
    Type t;
    if (vec_name(n, size, sc) && sc == Sc::none && e.targs.empty()) {
      t = types::vec(size, Sc::none);
    } else if (n == "array" && e.targs.empty()) {
      t.kind = Kind::array;
    } else if (mat_name(n, c, r, suffixed) && !suffixed && e.targs.empty()) {
      t = types::mat(c, r);
    } else {
      t = resolve_named(e.pos, n, e.targs);
    }
    return construct(e, t, std::move(args));
  }
  if (n == "bitcast") {
    if (e.targs.size() != 1 || e.args.size() != 1) fail(e.pos, "bitcast takes one type and one value");
    Type to = resolve_type(*e.targs[0]);
    Val a = concretize(value(*e.args[0]), e.pos);
    if (!((to.kind == Kind::scalar || to.kind == Kind::vec) && to.kind == a.type.kind && to.n == a.type.n) ||
        to.sc == Sc::boolean || a.type.sc == Sc::boolean)
      fail(e.pos, fmt::format("cannot bitcast {} to {}", wname(a.type), wname(to)));
    Val res;
    res.type = to;
    if (a.type.sc == to.sc) {
      res.text = a.text;
    } else if (a.type.sc == Sc::f32) {
      res.text = fmt::format("{}({})", to.sc == Sc::u32 ? "floatBitsToUint" : "floatBitsToInt", a.text);
    } else if (to.sc == Sc::f32) {
      res.text = fmt::format("{}({})", a.type.sc == Sc::u32 ? "uintBitsToFloat" : "intBitsToFloat", a.text);
    } else {
      res.text = fmt::format("{}({})", tname(to), a.text);
    }
    return res;
  }
  if (!e.targs.empty()) fail(e.pos, fmt::format("'{}' takes no template arguments", n));
  for (const auto& a : e.args) args.push_back(expr(*a));
  return builtin(e, n, std::move(args));
}

Val Translator::builtin(const Expr& e, std::string_view n, std::vector<Val> args) {
  Pos pos = e.pos;
  auto want = [&](std::size_t lo, std::size_t hi) {
    if (args.size() < lo || args.size() > hi)
      fail(pos, lo == hi ? fmt::format("'{}' takes {} arguments", n, lo)
                         : fmt::format("'{}' takes {} to {} arguments", n, lo, hi));
  };
  if (n.starts_with("texture")) return texture_builtin(e, n, args);
  if (n == "arrayLength") {
    want(1, 1);
    const Val& p = args[0];
    if (p.type.kind != Kind::ptr || !has_runtime_array(*p.type.elem))
      fail(pos, "arrayLength needs a pointer to a runtime-sized array");
    Val r;
    r.type = types::scalar(Sc::u32);
    r.text = fmt::format("uint({}.length())", p.text);
    return r;
  }
  for (auto& a : args) a = load(std::move(a), pos);
  // Same element type for every argument, abstract ones following the others.
  auto unify = [&](std::size_t count) {
    Sc s = common_scalar(std::vector<Val>(args.begin(), args.begin() + std::min(count, args.size())));
    if (s == Sc::aint) s = Sc::i32;
    if (s == Sc::afloat) s = Sc::f32;
    for (std::size_t k = 0; k < std::min(count, args.size()); ++k) {
      if (args[k].ac) args[k] = convert(args[k], types::with_scalar(args[k].type, s), pos);
    }
  };
  auto need_float = [&](const Val& v) {
    if (!v.type.is_float() || v.type.kind == Kind::mat)
      fail(pos, fmt::format("'{}' needs f32 or a vector of f32, found {}", n, wname(v.type)));
  };
  auto need_numeric = [&](const Val& v) {
    if (!(v.type.is_float() || v.type.is_integer()) || v.type.kind == Kind::mat)
      fail(pos, fmt::format("'{}' needs numbers, found {}", n, wname(v.type)));
  };
  auto need_int = [&](const Val& v) {
    if (!v.type.is_integer()) fail(pos, fmt::format("'{}' needs i32 or u32, found {}", n, wname(v.type)));
  };
  auto same = [&](std::size_t count) {
    for (std::size_t k = 1; k < count; ++k) {
      if (!(args[k].type == args[0].type))
        fail(pos, fmt::format("'{}' needs arguments of one type, found {} and {}", n, wname(args[0].type),
                              wname(args[k].type)));
    }
  };
  auto call_text = [&](std::string_view fn) {
    std::string out = std::string(fn) + "(";
    for (std::size_t k = 0; k < args.size(); ++k) out += (k ? ", " : "") + args[k].text;
    return out + ")";
  };
  Val r;
  static const std::map<std::string_view, std::string_view> kFloat1 = {{"acos", "acos"},
                                                                       {"acosh", "acosh"},
                                                                       {"asin", "asin"},
                                                                       {"asinh", "asinh"},
                                                                       {"atan", "atan"},
                                                                       {"atanh", "atanh"},
                                                                       {"ceil", "ceil"},
                                                                       {"cos", "cos"},
                                                                       {"cosh", "cosh"},
                                                                       {"degrees", "degrees"},
                                                                       {"exp", "exp"},
                                                                       {"exp2", "exp2"},
                                                                       {"floor", "floor"},
                                                                       {"fract", "fract"},
                                                                       {"inverseSqrt", "inversesqrt"},
                                                                       {"log", "log"},
                                                                       {"log2", "log2"},
                                                                       {"radians", "radians"},
                                                                       {"round", "roundEven"},
                                                                       {"sin", "sin"},
                                                                       {"sinh", "sinh"},
                                                                       {"sqrt", "sqrt"},
                                                                       {"tan", "tan"},
                                                                       {"tanh", "tanh"},
                                                                       {"trunc", "trunc"},
                                                                       {"normalize", "normalize"},
                                                                       {"dpdx", "dFdx"},
                                                                       {"dpdy", "dFdy"},
                                                                       {"dpdxCoarse", "dFdxCoarse"},
                                                                       {"dpdyCoarse", "dFdyCoarse"},
                                                                       {"dpdxFine", "dFdxFine"},
                                                                       {"dpdyFine", "dFdyFine"},
                                                                       {"fwidth", "fwidth"},
                                                                       {"fwidthCoarse", "fwidthCoarse"},
                                                                       {"fwidthFine", "fwidthFine"}};
  if (auto it = kFloat1.find(n); it != kFloat1.end()) {
    want(1, 1);
    unify(1);
    need_float(args[0]);
    if (n.starts_with("dpd") || n.starts_with("fwidth")) {
      if (stage_ != Stage::fragment) fail(pos, fmt::format("'{}' is only allowed in fragment shaders", n));
    }
    r.type = args[0].type;
    r.text = call_text(it->second);
    return r;
  }
  if (n == "abs" || n == "sign") {
    want(1, 1);
    unify(1);
    need_numeric(args[0]);
    r.type = args[0].type;
    if (r.type.sc == Sc::u32) {
      // abs of an unsigned value is itself; sign is 0 or 1.
      r.text = n == "abs" ? args[0].text
                          : fmt::format("{}(min({}, {}))", tname(r.type), args[0].text,
                                        fmt::format("{}(1u)", r.type.kind == Kind::vec ? fmt::format("uvec{}", r.type.n)
                                                                                       : std::string("uint")));
      return r;
    }
    r.text = call_text(n);
    return r;
  }
  if (n == "saturate") {
    want(1, 1);
    unify(1);
    need_float(args[0]);
    r.type = args[0].type;
    r.text = fmt::format("clamp({}, 0.0, 1.0)", args[0].text);
    return r;
  }
  if (n == "length") {
    want(1, 1);
    unify(1);
    need_float(args[0]);
    r.type = types::scalar(Sc::f32);
    r.text = call_text("length");
    return r;
  }
  if (n == "min" || n == "max" || n == "atan2" || n == "pow" || n == "step" || n == "distance" || n == "dot" ||
      n == "cross" || n == "reflect") {
    want(2, 2);
    unify(2);
    same(2);
    if (n == "min" || n == "max" || n == "dot") {
      need_numeric(args[0]);
    } else {
      need_float(args[0]);
    }
    r.type = args[0].type;
    if (n == "atan2") {
      r.text = call_text("atan");
    } else if (n == "distance" || n == "dot") {
      r.type = types::scalar(args[0].type.sc);
      if (args[0].type.kind != Kind::vec && n == "dot") fail(pos, "'dot' needs vectors");
      if (n == "dot" && args[0].type.sc != Sc::f32) {
        // GLSL's dot is for floats only.
        std::string ty = tname(args[0].type), st = tname(r.type), body;
        for (int k = 0; k < args[0].type.n; ++k) body += fmt::format("{}a[{}] * b[{}]", k ? " + " : "", k, k);
        helper(fmt::format("q_h_dot:{}", ty),
               fmt::format("{} q_h_dot({} a, {} b) {{ return {}; }}\n", st, ty, ty, body));
        r.text = call_text("q_h_dot");
        return r;
      }
      r.text = call_text(n);
    } else if (n == "cross") {
      if (!(args[0].type.kind == Kind::vec && args[0].type.n == 3)) fail(pos, "'cross' needs vec3<f32>");
      r.text = call_text("cross");
    } else {
      r.text = call_text(n);
    }
    return r;
  }
  if (n == "clamp" || n == "mix" || n == "smoothstep" || n == "fma" || n == "faceForward" || n == "refract") {
    want(3, 3);
    unify(3);
    if (n == "clamp") {
      same(3);
      need_numeric(args[0]);
      r.type = args[0].type;
      // WGSL: min(max(e, low), high), also when low > high.
      r.text = fmt::format("min(max({}, {}), {})", args[0].text, args[1].text, args[2].text);
      return r;
    }
    if (n == "mix" && args[2].type.kind == Kind::scalar) {
      same(2);
    } else if (n == "refract") {
      same(2);
      if (!args[2].type.is_scalar(Sc::f32)) fail(pos, "'refract' needs an f32 ratio");
    } else {
      same(3);
    }
    need_float(args[0]);
    r.type = args[0].type;
    if (n == "smoothstep") {
      // Defined for low > high too (the edges run the other way); GLSL
      // leaves that case undefined.
      std::string ty = tname(r.type);
      helper(fmt::format("q_h_smoothstep:{}", ty),
             fmt::format("{0} q_h_smoothstep({0} lo, {0} hi, {0} x) {{ {0} t = clamp((x - lo) / (hi - lo), 0.0, 1.0); "
                         "return t * t * (3.0 - 2.0 * t); }}\n",
                         ty));
      r.text = call_text("q_h_smoothstep");
      return r;
    }
    r.text = call_text(n == "faceForward" ? "faceforward" : n);
    return r;
  }
  if (n == "ldexp") {
    want(2, 2);
    args[0] = args[0].ac ? convert(args[0], types::with_scalar(args[0].type, Sc::f32), pos) : args[0];
    args[1] = args[1].ac ? convert(args[1], types::with_scalar(args[1].type, Sc::i32), pos) : args[1];
    need_float(args[0]);
    r.type = args[0].type;
    r.text = call_text("ldexp");
    return r;
  }
  if (n == "select") {
    want(3, 3);
    unify(2);
    same(2);
    const Val& c = args[2];
    if (!c.type.is_bool()) fail(pos, "select's condition must be bool");
    r.type = args[0].type;
    if (c.type.kind == Kind::vec) {
      if (!(r.type.kind == Kind::vec && r.type.n == c.type.n)) fail(pos, "select's condition size differs");
      // WGSL's order is select(false value, true value, condition).
      r.text = fmt::format("mix({}, {}, {})", args[0].text, args[1].text, c.text);
    } else {
      r.text = fmt::format("({} ? {} : {})", c.text, args[1].text, args[0].text);
    }
    return r;
  }
  if (n == "all" || n == "any") {
    want(1, 1);
    if (!args[0].type.is_bool()) fail(pos, fmt::format("'{}' needs bool", n));
    r.type = types::scalar(Sc::boolean);
    r.text = args[0].type.kind == Kind::vec ? call_text(n) : args[0].text;
    return r;
  }
  if (n == "transpose" || n == "determinant") {
    want(1, 1);
    if (args[0].type.kind != Kind::mat) fail(pos, fmt::format("'{}' needs a matrix", n));
    if (n == "determinant") {
      if (args[0].type.n != args[0].type.m) fail(pos, "'determinant' needs a square matrix");
      r.type = types::scalar(Sc::f32);
    } else {
      r.type = types::mat(args[0].type.m, args[0].type.n);
    }
    r.text = call_text(n);
    return r;
  }
  if (n == "countOneBits" || n == "reverseBits" || n == "firstLeadingBit" || n == "firstTrailingBit" ||
      n == "countLeadingZeros" || n == "countTrailingZeros") {
    want(1, 1);
    unify(1);
    need_int(args[0]);
    r.type = args[0].type;
    std::string ty = tname(r.type);
    const std::string& x = args[0].text;
    std::string u = r.type.kind == Kind::vec ? fmt::format("uvec{}", r.type.n) : "uint";
    if (n == "countOneBits") {
      r.text = fmt::format("{}(bitCount({}))", ty, x);
    } else if (n == "reverseBits") {
      r.text = fmt::format("bitfieldReverse({})", x);
    } else if (n == "firstLeadingBit") {
      r.text = fmt::format("{}(findMSB({}))", ty, x);
    } else if (n == "firstTrailingBit") {
      r.text = fmt::format("{}(findLSB({}))", ty, x);
    } else if (n == "countLeadingZeros") {
      // findMSB of 0 is -1, giving 32.
      std::string i = r.type.kind == Kind::vec ? fmt::format("ivec{}", r.type.n) : "int";
      r.text = fmt::format("{}({}(31) - findMSB({}({})))", ty, i, u, x);
    } else {
      r.text = fmt::format("{}(min({}(findLSB({})), {}(32u)))", ty, u, x, u);
    }
    return r;
  }
  if (n == "extractBits" || n == "insertBits") {
    std::size_t base = n == "extractBits" ? 1 : 2;
    want(base + 2, base + 2);
    unify(base);
    need_int(args[0]);
    if (base == 2) same(2);
    for (std::size_t k = base; k < base + 2; ++k) args[k] = convert(args[k], types::scalar(Sc::u32), pos);
    // Offset and count are clamped as WGSL does; GLSL leaves overlong fields undefined.
    std::string o = fmt::format("min({}, 32u)", args[base].text);
    std::string c = fmt::format("min({}, 32u - {})", args[base + 1].text, o);
    r.type = args[0].type;
    r.text = base == 1 ? fmt::format("bitfieldExtract({}, int({}), int({}))", args[0].text, o, c)
                       : fmt::format("bitfieldInsert({}, {}, int({}), int({}))", args[0].text, args[1].text, o, c);
    return r;
  }
  static const std::map<std::string_view, std::pair<std::string_view, int>> kPack = {
      {"pack4x8unorm", {"packUnorm4x8", 4}},
      {"pack4x8snorm", {"packSnorm4x8", 4}},
      {"pack2x16unorm", {"packUnorm2x16", 2}},
      {"pack2x16snorm", {"packSnorm2x16", 2}},
      {"pack2x16float", {"packHalf2x16", 2}}};
  static const std::map<std::string_view, std::pair<std::string_view, int>> kUnpack = {
      {"unpack4x8unorm", {"unpackUnorm4x8", 4}},
      {"unpack4x8snorm", {"unpackSnorm4x8", 4}},
      {"unpack2x16unorm", {"unpackUnorm2x16", 2}},
      {"unpack2x16snorm", {"unpackSnorm2x16", 2}},
      {"unpack2x16float", {"unpackHalf2x16", 2}}};
  if (auto it = kPack.find(n); it != kPack.end()) {
    want(1, 1);
    args[0] = convert(args[0], types::vec(it->second.second, Sc::f32), pos);
    r.type = types::scalar(Sc::u32);
    r.text = call_text(it->second.first);
    return r;
  }
  if (auto it = kUnpack.find(n); it != kUnpack.end()) {
    want(1, 1);
    args[0] = convert(args[0], types::scalar(Sc::u32), pos);
    r.type = types::vec(it->second.second, Sc::f32);
    r.text = call_text(it->second.first);
    return r;
  }
  fail(pos, fmt::format("unknown function '{}'", n));
}

// Sampled-image spelling for a texture joined with a sampler.
std::string sampler_ctor(const Type& t, bool shadow) {
  std::string p = t.sc == Sc::i32 ? "i" : t.sc == Sc::u32 ? "u" : "";
  std::string s = shadow ? "Shadow" : "";
  switch (t.tex) {
    case types::Tex::t2d:
    case types::Tex::depth2d: return p + "sampler2D" + s;
    case types::Tex::t2d_array:
    case types::Tex::depth2d_array: return p + "sampler2DArray" + s;
    case types::Tex::t3d: return p + "sampler3D";
    case types::Tex::cube:
    case types::Tex::depth_cube: return p + "samplerCube" + s;
    default: return p + "sampler2DMS";
  }
}

bool is_depth(types::Tex t) {
  return t == types::Tex::depth2d || t == types::Tex::depth2d_array || t == types::Tex::depth_cube ||
         t == types::Tex::depth_ms2d;
}
bool is_array_tex(types::Tex t) { return t == types::Tex::t2d_array || t == types::Tex::depth2d_array; }
bool is_ms(types::Tex t) { return t == types::Tex::ms2d || t == types::Tex::depth_ms2d; }
int coord_dims(types::Tex t) {
  return (t == types::Tex::t3d || t == types::Tex::cube || t == types::Tex::depth_cube) ? 3 : 2;
}

Val Translator::texture_builtin(const Expr& e, std::string_view n, std::vector<Val>& args) {
  Pos pos = e.pos;
  if (args.empty() || args[0].type.kind != Kind::texture) fail(pos, fmt::format("'{}' needs a texture first", n));
  const Type tt = args[0].type;
  const bool depth = is_depth(tt.tex), array = is_array_tex(tt.tex), ms = is_ms(tt.tex);
  const int dims = coord_dims(tt.tex);
  Val r;
  std::string vec4 = (tt.sc == Sc::i32 ? "ivec4" : tt.sc == Sc::u32 ? "uvec4" : "vec4");
  Type texel = depth ? types::scalar(Sc::f32) : types::vec(4, tt.sc);
  auto as_int = [&](std::size_t k, int width) {
    Val v = args[k].ac ? convert(args[k], width == 1 ? types::scalar(Sc::i32) : types::vec(width, Sc::i32), pos)
                       : load(args[k], pos);
    if (!(v.type.is_integer() && v.type.width() == width && v.type.kind == (width == 1 ? Kind::scalar : Kind::vec)))
      fail(pos,
           fmt::format("'{}' argument {} must be {} of i32 or u32", n, k + 1, width == 1 ? "a scalar" : "a vector"));
    if (v.type.sc == Sc::i32) return v.text;
    return fmt::format("{}({})", width == 1 ? "int" : fmt::format("ivec{}", width), v.text);
  };
  auto as_float = [&](std::size_t k, int width) {
    Type t = width == 1 ? types::scalar(Sc::f32) : types::vec(width, Sc::f32);
    return convert(load(args[k], pos), t, pos).text;
  };
  // Queries and loads take the texture alone; on OpenGL through a combined
  // sampler of their own.
  auto plain = [&] {
    if (!gl_) {
      samplerless_ = true;
      return args[0].text;
    }
    return texture_ref(pos, args[0], nullptr, sampler_ctor(tt, false));
  };
  if (n == "textureDimensions" || n == "textureNumLevels" || n == "textureNumLayers" || n == "textureNumSamples") {
    std::string tex = plain();
    if (n == "textureDimensions") {
      if (args.size() > 2 || (ms && args.size() > 1)) fail(pos, "'textureDimensions' takes a texture and a level");
      std::string lvl = args.size() == 2 ? as_int(1, 1) : "0";
      std::string size = ms ? fmt::format("textureSize({})", tex) : fmt::format("textureSize({}, {})", tex, lvl);
      if (array) size += ".xy";
      r.type = types::vec(dims == 3 && tt.tex == types::Tex::t3d ? 3 : 2, Sc::u32);
      r.text = fmt::format("{}({})", tname(r.type), size);
      return r;
    }
    if (args.size() != 1) fail(pos, fmt::format("'{}' takes one texture", n));
    r.type = types::scalar(Sc::u32);
    if (n == "textureNumLevels") {
      if (ms) fail(pos, "multisampled textures have one level");
      r.text = fmt::format("uint(textureQueryLevels({}))", tex);
    } else if (n == "textureNumSamples") {
      if (!ms) fail(pos, "'textureNumSamples' needs a multisampled texture");
      r.text = fmt::format("uint(textureSamples({}))", tex);
    } else {
      if (!array) fail(pos, "'textureNumLayers' needs an array texture");
      r.text = fmt::format("uint(textureSize({}, 0).z)", tex);
    }
    return r;
  }
  if (n == "textureLoad") {
    std::size_t want_n = array ? 4 : 3;
    if (args.size() != want_n) fail(pos, fmt::format("'textureLoad' takes {} arguments here", want_n));
    if (tt.tex == types::Tex::cube || tt.tex == types::Tex::depth_cube) fail(pos, "cube textures cannot be loaded");
    std::string tex = plain();
    std::string ty = gl_ ? sampler_ctor(tt, false) : glsl_name(tt, structs());
    std::string coords = as_int(1, dims);
    std::string ivec = fmt::format("ivec{}", dims);
    std::string key = fmt::format("q_h_load:{}", ty);
    std::string text;
    // Coordinates, layer, level and sample are clamped into range: WGSL
    // gives an element in range (or zero) where GLSL is undefined.
    if (ms) {
      text = fmt::format(
          "{0} q_h_load({1} t, {2} c, int i) {{ return texelFetch(t, clamp(c, {2}(0), textureSize(t) - 1), clamp(i, 0, "
          "textureSamples(t) - 1)); }}\n",
          vec4, ty, ivec);
    } else if (array) {
      text = fmt::format(
          "{0} q_h_load({1} t, ivec2 c, int layer, int l) {{ int lv = clamp(l, 0, textureQueryLevels(t) - 1); ivec3 s "
          "= "
          "textureSize(t, lv); return texelFetch(t, ivec3(clamp(c, ivec2(0), s.xy - 1), clamp(layer, 0, s.z - 1)), "
          "lv); "
          "}}\n",
          vec4, ty);
    } else {
      text = fmt::format(
          "{0} q_h_load({1} t, {2} c, int l) {{ int lv = clamp(l, 0, textureQueryLevels(t) - 1); return texelFetch(t, "
          "clamp(c, {2}(0), textureSize(t, lv) - 1), lv); }}\n",
          vec4, ty, ivec);
    }
    helper(key, text);
    std::string call = array ? fmt::format("q_h_load({}, {}, {}, {})", tex, coords, as_int(2, 1), as_int(3, 1))
                             : fmt::format("q_h_load({}, {}, {})", tex, coords, as_int(2, 1));
    r.type = texel;
    r.text = depth ? call + ".x" : call;
    return r;
  }
  // Sampling: (t, s, coords, [array index], [bias|level|ddx, ddy|depth ref], [offset])
  if (args.size() < 3 || args[1].type.kind != Kind::sampler)
    fail(pos, fmt::format("'{}' needs a texture, a sampler and coordinates", n));
  if (ms) fail(pos, "multisampled textures cannot be sampled");
  if (tt.sc != Sc::f32) fail(pos, "integer textures cannot be sampled");
  bool compare = n == "textureSampleCompare" || n == "textureSampleCompareLevel";
  if (compare != args[1].type.comparison)
    fail(pos, compare ? "comparisons need a sampler_comparison" : "this sampling needs a non-comparison sampler");
  if (compare && !depth) fail(pos, "comparisons need a depth texture");
  if (n != "textureSample" && n != "textureSampleBias" && n != "textureSampleLevel" && n != "textureSampleGrad" &&
      !compare)
    fail(pos, fmt::format("unknown function '{}'", n));
  if ((n == "textureSample" || n == "textureSampleBias" || n == "textureSampleCompare") && stage_ != Stage::fragment)
    fail(pos, fmt::format("'{}' is only allowed in fragment shaders", n));
  std::size_t k = 3;
  std::string coords = as_float(2, dims);
  std::string layer;
  if (array) {
    if (args.size() <= k) fail(pos, "array textures need a layer");
    layer = fmt::format("float({})", as_int(k++, 1));
  }
  std::vector<std::string> extra;
  std::string ref;
  if (n == "textureSampleBias") {
    if (args.size() <= k) fail(pos, "missing bias");
    extra.push_back(as_float(k++, 1));
  } else if (n == "textureSampleLevel") {
    if (args.size() <= k) fail(pos, "missing level");
    extra.push_back(depth ? fmt::format("float({})", as_int(k++, 1)) : as_float(k++, 1));
  } else if (n == "textureSampleGrad") {
    if (args.size() <= k + 1) fail(pos, "missing gradients");
    extra.push_back(as_float(k++, dims));
    extra.push_back(as_float(k++, dims));
  } else if (compare) {
    if (args.size() <= k) fail(pos, "missing depth reference");
    ref = as_float(k++, 1);
  }
  std::string offset;
  if (args.size() > k) {
    if (dims != 2) fail(pos, "offsets need a 2D texture");
    Val o = args[k].ac ? convert(args[k], types::vec(2, Sc::i32), pos) : args[k];
    if (!(o.type == types::vec(2, Sc::i32))) fail(pos, "the offset must be vec2<i32>");
    offset = o.text;
    ++k;
  }
  if (args.size() != k) fail(pos, fmt::format("too many arguments to '{}'", n));
  std::string p = coords;
  int pdims = dims + (array ? 1 : 0) + (compare ? 1 : 0);
  if (array || compare) {
    p = fmt::format("vec{}({}", pdims, coords);
    if (array) p += ", " + layer;
    if (compare) p += ", " + ref;
    p += ")";
  }
  std::string sampler = gl_ ? texture_ref(pos, args[0], &args[1], sampler_ctor(tt, compare))
                            : fmt::format("{}({}, {})", sampler_ctor(tt, compare), args[0].text, args[1].text);
  std::string fn = n == "textureSampleLevel" || n == "textureSampleCompareLevel" ? "textureLod"
                   : n == "textureSampleGrad"                                    ? "textureGrad"
                                                                                 : "texture";
  if (n == "textureSampleCompareLevel") extra.push_back("0.0");
  std::string call;
  if (offset.empty()) {
    call = fn + "(" + sampler + ", " + p;
    for (auto& x : extra) call += ", " + x;
  } else {
    // textureOffset(s, P, offset, bias); textureLodOffset(s, P, lod, offset);
    // textureGradOffset(s, P, dx, dy, offset)
    call = fn + "Offset(" + sampler + ", " + p;
    if (n == "textureSampleBias") {
      call += ", " + offset + ", " + extra[0];
    } else {
      for (auto& x : extra) call += ", " + x;
      call += ", " + offset;
    }
  }
  call += ")";
  r.type = compare ? types::scalar(Sc::f32) : texel;
  r.text = depth && !compare ? call + ".x" : call;
  return r;
}

// OpenGL: one combined sampler uniform per texture and sampler pair.
std::string Translator::texture_ref(Pos pos, const Val& t, const Val* s, const std::string& type) {
  if (t.handle < 0 || (s && s->handle < 0)) fail(pos, "textures and samplers must name module-scope variables");
  const Binding& tb = handle_bindings_.at(static_cast<std::size_t>(t.handle));
  CombinedSampler c;
  c.name = fmt::format("q_h_ts{}", t.handle);
  c.texture_group = tb.group;
  c.texture_binding = tb.binding;
  if (s) {
    const Binding& sb = handle_bindings_.at(static_cast<std::size_t>(s->handle));
    c.name += fmt::format("_{}", s->handle);
    c.has_sampler = true;
    c.sampler_group = sb.group;
    c.sampler_binding = sb.binding;
  }
  if (combined_done_.insert(c.name).second) {
    globals_out_ += fmt::format("uniform {} {};\n", type, c.name);
    combined_.push_back(c);
  }
  return c.name;
}

Val Translator::user_call(const Expr& e, std::size_t fn_index, std::vector<Val> args) {
  const FnDecl& f = m_.tree.fns[fn_index];
  if (find_attr(f.attrs, "vertex") || find_attr(f.attrs, "fragment") || find_attr(f.attrs, "compute"))
    fail(e.pos, fmt::format("entry point '{}' cannot be called", f.name));
  if (args.size() != f.params.size())
    fail(e.pos, fmt::format("'{}' takes {} arguments, found {}", f.name, f.params.size(), args.size()));
  std::vector<std::optional<Val>> bound(args.size());
  std::string list;
  for (std::size_t k = 0; k < args.size(); ++k) {
    Type pt = resolve_type(*f.params[k].type);
    Pos apos = e.args[k]->pos;
    if (gl_ && (pt.kind == Kind::texture || pt.kind == Kind::sampler)) {
      // OpenGL has no separate textures and samplers to pass: the function
      // is specialized for the variables.
      if (!(args[k].type == pt)) fail(apos, fmt::format("expected {}, found {}", wname(pt), wname(args[k].type)));
      bound[k] = args[k];
      continue;
    }
    if (pt.kind == Kind::ptr) {
      const Val& a = args[k];
      if (a.type.kind != Kind::ptr || !(*a.type.elem == *pt.elem) || a.type.space != pt.space)
        fail(apos, fmt::format("expected {}, found {}", wname(pt), wname(a.type)));
      if (pt.writable && !a.type.writable) fail(apos, "the pointer is read-only");
      if (pt.space != "function") {
        // Pointers into module-scope variables become a specialization of
        // the function for that variable.
        if (a.dynamic) fail(apos, "pointer arguments into module-scope variables must not use a variable index");
        bound[k] = a;
        continue;
      }
      if (a.dynamic) fail(apos, "pointer arguments must not use a variable index");
      list += (list.empty() ? "" : ", ") + a.text;
      continue;
    }
    Val a = load(args[k], apos);
    list += (list.empty() ? "" : ", ") + convert(a, pt, apos).text;
  }
  std::string name = function(fn_index, bound);
  Val r;
  r.type = f.ret ? resolve_type(*f.ret) : Type{};
  r.text = fmt::format("{}({})", name, list);
  return r;
}

// ------------------------------------------------------------ statements

void Translator::declare(Pos pos, const std::string& name, Local l) {
  auto& scope = fn_->scopes.back();
  if (scope.count(name)) fail(pos, fmt::format("'{}' is already declared in this scope", name));
  scope[name] = std::move(l);
}

std::string Translator::local_name(const std::string& name) {
  // Unique per function, so GLSL never sees shadowing of a name that a
  // later statement of the same scope still means the outer way.
  std::string g = mangle(name);
  if (m_.names.count(name) || !fn_names_.insert(g).second) {
    g = fmt::format("q_h_{}_{}", name, fn_->temps++);
    fn_names_.insert(g);
  }
  return g;
}

void Translator::block(const Stmt& s, std::string& out) {
  fn_->scopes.emplace_back();
  std::string saved = fn_->indent;
  fn_->indent += "  ";
  for (const auto& st : s.body) stmt(*st, out);
  fn_->indent = saved;
  fn_->scopes.pop_back();
}

std::string Translator::simple(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::assign: {
      if (!s.target) {  // "_ = e"
        Val v = value(*s.expr);
        if (v.ac) return "";
        return v.text;
      }
      Val t = expr(*s.target);
      if (!t.assignable || t.type.kind == Kind::ptr) fail(s.target->pos, "cannot assign to this expression");
      if (t.block_var >= 0) fail(s.target->pos, "a whole buffer cannot be assigned");
      if (has_runtime_array(t.type)) fail(s.target->pos, "a runtime-sized array cannot be assigned");
      Val v = value(*s.expr);
      if (s.name == "=") return fmt::format("{} = {}", t.text, convert(v, t.type, s.expr->pos).text);
      std::string op = s.name.substr(0, s.name.size() - 1);
      Val cur = load(t, s.pos);
      Val r = binop(s.pos, op, cur, v);
      return fmt::format("{} = {}", t.text, convert(r, t.type, s.pos).text);
    }
    case StmtKind::increment:
    case StmtKind::decrement: {
      Val t = expr(*s.target);
      if (!t.assignable || !(t.type.kind == Kind::scalar && (t.type.sc == Sc::i32 || t.type.sc == Sc::u32)))
        fail(s.target->pos, "'++' and '--' need an integer variable");
      return fmt::format("{}{}", t.text, s.kind == StmtKind::increment ? "++" : "--");
    }
    case StmtKind::call: {
      Val v = expr(*s.expr);
      return v.text;
    }
    default: fail(s.pos, "expected an assignment, an increment or a call");
  }
}

void Translator::stmt(const Stmt& s, std::string& out) {
  const std::string in = fn_->indent;
  switch (s.kind) {
    case StmtKind::block:
      out += in + "{\n";
      block(s, out);
      out += in + "}\n";
      return;
    case StmtKind::let:
    case StmtKind::var: {
      Type dt = s.type ? resolve_type(*s.type) : Type{};
      Val v;
      bool has_init = static_cast<bool>(s.expr);
      if (has_init) {
        v = expr(*s.expr);
        if (v.type.kind != Kind::ptr) v = load(v, s.expr->pos);
        v = dt.is_none() ? concretize(v, s.expr->pos) : convert(v, dt, s.expr->pos);
      } else {
        if (dt.is_none()) fail(s.pos, "a variable needs a type or an initializer");
        v = zero(dt);  // WGSL variables start at zero
      }
      if (v.type.is_none()) fail(s.pos, "the initializer has no value");
      if (v.type.kind == Kind::ptr) {
        if (s.kind == StmtKind::var) fail(s.pos, "variables cannot hold pointers");
        if (v.dynamic) fail(s.expr->pos, "pointers with a variable index are not supported");
        Local l;
        l.type = v.type;
        l.alias = v;
        declare(s.pos, s.name, std::move(l));
        return;
      }
      if (v.type.kind == Kind::texture || v.type.kind == Kind::sampler) {
        if (s.kind == StmtKind::var) fail(s.pos, "variables cannot hold textures or samplers");
        Local l;
        l.type = v.type;
        l.alias = v;
        declare(s.pos, s.name, std::move(l));
        return;
      }
      if (has_runtime_array(v.type)) fail(s.pos, "runtime-sized arrays cannot be copied");
      Local l;
      l.glsl = local_name(s.name);
      l.type = v.type;
      l.assignable = s.kind == StmtKind::var;
      out += fmt::format("{}{} {} = {};\n", in, tname(v.type), l.glsl, v.text);
      declare(s.pos, s.name, std::move(l));
      return;
    }
    case StmtKind::constant: {
      Local l;
      l.type = s.type ? resolve_type(*s.type) : Type{};
      Val v = expr(*s.expr);
      if (!v.ac && !v.k && v.type.kind != Kind::scalar && v.type.kind != Kind::vec && v.type.kind != Kind::mat &&
          v.type.kind != Kind::array && v.type.kind != Kind::strct)
        fail(s.pos, "a constant needs a constant value");
      if (!l.type.is_none()) convert(v, l.type, s.pos);
      l.const_init = s.expr.get();
      declare(s.pos, s.name, std::move(l));
      return;
    }
    case StmtKind::assign:
    case StmtKind::increment:
    case StmtKind::decrement:
    case StmtKind::call: {
      std::string t = simple(s);
      if (!t.empty()) out += in + t + ";\n";
      return;
    }
    case StmtKind::if_: {
      const Stmt* cur = &s;
      std::string head = in;
      for (;;) {
        Val c = value(*cur->expr);
        if (!c.type.is_scalar(Sc::boolean)) fail(cur->expr->pos, "the condition must be bool");
        out += fmt::format("{}if ({}) {{\n", head, c.text);
        block(*cur->then_block, out);
        if (!cur->else_stmt) {
          out += in + "}\n";
          return;
        }
        if (cur->else_stmt->kind == StmtKind::if_) {
          head = in + "} else ";
          cur = cur->else_stmt.get();
          continue;
        }
        out += in + "} else {\n";
        block(*cur->else_stmt, out);
        out += in + "}\n";
        return;
      }
    }
    case StmtKind::switch_: {
      Val sel = concretize(value(*s.expr), s.expr->pos);
      if (!(sel.type.is_scalar(Sc::i32) || sel.type.is_scalar(Sc::u32)))
        fail(s.expr->pos, "the switch selector must be i32 or u32");
      out += fmt::format("{}switch ({}) {{\n", in, sel.text);
      std::set<std::int64_t> seen;
      bool has_default = false;
      ++fn_->switch_depth;
      for (const auto& c : s.clauses) {
        for (const auto& v : c.selectors) {
          if (!v) {
            if (has_default) fail(c.pos, "more than one default clause");
            has_default = true;
            out += in + "  default:\n";
            continue;
          }
          Val k = convert(value(*v), sel.type, v->pos);
          if (!k.k) fail(v->pos, "case values must be constant");
          if (!seen.insert(*k.k).second) fail(v->pos, "duplicate case value");
          out += fmt::format("{}  case {}:\n", in, k.text);
        }
        out += in + "  {\n";
        std::string saved = fn_->indent;
        fn_->indent += "  ";
        block(*c.body, out);
        fn_->indent = saved;
        out += in + "  }\n" + in + "  break;\n";
      }
      --fn_->switch_depth;
      if (!has_default) fail(s.pos, "a switch needs a default clause");
      out += in + "}\n";
      return;
    }
    case StmtKind::loop: {
      // "continue" must run the continuing block: it runs at the top of
      // every iteration but the first.
      std::string first = temp();
      out += fmt::format("{}bool {} = true;\n{}while (true) {{\n", in, first, in);
      ++fn_->loop_depth;
      if (s.else_stmt || s.break_if) {
        out += fmt::format("{}  if (!{}) {{\n", in, first);
        std::string saved = fn_->indent;
        fn_->indent += "    ";
        fn_->scopes.emplace_back();
        bool was = fn_->in_continuing;
        fn_->in_continuing = true;
        if (s.else_stmt) {
          for (const auto& st : s.else_stmt->body) stmt(*st, out);
        }
        if (s.break_if) {
          Val c = value(*s.break_if);
          if (!c.type.is_scalar(Sc::boolean)) fail(s.break_if->pos, "'break if' needs bool");
          out += fmt::format("{}if ({}) {{\n{}  break;\n{}}}\n", fn_->indent, c.text, fn_->indent, fn_->indent);
        }
        fn_->in_continuing = was;
        fn_->scopes.pop_back();
        fn_->indent = saved;
        out += in + "  }\n";
      }
      out += fmt::format("{}  {} = false;\n", in, first);
      block(*s.then_block, out);
      --fn_->loop_depth;
      out += in + "}\n";
      return;
    }
    case StmtKind::for_: {
      out += in + "{\n";
      fn_->scopes.emplace_back();
      std::string saved = fn_->indent;
      fn_->indent += "  ";
      if (s.init) stmt(*s.init, out);
      std::string cond;
      if (s.expr) {
        Val c = value(*s.expr);
        if (!c.type.is_scalar(Sc::boolean)) fail(s.expr->pos, "the loop condition must be bool");
        cond = c.text;
      }
      std::string update = s.update ? simple(*s.update) : "";
      out += fmt::format("{}for (; {}; {}) {{\n", fn_->indent, cond, update);
      ++fn_->loop_depth;
      block(*s.then_block, out);
      --fn_->loop_depth;
      out += fn_->indent + "}\n";
      fn_->indent = saved;
      fn_->scopes.pop_back();
      out += in + "}\n";
      return;
    }
    case StmtKind::while_: {
      Val c = value(*s.expr);
      if (!c.type.is_scalar(Sc::boolean)) fail(s.expr->pos, "the loop condition must be bool");
      out += fmt::format("{}while ({}) {{\n", in, c.text);
      ++fn_->loop_depth;
      block(*s.then_block, out);
      --fn_->loop_depth;
      out += in + "}\n";
      return;
    }
    case StmtKind::break_:
      if (fn_->loop_depth == 0 && fn_->switch_depth == 0) fail(s.pos, "'break' outside a loop or switch");
      if (fn_->in_continuing) fail(s.pos, "'break' in a continuing block (use 'break if')");
      out += in + "break;\n";
      return;
    case StmtKind::continue_:
      if (fn_->loop_depth == 0) fail(s.pos, "'continue' outside a loop");
      if (fn_->in_continuing) fail(s.pos, "'continue' in a continuing block");
      out += in + "continue;\n";
      return;
    case StmtKind::return_: {
      if (fn_->in_continuing) fail(s.pos, "'return' in a continuing block");
      if (!s.expr) {
        if (!fn_->ret.is_none()) fail(s.pos, "the function must return a value");
        out += in + "return;\n";
        return;
      }
      if (fn_->ret.is_none()) fail(s.pos, "the function returns no value");
      Val v = convert(value(*s.expr), fn_->ret, s.expr->pos);
      out += fmt::format("{}return {};\n", in, v.text);
      return;
    }
    case StmtKind::discard:
      if (stage_ != Stage::fragment) fail(s.pos, "'discard' is only allowed in fragment shaders");
      out += in + "discard;\n";
      return;
    case StmtKind::const_assert: fail(s.pos, "const_assert is not supported");
  }
}

// ------------------------------------------------------------- functions

// A break that leaves the given loop (not one of an inner loop or switch).
bool breaks_out(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::break_: return true;
    case StmtKind::block:
      for (const auto& st : s.body) {
        if (breaks_out(*st)) return true;
      }
      return false;
    case StmtKind::if_: return breaks_out(*s.then_block) || (s.else_stmt && breaks_out(*s.else_stmt));
    default: return false;  // loops and switches own the breaks inside them
  }
}

// WGSL's behaviour analysis, as far as a function's end: control cannot
// reach the end of the statement.
bool never_falls_through(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::return_: return true;
    case StmtKind::block:
      for (const auto& st : s.body) {
        if (never_falls_through(*st)) return true;
      }
      return false;
    case StmtKind::if_: return s.else_stmt && never_falls_through(*s.then_block) && never_falls_through(*s.else_stmt);
    case StmtKind::switch_:
      for (const auto& c : s.clauses) {
        if (!never_falls_through(*c.body) || breaks_out(*c.body)) return false;
      }
      return true;
    case StmtKind::loop: return !s.break_if && !breaks_out(*s.then_block);
    case StmtKind::for_: return !s.expr && !breaks_out(*s.then_block);
    default: return false;
  }
}

std::string Translator::function(std::size_t index, const std::vector<std::optional<Val>>& bound) {
  const FnDecl& f = m_.tree.fns[index];
  std::string key = f.name;
  bool special = false;
  for (const auto& b : bound) {
    key += "|" + (b ? b->text : std::string());
    special = special || b.has_value();
  }
  if (fn_active_.count(index)) fail(f.pos, fmt::format("'{}' calls itself; recursion is not allowed", f.name));
  if (auto it = fn_done_.find(key); it != fn_done_.end()) return it->second;
  fn_active_.insert(index);
  std::string name = special ? fmt::format("q_h_{}_{}", f.name, ++specializations_) : mangle(f.name);
  fn_done_[key] = name;

  FnState state;
  FnState* outer = fn_;
  std::set<std::string> outer_names;
  std::swap(outer_names, fn_names_);
  fn_ = &state;
  state.ret = f.ret ? resolve_type(*f.ret) : Type{};
  if (state.ret.kind == Kind::ptr || state.ret.kind == Kind::texture || state.ret.kind == Kind::sampler ||
      has_runtime_array(state.ret))
    fail(f.ret->pos, "functions cannot return this type");
  state.scopes.emplace_back();
  std::string params;
  for (std::size_t k = 0; k < f.params.size(); ++k) {
    const Param& p = f.params[k];
    Type t = resolve_type(*p.type);
    Local l;
    l.type = t;
    if (bound[k]) {
      l.alias = *bound[k];
      declare(p.pos, p.name, std::move(l));
      continue;
    }
    std::string g = local_name(p.name);
    if (t.kind == Kind::ptr) {
      if (t.space != "function") fail(p.pos, "unsupported pointer parameter");
      Val a;
      a.text = g;
      a.type = t;
      a.space = "function";
      l.alias = a;
      params += fmt::format("{}inout {} {}", params.empty() ? "" : ", ", tname(*t.elem), g);
    } else {
      if (has_runtime_array(t)) fail(p.pos, "runtime-sized arrays cannot be parameters");
      l.glsl = g;
      params += fmt::format("{}{} {}", params.empty() ? "" : ", ", tname(t), g);
    }
    declare(p.pos, p.name, std::move(l));
  }
  std::string ret = state.ret.is_none() ? "void" : tname(state.ret);
  std::string body;
  for (const auto& st : f.body->body) stmt(*st, body);
  if (!state.ret.is_none() && !never_falls_through(*f.body))
    fail(f.pos, fmt::format("'{}' must end with a return statement", f.name));
  protos_out_ += fmt::format("{} {}({});\n", ret, name, params);
  fns_out_ += fmt::format("{} {}({}) {{\n{}}}\n\n", ret, name, params, body);
  fn_ = outer;
  std::swap(outer_names, fn_names_);
  fn_active_.erase(index);
  return name;
}

// Checks that a type keeps WGSL's layout under the GLSL block rule.
void check_layout(Pos pos, const std::string& what, const Type& t, types::Rule rule, std::uint32_t offset,
                  const std::vector<types::StructInfo>& structs) {
  types::Layout w = types::layout(t, types::Rule::wgsl, structs);
  types::Layout g = types::layout(t, rule, structs);
  if (w.size == 0) fail(pos, fmt::format("{} cannot be placed in a buffer", what));
  if (w.shape != g.shape || offset % g.align != 0)
    fail(pos,
         fmt::format("{} has no {} layout equal to WGSL's", what, rule == types::Rule::std140 ? "std140" : "std430"));
}

std::string Translator::global(std::size_t index, Pos use) {
  if (auto it = global_done_.find(index); it != global_done_.end()) return it->second;
  const GlobalVar& v = m_.tree.vars[index];
  Pos pos = v.pos;
  std::string name = mangle(v.name);
  global_done_[index] = name;
  if (!v.type) fail(pos, "module-scope variables need a type");
  Type t = resolve_type(*v.type);
  Val ref;
  ref.type = t;
  ref.text = name;
  const std::string& space = v.space;
  auto group_binding = [&](Binding& b) {
    const Attr* g = find_attr(v.attrs, "group");
    const Attr* bi = find_attr(v.attrs, "binding");
    if (!g || !bi) fail(pos, fmt::format("'{}' needs @group and @binding", v.name));
    b.group = attr_uint(*g);
    b.binding = attr_uint(*bi);
    b.name = v.name;
    for (const auto& [other, o] : binding_vars_) {
      if (o.first == b.group && o.second == b.binding) {
        // Reported at the later declaration, whichever use came first.
        std::size_t first = std::min(other, index), second = std::max(other, index);
        fail(m_.tree.vars[second].pos, fmt::format("'{}' and '{}' share group {} binding {}", m_.tree.vars[first].name,
                                                   m_.tree.vars[second].name, b.group, b.binding));
      }
    }
    binding_vars_[index] = {b.group, b.binding};
  };
  if (space.empty()) {
    if (t.kind != Kind::texture && t.kind != Kind::sampler)
      fail(pos, fmt::format("'{}' needs an address space", v.name));
    Binding b;
    group_binding(b);
    if (t.kind == Kind::sampler) {
      b.kind = t.comparison ? BindingKind::comparison_sampler : BindingKind::sampler;
    } else if (is_ms(t.tex)) {
      b.kind = is_depth(t.tex) ? BindingKind::depth_multisampled_texture : BindingKind::multisampled_texture;
    } else {
      b.kind = is_depth(t.tex) ? BindingKind::depth_texture : BindingKind::sampled_texture;
    }
    bindings_.push_back(b);
    handle_bindings_[index] = b;
    // OpenGL joins textures and samplers at their uses (texture_ref).
    if (!gl_) {
      globals_out_ += fmt::format("layout(set = {}, binding = {}) uniform {} {};\n", b.group, b.binding,
                                  glsl_name(t, structs()), name);
    }
    ref.handle = static_cast<int>(index);
    global_vals_[index] = ref;
    return name;
  }
  if (space == "private") {
    if (t.kind == Kind::texture || t.kind == Kind::sampler || t.kind == Kind::ptr || has_runtime_array(t))
      fail(pos, "private variables cannot hold this type");
    std::string init = v.init ? convert(load(expr(*v.init), pos), t, v.init->pos).text : zero(t).text;
    globals_out_ += fmt::format("{} {} = {};\n", tname(t), name, init);
    ref.assignable = true;
    ref.space = "private";
    global_vals_[index] = ref;
    return name;
  }
  if (space == "workgroup") fail(pos, "workgroup variables are not supported");
  bool push = space == "immediate" || space == "push_constant";
  if (space != "uniform" && space != "storage" && !push) fail(pos, fmt::format("unknown address space '{}'", space));
  if (v.init) fail(pos, "buffer variables cannot have initializers");
  // OpenGL keeps the immediate block in a uniform block (std140).
  types::Rule rule = space == "uniform" || (push && gl_) ? types::Rule::std140 : types::Rule::std430;
  bool writable = space == "storage" && v.access == "read_write";
  if (!v.access.empty() && v.access != "read" && v.access != "read_write")
    fail(pos, fmt::format("unknown access mode '{}'", v.access));
  if (space != "storage" && !v.access.empty()) fail(pos, "only storage buffers take an access mode");
  Binding b;
  if (!push) {
    group_binding(b);
    b.kind = space == "uniform" ? BindingKind::uniform_buffer
             : writable         ? BindingKind::storage_buffer
                                : BindingKind::read_only_storage_buffer;
  }
  // Block members carry WGSL's offsets explicitly.
  std::string members;
  if (t.kind == Kind::strct) {
    const types::StructInfo& s = structs()[t.sid];
    std::vector<std::uint32_t> offs = types::member_offsets(s, types::Rule::wgsl, structs());
    for (std::size_t i = 0; i < s.member_types.size(); ++i) {
      const Type& mt = s.member_types[i];
      if (has_runtime_array(mt) && (space != "storage" || i + 1 != s.member_types.size()))
        fail(pos, "a runtime-sized array must be the last member of a storage buffer");
      check_layout(pos, fmt::format("member '{}' of '{}'", s.member_names[i], s.name), mt, rule, offs[i], structs());
      members += fmt::format("  layout(offset = {}) {} {};\n", offs[i], tname(mt), s.member_glsl[i]);
    }
    ref.block_var = static_cast<int>(index);
  } else {
    if (has_runtime_array(t) && space != "storage") fail(pos, "runtime-sized arrays need a storage buffer");
    check_layout(pos, fmt::format("'{}'", v.name), t, rule, 0, structs());
    members = fmt::format("  {} q_h_v;\n", tname(t));
    ref.text = name + ".q_h_v";
  }
  types::Layout whole = types::layout(t, types::Rule::wgsl, structs());
  std::string block = "q_h_block_" + name;
  if (push) {
    if (push_size_ != 0) fail(pos, "only one immediate variable is supported");
    push_size_ = whole.size;
    push_block_ = block;
    globals_out_ += fmt::format("layout({}) uniform {} {{\n{}}} {};\n", gl_ ? "std140" : "push_constant, std430", block,
                                members, name);
  } else {
    b.size = whole.size;
    b.block = block;
    bindings_.push_back(b);
    std::string where = gl_ ? "" : fmt::format("set = {}, binding = {}, ", b.group, b.binding);
    globals_out_ +=
        fmt::format("layout({}{}) {}{} {} {{\n{}}} {};\n", where, rule == types::Rule::std140 ? "std140" : "std430",
                    space == "storage" && !writable ? "readonly " : "", space == "uniform" ? "uniform" : "buffer",
                    block, members, name);
  }
  ref.assignable = writable;
  ref.space = push ? "immediate" : space;
  global_vals_[index] = ref;
  (void)use;
  return name;
}

// ------------------------------------------------------------ entry point

struct Io {
  std::string interp;  // GLSL qualifiers
  std::optional<std::uint32_t> location;
  std::string builtin;
  bool invariant = false;
};

Io io_of(const std::vector<Attr>& as, Pos pos) {
  Io io;
  for (const auto& a : as) {
    if (a.name == "location") {
      io.location = attr_uint(a);
    } else if (a.name == "builtin") {
      io.builtin = attr_word(a);
    } else if (a.name == "invariant") {
      io.invariant = true;
    } else if (a.name == "interpolate") {
      std::string kind = attr_word(a);
      std::string sampling = a.args.size() > 1 ? attr_word(a, 1) : "";
      if (kind == "flat") {
        io.interp = "flat ";
      } else if (kind == "linear") {
        io.interp = "noperspective ";
      } else if (kind != "perspective") {
        fail(a.pos, fmt::format("unknown interpolation '{}'", kind));
      }
      if (sampling == "centroid") io.interp += "centroid ";
      if (sampling == "sample") io.interp += "sample ";
    } else if (a.name == "blend_src") {
      fail(a.pos, "@blend_src is not supported");
    }
  }
  if (io.location && !io.builtin.empty()) fail(pos, "@location and @builtin together");
  return io;
}

void Translator::entry(const FnDecl& f, Stage stage) {
  std::string fname =
      function(static_cast<std::size_t>(&f - m_.tree.fns.data()), std::vector<std::optional<Val>>(f.params.size()));
  std::string ins, outs, pre;
  std::set<std::uint32_t> in_locs, out_locs;
  auto input = [&](const std::vector<Attr>& as, const Type& t, Pos pos) -> std::string {
    Io io = io_of(as, pos);
    if (!io.builtin.empty()) {
      static const std::map<std::pair<Stage, std::string_view>, std::pair<const char*, Type>> kIn = {
          {{Stage::vertex, "vertex_index"}, {"uint(gl_VertexIndex)", types::scalar(Sc::u32)}},
          {{Stage::vertex, "instance_index"}, {"uint(gl_InstanceIndex)", types::scalar(Sc::u32)}},
          {{Stage::fragment, "position"}, {"gl_FragCoord", types::vec(4, Sc::f32)}},
          {{Stage::fragment, "front_facing"}, {"gl_FrontFacing", types::scalar(Sc::boolean)}},
          {{Stage::fragment, "sample_index"}, {"uint(gl_SampleID)", types::scalar(Sc::u32)}},
          {{Stage::fragment, "sample_mask"}, {"uint(gl_SampleMaskIn[0])", types::scalar(Sc::u32)}}};
      auto it = kIn.find({stage, io.builtin});
      if (it == kIn.end()) fail(pos, fmt::format("@builtin({}) is not an input of this stage", io.builtin));
      if (!(it->second.second == t))
        fail(pos, fmt::format("@builtin({}) must be {}", io.builtin, wname(it->second.second)));
      if (gl_ && io.builtin == "vertex_index") return "uint(gl_VertexID)";
      if (gl_ && io.builtin == "instance_index") {
        // GL's instance number leaves out the first instance; WGSL's counts it.
        draw_parameters_ = true;
        return "uint(gl_InstanceID + gl_BaseInstanceARB)";
      }
      return it->second.first;
    }
    if (!io.location) fail(pos, "entry point inputs need @location or @builtin");
    if (!(t.kind == Kind::scalar || t.kind == Kind::vec) || t.sc == Sc::boolean)
      fail(pos, "inputs must be numeric scalars or vectors");
    if (!in_locs.insert(*io.location).second) fail(pos, fmt::format("location {} used twice", *io.location));
    std::string flat =
        stage == Stage::fragment && t.is_integer() && io.interp.find("flat") == std::string::npos ? "flat " : "";
    std::string n = fmt::format("q_h_in{}", *io.location);
    ins += fmt::format("layout(location = {}) {}{}in {} {};\n", *io.location, stage == Stage::fragment ? io.interp : "",
                       flat, tname(t), n);
    return n;
  };
  std::string args;
  for (const auto& p : f.params) {
    Type t = resolve_type(*p.type);
    std::string a;
    if (t.kind == Kind::strct) {
      const types::StructInfo& s = structs()[t.sid];
      const StructDecl& sd = m_.tree.structs[t.sid];
      a = tname(t) + "(";
      for (std::size_t i = 0; i < s.member_types.size(); ++i)
        a += (i ? ", " : "") + input(sd.members[i].attrs, s.member_types[i], sd.members[i].pos);
      a += ")";
    } else {
      a = input(p.attrs, t, p.pos);
    }
    args += (args.empty() ? "" : ", ") + a;
  }
  std::string body;
  auto output = [&](const std::vector<Attr>& as, const Type& t, Pos pos, const std::string& v) {
    Io io = io_of(as, pos);
    if (!io.builtin.empty()) {
      if (stage == Stage::vertex && io.builtin == "position") {
        if (!(t == types::vec(4, Sc::f32))) fail(pos, "@builtin(position) must be vec4<f32>");
        if (io.invariant) outs += "invariant gl_Position;\n";
        body += fmt::format("  gl_Position = {};\n", v);
        // Row 0 at the top: WGSL's clip y points up, Vulkan's framebuffer y down.
        if (!gl_) body += "  gl_Position.y = -gl_Position.y;\n";
        return;
      }
      if (stage == Stage::fragment && io.builtin == "frag_depth") {
        if (!(t == types::scalar(Sc::f32))) fail(pos, "@builtin(frag_depth) must be f32");
        body += fmt::format("  gl_FragDepth = {};\n", v);
        return;
      }
      if (stage == Stage::fragment && io.builtin == "sample_mask") {
        if (!(t == types::scalar(Sc::u32))) fail(pos, "@builtin(sample_mask) must be u32");
        body += fmt::format("  gl_SampleMask[0] = int({});\n", v);
        return;
      }
      fail(pos, fmt::format("@builtin({}) is not an output of this stage", io.builtin));
    }
    if (!io.location) fail(pos, "entry point outputs need @location or @builtin");
    if (!(t.kind == Kind::scalar || t.kind == Kind::vec) || t.sc == Sc::boolean)
      fail(pos, "outputs must be numeric scalars or vectors");
    if (!out_locs.insert(*io.location).second) fail(pos, fmt::format("location {} used twice", *io.location));
    std::string flat =
        stage == Stage::vertex && t.is_integer() && io.interp.find("flat") == std::string::npos ? "flat " : "";
    std::string n = fmt::format("q_h_out{}", *io.location);
    outs += fmt::format("layout(location = {}) {}{}out {} {};\n", *io.location, stage == Stage::vertex ? io.interp : "",
                        flat, tname(t), n);
    body += fmt::format("  {} = {};\n", n, v);
  };
  Type rt = f.ret ? resolve_type(*f.ret) : Type{};
  if (rt.is_none()) {
    if (stage == Stage::vertex) fail(f.pos, "a vertex entry point must return a position");
    main_out_ = fmt::format("void main() {{\n  {}({});\n}}\n", fname, args);
  } else {
    if (rt.kind == Kind::strct) {
      const types::StructInfo& s = structs()[rt.sid];
      const StructDecl& sd = m_.tree.structs[rt.sid];
      for (std::size_t i = 0; i < s.member_types.size(); ++i)
        output(sd.members[i].attrs, s.member_types[i], sd.members[i].pos, "q_h_r." + s.member_glsl[i]);
    } else {
      output(f.ret_attrs, rt, f.ret->pos, "q_h_r");
    }
    if (stage == Stage::vertex && body.find("gl_Position") == std::string::npos)
      fail(f.pos, "a vertex entry point must return @builtin(position)");
    main_out_ = fmt::format("void main() {{\n  {} q_h_r = {}({});\n{}}}\n", tname(rt), fname, args, body);
  }
  globals_out_ = ins + outs + globals_out_;
}

GlslShader Translator::run(std::string_view name) {
  const FnDecl* f = nullptr;
  for (const auto& fn : m_.tree.fns) {
    if (fn.name == name) f = &fn;
  }
  if (!f) fail(Pos{0, 0}, fmt::format("no entry point named '{}'", name));
  if (find_attr(f->attrs, "vertex")) {
    stage_ = Stage::vertex;
  } else if (find_attr(f->attrs, "fragment")) {
    stage_ = Stage::fragment;
  } else if (find_attr(f->attrs, "compute")) {
    fail(f->pos, "compute entry points are not supported");
  } else {
    fail(f->pos, fmt::format("'{}' is not an entry point", name));
  }
  entry(*f, stage_);
  GlslShader out;
  out.stage = stage_;
  out.target = o_.target;
  out.text = gl_ ? "#version 450 core\n" : "#version 450\n";
  if (samplerless_) out.text += "#extension GL_EXT_samplerless_texture_functions : require\n";
  if (draw_parameters_) out.text += "#extension GL_ARB_shader_draw_parameters : require\n";
  out.text += "\n" + structs_out_;
  if (!helpers_out_.empty()) out.text += helpers_out_;
  out.text += globals_out_ + "\n" + protos_out_ + "\n" + fns_out_ + main_out_;
  std::sort(bindings_.begin(), bindings_.end(), [](const Binding& a, const Binding& b) {
    return a.group != b.group ? a.group < b.group : a.binding < b.binding;
  });
  out.bindings = bindings_;
  out.push_constant_size = push_size_;
  out.push_constant_block = push_block_;
  out.combined = combined_;
  return out;
}

}  // namespace

// --------------------------------------------------------------- the API

quorl::Result<ParsedModule> parse(std::string_view text) {
  auto tree = parse_tree(text);
  if (!tree) return std::move(tree).take_error();
  auto m = std::make_shared<Module>();
  m->tree = std::move(tree.value());
  ParsedModule out;
  try {
    for (const auto& d : m->tree.order) {
      std::string name;
      Pos pos;
      switch (d.kind) {
        case DeclKind::struct_:
          name = m->tree.structs[d.index].name;
          pos = m->tree.structs[d.index].pos;
          break;
        case DeclKind::var:
          name = m->tree.vars[d.index].name;
          pos = m->tree.vars[d.index].pos;
          break;
        case DeclKind::constant:
          name = m->tree.consts[d.index].name;
          pos = m->tree.consts[d.index].pos;
          break;
        case DeclKind::alias:
          name = m->tree.aliases[d.index].name;
          pos = m->tree.aliases[d.index].pos;
          break;
        case DeclKind::fn:
          name = m->tree.fns[d.index].name;
          pos = m->tree.fns[d.index].pos;
          break;
      }
      if (scalar_name(name) || name == "array" || name == "ptr" || name == "sampler" || name.starts_with("texture_"))
        fail(pos, fmt::format("'{}' names a built-in type", name));
      if (!m->names.emplace(name, d).second) fail(pos, fmt::format("'{}' is declared twice", name));
    }
    for (const auto& s : m->tree.structs) {
      types::StructInfo info;
      info.name = s.name;
      info.glsl = mangle(s.name);
      std::set<std::string> seen;
      for (const auto& mem : s.members) {
        if (!seen.insert(mem.name).second) fail(mem.pos, fmt::format("member '{}' is declared twice", mem.name));
        info.member_names.push_back(mem.name);
        info.member_glsl.push_back(mangle(mem.name));
        const Attr* al = find_attr(mem.attrs, "align");
        const Attr* sz = find_attr(mem.attrs, "size");
        std::uint32_t a = al ? attr_uint(*al) : 0;
        if (al && (a == 0 || (a & (a - 1)) != 0)) fail(al->pos, "@align needs a power of two");
        info.align_attr.push_back(a);
        info.size_attr.push_back(sz ? attr_uint(*sz) : 0);
      }
      if (s.members.empty()) fail(s.pos, "a struct needs members");
      m->structs.push_back(std::move(info));
    }
    Translator t(*m, GlslOptions{});
    for (std::size_t i = 0; i < m->tree.structs.size(); ++i) {
      const StructDecl& s = m->tree.structs[i];
      for (std::size_t k = 0; k < s.members.size(); ++k) {
        Type mt = t.resolve_type(*s.members[k].type);
        if (mt.kind == Kind::ptr || mt.kind == Kind::texture || mt.kind == Kind::sampler)
          fail(s.members[k].pos, "struct members cannot have this type");
        if (has_runtime_array(mt) && k + 1 != s.members.size())
          fail(s.members[k].pos, "a runtime-sized array must be the last member");
        if (mt.kind == Kind::strct && mt.sid >= static_cast<int>(i)) {
          // Structs may only contain structs declared before them in
          // effect; a cycle would have no size.
          if (mt.sid == static_cast<int>(i)) fail(s.members[k].pos, "a struct cannot contain itself");
        }
        m->structs[i].member_types.push_back(mt);
        const types::StructInfo& si = m->structs[i];
        if (si.size_attr[k] && si.size_attr[k] < 4) fail(s.members[k].pos, "@size is too small");
      }
    }
    // Struct cycles through later declarations.
    for (std::size_t i = 0; i < m->structs.size(); ++i) {
      std::vector<int> stack{static_cast<int>(i)};
      std::set<int> seen;
      while (!stack.empty()) {
        int s = stack.back();
        stack.pop_back();
        for (const auto& mt : m->structs[s].member_types) {
          const Type* e = &mt;
          while (e->kind == Kind::array) e = e->elem.get();
          if (e->kind != Kind::strct) continue;
          if (e->sid == static_cast<int>(i)) fail(m->tree.structs[i].pos, "a struct cannot contain itself");
          if (seen.insert(e->sid).second) stack.push_back(e->sid);
        }
      }
    }
    // Module constants and variable types are checked once here; function
    // bodies when an entry point reaches them.
    for (const auto& c : m->tree.consts) {
      Expr use;
      use.kind = ExprKind::ident;
      use.pos = c.pos;
      use.name = c.name;
      t.check_value(use);
    }
    for (const auto& v : m->tree.vars) {
      if (v.type) t.resolve_type(*v.type);
    }
    for (const auto& f : m->tree.fns) {
      if (find_attr(f.attrs, "vertex")) out.entry_points.push_back({f.name, Stage::vertex});
      if (find_attr(f.attrs, "fragment")) out.entry_points.push_back({f.name, Stage::fragment});
    }
  } catch (const Failure& f) {
    return error_at(f.pos, f.message);
  }
  out.module = std::move(m);
  return out;
}

quorl::Result<GlslShader> to_glsl(const ParsedModule& module, std::string_view entry_point,
                                  const GlslOptions& options) {
  if (!module.module) return quorl::err("no module");
  try {
    Translator t(*module.module, options);
    return t.run(entry_point);
  } catch (const Failure& f) {
    if (f.pos.line == 0) return quorl::err(f.message);
    return error_at(f.pos, f.message);
  }
}

quorl::Result<GlslShader> translate(std::string_view text, std::string_view entry_point, const GlslOptions& options) {
  auto m = parse(text);
  if (!m) return std::move(m).take_error();
  return to_glsl(m.value(), entry_point, options);
}

}  // namespace quorl_gpu::wgsl
