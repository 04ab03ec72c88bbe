#pragma once
// WGSL modules in the forms the program writes: the generated console
// pipeline shader, the frame-buffer copies, the blit and overlay, the
// interface quads and the screen effects. Shared by the tests and the
// benchmark.
#include <string_view>

namespace quorl_gpu::test {

struct ShaderCase {
  const char* name;
  std::string_view text;
};

inline constexpr std::string_view kGenerated = R"(
fn bswap32(v: u32, le: bool) -> u32 {
  if (le) { return v; }
  return ((v & 0xFFu) << 24u) | ((v & 0xFF00u) << 8u) | ((v >> 8u) & 0xFF00u) | (v >> 24u);
}
fn load_word(p: ptr<storage, array<u32>>, word_idx: u32) -> u32 {
  if (word_idx < arrayLength(p)) {
    return p[word_idx];
  }
  return 0u;
}
fn load_u8(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
  return (load_word(p, byte_off >> 2u) >> ((byte_off & 3u) * 8u)) & 0xFFu;
}
fn load_u32_raw(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
  let w = byte_off >> 2u;
  let s = (byte_off & 3u) * 8u;
  if (s == 0u) { return load_word(p, w); }
  return (load_word(p, w) >> s) | (load_word(p, w + 1u) << (32u - s));
}
fn load_u16(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
  let v = load_u8(p, byte_off) | (load_u8(p, byte_off + 1u) << 8u);
  if (le) { return v; }
  return ((v & 0xFFu) << 8u) | (v >> 8u);
}
fn load_f32(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> f32 {
  return bitcast<f32>(bswap32(load_u32_raw(p, byte_off), le));
}
fn raw_fetch_u8_1(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
  return load_u8(p, byte_off);
}
fn fetch_s16_1(p: ptr<storage, array<u32>>, byte_off: u32, frac: u32, le: bool) -> f32 {
  let raw = load_u16(p, byte_off, le);
  let v = i32(raw << 16u) >> 16u;
  return f32(v) / f32(1u << frac);
}
fn fetch_f32_3(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec3f {
  return vec3f(load_f32(p, byte_off, le), load_f32(p, byte_off + 4u, le), load_f32(p, byte_off + 8u, le));
}
fn fetch_rgba8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
  return vec4f(f32(load_u8(p, byte_off)), f32(load_u8(p, byte_off + 1u)), f32(load_u8(p, byte_off + 2u)),
               f32(load_u8(p, byte_off + 3u))) / 255.0;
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
struct Light {
  pos: vec3f,
  dir: vec3f,
  color: vec4f,
  cos_att: vec3f,
  dist_att: vec3f,
}
struct Fog {
  color: vec4f,
  a: f32,
  b: f32,
  c: f32,
  range_center: f32,
  range_k: array<vec4f, 3>,
}
struct Immediate {
  vtx_start: u32,
  current_pnmtx: u32,
  fog_range_base: u32,
  _pad: u32,
  array_start0: vec4u,
  array_start1: vec4u,
  array_start2: vec4u,
}
var<immediate> imm: Immediate;
struct Uniform {
    render_viewport_size: vec2f,
    logical_viewport_size: vec2f,
    proj: mat4x4f,
    postex_mtx: array<mat3x4f, 20>,
    nrm_mtx: array<mat3x4f, 10>,
    tevreg0: vec4f,
    lights: array<Light, 8>,
    lightState0: u32,
    lightState1: u32,
    lightState0a: u32,
    lightState1a: u32,
    cc0_amb: vec4f,
    kcolor0: vec4f,
    fog: Fog,
    texcoord_scale: array<vec4f, 8>,
    ind_mtx: array<mat2x4f, 3>,
    tex0_size_bias: vec4f,
}
@group(0) @binding(0)
var<storage, read> vbuf: array<u32>;
@group(0) @binding(1)
var<storage, read> abuf: array<u32>;
@group(1) @binding(0)
var<uniform> ubuf: Uniform;
@group(2) @binding(0)
var tex0: texture_2d<f32>;
@group(2) @binding(1)
var tex0_samp: sampler;
struct VertexOutput {
  @invariant @builtin(position) pos: vec4f,
  @location(0) cc0: vec4f,
  @location(1) tex0_uv: vec2f,
}
@vertex
fn vs_main(@builtin(vertex_index) vidx: u32) -> VertexOutput {
  var out: VertexOutput;
  let in_pnmtxidx = (raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 24u + 0u) / 3u);
  let in_pos = vec3f(fetch_s16_1(&abuf, imm.array_start0.x + raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 24u + 1u) * 6u + 0u + 0u, 8u, false), fetch_s16_1(&abuf, imm.array_start0.x + raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 24u + 1u) * 6u + 0u + 2u, 8u, false), fetch_s16_1(&abuf, imm.array_start0.x + raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 24u + 1u) * 6u + 0u + 4u, 8u, false));
  let in_nrm = fetch_f32_3(&vbuf, imm.vtx_start + vidx * 24u + 2u, false);
  let in_clr0 = fetch_rgba8(&vbuf, imm.vtx_start + vidx * 24u + 14u, false);
  let in_tex0_uv = vec2f(0.0, 0.0);
  let mv_pos = vec4f(in_pos, 1.0) * ubuf.postex_mtx[in_pnmtxidx];
  out.pos = vec4f(mv_pos, 1.0) * ubuf.proj;
  let nrm_tmp = vec4f(in_nrm, 0.0) * ubuf.nrm_mtx[in_pnmtxidx];
  let mv_nrm = select(nrm_tmp, normalize(nrm_tmp), dot(nrm_tmp, nrm_tmp) > 1e-10);
  var lighting = ubuf.cc0_amb;
  for (var n = 0u; n < 8u; n++) {
    if ((ubuf.lightState0 & (1u << n)) == 0u) { continue; }
    let light = ubuf.lights[n];
    var ldir = light.pos - mv_pos;
    let dist2 = dot(ldir, ldir);
    let dist = sqrt(dist2);
    ldir = ldir / dist;
    let cosine = max(0.0, dot(ldir, light.dir));
    let cos_attn = dot(light.cos_att, vec3f(1.0, cosine, cosine * cosine));
    let dist_attn = dot(light.dist_att, vec3f(1.0, dist, dist2));
    let attn = max(0.0, cos_attn / dist_attn);
    let diff = max(0.0, dot(ldir, mv_nrm));
    lighting += attn * diff * light.color;
  }
  out.cc0 = (in_clr0 * clamp(lighting, vec4f(0.0), vec4f(1.0)));
  var tc0 = vec4f(in_tex0_uv, 1.0, 1.0);
  var tc0_tmp = tc0.xyz;
  tc0_tmp.z = 1.0f;
  var tc0_proj = tc0_tmp;
  out.tex0_uv = tc0_proj.xy;
  return out;
}
struct FragmentOutput {
  @location(0) color: vec4f,
  @builtin(frag_depth) depth: f32,
}
@fragment
fn fs_main(in: VertexOutput) -> FragmentOutput {
  var prev: vec4f;
  var tevreg0 = ubuf.tevreg0;
  var rast0 = in.cc0;
  var tex0_uv = in.tex0_uv;
  // TEV stage 0 indirect
  var ind0_texel = tex0_uv * ubuf.texcoord_scale[0].xy;
  var t_TexCoord = vec2f(0.0);
  t_TexCoord = vec2f((ind0_texel.x % 256.0), (ind0_texel.y % 128.0));
  var ind0_uv = t_TexCoord / ubuf.tex0_size_bias.xy;
  var sampled0 = textureSampleBias(tex0, tex0_samp, ind0_uv, ubuf.tex0_size_bias.z);
  // TEV stage 0
  prev = vec4f(clamp(((mix(vec3f(vec3f(0.0)), vec3f(vec3f(0.0)), vec3f(vec3f(0.0))) + rast0.rgb)), vec3f(0.0), vec3f(1.0)), prev.a);
  prev.a = clamp(((mix(tev_overflow_f32(tevreg0.a), sampled0.a, rast0.a) + 0.0) * 2.0), 0.0, 1.0);
  prev = vec4f(select(vec3(0), vec3f(sampled0.rgb), round(tevreg0.rgb * 255.0) > round(sampled0.rgb * 255.0)) + prev.rgb, prev.a);
  // Perspective fog
  let fogBase = ubuf.fog.a / (ubuf.fog.b - (1.0 - in.pos.z)) * bitcast<f32>(abuf[imm.fog_range_base + u32(in.pos.x)]);
  var fogF = clamp(fogBase - ubuf.fog.c, 0.0, 1.0);
  let fogZ = 1.0 - exp2(-8.0 * fogF * fogF);
  prev = vec4f(mix(prev.rgb, ubuf.fog.color.rgb, clamp(fogZ, 0.0, 1.0)), prev.a);
  prev = tev_overflow_vec4f(prev);
  // Alpha compare
  let alphaCompare = u32(round(clamp(prev.a, 0.0, 1.0) * 255.0));
  if (!((alphaCompare >= 10u) != (alphaCompare == 128u))) { discard; }
  var out: FragmentOutput;
  out.color = prev;
  // Z texture
  let zRaster = u32(clamp(round((1.0 - in.pos.z) * 16777215.0), 0.0, 16777215.0));
  let zTexel = vec4u(round(clamp(sampled0, vec4f(0.0), vec4f(1.0)) * 255.0));
  let zw = vec4u(65536u, 256u, 1u, 0u);
  let zCoord = (zTexel.x * zw.x + zTexel.y * zw.y + zTexel.z * zw.z + zTexel.w * zw.w + 12u + zRaster) & 0xFFFFFFu;
  out.depth = 1.0 - f32(zCoord) / 16777215.0;
  return out;
}
)";

inline constexpr std::string_view kEfbCopy = R"(
struct P { rect: vec4<f32>, mode: u32, efb_alpha: u32, p0: u32, p1: u32 }
var<push_constant> pc: P;
@group(0) @binding(0) var efb: texture_2d<f32>;
@group(0) @binding(1) var smp: sampler;
struct VsOut { @builtin(position) pos: vec4<f32>, @location(0) uv: vec2<f32> }
@vertex
fn vs_main(@builtin(vertex_index) i: u32) -> VsOut {
  let uv = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
  var o: VsOut;
  o.pos = vec4<f32>(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
  o.uv = uv;
  return o;
}
@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  var c = textureSampleLevel(efb, smp, pc.rect.xy + in.uv * pc.rect.zw, 0.0);
  if (pc.efb_alpha == 0u) { c.a = 1.0; }
  let y = clamp(0.257 * c.r + 0.504 * c.g + 0.098 * c.b + 16.0 / 255.0, 0.0, 1.0);
  switch pc.mode {
    case 1u: { return vec4<f32>(y, y, y, y); }
    case 2u: { return vec4<f32>(y, y, y, c.a); }
    case 3u: { return c.rrrr; }
    case 10u: { return vec4<f32>(c.rgb, 1.0); }
    default: { return c; }
  }
}
)";

inline constexpr std::string_view kEfbDepthCopy = R"(
struct P { rect: vec4<f32>, mode: u32, reversed: u32, p0: u32, p1: u32 }
var<push_constant> pc: P;
@group(0) @binding(0) var efbz: texture_depth_multisampled_2d;
struct VsOut { @builtin(position) pos: vec4<f32>, @location(0) uv: vec2<f32> }
@vertex
fn vs_main(@builtin(vertex_index) i: u32) -> VsOut {
  let uv = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
  return VsOut(vec4<f32>(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0), uv);
}
@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let dims = vec2<i32>(textureDimensions(efbz));
  let p = clamp(vec2<i32>((pc.rect.xy + in.uv * pc.rect.zw) * vec2<f32>(dims)), vec2<i32>(0), dims - vec2<i32>(1));
  var d = textureLoad(efbz, p, 0);
  if (pc.reversed != 0u) { d = 1.0 - d; }
  let z = u32(clamp(round(d * 16777215.0), 0.0, 16777215.0));
  let hi = f32((z >> 16u) & 255u) / 255.0;
  let mid = f32((z >> 8u) & 255u) / 255.0;
  let lo = f32(z & 255u) / 255.0;
  switch pc.mode {
    case 0u: { return vec4<f32>(hi); }
    case 1u: { return vec4<f32>(mid, mid, mid, hi); }
    case 2u: { return vec4<f32>(hi, mid, lo, 1.0); }
    case 3u: { let n = f32((z >> 20u) & 15u) / 15.0; return vec4<f32>(n); }
    default: { return vec4<f32>(lo, lo, lo, mid); }
  }
}
)";

inline constexpr std::string_view kOverlay = R"(
struct VsOut { @builtin(position) pos: vec4<f32>, @location(0) c: vec4<f32> }
@vertex
fn vs_main(@location(0) p: vec2<f32>, @location(1) c: vec4<f32>) -> VsOut {
  return VsOut(vec4<f32>(p, 0.0, 1.0), c);
}
@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> { return in.c; }
)";

inline constexpr std::string_view kInterface = R"(
const ATLAS_SIZE: f32 = 4096.0;
const SDF_RANGE = 6.0;
struct UiUniforms { tgt: vec4f, band: vec4f, tilt: vec4f, tilt2: vec4f }
@group(0) @binding(0) var<uniform> u: UiUniforms;
@group(0) @binding(1) var atlas: texture_2d<f32>;
@group(0) @binding(2) var samp: sampler;
struct Inst {
  @location(0) rect_in: vec4f,
  @location(1) uvr: vec4f,
  @location(2) clip: vec4f,
  @location(3) rgba: u32,
  @location(4) shear: f32,
  @location(5) flags: u32,
  @location(6) rp: vec3f,
  @location(7) fx: vec2u,
  @location(8) shp_in: vec3f,
  @location(9) rgba2: u32,
}
struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) uv: vec2f,
  @location(1) @interpolate(flat) color: vec4f,
  @location(2) l: vec2f,
  @location(3) @interpolate(flat) kind: u32,
  @location(4) box: vec4f,
}
fn unpack_rgba(c: u32) -> vec4f {
  return vec4f(f32(c >> 24u), f32((c >> 16u) & 255u), f32((c >> 8u) & 255u), f32(c & 255u)) / 255.0;
}
fn edge(t: f32, lo: f32, hi: f32) -> f32 {
  let g = max(length(vec2f(dpdx(t), dpdy(t))), 1e-6);
  return mix(1.0, clamp(t / g + 0.5, 0.0, 1.0), lo) * mix(1.0, clamp((1.0 - t) / g + 0.5, 0.0, 1.0), hi);
}
@vertex
fn vs_main(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32, inst: Inst) -> VOut {
  var corners = array<vec2f, 6>(vec2f(0.0, 0.0), vec2f(1.0, 0.0), vec2f(1.0, 1.0), vec2f(0.0, 0.0), vec2f(1.0, 1.0), vec2f(0.0, 1.0));
  let l = corners[vi % 6u];
  let window = (inst.flags & 1u) != 0u;
  let f = max(u.tilt2.y, 1.0);
  var p = vec2f(inst.rect_in.x + l.x * inst.rect_in.z + inst.shear * (1.0 - l.y) * inst.rect_in.w, inst.rect_in.y + l.y * inst.rect_in.w);
  if (inst.rp.x != 0.0) {
    let c = cos(inst.rp.x);
    let s = sin(inst.rp.x);
    let d = p - inst.rp.yz;
    p = inst.rp.yz + vec2f(d.x * c - d.y * s, d.x * s + d.y * c);
  }
  var dev = select(u.band.xy + p * u.band.zw / vec2f(640.0, 480.0), p * f, window);
  var o: VOut;
  o.pos = vec4f(dev.x / u.tgt.x * 2.0 - 1.0, 1.0 - dev.y / u.tgt.y * 2.0, 0.0, 1.0);
  o.uv = mix(inst.uvr.xy, inst.uvr.zw, l);
  o.color = unpack_rgba(inst.rgba);
  o.l = l;
  o.kind = (inst.flags >> 16u) & 15u;
  o.box = vec4f(inst.uvr.xy + 0.5 / ATLAS_SIZE, inst.uvr.zw - 0.5 / ATLAS_SIZE);
  return o;
}
@fragment
fn fs_main(in: VOut) -> @location(0) vec4f {
  let uv = clamp(in.uv, in.box.xy, in.box.zw);
  let s = textureSampleGrad(atlas, samp, uv, dpdx(in.uv) * 0.70710678, dpdy(in.uv) * 0.70710678);
  let ea = edge(in.l.x, 1.0, 1.0) * edge(in.l.y, 1.0, 1.0);
  var c = vec4f(in.color.rgb * in.color.a, in.color.a) * ea;
  let tpp = max(max(length(dpdx(in.uv)), length(dpdy(in.uv))) * ATLAS_SIZE, 0.0001);
  let pxr = max(2.0 * SDF_RANGE / tpp, 1.0);
  if (in.kind == 0u) {
    c = c * clamp((s.a - 0.5) * pxr + 0.5, 0.0, 1.0);
  } else {
    c = s * c;
  }
  return c;
}
)";

inline constexpr std::string_view kEffects = R"(
struct Post { v0: vec4f, v1: vec4f, v2: vec4f, p0: vec4f, p1: vec4f, p2: vec4f, p3: vec4f, misc: vec4f, glass: vec4f, vfx: vec4f }
@group(0) @binding(0) var<uniform> post: Post;
struct VIn {
  @location(0) pr: vec4f,
  @location(1) st: vec4f,
  @location(2) par: vec4f,
  @location(3) col: vec2u,
  @location(4) kf: vec2u,
}
struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) l: vec2f,
  @location(1) info: vec4f,
  @location(2) par: vec4f,
  @location(3) c0: vec4f,
  @location(4) c1: vec4f,
}
struct LightOut { @location(0) picture: vec4f, @location(1) glow: vec4f }
const PI = 3.14159265;
fn ease(x: f32) -> f32 { let y = 1.0 - clamp(x, 0.0, 1.0); return 1.0 - y * y * y; }
fn h21(p: vec2f) -> f32 { return fract(sin(127.1 * p.x + 311.7 * p.y) * 43758.547); }
fn vn(p: vec2f) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let w = f * f * (3.0 - 2.0 * f);
  return mix(mix(h21(i), h21(i + vec2f(1.0, 0.0)), w.x), mix(h21(i + vec2f(0.0, 1.0)), h21(i + vec2f(1.0, 1.0)), w.x), w.y);
}
fn fbm(p: vec2f) -> f32 { return 0.5 * vn(p) + 0.3 * vn(2.03 * p + vec2f(17.1, 3.3)) + 0.2 * vn(4.11 * p + vec2f(5.7, 29.9)); }
fn line(d: f32, w: f32) -> f32 { return smoothstep(w, 0.25 * w, d) + 0.35 * exp(-d / (3.5 * w)); }
fn unpack(c: u32) -> vec4f { return vec4f(f32(c >> 24u), f32((c >> 16u) & 255u), f32((c >> 8u) & 255u), f32(c & 255u)) / 255.0; }
@vertex
fn vs_main(@builtin(vertex_index) vi: u32, v: VIn) -> VOut {
  var corners = array<vec2f, 6>(vec2f(-1.0, -1.0), vec2f(1.0, -1.0), vec2f(1.0, 1.0), vec2f(-1.0, -1.0), vec2f(1.0, 1.0), vec2f(-1.0, 1.0));
  let l = corners[vi];
  var h = l * v.st.xy * 0.5;
  let cr = cos(v.pr.w);
  let sr = sin(v.pr.w);
  h = vec2f(h.x * cr - h.y * sr, h.x * sr + h.y * cr);
  var o: VOut;
  if ((v.kf.y & 1u) != 0u) {
    let c = vec2f(v.pr.x + h.x, v.pr.y - h.y);
    o.pos = vec4f((c.x / 640.0 - 0.5) * (4.0 / 3.0) / post.vfx.x * 2.0, 1.0 - c.y / 480.0 * 2.0, 0.5, 1.0);
  } else {
    let w = vec4f(v.pr.x + h.x, v.pr.y + h.y, v.pr.z, 1.0);
    let vp = vec4f(dot(post.v0, w), dot(post.v1, w), dot(post.v2, w), 1.0);
    o.pos = vec4f(dot(post.p0, vp), dot(post.p1, vp), dot(post.p2, vp), dot(post.p3, vp));
  }
  o.l = l;
  o.info = vec4f(v.st.z, v.st.w, v.st.x / max(v.st.y, 0.0001), f32(v.kf.x));
  o.par = v.par;
  o.c0 = unpack(v.col.x);
  o.c1 = unpack(v.col.y);
  return o;
}
fn shock(in: VOut, dim: ptr<function, f32>) -> vec3f {
  let r = length(in.l);
  let a = atan2(in.l.y, in.l.x);
  let t = in.info.x;
  let g = clamp(in.par.x, 0.0, 1.0);
  let radius = 0.06 + 0.84 * ease(g);
  let width = select(in.par.y, 0.08, in.par.y <= 0.0) * (1.0 - 0.55 * g) + 0.012;
  let brk = fbm(vec2f(2.5 * a + 9.0 * in.info.y, 5.0 * r - 2.0 * t));
  let x = (r - radius) / width;
  let lead = smoothstep(1.0, 0.0, abs(2.6 * x));
  let body = exp(-x * x) * (0.45 + 0.9 * brk);
  var arcs = 0.0;
  for (var j = 0; j < 2; j++) {
    let fj = f32(j);
    arcs += line(abs(r - radius - (fract(a * (5.0 + 4.0 * fj)) - 0.5) * (0.16 + 0.08 * fj) * in.par.z), 0.008);
  }
  let fade = pow(1.0 - g, 0.7);
  *dim = clamp(0.5 * lead, 0.0, 0.4) * fade;
  return (in.c0.rgb * (1.3 * lead + 0.6 * body) + in.c1.rgb * 0.4 * body + vec3f(1.2) * arcs) * fade;
}
@fragment
fn fs_main(in: VOut) -> LightOut {
  var dim = 0.0;
  var cover = 0.0;
  var rgb = vec3f(0.0);
  switch (u32(in.info.w)) {
    case 1u: {
      let r = length(in.l);
      let k = select(in.par.x, 4.0, in.par.x <= 0.0);
      rgb = in.c0.rgb * exp(-r * r * k) * smoothstep(1.0, 0.7, r);
    }
    case 2u: { rgb = shock(in, &dim); }
    default: {}
  }
  let k = in.c0.a * mix(0.7, 1.0, clamp(2.0 * post.misc.y - 1.0, 0.0, 1.0));
  rgb = max(rgb, vec3f(0.0)) * k;
  let m = max(rgb.r, max(rgb.g, rgb.b));
  if (m > 1.0) { rgb = mix(rgb / m, vec3f(1.0), clamp((m - 1.0) * 0.45, 0.0, 1.0)); }
  let lum = 0.3 * rgb.r + 0.5 * rgb.g + 0.2 * rgb.b;
  let alpha = clamp(max(cover, dim) * k + max(lum - 0.45, 0.0) * 0.5 * (1.0 - cover), 0.0, 0.96);
  return LightOut(vec4f(rgb * mix(1.0, alpha, cover), alpha), vec4f(rgb * (1.0 - 0.7 * cover) * 0.3 * post.misc.y, 1.0));
}
@fragment
fn fs_distort(in: VOut) -> @location(0) vec2f {
  let r = length(in.l);
  let k = in.c0.a * post.misc.y;
  let g = clamp(in.par.x, 0.0, 1.0);
  let radius = 0.06 + 0.84 * ease(g);
  let x = (r - radius) / 0.1;
  let off = (in.l / max(r, 0.001)) * exp(-x * x) * 0.012 * (1.0 - g) * smoothstep(1.0, 0.85, r);
  return off * k / vec2f(post.vfx.x / (4.0 / 3.0), 1.0);
}
)";

// Texture kinds, interpolation, sample built-ins and control flow the other
// forms do not reach.
inline constexpr std::string_view kCoverage =
    R"(struct VOut { @builtin(position) pos: vec4f, @location(0) @interpolate(perspective, centroid) c: vec4f, @location(1) @interpolate(linear, sample) d: f32 }
@group(0) @binding(0) var ta: texture_2d_array<f32>;
@group(0) @binding(1) var s: sampler;
@group(0) @binding(2) var tc: texture_cube<f32>;
@group(0) @binding(3) var t3: texture_3d<u32>;
@group(0) @binding(4) var tdc: texture_depth_2d_array;
@group(0) @binding(5) var cs: sampler_comparison;
@vertex fn vs(@builtin(vertex_index) i: u32) -> VOut {
  var o: VOut;
  o.pos = vec4f(f32(i), 0.0, 0.0, 1.0);
  o.c = vec4f(1.0);
  o.d = 0.5;
  return o;
}
fn pick(k: i32) -> f32 {
  switch k {
    case 0: { return 1.0; }
    default: { return 2.0; }
  }
}
fn spin() -> i32 { var n = 0; loop { n++; if n > 3 { return n; } } }
@fragment fn fs(v: VOut, @builtin(sample_index) si: u32, @builtin(sample_mask) sm: u32) -> @location(0) vec4f {
  var c = textureSample(ta, s, v.pos.xy, 2) + textureSample(tc, s, v.c.xyz);
  c += vec4f(textureLoad(t3, vec3i(1, 2, 3), 0));
  c += vec4f(f32(textureNumLayers(ta)) + f32(textureDimensions(t3).z));
  c.x += textureSampleCompare(tdc, cs, v.pos.xy, 1, 0.5);
  c.y += pick(i32(si)) + f32(spin()) + f32(sm);
  var m = mat4x4f();
  m[1] = c;
  c = m * c + (c * m);
  let q = vec4u(1u, 2u, 3u, 4u) % vec4u(0u);
  c.z += f32(q.x) + f32(dot(vec2i(1, 2), vec2i(3, 4)));
  c.w += f32(countOneBits(5u) + reverseBits(1u) + firstLeadingBit(8u) + firstTrailingBit(8u));
  return c * v.d;
}
)";

inline constexpr ShaderCase kShaders[] = {
    {"generated", kGenerated}, {"efb_copy", kEfbCopy}, {"efb_depth_copy", kEfbDepthCopy}, {"overlay", kOverlay},
    {"interface", kInterface}, {"effects", kEffects},  {"coverage", kCoverage},
};

}  // namespace quorl_gpu::test
