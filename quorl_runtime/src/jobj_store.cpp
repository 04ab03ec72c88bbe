#include "quorl_runtime/src/jobj_store.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_map>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"

namespace quorl_runtime::jobj_store {
namespace {

constexpr std::size_t linear_limit = 24;
constexpr std::size_t table_limit = 256;
constexpr std::uint32_t table_slots = 512;

// Pointer to index, chosen by size: small trees are scanned, middle-sized
// ones use a fixed table that allocates nothing, large ones a hash map.
class Lookup {
 public:
  explicit Lookup(const std::vector<TKV_JObj*>& joints) : joints_(joints) {}

  Link find(const TKV_JObj* jobj) const {
    std::size_t n = joints_.size();
    if (n <= linear_limit) {
      for (std::size_t i = 0; i < n; ++i) {
        if (joints_[i] == jobj) return static_cast<Index>(i);
      }
      return std::nullopt;
    }
    if (n <= table_limit) {
      std::uint32_t s = lookup_slot(reinterpret_cast<std::uintptr_t>(jobj));
      for (std::uint32_t probe = 0; probe < table_slots; ++probe, s = (s + 1) % table_slots) {
        if (table_[s].jobj == nullptr) return std::nullopt;
        if (table_[s].jobj == jobj) return table_[s].index;
      }
      return std::nullopt;
    }
    auto it = map_.find(jobj);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }

  // Indexes every joint of the array at once.
  void index_all() {
    std::size_t n = joints_.size();
    if (n <= linear_limit) return;
    if (n <= table_limit) {
      for (std::size_t i = 0; i < n; ++i) put(i);
      return;
    }
    map_.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) map_.emplace(joints_[i], static_cast<Index>(i));
  }

  // Called after each append to the joint array.
  void added() {
    std::size_t n = joints_.size();
    if (n <= linear_limit) return;
    if (n <= table_limit) {
      if (n == linear_limit + 1) {
        for (std::size_t i = 0; i < n; ++i) put(i);
      } else {
        put(n - 1);
      }
      return;
    }
    if (n == table_limit + 1) {
      map_.reserve(table_limit * 2);
      for (std::size_t i = 0; i < n; ++i) map_.emplace(joints_[i], static_cast<Index>(i));
    } else {
      map_.emplace(joints_[n - 1], static_cast<Index>(n - 1));
    }
  }

 private:
  struct Slot {
    const TKV_JObj* jobj = nullptr;
    Index index = 0;
  };

  void put(std::size_t i) {
    const TKV_JObj* jobj = joints_[i];
    std::uint32_t s = lookup_slot(reinterpret_cast<std::uintptr_t>(jobj));
    while (table_[s].jobj != nullptr) s = (s + 1) % table_slots;
    table_[s] = {jobj, static_cast<Index>(i)};
  }

  const std::vector<TKV_JObj*>& joints_;
  std::array<Slot, table_slots> table_{};
  std::unordered_map<const TKV_JObj*, Index> map_;
};

Record& rec(JObjStore& store, Index i) { return store.records[i]; }

// The referenced joint of a joint reference (type 1 in bits 28-30).
TKV_JObj* referenced_joint(const TKV_RObj* robj) {
  return (robj->flags & 0x70000000) == 0x10000000 ? robj->u.jobj : nullptr;
}

// Marks the subtree dirty first when the mask changes the classical-scale
// bit of a clean joint.
void dirty_before_flag_change(JObjStore& store, Index i, std::uint32_t mask) {
  std::uint32_t flags = rec(store, i).flags;
  if (!jobj_dirty_recomputable(flags) && ((mask ^ flags) & JOBJ_CLASSICAL_SCALE) != 0) {
    TKV_JObjSetMtxDirtySub(store, i);
  }
}

void fill_records(JObjStore& store, const Lookup& lookup) {
  auto link = [&](const TKV_JObj* jobj) -> Link { return jobj == nullptr ? std::nullopt : lookup.find(jobj); };
  for (std::size_t i = 0; i < store.joints.size(); ++i) {
    const TKV_JObj* jobj = store.joints[i];
    Record& r = store.records[i];
    r.next = link(jobj->next);
    r.parent = link(jobj->parent);
    r.child = link(jobj->child);
    r.flags = jobj->flags;
    r.scale = jobj->scale;
    r.translate = jobj->translate;
    r.rotate = jobj->rotate;
    for (int e = 0; e < 12; ++e) r.mtx[e] = jobj->mtx[e];
    r.world_scale.reset();
    if (jobj->scl != nullptr) r.world_scale = Vec3{jobj->scl->x, jobj->scl->y, jobj->scl->z};
    r.anim.reset();
    if (jobj->aobj != nullptr) r.anim = Anim{link(jobj->aobj->jobj)};
    r.dobjs.clear();
    if (jobj_has_dobjs(jobj->flags)) {
      for (TKV_DObj* dobj = jobj->u.dobj; dobj != nullptr; dobj = dobj->next) r.dobjs.push_back(dobj);
    }
    r.robjs.clear();
    for (TKV_RObj* robj = jobj->robj; robj != nullptr; robj = robj->next) r.robjs.push_back(robj);
  }
}

[[noreturn]] void broken_tree() { quorl::panic("can not find specified jobj. maybe jobj tree is broken."); }

}  // namespace

std::uint32_t lookup_slot(std::uintptr_t address) {
  std::uint64_t h = static_cast<std::uint64_t>(address / 16) * 0x179B97F4A7C15ull;
  return static_cast<std::uint32_t>(h >> 40) & (table_slots - 1);
}

JObjStore JObjStoreBuild(std::span<TKV_JObj* const> seeds) {
  JObjStore store;
  Lookup lookup(store.joints);
  auto add = [&](TKV_JObj* jobj) {
    if (jobj == nullptr || lookup.find(jobj)) return;
    store.joints.push_back(jobj);
    lookup.added();
  };
  // A seed named twice (adjacent or not) is collected once.
  for (TKV_JObj* seed : seeds) add(seed);
  for (std::size_t k = 0; k < store.joints.size(); ++k) {
    TKV_JObj* jobj = store.joints[k];
    add(jobj->parent);
    add(jobj->child);
    add(jobj->next);
    if (jobj->aobj != nullptr) add(jobj->aobj->jobj);
    for (TKV_RObj* robj = jobj->robj; robj != nullptr; robj = robj->next) add(referenced_joint(robj));
  }
  store.records.resize(store.joints.size());
  fill_records(store, lookup);
  return store;
}

JObjStore JObjStoreBuild(TKV_JObj* seed) { return JObjStoreBuild(std::span<TKV_JObj* const>(&seed, 1)); }

Link index_of(const JObjStore& store, const TKV_JObj* jobj) {
  for (std::size_t i = 0; i < store.joints.size(); ++i) {
    if (store.joints[i] == jobj) return static_cast<Index>(i);
  }
  return std::nullopt;
}

void write_world_scale(TKV_JObj* jobj, const std::optional<Vec3>& scale) {
  if (scale) {
    if (jobj->scl == nullptr) {
      jobj->scl = jobj::TKV_VecAlloc();
      if (jobj->scl == nullptr) quorl::panic("TKV_VecAlloc: vec");
    }
    *jobj->scl = Vec{scale->x, scale->y, scale->z};
  } else if (jobj->scl != nullptr) {
    jobj::TKV_VecFree(jobj->scl);
    jobj->scl = nullptr;
  }
}

void write_records(JObjStore& store) {
  auto joint = [&](Link l) -> TKV_JObj* { return l ? store.joints[*l] : nullptr; };
  for (std::size_t i = 0; i < store.records.size(); ++i) {
    const Record& r = store.records[i];
    TKV_JObj* jobj = store.joints[i];
    jobj->parent = joint(r.parent);
    jobj->child = joint(r.child);
    jobj->next = joint(r.next);
    jobj->flags = r.flags;
    jobj->scale = r.scale;
    jobj->translate = r.translate;
    jobj->rotate = r.rotate;
    for (int e = 0; e < 12; ++e) jobj->mtx[e] = r.mtx[e];
    write_world_scale(jobj, r.world_scale);
    if (jobj_has_dobjs(r.flags)) {
      jobj->u.dobj = r.dobjs.empty() ? nullptr : r.dobjs.front();
      for (std::size_t k = 0; k < r.dobjs.size(); ++k) {
        r.dobjs[k]->next = k + 1 < r.dobjs.size() ? r.dobjs[k + 1] : nullptr;
      }
    }
    jobj->robj = r.robjs.empty() ? nullptr : r.robjs.front();
    for (std::size_t k = 0; k < r.robjs.size(); ++k) {
      r.robjs[k]->next = k + 1 < r.robjs.size() ? r.robjs[k + 1] : nullptr;
    }
  }
}

void reload_records(JObjStore& store) {
  Lookup lookup(store.joints);
  lookup.index_all();
  fill_records(store, lookup);
}

void JObjStoreCommit(JObjStore& store) {
  write_records(store);
  // Releasing may build stores of its own; this one is finished first.
  std::vector<TKV_JObj*> released;
  released.reserve(store.release.size());
  for (Index i : store.release) released.push_back(store.joints[i]);
  store = JObjStore{};
  for (TKV_JObj* jobj : released) ::TKV_JObjUnref(jobj);
}

Link TKV_JObjGetPrev(JObjStore& store, Index i) {
  Link parent = rec(store, i).parent;
  if (!parent) return std::nullopt;
  Link c = rec(store, *parent).child;
  if (!c) broken_tree();
  if (*c == i) return std::nullopt;
  for (; c; c = rec(store, *c).next) {
    if (rec(store, *c).next == i) return c;
  }
  broken_tree();
}

void TKV_JObjRemove(JObjStore& store, Index i) {
  Record& r = rec(store, i);
  Link child = r.child;
  Link replacement = r.next;
  if (child) {
    if (rec(store, *child).next) quorl::panic("TKV_JObjRemove: child->next == NULL");
    replacement = child;
  }
  if (Link prev = TKV_JObjGetPrev(store, i)) {
    rec(store, *prev).next = replacement;
  } else if (r.parent) {
    rec(store, *r.parent).child = replacement;
  }
  if (child) {
    rec(store, *child).next = r.next;
    rec(store, *child).parent = r.parent;
  }
  r.parent = std::nullopt;
  r.child = std::nullopt;
  r.next = std::nullopt;
  store.release.push_back(i);
}

void TKV_JObjRemoveAll(JObjStore& store, Index i) {
  if (Link parent = rec(store, i).parent) {
    if (Link prev = TKV_JObjGetPrev(store, i)) {
      rec(store, *prev).next = std::nullopt;
    } else {
      rec(store, *parent).child = std::nullopt;
    }
  }
  for (Link k = i; k;) {
    Record& r = rec(store, *k);
    Link next = r.next;
    r.parent = std::nullopt;
    r.next = std::nullopt;
    store.release.push_back(*k);
    k = next;
  }
}

void TKV_JObjReparent(JObjStore& store, Index i, Link parent) {
  if (Link p = rec(store, i).parent) {
    Record& pr = rec(store, *p);
    if (pr.child == i) {
      pr.child = rec(store, i).next;
    } else {
      Link prev = pr.child;
      while (prev && rec(store, *prev).next != i) prev = rec(store, *prev).next;
      if (!prev) quorl::panic("TKV_JObjReparent: prev");
      rec(store, *prev).next = rec(store, i).next;
    }
    RecalcParentTrspBits(store, *p);
    rec(store, i).parent = std::nullopt;
  }
  rec(store, i).next = std::nullopt;
  if (!parent) return;
  Record& n = rec(store, *parent);
  if (n.child) {
    if ((n.flags & JOBJ_INSTANCE) != 0) quorl::panic("assertion failed: !(parent->flags & JOBJ_INSTANCE)");
    Index last = *n.child;
    for (;;) {
      if (last == i) quorl::panic("assertion failed: last != child");
      Link next = rec(store, last).next;
      if (!next) break;
      last = *next;
    }
    rec(store, last).next = i;
  } else {
    n.child = i;
  }
  rec(store, i).parent = parent;
  std::uint32_t h = jobj_trsp_summary(rec(store, i).flags);
  for (Link a = parent; a; a = rec(store, *a).parent) {
    Record& ar = rec(store, *a);
    if ((ar.flags & h) == h) break;
    ar.flags |= h;
  }
}

void RecalcParentTrspBits(JObjStore& store, Index i) {
  for (Link a = i; a; a = rec(store, *a).parent) {
    std::uint32_t bits = ~JOBJ_ROOT_MASK;
    for (Link c = rec(store, *a).child; c; c = rec(store, *c).next) bits |= jobj_trsp_summary(rec(store, *c).flags);
    Record& ar = rec(store, *a);
    if ((ar.flags & ~bits) == 0) return;
    ar.flags &= bits;
  }
}

void TKV_JObjSetFlagsAll(JObjStore& store, Index i, std::uint32_t mask) {
  dirty_before_flag_change(store, i, mask);
  Record& r = rec(store, i);
  r.flags |= mask;
  if ((r.flags & JOBJ_INSTANCE) != 0) return;
  for (Link c = r.child; c; c = rec(store, *c).next) TKV_JObjSetFlagsAll(store, *c, mask);
}

void TKV_JObjClearFlagsAll(JObjStore& store, Index i, std::uint32_t mask) {
  dirty_before_flag_change(store, i, mask);
  Record& r = rec(store, i);
  r.flags &= ~mask;
  if ((r.flags & JOBJ_INSTANCE) != 0) return;
  for (Link c = r.child; c; c = rec(store, *c).next) TKV_JObjClearFlagsAll(store, *c, mask);
}

void TKV_JObjSetMtxDirtySub(JObjStore& store, Index i) {
  Record& r = rec(store, i);
  r.flags |= JOBJ_MTX_DIRTY;
  if ((r.flags & JOBJ_INSTANCE) != 0) return;
  for (Link c = r.child; c; c = rec(store, *c).next) {
    std::uint32_t flags = rec(store, *c).flags;
    if (!jobj_dirty_recomputable(flags) && (flags & JOBJ_MTX_INDEP_PARENT) == 0) TKV_JObjSetMtxDirtySub(store, *c);
  }
}

namespace {

float bone_length(const TKV_RObj* robj) { return robj->u.bone_length; }

bool is_active_ik_hint(const TKV_RObj* robj) { return (robj->flags & 0xF0000000) == 0xC0000000; }

void update_entry(void* obj, std::uint32_t type, TKV_ObjData* value) { jobj::JObjUpdateFunc(obj, type, value); }

// An effector sits at its parent's bone length along the parent's x axis.
void place_effector(JObjStore& store, Index i) {
  Link p = rec(store, i).parent;
  if (!p) return;
  const Record& pr = rec(store, *p);
  const TKV_RObj* hint = nullptr;
  for (const TKV_RObj* robj : pr.robjs) {
    if (is_active_ik_hint(robj)) {
      hint = robj;
      break;
    }
  }
  if (hint == nullptr) return;
  float length = bone_length(hint);
  if (pr.world_scale) length *= pr.world_scale->x;
  float x = pr.mtx[0], y = pr.mtx[4], z = pr.mtx[8];
  float k = quorl::fmath::console_sqrtf(1.0f / ((z * z + quorl::fmath::fused(x, x, y * y)) + 1e-10f));
  Record& r = rec(store, i);
  r.mtx[3] = pr.mtx[3] + ((x * k) * length);
  r.mtx[7] = pr.mtx[7] + ((y * k) * length);
  r.mtx[11] = pr.mtx[11] + ((z * k) * length);
}

}  // namespace

namespace {

// The values of the records written into their joints (a partial store).
void write_values(JObjStore& store) {
  for (std::size_t i = 0; i < store.records.size(); ++i) {
    const Record& r = store.records[i];
    TKV_JObj* jobj = store.joints[i];
    jobj->flags = r.flags;
    jobj->scale = r.scale;
    jobj->translate = r.translate;
    jobj->rotate = r.rotate;
    for (int e = 0; e < 12; ++e) jobj->mtx[e] = r.mtx[e];
    write_world_scale(jobj, r.world_scale);
  }
}

void reload_values(JObjStore& store) {
  for (std::size_t i = 0; i < store.records.size(); ++i) load_values(store.joints[i], store.records[i]);
}

}  // namespace

void load_values(const TKV_JObj* jobj, Record& r) {
  r.flags = jobj->flags;
  r.scale = jobj->scale;
  r.translate = jobj->translate;
  r.rotate = jobj->rotate;
  for (int e = 0; e < 12; ++e) r.mtx[e] = jobj->mtx[e];
  r.world_scale.reset();
  if (jobj->scl != nullptr) r.world_scale = Vec3{jobj->scl->x, jobj->scl->y, jobj->scl->z};
  r.robjs.clear();
  for (TKV_RObj* robj = jobj->robj; robj != nullptr; robj = robj->next) r.robjs.push_back(robj);
}

// Constraints run on the joints themselves: the store goes out to them and
// comes back with whatever the update changed.
void constraint_step(JObjStore& store, Index i) {
  if (store.partial) {
    write_values(store);
  } else {
    write_records(store);
  }
  TKV_JObj* jobj = store.joints[i];
  jobj::TKV_RObjUpdateAll(jobj->robj, jobj, &update_entry);
  if (store.partial) {
    reload_values(store);
  } else {
    reload_records(store);
  }
}

void compute_matrix(JObjStore& store, Index i) {
  Link p = rec(store, i).parent;
  if (p && jobj_dirty_recomputable(rec(store, *p).flags)) update_matrix(store, *p);
  std::optional<Vec3> parent_scale = p ? rec(store, *p).world_scale : std::nullopt;
  const Vec3* ps = parent_scale ? &*parent_scale : nullptr;
  Record& r = rec(store, i);
  if ((r.flags & JOBJ_CLASSICAL_SCALE) != 0) {
    r.world_scale = parent_scale;
  } else if (parent_scale) {
    r.world_scale = Vec3{r.scale.x * parent_scale->x, r.scale.y * parent_scale->y, r.scale.z * parent_scale->z};
  } else {
    r.world_scale = r.scale;
  }
  float local[12];
  if ((r.flags & JOBJ_USE_QUATERNION) != 0) {
    jobj::TKV_MtxSRTQuat(mtx_rows(local), &r.scale, &r.rotate, &r.translate, ps);
  } else {
    Vec3 angles{r.rotate.x, r.rotate.y, r.rotate.z};
    if (p && (r.flags & JOBJ_MTX_SCALE_COMPENSATE) != 0) {
      const Vec3& s = rec(store, *p).scale;
      Vec3 t{r.translate.x * s.x, r.translate.y * s.y, r.translate.z * s.z};
      float srt[12];
      jobj::TKV_MtxSRT(mtx_rows(srt), &r.scale, &angles, &t, ps);
      const float inverse_scale[12] = {1.0f / s.x, 0, 0, 0, 0, 1.0f / s.y, 0, 0, 0, 0, 1.0f / s.z, 0};
      jobj::PSMTXConcat(mtx_rows(inverse_scale), mtx_rows(srt), mtx_rows(local));
    } else {
      jobj::TKV_MtxSRT(mtx_rows(local), &r.scale, &angles, &r.translate, ps);
    }
  }
  if (p) {
    jobj::PSMTXConcat(mtx_rows(rec(store, *p).mtx), mtx_rows(local), mtx_rows(r.mtx));
  } else {
    for (int e = 0; e < 12; ++e) r.mtx[e] = local[e];
  }
  // A path animation writes the position in the path joint's space.
  if (r.anim && r.anim->path) {
    Index q = *r.anim->path;
    if (jobj_dirty_recomputable(rec(store, q).flags)) update_matrix(store, q);
    const float* m = rec(store, q).mtx;
    Record& me = rec(store, i);
    const Vec3 t = me.translate;
    for (int row = 0; row < 3; ++row) {
      const float* qr = m + row * 4;
      me.mtx[row * 4 + 3] = (qr[1] * t.y + qr[3]) + quorl::fmath::fused(qr[2], t.z, qr[0] * t.x);
    }
  }
}

void update_matrix(JObjStore& store, Index i) {
  compute_matrix(store, i);
  rec(store, i).flags &= ~JOBJ_MTX_DIRTY;
  if ((rec(store, i).flags & JOBJ_USER_DEF_MTX) != 0) return;
  switch ((rec(store, i).flags & JOBJ_TYPE_MASK) >> JOBJ_TYPE_SHIFT) {
    case 0:
      if (!rec(store, i).robjs.empty()) {
        constraint_step(store, i);
        if (jobj_dirty_recomputable(rec(store, i).flags)) {
          compute_matrix(store, i);
          rec(store, i).flags &= ~JOBJ_MTX_DIRTY;
        }
      }
      break;
    case 1: jobj::resolveIKJoint1(store, i); break;
    case 2: jobj::resolveIKJoint2(store, i); break;
    default: place_effector(store, i); break;
  }
  rec(store, i).flags &= ~JOBJ_MTX_DIRTY;
}

void setup_matrix_whole(TKV_JObj* jobj) {
  JObjStore s = JObjStoreBuild(jobj);
  update_matrix(s, 0);
  JObjStoreCommit(s);
}

// Far deeper than any tree the game builds.
constexpr std::size_t chain_limit = 1u << 16;

// No ancestor of the joint is dirty (a loop counts as one that is).
bool ancestors_clean(const TKV_JObj* jobj) {
  std::size_t depth = 0;
  for (const TKV_JObj* a = jobj->parent; a != nullptr; a = a->parent) {
    if (jobj_dirty_recomputable(a->flags) || ++depth == chain_limit) return false;
  }
  return true;
}

bool setup_matrix_chain(TKV_JObj* jobj) {
  JObjStore s;
  s.partial = true;
  std::size_t updated = 0;  // the dirty joints of the chain, then the clean one
  for (TKV_JObj* j = jobj;;) {
    // Parent links that loop would never end here: the whole-tree path takes them.
    if ((j->flags & JOBJ_TYPE_MASK) != 0 || s.joints.size() == chain_limit) return false;
    s.joints.push_back(j);
    ++updated;
    j = j->parent;
    if (j == nullptr) break;
    if (!jobj_dirty_recomputable(j->flags)) {
      s.joints.push_back(j);
      break;
    }
  }
  const std::size_t chain = s.joints.size();
  // Path joints are only read while they are clean; a dirty one brings its
  // own reach.
  std::vector<std::pair<Index, Index>> paths;
  for (std::size_t i = 0; i < updated; ++i) {
    const TKV_JObj* j = s.joints[i];
    TKV_JObj* q = j->aobj != nullptr ? j->aobj->jobj : nullptr;
    if (q == nullptr) continue;
    if (jobj_dirty_recomputable(q->flags)) return false;
    auto at = std::find(s.joints.begin(), s.joints.end(), q);
    if (at == s.joints.end()) at = s.joints.insert(s.joints.end(), q);
    paths.emplace_back(static_cast<Index>(i), static_cast<Index>(at - s.joints.begin()));
  }
  // Constraints run game code on the joints, which marks the subtrees of
  // the joints it updates dirty. A joint read here and then marked would
  // need its own parents: it has none here, so with constraints every
  // joint only read must have no dirty ancestor that could be updated.
  bool constraints = false;
  for (std::size_t i = 0; i < updated; ++i) constraints = constraints || s.joints[i]->robj != nullptr;
  if (constraints) {
    for (std::size_t i = updated; i < s.joints.size(); ++i) {
      if (!ancestors_clean(s.joints[i])) return false;
    }
  }
  s.records.resize(s.joints.size());
  for (std::size_t i = 0; i < s.joints.size(); ++i) {
    load_values(s.joints[i], s.records[i]);
    if (i + 1 < chain) s.records[i].parent = static_cast<Index>(i + 1);
  }
  for (auto [i, q] : paths) s.records[i].anim = Anim{q};
  update_matrix(s, 0);
  write_values(s);
  return true;
}

}  // namespace quorl_runtime::jobj_store
