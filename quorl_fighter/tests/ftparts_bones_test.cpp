#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_runtime.hpp"
#include "quorl_types/gen/records_fighter_tables.hpp"
#include "quorl_types/gen/records_runtime.hpp"

namespace {

using quorl_types::gen::Fighter;
using quorl_types::gen::FighterBone;
using quorl_types::gen::TKV_DObj;
using quorl_types::gen::TKV_JObj;
using quorl_types::gen::TKV_MObj;

quorl_types::gen::_TKV_ClassInfo* the_class = reinterpret_cast<quorl_types::gen::_TKV_ClassInfo*>(0x1000);
std::vector<TKV_MObj*> changed;

// root { A { A1 }, B (instance) { hidden }, C }
struct Tree {
  TKV_JObj root{}, a{}, a1{}, b{}, hidden{}, c{};
  Tree() {
    root.child = &a;
    a.parent = b.parent = c.parent = &root;
    a.child = &a1;
    a1.parent = &a;
    a.next = &b;
    b.next = &c;
    b.flags = JOBJ_INSTANCE;
    b.child = &hidden;
    hidden.parent = &b;
  }
};

class FtPartsBones : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& r : table) r = &row;
    for (auto& s : skips) s = nullptr;
    ftparts::ftPartsTable = table;
    ftparts::Fighter_804D6540 = skips;
    part_to_joint.fill(0);
    row = {nullptr, part_to_joint.data(), 5};
    fp = std::make_unique<Fighter>();
    fp->player_idx = 1;
    fp->parts = bones;
    std::memset(static_cast<void*>(bones), 0, sizeof bones);
    fp->dobj_list.data = dobjs;
    gobj.user_data = fp.get();
    gobj.tkv_obj = &model.root;
    changed.clear();
    quorl_fighter::imports::ft_mobj_info.fn = [] { return the_class; };
    ftparts::tkvChangeClass.fn = [](quorl_types::gen::_TKV_Class* object, quorl_types::gen::_TKV_ClassInfo* info) {
      EXPECT_EQ(info, the_class);
      changed.push_back(reinterpret_cast<TKV_MObj*>(object));
      return 0;
    };
  }
  void TearDown() override {
    ftparts::ftPartsTable = nullptr;
    ftparts::Fighter_804D6540 = nullptr;
    quorl_fighter::imports::ft_mobj_info.fn = nullptr;
    ftparts::tkvChangeClass.fn = nullptr;
    ftparts::TKV_ObjAlloc.fn = nullptr;
  }

  quorl_types::gen::FighterPartsTable row{};
  quorl_types::gen::FighterPartsTable* table[FT_KINDS];
  quorl_types::gen::Fighter_804D6540_t* skips[FT_KINDS];
  std::array<std::uint8_t, 60> part_to_joint{};
  FighterBone bones[8];
  TKV_DObj* dobjs[ftparts::FT_MODEL_DOBJS_MAX];
  std::unique_ptr<Fighter> fp;
  GObj gobj{};
  Tree model;
};

TEST_F(FtPartsBones, OneBonePerJointInWalkOrder) {
  TKV_DObj d0{}, d1{}, dx{}, d2{};
  TKV_MObj m2{};
  d0.next = &d1;
  model.root.u.dobj = &d0;
  model.root.flags = 0x80 | 0x100;
  model.a.u.dobj = &dx;
  model.a.flags = 0x20 | 0x10000 | 0x40000 | 0x100000 | 0x80000;
  d2.mobj = &m2;
  model.a1.u.dobj = &d2;
  EXPECT_EQ(ftparts::ftParts_SetupParts(&gobj), 3);
  EXPECT_EQ(fp->dobj_list.count, 3u);
  EXPECT_EQ(dobjs[0], &d0);
  EXPECT_EQ(dobjs[1], &d1);
  EXPECT_EQ(dobjs[2], &d2);
  EXPECT_EQ(changed, std::vector<TKV_MObj*>{&m2});
  const struct {
    TKV_JObj* joint;
    std::uint8_t depth, xD, flags, flags2;
  } want[] = {{&model.root, 0, 0x02, 0x41, 0x82},
              {&model.a, 1, 0x02, 0x40, 0x78},
              {&model.a1, 2, 0x04, 0x40, 0x02},
              {&model.b, 1, 0x04, 0x40, 0x00},
              {&model.c, 1, 0x04, 0x40, 0x00}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bones[i].joint, want[i].joint);
    EXPECT_EQ(bones[i].xC_u[0], want[i].depth);
    EXPECT_EQ(bones[i].xC_u[1], want[i].xD);
    EXPECT_EQ(bones[i].x8[0], want[i].flags);
    EXPECT_EQ(bones[i].x8[1], want[i].flags2);
  }
}

TEST_F(FtPartsBones, SkippedIndexShiftsTheRest) {
  quorl_types::gen::Fighter_804D6540_x0_t entries[1] = {{3, 0, 0, 0}};
  quorl_types::gen::Fighter_804D6540_t list{entries, 1};
  skips[0] = &list;
  row.parts_num = 6;
  bones[3].joint = &model.hidden;
  EXPECT_EQ(ftparts::ftParts_SetupParts(&gobj), 0);
  EXPECT_EQ(bones[2].joint, &model.a1);
  EXPECT_EQ(bones[3].joint, nullptr);
  EXPECT_EQ(bones[4].joint, &model.b);
  EXPECT_EQ(bones[5].joint, &model.c);
  // The skeleton pairs the same way.
  Tree skeleton;
  fp->x8AC_animSkeleton = &skeleton.root;
  bones[3].x4_jobj2 = &skeleton.hidden;
  ftparts::ftParts_8007462C(&gobj);
  EXPECT_EQ(bones[0].x4_jobj2, &skeleton.root);
  EXPECT_EQ(bones[3].x4_jobj2, nullptr);
  EXPECT_EQ(bones[5].x4_jobj2, &skeleton.c);
}

TEST_F(FtPartsBones, CountsThatDoNotMatchStop) {
  for (std::uint32_t n : {4u, 6u}) {
    row.parts_num = n;
    try {
      ftparts::ftParts_SetupParts(&gobj);
      FAIL() << n;
    } catch (const quorl::Panic& p) {
      EXPECT_EQ(p.message(), "fighter parts num not match! player 1\n");
    }
  }
  row.parts_num = 256;
  EXPECT_THROW(ftparts::ftParts_SetupParts(&gobj), quorl::Panic);
  row.parts_num = 5;
  fp->x8AC_animSkeleton = nullptr;
  EXPECT_THROW(ftparts::ftParts_8007462C(&gobj), quorl::Panic);
}

TEST_F(FtPartsBones, DisplayObjectLimit) {
  static TKV_DObj chain[125];
  for (int i = 0; i < 124; ++i) chain[i].next = &chain[i + 1];
  chain[123].next = nullptr;
  model.root.u.dobj = &chain[0];
  EXPECT_EQ(ftparts::ftParts_SetupParts(&gobj), 124);
  chain[123].next = &chain[124];
  try {
    ftparts::ftParts_SetupParts(&gobj);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "ftparts:466 fighter parts model dobj num over! player 1");
  }
}

TEST_F(FtPartsBones, AllocationMarksTheGenericParts) {
  static FighterBone table_block[8];
  static TKV_DObj* dobj_block[4];
  std::memset(static_cast<void*>(table_block), 0xFF, sizeof table_block);
  ftparts::TKV_ObjAlloc.fn = [](TKV_ObjAllocData* pool) -> void* {
    if (pool == &fighter::bone_table_pool) return table_block;
    EXPECT_EQ(pool, &fighter::dobj_list_pool);
    return dobj_block;
  };
  part_to_joint[1] = 2;
  part_to_joint[2] = 3;
  part_to_joint[3] = 3;
  part_to_joint[4] = 1;
  part_to_joint[52] = 255;  // no such bone
  part_to_joint[53] = 4;
  ftparts::ftParts_AllocBones(fp.get());
  EXPECT_EQ(fp->parts, table_block);
  EXPECT_EQ(fp->dobj_list.data, dobj_block);
  const std::uint8_t flags[] = {0x10, 0x10, 0x18, 0x10, 0x08};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(table_block[i].x8[0], flags[i]) << i;
    EXPECT_EQ(table_block[i].x8[1], 0) << i;
    EXPECT_EQ(table_block[i].xC_u[0], 0) << i;
  }
  EXPECT_EQ(table_block[5].x8[0], 0xFF);  // past parts_num
}

TEST_F(FtPartsBones, RotationUsesTheSkeletonForQuaternionJoints) {
  TKV_JObj model_joint{}, skeleton_joint{};
  model_joint.rotate = {0.25f, 0.5f, 0.0f, 0.0f};
  skeleton_joint.rotate = {1.25f, 1.5f, 0.0f, 0.0f};
  bones[2].joint = &model_joint;
  bones[2].x4_jobj2 = &skeleton_joint;
  static std::vector<std::string> sets;
  sets.clear();
  ftparts::TKV_JObjSetRotationZ.fn = [](TKV_JObj* j, float z) { sets.push_back(fmt::format("{} {}", j->rotate.x, z)); };
  EXPECT_EQ(ftparts::ftParts_GetRotX(fp.get(), 2), 0.25f);
  ftparts::ftPartSetRotZ(fp.get(), 2, 3.0f);
  model_joint.flags = JOBJ_USE_QUATERNION;
  EXPECT_EQ(ftparts::ftParts_GetRotY(fp.get(), 2), 1.5f);
  ftparts::ftPartSetRotZ(fp.get(), 2, 4.0f);
  EXPECT_EQ(sets, (std::vector<std::string>{"0.25 3", "1.25 4"}));
  skeleton_joint.flags = JOBJ_USE_QUATERNION;
  const struct {
    int which;
    const char* text;
  } stops[] = {{0, "cant get fighter rot x!"},
               {1, "cant get fighter rot y!"},
               {2, "cant set fighter rot x!"},
               {3, "cant set fighter rot y!"},
               {4, "cant set fighter rot z!"}};
  for (const auto& st : stops) {
    try {
      switch (st.which) {
        case 0: ftparts::ftParts_GetRotX(fp.get(), 2); break;
        case 1: ftparts::ftParts_GetRotY(fp.get(), 2); break;
        case 2: ftparts::ftPartSetRotX(fp.get(), 2, 0.0f); break;
        case 3: ftparts::ftPartSetRotY(fp.get(), 2, 0.0f); break;
        default: ftparts::ftPartSetRotZ(fp.get(), 2, 0.0f); break;
      }
      FAIL() << st.text;
    } catch (const quorl::Panic& p) {
      EXPECT_EQ(p.message(), st.text);
    }
  }
  ftparts::TKV_JObjSetRotationZ.fn = nullptr;
}

TEST_F(FtPartsBones, SkipPartBit) {
  EXPECT_EQ(ftparts::ftParts_GetSkipPartBit(0, 3), 0u);
  quorl_types::gen::Fighter_804D6540_x0_t entries[3] = {{7, 0, 0, 0}, {3, 9, 9, 9}, {3, 0, 0, 0}};
  quorl_types::gen::Fighter_804D6540_t list{entries, 3};
  skips[0] = &list;
  EXPECT_EQ(ftparts::ftParts_GetSkipPartBit(0, 7), 1u);
  EXPECT_EQ(ftparts::ftParts_GetSkipPartBit(0, 3), 2u);
  EXPECT_EQ(ftparts::ftParts_GetSkipPartBit(0, 9), 0u);
}

TEST_F(FtPartsBones, CollectAndFindTextureObjects) {
  TKV_DObj d0{}, d1{}, dx{}, d2{};
  TKV_MObj m0{}, m2{};
  quorl_types::gen::TKV_TObj t0{}, t1{}, t2{};
  t0.next = &t1;
  m0.tobj = &t0;
  m2.tobj = &t2;
  d0.mobj = &m0;
  d0.next = &d1;
  d2.mobj = &m2;
  model.root.u.dobj = &d0;
  model.a.u.dobj = &dx;
  model.a.flags = 0x4000;
  model.hidden.u.dobj = &dx;  // below an instance joint
  model.c.u.dobj = &d2;
  TKV_DObj* out[4] = {};
  quorl_types::gen::DObjList list{0, out};
  ftparts::ftParts_CollectDObjs(&model.root, &list);
  EXPECT_EQ(out[0], &d0);
  EXPECT_EQ(out[1], &d1);
  EXPECT_EQ(out[2], &d2);
  EXPECT_EQ(out[3], nullptr);
  EXPECT_EQ(list.count, 0u);  // not written
  EXPECT_EQ(changed, (std::vector<TKV_MObj*>{&m0, &m2}));
  list.count = 3;
  EXPECT_EQ(ftparts::ftParts_FindTObj(&list, 0), &t0);
  EXPECT_EQ(ftparts::ftParts_FindTObj(&list, 1), &t1);
  EXPECT_EQ(ftparts::ftParts_FindTObj(&list, 2), &t2);
  try {
    ftparts::ftParts_FindTObj(&list, 3);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "cannot find tobj!\n");
  }
  static TKV_DObj chain[33];
  for (int i = 0; i < 32; ++i) chain[i].next = &chain[i + 1];
  TKV_JObj lone{};
  lone.u.dobj = &chain[0];
  TKV_DObj* many[40];
  quorl_types::gen::DObjList big{0, many};
  try {
    ftparts::ftParts_CollectDObjs(&lone, &big);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "ftparts:1063 fighter parts model dobj num over!");
  }
  chain[31].next = nullptr;
  ftparts::ftParts_CollectDObjs(&lone, &big);
  EXPECT_EQ(many[31], &chain[31]);
}

TEST_F(FtPartsBones, AnimationSkeletonLoadsWithTheFighterJointClass) {
  static std::vector<std::string> calls;
  calls.clear();
  static TKV_JObjInfo info;
  static TKV_JObj root;
  quorl_fighter::imports::ft_intp_jobj_info.fn = [] { return &info; };
  ftparts::TKV_JObjSetDefaultClass.fn = [](TKV_JObjInfo* i) { calls.push_back(i == &info ? "class" : "none"); };
  ftparts::TKV_JObjLoadJoint.fn = [](quorl_types::gen::TKV_Joint*) {
    calls.emplace_back("load");
    return &root;
  };
  EXPECT_EQ(ftparts::ftParts_LoadAnimSkeleton(nullptr), &root);
  EXPECT_EQ(calls, (std::vector<std::string>{"class", "load", "none"}));
  quorl_fighter::imports::ft_intp_jobj_info.fn = nullptr;
  ftparts::TKV_JObjSetDefaultClass.fn = nullptr;
  ftparts::TKV_JObjLoadJoint.fn = nullptr;
}

class ExtraJoints : public FtPartsBones {
 protected:
  void SetUp() override {
    FtPartsBones::SetUp();
    loaded.clear();
    removed.clear();
    ftparts::TKV_JObjSetDefaultClass.fn = [](TKV_JObjInfo*) {};
    ftparts::TKV_JObjLoadJoint.fn = [](quorl_types::gen::TKV_Joint* d) {
      EXPECT_EQ(d->child, nullptr);
      EXPECT_EQ(d->next, nullptr);
      loaded.push_back(d->flags);
      return loaded.size() == 1 ? &new_a : &new_b;
    };
    ftparts::TKV_JObjRemoveAll.fn = [](TKV_JObj* j) { removed.push_back(j); };
    new_a = {};
    new_b = {};
    bones[1].joint = &model.a;
    bones[1].x4_jobj2 = &skeleton.a;
    bones[1].xC_u[0] = 1;
  }
  void TearDown() override {
    ftparts::TKV_JObjSetDefaultClass.fn = nullptr;
    ftparts::TKV_JObjLoadJoint.fn = nullptr;
    ftparts::TKV_JObjRemoveAll.fn = nullptr;
    FtPartsBones::TearDown();
  }
  static inline std::vector<std::uint32_t> loaded;
  static inline std::vector<TKV_JObj*> removed;
  static inline TKV_JObj new_a, new_b;
  Tree skeleton;
};

TEST_F(ExtraJoints, ModesAndTheTargetBone) {
  quorl_types::gen::TKV_Joint leaf{}, mid{}, top{};
  top.flags = 1;
  mid.flags = 2;
  leaf.flags = 3;
  top.child = &mid;
  mid.child = &leaf;
  ftparts::ftParts_ExtraJoint d{6, 1, 0, 2};
  ftparts::ftParts_AttachExtraJoint(fp.get(), &d, &top);
  EXPECT_EQ(loaded, (std::vector<std::uint32_t>{3, 3}));  // two steps down
  // Mode 0: the only child, holding the anchor's former children.
  EXPECT_EQ(model.a.child, &new_a);
  EXPECT_EQ(new_a.parent, &model.a);
  EXPECT_EQ(new_a.child, &model.a1);
  EXPECT_EQ(model.a1.parent, &new_a);
  EXPECT_EQ(skeleton.a.child, &new_b);
  EXPECT_EQ(bones[6].joint, &new_a);
  EXPECT_EQ(bones[6].x4_jobj2, &new_b);
  EXPECT_EQ(bones[6].xC_u[0], 2);
  EXPECT_EQ(bones[6].x8[0] & 0x60, 0x60);
  ftparts::ftParts_DetachExtraJoint(fp.get(), &d);
  EXPECT_EQ(removed, (std::vector<TKV_JObj*>{&new_a, &new_b}));
  EXPECT_EQ(bones[6].joint, nullptr);
  EXPECT_EQ(bones[6].x4_jobj2, nullptr);
  EXPECT_EQ(bones[6].x8[0] & 0x60, 0);
}

TEST_F(ExtraJoints, SiblingModes) {
  quorl_types::gen::TKV_Joint only{};
  ftparts::ftParts_ExtraJoint d{6, 1, 3, 0};
  ftparts::ftParts_AttachExtraJoint(fp.get(), &d, &only);
  EXPECT_EQ(model.a.next, &new_a);
  EXPECT_EQ(new_a.next, &model.b);
  EXPECT_EQ(new_a.parent, &model.root);
  EXPECT_EQ(bones[6].xC_u[0], 1);  // the anchor's depth
  loaded.clear();
  new_a = {};
  Tree fresh;
  bones[1].joint = &fresh.a;
  d.mode = 1;
  ftparts::ftParts_AttachExtraJoint(fp.get(), &d, &only);
  EXPECT_EQ(fresh.a.child, &new_a);
  EXPECT_EQ(new_a.next, &fresh.a1);
  EXPECT_EQ(bones[6].xC_u[0], 2);
  loaded.clear();
  new_a = {};
  Tree third;
  bones[1].joint = &third.a;
  d.mode = 2;
  ftparts::ftParts_AttachExtraJoint(fp.get(), &d, &only);
  EXPECT_EQ(third.a.next, &new_a);
  EXPECT_EQ(new_a.child, &third.b);
  EXPECT_EQ(third.b.parent, &new_a);
  EXPECT_EQ(new_a.parent, &third.root);
  loaded.clear();
  new_a = {};
  Tree fourth;
  bones[1].joint = &fourth.a;
  d.mode = 4;
  ftparts::ftParts_AttachExtraJoint(fp.get(), &d, &only);
  EXPECT_EQ(fourth.a.next, &fourth.b);
  EXPECT_EQ(fourth.a.child, &fourth.a1);
  EXPECT_EQ(bones[6].joint, &new_a);
}

TEST_F(ExtraJoints, DescriptionDepthLimit) {
  quorl_types::gen::TKV_Joint chain[31] = {};
  for (int i = 0; i < 30; ++i) chain[i].child = &chain[i + 1];
  ftparts::ftParts_ExtraJoint d{6, 1, 0, 28};
  ftparts::ftParts_AttachExtraJoint(fp.get(), &d, &chain[0]);  // level 29
  d.steps = 29;
  loaded.clear();
  try {
    ftparts::ftParts_AttachExtraJoint(fp.get(), &d, &chain[0]);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "ftanim:128: fighter joint depth num over!");
  }
}

}  // namespace
