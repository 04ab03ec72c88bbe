#include "quorl_gx/src/api/gx.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "quorl_core/src/panic.hpp"

namespace quorl_gx::api {

namespace {

void put(GxContext& c, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) c.buf.push_back(std::uint8_t(v >> (8 * i)));
}
void putf(GxContext& c, float f) { put(c, std::bit_cast<std::uint32_t>(f), 4); }
std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Replaces bits [lo, lo + n) of w with the low bits of v.
void set_field(std::uint32_t& w, int lo, int n, std::uint32_t v) {
  std::uint32_t mask = ((n == 32 ? 0u : (1u << n)) - 1) << lo;
  w = (w & ~mask) | ((v << lo) & mask);
}

void check_pn(std::uint32_t id) {
  if (id > 27) quorl::panic(fmt::format("invalid pn mtx {}", id));
}

std::uint32_t rgba_word(GXColor c) {
  return std::uint32_t(c.r) << 24 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 8 | c.a;
}

// Attribute-format fields: (word 0 A, 1 B, 2 C, count bit, type bit, fraction bit), -1 when absent.
struct VatField {
  int word, cnt, type, frac, frac_word;
};
constexpr VatField vat_fields[] = {
    {0, 0, 1, 4, 0},     // position
    {0, 9, 10, -1, 0},   // normal
    {0, 13, 14, -1, 0},  // colour 0
    {0, 17, 18, -1, 0},  // colour 1
    {0, 21, 22, 25, 0},  // texture coordinate 0
    {1, 0, 1, 4, 1},    {1, 9, 10, 13, 1},  {1, 18, 19, 22, 1}, {1, 27, 28, 0, 2},
    {2, 5, 6, 9, 2},    {2, 14, 15, 18, 2}, {2, 23, 24, 27, 2},
};

std::uint32_t& vat_word(GxContext& c, std::uint32_t fmt, int word) {
  return word == 0 ? c.vat_a[fmt] : word == 1 ? c.vat_b[fmt] : c.vat_c[fmt];
}

void send_tev_order(GxContext& c, std::uint32_t stage) { put_bp(c, c.tref[stage / 2]); }

void indirect_check(GxContext& c) {
  if (c.num_ind_stages == 0) return;
  auto coord_ok = [&](std::uint32_t coord) {
    return coord < 8 && coord < c.num_tex_gens && (c.texgens_set & (1u << coord)) != 0;
  };
  for (std::uint32_t j = 0; j < std::min<std::uint32_t>(c.num_tev_stages, 16); ++j) {
    if (!c.tev_ind_enabled[j] || c.tev_ind_stage[j] >= c.num_ind_stages) continue;
    bool valid = coord_ok(c.tev_tex_coord[j]);
    if (valid && c.tev_ind_mtx_used[j]) valid = coord_ok(c.ind_tex_coord[c.tev_ind_stage[j]]);
    if (!valid) GXSetTevDirect(c, j);
  }
}

}  // namespace

void flush_dirty(GxContext& c) {
  if (c.dirty == 0) return;
  if (c.dirty & dirty_su_scale) {
    auto scale = [&](std::uint32_t coord, std::uint32_t map) {
      if (coord >= 8 || map >= 8) return;
      std::uint32_t image = c.tex_image0[map], mode = c.tex_mode0[map];
      set_field(c.su_ssize[coord], 0, 16, image & 0x3FF);
      set_field(c.su_ssize[coord], 16, 1, (mode & 3) == 1);
      set_field(c.su_tsize[coord], 0, 16, (image >> 10) & 0x3FF);
      set_field(c.su_tsize[coord], 16, 1, ((mode >> 2) & 3) == 1);
      put_bp(c, c.su_ssize[coord]);
      put_bp(c, c.su_tsize[coord]);
    };
    for (std::uint32_t i = 0; i < c.num_ind_stages && i < 4; ++i)
      scale((c.iref >> (6 * i + 3)) & 7, (c.iref >> (6 * i)) & 7);
    for (std::uint32_t j = 0; j < c.num_tev_stages && j < 16; ++j) {
      if (c.tev_tex_map[j] == 0xFF) continue;
      std::uint32_t coord = (c.tref[j / 2] >> ((j & 1) ? 15 : 3)) & 7;
      scale(coord, c.tev_tex_map[j]);
    }
  }
  if (c.dirty & dirty_ind_mask) {
    std::uint32_t maps = 0;
    for (std::uint32_t i = 0; i < c.num_ind_stages && i < 4; ++i) maps |= 1u << ((c.iref >> (6 * i)) & 7);
    if ((c.ind_mask & 0xFF) != maps) {
      set_field(c.ind_mask, 0, 8, maps);
      put_bp(c, c.ind_mask);
    }
  }
  if (c.dirty & dirty_gen_mode) put_bp(c, c.gen_mode);
  if (c.dirty & dirty_vcd) {
    put_cp(c, 0x50, c.vcd_lo);
    put_cp(c, 0x60, c.vcd_hi);
    std::uint32_t colors = (((c.vcd_lo >> 13) & 3) != 0) + (((c.vcd_lo >> 15) & 3) != 0);
    std::uint32_t normals = c.has_nbt ? 8 : c.has_nrm ? 4 : 0;
    std::uint32_t texs = 0;
    for (int t = 0; t < 8; ++t) texs += ((c.vcd_hi >> (2 * t)) & 3) != 0;
    put_xf_reg(c, 0x1008, colors | normals | texs << 4);
  }
  if (c.dirty & dirty_vat) {
    for (std::uint32_t f = 0; f < 8; ++f) {
      if (!(c.vat_dirty & (1u << f))) continue;
      put_cp(c, std::uint8_t(0x70 + f), c.vat_a[f]);
      put_cp(c, std::uint8_t(0x80 + f), c.vat_b[f]);
      put_cp(c, std::uint8_t(0x90 + f), c.vat_c[f]);
    }
    c.vat_dirty = 0;
  }
  c.dirty = 0;
}

// --- Vertex format, matrices and viewport ---

void GXSetVtxDesc(GxContext& c, std::uint32_t attr, std::uint32_t type) {
  if (attr <= 8) {
    set_field(c.vcd_lo, int(attr), 1, type != 0);
  } else if (attr == 9) {
    set_field(c.vcd_lo, 9, 2, type);
  } else if (attr == 11 || attr == 12) {
    set_field(c.vcd_lo, attr == 11 ? 13 : 15, 2, type);
  } else if (attr >= 13 && attr <= 20) {
    set_field(c.vcd_hi, int(2 * (attr - 13)), 2, type);
  } else if (attr == 10 || attr == 25) {
    (attr == 10 ? c.has_nrm : c.has_nbt) = type != 0;
    if (type != 0) c.nrm_type = type;
  }
  set_field(c.vcd_lo, 11, 2, (c.has_nrm || c.has_nbt) ? c.nrm_type : 0);
  c.dirty |= dirty_vcd;
}

void GXClearVtxDesc(GxContext& c) {
  c.vcd_lo = 0x200;
  c.vcd_hi = 0;
  c.has_nrm = c.has_nbt = false;
  c.dirty |= dirty_vcd;
}

void GXSetVtxAttrFmt(GxContext& c, std::uint32_t fmt, std::uint32_t attr, std::uint32_t cnt, std::uint32_t type,
                     std::uint8_t frac) {
  if (fmt > 7) quorl::panic(fmt::format("invalid vtxfmt {}", fmt));
  if (attr < 9 || attr > 25) quorl::panic(fmt::format("invalid attr {}", attr));
  int row = attr == 25 ? 1 : attr <= 20 ? int(attr) - 9 : -1;
  if (row < 0) return;
  const VatField& f = vat_fields[row];
  std::uint32_t& w = vat_word(c, fmt, f.word);
  if (row == 1) {
    bool nbt3 = attr == 25 && cnt == 2;
    set_field(w, 9, 1, nbt3 ? 1 : cnt);
    set_field(w, 31, 1, nbt3);
  } else {
    set_field(w, f.cnt, 1, cnt);
  }
  set_field(w, f.type, 3, type);
  if (f.frac >= 0) set_field(vat_word(c, fmt, f.frac_word), f.frac, 5, frac);
  c.dirty |= dirty_vat;
  c.vat_dirty |= std::uint8_t(1u << fmt);
}

void GXInvalidateVtxCache(GxContext& c) { c.buf.push_back(0x48); }

void GXSetCurrentMtx(GxContext& c, std::uint32_t id) {
  check_pn(id);
  set_field(c.mtx_idx_a, 0, 6, id);
  put_cp(c, 0x30, c.mtx_idx_a);
  put_xf_reg(c, 0x1018, c.mtx_idx_a);
}

void GXLoadPosMtxImm(GxContext& c, Mtx34Ref m, std::uint32_t id) {
  check_pn(id);
  std::uint32_t w[12];
  for (int i = 0; i < 12; ++i) w[i] = fbits(m[i / 4][i % 4]);
  put_xf(c, std::uint16_t(id * 4), w);
}

void GXLoadNrmMtxImm(GxContext& c, Mtx34Ref m, std::uint32_t id) {
  check_pn(id);
  std::uint32_t w[9];
  for (int i = 0; i < 9; ++i) w[i] = fbits(m[i / 3][i % 3]);
  put_xf(c, std::uint16_t(0x400 + id * 3), w);
}

void GXLoadTexMtxImm(GxContext& c, Mtx34Ref m, std::uint32_t id, std::uint32_t type) {
  if (id >= 64 && type == 1) quorl::panic(fmt::format("invalid pt mtx type {}", type));
  std::uint16_t address = std::uint16_t(id < 64 ? id * 4 : 0x500 + (id - 64) * 4);
  std::uint32_t n = type == 1 ? 8 : 12;
  std::uint32_t w[12];
  for (std::uint32_t i = 0; i < n; ++i) w[i] = fbits(m[i / 4][i % 4]);
  put_xf(c, address, {w, n});
}

void GXSetProjection(GxContext& c, const float (*m)[4], std::uint32_t type) {
  bool ortho = type == 1;
  c.proj_type = type;
  c.proj = {m[0][0], ortho ? m[0][3] : m[0][2], m[1][1], ortho ? m[1][3] : m[1][2], m[2][2], m[2][3]};
  std::uint32_t w[7];
  for (int i = 0; i < 6; ++i) w[i] = fbits(c.proj[i]);
  w[6] = type;
  put_xf(c, 0x1020, w);
}

void GXGetProjectionv(const GxContext& c, float* out) {
  out[0] = c.proj_type == 1 ? 1.0f : 0.0f;
  for (int i = 0; i < 6; ++i) out[1 + i] = c.proj[i];
}

void GXSetViewportJitter(GxContext& c, float left, float top, float width, float height, float near_z, float far_z,
                         std::uint32_t field) {
  if (field == 0) top -= 0.5f;
  c.viewport = {left, top, width, height, near_z, far_z};
  float zfar = far_z * 16777215.0f;
  float znear = near_z * 16777215.0f;
  std::uint32_t w[6] = {fbits(width / 2.0f),
                        fbits(-height / 2.0f),
                        fbits(zfar - znear),
                        fbits(left + width / 2.0f + 340.0f),
                        fbits(top + height / 2.0f + 340.0f),
                        fbits(zfar)};
  put_xf(c, 0x101A, w);
}

void GXSetViewport(GxContext& c, float left, float top, float width, float height, float near_z, float far_z) {
  GXSetViewportJitter(c, left, top, width, height, near_z, far_z, 1);
}

void GXSetScissor(GxContext& c, std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
  set_field(c.scissor[0], 0, 11, top + 342);
  set_field(c.scissor[0], 12, 11, left + 342);
  set_field(c.scissor[1], 0, 11, top + height + 341);
  set_field(c.scissor[1], 12, 11, left + width + 341);
  put_bp(c, c.scissor[0]);
  put_bp(c, c.scissor[1]);
}

// --- Colour channels and lights ---

void GXSetNumChans(GxContext& c, std::uint8_t n) {
  set_field(c.gen_mode, 4, 3, n);
  put_xf_reg(c, 0x1009, n);
  c.dirty |= dirty_gen_mode;
}

void GXSetChanCtrl(GxContext& c, std::uint32_t chan, bool enable, std::uint32_t amb_src, std::uint32_t mat_src,
                   std::uint32_t light_mask, std::uint32_t diff_fn, std::uint32_t attn_fn) {
  if (chan > 5) quorl::panic(fmt::format("bad channel {}", chan));
  std::uint32_t w = (mat_src & 1) | std::uint32_t(enable) << 1 | (light_mask & 0xF) << 2 | (amb_src & 1) << 6 |
                    (attn_fn == 0 ? 0 : (diff_fn & 3)) << 7 | std::uint32_t(attn_fn != 2) << 9 |
                    std::uint32_t(attn_fn != 0) << 10 | ((light_mask >> 4) & 0xF) << 11;
  if (chan <= 3) {
    put_xf_reg(c, std::uint16_t(0x100E + chan), w);
  } else {
    put_xf_reg(c, std::uint16_t(0x100E + (chan - 4)), w);
    put_xf_reg(c, std::uint16_t(0x1010 + (chan - 4)), w);
  }
}

namespace {
void chan_color(GxContext& c, std::uint32_t chan, GXColor color, std::array<std::uint32_t, 2>& words,
                std::uint16_t base) {
  if (chan > 5) quorl::panic(fmt::format("bad channel {}", chan));
  std::uint32_t n = chan & 1;
  std::uint32_t v = rgba_word(color);
  std::uint32_t& w = words[n];
  if (chan <= 1) {
    w = (v & 0xFFFFFF00) | (w & 0xFF);
  } else if (chan <= 3) {
    w = (w & 0xFFFFFF00) | (v & 0xFF);
  } else {
    w = v;
  }
  put_xf_reg(c, std::uint16_t(base + n), w);
}
}  // namespace

void GXSetChanAmbColor(GxContext& c, std::uint32_t chan, GXColor color) {
  chan_color(c, chan, color, c.amb_color, 0x100A);
}
void GXSetChanMatColor(GxContext& c, std::uint32_t chan, GXColor color) {
  chan_color(c, chan, color, c.mat_color, 0x100C);
}

void GXLoadLightObjImm(GxContext& c, const GXLightObj& l, std::uint32_t mask) {
  std::uint32_t n = mask == 0 ? 0 : std::uint32_t(std::countr_zero(mask));
  std::uint32_t w[16] = {0,           0,           0,           rgba_word(l.color), fbits(l.a0), fbits(l.a1),
                         fbits(l.a2), fbits(l.k0), fbits(l.k1), fbits(l.k2),        fbits(l.px), fbits(l.py),
                         fbits(l.pz), fbits(l.dx), fbits(l.dy), fbits(l.dz)};
  put_xf(c, std::uint16_t(0x600 + 16 * n), w);
}

// --- TEV ---

void GXSetNumTevStages(GxContext& c, std::uint8_t n) {
  c.num_tev_stages = n;
  set_field(c.gen_mode, 10, 4, n - 1u);
  c.dirty |= dirty_gen_mode;
}

void GXSetTevOrder(GxContext& c, std::uint32_t stage, std::uint32_t coord, std::uint32_t map, std::uint32_t color) {
  static constexpr std::uint32_t channel_code[9] = {0, 1, 0, 1, 0, 1, 7, 5, 6};
  stage &= 15;
  std::uint32_t plain = map & ~0x100u;
  c.tev_tex_map[stage] = std::uint8_t(map < 8 ? map : 0xFF);
  c.tev_tex_coord[stage] = std::uint8_t(coord < 8 ? coord : 0);
  std::uint32_t& w = c.tref[stage / 2];
  int o = (stage & 1) ? 12 : 0;
  set_field(w, o, 3, plain < 8 ? plain : 0);
  set_field(w, o + 3, 3, coord);
  set_field(w, o + 6, 1, map != 0xFF && (map & 0x100) == 0);
  set_field(w, o + 7, 3, color < 9 ? channel_code[color] : 7);
  send_tev_order(c, stage);
  c.dirty |= dirty_su_scale;
}

void GXSetTevOp(GxContext& c, std::uint32_t stage, std::uint32_t mode) {
  std::uint32_t pc = stage == 0 ? 10 : 0, pa = stage == 0 ? 5 : 0;
  switch (mode) {
    case 0:
      GXSetTevColorIn(c, stage, 15, 8, pc, 15);
      GXSetTevAlphaIn(c, stage, 7, 4, pa, 7);
      break;
    case 1:
      GXSetTevColorIn(c, stage, pc, 8, 9, 15);
      GXSetTevAlphaIn(c, stage, 7, 7, 7, pa);
      break;
    case 2:
      GXSetTevColorIn(c, stage, pc, 12, 8, 15);
      GXSetTevAlphaIn(c, stage, 7, 4, pa, 7);
      break;
    case 3:
      GXSetTevColorIn(c, stage, 15, 15, 15, 8);
      GXSetTevAlphaIn(c, stage, 7, 7, 7, 4);
      break;
    case 4:
      GXSetTevColorIn(c, stage, 15, 15, 15, pc);
      GXSetTevAlphaIn(c, stage, 7, 7, 7, pa);
      break;
    default: break;
  }
  GXSetTevColorOp(c, stage, 0, 0, 0, true, 0);
  GXSetTevAlphaOp(c, stage, 0, 0, 0, true, 0);
}

void GXSetTevColorIn(GxContext& c, std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t cc,
                     std::uint32_t d) {
  std::uint32_t& w = c.tev_color[stage & 15];
  set_field(w, 12, 4, a);
  set_field(w, 8, 4, b);
  set_field(w, 4, 4, cc);
  set_field(w, 0, 4, d);
  put_bp(c, w);
}

void GXSetTevAlphaIn(GxContext& c, std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t cc,
                     std::uint32_t d) {
  std::uint32_t& w = c.tev_alpha[stage & 15];
  set_field(w, 13, 3, a);
  set_field(w, 10, 3, b);
  set_field(w, 7, 3, cc);
  set_field(w, 4, 3, d);
  put_bp(c, w);
}

namespace {
void tev_op(GxContext& c, std::uint32_t& w, std::uint32_t op, std::uint32_t bias, std::uint32_t scale, bool clamp,
            std::uint32_t out_reg) {
  set_field(w, 18, 1, op & 1);
  if (op <= 1) {
    set_field(w, 16, 2, bias);
    set_field(w, 20, 2, scale);
  } else {
    set_field(w, 16, 2, 3);
    set_field(w, 20, 2, (op >> 1) & 3);
  }
  set_field(w, 19, 1, clamp);
  set_field(w, 22, 2, out_reg);
  put_bp(c, w);
}
}  // namespace

void GXSetTevColorOp(GxContext& c, std::uint32_t stage, std::uint32_t op, std::uint32_t bias, std::uint32_t scale,
                     bool clamp, std::uint32_t out_reg) {
  tev_op(c, c.tev_color[stage & 15], op, bias, scale, clamp, out_reg);
}
void GXSetTevAlphaOp(GxContext& c, std::uint32_t stage, std::uint32_t op, std::uint32_t bias, std::uint32_t scale,
                     bool clamp, std::uint32_t out_reg) {
  tev_op(c, c.tev_alpha[stage & 15], op, bias, scale, clamp, out_reg);
}

namespace {
void color_regs(GxContext& c, std::uint32_t reg, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                std::uint32_t konst) {
  put_bp(c, (0xE0u + 2 * reg) << 24 | konst | (r & 0x7FF) | (a & 0x7FF) << 12);
  put_bp(c, (0xE1u + 2 * reg) << 24 | konst | (b & 0x7FF) | (g & 0x7FF) << 12);
}
}  // namespace

void GXSetTevColor(GxContext& c, std::uint32_t reg, GXColor color) {
  if (reg > 3) quorl::panic(fmt::format("bad tevreg {}", reg));
  color_regs(c, reg, color.r, color.g, color.b, color.a, 0);
}
void GXSetTevColorS10(GxContext& c, std::uint32_t reg, GXColorS10 color) {
  if (reg > 3) quorl::panic(fmt::format("bad tevreg {}", reg));
  color_regs(c, reg, std::uint32_t(color.r), std::uint32_t(color.g), std::uint32_t(color.b), std::uint32_t(color.a), 0);
}
void GXSetTevKColor(GxContext& c, std::uint32_t reg, GXColor color) {
  if (reg > 3) quorl::panic(fmt::format("bad kcolor {}", reg));
  color_regs(c, reg, color.r, color.g, color.b, color.a, 1u << 23);
}

void GXSetTevKColorSel(GxContext& c, std::uint32_t stage, std::uint32_t sel) {
  std::uint32_t& w = c.tev_ksel[(stage & 15) / 2];
  set_field(w, (stage & 1) ? 14 : 4, 5, sel);
  put_bp(c, w);
}
void GXSetTevKAlphaSel(GxContext& c, std::uint32_t stage, std::uint32_t sel) {
  std::uint32_t& w = c.tev_ksel[(stage & 15) / 2];
  set_field(w, (stage & 1) ? 19 : 9, 5, sel);
  put_bp(c, w);
}

void GXSetTevSwapMode(GxContext& c, std::uint32_t stage, std::uint32_t ras, std::uint32_t tex) {
  std::uint32_t& w = c.tev_alpha[stage & 15];
  set_field(w, 0, 2, ras);
  set_field(w, 2, 2, tex);
  put_bp(c, w);
}

void GXSetTevSwapModeTable(GxContext& c, std::uint32_t table, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                           std::uint32_t a) {
  if (table > 3) quorl::panic(fmt::format("bad tev swap sel {}", table));
  std::uint32_t& w0 = c.tev_ksel[2 * table];
  std::uint32_t& w1 = c.tev_ksel[2 * table + 1];
  set_field(w0, 0, 2, r);
  set_field(w0, 2, 2, g);
  set_field(w1, 0, 2, b);
  set_field(w1, 2, 2, a);
  put_bp(c, w0);
  put_bp(c, w1);
}

void GXSetAlphaCompare(GxContext& c, std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                       std::uint8_t ref1) {
  put_bp(c, 0xF3u << 24 | ref0 | std::uint32_t(ref1) << 8 | (comp0 & 7) << 16 | (comp1 & 7) << 19 | (op & 3) << 22);
}

void GXSetZTexture(GxContext& c, std::uint32_t op, std::uint32_t fmt, std::uint32_t bias) {
  put_bp(c, 0xF4u << 24 | (bias & 0xFFFFFF));
  std::uint32_t code = fmt == 0x11 ? 0 : fmt == 0x13 ? 1 : 2;
  put_bp(c, 0xF5u << 24 | code | (op & 3) << 2);
}

void GXSetTevClampMode(GxContext&) {}

// --- Indirect texturing ---

void GXSetNumIndStages(GxContext& c, std::uint8_t n) {
  c.num_ind_stages = n;
  set_field(c.gen_mode, 16, 3, n);
  c.dirty |= dirty_gen_mode | dirty_ind_mask;
}

void GXSetIndTexOrder(GxContext& c, std::uint32_t stage, std::uint32_t coord, std::uint32_t map) {
  stage &= 3;
  c.ind_tex_coord[stage] = std::uint8_t(coord < 8 ? coord : 0);
  set_field(c.iref, int(6 * stage), 3, map);
  set_field(c.iref, int(6 * stage + 3), 3, coord);
  put_bp(c, c.iref);
  c.dirty |= dirty_su_scale | dirty_ind_mask;
}

void GXSetIndTexCoordScale(GxContext& c, std::uint32_t stage, std::uint32_t s, std::uint32_t t) {
  stage &= 3;
  std::uint32_t& w = c.ind_scale[stage / 2];
  int o = (stage & 1) ? 8 : 0;
  set_field(w, o, 4, s);
  set_field(w, o + 4, 4, t);
  put_bp(c, w);
}

void GXSetIndTexMtx(GxContext& c, std::uint32_t id, const float (*m)[3], std::int8_t scale_exp) {
  if (id < 1 || id > 3) quorl::panic(fmt::format("invalid ind tex mtx ID {}", id));
  std::uint32_t e = std::uint32_t(scale_exp + 17);
  for (std::uint32_t j = 0; j < 3; ++j) {
    std::uint32_t v0 = std::uint32_t(std::int32_t(m[0][j] * 1024.0f)) & 0x7FF;
    std::uint32_t v1 = std::uint32_t(std::int32_t(m[1][j] * 1024.0f)) & 0x7FF;
    std::uint32_t reg = 0x06 + 3 * (id - 1) + j;
    put_bp(c, reg << 24 | v0 | v1 << 11 | ((e >> (2 * j)) & 3) << 22);
  }
}

void GXSetTevIndirect(GxContext& c, std::uint32_t stage, std::uint32_t ind_stage, std::uint32_t format,
                      std::uint32_t bias, std::uint32_t matrix, std::uint32_t wrap_s, std::uint32_t wrap_t,
                      bool add_prev, bool utc_lod, std::uint32_t alpha) {
  stage &= 15;
  c.tev_ind_stage[stage] = std::uint8_t(ind_stage & 3);
  c.tev_ind_enabled[stage] = add_prev || matrix != 0 || wrap_s != 0 || wrap_t != 0;
  c.tev_ind_mtx_used[stage] = matrix != 0;
  std::uint32_t w = (0x10u + stage) << 24 | (ind_stage & 3) | (format & 3) << 2 | (bias & 7) << 4 | (alpha & 3) << 7 |
                    (matrix & 15) << 9 | (wrap_s & 7) << 13 | (wrap_t & 7) << 16 | std::uint32_t(utc_lod) << 19 |
                    std::uint32_t(add_prev) << 20;
  put_bp(c, w);
}

void GXSetTevDirect(GxContext& c, std::uint32_t stage) {
  stage &= 15;
  c.tev_ind_stage[stage] = 0;
  c.tev_ind_enabled[stage] = 0;
  c.tev_ind_mtx_used[stage] = 0;
  put_bp(c, (0x10u + stage) << 24);
}

// --- Texture coordinates ---

void GXSetNumTexGens(GxContext& c, std::uint8_t n) {
  c.num_tex_gens = n;
  set_field(c.gen_mode, 0, 4, n);
  put_xf_reg(c, 0x103F, n);
  c.dirty |= dirty_gen_mode;
}

void GXSetTexCoordGen2(GxContext& c, std::uint32_t coord, std::uint32_t func, std::uint32_t src, std::uint32_t mtx,
                       bool normalize, std::uint32_t post_mtx) {
  if (coord > 7) quorl::panic(fmt::format("invalid tex coord {}", coord));
  c.texgens_set |= std::uint8_t(1u << coord);
  std::uint32_t form = 0, row = 5;
  if (src <= 3) {
    static constexpr std::uint32_t rows[4] = {0, 1, 3, 4};
    form = 1u << 2;
    row = rows[src];
  } else if (src == 19 || src == 20) {
    row = 2;
  } else if (src >= 4 && src <= 11) {
    row = src + 1;
  }
  std::uint32_t w = form | row << 7;
  if (func == 0) {
    w |= 1u << 1;
  } else if (func >= 2 && func <= 9) {
    w |= 1u << 4 | (func - 2) << 15 | ((src - 12) & 7) << 12;
  } else if (func == 10) {
    w = 0x120 | (src != 19 ? 0x10 : 0);
  } else if (func != 1) {
    w = 0;
  }
  put_xf_reg(c, std::uint16_t(0x1040 + coord), w);
  put_xf_reg(c, std::uint16_t(0x1050 + coord), ((post_mtx - 64) & 0x3F) | std::uint32_t(normalize) << 8);
  if (coord < 4) {
    set_field(c.mtx_idx_a, int(6 + 6 * coord), 6, mtx);
    put_cp(c, 0x30, c.mtx_idx_a);
    put_xf_reg(c, 0x1018, c.mtx_idx_a);
  } else {
    set_field(c.mtx_idx_b, int(6 * (coord - 4)), 6, mtx);
    put_cp(c, 0x31, c.mtx_idx_b);
    put_xf_reg(c, 0x1019, c.mtx_idx_b);
  }
}

void GXEnableTexOffsets(GxContext& c, std::uint32_t coord, bool line, bool point) {
  std::uint32_t& w = c.su_ssize[coord & 7];
  set_field(w, 18, 1, line);
  set_field(w, 19, 1, point);
  put_bp(c, w);
}

// --- Pixel engine and rasteriser ---

void GXSetBlendMode(GxContext& c, std::uint32_t type, std::uint32_t src, std::uint32_t dst, std::uint32_t op) {
  std::uint32_t& w = c.cmode0;
  set_field(w, 0, 1, type == 1 || type == 3);
  set_field(w, 1, 1, type == 2);
  set_field(w, 11, 1, type == 3);
  set_field(w, 8, 3, src);
  set_field(w, 5, 3, dst);
  set_field(w, 12, 4, op);
  put_bp(c, w);
}
void GXSetColorUpdate(GxContext& c, bool on) {
  set_field(c.cmode0, 3, 1, on);
  put_bp(c, c.cmode0);
}
void GXSetAlphaUpdate(GxContext& c, bool on) {
  set_field(c.cmode0, 4, 1, on);
  put_bp(c, c.cmode0);
}
void GXSetDither(GxContext& c, bool on) {
  set_field(c.cmode0, 2, 1, on);
  put_bp(c, c.cmode0);
}
void GXSetDstAlpha(GxContext& c, bool on, std::uint8_t alpha) {
  set_field(c.cmode1, 0, 8, alpha);
  set_field(c.cmode1, 8, 1, on);
  put_bp(c, c.cmode1);
}
void GXSetZMode(GxContext& c, bool test, std::uint32_t func, bool update) {
  set_field(c.zmode, 0, 1, test);
  set_field(c.zmode, 1, 3, func);
  set_field(c.zmode, 4, 1, update);
  put_bp(c, c.zmode);
}
void GXSetZCompLoc(GxContext& c, bool before_tex) {
  set_field(c.pe_ctrl, 6, 1, before_tex);
  put_bp(c, c.pe_ctrl);
}

void GXSetPixelFmt(GxContext& c, std::uint32_t pix_fmt, std::uint32_t z_fmt) {
  if (pix_fmt > 7) {
    fmt::print(stderr, "gx: GXSetPixelFmt: unknown pixel format {}; keeping the current one\n", pix_fmt);
    return;
  }
  std::uint32_t code = pix_fmt <= 3 ? pix_fmt : pix_fmt <= 6 ? 4 : 5;
  std::uint32_t w = c.pe_ctrl;
  set_field(w, 0, 3, code);
  set_field(w, 3, 3, z_fmt);
  if (w == c.pe_ctrl) return;
  c.pe_ctrl = w;
  put_bp(c, w);
  set_field(c.gen_mode, 9, 1, pix_fmt == 2);
  c.dirty |= dirty_gen_mode;
  if (pix_fmt >= 4) {
    set_field(c.cmode1, 9, 2, pix_fmt & 3);
    put_bp(c, c.cmode1);
  }
}

void GXPixModeSync(GxContext& c) { put_bp(c, c.pe_ctrl); }

void GXSetCullMode(GxContext& c, std::uint32_t mode) {
  std::uint32_t hw = mode == 1 ? 2 : mode == 2 ? 1 : mode;
  set_field(c.gen_mode, 14, 2, hw);
  c.dirty |= dirty_gen_mode;
}

void GXSetCoPlanar(GxContext& c, bool on) {
  set_field(c.gen_mode, 19, 1, on);
  put_bp(c, 0xFE080000);
  put_bp(c, c.gen_mode);
}

void GXSetLineWidth(GxContext& c, std::uint8_t width, std::uint32_t tex_offset) {
  set_field(c.line_pt_size, 0, 8, width);
  set_field(c.line_pt_size, 16, 3, tex_offset);
  put_bp(c, c.line_pt_size);
}
void GXSetPointSize(GxContext& c, std::uint8_t size, std::uint32_t tex_offset) {
  set_field(c.line_pt_size, 8, 8, size);
  set_field(c.line_pt_size, 19, 3, tex_offset);
  put_bp(c, c.line_pt_size);
}

void GXSetFieldMode(GxContext& c, bool field_mode, bool half_aspect) {
  set_field(c.line_pt_size, 22, 1, half_aspect);
  put_bp(c, c.line_pt_size);
  put_bp(c, c.ind_mask);
  put_bp(c, 0x68000000u | std::uint32_t(field_mode));
  put_bp(c, c.ind_mask);
}

void GXSetCopyClear(GxContext& c, GXColor color, std::uint32_t z) {
  put_bp(c, 0x4Fu << 24 | color.r | std::uint32_t(color.a) << 8);
  put_bp(c, 0x50u << 24 | color.b | std::uint32_t(color.g) << 8);
  put_bp(c, 0x51u << 24 | (z & 0xFFFFFF));
}

void GXSetFog(GxContext& c, std::uint32_t type, float start_z, float end_z, float near_z, float far_z, GXColor color) {
  bool valid = near_z != far_z && start_z != end_z;
  float a = 0, cc = 0;
  std::uint32_t mag = 0, shift = 0;
  if (type & 8) {
    if (valid) {
      a = (far_z - near_z) / (end_z - start_z);
      cc = (start_z - near_z) / (end_z - start_z);
    }
  } else if (valid) {
    float v = far_z / (far_z - near_z);
    std::int32_t u = 0;
    while (v > 1.0f) {
      v /= 2.0f;
      ++u;
    }
    while (v < 0.5f && v > 0.0f) {
      v *= 2.0f;
      --u;
    }
    mag = std::uint32_t(std::floor(double(v) * 8388638.0)) & 0xFFFFFF;
    shift = std::uint32_t(u + 1);
    a = (near_z * far_z) / ((end_z - start_z) * (far_z - near_z)) / std::ldexp(1.0f, u + 1);
    cc = start_z / (end_z - start_z);
  } else {
    mag = std::uint32_t(std::floor(0.5 * 8388638.0));
    shift = 1;
  }
  put_bp(c, 0xEEu << 24 | (fbits(a) >> 12));
  put_bp(c, 0xEFu << 24 | (mag & 0xFFFFFF));
  put_bp(c, 0xF0u << 24 | (shift & 0xFFFFFF));
  put_bp(c, 0xF1u << 24 | (fbits(cc) >> 12) | ((type >> 3) & 1) << 20 | (type & 7) << 21);
  put_bp(c, 0xF2u << 24 | std::uint32_t(color.r) << 16 | std::uint32_t(color.g) << 8 | color.b);
}

void GXSetFogRangeAdj(GxContext& c, bool on, std::uint16_t center, const std::uint16_t* table) {
  if (on) {
    if (table == nullptr) quorl::panic("fog range table");
    for (std::uint32_t k = 0; k < 5; ++k)
      put_bp(c, (0xE9u + k) << 24 | (table[2 * k] & 0xFFF) | std::uint32_t(table[2 * k + 1] & 0xFFF) << 12);
  }
  put_bp(c, 0xE8u << 24 | ((center + 342u) & 0x3FF) | std::uint32_t(on) << 10);
}

void GXSetTexCopySrc(GxContext& c, std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height) {
  c.copy_src = {left, top, width, height};
}
void GXSetTexCopyDst(GxContext& c, std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap) {
  c.copy_dst = {width, height};
  c.copy_format = format;
  c.copy_mipmap = mipmap;
}

// --- Draws and vertex data ---

void GXBegin(GxContext& c, std::uint8_t primitive, std::uint8_t format, std::uint16_t count) {
  if (c.in_begin) quorl::panic("GXBegin: called without matching GXEnd");
  indirect_check(c);
  ++c.draws_counted;
  flush_dirty(c);
  std::uint8_t op = std::uint8_t(primitive | (format & 7));
  if (count != gx_auto) {
    c.buf.push_back(op);
    put(c, count, 2);
  } else {
    c.buf.push_back(0x50);
    put(c, 0x0040, 2);
    c.buf.push_back(op);
    c.packet_slot = c.buf.size();
    put(c, 0, 4);
    c.sized_packet = true;
  }
  c.in_begin = true;
}

void GXPosition3f32(GxContext& c, float x, float y, float z) {
  putf(c, x);
  putf(c, y);
  putf(c, z);
}
void GXNormal3f32(GxContext& c, float x, float y, float z) { GXPosition3f32(c, x, y, z); }
void GXPosition2f32(GxContext& c, float x, float y) {
  putf(c, x);
  putf(c, y);
}
void GXTexCoord2f32(GxContext& c, float s, float t) { GXPosition2f32(c, s, t); }
void GXColor4u8(GxContext& c, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  c.buf.insert(c.buf.end(), {r, g, b, a});
}
void GXColor3u8(GxContext& c, std::uint8_t r, std::uint8_t g, std::uint8_t b) { c.buf.insert(c.buf.end(), {r, g, b}); }
void GXTexCoord2u8(GxContext& c, std::uint8_t s, std::uint8_t t) { c.buf.insert(c.buf.end(), {s, t}); }
void GXColor1x8(GxContext& c, std::uint8_t v) { c.buf.push_back(v); }
void GXTexCoord1u8(GxContext& c, std::uint8_t v) { c.buf.push_back(v); }
void GXTexCoord1x8(GxContext& c, std::uint8_t v) { c.buf.push_back(v); }
void GXColor1u16(GxContext& c, std::uint16_t v) { put(c, v, 2); }
void GXColor1x16(GxContext& c, std::uint16_t v) { put(c, v, 2); }
void GXTexCoord1x16(GxContext& c, std::uint16_t v) { put(c, v, 2); }

void GXCallDisplayList(GxContext& c, std::span<const std::uint8_t> list) {
  if (c.skip_display_lists) return;
  ++c.lists_counted;
  indirect_check(c);
  flush_dirty(c);
  c.buf.insert(c.buf.end(), list.begin(), list.end());
}

void GXSetArray(GxContext& c, std::uint32_t attr, const SharedBytes& data, std::uint32_t offset, std::uint8_t stride) {
  std::uint32_t slot = attr == 25 ? 1 : attr - 9;
  if (slot > 15) quorl::panic("assertion failed: idx & !0xF == 0");
  std::uint32_t length = 0xFFFFFFFF;
  if (data) length = offset >= data.size ? 0 : std::uint32_t(std::min<std::size_t>(data.size - offset, 0xFFFFFFFF));
  c.buf.push_back(0x50);
  put(c, 0x0010 + slot, 2);
  put(c, c.resources.intern(data), 8);
  put(c, length, 4);
  c.buf.push_back(0);
  put(c, offset, 4);
  put_cp(c, std::uint8_t(0xB0 + slot), stride);
}

// --- Textures and TLUTs ---

void GXInitTexObj(GxContext& c, GXTexObj& obj, const SharedBytes& image, std::uint16_t width, std::uint16_t height,
                  std::uint32_t format, std::uint32_t wrap_s, std::uint32_t wrap_t, bool mipmap) {
  obj.image = image;
  obj.user_value = 0;
  obj.mode0 = (wrap_s & 3) | (wrap_t & 3) << 2 | 0x10 | (mipmap ? 6u : 4u) << 5;
  obj.mode1 = 0;
  if (mipmap) {
    std::uint32_t size = std::max(width, height);
    std::uint32_t lod = size == 0 ? 0 : std::uint32_t(std::bit_width(size) - 1) * 16;
    obj.mode1 = std::min<std::uint32_t>(lod, 255) << 8;
  }
  obj.image0 = 0xFF000000u | (format & 0xF) << 20 | ((height - 1u) & 0x3FF) << 10 | ((width - 1u) & 0x3FF);
  obj.width = width;
  obj.height = height;
  obj.format = format;
  obj.tlut_name = 0;
  obj.serial = c.tex_serial++;
  obj.state_word = 1;
  obj.flags = mipmap ? 3 : 2;
}

void GXInitTexObjCI(GxContext& c, GXTexObj& obj, const SharedBytes& image, std::uint16_t width, std::uint16_t height,
                    std::uint32_t format, std::uint32_t wrap_s, std::uint32_t wrap_t, bool mipmap,
                    std::uint32_t tlut_name) {
  GXInitTexObj(c, obj, image, width, height, format, wrap_s, wrap_t, mipmap);
  obj.tlut_name = tlut_name;
  obj.flags &= std::uint8_t(~2u);
}

void GXInitTexObjLOD(GXTexObj& obj, std::uint32_t min_filter, std::uint32_t mag_filter, float min_lod, float max_lod,
                     float lod_bias, bool bias_clamp, bool edge_lod, std::uint32_t max_aniso) {
  static constexpr std::uint32_t min_code[6] = {0, 4, 1, 5, 2, 6};
  float bias = std::clamp(lod_bias, -4.0f, 3.99f);
  set_field(obj.mode0, 9, 8, std::uint32_t(std::int32_t(bias * 32.0f)));
  set_field(obj.mode0, 4, 1, mag_filter == 1);
  set_field(obj.mode0, 5, 3, min_code[std::min<std::uint32_t>(min_filter, 5)]);
  set_field(obj.mode0, 8, 1, !edge_lod);
  set_field(obj.mode0, 21, 1, bias_clamp);
  set_field(obj.mode0, 19, 2, max_aniso);
  set_field(obj.mode1, 0, 8, std::uint32_t(std::clamp(min_lod, 0.0f, 10.0f) * 16.0f));
  set_field(obj.mode1, 8, 8, std::uint32_t(std::clamp(max_lod, 0.0f, 10.0f) * 16.0f));
}

void GXLoadTexObj(GxContext& c, GXTexObj& obj, std::uint32_t map) {
  map &= 7;
  std::uint32_t hi = map < 4 ? 0x80 : 0xA0;
  std::uint32_t m = map & 3;
  set_field(obj.mode0, 24, 8, hi + m);
  set_field(obj.mode1, 24, 8, hi + 0x04 + m);
  set_field(obj.image0, 24, 8, hi + 0x08 + m);
  set_field(obj.image3, 24, 8, hi + 0x14 + m);
  put_bp(c, obj.mode0);
  put_bp(c, obj.mode1);
  put_bp(c, obj.image0);
  put_bp(c, (hi + 0x0C + m) << 24);
  put_bp(c, (hi + 0x10 + m) << 24);
  put_bp(c, obj.image3);
  if ((obj.flags & 2) == 0) put_bp(c, (hi + 0x18 + m) << 24 | (obj.tlut_name & 0xFFFFFF));
  c.tex_image0[map] = obj.image0;
  c.tex_mode0[map] = obj.mode0;
  c.dirty |= dirty_su_scale;
  c.buf.push_back(0x50);
  put(c, 0x0030, 2);
  c.buf.push_back(std::uint8_t(map));
  put(c, c.resources.intern(obj.image), 8);
  put(c, obj.width ? obj.width : (obj.image0 & 0x3FF) + 1, 4);
  put(c, obj.height ? obj.height : ((obj.image0 >> 10) & 0x3FF) + 1, 4);
  put(c, obj.format != 0xFFFFFFFF ? obj.format : (obj.image0 >> 20) & 0xF, 4);
  put(c, obj.tlut_name, 4);
  c.buf.push_back(obj.flags & 1);
  put(c, obj.serial, 4);
  put(c, obj.state_word, 4);
  put(c, obj.user_value, 8);
}

void GXInitTlutObj(GxContext& c, GXTlutObj& obj, const SharedBytes& table, std::uint32_t format, std::uint16_t count) {
  obj.table = table;
  obj.load0 = 0x64u << 24;
  obj.tlut = format << 10;
  obj.format = format;
  obj.serial = c.tlut_serial++;
  obj.state_word = 1;
  obj.count = count;
}

void GXLoadTlut(GxContext& c, const GXTlutObj& obj, std::uint32_t name) {
  put_bp(c, c.ind_mask);
  put_bp(c, obj.load0);
  put_bp(c, 0x65u << 24 | (((name & 0x3FF) | (std::uint32_t(obj.count) - 1) << 10) & 0xFFFFFF));
  put_bp(c, c.ind_mask);
  c.buf.push_back(0x50);
  put(c, 0x0031, 2);
  c.buf.push_back(std::uint8_t(name));
  put(c, c.resources.intern(obj.table), 8);
  put(c, obj.format, 4);
  put(c, obj.count, 2);
  put(c, obj.serial, 4);
  put(c, obj.state_word, 4);
}

void GXAuroraLoadPalette(GxContext& c, std::uint16_t count, std::uint32_t arg, const std::uint32_t* words) {
  if (count < 1 || count > 64 || words == nullptr) return;
  c.buf.push_back(0x50);
  put(c, 0x0044, 2);
  put(c, count, 2);
  put(c, arg, 4);
  for (std::uint32_t i = 0; i < std::uint32_t(count) * 24; ++i) put(c, words[i], 4);
}

void GXAuroraEndPalette(GxContext& c) {
  c.buf.push_back(0x50);
  put(c, 0x0045, 2);
}

// --- Copies and tags ---

void GXCopyTex(GxContext& c, std::uint64_t dest, bool clear) {
  ++c.copies_counted;
  c.buf.push_back(0x50);
  put(c, 0x1100, 2);
  put(c, dest, 8);
  for (std::uint16_t v : c.copy_src) put(c, v, 4);
  put(c, c.copy_dst[0], 4);
  put(c, c.copy_dst[1], 4);
  put(c, c.copy_format, 4);
  c.buf.push_back(c.copy_mipmap);
  c.buf.push_back(clear);
}

void set_pose_tag(GxContext& c, std::uint8_t slot, std::uint32_t record) {
  c.buf.push_back(0x50);
  put(c, 0x2000, 2);
  c.buf.push_back(slot);
  put(c, record, 4);
}

void set_pose(GxContext& c, std::uint32_t pose) {
  c.buf.push_back(0x50);
  put(c, 0x2001, 2);
  put(c, pose, 4);
}

KonstUse konst_colors_used(const GxContext& c) {
  KonstUse out;
  out.stages = c.num_tev_stages;
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(c.num_tev_stages, 16); ++i) {
    std::uint32_t w = c.tev_ksel[i / 2];
    std::uint32_t kc = (w >> ((i & 1) ? 14 : 4)) & 0x1F;
    std::uint32_t ka = (w >> ((i & 1) ? 19 : 9)) & 0x1F;
    for (std::uint32_t s : {kc, ka}) {
      if ((s >= 12 && s <= 15) || (s & 0x10)) out.registers |= std::uint8_t(1u << (s & 3));
    }
  }
  return out;
}

}  // namespace quorl_gx::api
