#include "quorl_gx/src/shader/generate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "quorl_gx/src/shader/fragment.hpp"
#include "quorl_gx/src/shader/uniforms.hpp"

namespace quorl_gx::shader {

namespace {

using u32 = std::uint32_t;

constexpr u32 kUnbound = 255;
constexpr const char* kBuf = "p: ptr<storage, array<u32>>";

bool has(u32 mask, u32 n) { return n < 32 && (mask >> n & 1) != 0; }

template <class... Args>
void put(std::string& out, fmt::format_string<Args...> f, Args&&... args) {
  fmt::format_to(std::back_inserter(out), f, std::forward<Args>(args)...);
}

const char* vec_f(u32 n) {
  static constexpr const char* kNames[] = {"f32", "f32", "vec2f", "vec3f", "vec4f"};
  return kNames[n];
}
const char* vec_u(u32 n) {
  static constexpr const char* kNames[] = {"u32", "u32", "vec2u", "vec3u", "vec4u"};
  return kNames[n];
}
const char* vec_i(u32 n) {
  static constexpr const char* kNames[] = {"i32", "i32", "vec2i", "vec3i", "vec4i"};
  return kNames[n];
}

// The fixed helper text: byte-addressed loads from the storage buffers, the
// console's vertex component and colour formats, and the 8-bit register wrap.
std::string build_library() {
  std::string s;
  s += R"(fn bswap32(v: u32, le: bool) -> u32 {
    if (le) { return v; }
    return ((v & 0xFFu) << 24u) | ((v & 0xFF00u) << 8u) | ((v >> 8u) & 0xFF00u) | (v >> 24u);
}
fn bswap16(v: u32, le: bool) -> u32 {
    if (le) { return v; }
    return ((v & 0xFFu) << 8u) | ((v >> 8u) & 0xFFu);
}
fn load_word(p: ptr<storage, array<u32>>, word_idx: u32) -> u32 {
    if (word_idx < arrayLength(p)) { return p[word_idx]; }
    return 0u;
}
fn load_u8(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    return (load_word(p, byte_off >> 2u) >> ((byte_off & 3u) * 8u)) & 0xFFu;
}
fn load_u32_raw(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    let sh = (byte_off & 3u) * 8u;
    let lo = load_word(p, byte_off >> 2u);
    if (sh == 0u) { return lo; }
    let hi = load_word(p, (byte_off >> 2u) + 1u);
    return (lo >> sh) | (hi << (32u - sh));
}
fn load_u16(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    return bswap16(load_u32_raw(p, byte_off) & 0xFFFFu, le);
}
fn load_u24(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    let raw = load_u32_raw(p, byte_off) & 0xFFFFFFu;
    if (le) { return raw; }
    return ((raw & 0xFFu) << 16u) | (raw & 0xFF00u) | (raw >> 16u);
}
fn load_u32(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    return bswap32(load_u32_raw(p, byte_off), le);
}
fn load_f32(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> f32 {
    return bitcast<f32>(load_u32(p, byte_off, le));
}
)";
  // Raw fetches of 1..4 consecutive values.
  for (u32 n = 1; n <= 4; ++n) {
    std::string u8s, u16s, f32s;
    for (u32 i = 0; i < n; ++i) {
      const char* sep = i == 0 ? "" : ", ";
      u8s += fmt::format("{}load_u8(p, byte_off + {}u)", sep, i);
      u16s += fmt::format("{}load_u16(p, byte_off + {}u, le)", sep, 2 * i);
      f32s += fmt::format("{}load_f32(p, byte_off + {}u, le)", sep, 4 * i);
    }
    auto wrap = [n](const char* type, const std::string& body) {
      return n == 1 ? body : fmt::format("{}({})", type, body);
    };
    put(s, "fn raw_fetch_u8_{}({}, byte_off: u32) -> {} {{\n    return {};\n}}\n", n, kBuf, vec_u(n),
        wrap(vec_u(n), u8s));
    put(s, "fn raw_fetch_u16_{}({}, byte_off: u32, le: bool) -> {} {{\n    return {};\n}}\n", n, kBuf, vec_u(n),
        wrap(vec_u(n), u16s));
    put(s, "fn raw_fetch_f32_{}({}, byte_off: u32, le: bool) -> {} {{\n    return {};\n}}\n", n, kBuf, vec_f(n),
        wrap(vec_f(n), f32s));
  }
  // Fixed-point fetches: the raw values (sign-extended for the signed
  // types) divided by 2 to the power frac.
  for (u32 n = 1; n <= 4; ++n) {
    const std::string shift8 = n == 1 ? "24u" : fmt::format("{}(24u)", vec_u(n));
    const std::string shift16 = n == 1 ? "16u" : fmt::format("{}(16u)", vec_u(n));
    put(s,
        "fn fetch_u8_{0}({1}, byte_off: u32, frac: u32, le: bool) -> {2} {{\n"
        "    return {2}(raw_fetch_u8_{0}(p, byte_off)) / exp2(f32(frac));\n}}\n",
        n, kBuf, vec_f(n));
    put(s,
        "fn fetch_s8_{0}({1}, byte_off: u32, frac: u32, le: bool) -> {2} {{\n"
        "    return {2}(bitcast<{3}>(raw_fetch_u8_{0}(p, byte_off) << {4}) >> {4}) / exp2(f32(frac));\n}}\n",
        n, kBuf, vec_f(n), vec_i(n), shift8);
    put(s,
        "fn fetch_u16_{0}({1}, byte_off: u32, frac: u32, le: bool) -> {2} {{\n"
        "    return {2}(raw_fetch_u16_{0}(p, byte_off, le)) / exp2(f32(frac));\n}}\n",
        n, kBuf, vec_f(n));
    put(s,
        "fn fetch_s16_{0}({1}, byte_off: u32, frac: u32, le: bool) -> {2} {{\n"
        "    return {2}(bitcast<{3}>(raw_fetch_u16_{0}(p, byte_off, le) << {4}) >> {4}) / exp2(f32(frac));\n}}\n",
        n, kBuf, vec_f(n), vec_i(n), shift16);
    put(s,
        "fn fetch_f32_{0}({1}, byte_off: u32, le: bool) -> {2} {{\n    return raw_fetch_f32_{0}(p, byte_off, "
        "le);\n}}\n",
        n, kBuf, vec_f(n));
  }
  s += R"(fn fetch_rgb565(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    let v = load_u16(p, byte_off, le);
    return vec4f(f32((v >> 11u) & 31u) / 31.0, f32((v >> 5u) & 63u) / 63.0, f32(v & 31u) / 31.0, 1.0);
}
fn fetch_rgb8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(vec3f(raw_fetch_u8_3(p, byte_off)) / 255.0, 1.0);
}
fn fetch_rgbx8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(vec3f(raw_fetch_u8_3(p, byte_off)) / 255.0, 1.0);
}
fn fetch_rgba4(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    let v = load_u16(p, byte_off, le);
    return vec4f(vec4u(v >> 12u, v >> 8u, v >> 4u, v) & vec4u(15u)) / 15.0;
}
fn fetch_rgba6(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    let v = load_u24(p, byte_off, le);
    return vec4f(vec4u(v >> 18u, v >> 12u, v >> 6u, v) & vec4u(63u)) / 63.0;
}
fn fetch_rgba8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(raw_fetch_u8_4(p, byte_off)) / 255.0;
}
fn tev_overflow_f32(in: f32) -> f32 {
    let s = in * 255.0;
    return (s - floor(s / 256.0) * 256.0) / 255.0;
}
fn tev_overflow_vec3f(in: vec3f) -> vec3f {
    let s = in * 255.0;
    return (s - floor(s / 256.0) * 256.0) / 255.0;
}
fn tev_overflow_vec4f(in: vec4f) -> vec4f {
    let s = in * 255.0;
    return (s - floor(s / 256.0) * 256.0) / 255.0;
}
)";
  return s;
}

const std::string& library() {
  static const std::string kText = build_library();
  return kText;
}

const char* attr_name(u32 a) {
  static constexpr const char* kNames[] = {
      "in_pnmtxidx",   "in_texmtxidx0", "in_texmtxidx1", "in_texmtxidx2", "in_texmtxidx3", "in_texmtxidx4",
      "in_texmtxidx5", "in_texmtxidx6", "in_texmtxidx7", "in_pos",        "in_nrm",        "in_clr0",
      "in_clr1",       "in_tex0_uv",    "in_tex1_uv",    "in_tex2_uv",    "in_tex3_uv",    "in_tex4_uv",
      "in_tex5_uv",    "in_tex6_uv",    "in_tex7_uv"};
  return kNames[a];
}

class VertexGen {
 public:
  VertexGen(const PipelineConfig& c, const UniformLayout& l) : c_(c), l_(l) {}

  quorl::Result<void> run(std::string& out);

 private:
  bool present(u32 a) const { return c_.attrs[a].attr_type != 0; }
  const char* buf(u32 a) const { return c_.attrs[a].attr_type == 1 ? "vbuf" : "abuf"; }
  const char* tf(bool b) const { return b ? "true" : "false"; }

  // Byte address of attribute a for the vertex number `vertex`; `index_add`
  // moves an index within the vertex, `extra` the place in the element.
  std::string address(u32 a, const std::string& vertex, u32 index_add = 0, u32 extra = 0) const {
    const AttrConfig& ac = c_.attrs[a];
    if (ac.attr_type == 1)
      return fmt::format("imm.vtx_start + {} * {}u + {}u", vertex, c_.vertex_stride, u32(ac.offset) + extra);
    const std::string idx_addr =
        fmt::format("imm.vtx_start + {} * {}u + {}u", vertex, c_.vertex_stride, u32(ac.offset) + index_add);
    const std::string index = ac.attr_type == 2 ? fmt::format("raw_fetch_u8_1(&vbuf, {})", idx_addr)
                                                : fmt::format("raw_fetch_u16_1(&vbuf, {}, false)", idx_addr);
    return fmt::format("imm.array_start{}.{} + {} * {}u + {}u", (a - 9) / 4, "xyzw"[(a - 9) % 4], index, ac.stride,
                       extra);
  }

  // A vector attribute (position, normal, texture coordinate) of `cnt`
  // components at `addr`.
  quorl::Result<std::string> vector_value(u32 a, u32 cnt, const std::string& addr) const {
    const AttrConfig& ac = c_.attrs[a];
    const std::string b = buf(a);
    const char* le = tf(ac.le);
    switch (ac.comp_type) {
      case 0: return fmt::format("fetch_u8_{}(&{}, {}, {}, {})", cnt, b, addr, ac.frac, le);
      case 1: return fmt::format("fetch_s8_{}(&{}, {}, {}, {})", cnt, b, addr, ac.frac, le);
      case 2:
      case 3: {
        const char* sign = ac.comp_type == 2 ? "u" : "s";
        if (cnt == 1 || cnt == 4)
          return fmt::format("fetch_{}16_{}(&{}, {}, {}u, {})", sign, cnt, b, addr, ac.frac, le);
        std::string s = fmt::format("{}(", vec_f(cnt));
        for (u32 i = 0; i < cnt; ++i)
          put(s, "{}fetch_{}16_1(&{}, {} + {}u, {}u, {})", i ? ", " : "", sign, b, addr, 2 * i, ac.frac, le);
        return s + ")";
      }
      case 4: return fmt::format("fetch_f32_{}(&{}, {}, {})", cnt, b, addr, le);
      case 5: return fmt::format("unpack4x8unorm(load_u32_raw(&{}, {}))", b, addr);
      default: return quorl::err(fmt::format("fetch_attr: Unimplemented {}", ac.comp_type));
    }
  }

  quorl::Result<std::string> value(u32 a, const std::string& vertex) const {
    const AttrConfig& ac = c_.attrs[a];
    if (a <= 8) {
      if (ac.attr_type != 1) return quorl::err(fmt::format("fetch_attr: Unimplemented {}", ac.attr_type));
      const std::string raw = fmt::format("raw_fetch_u8_1(&{}, {})", buf(a), address(a, vertex));
      if (a == 0 && !c_.palette) return "(" + raw + " / 3u)";
      return raw;
    }
    if (a == 11 || a == 12) {
      static constexpr const char* kFetch[] = {"fetch_rgb565", "fetch_rgb8",  "fetch_rgbx8",
                                               "fetch_rgba4",  "fetch_rgba6", "fetch_rgba8"};
      if (ac.comp_type > 5) return quorl::err(fmt::format("fetch_color_attr: Unimplemented {}", ac.comp_type));
      return fmt::format("{}(&{}, {}, {})", kFetch[ac.comp_type], buf(a), address(a, vertex), tf(ac.le));
    }
    u32 cnt = ac.cnt;
    if (a == 10) cnt = 3;
    cnt = std::clamp<u32>(cnt, 1, 4);
    auto v = vector_value(a, cnt, address(a, vertex));
    if (!v) return v;
    if (a == 9 && cnt == 2) return fmt::format("vec3f({}, 0.0)", *v);
    if (a >= 13 && cnt == 1) return fmt::format("vec2f({}, 0.0)", *v);
    return v;
  }

  // The binormal (j 1) or tangent (j 2) of a normal with nine components.
  quorl::Result<std::string> nbt(u32 j) const {
    const AttrConfig& ac = c_.attrs[10];
    if (ac.attr_type == 0 || ac.cnt != 9) return std::string("vec3f(0.0)");
    if (ac.comp_type > 4) return quorl::err(fmt::format("comp_type_size: Unsupported component type {}", ac.comp_type));
    static constexpr u32 kSize[] = {1, 1, 2, 2, 4};
    const u32 extra = j * 3 * kSize[ac.comp_type];
    u32 index_add = 0;
    if (ac.nbt3) index_add = ac.attr_type == 3 ? 2 * j : j;
    return vector_value(10, 3, address(10, vertex_, index_add, extra));
  }

  std::string normal() const { return present(10) ? "in_nrm" : "vec3f(1.0, 0.0, 0.0)"; }
  std::string color(u32 i) const { return present(11 + i) ? fmt::format("in_clr{}", i) : "vec4f(0.0, 0.0, 0.0, 0.0)"; }
  std::string nrm_mtx() const { return c_.palette ? "pal_nrm" : "ubuf.nrm_mtx[in_pnmtxidx]"; }

  quorl::Result<void> line_setup(std::string& b);
  void position(std::string& b);
  void channel(std::string& b, u32 i, u32 part);
  quorl::Result<void> texcoord(std::string& b, u32 k);

  const PipelineConfig& c_;
  const UniformLayout& l_;
  std::string vertex_ = "vidx";
};

quorl::Result<void> VertexGen::line_setup(std::string& b) {
  if (!present(9)) return quorl::err("unmapped vtx attr 9");
  auto at = [&](u32 a, const std::string& v) -> quorl::Result<std::string> {
    if (a == 0 && !present(0)) return std::string("imm.current_pnmtx");
    return value(a, v);
  };
  if (c_.line_mode == 3) {
    b += "    let in_vidx = iidx;\n";
    auto pos = at(9, "in_vidx");
    auto mtx = at(0, "in_vidx");
    if (!pos) return std::move(pos).take_error();
    if (!mtx) return std::move(mtx).take_error();
    put(b, "    let in_pos = {};\n    let in_pnmtxidx = {};\n", *pos, *mtx);
    b += "    let mv_pos = vec4f(in_pos, 1.0) * ubuf.postex_mtx[in_pnmtxidx];\n";
    return {};
  }
  const u32 step = c_.line_mode == 1 ? 2 : 1;
  put(b, "    let use_b = vidx >= 2u;\n    let vidx_a = iidx * {}u;\n    let vidx_b = vidx_a + 1u;\n", step);
  b += "    let in_vidx = select(vidx_a, vidx_b, use_b);\n";
  for (const char* end : {"a", "b"}) {
    const std::string v = fmt::format("vidx_{}", end);
    auto pos = at(9, v);
    auto mtx = at(0, v);
    if (!pos) return std::move(pos).take_error();
    if (!mtx) return std::move(mtx).take_error();
    put(b, "    let pos_{0} = {1};\n    let pnmtxidx_{0} = {2};\n", end, *pos, *mtx);
  }
  b += "    let in_pos = select(pos_a, pos_b, use_b);\n";
  b += "    let in_pnmtxidx = select(pnmtxidx_a, pnmtxidx_b, use_b);\n";
  b += "    let mv_pos_a = vec4f(pos_a, 1.0) * ubuf.postex_mtx[pnmtxidx_a];\n";
  b += "    let mv_pos_b = vec4f(pos_b, 1.0) * ubuf.postex_mtx[pnmtxidx_b];\n";
  b += "    let mv_pos = select(mv_pos_a, mv_pos_b, use_b);\n";
  return {};
}

void VertexGen::position(std::string& b) {
  if (c_.palette) {
    b += "    let pal_b = imm._pad + in_pnmtxidx * 24u;\n";
    for (const char* name : {"pal_pos", "pal_nrm"}) {
      const u32 first = name[4] == 'p' ? 0 : 12;
      put(b, "    let {} = mat3x4f(", name);
      for (u32 row = 0; row < 3; ++row) {
        const u32 n = first + 4 * row;
        put(b, "{}bitcast<vec4f>(vec4u(abuf[pal_b + {}u], abuf[pal_b + {}u], abuf[pal_b + {}u], abuf[pal_b + {}u]))",
            row ? ", " : "", n, n + 1, n + 2, n + 3);
      }
      b += ");\n";
    }
    b += "    let mv_pos = vec4f(in_pos, 1.0) * pal_pos;\n";
    b += "    out.pos = vec4f(mv_pos, 1.0) * ubuf.proj;\n";
    return;
  }
  switch (c_.line_mode) {
    case 0:
      b += "    let mv_pos = vec4f(in_pos, 1.0) * ubuf.postex_mtx[in_pnmtxidx];\n";
      b += "    out.pos = vec4f(mv_pos, 1.0) * ubuf.proj;\n";
      return;
    case 3:
      b += R"(    let clip = vec4f(mv_pos, 1.0) * ubuf.proj;
    let viewport_scale = ubuf.render_viewport_size / max(ubuf.logical_viewport_size, vec2f(1.0));
    let point_size = ubuf.line_width * min(viewport_scale.x, viewport_scale.y);
    let x_sign = select(-1.0, 1.0, (vidx & 1u) == 1u);
    let y_sign = select(-1.0, 1.0, vidx >= 2u);
    let offset_px = vec2f(x_sign, y_sign) * point_size / 2.0;
    let offset_ndc = offset_px * 2.0 / ubuf.render_viewport_size;
    out.pos = vec4f(clip.xy + offset_ndc * clip.w, clip.zw);
)";
      return;
    default:
      b += R"(    let clip_a = vec4f(mv_pos_a, 1.0) * ubuf.proj;
    let clip_b = vec4f(mv_pos_b, 1.0) * ubuf.proj;
    let ndc_a = clip_a.xy / clip_a.w;
    let ndc_b = clip_b.xy / clip_b.w;
    let delta_px = (ndc_b - ndc_a) / 2.0 * ubuf.render_viewport_size;
    let dir_px = select(vec2f(1.0, 0.0), normalize(delta_px), dot(delta_px, delta_px) > 1e-10);
    let perp_px = vec2f(-dir_px.y, dir_px.x);
    let viewport_scale = ubuf.render_viewport_size / max(ubuf.logical_viewport_size, vec2f(1.0));
    let width = ubuf.line_width * min(viewport_scale.x, viewport_scale.y);
    let offset_px = perp_px * width / 2.0 * select(-1.0, 1.0, (vidx & 1u) == 1u);
    let offset_ndc = offset_px * 2.0 / ubuf.render_viewport_size;
    let clip_base = select(clip_a, clip_b, use_b);
    out.pos = vec4f(clip_base.xy + offset_ndc * clip_base.w, clip_base.zw);
)";
      return;
  }
}

// Part 0 is the colour of channel i, part 1 its alpha.
void VertexGen::channel(std::string& b, u32 i, u32 part) {
  const ColorChannelConfig& ch = c_.channels[2 * part + i];
  const std::string target = fmt::format("out.cc{}", i);
  const char* suffix = part ? ".a" : "";
  const std::string prefix = fmt::format("cc{}{}", i, part ? "a" : "");
  const std::string material = ch.mat_src == 0 ? fmt::format("ubuf.{}_mat", prefix) : color(i);
  if (!ch.lighting_enabled) {
    put(b, "    {}{} = {}{};\n", target, suffix, material, suffix);
    return;
  }
  const std::string ambient = ch.amb_src == 0 ? fmt::format("ubuf.{}_amb", prefix) : color(i);
  put(b, "    {{\n        var lighting = {};\n", ambient);
  put(b, "        for (var n = 0u; n < 8u; n++) {{\n");
  put(b, "            if ((ubuf.lightState{}{} & (1u << n)) == 0u) {{ continue; }}\n", i, part ? "a" : "");
  b += "            let light = ubuf.lights[n];\n";
  b += "            var ldir = light.pos - mv_pos;\n";
  b += "            let dist2 = dot(ldir, ldir);\n";
  b += "            let dist = sqrt(dist2);\n";
  b += "            ldir = ldir / dist;\n";
  switch (ch.attn_fn) {
    case 0:
      b += "            var attn = select(0.0, max(0.0, dot(mv_nrm, light.dir)), dot(mv_nrm, ldir) >= 0.0);\n";
      b += "            let cos_attn = dot(light.cos_att, vec3f(1.0, attn, attn * attn));\n";
      put(b, "            let dist_attn = max(0.0, dot({}, vec3f(1.0, attn, attn * attn)));\n",
          ch.diff_fn == 0 ? "light.dist_att" : "normalize(light.dist_att)");
      b += "            attn = max(0.0, cos_attn / dist_attn);\n";
      break;
    case 1:
      b += "            let cosine = max(0.0, dot(ldir, light.dir));\n";
      b += "            let cos_attn = dot(light.cos_att, vec3f(1.0, cosine, cosine * cosine));\n";
      b += "            let dist_attn = dot(light.dist_att, vec3f(1.0, dist, dist2));\n";
      b += "            let attn = max(0.0, cos_attn / dist_attn);\n";
      break;
    default: b += "            let attn = 1.0;\n"; break;
  }
  switch (ch.diff_fn) {
    case 1: b += "            let diff = dot(ldir, mv_nrm);\n"; break;
    case 2: b += "            let diff = max(0.0, dot(ldir, mv_nrm));\n"; break;
    default: b += "            let diff = 1.0;\n"; break;
  }
  b += "            lighting += attn * diff * light.color;\n        }\n";
  put(b, "        {}{} = ({} * clamp(lighting, vec4f(0.0), vec4f(1.0))){};\n    }}\n", target, suffix, material,
      suffix);
}

quorl::Result<void> VertexGen::texcoord(std::string& b, u32 k) {
  const TcgConfig& g = c_.texgens[k];
  if (g.ty >= 2 && g.ty <= 9) {
    put(b, "    let bump_ldir{} = normalize(ubuf.lights[{}].pos - mv_pos);\n", k, g.ty - 2);
    put(b, "    let bump_tan{} = vec4f(in_tangent, 0.0) * {};\n", k, nrm_mtx());
    put(b, "    let bump_bin{} = vec4f(in_binrm, 0.0) * {};\n", k, nrm_mtx());
    // The emboss source must be an earlier plain generator; any other has
    // no coordinate to shift.
    const u32 e = g.emboss_src;
    const bool base_ok = e < k && has(l_.texcoord_mask, e) && !(c_.texgens[e].ty >= 2 && c_.texgens[e].ty <= 9);
    put(b, "    out.tex{0}_uv = {1} + vec2f(dot(bump_ldir{0}, bump_tan{0}), dot(bump_ldir{0}, bump_bin{0}));\n", k,
        base_ok ? fmt::format("tc{}_proj.xy", e) : std::string("vec2f(0.0)"));
    return {};
  }
  std::string src;
  const u32 s = g.src;
  if (s == 0) {
    if (!present(9)) return quorl::err("unmapped vtx attr 9");
    src = "vec4f(in_pos, 1.0)";
  } else if (s == 1) {
    src = fmt::format("vec4f({}, 1.0)", normal());
  } else if (s == 2) {
    src = "vec4f(in_binrm, 1.0)";
  } else if (s == 3) {
    src = "vec4f(in_tangent, 1.0)";
  } else if (s >= 4 && s <= 11) {
    src = fmt::format("vec4f({}, 1.0, 1.0)", present(13 + s - 4) ? attr_name(13 + s - 4) : "vec2f(0.0, 0.0)");
  } else if (s == 19 || s == 20) {
    src = color(s - 19);
  } else {
    src = "vec4f(0.0, 0.0, 1.0, 1.0)";
  }
  put(b, "    var tc{} = {};\n", k, src);
  if (g.ty == 10) {
    put(b, "    var tc{0}_tmp = vec3f(tc{0}.xy, 1.0f);\n", k);
  } else {
    if (present(1 + k))
      put(b, "    var tc{0}_tmp = tc{0} * ubuf.postex_mtx[in_texmtxidx{0} / 3u];\n", k);
    else if (g.mtx >= 60)  // identity (60; the field's other values past it name no matrix)
      put(b, "    var tc{0}_tmp = tc{0}.xyz;\n", k);
    else
      put(b, "    var tc{0}_tmp = tc{0} * ubuf.postex_mtx[{1}];\n", k, g.mtx / 3);
    if (g.ty != 0) put(b, "    tc{}_tmp.z = 1.0f;\n", k);
  }
  if (g.normalize) put(b, "    tc{0}_tmp = normalize(tc{0}_tmp);\n", k);
  if (g.post_mtx == 125 || g.post_mtx < 64 || g.post_mtx >= 124)
    put(b, "    var tc{0}_proj = tc{0}_tmp;\n", k);
  else
    put(b, "    var tc{0}_proj = vec4f(tc{0}_tmp.xyz, 1.0) * ubuf.postmtx[{1}];\n", k, (g.post_mtx - 64) / 3);
  if (c_.line_mode != 0) {
    put(b, "    if ((ubuf.line_texcoord_mask & {}u) != 0u) {{\n", 1u << k);
    if (c_.line_mode == 3) {
      put(b, "        if ((vidx & 1u) == 1u) {{ tc{}_proj.x += ubuf.line_tex_offset; }}\n", k);
      put(b, "        if (vidx >= 2u) {{ tc{}_proj.y += ubuf.line_tex_offset; }}\n", k);
    } else {
      put(b, "        if ((vidx & 1u) == 1u) {{ tc{}_proj.y += ubuf.line_tex_offset; }}\n", k);
    }
    b += "    }\n";
  }
  if (g.ty == 0)
    put(b, "    out.tex{0}_uvw = tc{0}_proj.xyz;\n", k);
  else
    put(b, "    out.tex{0}_uv = tc{0}_proj.xy;\n", k);
  return {};
}

quorl::Result<void> VertexGen::run(std::string& out) {
  std::string b;
  b.reserve(8192);
  if (c_.line_mode != 0) vertex_ = "in_vidx";
  if (c_.line_mode == 0 && !present(0)) b += "    let in_pnmtxidx = imm.current_pnmtx;\n";
  if (c_.line_mode != 0) {
    if (auto r = line_setup(b); !r) return r;
  } else if (!present(9)) {
    return quorl::err("unmapped vtx attr 9");
  }
  for (u32 a = 0; a <= 20; ++a) {
    if (!present(a) || (c_.line_mode != 0 && (a == 0 || a == 9))) continue;
    auto v = value(a, vertex_);
    if (!v) return std::move(v).take_error();
    put(b, "    let {} = {};\n", attr_name(a), *v);
  }
  bool need_binrm = false, need_tangent = false;
  for (u32 k = 0; k < 8; ++k) {
    if (!has(l_.texcoord_mask, k)) continue;
    const TcgConfig& g = c_.texgens[k];
    if (g.ty >= 2 && g.ty <= 9) {
      need_binrm = need_tangent = true;
    } else {
      need_binrm |= g.src == 2;
      need_tangent |= g.src == 3;
    }
  }
  if (need_binrm) {
    auto v = nbt(1);
    if (!v) return std::move(v).take_error();
    put(b, "    let in_binrm = {};\n", *v);
  }
  if (need_tangent) {
    auto v = nbt(2);
    if (!v) return std::move(v).take_error();
    put(b, "    let in_tangent = {};\n", *v);
  }
  position(b);
  put(b, "    let nrm_tmp = vec4f({}, 0.0) * {};\n", normal(), nrm_mtx());
  b += "    let mv_nrm = select(nrm_tmp, normalize(nrm_tmp), dot(nrm_tmp, nrm_tmp) > 1e-10);\n";
  for (u32 i = 0; i < 2; ++i) {
    if (!has(l_.channel_mask, i)) continue;
    channel(b, i, 0);
    channel(b, i, 1);
  }
  for (u32 k = 0; k < 8; ++k)
    if (has(l_.texcoord_mask, k))
      if (auto r = texcoord(b, k); !r) return r;

  out += "@vertex\nfn vs_main(@builtin(vertex_index) vidx: u32";
  if (c_.line_mode != 0) out += ", @builtin(instance_index) iidx: u32";
  out += ") -> VertexOutput {\n    var out: VertexOutput;\n";
  out += b;
  out += "    return out;\n}\n";
  return {};
}

void declarations(const PipelineConfig& c, const UniformLayout& l, std::string& out) {
  if (l.lighting)
    out +=
        "struct Light {\n    pos: vec3f,\n    dir: vec3f,\n    color: vec4f,\n    cos_att: vec3f,\n"
        "    dist_att: vec3f,\n}\n";
  if (l.fog)
    out +=
        "struct Fog {\n    color: vec4f,\n    a: f32,\n    b: f32,\n    c: f32,\n    range_center: f32,\n"
        "    range_k: array<vec4f, 3>,\n}\n";
  out +=
      "struct Immediate {\n    vtx_start: u32,\n    current_pnmtx: u32,\n    fog_range_base: u32,\n    _pad: u32,\n"
      "    array_start0: vec4u,\n    array_start1: vec4u,\n    array_start2: vec4u,\n}\n"
      "var<immediate> imm: Immediate;\n";
  out += "struct Uniform {\n    render_viewport_size: vec2f,\n    logical_viewport_size: vec2f,\n";
  if (l.line_mode != 0)
    out += "    line_width: f32,\n    line_aspect_y: f32,\n    line_tex_offset: f32,\n    line_texcoord_mask: u32,\n";
  out += "    proj: mat4x4f,\n    postex_mtx: array<mat3x4f, 20>,\n    nrm_mtx: array<mat3x4f, 10>,\n";
  static constexpr const char* kRegs[] = {"tevprev", "tevreg0", "tevreg1", "tevreg2"};
  for (u32 r = 0; r < 4; ++r)
    if (has(l.tev_read_mask, r)) put(out, "    {}: vec4f,\n", kRegs[r]);
  if (l.lighting)
    out +=
        "    lights: array<Light, 8>,\n    lightState0: u32,\n    lightState1: u32,\n    lightState0a: u32,\n"
        "    lightState1a: u32,\n";
  for (u32 i = 0; i < 2; ++i) {
    if (!has(l.channel_mask, i)) continue;
    for (u32 part = 0; part < 2; ++part) {
      const ColorChannelConfig& ch = c.channels[2 * part + i];
      const char* a = part ? "a" : "";
      if (ch.lighting_enabled && ch.amb_src == 0) put(out, "    cc{}{}_amb: vec4f,\n", i, a);
      if (ch.mat_src == 0) put(out, "    cc{}{}_mat: vec4f,\n", i, a);
    }
  }
  for (u32 k = 0; k < 4; ++k)
    if (has(l.konst_mask, k)) put(out, "    kcolor{}: vec4f,\n", k);
  if (l.postmtx_mask) out += "    postmtx: array<mat3x4f, 20>,\n";
  if (l.fog) out += "    fog: Fog,\n";
  out += "    texcoord_scale: array<vec4f, 8>,\n";
  if (l.ind_mtx_mask) out += "    ind_mtx: array<mat2x4f, 3>,\n";
  for (u32 k = 0; k < 32; ++k)
    if (has(l.texture_mask, k)) put(out, "    tex{}_size_bias: vec4f,\n", k);
  out += "}\n";
  out += "@group(0) @binding(0)\nvar<storage, read> vbuf: array<u32>;\n";
  out += "@group(0) @binding(1)\nvar<storage, read> abuf: array<u32>;\n";
  out += "@group(1) @binding(0)\nvar<uniform> ubuf: Uniform;\n";
  for (u32 k = 0; k < 8; ++k)
    if (has(l.texture_mask, k))
      put(out,
          "@group(2) @binding({0})\nvar tex{1}: texture_2d<f32>;\n@group(2) @binding({2})\nvar tex{1}_samp: sampler;\n",
          2 * k, k, 2 * k + 1);
  out += "struct VertexOutput {\n    @invariant @builtin(position) pos: vec4f,\n";
  u32 loc = 0;
  for (u32 i = 0; i < 2; ++i)
    if (has(l.channel_mask, i)) put(out, "    @location({}) cc{}: vec4f,\n", loc++, i);
  for (u32 k = 0; k < 8; ++k) {
    if (!has(l.texcoord_mask, k)) continue;
    if (c.texgens[k].ty != 0)
      put(out, "    @location({}) tex{}_uv: vec2f,\n", loc++, k);
    else
      put(out, "    @location({}) tex{}_uvw: vec3f,\n", loc++, k);
  }
  out += "}\n";
}

}  // namespace

quorl::Result<std::string> generate_shader(const PipelineConfig& config) {
  auto layout = uniform_layout(config);
  if (!layout) return std::move(layout).take_error();
  // Coordinates past the eight have no generator to come from.
  if (layout->texcoord_mask >> 8) return quorl::err("tex coord not bound");
  std::string out;
  out.reserve(16 * 1024);
  out += library();
  declarations(config, *layout, out);
  VertexGen vertex(config, *layout);
  if (auto r = vertex.run(out); !r) return std::move(r).take_error();
  if (auto r = append_fragment_stage(config, *layout, out); !r) return std::move(r).take_error();
  return out;
}

}  // namespace quorl_gx::shader
