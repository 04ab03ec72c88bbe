#include "quorl_runtime/src/tu/particle.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

static_assert(offsetof(_TKV_PSCmdList, cmdList) == 60);

QUORL_GBSS TKV_PSState psState;
// The first generator index of each slot's bank (versioned banks start
// above 0); indices below it have no entry.
QUORL_GBSS std::uint32_t psBankGenFirst[PS_BANK_SLOTS];

namespace particle {
QUORL_IMPORT(psCreateGeneratorFromParticle);
QUORL_IMPORT(psFollowGeneratorJObj);
QUORL_IMPORT(psRemoveParticleAppSRT);
QUORL_IMPORT(TKV_MtxSRT);
QUORL_IMPORT(PSMTXMultVec);

std::int32_t no_stage_slot_scope(std::int32_t) { return 0; }
void no_stage_slot_end() {}
}  // namespace particle

namespace particle {
namespace {

constexpr std::uint32_t version_of(const std::uint64_t* cmd) { return static_cast<std::uint16_t>(cmd[0]); }
constexpr bool versioned(std::uint32_t v) { return (v & ~3u) == 0x40; }

std::uint64_t relocated(std::uint64_t word, std::uint64_t base) { return word != 0 ? word + base : 0; }

// Palette words of a colour-indexed group, after its images.
std::uint32_t palette_count(const TKV_PSTexGroup* g) {
  if (g->fmt != 8 && g->fmt != 9 && g->fmt != 10) return 0;
  if (g->palflag & 1) return 1;
  return g->palnum != 0 ? g->palnum : g->num;
}

std::uint64_t* tex_words(TKV_PSTexGroup* g) {
  return reinterpret_cast<std::uint64_t*>(reinterpret_cast<std::uint8_t*>(g) + offsetof(TKV_PSTexGroup, texTable));
}

void link_live(std::uint16_t& num, std::uint16_t& peak) {
  ++num;
  if (num > peak) peak = num;
}

// --- Command operands --------------------------------------------------------

struct Reader {
  TKV_Particle* pp;
  std::uint32_t at;
  std::uint8_t u8() { return pp->cmdList[at++]; }
  std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
  std::uint16_t index() {
    std::uint16_t v = static_cast<std::uint16_t>(pp->cmdList[at] << 8 | pp->cmdList[at + 1]);
    at += 2;
    return v;
  }
  std::uint16_t count() {
    std::uint16_t v = u8();
    if (v & 0x80) v = static_cast<std::uint16_t>((v & 0x7F) << 8 | u8());
    return v;
  }
  float f32() {
    const std::uint8_t* b = pp->cmdList + at;
    at += 4;
    std::uint32_t w = psState.bigEndianOperands != 0
                          ? std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3]
                          : std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
    return std::bit_cast<float>(w);
  }
};

std::uint8_t clamp_byte(float v) {
  std::int32_t i = ps_to_s32(v);
  return static_cast<std::uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

// start := target + ((S × (start − target)) >> 16), S = (remain << 16) / count.
std::uint8_t rebased(std::uint8_t start, std::uint8_t target, std::uint16_t remain, std::uint16_t count) {
  std::int32_t s = (static_cast<std::int32_t>(remain) << 16) / count;
  auto prod = static_cast<std::int32_t>(static_cast<std::uint32_t>(s) *
                                        static_cast<std::uint32_t>(std::int32_t(start) - std::int32_t(target)));
  return static_cast<std::uint8_t>(target + (prod >> 16));
}

void rebase4(std::uint8_t* start, const std::uint8_t* target, std::uint16_t remain, std::uint16_t count) {
  if (count == 0) return;
  for (int c = 0; c < 4; ++c) start[c] = rebased(start[c], target[c], remain, count);
}

void finish_colour(std::uint8_t* start, const std::uint8_t* target, std::uint16_t count, std::uint16_t& remain) {
  if (count == 0) {
    std::memcpy(start, target, 4);
    remain = 0;
  } else {
    remain = count;
  }
}

void jitter_channel(std::uint8_t& target, std::int8_t d, float r) { target = clamp_byte(ps_madd(2.0f * d, r, target)); }

bool has_texture(TKV_Particle* pp, std::uint32_t pose) {
  TKV_PSTexGroup* g = psGetTexGroup(pp->bank, pp->texGroup);
  return g != nullptr && pose < g->num;
}

std::int32_t remap(TKV_Particle* pp, std::int32_t index) {
  std::uint32_t* table = pp->bank < PS_BANK_SLOTS ? psState.remap[pp->bank] : nullptr;
  return table != nullptr ? static_cast<std::int32_t>(table[index]) : index;
}

float length(const Vec3& v) { return quorl::fmath::console_sqrtf(ps_madd(v.x, v.x, ps_madd(v.y, v.y, v.z * v.z))); }

TKV_JObj* point_joint(TKV_Particle* pp, std::uint8_t j) { return psState.pointJObj[((pp->pJObjOfs + j) & 7) + 1]; }

void joint_world(TKV_JObj* jobj, Vec3* out) {
  TKV_JObjSetupMatrix(jobj);
  *out = Vec3{jobj->mtx[3], jobj->mtx[7], jobj->mtx[11]};
}

// Child particles: right after the parent, stepped once at once.
void child(TKV_Particle* pp, std::int32_t index, bool take_vel) {
  TKV_Particle* c = psCreateParticleFromBank(&pp->next, pp->linkNo, pp->bank, index);
  if (c == nullptr) return;
  c->idnum = pp->idnum;
  c->gen = pp->gen;
  if (c->gen != nullptr) ++c->gen->numChild;
  c->pos = pp->pos;
  if (take_vel) c->vel = pp->vel;
  if (pp->appsrt != nullptr && c->appsrt == nullptr) {
    c->appsrt = pp->appsrt;
    ++c->appsrt->usedCount;
  }
  psUpdateParticle(c, &pp->next);
}

void bake_appsrt(TKV_Particle* pp) {
  TKV_psAppSRT* srt = pp->appsrt;
  if (srt == nullptr || srt->xA2 != 0) return;
  psUpdateAppSRTFromJObj(srt->gp);
  Vec3 rot{srt->rot[0], srt->rot[1], srt->rot[2]};
  TKV_MtxSRT(mtx_rows(srt->mmtx), &srt->scale, &rot, &srt->translate, nullptr);
  Vec3 p = pp->pos;
  PSMTXMultVec(mtx_rows(srt->mmtx), &p, &pp->pos);
  psRemoveParticleAppSRT(pp);
}

void bit_op(TKV_Particle* pp, std::uint32_t bit, std::uint8_t op) {
  switch (op & 3) {
    case 0: pp->kind &= ~bit; break;
    case 1: pp->kind |= bit; break;
    case 2: pp->kind ^= bit; break;
    default:
      if (ps_randf() >= 0.5f)
        pp->kind |= bit;
      else
        pp->kind &= ~bit;
      break;
  }
}

// Runs commands until a wait or an ending (which leaves one frame of life).
void run_commands(TKV_Particle* pp) {
  Reader rd{pp, pp->cmdPtr};
  for (;;) {
    const std::uint8_t c = rd.u8();
    if (c < 0x80) {
      std::uint16_t n = c & 0x1F;
      if (c & 0x20) n = static_cast<std::uint16_t>(n << 8 | rd.u8());
      if (c & 0x40) {
        pp->poseNum = rd.u8();
        if (has_texture(pp, pp->poseNum)) pp->kind |= 0x400;
      }
      if (n != 0) {
        pp->cmdWait = n;
        break;
      }
      continue;
    }
    std::uint8_t op = c;
    if (c < 0xA0)
      op = c & 0xF8;
    else if (c >= 0xC0 && c < 0xE0)
      op = c & 0xF0;
    bool ended = false;
    switch (op) {
      case 0x80:
      case 0x88:
      case 0x90:
      case 0x98: {
        Vec3& v = op < 0x90 ? pp->pos : pp->vel;
        float* comp[3] = {&v.x, &v.y, &v.z};
        for (int k = 0; k < 3; ++k) {
          if (!(c & (1 << k))) continue;
          float x = rd.f32();
          *comp[k] = (op & 8) ? *comp[k] + x : x;
        }
        break;
      }
      case 0xA0: {
        pp->sizeCount = rd.count();
        pp->sizeTarget = rd.f32();
        if (pp->sizeCount == 0) pp->size = pp->sizeTarget;
        break;
      }
      case 0xA1: pp->kind &= ~0x400u; break;
      case 0xA2:
        pp->grav = rd.f32();
        if (pp->grav != 0.0f)
          pp->kind |= 0x1;
        else
          pp->kind &= ~0x1u;
        break;
      case 0xA3:
        pp->fric = rd.f32();
        if (pp->fric != 1.0f)
          pp->kind |= 0x2;
        else
          pp->kind &= ~0x2u;
        break;
      case 0xA4: child(pp, rd.index(), false); break;
      case 0xA5: psCreateGeneratorFromParticle(pp, rd.index(), 0, 0); break;
      case 0xA6: {
        std::uint32_t base = std::uint32_t(rd.u8()) << 8;
        base |= rd.u8();
        std::uint32_t range = std::uint32_t(rd.u8()) << 8;
        range |= rd.u8();
        pp->life = static_cast<std::uint16_t>(base + ps_to_s32(static_cast<float>(range) * ps_randf()));
        break;
      }
      case 0xA7: {
        std::uint8_t p = rd.u8();
        if (ps_to_s32(100.0f * ps_randf()) <= p) ended = true;
        break;
      }
      case 0xA8: {
        float x = rd.f32(), y = rd.f32(), z = rd.f32();
        pp->pos.x += ps_msub(2.0f * x, ps_randf(), x);
        pp->pos.y += ps_msub(2.0f * y, ps_randf(), y);
        pp->pos.z += ps_msub(2.0f * z, ps_randf(), z);
        break;
      }
      case 0xA9: psSpreadVelocity(pp, rd.f32()); break;
      case 0xAA: {
        std::uint32_t base = std::uint32_t(rd.u8()) << 8;
        base |= rd.u8();
        std::uint32_t range = std::uint32_t(rd.u8()) << 8;
        range |= rd.u8();
        std::int32_t index = static_cast<std::int32_t>(base) + ps_to_s32(static_cast<float>(range) * ps_randf());
        child(pp, remap(pp, index), false);
        break;
      }
      case 0xAB: {
        float f = rd.f32();
        pp->vel.x *= f;
        pp->vel.y *= f;
        pp->vel.z *= f;
        break;
      }
      case 0xAC: {
        pp->sizeCount = rd.count();
        float base = rd.f32(), range = rd.f32();
        pp->sizeTarget = ps_madd(ps_randf(), range, base);
        if (pp->sizeCount == 0) pp->size = pp->sizeTarget;
        break;
      }
      case 0xAD: pp->kind |= 0x80; break;
      case 0xAE: pp->kind &= ~0x60u; break;
      case 0xAF: pp->kind = (pp->kind & ~0x60u) | 0x20; break;
      case 0xB0: pp->kind = (pp->kind & ~0x60u) | 0x40; break;
      case 0xB1: pp->kind |= 0x60; break;
      case 0xB2: bake_appsrt(pp); break;
      case 0xB3: {
        if (pp->aCmpCount != 0) {
          pp->aCmpParam1 = rebased(pp->aCmpParam1, pp->aCmpParam1Target, pp->aCmpRemain, pp->aCmpCount);
          pp->aCmpParam2 = rebased(pp->aCmpParam2, pp->aCmpParam2Target, pp->aCmpRemain, pp->aCmpCount);
        }
        pp->aCmpCount = rd.count();
        pp->aCmpMode = rd.u8();
        pp->aCmpParam1Target = rd.u8();
        pp->aCmpParam2Target = rd.u8();
        if (pp->aCmpCount == 0) {
          pp->aCmpParam1 = pp->aCmpParam1Target;
          pp->aCmpParam2 = pp->aCmpParam2Target;
          pp->aCmpRemain = 0;
        } else {
          pp->aCmpRemain = pp->aCmpCount;
        }
        break;
      }
      case 0xB4: pp->kind |= 0x200; break;
      case 0xB5: pp->kind &= ~0x200u; break;
      case 0xB6:
        pp->rotateCount = rd.count();
        pp->rotateTarget += rd.f32();
        if (pp->rotateCount == 0) pp->rotate = pp->rotateTarget;
        break;
      case 0xB7: {
        TKV_JObj* j = point_joint(pp, rd.u8());
        if (j == nullptr) break;
        Vec3 w;
        joint_world(j, &w);
        Vec3 d{w.x - pp->pos.x, w.y - pp->pos.y, w.z - pp->pos.z};
        float dl = length(d);
        if (dl == 0.0f) break;
        float s = length(pp->vel) / dl;
        pp->vel = Vec3{d.x * s, d.y * s, d.z * s};
        break;
      }
      case 0xB8: {
        TKV_JObj* j = point_joint(pp, rd.u8());
        float strength = rd.f32(), radius = rd.f32();
        if (psAttractToJObj(pp, j, strength, radius) != 0) ended = true;
        break;
      }
      case 0xB9: child(pp, rd.index(), true); break;
      case 0xBA:
      case 0xBB: {
        std::uint8_t* start = op == 0xBA ? pp->primCol : pp->envCol;
        std::uint8_t* target = op == 0xBA ? pp->primColTarget : pp->envColTarget;
        std::uint16_t count = op == 0xBA ? pp->primColCount : pp->envColCount;
        std::uint16_t& remain = op == 0xBA ? pp->primColRemain : pp->envColRemain;
        rebase4(start, target, remain, count);
        for (int k = 0; k < 4; ++k) {
          std::int8_t d = rd.s8();
          jitter_channel(target[k], d, ps_randf());
        }
        finish_colour(start, target, count, remain);
        break;
      }
      case 0xBC: {
        std::uint8_t base = rd.u8(), range = rd.u8();
        pp->poseNum = static_cast<std::uint8_t>(ps_to_s32(ps_madd(ps_randf(), range, base)));
        if (has_texture(pp, pp->poseNum)) pp->kind |= 0x400;
        break;
      }
      case 0xBD: {
        float base = rd.f32(), range = rd.f32();
        float s = ps_madd(ps_randf(), range, base);
        float l = length(pp->vel);
        if (l > 1e-10f) {
          float k = s / l;
          pp->vel = Vec3{pp->vel.x * k, pp->vel.y * k, pp->vel.z * k};
        }
        break;
      }
      case 0xBE:
        pp->vel.x *= rd.f32();
        pp->vel.y *= rd.f32();
        pp->vel.z *= rd.f32();
        break;
      case 0xBF: {
        std::uint8_t j = rd.u8();
        pp->kind |= 0x8000 | ((((j & 15u) + (pp->pJObjOfs & 15u)) << 12) & 0xFFFF);
        break;
      }
      case 0xC0:
      case 0xD0: {
        std::uint8_t* start = op == 0xC0 ? pp->primCol : pp->envCol;
        std::uint8_t* target = op == 0xC0 ? pp->primColTarget : pp->envColTarget;
        std::uint16_t& count = op == 0xC0 ? pp->primColCount : pp->envColCount;
        std::uint16_t& remain = op == 0xC0 ? pp->primColRemain : pp->envColRemain;
        rebase4(start, target, remain, count);
        count = rd.count();
        for (int k = 0; k < 4; ++k) target[k] = (c & (1 << k)) ? rd.u8() : start[k];
        finish_colour(start, target, count, remain);
        break;
      }
      case 0xE0: {
        rebase4(pp->primCol, pp->primColTarget, pp->primColRemain, pp->primColCount);
        rebase4(pp->envCol, pp->envColTarget, pp->envColRemain, pp->envColCount);
        for (int k = 0; k < 4; ++k) {
          std::int8_t d = rd.s8();
          float r = ps_randf();
          jitter_channel(pp->primColTarget[k], d, r);
          jitter_channel(pp->envColTarget[k], d, r);
        }
        finish_colour(pp->primCol, pp->primColTarget, pp->primColCount, pp->primColRemain);
        finish_colour(pp->envCol, pp->envColTarget, pp->envColCount, pp->envColRemain);
        break;
      }
      case 0xE1: {
        std::uint8_t i = rd.u8();
        auto* table = reinterpret_cast<std::int32_t (**)(TKV_Particle*)>(psState.pointJObj[0]);
        pp->callback = i != 0 && table != nullptr ? table[i - 1] : nullptr;
        break;
      }
      case 0xE2: pp->kind |= 0x8; break;
      case 0xE3: pp->palNum = rd.u8(); break;
      case 0xE4: bit_op(pp, 0x40000, rd.u8()); break;
      case 0xE5: bit_op(pp, 0x80000, rd.u8()); break;
      case 0xE6: pp->kind |= 0x200000; break;
      case 0xE7: pp->kind &= ~0x200000u; break;
      case 0xE8: {
        float t = rd.f32();
        if (t < 0.0f) {
          pp->kind &= ~0x100000u;
        } else {
          pp->kind |= 0x100000;
          pp->trail = t;
        }
        break;
      }
      case 0xE9: {
        std::uint8_t m = rd.u8(), n = rd.u8();
        std::int8_t d[4] = {};
        for (int k = 0; k < 4; ++k)
          if (m & (1 << k)) d[k] = rd.s8();
        rebase4(pp->primCol, pp->primColTarget, pp->primColRemain, pp->primColCount);
        rebase4(pp->envCol, pp->envColTarget, pp->envColRemain, pp->envColCount);
        auto draw = [n] {
          float r = ps_randf();
          if (n != 0) r = static_cast<float>(ps_to_s32(static_cast<float>(n + 1) * r)) / n;
          return r;
        };
        float q = (m & 7) != 0 ? draw() : 0.0f;
        float qa = (m & 8) != 0 ? draw() : 0.0f;
        for (int k = 0; k < 4; ++k) {
          if (!(m & (1 << k))) continue;
          float r = k == 3 ? qa : q;
          if (m & 0x10) jitter_channel(pp->primColTarget[k], d[k], r);
          if (m & 0x20) jitter_channel(pp->envColTarget[k], d[k], r);
        }
        finish_colour(pp->primCol, pp->primColTarget, pp->primColCount, pp->primColRemain);
        finish_colour(pp->envCol, pp->envColTarget, pp->envColCount, pp->envColRemain);
        break;
      }
      case 0xEA:
      case 0xEB: {
        const bool mat = op == 0xEA;
        std::uint8_t& rgb = mat ? pp->matRGB : pp->ambRGB;
        std::uint8_t& a = mat ? pp->matA : pp->ambA;
        std::uint8_t& rgb_t = mat ? pp->matRGBTarget : pp->ambRGBTarget;
        std::uint8_t& a_t = mat ? pp->matATarget : pp->ambATarget;
        std::uint16_t& count = mat ? pp->matColCount : pp->ambColCount;
        std::uint16_t& remain = mat ? pp->matColRemain : pp->ambColRemain;
        if (count != 0) {
          rgb = rebased(rgb, rgb_t, remain, count);
          a = rebased(a, a_t, remain, count);
        }
        count = rd.count();
        std::uint8_t f = rd.u8();
        rgb_t = (f & 1) ? rd.u8() : rgb;
        if (f & 8) a_t = rd.u8();
        if (count == 0) {
          rgb = rgb_t;
          remain = 0;
        } else {
          remain = count;
        }
        break;
      }
      case 0xEC: {
        std::uint8_t i = rd.u8();
        float v = rd.f32();
        if (pp->gen != nullptr && pp->gen->userfunc != nullptr && pp->gen->userfunc->param != nullptr)
          pp->gen->userfunc->param(pp, i, v);
        else if (pp->userdata != nullptr)
          pp->userdata[i] = v;
        break;
      }
      case 0xED: {
        float base = rd.f32(), range = rd.f32();
        std::uint8_t n = rd.u8();
        float r = ps_randf();
        float d = n != 0 ? ps_madd(static_cast<float>(ps_to_s32(static_cast<float>(n + 1) * r)), range / n, base)
                         : ps_madd(r, range, base);
        pp->rotateTarget += d;
        pp->rotate += d;
        break;
      }
      case 0xEF:
      case 0xF0: {
        std::int32_t index = rd.index();
        std::uint8_t layer = rd.u8();
        if (op == 0xF0) index = remap(pp, index);
        psCreateGeneratorFromParticle(pp, index, 1, layer);
        break;
      }
      case 0xF1:
      case 0xF2: {
        std::int32_t index = remap(pp, rd.index());
        child(pp, index, op == 0xF2);
        break;
      }
      case 0xFA:
        pp->loopCount = rd.u8();
        pp->cmdLoopPtr = static_cast<std::uint16_t>(rd.at);
        break;
      case 0xFB:
        if (pp->loopCount-- != 1) rd.at = pp->cmdLoopPtr;
        break;
      case 0xFC: pp->cmdMarkPtr = static_cast<std::uint16_t>(rd.at); break;
      case 0xFD: rd.at = pp->cmdMarkPtr; break;
      case 0xFE:
      case 0xFF: ended = true; break;
      default: break;
    }
    if (ended) {
      pp->life = 1;
      break;
    }
  }
  pp->cmdPtr = static_cast<std::uint16_t>(rd.at);
}

void tornado_motion(TKV_Particle* pp) {
  TKV_Generator* g = pp->gen;
  if (g == nullptr) return;  // no generator to turn around: the particle stays
  const float h = g->aux.tornado + pp->vel.z;
  const float th = g->grav + pp->vel.x;
  pp->vel.z = h;
  pp->vel.x = th;
  const float aa = std::fabs(g->angle);
  const float tan = quorl::fmath::console_sinf(aa) / quorl::fmath::console_cosf(aa);
  const float r = ps_madd(h, tan, std::fabs(g->radius)) * pp->vel.y;
  const float lx = r * quorl::fmath::console_cosf(th), ly = r * quorl::fmath::console_sinf(th), lz = h;
  const float ca = quorl::fmath::console_cosf(pp->grav), sa = quorl::fmath::console_sinf(pp->grav);
  const float cb = quorl::fmath::console_cosf(pp->fric), sb = quorl::fmath::console_sinf(pp->fric);
  const float ux = ps_madd(cb, lx, sb * lz), uy = ly, uz = ps_madd(-sb, lx, cb * lz);
  pp->pos.x = g->pos.x + ux;
  pp->pos.y = g->pos.y + ps_madd(ca, uy, sa * uz);
  pp->pos.z = g->pos.z + ps_madd(-sa, uy, ca * uz);
}

void drive_point_joint(TKV_Particle* pp) {
  const std::int32_t slot = static_cast<std::int32_t>((pp->kind >> 12) & 7) + 1;
  if (psState.pointJObj[slot] == nullptr) {
    TKV_JObj* j = TKV_JObjAlloc();
    if (j == nullptr) return;
    psSetPointJObjSlot(slot, j);
    TKV_JObjUnref(j);
  }
  TKV_JObj* j = psState.pointJObj[slot];
  Vec3 w;
  joint_world(j, &w);
  j->translate.x += pp->pos.x - w.x;
  j->translate.y += pp->pos.y - w.y;
  j->translate.z += pp->pos.z - w.z;
  TKV_JObjSetMtxDirtySub(j);
}

}  // namespace
}  // namespace particle

using particle::drive_point_joint;
using particle::joint_world;
using particle::length;
using particle::link_live;
using particle::palette_count;
using particle::relocated;
using particle::run_commands;
using particle::tex_words;
using particle::tornado_motion;
using particle::version_of;
using particle::versioned;

// --- Arithmetic and draws -----------------------------------------------------

float ps_randf() {
  if (particle::ps_randf_override.fn != nullptr) return particle::ps_randf_override.fn();
  if (TKV_RandSeedPtr == nullptr) TKV_RandSeedPtr = &rand_state.seed;
  rand_state.seed_ptr = TKV_RandSeedPtr;
  rand_state.redirected = TKV_RandSeedPtr != &rand_state.seed ? 1 : 0;
  return particle::TKV_RandfState(&rand_state);
}

std::int32_t ps_to_s32(float v) { return v != v ? 0 : quorl::fmath::to_s32(v); }

void psSetBigEndianOperands() { psState.bigEndianOperands = 1; }
void psSetTrace(bool on) { psState.trace = on ? 1 : 0; }

// --- Banks ----------------------------------------------------------------------

void psInitParticles() {
  particle::TKV_ObjAllocInit(&psState.particlePool, sizeof(TKV_Particle), 4);
  for (auto& head : psState.particles) head = nullptr;
  psState.numParticle = 0;
  psState.peakParticle = 0;
  for (std::int32_t i = 0; i < PS_BANK_SLOTS; ++i) {
    psState.genNum[i] = 0;
    psState.genTable[i] = nullptr;
    psState.texNum[i] = 0;
    psState.texTable[i] = nullptr;
    psState.formTable[i] = nullptr;
    psState.remap[i] = nullptr;
    psBankGenFirst[i] = 0;
  }
  for (auto& j : psState.pointJObj) j = nullptr;
  if (psState.idnum == 0) psState.idnum = 256;
}

void psInitDataBank(std::int32_t slot, std::uint64_t* cmd, std::uint64_t* tex, std::uint32_t* remap,
                    std::uint64_t* form) {
  QUORL_OVERRIDE(psInitDataBank, slot, cmd, tex, remap, form);
  if (static_cast<std::uint32_t>(slot) > 64) return;
  psInitDataBankLocate(cmd, tex, form);
  psRegisterDataBank(slot, cmd, tex, remap, form);
}

std::uint32_t psInitDataBankLocate(std::uint64_t* cmd, std::uint64_t* tex, std::uint64_t* form) {
  QUORL_OVERRIDE(psInitDataBankLocate, cmd, tex, form);
  const auto cmd_base = reinterpret_cast<std::uint64_t>(cmd);
  const std::uint32_t version = version_of(cmd);
  std::uint64_t* entries = nullptr;
  std::uint64_t n = 0;
  if (version == 0) {
    n = cmd[1];
    entries = cmd + 2;
  } else if (versioned(version)) {
    n = cmd[2];
    entries = cmd + 3;
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    entries[i] = relocated(entries[i], cmd_base);
    if (entries[i] == 0) continue;
    auto* desc = reinterpret_cast<_TKV_PSCmdList*>(entries[i]);
    desc->kind = (desc->kind & ~0x0E000000u) | 0x08000000u;
  }
  const auto tex_base = reinterpret_cast<std::uint64_t>(tex);
  const std::uint64_t g = tex[0];
  for (std::uint64_t i = 1; i <= g; ++i) {
    tex[i] = relocated(tex[i], tex_base);
    if (tex[i] == 0) continue;
    auto* group = reinterpret_cast<TKV_PSTexGroup*>(tex[i]);
    std::uint64_t* words = tex_words(group);
    const std::uint64_t total = std::uint64_t(group->num) + palette_count(group);
    for (std::uint64_t w = 0; w < total; ++w) words[w] = relocated(words[w], tex_base);
  }
  if (form != nullptr) {
    const auto form_base = reinterpret_cast<std::uint64_t>(form);
    for (std::uint64_t i = 1; i <= form[0]; ++i) {
      form[i] = relocated(form[i], form_base);
      if (form[i] == 0) continue;
      auto* fg = reinterpret_cast<std::uint64_t*>(form[i]);
      for (std::uint64_t k = 1; k <= fg[0]; ++k) fg[k] = relocated(fg[k], form_base);
    }
  }
  return static_cast<std::uint32_t>(g);
}

void psRegisterDataBank(std::int32_t slot, std::uint64_t* cmd, std::uint64_t* tex, std::uint32_t* remap,
                        std::uint64_t* form) {
  if (form != nullptr && form[0] != tex[0])
    quorl::panicf("assertion failed: `(left == right)`: particle form group count (left: {}, right: {})", form[0],
                  tex[0]);
  if (static_cast<std::uint32_t>(slot) > 64)
    quorl::panicf("index out of bounds: the len is {} but the index is {}", PS_BANK_SLOTS, slot);
  psState.remap[slot] = remap;
  psState.texNum[slot] = static_cast<std::uint32_t>(tex[0]);
  psState.texTable[slot] = tex + 1;
  psState.formTable[slot] = form != nullptr ? form + 1 : nullptr;
  const std::uint32_t version = version_of(cmd);
  if (version == 0) {
    psState.genNum[slot] = static_cast<std::uint32_t>(cmd[1]);
    psState.genTable[slot] = cmd + 2;
    psBankGenFirst[slot] = 0;
  } else if (versioned(version)) {
    const std::uint64_t f = cmd[1];
    psState.genNum[slot] = static_cast<std::uint32_t>(f + cmd[2]);
    // Index i selects word 3 + (i - f).
    psState.genTable[slot] = reinterpret_cast<std::uint64_t*>(reinterpret_cast<std::uint64_t>(cmd + 3) - 8 * f);
    psBankGenFirst[slot] = static_cast<std::uint32_t>(f);
  } else {
    quorl::panic("psInitDataBanks: unknown version");
  }
}

_TKV_PSCmdList* psGetCmdList(std::int32_t bank, std::int32_t index) {
  if (static_cast<std::uint32_t>(bank) > 64 || index < 0) return nullptr;
  if (static_cast<std::uint32_t>(index) >= psState.genNum[bank] ||
      static_cast<std::uint32_t>(index) < psBankGenFirst[bank])
    return nullptr;
  const std::uint64_t word = psState.genTable[bank][index];
  return reinterpret_cast<_TKV_PSCmdList*>(word);
}

TKV_PSTexGroup* psGetTexGroup(std::int32_t bank, std::int32_t group) {
  if (static_cast<std::uint32_t>(bank) > 64 || group < 0) return nullptr;
  if (static_cast<std::uint32_t>(group) >= psState.texNum[bank] || psState.texTable[bank] == nullptr) return nullptr;
  return reinterpret_cast<TKV_PSTexGroup*>(psState.texTable[bank][group]);
}

void* psTexWord(TKV_PSTexGroup* g, std::uint32_t i) { return reinterpret_cast<void*>(tex_words(g)[i]); }

std::uint16_t psNextId() {
  std::uint16_t id = static_cast<std::uint16_t>(psState.idnum + 1);
  if (id < 256) id = 256;
  psState.idnum = id;
  return id;
}

void ps_jobj_ref(TKV_JObj* jobj) {
  if (++jobj->object.ref_count == TKV_OBJ_NOREF) quorl::panic("object:87 TKV_OBJ(o)->ref_count != TKV_OBJ_NOREF");
}

std::uint16_t psDropAppSRT(TKV_psAppSRT* srt) {
  if (--srt->usedCount != 0) return srt->usedCount;
  if (srt->freefunc != nullptr) srt->freefunc(srt);
  particle::TKV_ObjFree(&psState.appSRTPool, srt);
  --psState.numAppSRT;
  return 0;
}

// --- Particles ------------------------------------------------------------------

TKV_Particle* psCreateParticle(TKV_Particle** cell, std::int32_t link, std::int32_t bank, std::uint32_t kind,
                               std::uint32_t texGroup, std::uint8_t* cmdList, std::uint16_t life, std::uint32_t palflag,
                               const Vec3* pos, const Vec3* vel, float size, float grav, float fric, TKV_Generator* gp,
                               std::int32_t step) {
  auto* pp = static_cast<TKV_Particle*>(particle::TKV_ObjAlloc(&psState.particlePool));
  if (pp == nullptr) return nullptr;
  std::memset(pp, 0, sizeof(*pp));
  link_live(psState.numParticle, psState.peakParticle);
  pp->idnum = gp != nullptr ? gp->idnum : psNextId();
  if (gp != nullptr && gp->appsrt != nullptr) {
    pp->appsrt = gp->appsrt;
    ++pp->appsrt->usedCount;
  }
  if (cell != nullptr) {
    pp->next = *cell;
    *cell = pp;
  } else {
    pp->next = psState.particles[link];
    psState.particles[link] = pp;
  }
  pp->kind = palflag != 0 ? kind | 0x10 : kind;
  pp->bank = static_cast<std::uint8_t>(bank);
  pp->texGroup = static_cast<std::uint8_t>(texGroup);
  pp->linkNo = static_cast<std::uint8_t>(link);
  pp->cmdList = cmdList;
  pp->life = static_cast<std::uint16_t>(life + 1);
  pp->pos = *pos;
  pp->vel = *vel;
  pp->size = size;
  pp->grav = grav;
  pp->fric = fric;
  pp->gen = gp;
  pp->palNum = 255;
  std::memset(pp->primCol, 255, 4);
  pp->matRGB = pp->matA = pp->ambRGB = pp->ambA = 255;
  pp->aCmpMode = 0x33;
  pp->aCmpParam1 = 1;
  pp->aCmpParam2 = 255;
  pp->trail = 1.0f;
  pp->cmdWait = cmdList != nullptr ? 1 : 0;
  if (gp != nullptr) {
    ++gp->numChild;
    if (gp->userfunc != nullptr && gp->userfunc->create != nullptr)
      gp->userfunc->create(pp, pp->life, static_cast<std::uint8_t>(texGroup));
  }
  if (step != 0) {
    TKV_Particle** at = cell != nullptr ? cell : &psState.particles[link];
    psUpdateParticle(pp, cell);
    if (*at != pp) return nullptr;  // ended in its first step
  }
  return pp;
}

TKV_Particle* psCreateParticleAndStep(std::int32_t link, std::int32_t bank, std::uint32_t kind, std::uint32_t texGroup,
                                      std::uint8_t* cmdList, std::uint16_t life, std::uint32_t palflag, const Vec3* pos,
                                      const Vec3* vel, float size, float grav, float fric, TKV_Generator* gp) {
  return psCreateParticle(nullptr, link, bank, kind, texGroup, cmdList, life, palflag, pos, vel, size, grav, fric, gp,
                          1);
}

TKV_Particle* psCreateParticleFromBank(TKV_Particle** cell, std::int32_t link, std::int32_t bank, std::int32_t index) {
  if (static_cast<std::uint32_t>(link) >= 8) return nullptr;
  _TKV_PSCmdList* d = psGetCmdList(bank, index);
  if (d == nullptr) return nullptr;
  TKV_PSTexGroup* g = psGetTexGroup(bank, d->texGroup & 0xFF);
  const Vec3 zero{0, 0, 0};
  const Vec3 vel{d->vx, d->vy, d->vz};
  return psCreateParticle(cell, link, bank, d->kind, d->texGroup & 0xFF, &d->cmdList, d->life,
                          g != nullptr && (g->palflag & 1) != 0, &zero, &vel, d->size, d->grav, d->fric, nullptr, 0);
}

TKV_Particle* psUpdateParticle(TKV_Particle* pp, TKV_Particle** cell) {
  QUORL_OVERRIDE(psUpdateParticle, pp, cell);
  if (pp->kind & 0x800) return pp->next;
  if (pp->sizeCount != 0) {
    pp->size += (pp->sizeTarget - pp->size) / static_cast<float>(pp->sizeCount);
    --pp->sizeCount;
  }
  auto step4 = [](std::uint16_t& count, std::uint16_t& remain, std::uint8_t* start, const std::uint8_t* target) {
    if (count == 0) return;
    if (remain != 0) --remain;
    if (remain == 0) {
      count = 0;
      std::memcpy(start, target, 4);
    }
  };
  step4(pp->primColCount, pp->primColRemain, pp->primCol, pp->primColTarget);
  step4(pp->envColCount, pp->envColRemain, pp->envCol, pp->envColTarget);
  auto step2 = [](std::uint16_t& count, std::uint16_t& remain, std::uint8_t& a, std::uint8_t& b, std::uint8_t at,
                  std::uint8_t bt) {
    if (count == 0) return;
    if (remain != 0) --remain;
    if (remain == 0) {
      count = 0;
      a = at;
      b = bt;
    }
  };
  step2(pp->matColCount, pp->matColRemain, pp->matRGB, pp->matA, pp->matRGBTarget, pp->matATarget);
  step2(pp->ambColCount, pp->ambColRemain, pp->ambRGB, pp->ambA, pp->ambRGBTarget, pp->ambATarget);
  step2(pp->aCmpCount, pp->aCmpRemain, pp->aCmpParam1, pp->aCmpParam2, pp->aCmpParam1Target, pp->aCmpParam2Target);
  if (pp->rotateCount != 0) {
    pp->rotate += (pp->rotateTarget - pp->rotate) / static_cast<float>(pp->rotateCount);
    --pp->rotateCount;
  }
  if (pp->cmdWait != 0 && --pp->cmdWait == 0 && pp->cmdList != nullptr) run_commands(pp);
  if (--pp->life == 0) return psKillParticle(pp, cell);
  if (pp->kind & 0x4) {
    tornado_motion(pp);
  } else {
    if (pp->kind & 0x1) pp->vel.y -= pp->grav;
    if (pp->kind & 0x2) {
      pp->vel.x *= pp->fric;
      pp->vel.y *= pp->fric;
      pp->vel.z *= pp->fric;
    }
    pp->pos.x += pp->vel.x;
    pp->pos.y += pp->vel.y;
    pp->pos.z += pp->vel.z;
  }
  if (pp->kind & 0x8000) drive_point_joint(pp);
  if (pp->callback != nullptr && pp->callback(pp) == -1) return psKillParticle(pp, cell);
  return pp->next;
}

TKV_Particle* psKillParticle(TKV_Particle* pp, TKV_Particle** cell) {
  TKV_Generator* gp = pp->gen;
  if (gp != nullptr && gp->userfunc != nullptr && gp->userfunc->remove != nullptr) gp->userfunc->remove(pp);
  TKV_Particle** head = cell != nullptr ? cell : &psState.particles[pp->linkNo];
  *head = pp->next;
  TKV_Particle* result = pp->next;
  if (gp != nullptr) --gp->numChild;
  if (pp->appsrt != nullptr) {
    const bool freed = psDropAppSRT(pp->appsrt) == 0;
    pp->appsrt = nullptr;
    if (cell == nullptr && freed) result = psState.particles[pp->linkNo];
  }
  psClearPointJObj(pp);
  particle::TKV_ObjFree(&psState.particlePool, pp);
  --psState.numParticle;
  return result;
}

void psUpdateParticles(std::uint32_t mask) {
  QUORL_OVERRIDE(psUpdateParticles, mask);
  for (std::int32_t i = 0; i < PS_LINKS; ++i) {
    if (mask & (1u << (16 + i))) continue;
    const std::int32_t scope = particle::ScriptGame_StageSlotParticleBegin(i);
    TKV_Particle* prev = nullptr;
    for (TKV_Particle* pp = psState.particles[i]; pp != nullptr;) {
      TKV_Particle** cell = prev != nullptr ? &prev->next : nullptr;
      TKV_Particle* next = psUpdateParticle(pp, cell);
      if ((prev != nullptr ? prev->next : psState.particles[i]) == pp) prev = pp;
      pp = next;
    }
    if (scope != 0) particle::ScriptGame_StageSlotProcEnd();
  }
}

void psKillParticlesOnLink3() {
  while (psState.particles[3] != nullptr) psKillParticle(psState.particles[3], nullptr);
}

void psSpreadVelocity(TKV_Particle* pp, float angle) {
  const Vec3 v = pp->vel;
  const float s = length(v);
  float t;
  if (std::fabs(v.z) < 1.1754944e-38f)
    t = v.y >= 0.0f ? 1.5707964f : -1.5707964f;
  else
    t = quorl::fmath::console_atan2f(v.y, v.z);
  const float ct = quorl::fmath::console_cosf(t), st = quorl::fmath::console_sinf(t);
  const float n = quorl::fmath::console_atan2f(v.x, ps_madd(v.z, ct, v.y * st));
  const float cn = quorl::fmath::console_cosf(n), sn = quorl::fmath::console_sinf(n);
  const float phi = 6.2831855f * ps_randf();
  const float sa = quorl::fmath::console_sinf(angle), ca = quorl::fmath::console_cosf(angle);
  const float lx = sa * quorl::fmath::console_cosf(phi), ly = sa * quorl::fmath::console_sinf(phi), lz = ca;
  const float x = ps_madd(cn, lx, sn * lz);
  const float y = ps_madd(-st * sn, lx, ps_madd(ct, ly, st * cn * lz));
  const float z = ps_madd(-ct * sn, lx, ps_madd(-st, ly, ct * cn * lz));
  pp->vel = Vec3{s * x, s * y, s * z};
}

std::int32_t psAttractToJObj(TKV_Particle* pp, TKV_JObj* jobj, float strength, float radius) {
  if (jobj == nullptr || radius < 0.0f) return 0;
  Vec3 w;
  joint_world(jobj, &w);
  const Vec3 d{w.x - pp->pos.x, w.y - pp->pos.y, w.z - pp->pos.z};
  const float d2 = ps_madd(d.x, d.x, ps_madd(d.y, d.y, d.z * d.z));
  if (radius * radius >= d2) return 1;
  if (d2 == 0.0f) return 0;
  const float k = strength / d2;
  pp->vel.x = ps_madd(d.x, k, pp->vel.x);
  pp->vel.y = ps_madd(d.y, k, pp->vel.y);
  pp->vel.z = ps_madd(d.z, k, pp->vel.z);
  return 0;
}

void psSetPointJObjSlot(std::int32_t slot, TKV_JObj* jobj) {
  if (static_cast<std::uint32_t>(slot) > 8) return;
  if (slot == 0) {
    for (std::int32_t i = 1; i <= 8; ++i) {
      if (psState.pointJObj[i] != jobj) continue;
      particle::TKV_JObjUnref(jobj);
      psState.pointJObj[i] = nullptr;
    }
    return;
  }
  if (psState.pointJObj[slot] == jobj) return;
  if (psState.pointJObj[slot] != nullptr) particle::TKV_JObjUnref(psState.pointJObj[slot]);
  psState.pointJObj[slot] = jobj;
  if (jobj != nullptr) ps_jobj_ref(jobj);
}

void psClearPointJObj(TKV_Particle* pp) {
  if (!(pp->kind & 0x8000)) return;
  const std::uint32_t slot = ((pp->kind >> 12) & 7) + 1;
  if (psState.pointJObj[slot] != nullptr) particle::TKV_JObjUnref(psState.pointJObj[slot]);
  psState.pointJObj[slot] = nullptr;
}

void psUpdateAppSRTFromJObj(TKV_Generator* gp) {
  if (gp == nullptr || (gp->kind & 0x800) != 0) return;
  particle::psFollowGeneratorJObj(gp);
}
