#pragma once
// Test helpers for the particle runtime: pools from the C heap behind the
// units' pool slots, stand-in joints, a fresh runtime state, and banks
// written in the widened layout the archive service hands over.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/particle.hpp"

namespace quorl_runtime_test {

// The draws the global random state gives from `seed` on.
inline std::vector<float> draws_from(std::uint32_t seed, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) {
    seed = seed * 214013u + 2531011u;
    out.push_back(static_cast<float>(seed >> 16) * (1.0f / 65536.0f));
  }
  return out;
}

struct ParticleEnv {
  std::set<void*> live;
  std::uint32_t pool_cap = 0xFFFFFFFF;  // objects any pool hands out before it is empty
  std::vector<std::string> events;
  std::vector<std::unique_ptr<TKV_JObj>> joints;
  std::vector<std::unique_ptr<_TKV_SList>> slist_keep;
  TKV_ObjAllocData slist_pool{};

  static ParticleEnv*& active() {
    static ParticleEnv* e = nullptr;
    return e;
  }
  static ParticleEnv& env() { return *active(); }

  static void* alloc(TKV_ObjAllocData* pool) {
    if (env().live.size() >= env().pool_cap) return nullptr;
    void* p = std::calloc(1, pool->size != 0 ? pool->size : 64);
    env().live.insert(p);
    return p;
  }
  static void release(TKV_ObjAllocData*, void* p) {
    env().live.erase(p);
    std::free(p);
  }
  static void init(TKV_ObjAllocData* pool, std::uint32_t size, std::uint32_t) {
    *pool = TKV_ObjAllocData{};
    pool->size = size;
  }

  ParticleEnv() {
    active() = this;
    psState = TKV_PSState{};
    psPendingGenerators = nullptr;
    rand_state = RandState{};
    TKV_RandSeedPtr = nullptr;
    rand_state.seed = 1;
    slist_pool.size = sizeof(_TKV_SList);
    for (auto* s : {&particle::TKV_ObjAlloc, &generator::TKV_ObjAlloc}) s->fn = &alloc;
    for (auto* s : {&particle::TKV_ObjFree, &generator::TKV_ObjFree}) s->fn = &release;
    for (auto* s : {&particle::TKV_ObjAllocInit, &generator::TKV_ObjAllocInit}) s->fn = &init;
    generator::TKV_SListGetAllocData.fn = [] { return &env().slist_pool; };
    for (auto* s : {&particle::TKV_JObjSetupMatrix, &generator::TKV_JObjSetupMatrix})
      s->fn = [](TKV_JObj* j) { j->flags &= ~JOBJ_MTX_DIRTY; };
    for (auto* s : {&particle::TKV_JObjUnref, &generator::TKV_JObjUnref})
      s->fn = [](TKV_JObj* j) { --j->object.ref_count; };
    particle::TKV_JObjSetMtxDirtySub.fn = [](TKV_JObj* j) { j->flags |= JOBJ_MTX_DIRTY; };
    particle::TKV_JObjAlloc.fn = [] { return env().joint(); };
    psInitParticles();
    psInitAppSRT();
    psSetBigEndianOperands();
  }
  ~ParticleEnv() {
    for (auto* s : {&particle::TKV_ObjAlloc, &generator::TKV_ObjAlloc}) s->fn = nullptr;
    for (auto* s : {&particle::TKV_ObjFree, &generator::TKV_ObjFree}) s->fn = nullptr;
    for (auto* s : {&particle::TKV_ObjAllocInit, &generator::TKV_ObjAllocInit}) s->fn = nullptr;
    for (auto* s : {&particle::TKV_JObjSetupMatrix, &generator::TKV_JObjSetupMatrix}) s->fn = nullptr;
    for (auto* s : {&particle::TKV_JObjUnref, &generator::TKV_JObjUnref}) s->fn = nullptr;
    generator::TKV_SListGetAllocData.fn = nullptr;
    particle::TKV_JObjSetMtxDirtySub.fn = nullptr;
    particle::TKV_JObjAlloc.fn = nullptr;
    particle::ps_randf_override.fn = nullptr;
    generator::psCreateGenerator_link3.fn = nullptr;
    for (void* p : live) std::free(p);
    psState = TKV_PSState{};
    psPendingGenerators = nullptr;
    rand_state = RandState{};
    TKV_RandSeedPtr = nullptr;
    active() = nullptr;
  }

  // A joint at (x, y, z) with the identity rotation; its matrix is current.
  TKV_JObj* joint(float x = 0, float y = 0, float z = 0) {
    auto j = std::make_unique<TKV_JObj>();
    std::memset(j.get(), 0, sizeof(TKV_JObj));
    const float m[12] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
    std::memcpy(j->mtx, m, sizeof(m));
    j->object.ref_count = 0;
    joints.push_back(std::move(j));
    return joints.back().get();
  }

  std::size_t particle_count(int link) const {
    std::size_t n = 0;
    for (TKV_Particle* p = psState.particles[link]; p != nullptr; p = p->next) ++n;
    return n;
  }
  std::vector<TKV_Particle*> particles(int link) const {
    std::vector<TKV_Particle*> out;
    for (TKV_Particle* p = psState.particles[link]; p != nullptr; p = p->next) out.push_back(p);
    return out;
  }
  std::vector<TKV_Generator*> generators() const {
    std::vector<TKV_Generator*> out;
    for (TKV_Generator* g = psState.generators; g != nullptr; g = g->next) out.push_back(g);
    return out;
  }
};

// Command bytes: opcodes, operands and big-endian floats.
struct Cmd {
  std::vector<std::uint8_t> bytes;
  Cmd& b(std::initializer_list<int> v) {
    for (int x : v) bytes.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  Cmd& f(float v) {
    auto w = std::bit_cast<std::uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> s));
    return *this;
  }
};

// A generator description of a bank.
struct Desc {
  std::uint16_t type = 0;
  std::uint16_t texGroup = 0;
  std::uint16_t genLife = 0;
  std::uint16_t life = 10;
  std::uint32_t kind = 0;
  float grav = 0, fric = 1, vx = 0, vy = 0, vz = 0, radius = 0, angle = 0, random = -1, size = 1;
  float param1 = 0, param2 = 0, param3 = 0;
  std::vector<std::uint8_t> cmd{0xFE};
  bool present = true;
};

// A texture group: `num` images, then its palettes (formats 8, 9, 10).
struct TexGroup {
  std::uint32_t num = 1, fmt = 0, tlutfmt = 0, width = 8, height = 8;
  std::uint16_t palnum = 0, palflag = 0;
  bool present = true;
  bool zero_image = false;  // the first image offset left 0
};

// The three regions of a bank in the widened layout (8-byte words,
// offsets from each region's start), kept alive by the builder.
struct WideBank {
  std::vector<std::uint64_t> cmd, tex, form;
  std::uint64_t* cmd_ptr() { return cmd.data(); }
  std::uint64_t* tex_ptr() { return tex.data(); }
  std::uint64_t* form_ptr() { return form.empty() ? nullptr : form.data(); }
};

inline WideBank wide_bank(const std::vector<Desc>& descs, const std::vector<TexGroup>& groups,
                          std::uint16_t version = 0, std::uint64_t first = 0) {
  WideBank b;
  const std::uint64_t head = version == 0 ? 2 : 3;
  std::vector<std::uint8_t> bytes(8 * (head + descs.size()));
  auto put64 = [&](std::size_t at, std::uint64_t v) { std::memcpy(bytes.data() + at, &v, 8); };
  put64(0, version);
  if (version == 0) {
    put64(8, descs.size());
  } else {
    put64(8, first);
    put64(16, descs.size());
  }
  for (std::size_t i = 0; i < descs.size(); ++i) {
    const Desc& d = descs[i];
    if (!d.present) continue;
    const std::size_t at = (bytes.size() + 7) & ~std::size_t{7};
    put64(8 * (head + i), at);
    std::vector<std::uint8_t> rec(60 + std::max<std::size_t>(d.cmd.size(), 4));
    std::memcpy(rec.data() + 0, &d.type, 2);
    std::memcpy(rec.data() + 2, &d.texGroup, 2);
    std::memcpy(rec.data() + 4, &d.genLife, 2);
    std::memcpy(rec.data() + 6, &d.life, 2);
    std::memcpy(rec.data() + 8, &d.kind, 4);
    const float fs[13] = {d.grav,   d.fric, d.vx,     d.vy,     d.vz,     d.radius, d.angle,
                          d.random, d.size, d.param1, d.param2, d.param3, 0};
    std::memcpy(rec.data() + 12, fs, 48);
    std::memcpy(rec.data() + 60, d.cmd.data(), d.cmd.size());
    bytes.resize(at);
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  b.cmd.resize((bytes.size() + 7) / 8 + 1);
  std::memcpy(b.cmd.data(), bytes.data(), bytes.size());
  // Texture groups, each followed by its image and palette bytes.
  std::vector<std::uint64_t> t(1 + groups.size());
  t[0] = groups.size();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const TexGroup& g = groups[i];
    if (!g.present) continue;
    t[1 + i] = 8 * t.size();
    std::uint64_t pals = 0;
    if (g.fmt == 8 || g.fmt == 9 || g.fmt == 10) pals = (g.palflag & 1) ? 1 : g.palnum != 0 ? g.palnum : g.num;
    std::uint64_t w0 = std::uint64_t(g.num) | std::uint64_t(g.fmt) << 32;
    std::uint64_t w1 = std::uint64_t(g.tlutfmt) | std::uint64_t(g.width) << 32;
    std::uint64_t w2 = std::uint64_t(g.height) | std::uint64_t(g.palnum) << 32 | std::uint64_t(g.palflag) << 48;
    const std::size_t at = t.size();
    t.push_back(w0);
    t.push_back(w1);
    t.push_back(w2);
    const std::size_t words = at + 3;
    t.resize(words + g.num + pals);
    for (std::uint64_t k = 0; k < g.num + pals; ++k) {
      t[words + k] = 8 * t.size();
      t.push_back(0xC0DE0000u + 0x100 * i + k);  // the image or palette's first word
    }
    if (g.zero_image) t[words] = 0;
  }
  b.tex = std::move(t);
  return b;
}

}  // namespace quorl_runtime_test
