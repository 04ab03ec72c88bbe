// The fighter's bones: one per joint of its model, in the joint walk's
// order, with the model's display objects collected on the way, and the
// pairing of each bone with the animation skeleton's joint.
#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_runtime.hpp"
#include "quorl_types/gen/records_fighter_tables.hpp"
#include "quorl_types/gen/records_runtime.hpp"

namespace ftparts {

namespace {

using quorl_types::gen::FighterBone;
using quorl_types::gen::TKV_JObj;

// Joints with either flag carry no display objects.
constexpr std::uint32_t no_dobjs = 0x20 | 0x4000;

const FighterPartsTable& parts_row(const Fighter* fp) {
  FighterPartsTable** table = ftParts_GetTable();
  if (fp->kind < 0 || fp->kind >= FT_KINDS) player::index_stop(FT_KINDS, static_cast<std::uint32_t>(fp->kind));
  return *table[fp->kind];
}

bool skipped(const quorl_types::gen::Fighter_804D6540_t* list, std::uint32_t index) {
  if (list == nullptr) return false;
  for (std::int32_t i = 0; i < list->x4; ++i) {
    if (list->x0[i].x0 == index) return true;
  }
  return false;
}

[[noreturn]] void count_stop(const Fighter* fp) {
  quorl::panic(fmt::format("fighter parts num not match! player {}\n", fp->player_idx));
}

// The joint walk: first child (not below an instance joint), next sibling,
// else the next sibling of the nearest ancestor that has one; a skipped
// index offers the same joint to the next one. Answers the indices used.
template <class Handle, class Skip>
std::uint32_t walk(const Fighter* fp, TKV_JObj* root, std::uint32_t limit, Handle handle, Skip skip) {
  if (root == nullptr) return 0;
  const quorl_types::gen::Fighter_804D6540_t* list = Fighter_Get804D6540()[fp->kind];
  std::uint32_t index = 0;
  std::int32_t depth = 0;
  TKV_JObj* joint = root;
  for (;;) {
    while (skipped(list, index)) {
      // A table row for every index: a tree larger than the table stops.
      if (index >= limit) count_stop(fp);
      skip(index);
      ++index;
    }
    if (index >= limit) count_stop(fp);
    handle(index, joint, depth);
    if (joint->child != nullptr && (joint->flags & JOBJ_INSTANCE) == 0) {
      joint = joint->child;
      ++depth;
    } else if (joint->next != nullptr) {
      joint = joint->next;
    } else {
      for (;;) {
        if (joint == root) return index + 1;
        joint = joint->parent;
        --depth;
        if (joint == nullptr) return index + 1;
        if (joint->next != nullptr && joint != root) {
          joint = joint->next;
          break;
        }
      }
    }
    ++index;
  }
}

void put(std::uint8_t& byte, std::uint8_t mask, bool on) {
  byte = static_cast<std::uint8_t>(on ? byte | mask : byte & ~mask);
}

}  // namespace

void ftParts_AllocBones(Fighter* fp) {
  QUORL_OVERRIDE(ftParts_AllocBones, fp);
  fp->parts = static_cast<FighterBone*>(TKV_ObjAlloc(&fighter::bone_table_pool));
  fp->dobj_list.data = static_cast<quorl_types::gen::TKV_DObj**>(TKV_ObjAlloc(&fighter::dobj_list_pool));
  const FighterPartsTable& row = parts_row(fp);
  std::uint32_t n = row.parts_num < FT_PARTS_MAX ? row.parts_num : FT_PARTS_MAX;
  for (std::uint32_t i = 0; i < n; ++i) {
    fp->parts[i].x8[0] = fp->parts[i].x8[1] = 0;
    fp->parts[i].xC_u[0] = fp->parts[i].xC_u[1] = 0;
  }
  if (n == 0) return;
  fp->parts[0].x8[0] |= 0x10;
  // An entry naming no bone of this model marks nothing.
  for (std::uint32_t part : {1u, 2u, 3u, 4u, 52u}) {
    std::uint8_t j = row.part_to_joint[part];
    if (j < n) fp->parts[j].x8[0] |= 0x10;
  }
  for (std::uint32_t part : {1u, 53u}) {
    std::uint8_t j = row.part_to_joint[part];
    if (j < n) fp->parts[j].x8[0] |= 0x08;
  }
}

void ftParts_SetupBone(Fighter* fp, FighterBone* bone, TKV_JObj* joint, std::int32_t* count, std::int32_t depth) {
  QUORL_OVERRIDE(ftParts_SetupBone, fp, bone, joint, count, depth);
  bone->joint = joint;
  bool registered = false;
  if ((joint->flags & no_dobjs) == 0) {
    for (quorl_types::gen::TKV_DObj* d = joint->u.dobj; d != nullptr; d = d->next) {
      if (*count > FT_MODEL_DOBJS_MAX - 1) {
        quorl::panic(fmt::format("ftparts:466 fighter parts model dobj num over! player {}", fp->player_idx));
      }
      fp->dobj_list.data[*count] = d;
      if (d->mobj != nullptr) {
        if (quorl_types::gen::_TKV_ClassInfo* info = quorl_fighter::imports::ft_mobj_info()) {
          tkvChangeClass(&d->mobj->parent, info);
        }
      }
      ++*count;
      registered = true;
    }
  }
  bone->xC_u[0] = static_cast<std::uint8_t>(depth);
  std::int32_t last = *count == 0 ? 0 : *count - 1;
  bone->xC_u[1] = static_cast<std::uint8_t>((bone->xC_u[1] & 0x01) | ((last & 0x7F) << 1));
  std::uint8_t& flags = bone->x8[0];
  std::uint8_t& flags2 = bone->x8[1];
  std::uint32_t jf = joint->flags;
  flags |= 0x40;
  put(flags, 0x01, (jf & 0x80) != 0);
  put(flags2, 0x80, (jf & 0x100) != 0);
  put(flags2, 0x40, (jf & 0x10000) != 0);
  put(flags2, 0x20, (jf & 0x40000) != 0);
  put(flags2, 0x10, (jf & 0x100000) != 0);
  put(flags2, 0x08, (jf & 0x80000) != 0);
  put(flags2, 0x02, registered);
}

std::int32_t ftParts_SetupParts(GObj* gobj) {
  QUORL_OVERRIDE(ftParts_SetupParts, gobj);
  auto* fp = static_cast<Fighter*>(gobj->user_data);
  std::uint32_t n = parts_row(fp).parts_num;
  if (n > FT_PARTS_MAX) quorl::panic(fmt::format("fighter parts num over! player {}\n", fp->player_idx));
  std::int32_t count = 0;
  std::uint32_t used = walk(
      fp, static_cast<TKV_JObj*>(gobj->tkv_obj), n,
      [&](std::uint32_t i, TKV_JObj* j, std::int32_t depth) { ftParts_SetupBone(fp, &fp->parts[i], j, &count, depth); },
      [&](std::uint32_t i) { fp->parts[i].joint = nullptr; });
  fp->dobj_list.count = count;
  if (used != n) count_stop(fp);
  return count;
}

void ftParts_8007462C(GObj* gobj) {
  QUORL_OVERRIDE(ftParts_8007462C, gobj);
  auto* fp = static_cast<Fighter*>(gobj->user_data);
  std::uint32_t n = parts_row(fp).parts_num;
  std::uint32_t used = walk(
      fp, fp->x8AC_animSkeleton, n < FT_PARTS_MAX ? n : FT_PARTS_MAX,
      [&](std::uint32_t i, TKV_JObj* j, std::int32_t) { fp->parts[i].x4_jobj2 = j; },
      [&](std::uint32_t i) { fp->parts[i].x4_jobj2 = nullptr; });
  if (used != n) count_stop(fp);
}

}  // namespace ftparts

namespace ftparts {

namespace {

// The joint a part's rotation acts on: the model's unless it is driven by a
// quaternion, else the skeleton's.
quorl_types::gen::TKV_JObj* rotation_joint(Fighter* fp, std::int32_t part, const char* stop) {
  quorl_types::gen::FighterBone& bone = fp->parts[part];
  quorl_types::gen::TKV_JObj* joint = bone.joint;
  if (joint == nullptr || (joint->flags & JOBJ_USE_QUATERNION) == 0) return joint;
  joint = bone.x4_jobj2;
  if (joint == nullptr || (joint->flags & JOBJ_USE_QUATERNION) != 0) quorl::panic(stop);
  return joint;
}

// The display objects of a joint tree in the joint walk's order.
template <class Fn>
void each_dobj(quorl_types::gen::TKV_JObj* root, Fn fn) {
  quorl_types::gen::TKV_JObj* joint = root;
  while (joint != nullptr) {
    if ((joint->flags & (0x20 | 0x4000)) == 0) {
      for (quorl_types::gen::TKV_DObj* d = joint->u.dobj; d != nullptr; d = d->next) fn(d);
    }
    if (joint->child != nullptr && (joint->flags & JOBJ_INSTANCE) == 0) {
      joint = joint->child;
      continue;
    }
    while (joint != nullptr && joint != root && joint->next == nullptr) joint = joint->parent;
    joint = joint == nullptr || joint == root ? nullptr : joint->next;
  }
}

}  // namespace

float ftParts_GetRotX(Fighter* fp, std::int32_t part) {
  QUORL_OVERRIDE(ftParts_GetRotX, fp, part);
  return rotation_joint(fp, part, "cant get fighter rot x!")->rotate.x;
}

float ftParts_GetRotY(Fighter* fp, std::int32_t part) {
  QUORL_OVERRIDE(ftParts_GetRotY, fp, part);
  return rotation_joint(fp, part, "cant get fighter rot y!")->rotate.y;
}

void ftPartSetRotX(Fighter* fp, std::int32_t part, float angle) {
  QUORL_OVERRIDE(ftPartSetRotX, fp, part, angle);
  TKV_JObjSetRotationX(rotation_joint(fp, part, "cant set fighter rot x!"), angle);
}

void ftPartSetRotY(Fighter* fp, std::int32_t part, float angle) {
  QUORL_OVERRIDE(ftPartSetRotY, fp, part, angle);
  TKV_JObjSetRotationY(rotation_joint(fp, part, "cant set fighter rot y!"), angle);
}

void ftPartSetRotZ(Fighter* fp, std::int32_t part, float angle) {
  QUORL_OVERRIDE(ftPartSetRotZ, fp, part, angle);
  TKV_JObjSetRotationZ(rotation_joint(fp, part, "cant set fighter rot z!"), angle);
}

std::uint32_t ftParts_GetSkipPartBit(std::int32_t kind, std::int32_t index) {
  QUORL_OVERRIDE(ftParts_GetSkipPartBit, kind, index);
  if (kind < 0 || kind >= FT_KINDS) player::index_stop(FT_KINDS, static_cast<std::uint32_t>(kind));
  const quorl_types::gen::Fighter_804D6540_t* list = Fighter_Get804D6540()[kind];
  if (list == nullptr) return 0;
  for (std::int32_t i = 0; i < list->x4; ++i) {
    if (list->x0[i].x0 == index) return 1u << (i % 32);
  }
  return 0;
}

quorl_types::gen::TKV_JObj* ftParts_LoadAnimSkeleton(quorl_types::gen::TKV_Joint* desc) {
  QUORL_OVERRIDE(ftParts_LoadAnimSkeleton, desc);
  TKV_JObjSetDefaultClass(quorl_fighter::imports::ft_intp_jobj_info());
  quorl_types::gen::TKV_JObj* root = TKV_JObjLoadJoint(desc);
  TKV_JObjSetDefaultClass(nullptr);
  return root;
}

void ftParts_CollectDObjs(quorl_types::gen::TKV_JObj* root, quorl_types::gen::DObjList* list) {
  QUORL_OVERRIDE(ftParts_CollectDObjs, root, list);
  std::int32_t n = 0;
  each_dobj(root, [&](quorl_types::gen::TKV_DObj* d) {
    if (n >= FT_COLLECTED_DOBJS_MAX) quorl::panic("ftparts:1063 fighter parts model dobj num over!");
    list->data[n++] = d;
    if (d->mobj != nullptr) {
      if (quorl_types::gen::_TKV_ClassInfo* info = quorl_fighter::imports::ft_mobj_info()) {
        tkvChangeClass(&d->mobj->parent, info);
      }
    }
  });
}

quorl_types::gen::TKV_TObj* ftParts_FindTObj(quorl_types::gen::DObjList* list, std::int32_t n) {
  QUORL_OVERRIDE(ftParts_FindTObj, list, n);
  std::int32_t seen = 0;
  for (std::uint32_t i = 0; i < list->count; ++i) {
    quorl_types::gen::TKV_DObj* d = list->data[i];
    if (d == nullptr || d->mobj == nullptr) continue;
    for (quorl_types::gen::TKV_TObj* t = d->mobj->tobj; t != nullptr; t = t->next) {
      if (seen++ == n) return t;
    }
  }
  quorl::panic("cannot find tobj!\n");
}

}  // namespace ftparts

namespace ftparts {

namespace {

constexpr std::int32_t desc_depth_max = 30;

// `steps` moves through a description tree in the joint walk's order.
quorl_types::gen::TKV_Joint* step_into(quorl_types::gen::TKV_Joint* from, std::uint8_t steps) {
  quorl_types::gen::TKV_Joint* path[desc_depth_max] = {};
  std::int32_t depth = 0;
  path[0] = from;
  quorl_types::gen::TKV_Joint* at = from;
  for (std::uint8_t i = 0; i < steps && at != nullptr; ++i) {
    if (at->child != nullptr) {
      if (depth + 1 >= desc_depth_max - 1) quorl::panic("ftanim:128: fighter joint depth num over!");
      at = at->child;
      path[++depth] = at;
      continue;
    }
    while (depth > 0 && at->next == nullptr) at = path[--depth];
    at = at->next;
    path[depth] = at;
  }
  return at;
}

void attach(quorl_types::gen::TKV_JObj* anchor, quorl_types::gen::TKV_JObj* joint, std::uint8_t mode) {
  if (anchor == nullptr || joint == nullptr) return;
  switch (mode) {
    case 0:
      joint->child = anchor->child;
      for (quorl_types::gen::TKV_JObj* c = anchor->child; c != nullptr; c = c->next) c->parent = joint;
      anchor->child = joint;
      joint->parent = anchor;
      break;
    case 1:
      joint->next = anchor->child;
      anchor->child = joint;
      joint->parent = anchor;
      break;
    case 2:
      joint->parent = anchor->parent;
      joint->child = anchor->next;
      if (anchor->next != nullptr) anchor->next->parent = joint;
      anchor->next = joint;
      break;
    case 3:
      joint->parent = anchor->parent;
      joint->next = anchor->next;
      anchor->next = joint;
      break;
    default: break;
  }
}

}  // namespace

void ftParts_AttachExtraJoint(Fighter* fp, const ftParts_ExtraJoint* desc, quorl_types::gen::TKV_Joint* joint) {
  QUORL_OVERRIDE(ftParts_AttachExtraJoint, fp, desc, joint);
  quorl_types::gen::TKV_Joint* chosen = desc->steps >= 1 && desc->steps <= 254 ? step_into(joint, desc->steps) : joint;
  if (chosen == nullptr) chosen = joint;
  quorl_types::gen::TKV_Joint single = *chosen;
  single.child = nullptr;
  single.next = nullptr;
  TKV_JObjSetDefaultClass(quorl_fighter::imports::ft_intp_jobj_info());
  quorl_types::gen::TKV_JObj* a = TKV_JObjLoadJoint(&single);
  quorl_types::gen::TKV_JObj* b = TKV_JObjLoadJoint(&single);
  TKV_JObjSetDefaultClass(nullptr);
  quorl_types::gen::FighterBone& anchor = fp->parts[desc->anchor];
  attach(anchor.joint, a, desc->mode);
  attach(anchor.x4_jobj2, b, desc->mode);
  std::int32_t count = 0;
  std::int32_t depth = anchor.xC_u[0] + (desc->mode <= 1 ? 1 : 0);
  quorl_types::gen::FighterBone& target = fp->parts[desc->target];
  ftParts_SetupBone(fp, &target, a, &count, depth);
  target.x4_jobj2 = b;
  target.x8[0] |= 0x20;
}

void ftParts_DetachExtraJoint(Fighter* fp, const ftParts_ExtraJoint* desc) {
  QUORL_OVERRIDE(ftParts_DetachExtraJoint, fp, desc);
  quorl_types::gen::FighterBone& target = fp->parts[desc->target];
  TKV_JObjRemoveAll(target.joint);
  TKV_JObjRemoveAll(target.x4_jobj2);
  target.joint = nullptr;
  target.x4_jobj2 = nullptr;
  target.x8[0] &= static_cast<std::uint8_t>(~(0x40 | 0x20));
}

}  // namespace ftparts
