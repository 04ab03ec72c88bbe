#pragma once
// The joint store: an index-addressed copy of every joint connected to some
// seed joints. The tree edits and matrix updates of the joint unit collect
// the tree here, work on indices and write the results back into the
// pointer-linked joints (releasing the joints an edit removed). A store
// lives for one operation only.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorl_runtime/src/tu/jobj.hpp"

namespace quorl_runtime::jobj_store {

using Index = std::uint32_t;
using Link = std::optional<Index>;

// A joint's animation object, with the store index of the joint it
// references (the path joint), if any.
struct Anim {
  Link path;
};

struct Record {
  std::vector<TKV_DObj*> dobjs;  // empty when u holds a spline or particles
  std::vector<TKV_RObj*> robjs;
  std::optional<Anim> anim;
  Link next;
  Link parent;
  Link child;
  std::optional<Vec3> world_scale;  // the joint's scl
  Quaternion rotate;
  float mtx[12];
  std::uint32_t flags;
  Vec3 scale;
  Vec3 translate;
};

struct JObjStore {
  std::vector<Record> records;
  std::vector<TKV_JObj*> joints;  // in record order
  std::vector<Index> release;     // joints to release at commit, in order
};

// Collects every joint connected to the seeds (null seeds are skipped; the
// first seed has index 0) and copies them into records.
JObjStore JObjStoreBuild(std::span<TKV_JObj* const> seeds);
JObjStore JObjStoreBuild(TKV_JObj* seed);
// Writes the records back into their joints, then releases the joints of
// the release list (TKV_JObjUnref), in order.
void JObjStoreCommit(JObjStore& store);

// The store index of a joint, if it was collected.
Link index_of(const JObjStore& store, const TKV_JObj* jobj);

Link TKV_JObjGetPrev(JObjStore& store, Index i);
void TKV_JObjRemove(JObjStore& store, Index i);
void TKV_JObjRemoveAll(JObjStore& store, Index i);
void TKV_JObjReparent(JObjStore& store, Index i, Link parent);
void RecalcParentTrspBits(JObjStore& store, Index i);
void TKV_JObjSetFlagsAll(JObjStore& store, Index i, std::uint32_t mask);
void TKV_JObjClearFlagsAll(JObjStore& store, Index i, std::uint32_t mask);
void TKV_JObjSetMtxDirtySub(JObjStore& store, Index i);

// The slot of the 512-entry lookup table where a joint's search starts.
std::uint32_t lookup_slot(std::uintptr_t address);

}  // namespace quorl_runtime::jobj_store
