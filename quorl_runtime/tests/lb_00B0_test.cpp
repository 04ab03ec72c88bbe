#include "quorl_runtime/src/tu/lb_00B0.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_types::gen::_TKV_TExpTevDesc;
using quorl_types::gen::TKV_AObjDesc;

// Joint-helper calls into other units, recorded; the joint flag setters,
// the walk, the reference list edits and the quaternion cores keep their
// bodies.
struct Env {
  static inline std::vector<std::string> calls;
  static inline std::deque<TKV_RObj> robjs;
  static inline bool alloc_fails = false;

  Env() {
    calls.clear();
    robjs.clear();
    alloc_fails = false;
    lb_00B0::TKV_JObjSetupMatrixSub.fn = [](TKV_JObj* j) {
      calls.push_back("setup");
      // A matrix that moves by (10, 20, 30) and doubles x.
      const float m[12] = {2, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30};
      for (int i = 0; i < 12; ++i) j->mtx[i] = m[i];
      j->flags &= ~JOBJ_MTX_DIRTY;
    };
    lb_00B0::TKV_JObjSetMtxDirtySub.fn = [](TKV_JObj*) { calls.push_back("dirty"); };
    lb_00B0::TKV_RObjAlloc.fn = []() -> TKV_RObj* {
      calls.push_back("alloc");
      if (alloc_fails) return nullptr;
      return &robjs.emplace_back();
    };
    lb_00B0::TKV_RObjSetConstraintObj.fn = [](TKV_RObj* r, void* target) {
      calls.push_back(fmt::format("target {}", r != nullptr && target != nullptr));
      if (r != nullptr) r->u.jobj = static_cast<TKV_JObj*>(target);
    };
    lb_00B0::TKV_RObjRemove.fn = [](TKV_RObj* r) { calls.push_back(fmt::format("remove {:#x}", r->flags)); };
    lb_00B0::TKV_JObjAddAnimAll.fn = [](TKV_JObj*, TKV_AnimJoint* a, TKV_MatAnimJoint* m, TKV_ShapeAnimJoint* s) {
      calls.push_back(
          fmt::format("anims {} {} {}", static_cast<void*>(a), static_cast<void*>(m), static_cast<void*>(s)));
    };
    lb_00B0::TKV_AObjSetCurrentFrame.fn = [](TKV_AObj* a, float f) {
      calls.push_back(fmt::format("frame {} {}", a->end_frame, f));
    };
  }
  ~Env() {
    lb_00B0::TKV_JObjSetupMatrixSub.fn = nullptr;
    lb_00B0::TKV_JObjSetMtxDirtySub.fn = nullptr;
    lb_00B0::TKV_RObjAlloc.fn = nullptr;
    lb_00B0::TKV_RObjSetConstraintObj.fn = nullptr;
    lb_00B0::TKV_RObjRemove.fn = nullptr;
    lb_00B0::TKV_JObjAddAnimAll.fn = nullptr;
    lb_00B0::TKV_AObjSetCurrentFrame.fn = nullptr;
    lb_00B0::lb_PObjShapeSetAObj.fn = nullptr;
    lb_00B0::QuatSlerp.fn = nullptr;
  }
};

TKV_JObj root_at(float x, float y, float z) {
  TKV_JObj j{};
  j.translate = {x, y, z};
  j.scale = {1, 1, 1};
  return j;
}

Vec3 v3(float x, float y, float z) { return {x, y, z}; }

void expect_vec(const Vec3& got, float x, float y, float z, const char* what) {
  EXPECT_EQ(got.x, x) << what;
  EXPECT_EQ(got.y, y) << what;
  EXPECT_EQ(got.z, z) << what;
}

TEST(lb_8000B1CC, EachBranch) {
  Env env;
  Vec3 out{};
  Vec3 offset = v3(1, 0, 0);

  lb_8000B1CC(nullptr, &offset, &out);
  expect_vec(out, 1, 0, 0, "no joint: the offset");

  // A root without rotation and of unit scale: translate + offset, the
  // stale matrix neither updated nor read.
  TKV_JObj root = root_at(1, 2, 3);
  root.flags = JOBJ_MTX_DIRTY;
  root.mtx[3] = 99;
  lb_8000B1CC(&root, &offset, &out);
  expect_vec(out, 2, 2, 3, "root shortcut");
  EXPECT_TRUE(Env::calls.empty());

  // Zero or no offset: the translation, whatever the rotation.
  root.rotate.z = 0.5f;
  Vec3 zero = v3(0, -0.0f, 0);
  lb_8000B1CC(&root, &zero, &out);
  expect_vec(out, 1, 2, 3, "root, zero offset");
  lb_8000B1CC(&root, nullptr, &out);
  expect_vec(out, 1, 2, 3, "root, no offset");
  EXPECT_TRUE(Env::calls.empty());

  // Rotated: the matrix is brought up to date, then transforms.
  lb_8000B1CC(&root, &offset, &out);
  expect_vec(out, 12, 20, 30, "root, rotated");
  EXPECT_EQ(Env::calls, std::vector<std::string>{"setup"});

  // Scaled but clean: no update.
  Env::calls.clear();
  root.rotate.z = 0;
  root.scale.y = 2;
  lb_8000B1CC(&root, &offset, &out);
  EXPECT_TRUE(Env::calls.empty());
  expect_vec(out, 12, 20, 30, "root, scaled");

  // A child: its matrix column for no offset, after the update when dirty.
  TKV_JObj child = root_at(0, 0, 0);
  child.parent = &root;
  child.flags = JOBJ_MTX_DIRTY;
  lb_8000B1CC(&child, nullptr, &out);
  expect_vec(out, 10, 20, 30, "child, no offset");
  EXPECT_EQ(Env::calls, std::vector<std::string>{"setup"});
  // A matrix given from outside is never rebuilt.
  Env::calls.clear();
  child.flags = JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX;
  child.mtx[3] = 5;
  lb_8000B1CC(&child, &offset, &out);
  expect_vec(out, 7, 20, 30, "child, outside matrix");
  EXPECT_TRUE(Env::calls.empty());

  EXPECT_EQ(panic_text([&] { lb_8000B1CC(&root, &offset, nullptr); }), "TKV_ASSERT (translate)");
}

TEST(lb_JObjSetFromDesc, CopiesClearTheQuaternionAndMarkDirty) {
  Env env;
  TKV_Joint desc{};
  desc.rotation = v3(0.1f, 0.2f, 0.3f);
  desc.scale = v3(2, 3, 4);
  desc.position = v3(5, 6, 7);

  struct Case {
    const char* what;
    void (*copy)(TKV_JObj*, TKV_Joint*);
    bool rotation, scale, clears;
  } cases[] = {
      {"SRT", lb_JObjSetSRTFromDesc, true, true, true},
      {"RT", lb_JObjSetRTFromDesc, true, false, true},
      {"ST", lb_JObjSetSTFromDesc, false, true, false},
      {"T", lb_JObjSetTFromDesc, false, false, false},
  };
  for (const Case& c : cases) {
    for (std::uint32_t flags : {0u, JOBJ_MTX_DIRTY, JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX, JOBJ_MTX_INDEP_SRT}) {
      Env::calls.clear();
      TKV_JObj j{};
      j.rotate = {9, 9, 9, 0.5f};
      j.scale = {1, 1, 1};
      j.flags = flags | JOBJ_USE_QUATERNION;
      c.copy(&j, &desc);
      EXPECT_EQ(j.rotate.x, c.rotation ? 0.1f : 9.0f) << c.what;
      EXPECT_EQ(j.rotate.w, 0.5f) << c.what;
      EXPECT_EQ(j.scale.y, c.scale ? 3.0f : 1.0f) << c.what;
      EXPECT_EQ(j.translate.z, 7.0f) << c.what;
      EXPECT_EQ((j.flags & JOBJ_USE_QUATERNION) == 0, c.clears) << c.what;
      const bool marks = flags == 0 || flags == (JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX);
      EXPECT_EQ(Env::calls, marks ? std::vector<std::string>{"dirty"} : std::vector<std::string>{})
          << c.what << " " << flags;
    }
    TKV_JObj j{};
    c.copy(&j, nullptr);
    c.copy(nullptr, &desc);
    EXPECT_EQ(j.translate.z, 0.0f);
  }
}

TEST(lb_JObjTreeSetSRTFromDesc, WalksBothTreesInStep) {
  Env env;
  TKV_JObj top{}, a{}, b{}, c{};
  top.child = &a;
  a.parent = b.parent = &top;
  a.next = &b;
  b.child = &c;
  c.parent = &b;
  TKV_Joint dtop{}, da{}, db{};
  dtop.child = &da;
  da.next = &db;
  dtop.position = v3(1, 0, 0);
  da.position = v3(2, 0, 0);
  db.position = v3(3, 0, 0);
  db.rotation = v3(0, 0.5f, 0);
  b.flags = JOBJ_USE_QUATERNION;
  c.translate = v3(-1, -1, -1);
  lb_JObjTreeSetSRTFromDesc(&top, &dtop);
  EXPECT_EQ(top.translate.x, 1.0f);
  EXPECT_EQ(a.translate.x, 2.0f);
  EXPECT_EQ(b.translate.x, 3.0f);
  EXPECT_EQ(b.rotate.y, 0.5f);
  EXPECT_EQ(b.flags & (JOBJ_USE_QUATERNION | JOBJ_MTX_DIRTY), JOBJ_MTX_DIRTY);
  // The description has no joint below db: c keeps its pose and flags.
  EXPECT_EQ(c.translate.x, -1.0f);
  EXPECT_EQ(c.flags, 0u);
}

TEST(lb_8000BA0C, RatesBelowTheJointOnly) {
  Env env;
  TKV_AObj own{}, first{}, second{}, below{};
  own.framerate = first.framerate = second.framerate = below.framerate = 1.0f;
  TKV_JObj top{}, a{}, b{}, c{};
  top.aobj = &own;
  a.aobj = &first;
  b.aobj = &second;
  c.aobj = &below;
  top.child = &a;
  a.next = &b;
  a.parent = b.parent = &top;
  a.child = &c;
  c.parent = &a;
  lb_8000BA0C(&top, 0.25f);
  EXPECT_EQ(own.framerate, 1.0f);
  EXPECT_EQ(first.framerate, 0.25f);
  EXPECT_EQ(second.framerate, 0.25f);
  EXPECT_EQ(below.framerate, 0.25f);
}

TEST(lbFind, AnimationDescriptionsAndObjectsDepthFirst) {
  Env env;
  TKV_AObjDesc desc{};
  desc.end_frame = 42.0f;
  TKV_AnimJoint top{}, a{}, b{}, deep{};
  top.child = &a;
  a.next = &b;
  a.child = &deep;
  b.aobjdesc = &desc;
  EXPECT_EQ(lbFindAnimJointWithAObjDesc(&top), &b);
  EXPECT_EQ(lbGetAnimJointEndFrame(&top), 42.0f);
  deep.aobjdesc = &desc;
  EXPECT_EQ(lbFindAnimJointWithAObjDesc(&top), &deep);
  EXPECT_EQ(lbGetAnimJointEndFrame(&a), 42.0f);
  EXPECT_EQ(lbGetAnimJointEndFrame(&b), 42.0f);
  EXPECT_EQ(lbFindAnimJointWithAObjDesc(nullptr), nullptr);
  EXPECT_EQ(lbGetAnimJointEndFrame(nullptr), 0.0f);

  TKV_AObj anim{};
  anim.curr_frame = 3;
  anim.end_frame = 60;
  anim.framerate = 0.5f;
  TKV_JObj jt{}, ja{}, jb{};
  jt.child = &ja;
  ja.next = &jb;
  EXPECT_EQ(lbFindJObjWithAObj(&jt), nullptr);
  EXPECT_EQ(lbGetJObjCurrFrame(&jt), 0.0f);
  EXPECT_EQ(lbGetJObjEndFrame(&jt), 0.0f);
  EXPECT_EQ(lbGetJObjFramerate(&jt), 0.0f);
  jb.aobj = &anim;
  EXPECT_EQ(lbFindJObjWithAObj(&jt), &jb);
  EXPECT_EQ(lbGetJObjCurrFrame(&jt), 3.0f);
  EXPECT_EQ(lbGetJObjEndFrame(&jt), 60.0f);
  EXPECT_EQ(lbGetJObjFramerate(&jt), 0.5f);
}

TEST(lb_8000C07C, TakesElementIOfEachGivenArray) {
  Env env;
  TKV_AnimJoint a0{}, a1{};
  TKV_ShapeAnimJoint s0{}, s1{};
  TKV_AnimJoint* anims[] = {&a0, &a1};
  TKV_ShapeAnimJoint* shapes[] = {&s0, &s1};
  TKV_JObj j{};
  lb_8000C07C(&j, 1, anims, nullptr, shapes);
  DynamicModelDesc set{};
  set.anims = anims;
  lb_8000C0E8(&j, 0, &set);
  EXPECT_EQ(
      Env::calls,
      (std::vector<std::string>{
          fmt::format("anims {} {} {}", static_cast<void*>(&a1), static_cast<void*>(nullptr), static_cast<void*>(&s1)),
          fmt::format("anims {} {} {}", static_cast<void*>(&a0), static_cast<void*>(nullptr),
                      static_cast<void*>(nullptr)),
      }));
}

std::vector<std::uint32_t> robj_flags(const TKV_JObj& j) {
  std::vector<std::uint32_t> out;
  for (TKV_RObj* r = j.robj; r != nullptr; r = r->next) out.push_back(r->flags);
  return out;
}

TEST(lbConstraints, AddedAtTheHeadOfTheList) {
  Env env;
  TKV_JObj j{}, target{};
  lb_8000C1C0(&j, &target);
  lb_8000C228(&j, &target);
  lb_8000C290(&j, &target);
  EXPECT_EQ(robj_flags(j), (std::vector<std::uint32_t>{0x90000004, 0x90000002, 0x90000001}));
  EXPECT_EQ(j.robj->u.jobj, &target);

  TKV_JObj k{};
  lb_8000C2F8(&k, &target);
  EXPECT_EQ(robj_flags(k), (std::vector<std::uint32_t>{0x90000004, 0x90000001}));
  lb_JObjAddLimit(&k, 5, 1.5f);
  EXPECT_EQ(robj_flags(k), (std::vector<std::uint32_t>{0xA0000005, 0x90000004, 0x90000001}));
  EXPECT_EQ(k.robj->u.limit, std::bit_cast<std::uint32_t>(1.5f));

  // No reference to be had: nothing is added and nothing breaks.
  Env::alloc_fails = true;
  Env::calls.clear();
  TKV_JObj none{};
  lb_8000C1C0(&none, &target);
  lb_JObjAddLimit(&none, 1, 2.0f);
  EXPECT_EQ(none.robj, nullptr);
  EXPECT_EQ(Env::calls, (std::vector<std::string>{"alloc", "target false", "alloc"}));
}

TEST(lb_JObjRemoveConstraints, RemovesEveryConstraintAndKeepsTheRest) {
  Env env;
  TKV_JObj j{}, target{};
  lb_8000C1C0(&j, &target);
  lb_JObjAddLimit(&j, 2, 0.5f);
  lb_8000C2F8(&j, &target);
  Env::calls.clear();
  lb_JObjRemoveConstraints(&j);
  EXPECT_EQ(robj_flags(j), (std::vector<std::uint32_t>{0xA0000002}));
  EXPECT_EQ(Env::calls, (std::vector<std::string>{"remove 0x90000004", "remove 0x90000001", "remove 0x90000001"}));
  EXPECT_EQ(panic_text([] { lb_JObjRemoveConstraints(nullptr); }), "TKV_ASSERT (jobj)");
}

TEST(lbInterpJObjSRT, CloseEulerAnglesStayEulerOthersBlendAsQuaternions) {
  Env env;
  TKV_JObj a = root_at(0, 0, 0), b = root_at(2, 4, 6), out{};
  a.rotate = {0.3f, 0.2f, 0.1f, 7.0f};
  b.rotate = {0.3f + 5e-5f, 0.2f, 0.1f, 0.0f};
  out.flags = JOBJ_USE_QUATERNION;
  lbInterpJObjSRT(&a, &b, &out, 0.75f, 0.25f);
  expect_vec(out.translate, 0.5f, 1.0f, 1.5f, "translate");
  EXPECT_EQ(out.scale.x, 1.0f);
  EXPECT_EQ(out.rotate.x, 0.3f);
  EXPECT_EQ(out.rotate.w, 7.0f);
  EXPECT_EQ(out.flags & (JOBJ_USE_QUATERNION | JOBJ_MTX_DIRTY), JOBJ_MTX_DIRTY);

  b.rotate.x = 0.3f + 2e-4f;
  out.flags = 0;
  lbInterpJObjSRT(&a, &b, &out, 0.5f, 0.5f);
  EXPECT_EQ(out.flags & (JOBJ_USE_QUATERNION | JOBJ_MTX_DIRTY), JOBJ_USE_QUATERNION | JOBJ_MTX_DIRTY);
  const float norm = out.rotate.x * out.rotate.x + out.rotate.y * out.rotate.y + out.rotate.z * out.rotate.z +
                     out.rotate.w * out.rotate.w;
  EXPECT_NEAR(norm, 1.0f, 1e-5f);
  EXPECT_GT(out.rotate.w, 0.9f);
}

TEST(lbInterpJObjSRT, TakesTheShorterArc) {
  Env env;
  static std::vector<Quaternion> slerped;
  slerped.clear();
  lb_00B0::QuatSlerp.fn = [](Quaternion* out, const Quaternion* a, const Quaternion* b, float t) {
    slerped = {*a, *b};
    *out = {t, t, t, t};
  };
  TKV_JObj a = root_at(0, 0, 0), b = root_at(0, 0, 0), out{};
  a.flags = b.flags = JOBJ_USE_QUATERNION;
  a.rotate = {0, 0, 0.6f, 0.8f};
  b.rotate = {0, 0, -0.5f, -0.866f};  // nearer to -a
  lbInterpJObjSRT(&a, &b, &out, 0.7f, 0.3f);
  ASSERT_EQ(slerped.size(), 2u);
  EXPECT_EQ(slerped[1].z, 0.5f);
  EXPECT_EQ(slerped[1].w, 0.866f);
  EXPECT_EQ(out.rotate.x, 0.3f);
  b.rotate = {0, 0, 0.5f, 0.866f};
  lbInterpJObjSRT(&a, &b, &out, 0.7f, 0.3f);
  EXPECT_EQ(slerped[1].z, 0.5f);
}

TEST(lbInterpJointJObjSRT, OnlyTheJointsFlagsAreRead) {
  Env env;
  TKV_Joint a{};
  a.rotation = v3(0.3f, 0.2f, 0.1f);
  a.scale = v3(1, 1, 1);
  a.position = v3(4, 0, 0);
  TKV_JObj b = root_at(0, 0, 0), out{};
  b.rotate = {0.3f, 0.2f, 0.1f + 5e-5f, 3.0f};
  out.rotate.w = 9.0f;
  lbInterpJointJObjSRT(&a, &b, &out, 0.5f, 0.5f);
  EXPECT_EQ(out.translate.x, 2.0f);
  EXPECT_EQ(out.rotate.z, 0.1f);
  EXPECT_EQ(out.rotate.w, 9.0f);
  EXPECT_EQ(out.flags & JOBJ_USE_QUATERNION, 0u);
  // A quaternion joint: the description's angles are converted, the
  // joint's quaternion taken as it is.
  b.flags = JOBJ_USE_QUATERNION;
  b.rotate = {0, 0, 0, 1};
  lbInterpJointJObjSRT(&a, &b, &out, 0.5f, 0.5f);
  EXPECT_NE(out.flags & JOBJ_USE_QUATERNION, 0u);
}

TEST(lb_JObjCopySRT, CopiesThePoseAndItsKind) {
  Env env;
  TKV_JObj src = root_at(1, 2, 3), dst{};
  src.rotate = {0.1f, 0.2f, 0.3f, 0.4f};
  src.flags = JOBJ_USE_QUATERNION;
  lb_JObjCopySRT(&src, &dst);
  EXPECT_EQ(dst.rotate.w, 0.4f);
  EXPECT_EQ(dst.translate.z, 3.0f);
  EXPECT_EQ(dst.flags & (JOBJ_USE_QUATERNION | JOBJ_MTX_DIRTY), JOBJ_USE_QUATERNION | JOBJ_MTX_DIRTY);
  src.flags = 0;
  lb_JObjCopySRT(&src, &dst);
  EXPECT_EQ(dst.flags & (JOBJ_USE_QUATERNION | JOBJ_MTX_DIRTY), JOBJ_MTX_DIRTY);
}

TEST(lbDObjAnims, ShapesThenMaterialThenTextures) {
  Env env;
  static TKV_AObj shape_anim{};
  shape_anim.end_frame = 1;
  lb_00B0::lb_PObjShapeSetAObj.fn = [](TKV_PObj*) { return &shape_anim; };
  TKV_AObj own{}, mat{}, tex{};
  own.end_frame = 9;
  mat.end_frame = 2;
  tex.end_frame = 3;
  TKV_PObj shaped{}, enveloped{};
  shaped.flags = 0x1000;
  enveloped.flags = 0x2000;
  enveloped.next = &shaped;
  TKV_TObj t1{}, t2{};
  t1.next = &t2;
  t2.aobj = &tex;
  TKV_MObj m{};
  m.aobj = &mat;
  m.tobj = &t1;
  TKV_DObj d{};
  d.aobj = &own;
  d.pobj = &enveloped;
  d.mobj = &m;
  lbDObjReqAnimAll(&d, 12.0f);
  EXPECT_EQ(Env::calls, (std::vector<std::string>{"frame 1 12", "frame 2 12", "frame 3 12"}));
  lbDObjSetRateAll(&d, 0.5f);
  EXPECT_EQ(shape_anim.framerate, 0.5f);
  EXPECT_EQ(mat.framerate, 0.5f);
  EXPECT_EQ(tex.framerate, 0.5f);
  EXPECT_EQ(own.framerate, 0.0f);
  lbDObjSetRateAll(nullptr, 0.5f);
}

TEST(lb_LObjFindFirstKind0, SkipsOtherKindsAndFlaggedLights) {
  TKV_LObj a{}, b{}, c{}, d{};
  a.flags = 1;
  b.flags = 0x20;
  c.flags = 0;
  a.next = &b;
  b.next = &c;
  c.next = &d;
  EXPECT_EQ(lb_LObjFindFirstKind0(&a), &c);
  c.flags = 2;
  EXPECT_EQ(lb_LObjFindFirstKind0(&a), &d);
  d.flags = 0x23;
  EXPECT_EQ(lb_LObjFindFirstKind0(&a), nullptr);
}

// A material whose stages write the given registers (colour and alpha) and
// whose constants occupy the given slots.
struct Material {
  std::deque<_TKV_TExpTevDesc> stages;
  std::deque<TKV_TExp> nodes;
  TKV_MObj mobj{};

  TKV_TExp* constants(std::initializer_list<std::uint8_t> regs) {
    TKV_TExp* head = nullptr;
    for (std::uint8_t reg : regs) {
      TKV_TExp& e = nodes.emplace_back();
      TKV_TExpConstHead c{};
      c.type = 4;
      c.reg = reg;
      c.next = head;
      std::memcpy(&e, &c, sizeof c);
      head = &e;
    }
    return head;
  }
  Material(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> outs,
           std::initializer_list<std::uint8_t> regs) {
    _TKV_TExpTevDesc* prev = nullptr;
    for (auto [color, alpha] : outs) {
      _TKV_TExpTevDesc& s = stages.emplace_back();
      s.desc.u.tevconf.clr_out_reg = color;
      s.desc.u.tevconf.alpha_out_reg = alpha;
      if (prev == nullptr) {
        mobj.tevdesc = &s;
      } else {
        prev->desc.next = &s.desc;
      }
      prev = &s;
    }
    mobj.texp = constants(regs);
  }
};

TEST(lbGetFreeReg, FirstFreeSlotFromStart) {
  Material m({{1, 0}, {2, 3}}, {});
  EXPECT_EQ(lbGetFreeColorRegImpl(4, &m.mobj, nullptr), 6);
  EXPECT_EQ(lbGetFreeColorRegImpl(0, &m.mobj, nullptr), 0);
  // Constants below 8 occupy their slots; 255 is none.
  Material k({{1, 0}, {2, 3}}, {0, 1, 255, 6});
  EXPECT_EQ(lbGetFreeColorRegImpl(0, &k.mobj, nullptr), 2);
  EXPECT_EQ(lbGetFreeColorRegImpl(4, &k.mobj, nullptr), -1);
  TKV_TExp* extra = k.constants({2, 3});
  EXPECT_EQ(lbGetFreeColorRegImpl(0, &k.mobj, extra), -1);
  // Slot 7 (the previous-result register) is never handed out.
  Material full({{1, 1}, {2, 2}, {3, 3}}, {});
  EXPECT_EQ(lbGetFreeColorRegImpl(4, &full.mobj, nullptr), -1);
  EXPECT_EQ(lbGetFreeColorRegImpl(7, &m.mobj, nullptr), -1);
  // Alpha: the stages' alpha outputs only.
  // Alpha outputs 0 and 3 take slots 7 and 6.
  EXPECT_EQ(lbGetFreeAlphaRegImpl(4, &m.mobj), 4);
  EXPECT_EQ(lbGetFreeAlphaRegImpl(6, &m.mobj), -1);
  EXPECT_EQ(lbGetFreeAlphaRegImpl(4, &full.mobj), -1);
  EXPECT_EQ(lbGetFreeAlphaRegImpl(3, &k.mobj), 3);
}

TEST(lbGetFreeReg, OutOfRangeStops) {
  Material bad({{4, 0}}, {});
  EXPECT_EQ(panic_text([&] { lbGetFreeColorRegImpl(0, &bad.mobj, nullptr); }),
            "index out of bounds: the len is 4 but the index is 4");
  Material m({{1, 0}}, {});
  EXPECT_EQ(panic_text([&] { lbGetFreeAlphaRegImpl(-1, &m.mobj); }),
            "index out of bounds: the len is 8 but the index is 18446744073709551615");
}

}  // namespace
