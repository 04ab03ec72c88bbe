#include "quorl_runtime/src/tu/psdisp.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"

QUORL_GDATA PSDispState psdisp_State{};

const float psdisp_Mtx[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const std::uint8_t psdisp_TexCoords[32] = {0, 1, 0, 0, 1, 0, 1, 1,  //
                                           1, 1, 1, 0, 0, 0, 0, 1,  //
                                           0, 0, 0, 1, 1, 1, 1, 0,  //
                                           1, 0, 1, 1, 0, 1, 0, 0};

namespace psdisp {

u32 light_mask_diffuse() { return TKV_LObjLib.diffuse_mask; }
u32 light_mask_attn_func() { return TKV_LObjLib.attnfunc_mask; }
float console_atan2(float y, float x) { return quorl::fmath::console_atan2f(y, x); }

namespace {

using gx_color = quorl_runtime::gx::GXColor;

constexpr float kHalfPi = 1.5707964f;
PSDispState& S = psdisp_State;

u32 pack(gx_color c) { return u32(c.r) << 24 | u32(c.g) << 16 | u32(c.b) << 8 | c.a; }
gx_color unpack(u32 v) { return gx_color{u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)}; }

std::int32_t trunc_or_zero(float v) { return v != v ? 0 : quorl::fmath::to_s32(v); }

// target + (((start − target) × t) >> 16), t = (remain << 16) / count.
u8 interp(u8 start, u8 target, u16 remain, u16 count) {
  if (count == 0) return start;
  std::int32_t t = (static_cast<std::int32_t>(remain) << 16) / count;
  auto prod = static_cast<std::int32_t>(static_cast<u32>(std::int32_t(start) - std::int32_t(target)) * u32(t));
  return static_cast<u8>(target + (prod >> 16));
}

Vec3 add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(Vec3 a, float k) { return Vec3{a.x * k, a.y * k, a.z * k}; }
float mag(Vec3 a) { return quorl::fmath::console_sqrtf(a.x * a.x + a.y * a.y + a.z * a.z); }

// m · (v, 1) over one row of a 3x4 matrix.
float row_dot(const float* row, Vec3 v) { return row[0] * v.x + row[1] * v.y + row[2] * v.z + row[3]; }
Vec3 mult(const float* m, Vec3 v) { return Vec3{row_dot(m, v), row_dot(m + 4, v), row_dot(m + 8, v)}; }

void set_mtx(u32 slot) {
  if (S.currentMtx == slot) return;
  S.currentMtx = slot;
  GXSetCurrentMtx(slot);
}

u32 size_value(float size) { return size > 42.5f ? 255u : static_cast<u32>(trunc_or_zero(size * 6.0f)) & 0xFF; }

Vec3 last_pos(const TKV_Particle* pp) {
  if (pp->kind & 0x4) {
    Vec3 l;
    calcTornadoLastPos(pp, &l.x, &l.y, &l.z);
    return l;
  }
  return sub(pp->pos, pp->vel);
}

gx_color head_colour(const TKV_Particle* pp) {
  if (pp->kind & 0x80) return gx_color{255, 255, 255, 255};
  gx_color prim, env;
  getColorPrimEnv(pp, &prim, &env);
  return prim;
}

u8 tail_alpha(const TKV_Particle* pp, gx_color c) {
  return static_cast<u8>(trunc_or_zero(static_cast<float>(c.a) * pp->trail));
}

bool textured(const TKV_Particle* pp) { return (pp->kind & 0x400) != 0; }
u8 tex_base(const TKV_Particle* pp) { return static_cast<u8>((pp->kind >> 16) & 0xC); }

void put(Vec3 p) { GXPosition3f32(p.x, p.y, p.z); }

// Screen rows from the projection and a view matrix (double steps).
void screen_rows(const float* v, float out[2][4]) {
  const float* p = S.proj;
  for (int k = 0; k < 4; ++k) {
    if (p[0] == 0.0f) {
      out[0][k] = static_cast<float>(double(p[1]) * v[k] + double(p[2]) * v[8 + k]);
      out[1][k] = static_cast<float>(double(p[3]) * v[4 + k] + double(p[4]) * v[8 + k]);
    } else {
      out[0][k] = static_cast<float>(double(p[1]) * v[k]);
      out[1][k] = static_cast<float>(double(p[3]) * v[4 + k]);
    }
  }
  if (p[0] != 0.0f) {
    out[0][3] = static_cast<float>(double(out[0][3]) + p[2]);
    out[1][3] = static_cast<float>(double(out[1][3]) + p[4]);
  }
}

// The screen-motion angle; false when the particle has no depth.
bool screen_angle(const TKV_Particle* pp, const float* v, const float rows[2][4], Vec3 pos, Vec3 last, float* angle) {
  float dx, dy;
  if (S.proj[0] != 0.0f) {
    const Vec3 d = (pp->kind & 0x4) ? sub(pos, last) : pp->vel;
    dx = rows[0][0] * d.x + rows[0][1] * d.y + rows[0][2] * d.z;
    dy = rows[1][0] * d.x + rows[1][1] * d.y + rows[1][2] * d.z;
  } else {
    const float zc = row_dot(v + 8, pos), zl = row_dot(v + 8, last);
    if (zc == 0.0f || zl == 0.0f) return false;
    dx = row_dot(rows[0], pos) * (-1.0f / zc) - row_dot(rows[0], last) * (-1.0f / zl);
    dy = row_dot(rows[1], pos) * (-1.0f / zc) - row_dot(rows[1], last) * (-1.0f / zl);
  }
  if (std::fabs(dy) < 1.1754944e-38f)
    *angle = dx >= 0.0f ? kHalfPi : -kHalfPi;
  else
    *angle = psdisp::atan2f(dx, dy);
  if (pp->kind & 0x200000) *angle += pp->rotate;
  return true;
}

void rotate_axes(Vec3* a, Vec3* b, float angle) {
  if (!(std::fabs(angle) > 0.01f)) return;
  const Vec3 axis{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  float m[12];
  PSMTXRotAxisRad(mtx_rows(m), &axis, angle);
  const Vec3 ra{m[0] * a->x + m[1] * a->y + m[2] * a->z, m[4] * a->x + m[5] * a->y + m[6] * a->z,
                m[8] * a->x + m[9] * a->y + m[10] * a->z};
  const Vec3 rb{m[0] * b->x + m[1] * b->y + m[2] * b->z, m[4] * b->x + m[5] * b->y + m[6] * b->z,
                m[8] * b->x + m[9] * b->y + m[10] * b->z};
  *a = ra;
  *b = rb;
}

std::uint32_t read_u32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
float read_f32(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

Vec3 form_point(Vec3 p, Vec3 a, Vec3 b, float u, float v) {
  const double su = 2.0 * u - 1.0, sv = 2.0 * v - 1.0;
  return Vec3{static_cast<float>(p.x + a.x * su + b.x * sv), static_cast<float>(p.y + a.y * su + b.y * sv),
              static_cast<float>(p.z + a.z * su + b.z * sv)};
}

void form_tex(const TKV_Particle* pp, float u, float v) {
  GXTexCoord2f32((pp->kind & 0x40000) ? 1.0f - u : u, (pp->kind & 0x80000) ? 1.0f - v : v);
}

void emit_quad(TKV_Particle* pp, const std::uint8_t* form, Vec3 p, Vec3 last, Vec3 a, Vec3 b, u32 slot) {
  set_mtx(slot);
  const bool tex = textured(pp);
  const u8 base = tex_base(pp);
  if (!(pp->kind & 0x100000)) {
    if (form == nullptr) {
      GXClearVtxDesc();
      GXSetVtxDesc(9, 1);
      if (tex) GXSetVtxDesc(13, 2);
      GXBegin(0x80, tex ? 0 : 1, 4);
      const Vec3 corners[4] = {sub(p, a), sub(p, b), add(p, a), add(p, b)};
      for (int k = 0; k < 4; ++k) {
        put(corners[k]);
        if (tex) GXTexCoord1x8(static_cast<u8>(base + k));
      }
      return;
    }
    const std::uint32_t groups = read_u32(form);
    const std::uint8_t* g = form + 4;
    for (std::uint32_t i = 0; i < groups; ++i) {
      const u8 code = g[0], count = g[1];
      GXClearVtxDesc();
      GXSetVtxDesc(9, 1);
      if (tex) GXSetVtxDesc(13, 1);
      GXBegin(code, tex ? 4 : 1, count);
      for (u8 k = 0; k < count; ++k) {
        const float u = read_f32(g + 4 + 8 * k), v = read_f32(g + 8 + 8 * k);
        put(form_point(p, a, b, u, v));
        if (tex) form_tex(pp, u, v);
      }
      g += 4 + 8 * count;
    }
    return;
  }
  const gx_color c = head_colour(pp);
  const u8 ta = tail_alpha(pp, c);
  if (form == nullptr) {
    GXClearVtxDesc();
    GXSetVtxDesc(9, 1);
    GXSetVtxDesc(11, 1);
    if (tex) GXSetVtxDesc(13, 2);
    GXBegin(0x80, tex ? 2 : 3, 4);
    const Vec3 corners[4] = {sub(last, a), sub(p, b), add(p, a), add(last, b)};
    for (int k = 0; k < 4; ++k) {
      put(corners[k]);
      const bool tail = k == 0 || k == 3;
      GXColor4u8(c.r, c.g, c.b, tail ? ta : c.a);
      if (tex) GXTexCoord1x8(static_cast<u8>(base + k));
    }
    return;
  }
  const float bl = mag(b);
  if (bl == 0.0f) return;
  const std::uint32_t groups = read_u32(form);
  if (groups == 0) return;
  const float dist = mag(sub(p, last));
  const Vec3 b2 = scale(b, dist / bl);
  const std::uint8_t* g = form + 4;
  for (std::uint32_t i = 0; i < groups; ++i) {
    const u8 code = g[0], count = g[1];
    GXClearVtxDesc();
    GXSetVtxDesc(9, 1);
    GXSetVtxDesc(11, 1);
    if (tex) GXSetVtxDesc(13, 1);
    GXBegin(code, tex ? 5 : 3, count);
    for (u8 k = 0; k < count; ++k) {
      const float u = read_f32(g + 4 + 8 * k), v = read_f32(g + 8 + 8 * k);
      put(form_point(p, a, b2, u, v));
      std::int32_t alpha = trunc_or_zero(255.0f - v * ((1.0f - pp->trail) * 255.0f));
      alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
      GXColor4u8(c.r, c.g, c.b, static_cast<u8>(alpha));
      if (tex) form_tex(pp, u, v);
    }
    g += 4 + 8 * count;
  }
}

void draw_point_at(TKV_Particle* pp, Vec3 p) {
  const u32 size = size_value(pp->size);
  if (size != S.pointSize) {
    S.pointSize = size;
    GXSetPointSize(static_cast<u8>(size), 5);
  }
  const bool tex = textured(pp);
  GXClearVtxDesc();
  GXSetVtxDesc(9, 1);
  if (tex) GXSetVtxDesc(13, 2);
  GXBegin(0xB8, tex ? 0 : 1, 1);
  put(p);
  if (tex) GXTexCoord1x8(1);
}

void draw_line_at(TKV_Particle* pp, Vec3 last, Vec3 p) {
  const u32 width = size_value(pp->size);
  if (width != S.lineWidth) {
    S.lineWidth = width;
    GXSetLineWidth(static_cast<u8>(width), 5);
  }
  const bool tex = textured(pp);
  const gx_color c = head_colour(pp);
  GXClearVtxDesc();
  GXSetVtxDesc(9, 1);
  GXSetVtxDesc(11, 1);
  if (tex) GXSetVtxDesc(13, 2);
  GXBegin(0xA8, tex ? 2 : 3, 2);
  put(last);
  GXColor4u8(c.r, c.g, c.b, tail_alpha(pp, c));
  if (tex) GXTexCoord1x8(0);
  put(p);
  GXColor4u8(c.r, c.g, c.b, c.a);
  if (tex) GXTexCoord1x8(1);
}

// The record's model and view-space matrices, once per sort stamp.
void update_appsrt(TKV_psAppSRT* srt) {
  if (srt->frameNum == S.sortStamp) return;
  if (srt->status != 2) {
    const Vec3 rot{srt->rot[0], srt->rot[1], srt->rot[2]};
    TKV_MtxSRT(mtx_rows(srt->mmtx), &srt->scale, &rot, &srt->translate, nullptr);
    if (srt->status == 1) srt->status = 2;
  }
  PSMTXConcat(mtx_rows(S.view), mtx_rows(srt->mmtx), mtx_rows(srt->vm));
  srt->x94 = mag(Vec3{srt->vm[0], srt->vm[4], srt->vm[8]});
  srt->x98 = mag(Vec3{srt->vm[1], srt->vm[5], srt->vm[9]});
  if (srt->xA2 != 0) {
    float t[12] = {1, 0, 0, srt->translate.x, 0, 1, 0, srt->translate.y, 0, 0, 1, srt->translate.z};
    float vt[12];
    PSMTXConcat(mtx_rows(S.view), mtx_rows(t), mtx_rows(vt));
    Vec3 s;
    TKV_MtxGetScale(mtx_rows(vt), &s);
    const float vm[12] = {s.x, 0, 0, vt[3], 0, s.y, 0, vt[7], 0, 0, s.z, vt[11]};
    std::memcpy(srt->vm, vm, sizeof(vm));
  }
  srt->frameNum = S.sortStamp;
}

const std::uint8_t* form_of(const TKV_Particle* pp) {
  if (pp->bank > 64) return nullptr;
  std::uint64_t* table = psState.formTable[pp->bank];
  if (table == nullptr || pp->texGroup >= psState.texNum[pp->bank]) return nullptr;
  auto* group = reinterpret_cast<std::uint64_t*>(table[pp->texGroup]);
  if (group == nullptr || pp->poseNum >= group[0]) return nullptr;
  return reinterpret_cast<const std::uint8_t*>(group[1 + pp->poseNum]);
}

// --- Render state -----------------------------------------------------------

void set_up() {
  S.pointSize = S.lineWidth = S.chanKey = 0xFFFFFFFF;
  psSetupTevInvalidState();
  TKV_FogSet(nullptr);
  S.matColor = S.ambColor = 0xFFFFFFFF;
  GXSetChanMatColor(4, unpack(0xFFFFFFFF));
  GXSetChanAmbColor(4, unpack(0xFFFFFFFF));
  psSetupTevInvalidState();
  psSetupTevCommon();
  S.tevColor[0] = 0xFFFFFFFF;
  S.tevColor[1] = 0;
  S.tevColor[2] = 0xFFFFFFFF;
  GXSetTevColor(1, unpack(0xFFFFFFFF));
  GXSetTevColor(2, unpack(0));
  GXSetTevColor(3, unpack(0xFFFFFFFF));
  S.blendMode = 0xFFFFFFFF;
  GXSetZCompLoc(0);
  TKV_CObjGetViewingMtx(TKV_CObjGetCurrent(), mtx_rows(S.view));
  float inv[12];
  if (PSMTXInverse(mtx_rows(S.view), mtx_rows(inv)) != 0) std::memcpy(S.viewInv, inv, sizeof(inv));
  GXGetProjectionv(S.proj);
  screen_rows(S.view, S.screen);
  const float* I = S.viewInv;
  S.billA = Vec3{I[0] + I[1], I[4] + I[5], I[8] + I[9]};
  S.billB = Vec3{I[0] - I[1], I[4] - I[5], I[8] - I[9]};
  GXLoadPosMtxImm(mtx_rows(S.view), 0);
  GXLoadPosMtxImm(mtx_rows(psdisp_Mtx), 3);
  S.currentMtx = 0;
  GXSetCurrentMtx(0);
  GXEnableTexOffsets(0, 1, 1);
  GXSetCullMode(2);
  GXSetArray(13, psdisp_TexCoords, 2);
  auto pos = [](u32 f) { GXSetVtxAttrFmt(f, 9, 1, 4, 0); };
  auto col = [](u32 f) { GXSetVtxAttrFmt(f, 11, 1, 5, 0); };
  auto tex8 = [](u32 f) { GXSetVtxAttrFmt(f, 13, 1, 0, 0); };
  auto texf = [](u32 f) { GXSetVtxAttrFmt(f, 13, 1, 4, 0); };
  pos(0);
  tex8(0);
  pos(1);
  pos(2);
  col(2);
  tex8(2);
  pos(3);
  col(3);
  pos(4);
  texf(4);
  pos(5);
  col(5);
  texf(5);
}

void set_blend(const TKV_Particle* pp) {
  const u32 mode = (pp->kind >> 22) & 3;
  if (mode == S.blendMode) return;
  S.blendMode = mode;
  if (mode == 0)
    GXSetBlendMode(1, 4, 5, 0);
  else if (mode == 1)
    GXSetBlendMode(1, 4, 1, 0);
  else
    OSReport("Particle:setBlendMode:Unknown mode\n");
}

void set_alpha_compare(const TKV_Particle* pp) {
  const u8 r1 = interp(pp->aCmpParam1, pp->aCmpParam1Target, pp->aCmpRemain, pp->aCmpCount);
  const u8 r2 = interp(pp->aCmpParam2, pp->aCmpParam2Target, pp->aCmpRemain, pp->aCmpCount);
  if (pp->aCmpMode == S.aCmpMode && r1 == S.aCmpRef1 && r2 == S.aCmpRef2) return;
  GXSetAlphaCompare((pp->aCmpMode >> 3) & 7, r1, pp->aCmpMode >> 6, pp->aCmpMode & 7, r2);
  S.aCmpMode = pp->aCmpMode;
  S.aCmpRef1 = r1;
  S.aCmpRef2 = r2;
}

void set_chan_ctrl(const TKV_Particle* pp) {
  const u32 key = pp->kind & 0x80100000;
  if (key == S.chanKey) return;
  S.chanKey = key;
  GXSetNumChans(1);
  if (key & 0x80000000) {
    const u32 mask = TKV_LObjGetLightMaskDiffuse();
    const u32 attn = TKV_LObjGetLightMaskAttnFunc() != 0 ? 1 : 2;
    GXSetChanCtrl(0, 1, 0, 0, mask, 0, attn);
    if (key & 0x100000)
      GXSetChanCtrl(2, 0, 1, 1, 0, 0, 2);
    else
      GXSetChanCtrl(2, 0, 0, 0, 0, 0, 2);
  } else if (key & 0x100000) {
    GXSetChanCtrl(4, 0, 1, 1, 0, 0, 2);
  } else {
    GXSetChanCtrl(4, 0, 0, 0, 0, 0, 2);
  }
}

void set_chan_colors(const TKV_Particle* pp) {
  if (!(pp->kind & 0x80000000)) return;
  const u8 g = interp(pp->ambRGB, pp->ambRGBTarget, pp->ambColRemain, pp->ambColCount);
  const u8 a = interp(pp->ambA, pp->ambATarget, pp->ambColRemain, pp->ambColCount);
  gx_color amb{g, g, g, a};
  gx_color mat{255, 255, 255, 0};
  if (!(pp->kind & 0x80)) {
    gx_color env;
    getColorPrimEnv(pp, &mat, &env);
    amb.r = static_cast<u8>((mat.r * g) >> 8);
    amb.g = static_cast<u8>((mat.g * g) >> 8);
    amb.b = static_cast<u8>((mat.b * g) >> 8);
  }
  if ((pack(mat) & 0xFFFFFF00) != (S.matColor & 0xFFFFFF00)) {
    S.matColor = pack(mat);
    GXSetChanMatColor(0, mat);
  }
  if (TKV_LObj* light = TKV_LObjGetCurrentByType(0x100)) {
    const auto& l = light->color;
    amb.r = static_cast<u8>((u32(amb.r) * l.r * 32897u) >> 23);
    amb.g = static_cast<u8>((u32(amb.g) * l.g * 32897u) >> 23);
    amb.b = static_cast<u8>((u32(amb.b) * l.b * 32897u) >> 23);
    amb.a = static_cast<u8>((u32(amb.a) * l.a * 32897u) >> 23);
  } else {
    amb.r = amb.g = amb.b = 0;
  }
  if ((pack(amb) & 0xFFFFFF00) != (S.ambColor & 0xFFFFFF00)) {
    S.ambColor = pack(amb);
    GXSetChanAmbColor(0, amb);
  }
}

void set_tev_colors(const TKV_Particle* pp) {
  gx_color prim, env;
  getColorPrimEnv(pp, &prim, &env);
  const bool two = (pp->kind & 0x80) != 0;
  if (two || !(pp->kind & 0x80100000)) {
    if (pack(prim) != S.tevColor[0]) {
      S.tevColor[0] = pack(prim);
      GXSetTevColor(1, prim);
    }
    const u32 e = two ? pack(env) : 0;
    if (e != S.tevColor[1]) {
      S.tevColor[1] = e;
      GXSetTevColor(2, unpack(e));
    }
  }
  if (pp->kind & 0x80000000) {
    const u8 g = interp(pp->matRGB, pp->matRGBTarget, pp->matColRemain, pp->matColCount);
    u8 a = interp(pp->matA, pp->matATarget, pp->matColRemain, pp->matColCount);
    if (!two) a = static_cast<u8>((u32(a) * prim.a) >> 8);
    const u32 v = pack(gx_color{g, g, g, a});
    if (v != S.tevColor[2]) {
      S.tevColor[2] = v;
      GXSetTevColor(3, unpack(v));
    }
  }
}

void set_depth_and_fog(const TKV_Particle* pp) {
  if ((pp->kind & 8) != S.depthKey) {
    S.depthKey = pp->kind & 8;
    GXSetZMode(1, 3, (pp->kind & 8) ? 1 : 0);
  }
  if ((pp->kind ^ S.prevKind) & 0x1000000) TKV_FogSet((pp->kind & 0x1000000) ? S.fog : nullptr);
}

void set_texture(const TKV_Particle* pp) {
  if (!(pp->kind & 0x400)) return;
  const u32 key = pp->kind & 0x60;
  if (key != S.texMtxKey) {
    S.texMtxKey = key;
    float m[12];
    PSMTXScale(mtx_rows(m), (key & 0x20) ? 2.0f : 1.0f, (key & 0x40) ? 2.0f : 1.0f, 1.0f);
    if (key & 0x40) m[7] = 1.0f;
    GXLoadTexMtxImm(mtx_rows(m), 30, 1);
    GXSetTexCoordGen2(0, 1, 4, 30, 0, 125);
    S.lastImage = nullptr;
  }
  if (pp->bank > 64) quorl::panicf("index out of bounds: the len is {} but the index is {}", PS_BANK_SLOTS, pp->bank);
  const u8 filter = (pp->kind & 0x200) ? 1 : 0;
  const u32 f = filter ? 0 : 1;
  if (TKV_PSTexGroup* g = psGetTexGroup(pp->bank, pp->texGroup)) {
    if (g->fmt == 8 || g->fmt == 9) {
      std::uint32_t index = pp->palNum;
      if (index == 255) index = (pp->kind & 0x10) ? 0 : pp->poseNum;
      const std::uint32_t pals = (g->palflag & 1) ? 1 : g->palnum != 0 ? g->palnum : g->num;
      void* palette = index < pals ? psTexWord(g, g->num + index) : nullptr;
      if (palette != nullptr) {
        GXInitTlutObj(S.tlutObj, palette, g->tlutfmt & 0xFF, g->fmt == 8 ? 16 : 256);
        GXLoadTlut(S.tlutObj, 0);
        S.lastImage = nullptr;
      }
    }
    void* image = pp->poseNum < g->num ? psTexWord(g, pp->poseNum) : nullptr;
    if (image != nullptr && image != S.lastImage) {
      const u32 ws = (pp->kind & 0x20) ? 2 : 0, wt = (pp->kind & 0x40) ? 2 : 0;
      const u16 w = static_cast<u16>(g->width), h = static_cast<u16>(g->height);
      if (g->fmt <= 6 || g->fmt == 14)
        GXInitTexObj(S.texObj, image, w, h, g->fmt, ws, wt, 0);
      else if (g->fmt == 8 || g->fmt == 9)
        GXInitTexObjCI(S.texObj, image, w, h, g->fmt, ws, wt, 0, 0);
      else
        quorl::panic("psdisp __assert line 2192");
      GXInitTexObjLOD(S.texObj, f, f, 0, 0, 0, 0, 0, 0);
      GXLoadTexObj(S.texObj, 0);
      S.lastImage = image;
      S.filterBit = filter;
    }
  }
  if (filter != S.filterBit) {
    GXInitTexObjLOD(S.texObj, f, f, 0, 0, 0, 0, 0, 0);
    GXLoadTexObj(S.texObj, 0);
    S.filterBit = filter;
  }
}

}  // namespace
}  // namespace psdisp

using psdisp::emit_quad;
using psdisp::S;

void getColorPrimEnv(const TKV_Particle* pp, quorl_runtime::gx::GXColor* prim, quorl_runtime::gx::GXColor* env) {
  std::uint8_t p[4], e[4];
  for (int c = 0; c < 4; ++c) {
    p[c] = psdisp::interp(pp->primCol[c], pp->primColTarget[c], pp->primColRemain, pp->primColCount);
    e[c] = psdisp::interp(pp->envCol[c], pp->envColTarget[c], pp->envColRemain, pp->envColCount);
  }
  *prim = quorl_runtime::gx::GXColor{p[0], p[1], p[2], p[3]};
  *env = quorl_runtime::gx::GXColor{e[0], e[1], e[2], e[3]};
}

void particleSort(std::int32_t link, std::uint8_t stamp, TKV_Particle** head, TKV_Particle** second) {
  if (static_cast<std::uint32_t>(link) >= 17)
    quorl::panicf("index out of bounds: the len is {} but the index is {}", 17, link);
  if (S.linkStamp[link] == stamp) {
    *head = link < PS_LINKS ? psState.particles[link] : nullptr;
    *second = S.secondHead[link];
    return;
  }
  S.linkStamp[link] = stamp;
  TKV_Particle* list = link < PS_LINKS ? psState.particles[link] : nullptr;
  if (list == nullptr) {
    S.secondHead[link] = nullptr;
    *head = *second = nullptr;
    return;
  }
  for (auto& b : S.buckets) b = psdisp_ParticleSortBucket{nullptr, nullptr};
  for (TKV_Particle* pp = list; pp != nullptr;) {
    const std::uint32_t key = pp->kind & 0x0E000008;
    TKV_Particle* last = pp;
    while (last->next != nullptr && (last->next->kind & 0x0E000008) == key) last = last->next;
    TKV_Particle* next = last->next;
    const std::uint32_t layer = (key >> 25) & 7;
    psdisp_ParticleSortBucket& b = S.buckets[(key & 8) ? layer : 8 + layer];
    if (b.tail != nullptr)
      b.tail->next = pp;
    else
      b.head = pp;
    b.tail = last;
    pp = next;
  }
  TKV_Particle* out = nullptr;
  TKV_Particle* tail = nullptr;
  S.secondHead[link] = nullptr;
  for (int i = 0; i < 16; ++i) {
    psdisp_ParticleSortBucket& b = S.buckets[i];
    if (b.head == nullptr) continue;
    if (i >= 8 && S.secondHead[link] == nullptr) S.secondHead[link] = b.head;
    if (tail != nullptr)
      tail->next = b.head;
    else
      out = b.head;
    tail = b.tail;
  }
  tail->next = nullptr;
  psState.particles[link] = out;
  *head = out;
  *second = S.secondHead[link];
}

void psSetupTevInvalidState() { S.tevKey = 0xFFFFFFFF; }

void psSetupTevCommon() {
  for (psdisp::u32 s = 0; s < 3; ++s) {
    psdisp::GXSetTevOrder(s, 0, 0, 4);
    psdisp::GXSetTevColorOp(s, 0, 0, 0, 1, 0);
    psdisp::GXSetTevAlphaOp(s, 0, 0, 0, 1, 0);
  }
  for (psdisp::u32 s = 0; s < 3; ++s) psdisp::GXSetTevSwapMode(s, 0, 0);
}

void psSetupTev(TKV_Particle* pp) {
  QUORL_OVERRIDE(psSetupTev, pp);
  using namespace psdisp;
  std::uint32_t key = pp->kind & 0x80100480;
  if (key == S.tevKey) return;
  S.tevKey = key;
  if ((pp->kind & 0x480) == 0x80) {
    pp->kind &= ~0x80u;
    key = pp->kind & 0x80100000;
    S.tevKey = key;
  }
  auto none = [] { GXSetTevOrder(0, 255, 255, 4); };
  auto tex = [] { GXSetTevOrder(0, 0, 0, 4); };
  auto C = [](u32 s, u32 a, u32 b, u32 c, u32 d) { GXSetTevColorIn(s, a, b, c, d); };
  auto A = [](u32 s, u32 a, u32 b, u32 c, u32 d) { GXSetTevAlphaIn(s, a, b, c, d); };
  auto head = [](u8 stages, u8 gens) {
    GXSetNumTevStages(stages);
    GXSetNumTexGens(gens);
  };
  switch (key) {
    case 0: head(1, 0), none(), C(0, 2, 15, 15, 15), A(0, 1, 7, 7, 7); break;
    case 0x100000: head(1, 0), none(), C(0, 10, 15, 15, 15), A(0, 5, 7, 7, 7); break;
    case 0x400:
    case 0x480: head(1, 1), tex(), C(0, 4, 2, 8, 15), A(0, 2, 1, 4, 7); break;
    case 0x100400: head(1, 1), tex(), GXSetTevOp(0, 0); break;
    case 0x100480: head(2, 1), tex(), C(0, 4, 2, 8, 15), A(0, 2, 1, 4, 7), C(1, 0, 15, 15, 15), A(1, 7, 5, 0, 7); break;
    case 0x80000000:
    case 0x80100000:
      head(2, 0), none(), C(0, 15, 6, 10, 15);
      if (key == 0x80000000)
        A(0, 3, 7, 7, 7);
      else
        A(0, 7, 3, 5, 7);
      C(1, 15, 2, 0, 15), A(1, 7, 1, 0, 7);
      break;
    case 0x80000400:
    case 0x80100400:
      head(2, 1), tex(), C(0, 15, 6, 10, 15);
      if (key == 0x80000400)
        A(0, 3, 7, 7, 7);
      else
        A(0, 7, 3, 5, 7);
      C(1, 15, 8, 0, 15), A(1, 7, 4, 0, 7);
      break;
    case 0x80000480:
    case 0x80100480:
      head(3, 1), tex(), C(0, 4, 2, 8, 15), A(0, 2, 1, 4, 7), C(1, 15, 6, 0, 15), A(1, 7, 3, 0, 7);
      C(2, 15, 10, 0, 15);
      if (key == 0x80000480)
        A(2, 0, 7, 7, 7);
      else
        A(2, 7, 5, 0, 7);
      break;
    default: break;
  }
}

void calcTornadoLastPos(const TKV_Particle* pp, float* x, float* y, float* z) {
  const TKV_Generator* g = pp->gen;
  if (g == nullptr) {
    // Without its generator the particle's own step is the best guess.
    *x = pp->pos.x;
    *y = pp->pos.y;
    *z = pp->pos.z;
    return;
  }
  using quorl::fmath::console_cosf;
  using quorl::fmath::console_sinf;
  const float h = pp->vel.z - g->aux.tornado;
  const float th = pp->vel.x - g->grav;
  const float aa = std::fabs(g->angle);
  const float r = (std::fabs(g->radius) + console_sinf(aa) / console_cosf(aa) * h) * pp->vel.y;
  const float cx = console_cosf(th) * r, sy = console_sinf(th) * r;
  const float sa = console_sinf(pp->grav), ca = console_cosf(pp->grav);
  const float sb = console_sinf(pp->fric), cb = console_cosf(pp->fric);
  *x = sb * h + cb * cx + g->pos.x;
  *y = ca * sy - sa * sb * cx + sa * cb * h + g->pos.y;
  *z = -sa * sy - ca * sb * cx + ca * cb * h + g->pos.z;
}

TKV_Particle* psDrawPoint(TKV_Particle* pp) {
  psdisp::set_mtx(0);
  psdisp::draw_point_at(pp, pp->pos);
  return pp;
}

TKV_Particle* psDrawLine(TKV_Particle* pp) {
  psdisp::set_mtx(0);
  psdisp::draw_line_at(pp, psdisp::last_pos(pp), pp->pos);
  return pp;
}

void psDrawPointLineAppSRT(TKV_Particle* pp) {
  psdisp::set_mtx(3);
  TKV_psAppSRT* srt = pp->appsrt;
  psdisp::update_appsrt(srt);
  const Vec3 p = psdisp::mult(srt->vm, pp->pos);
  const Vec3 l = psdisp::mult(srt->vm, psdisp::last_pos(pp));
  if (pp->kind & 0x100000)
    psdisp::draw_line_at(pp, l, p);
  else
    psdisp::draw_point_at(pp, p);
}

void psDrawQuad(TKV_Particle* pp, const std::uint8_t* form) {
  const float* I = S.viewInv;
  Vec3 a = S.billA, b = S.billB;
  if (form != nullptr) {
    a = Vec3{I[0], I[4], I[8]};
    b = Vec3{-I[1], -I[5], -I[9]};
  }
  const Vec3 last = psdisp::last_pos(pp);
  float angle = pp->rotate;
  if (pp->kind & 0x300000) {
    if (!psdisp::screen_angle(pp, S.view, S.screen, pp->pos, last, &angle)) return;
  }
  a = psdisp::scale(a, pp->size);
  b = psdisp::scale(b, pp->size);
  psdisp::rotate_axes(&a, &b, angle);
  emit_quad(pp, form, pp->pos, last, a, b, 0);
}

void psDrawQuadAppSRT(TKV_Particle* pp, const std::uint8_t* form) {
  TKV_psAppSRT* srt = pp->appsrt;
  psdisp::update_appsrt(srt);
  const Vec3 p = psdisp::mult(srt->vm, pp->pos);
  const Vec3 last = psdisp::mult(srt->vm, psdisp::last_pos(pp));
  const float sx = srt->x94 * pp->size, sy = srt->x98 * pp->size;
  Vec3 a{sx, sy, 0}, b{sx, -sy, 0};
  if (form != nullptr) {
    a = Vec3{sx, 0, 0};
    b = Vec3{0, -sy, 0};
  }
  float angle = pp->rotate;
  if (pp->kind & 0x300000) {
    float rows[2][4];
    psdisp::screen_rows(srt->vm, rows);
    if (!psdisp::screen_angle(pp, srt->vm, rows, p, last, &angle)) return;
  }
  psdisp::rotate_axes(&a, &b, angle);
  emit_quad(pp, form, p, last, a, b, 3);
}

void psDispParticles(std::uint32_t mask, std::uint32_t pass) {
  QUORL_OVERRIDE(psDispParticles, mask, pass);
  if (pass == 0) {
    if (++S.sortStamp == 0) S.sortStamp = 1;
    return;
  }
  S.aCmpMode = 0;
  S.aCmpRef1 = 0;
  S.aCmpRef2 = 255;
  S.texMtxKey = 0xFFFFFFFF;
  S.lastImage = nullptr;
  S.filterBit = 0;
  S.depthKey = 0xFFFFFFFF;
  S.prevKind = 0;
  S.drawn = 0;
  for (std::int32_t link = 0; link < PS_LINKS; ++link) {
    if (!(mask & (1u << link))) continue;
    TKV_Particle* head;
    TKV_Particle* second;
    particleSort(link, S.sortStamp, &head, &second);
    for (TKV_Particle* pp = pass == 1 ? head : second; pp != nullptr; pp = pp->next) {
      if (pass == 1 && !(pp->kind & 8)) break;
      if (pp->size < 1.1920929e-07f) continue;
      if (S.drawn == 0) {
        psdisp::set_up();
        S.drawn = 1;
      }
      psdisp::set_blend(pp);
      psdisp::set_alpha_compare(pp);
      psSetupTev(pp);
      psdisp::set_chan_ctrl(pp);
      psdisp::set_chan_colors(pp);
      psdisp::set_tev_colors(pp);
      psdisp::set_depth_and_fog(pp);
      psdisp::set_texture(pp);
      if (pp->kind & 0x40000000) {
        if (pp->appsrt != nullptr)
          psDrawPointLineAppSRT(pp);
        else if (pp->kind & 0x100000)
          pp = psDrawLine(pp);
        else
          pp = psDrawPoint(pp);
      } else if (pp->appsrt != nullptr) {
        psDrawQuadAppSRT(pp, psdisp::form_of(pp));
      } else {
        psDrawQuad(pp, psdisp::form_of(pp));
      }
      S.prevKind = pp->kind;
    }
  }
  if (S.drawn != 0) psdisp::TKV_StateInvalidate(0xFFFFFFFF);
}
