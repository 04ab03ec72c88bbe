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
  // Only some joints of the tree, for a matrix update: records go out to
  // their joints and back without their links and lists.
  bool partial = false;
};

// Collects every joint connected to the seeds (null seeds are skipped; the
// first seed has index 0) and copies them into records.
JObjStore JObjStoreBuild(std::span<TKV_JObj* const> seeds);
JObjStore JObjStoreBuild(TKV_JObj* seed);
// Writes the records back into their joints, then releases the joints of
// the release list (TKV_JObjUnref), in order.
void JObjStoreCommit(JObjStore& store);
// The first step of a commit alone: the records written into their joints.
void write_records(JObjStore& store);
// A joint's scl set to the scale (a block is allocated when it has none) or
// freed when there is none.
void write_world_scale(TKV_JObj* jobj, const std::optional<Vec3>& scale);
// The records made again from their joints (after code that works on the
// joints themselves ran between).
void reload_records(JObjStore& store);

// A record's values and reference list loaded from its joint; its links
// are left as they are.
void load_values(const TKV_JObj* jobj, Record& r);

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

// The matrix computation of a record: its parent first when that is dirty
// and recomputable, then its accumulated scale, local and world matrices,
// and the placement on its path joint. The dirty bit is left as it is.
void compute_matrix(JObjStore& store, Index i);
// A joint's constraints, run on the joint itself: the store goes out to the
// joints and comes back with whatever the update changed.
void constraint_step(JObjStore& store, Index i);
// The full update: the computation, then the joint kind's own step
// (constraints, inverse kinematics, effector); clears the dirty bit.
void update_matrix(JObjStore& store, Index i);

// A dirty joint brought up to date on a store of its whole tree: the path
// of joints whose update reaches other joints, and the reference for the
// shorter path below.
void setup_matrix_whole(TKV_JObj* jobj);
// The same on a partial store of the joint and its dirty ancestors, when
// all of them are of the plain kind and their path joints are clean: the
// chain, the clean joint above it and the path joints (constraints run on
// the joints themselves, so they need no other record). The chain's
// records are written back in the order a store of the whole tree writes
// them, so the results are the same to the bit. False, nothing done, when
// it does not apply.
bool setup_matrix_chain(TKV_JObj* jobj);

}  // namespace quorl_runtime::jobj_store

// The two-joint inverse kinematics, on the store being updated.
void resolveIKJoint1(quorl_runtime::jobj_store::JObjStore& store, quorl_runtime::jobj_store::Index i);
void resolveIKJoint2(quorl_runtime::jobj_store::JObjStore& store, quorl_runtime::jobj_store::Index i);

namespace jobj {

QUORL_IMPORT(resolveIKJoint1);
QUORL_IMPORT(resolveIKJoint2);

}  // namespace jobj
