#include "quorl_gpu/src/wgsl/types.hpp"

#include <fmt/format.h>

namespace quorl_gpu::wgsl::types {

bool Type::operator==(const Type& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::none: return true;
    case Kind::scalar: return sc == o.sc;
    case Kind::vec: return sc == o.sc && n == o.n;
    case Kind::mat: return sc == o.sc && n == o.n && m == o.m;
    case Kind::array: return count == o.count && *elem == *o.elem;
    case Kind::strct: return sid == o.sid;
    case Kind::ptr: return space == o.space && writable == o.writable && *elem == *o.elem;
    case Kind::texture: return tex == o.tex && sc == o.sc;
    case Kind::sampler: return comparison == o.comparison;
  }
  return false;
}

bool Type::is_abstract() const {
  if (kind == Kind::array) return elem->is_abstract();
  return (kind == Kind::scalar || kind == Kind::vec || kind == Kind::mat) && (sc == Sc::aint || sc == Sc::afloat);
}

bool Type::is_integer() const {
  return (kind == Kind::scalar || kind == Kind::vec) && (sc == Sc::i32 || sc == Sc::u32 || sc == Sc::aint);
}

bool Type::is_float() const {
  return (kind == Kind::scalar || kind == Kind::vec || kind == Kind::mat) && (sc == Sc::f32 || sc == Sc::afloat);
}

bool Type::is_bool() const { return (kind == Kind::scalar || kind == Kind::vec) && sc == Sc::boolean; }

Type scalar(Sc s) {
  Type t;
  t.kind = Kind::scalar;
  t.sc = s;
  return t;
}

Type vec(int n, Sc s) {
  Type t;
  t.kind = Kind::vec;
  t.sc = s;
  t.n = n;
  return t;
}

Type mat(int c, int r) {
  Type t;
  t.kind = Kind::mat;
  t.sc = Sc::f32;
  t.n = c;
  t.m = r;
  return t;
}

Type array(const Type& e, std::uint32_t count) {
  Type t;
  t.kind = Kind::array;
  t.elem = std::make_shared<Type>(e);
  t.count = count;
  return t;
}

Type ptr(const std::string& space, const Type& e, bool writable) {
  Type t;
  t.kind = Kind::ptr;
  t.elem = std::make_shared<Type>(e);
  t.space = space;
  t.writable = writable;
  return t;
}

Type with_scalar(const Type& t, Sc s) {
  Type r = t;
  if (r.kind == Kind::array) {
    r.elem = std::make_shared<Type>(with_scalar(*t.elem, s));
  } else {
    r.sc = s;
  }
  return r;
}

namespace {

std::uint32_t round_up(std::uint32_t a, std::uint32_t v) { return a == 0 ? v : (v + a - 1) / a * a; }

}  // namespace

std::vector<std::uint32_t> member_offsets(const StructInfo& s, Rule rule, const std::vector<StructInfo>& structs) {
  std::vector<std::uint32_t> out;
  std::uint32_t off = 0;
  for (std::size_t i = 0; i < s.member_types.size(); ++i) {
    Layout l = layout(s.member_types[i], rule, structs);
    std::uint32_t align = l.align;
    std::uint32_t size = l.size;
    if (rule == Rule::wgsl) {
      if (s.align_attr[i]) align = s.align_attr[i];
      if (s.size_attr[i]) size = s.size_attr[i];
    }
    off = round_up(align, off);
    out.push_back(off);
    off += size;
  }
  return out;
}

Layout layout(const Type& t, Rule rule, const std::vector<StructInfo>& structs) {
  Layout l;
  switch (t.kind) {
    case Kind::scalar:
      if (t.sc == Sc::boolean) return l;
      l.align = l.size = 4;
      l.shape = "s";
      return l;
    case Kind::vec:
      if (t.sc == Sc::boolean) return l;
      l.align = t.n == 2 ? 8 : 16;
      l.size = 4u * t.n;
      l.shape = fmt::format("v{}", t.n);
      return l;
    case Kind::mat: {
      Layout col = layout(vec(t.m, Sc::f32), rule, structs);
      std::uint32_t stride = rule == Rule::std140 ? 16 : col.align;
      l.align = rule == Rule::std140 ? 16 : col.align;
      l.size = stride * t.n;
      l.shape = fmt::format("m{}x{}/{}", t.n, t.m, stride);
      return l;
    }
    case Kind::array: {
      Layout e = layout(*t.elem, rule, structs);
      if (e.size == 0) return Layout{};
      std::uint32_t align = rule == Rule::std140 ? round_up(16, e.align) : e.align;
      std::uint32_t stride = round_up(align, e.size);
      l.align = align;
      l.size = stride * (t.count ? t.count : 1);
      l.shape = fmt::format("a{}/{}[{}]", t.count, stride, e.shape);
      return l;
    }
    case Kind::strct: {
      const StructInfo& s = structs[t.sid];
      std::vector<std::uint32_t> offs = member_offsets(s, rule, structs);
      std::uint32_t align = 0;
      std::uint32_t end = 0;
      l.shape = "{";
      for (std::size_t i = 0; i < s.member_types.size(); ++i) {
        Layout m = layout(s.member_types[i], rule, structs);
        if (m.size == 0) return Layout{};
        std::uint32_t ma = m.align;
        std::uint32_t ms = m.size;
        if (rule == Rule::wgsl) {
          if (s.align_attr[i]) ma = s.align_attr[i];
          if (s.size_attr[i]) ms = s.size_attr[i];
        }
        align = std::max(align, ma);
        end = offs[i] + ms;
        l.shape += fmt::format("{}:{},", offs[i], m.shape);
      }
      if (rule == Rule::std140) align = round_up(16, align);
      l.align = align;
      l.size = round_up(align, end);
      l.shape += fmt::format("}}{}", l.size);
      return l;
    }
    default: return l;
  }
}

namespace {

const char* sc_wgsl(Sc s) {
  switch (s) {
    case Sc::boolean: return "bool";
    case Sc::i32: return "i32";
    case Sc::u32: return "u32";
    case Sc::f32: return "f32";
    case Sc::aint: return "abstract-int";
    case Sc::afloat: return "abstract-float";
    default: return "?";
  }
}

}  // namespace

std::string wgsl_name(const Type& t, const std::vector<StructInfo>& structs) {
  switch (t.kind) {
    case Kind::scalar: return sc_wgsl(t.sc);
    case Kind::vec: return fmt::format("vec{}<{}>", t.n, sc_wgsl(t.sc));
    case Kind::mat: return fmt::format("mat{}x{}<f32>", t.n, t.m);
    case Kind::array:
      if (t.count == 0) return fmt::format("array<{}>", wgsl_name(*t.elem, structs));
      return fmt::format("array<{}, {}>", wgsl_name(*t.elem, structs), t.count);
    case Kind::strct: return structs[t.sid].name;
    case Kind::ptr: return fmt::format("ptr<{}, {}>", t.space, wgsl_name(*t.elem, structs));
    case Kind::texture: return "texture";
    case Kind::sampler: return t.comparison ? "sampler_comparison" : "sampler";
    default: return "void";
  }
}

std::string glsl_name(const Type& t, const std::vector<StructInfo>& structs) {
  static constexpr const char* kPrefix[] = {"", "b", "i", "u", "", "i", ""};
  switch (t.kind) {
    case Kind::scalar:
      switch (t.sc) {
        case Sc::boolean: return "bool";
        case Sc::i32:
        case Sc::aint: return "int";
        case Sc::u32: return "uint";
        default: return "float";
      }
    case Kind::vec: return fmt::format("{}vec{}", kPrefix[static_cast<int>(t.sc)], t.n);
    case Kind::mat: return t.n == t.m ? fmt::format("mat{}", t.n) : fmt::format("mat{}x{}", t.n, t.m);
    case Kind::array: {
      // Arrays of arrays list the outer length first.
      std::string dims;
      const Type* e = &t;
      while (e->kind == Kind::array) {
        dims += e->count ? fmt::format("[{}]", e->count) : "[]";
        e = e->elem.get();
      }
      return glsl_name(*e, structs) + dims;
    }
    case Kind::strct: return structs[t.sid].glsl;
    case Kind::texture: {
      const char* p = t.sc == Sc::i32 ? "i" : t.sc == Sc::u32 ? "u" : "";
      switch (t.tex) {
        case Tex::t2d:
        case Tex::depth2d: return fmt::format("{}texture2D", p);
        case Tex::t2d_array:
        case Tex::depth2d_array: return fmt::format("{}texture2DArray", p);
        case Tex::t3d: return fmt::format("{}texture3D", p);
        case Tex::cube:
        case Tex::depth_cube: return fmt::format("{}textureCube", p);
        case Tex::ms2d:
        case Tex::depth_ms2d: return fmt::format("{}texture2DMS", p);
      }
      return "texture2D";
    }
    case Kind::sampler: return t.comparison ? "samplerShadow" : "sampler";
    default: return "void";
  }
}

}  // namespace quorl_gpu::wgsl::types
