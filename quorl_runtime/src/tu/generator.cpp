#include "quorl_runtime/src/tu/generator.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"

QUORL_GBSS _TKV_SList* psPendingGenerators;

namespace generator {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

struct M3 {
  float m[3][3];
};

M3 identity() { return M3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// Sum of three products: the first a single step, the others fused in.
float dot3(float a0, float b0, float a1, float b1, float a2, float b2) {
  return ps_madd(a2, b2, ps_madd(a1, b1, a0 * b0));
}

Vec3 apply(const M3& r, const Vec3& v) {
  return Vec3{dot3(r.m[0][0], v.x, r.m[0][1], v.y, r.m[0][2], v.z),
              dot3(r.m[1][0], v.x, r.m[1][1], v.y, r.m[1][2], v.z),
              dot3(r.m[2][0], v.x, r.m[2][1], v.y, r.m[2][2], v.z)};
}

M3 mul(const M3& a, const M3& b) {
  M3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] = dot3(a.m[i][0], b.m[0][j], a.m[i][1], b.m[1][j], a.m[i][2], b.m[2][j]);
  return out;
}

float len3(float x, float y, float z) { return quorl::fmath::console_sqrtf(dot3(x, x, y, y, z, z)); }

// The joint's world rotation with each column normalised.
M3 joint_rotation(TKV_JObj* jobj) {
  TKV_JObjSetupMatrix(jobj);
  M3 r{};
  for (int c = 0; c < 3; ++c) {
    const float x = jobj->mtx[c], y = jobj->mtx[4 + c], z = jobj->mtx[8 + c];
    const float l = len3(x, y, z);
    const float k = l != 0.0f ? 1.0f / l : 0.0f;
    r.m[0][c] = x * k;
    r.m[1][c] = y * k;
    r.m[2][c] = z * k;
  }
  return r;
}

void count_live() {
  ++psState.numGenerator;
  if (psState.numGenerator > psState.peakGenerator) psState.peakGenerator = psState.numGenerator;
}

TKV_psAppSRT* new_appsrt(std::uint8_t status, std::uint16_t idnum) {
  auto* srt = static_cast<TKV_psAppSRT*>(TKV_ObjAlloc(&psState.appSRTPool));
  if (srt == nullptr) return nullptr;
  std::memset(srt, 0, sizeof(*srt));
  srt->scale = Vec3{1.0f, 1.0f, 1.0f};
  srt->usedCount = 1;
  srt->status = status;
  srt->idnum = idnum;
  ++psState.numAppSRT;
  if (psState.numAppSRT > psState.peakAppSRT) psState.peakAppSRT = psState.numAppSRT;
  return srt;
}

void drop_pending(TKV_Generator* gp) {
  for (_TKV_SList** cell = &psPendingGenerators; *cell != nullptr;) {
    _TKV_SList* node = *cell;
    if (reinterpret_cast<TKV_Generator*>(node->data) == gp) {
      *cell = node->next;
      TKV_ObjFree(TKV_SListGetAllocData(), node);
    } else {
      cell = &node->next;
    }
  }
}

TKV_Generator* tail() {
  TKV_Generator* last = psState.generators;
  while (last != nullptr && last->next != nullptr) last = last->next;
  return last;
}

// Every generator bound to the joint, each through the deferring removal.
void remove_bound(TKV_JObj* jobj, bool with_particles) {
  TKV_Generator* prev = nullptr;
  for (TKV_Generator* gp = psState.generators; gp != nullptr;) {
    TKV_Generator* next = gp->next;
    if (gp->jobj == jobj) {
      if (with_particles && (gp->type & 0x100) && gp->appsrt != nullptr) gp->type |= 0x80;
      if (psRemoveGenerator(gp, prev) == gp) prev = gp;
    } else {
      prev = gp;
    }
    gp = next;
  }
}

void remove_tree(TKV_JObj* jobj) {
  remove_bound(jobj, false);
  if (jobj->flags & JOBJ_INSTANCE) return;
  for (TKV_JObj* c = jobj->child; c != nullptr; c = c->next) remove_tree(c);
}

void emit_one(TKV_Generator* gp, const M3& r, const Vec3& offset, const Vec3& v, std::uint32_t extra_kind,
              bool at_origin, float grav, float fric) {
  Vec3 o = apply(r, offset);
  Vec3 pos = at_origin ? Vec3{0, 0, 0} : Vec3{gp->pos.x + o.x, gp->pos.y + o.y, gp->pos.z + o.z};
  Vec3 vel = at_origin ? v : apply(r, v);
  psCreateParticle(nullptr, gp->linkNo, gp->bank, gp->kind | extra_kind, gp->texGroup, gp->cmdList, gp->life, 0, &pos,
                   &vel, gp->size, grav, fric, gp, 1);
}

}  // namespace
}  // namespace generator

using generator::apply;
using generator::count_live;
using generator::dot3;
using generator::drop_pending;
using generator::emit_one;
using generator::identity;
using generator::joint_rotation;
using generator::kHalfPi;
using generator::kPi;
using generator::kTwoPi;
using generator::len3;
using generator::M3;
using generator::mul;
using generator::new_appsrt;
using generator::remove_bound;
using generator::remove_tree;
using generator::tail;

void psInitAppSRT() {
  generator::TKV_ObjAllocInit(&psState.appSRTPool, sizeof(TKV_psAppSRT), 4);
  psState.numAppSRT = 0;
  psState.peakAppSRT = 0;
}

TKV_Generator* tkv_8039F05C(std::int32_t link, std::int32_t bank, std::int32_t index) {
  QUORL_OVERRIDE(tkv_8039F05C, link, bank, index);
  if (generator::psCreateGenerator_link3.fn != nullptr && generator::psCreateGenerator_link3.fn() != 0) link = 3;
  if (static_cast<std::uint32_t>(bank) > 64 || static_cast<std::uint32_t>(link) > 7) return nullptr;
  _TKV_PSCmdList* d = generator::psGetCmdList(bank, index);
  if (d == nullptr) return nullptr;
  if (psState.generatorPool.size == 0) generator::TKV_ObjAllocInit(&psState.generatorPool, sizeof(TKV_Generator), 4);
  auto* gp = static_cast<TKV_Generator*>(generator::TKV_ObjAlloc(&psState.generatorPool));
  if (gp == nullptr) return nullptr;
  std::memset(gp, 0, sizeof(*gp));
  count_live();
  TKV_Generator* cur = psState.cursor;
  if (cur != nullptr && cur->next != nullptr) {
    gp->next = cur->next->next;
    cur->next->next = gp;
  } else if (psState.generators != nullptr) {
    gp->next = psState.generators->next;
    psState.generators->next = gp;
  } else {
    psState.generators = gp;
  }
  gp->idnum = generator::psNextId();
  gp->type = d->type;
  gp->kind = d->kind;
  gp->texGroup = static_cast<std::uint8_t>(d->texGroup);
  gp->life = d->life;
  gp->genLife = d->genLife;
  gp->vel = Vec3{d->vx, d->vy, d->vz};
  gp->grav = d->grav;
  gp->fric = d->fric;
  gp->size = d->size;
  gp->radius = d->radius;
  gp->angle = d->angle;
  gp->random = d->random;
  gp->bank = static_cast<std::uint8_t>(bank);
  gp->linkNo = static_cast<std::uint8_t>(link);
  gp->cmdList = &d->cmdList;
  if (gp->kind & 0x100) {
    if (gp->random < 0.0f)
      gp->count = gp->random + 1.0f > 1.1920929e-7f ? 1.0f : 0.0f;
    else
      gp->count = 0.99999988f;
  } else {
    gp->count = gp->random < 0.0f ? 0.0f : generator::ps_randf();
  }
  TKV_PSTexGroup* tg = generator::psGetTexGroup(bank, gp->texGroup);
  if (tg != nullptr && (tg->palflag & 1) != 0) gp->kind |= 0x10;
  const float p1 = d->param1, p2 = d->param2, p3 = d->param3;
  switch (gp->type & 0xF) {
    case 1:
      gp->aux.line[0] = p1;
      gp->aux.line[1] = p2;
      gp->aux.line[2] = p3;
      break;
    case 2: gp->aux.tornado = 0.0f; break;
    case 5: {
      TKV_PSRect& r = gp->aux.rect;
      r.len[0] = p1;
      r.len[1] = p2;
      r.len[2] = p3;
      std::memset(r.edge, 0, sizeof(r.edge));
      r.edge[0][0] = p1;
      r.edge[1][1] = p2;
      r.edge[2][2] = p3;
      r.flags = static_cast<std::uint16_t>((p1 < 0.0f ? 1 : 0) | (p2 < 0.0f ? 2 : 0) | (p3 < 0.0f ? 4 : 0));
      break;
    }
    case 6:
    case 7:
      gp->aux.cone[0] = p1;
      gp->aux.cone[1] = p2;
      if (p1 == 0.0f && p2 == 0.0f) {
        gp->aux.cone[0] = 0.0f;
        gp->aux.cone[1] = kTwoPi;
      }
      gp->aux.cone[2] = p3;
      break;
    case 8: {
      const Vec3& v = gp->vel;
      float speed = len3(v.x, v.y, v.z);
      gp->aux.sphere[0] = p1 < 0.0f ? -speed : speed;
      gp->aux.sphere[1] = quorl::fmath::console_atan2f(v.y, quorl::fmath::console_sqrtf(ps_madd(v.z, v.z, v.x * v.x)));
      gp->aux.sphere[2] = quorl::fmath::console_atan2f(v.z, v.x);
      gp->aux.sphere[3] = std::fabs(p1);
      gp->aux.sphere[4] = p2;
      break;
    }
    case 0:
    case 3:
    case 4:
      gp->aux.disc[0] = p1;
      gp->aux.disc[1] = p2;
      if (p1 == 0.0f && p2 == 0.0f) gp->aux.disc[1] = kTwoPi;
      break;
    default: break;  // custom shapes: no set-up hook is installed
  }
  if (gp->kind & 0x20000) {
    gp->type |= 0x800;
    gp->appsrt = new_appsrt(0, gp->idnum);
    if (gp->appsrt != nullptr) {
      gp->appsrt->xA2 = 1;
      gp->appsrt->gp = gp;
    }
  }
  if (psState.trace != 0) {
    quorl::streams::to_stderr(fmt::format(
        "GEN new id {:#x} link {} bank {} idx {} type {:#x} kind {:#x} random {} count {} life {} genLife {} vel {} {} "
        "{} size {} radius {} angle {}\n",
        gp->idnum, link, bank, index, gp->type, gp->kind, gp->random, gp->count, gp->life, gp->genLife, gp->vel.x,
        gp->vel.y, gp->vel.z, gp->size, gp->radius, gp->angle));
  }
  return gp;
}

TKV_Generator* tkv_8039EFAC(std::int32_t link, std::int32_t bank, std::int32_t index, TKV_JObj* jobj) {
  QUORL_OVERRIDE(tkv_8039EFAC, link, bank, index, jobj);
  TKV_Generator* gp = psCreateGenerator(link, bank, index);
  if (gp == nullptr) return nullptr;
  gp->jobj = jobj;
  if (jobj != nullptr) generator::ps_jobj_ref(jobj);
  gp->type |= 0x500;
  if (!(gp->kind & 0x20000)) gp->type |= 0x200;
  return gp;
}

TKV_Generator* tkv_8039F6CC(std::int32_t bank, std::int32_t index, std::int32_t link, TKV_JObj* jobj) {
  QUORL_OVERRIDE(tkv_8039F6CC, bank, index, link, jobj);
  TKV_Generator* gp = psCreateGenerator(link, bank, index);
  if (gp == nullptr) return nullptr;
  gp->jobj = jobj;
  if (jobj != nullptr) generator::ps_jobj_ref(jobj);
  gp->type |= 0x500;
  if (!(gp->kind & 0x20000)) gp->type |= 0x200;
  auto* node = static_cast<_TKV_SList*>(generator::TKV_ObjAlloc(generator::TKV_SListGetAllocData()));
  if (node == nullptr) quorl::panic("list:76 list");
  node->data = reinterpret_cast<std::uintptr_t>(gp);
  if (psPendingGenerators != nullptr) {
    node->next = psPendingGenerators->next;
    psPendingGenerators->next = node;
  } else {
    node->next = nullptr;
    psPendingGenerators = node;
  }
  return gp;
}

void TKV_StageSlotParticlesClear() {
  QUORL_OVERRIDE(TKV_StageSlotParticlesClear);
  for (_TKV_SList** cell = &psPendingGenerators; *cell != nullptr;) {
    _TKV_SList* node = *cell;
    if (reinterpret_cast<TKV_Generator*>(node->data)->linkNo == 3) {
      *cell = node->next;
      generator::TKV_ObjFree(generator::TKV_SListGetAllocData(), node);
    } else {
      cell = &node->next;
    }
  }
  TKV_Generator* prev = nullptr;
  for (TKV_Generator* gp = psState.generators; gp != nullptr;) {
    TKV_Generator* next = gp->next;
    if (gp->linkNo != 3 || psRemoveGenerator(gp, prev) == gp) prev = gp;
    gp = next;
  }
}

TKV_Generator* psCreateGeneratorFromParticle(TKV_Particle* pp, std::int32_t index, std::uint8_t set_layer,
                                             std::uint8_t layer) {
  TKV_Generator* gp = psCreateGenerator(pp->linkNo, pp->bank, index);
  if (gp == nullptr) return nullptr;
  gp->idnum = pp->idnum;
  if (pp->gen != nullptr) {
    gp->jobj = pp->gen->jobj;
    if (gp->jobj != nullptr) generator::ps_jobj_ref(gp->jobj);
    gp->type |= 0x100 | (pp->gen->type & 0x1E00);
    if (gp->kind & 0x20000) gp->type &= ~0x200;
  }
  if (pp->appsrt != nullptr && gp->appsrt == nullptr) {
    gp->appsrt = pp->appsrt;
    ++gp->appsrt->usedCount;
  }
  if (set_layer != 0) gp->kind = (gp->kind & ~0x0E000000u) | (std::uint32_t(layer & 7) << 25);
  if (pp->appsrt == nullptr && gp->appsrt != nullptr)
    gp->appsrt->translate = pp->pos;
  else if (pp->appsrt != nullptr && gp->appsrt != nullptr && pp->appsrt != gp->appsrt)
    gp->appsrt->translate = pp->appsrt->translate;
  else
    gp->pos = pp->pos;
  return gp;
}

TKV_Generator* tkv_8039D3AC(TKV_Generator* gp, TKV_Generator* prev) {
  QUORL_OVERRIDE(tkv_8039D3AC, gp, prev);
  if (gp->type & 0x80) psKillGeneratorParticles(gp);
  const bool drives_shared = (gp->type & 0x100) && (gp->type & 0x1800) && gp->jobj != nullptr &&
                             gp->appsrt != nullptr && gp->appsrt->gp == gp && gp->appsrt->usedCount != 1;
  if (gp->numChild != 0 || drives_shared) {
    gp->random = 0.0f;
    gp->genLife = 1;
    return gp;
  }
  if (prev != nullptr)
    prev->next = gp->next;
  else
    psState.generators = gp->next;
  // The pass cursor never keeps a generator that is gone.
  if (psState.cursor == gp) psState.cursor = prev;
  if (gp->appsrt != nullptr) {
    if (gp->appsrt->gp == gp) gp->appsrt->gp = nullptr;
    generator::psDropAppSRT(gp->appsrt);
    gp->appsrt = nullptr;
  }
  drop_pending(gp);
  if (gp->jobj != nullptr) generator::TKV_JObjUnref(gp->jobj);
  generator::TKV_ObjFree(&psState.generatorPool, gp);
  --psState.numGenerator;
  return prev;
}

void tkv_8039D4DC(TKV_Generator* gp) {
  QUORL_OVERRIDE(tkv_8039D4DC, gp);
  TKV_Generator* prev = nullptr;
  for (TKV_Generator* g = psState.generators; g != nullptr; prev = g, g = g->next) {
    if (g != gp) continue;
    psRemoveGenerator(gp, prev);
    break;
  }
  psState.cursor = tail();
}

void tkv_8039D580(TKV_JObj* jobj) {
  QUORL_OVERRIDE(tkv_8039D580, jobj);
  remove_bound(jobj, false);
  psState.cursor = tail();
}

void tkv_8039D5DC(TKV_JObj* jobj) {
  QUORL_OVERRIDE(tkv_8039D5DC, jobj);
  if (jobj != nullptr) remove_tree(jobj);
  psState.cursor = tail();
}

void tkv_8039D688(TKV_JObj* jobj) {
  QUORL_OVERRIDE(tkv_8039D688, jobj);
  remove_bound(jobj, true);
  psState.cursor = tail();
}

void psKillGeneratorParticles(TKV_Generator* gp) {
  TKV_Particle** cell = &psState.particles[gp->linkNo];
  while (*cell != nullptr) {
    TKV_Particle* pp = *cell;
    if (pp->idnum == gp->idnum && pp->gen == gp)
      generator::psKillParticle(pp, cell);
    else
      cell = &pp->next;
  }
}

void tkv_8039EE24(std::uint32_t mask) {
  QUORL_OVERRIDE(tkv_8039EE24, mask);
  while (psPendingGenerators != nullptr) {
    _TKV_SList* node = psPendingGenerators;
    auto* gp = reinterpret_cast<TKV_Generator*>(node->data);
    const std::int32_t scope = particle::ScriptGame_StageSlotParticleBegin(gp->linkNo);
    psPlaceGeneratorAtJObj(gp);
    psPendingGenerators = node->next;
    generator::TKV_ObjFree(generator::TKV_SListGetAllocData(), node);
    if (gp->jobj != nullptr) generator::TKV_JObjUnref(gp->jobj);
    gp->jobj = nullptr;
    if (scope != 0) particle::ScriptGame_StageSlotProcEnd();
  }
  TKV_Generator* prev = nullptr;
  for (TKV_Generator* gp = psState.generators; gp != nullptr;) {
    psState.cursor = prev;
    if ((gp->linkNo < 16 && (mask & (1u << (16 + gp->linkNo))) != 0) || (gp->kind & 0x800) != 0) {
      prev = gp;
      gp = gp->next;
      continue;
    }
    const std::int32_t scope = particle::ScriptGame_StageSlotParticleBegin(gp->linkNo);
    psFollowGeneratorJObj(gp);
    if (gp->random < 0.0f)
      gp->count = gp->count - gp->random;
    else
      gp->count = ps_madd(gp->random, generator::ps_randf(), gp->count);
    if (gp->count >= 1.0f) gp->count = psGeneratorEmit(gp);
    if (gp->genLife != 0 && --gp->genLife == 0 && psRemoveGenerator(gp, psState.cursor) != gp) {
      prev = psState.cursor;
      gp = prev != nullptr ? prev->next : psState.generators;
      if (scope != 0) particle::ScriptGame_StageSlotProcEnd();
      continue;
    }
    if (scope != 0) particle::ScriptGame_StageSlotProcEnd();
    prev = gp;
    gp = gp->next;
  }
  psState.cursor = prev;
}

void psFollowGeneratorJObj(TKV_Generator* gp) {
  if (!(gp->type & 0x100) || gp->jobj == nullptr) return;
  generator::TKV_JObjSetupMatrix(gp->jobj);
  const float* m = gp->jobj->mtx;
  const Vec3 t{m[3], m[7], m[11]};
  if (gp->type & 0x200) gp->pos = t;
  if (gp->appsrt != nullptr && gp->appsrt->gp == gp) {
    if (gp->type & 0x800) gp->appsrt->translate = t;
    if (gp->type & 0x1000) generator::TKV_MtxGetScale(mtx_rows(m), &gp->appsrt->scale);
  }
}

void psPlaceGeneratorAtJObj(TKV_Generator* gp) {
  psFollowGeneratorJObj(gp);
  if (gp->jobj == nullptr) return;
  const M3 r = joint_rotation(gp->jobj);
  gp->vel = apply(r, gp->vel);
  if ((gp->type & 0xF) == 1) {
    const float* m = gp->jobj->mtx;
    M3 raw{{{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}}};
    Vec3 l = apply(raw, Vec3{gp->aux.line[0], gp->aux.line[1], gp->aux.line[2]});
    gp->aux.line[0] = l.x;
    gp->aux.line[1] = l.y;
    gp->aux.line[2] = l.z;
  }
}

float psGeneratorEmit(TKV_Generator* gp) {
  if (gp->count < 1.0f) return gp->count;
  if (psState.trace != 0)
    quorl::streams::to_stderr(fmt::format("GEN emit id {:#x} count {} type {:#x}\n", gp->idnum, gp->count, gp->type));
  const float speed = len3(gp->vel.x, gp->vel.y, gp->vel.z);
  M3 r = identity();
  if ((gp->type & 0x100) && (gp->type & 0x400) && gp->jobj != nullptr && !(gp->kind & 0x30000))
    r = joint_rotation(gp->jobj);
  // Camera-relative emission needs a particle camera, which nothing sets:
  // such generators emit in their own frame.
  const std::uint32_t shape = gp->type & 0xF;
  if (shape != 1 && speed > 1.1920929e-7f) {
    const float x = gp->vel.x / speed, y = gp->vel.y / speed, z = gp->vel.z / speed;
    const float t = quorl::fmath::console_atan2f(y, z);
    const float ct = quorl::fmath::console_cosf(t), st = quorl::fmath::console_sinf(t);
    const float n = quorl::fmath::console_atan2f(x, ps_madd(z, ct, y * st));
    const float cn = quorl::fmath::console_cosf(n), sn = quorl::fmath::console_sinf(n);
    const M3 q{{{cn, 0, sn}, {-st * sn, ct, st * cn}, {-ct * sn, -st, ct * cn}}};
    r = mul(r, q);
  }
  float a1 = 0.0f, a2 = 0.0f;
  if (shape == 2) {
    a1 = quorl::fmath::console_atan2f(r.m[1][2], r.m[2][2]);
    a2 = quorl::fmath::console_atan2f(
        r.m[0][2], ps_madd(r.m[2][2], quorl::fmath::console_cosf(a1), r.m[1][2] * quorl::fmath::console_sinf(a1)));
  }
  const bool stepped = gp->angle < 0.0f;
  const bool ranged = shape == 0 || shape == 3 || shape == 4 || shape == 6 || shape == 7;
  const float a_start = ranged ? gp->aux.disc[0] : 0.0f;
  const float a_end = ranged ? gp->aux.disc[1] : kTwoPi;
  float az = 0.0f, az_step = 0.0f;
  if (stepped) {
    const float n = static_cast<float>(ps_to_s32(gp->count));
    az_step = (a_end - a_start) / n;
    az = ps_madd(generator::ps_randf(), az_step, a_start);
  }
  auto azimuth = [&] {
    if (stepped) {
      float b = az;
      az += az_step;
      return b;
    }
    return ps_madd(generator::ps_randf(), a_end - a_start, a_start);
  };
  const float radius = gp->radius;
  const float aradius = std::fabs(radius);
  const float aangle = std::fabs(gp->angle);
  while (gp->count >= 1.0f) {
    switch (shape) {
      case 1: {
        const float k = generator::ps_randf();
        emit_one(gp, r, Vec3{gp->aux.line[0] * k, gp->aux.line[1] * k, gp->aux.line[2] * k}, gp->vel, 0, false,
                 gp->grav, gp->fric);
        break;
      }
      case 0:
      case 3:
      case 4: {
        float m = radius < 0.0f ? 1.0f : generator::ps_randf();
        if (shape != 0) m = quorl::fmath::console_sqrtf(m);
        const float l = aradius * m;
        const float b = azimuth();
        const float o = aangle * m;
        const float cb = quorl::fmath::console_cosf(b), sb = quorl::fmath::console_sinf(b),
                    so = quorl::fmath::console_sinf(o);
        float s = speed;
        if (shape == 3) s = speed * m;
        emit_one(gp, r, Vec3{l * cb, l * sb, 0.0f},
                 Vec3{s * (cb * so), s * (sb * so), s * quorl::fmath::console_cosf(o)}, 0, false, gp->grav, gp->fric);
        break;
      }
      case 6:
      case 7: {
        const float m = radius < 0.0f ? 1.0f : generator::ps_randf();
        const float l = aradius * m;
        const float b = azimuth();
        const float h = generator::ps_randf();
        const float length = gp->aux.cone[2];
        const float cb = quorl::fmath::console_cosf(b), sb = quorl::fmath::console_sinf(b);
        Vec3 offset;
        float o;
        if (shape == 6) {
          offset = Vec3{(1.0f - h) * l * cb, (1.0f - h) * l * sb, h * length};
          if (std::fabs(l) < 1.1754944e-38f) {
            o = gp->angle < 0.0f ? aangle : gp->angle;
            if (length < 0.0f) o += kPi;
          } else {
            o = kHalfPi - quorl::fmath::console_atan2f(length, l) + aangle;
          }
        } else {
          offset = Vec3{l * cb, l * sb, h * length};
          o = gp->angle < 0.0f ? kHalfPi + aangle : gp->angle + kHalfPi;
        }
        const float so = quorl::fmath::console_sinf(o);
        emit_one(gp, r, offset, Vec3{speed * (cb * so), speed * (sb * so), speed * quorl::fmath::console_cosf(o)}, 0,
                 false, gp->grav, gp->fric);
        break;
      }
      case 2: {
        const float f = radius < 0.0f ? 1.0f : generator::ps_randf();
        const float a = stepped ? azimuth() : generator::ps_randf() * kTwoPi;
        gp->aux.tornado = speed;
        emit_one(gp, r, Vec3{0, 0, 0}, Vec3{a, f, 0.0f}, 0x4, true, a1, a2);
        break;
      }
      case 5: {
        const TKV_PSRect& rc = gp->aux.rect;
        float u = generator::ps_randf(), v = generator::ps_randf(), w = generator::ps_randf();
        auto snap = [](float x) { return x > 0.5f ? 1.0f : 0.0f; };
        const float l1 = rc.len[0], l2 = rc.len[1], l3 = rc.len[2];
        switch (rc.flags & 7) {
          case 1: u = snap(u); break;
          case 2: v = snap(v); break;
          case 4: w = snap(w); break;
          case 3:
            if (generator::ps_randf() > l1 / (l2 + l1))
              v = snap(v);
            else
              u = snap(u);
            break;
          case 5:
            if (generator::ps_randf() > l1 / (l3 + l1))
              w = snap(w);
            else
              u = snap(u);
            break;
          case 6:
            if (generator::ps_randf() > l2 / (l3 + l2))
              w = snap(w);
            else
              v = snap(v);
            break;
          case 7: {
            const float k = 1.0f / ps_madd(l3, l2, (l3 + l2) * l1);
            const float x = generator::ps_randf();
            if (x < l2 * l1 * k)
              w = snap(w);
            else if (x > 1.0f - l3 * l1 * k)
              v = snap(v);
            else
              u = snap(u);
            break;
          }
          default: break;
        }
        const float cu = u - 0.5f, cv = v - 0.5f, cw = w - 0.5f;
        Vec3 off{dot3(cu, rc.edge[0][0], cv, rc.edge[1][0], cw, rc.edge[2][0]),
                 dot3(cu, rc.edge[0][1], cv, rc.edge[1][1], cw, rc.edge[2][1]),
                 dot3(cu, rc.edge[0][2], cv, rc.edge[1][2], cw, rc.edge[2][2])};
        const float el = len3(rc.edge[2][0], rc.edge[2][1], rc.edge[2][2]);
        const float k = el != 0.0f ? speed / el : 0.0f;
        emit_one(gp, r, off, Vec3{rc.edge[2][0] * k, rc.edge[2][1] * k, rc.edge[2][2] * k}, 0, false, gp->grav,
                 gp->fric);
        break;
      }
      case 8: {
        const float c = gp->aux.sphere[3];
        float p;
        if (c != 0.0f && std::fabs(c - kPi) >= 0.001f) {
          p = quorl::fmath::console_sqrtf(generator::ps_randf()) * c;
        } else {
          p = quorl::fmath::console_sqrtf(generator::ps_randf()) * kHalfPi;
          if (!(generator::ps_randf() >= 0.5f)) p = kPi - p;
        }
        const float q = generator::ps_randf() * kTwoPi;
        const float d = radius < 0.0f ? aradius : radius * quorl::fmath::console_sqrtf(generator::ps_randf());
        const float sp = quorl::fmath::console_sinf(p);
        const Vec3 dir{quorl::fmath::console_cosf(q) * sp, quorl::fmath::console_sinf(q) * sp,
                       quorl::fmath::console_cosf(p)};
        float s = gp->aux.sphere[0];
        if (s < 0.0f && radius >= 0.0f) s = s * (d / radius);
        emit_one(gp, r, Vec3{dir.x * d, dir.y * d, dir.z * d}, Vec3{dir.x * s, dir.y * s, dir.z * s}, 0, false,
                 gp->grav, gp->fric);
        break;
      }
      default: break;  // custom shapes: no emission hook is installed
    }
    gp->count = gp->count - 1.0f;
  }
  return gp->count;
}

TKV_psAppSRT* psAddGeneratorAppSRT_begin(TKV_Generator* gp, std::uint8_t status) {
  QUORL_OVERRIDE(psAddGeneratorAppSRT_begin, gp, status);
  gp->appsrt = new_appsrt(status, gp->idnum);
  return gp->appsrt;
}

TKV_psAppSRT* psAddParticleAppSRT_begin(TKV_Particle* pp, std::uint8_t status) {
  QUORL_OVERRIDE(psAddParticleAppSRT_begin, pp, status);
  pp->appsrt = new_appsrt(status, pp->idnum);
  return pp->appsrt;
}

std::uint16_t psRemoveParticleAppSRT(TKV_Particle* pp) {
  QUORL_OVERRIDE(psRemoveParticleAppSRT, pp);
  if (pp->appsrt == nullptr) return 0xFFFF;
  const std::uint16_t left = generator::psDropAppSRT(pp->appsrt);
  pp->appsrt = nullptr;
  return left;
}
