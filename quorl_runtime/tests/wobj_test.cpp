#include "quorl_runtime/src/tu/wobj.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/tests/lobj_env.hpp"

namespace {

using namespace quorl_runtime_test;
using Calls = std::vector<std::string>;

TKV_RObjDesc* fake_robjdesc(std::uintptr_t n) { return reinterpret_cast<TKV_RObjDesc*>(n); }
TKV_JObj* fake_jobj(std::uintptr_t n) { return reinterpret_cast<TKV_JObj*>(n); }

Calls take_calls() { return std::exchange(unit_calls(), {}); }

void expect_pos(const Vec3& got, Vec3 want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

// A class derived from the built-in one, found by its name.
TKV_WObjInfo custom_wobj;
void custom_wobj_init() {
  ClassRegistry::init_class(&custom_wobj.parent, &tkvWObj.parent, "test_library", "custom_wobj", sizeof(TKV_WObjInfo),
                            sizeof(TKV_WObj));
  custom_wobj.load = [](TKV_WObj* w, TKV_WObjDesc* d) {
    note("custom load");
    return WObjLoad(w, d);
  };
}
void register_custom() {
  custom_wobj = {};
  custom_wobj.parent.head.info_init = op(&custom_wobj_init);
  ClassRegistry::by_name["custom_wobj"] = &custom_wobj.parent;
}

// The joint a path animation is bound to: its flags and a translation.
struct PathJoint {
  static inline std::uint32_t flags = 0;
  static inline Mtx mtx = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}};
  static inline TKV_Spline spline{};
  static inline bool has_spline = true;

  PathJoint() {
    flags = 0;
    has_spline = true;
    wobj::jobj_flags.fn = [](TKV_JObj*) { return flags; };
    wobj::jobj_mtx.fn = [](TKV_JObj*) -> MtxPtr { return mtx; };
    wobj::jobj_spline.fn = [](TKV_JObj*) { return has_spline ? &spline : nullptr; };
    wobj::splArcLengthPoint.fn = [](float* out, const TKV_Spline* s, float at) {
      note("spline point {} {}", s == &spline, at);
      out[0] = at;
      out[1] = 2 * at;
      out[2] = 3 * at;
    };
  }
  // Binds an animation of the point to the joint.
  static void bind(TKV_WObj* w) {
    if (w->aobj == nullptr) w->aobj = TKV_AObjAlloc();
    w->aobj->jobj = fake_jobj(0x900);
  }
  static void unbind(TKV_WObj* w) {
    w->aobj->jobj = nullptr;
    TKV_AObjRemove(w->aobj);
    w->aobj = nullptr;
  }
};

TEST(TKV_WObjLoadDesc, TakesTheNamedClassElseTheDefaultElseTheBuiltIn) {
  LightEnv env;
  register_custom();
  EXPECT_EQ(TKV_WObjLoadDesc(nullptr), nullptr);

  TKV_WObjDesc plain{nullptr, {1, 2, 3}, nullptr};
  TKV_WObj* a = TKV_WObjLoadDesc(&plain);
  EXPECT_EQ(a->parent.parent.class_info, &tkvWObj.parent);
  EXPECT_STREQ(str(tkvWObj.parent.head.library_name), "syspelquin_base_library");
  EXPECT_STREQ(str(tkvWObj.parent.head.class_name), "had_wobj");
  EXPECT_EQ(tkvWObj.parent.head.parent, &ClassRegistry::base());
  EXPECT_EQ(tkvWObj.parent.head.obj_size, static_cast<std::int16_t>(sizeof(TKV_WObj)));
  EXPECT_EQ(tkvWObj.parent.release, op(&WObjRelease));
  EXPECT_EQ(tkvWObj.parent.amnesia, op(&WObjAmnesia));
  EXPECT_EQ(tkvWObj.load, &WObjLoad);
  expect_pos(a->pos, {1, 2, 3});

  TKV_WObjDesc named{text("custom_wobj"), {4, 5, 6}, nullptr};
  TKV_WObj* b = TKV_WObjLoadDesc(&named);
  EXPECT_EQ(b->parent.parent.class_info, &custom_wobj.parent);
  expect_pos(b->pos, {4, 5, 6});

  // A name no class has: the default class when one is set.
  TKV_WObjDesc unknown{text("no_such_class"), {7, 8, 9}, nullptr};
  TKV_WObjLib.default_class = &custom_wobj;
  EXPECT_EQ(TKV_WObjLoadDesc(&unknown)->parent.parent.class_info, &custom_wobj.parent);
  EXPECT_EQ(TKV_WObjAlloc()->parent.parent.class_info, &custom_wobj.parent);
  TKV_WObjLib.default_class = nullptr;
  EXPECT_EQ(TKV_WObjLoadDesc(&unknown)->parent.parent.class_info, &tkvWObj.parent);
  EXPECT_EQ(take_calls(), (Calls{"RObjRemoveAll 0x0", "RObjLoadDesc 0x0", "RObjResolveRefsAll 0x0 0x0", "custom load",
                                 "RObjRemoveAll 0x0", "RObjLoadDesc 0x0", "RObjResolveRefsAll 0x0 0x0", "custom load",
                                 "RObjRemoveAll 0x0", "RObjLoadDesc 0x0", "RObjResolveRefsAll 0x0 0x0",
                                 "RObjRemoveAll 0x0", "RObjLoadDesc 0x0", "RObjResolveRefsAll 0x0 0x0"}));
}

TEST(TKV_WObjLoadDesc, StopsWithoutAnObjectOrALoad) {
  LightEnv env;
  register_custom();
  ClassRegistry::fail_new = true;
  EXPECT_EQ(panic_text([] { TKV_WObjAlloc(); }), "wobj:591 wobj");
  TKV_WObjDesc named{text("custom_wobj"), {}, nullptr};
  EXPECT_EQ(panic_text([&] { TKV_WObjLoadDesc(&named); }), "wobj:252 wobj");
  TKV_WObjDesc plain{nullptr, {}, nullptr};
  EXPECT_EQ(panic_text([&] { TKV_WObjLoadDesc(&plain); }), "wobj:591 wobj");
  ClassRegistry::fail_new = false;
  call<void (*)()>(custom_wobj.parent.head.info_init)();
  custom_wobj.load = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_WObjLoadDesc(&named); }), "wobj load");
}

TEST(TKV_WObjInit, SetsThePositionAndReplacesTheReferenceChain) {
  LightEnv env;
  TKV_WObj* w = TKV_WObjAlloc();
  w->flags = WOBJ_PATH_PENDING | 0x8;
  w->robj = fake_robj(0x500);
  TKV_WObjDesc desc{nullptr, {1, 2, 3}, fake_robjdesc(0x600)};
  TKV_WObjInit(w, &desc);
  EXPECT_EQ(w->flags, 0x8u | WOBJ_MOVED);
  expect_pos(w->pos, {1, 2, 3});
  EXPECT_EQ(w->robj, fake_robj(0x700));
  EXPECT_EQ(take_calls(), (Calls{"RObjRemoveAll 0x500", "RObjLoadDesc 0x600", "RObjResolveRefsAll 0x700 0x600"}));
  TKV_WObjInit(nullptr, &desc);
  TKV_WObjInit(w, nullptr);
  EXPECT_TRUE(unit_calls().empty());
}

TEST(TKV_WObjUnref, DestroysAtTheLastReference) {
  LightEnv env;
  TKV_WObj* w = TKV_WObjAlloc();
  w->robj = fake_robj(0x500);
  w->aobj = TKV_AObjAlloc();
  w->parent.ref_count = 2;
  TKV_WObjUnref(w);
  EXPECT_EQ(w->parent.ref_count, 1);
  TKV_WObjUnref(w);
  EXPECT_EQ(w->parent.ref_count, 0);
  EXPECT_TRUE(unit_calls().empty());
  TKV_WObjUnref(w);
  EXPECT_EQ(take_calls(), (Calls{"RObjRemoveAll 0x500", "release had_wobj", "destroy had_wobj"}));
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 0u);
  EXPECT_EQ(ClassRegistry::live, 0u);

  // Not counted: the first drop destroys it.
  w = TKV_WObjAlloc();
  w->parent.ref_count = 0xFFFF;
  TKV_WObjUnref(w);
  EXPECT_EQ(ClassRegistry::live, 0u);
  TKV_WObjUnref(nullptr);
}

TEST(TKV_WObjUnref, StopsOnAClassWithoutReleaseOrDestroy) {
  LightEnv env;
  register_custom();
  TKV_WObjDesc named{text("custom_wobj"), {}, nullptr};
  TKV_WObj* w = TKV_WObjLoadDesc(&named);
  custom_wobj.parent.destroy = nullptr;
  EXPECT_EQ(panic_text([w] { TKV_WObjUnref(w); }), "destroy");
  custom_wobj.parent.release = nullptr;
  w = TKV_WObjLoadDesc(&named);
  EXPECT_EQ(panic_text([w] { TKV_WObjUnref(w); }), "release");
}

TEST(WObjAmnesia, ForgetsTheDefaultClassAndPassesOn) {
  LightEnv env;
  register_custom();
  call<void (*)()>(custom_wobj.parent.head.info_init)();
  TKV_WObjLib.default_class = &custom_wobj;
  WObjAmnesia(&tkvWObj.parent);
  EXPECT_EQ(TKV_WObjLib.default_class, &custom_wobj);
  WObjAmnesia(&custom_wobj.parent);
  EXPECT_EQ(TKV_WObjLib.default_class, nullptr);
  EXPECT_EQ(take_calls(), (Calls{"amnesia had_wobj", "amnesia custom_wobj"}));

  // A parent class without the operations.
  gen::_TKV_ClassInfo bare{};
  tkvWObj.parent.head.parent = &bare;
  EXPECT_EQ(panic_text([] { WObjAmnesia(&tkvWObj.parent); }), "parent amnesia");
  TKV_WObj* w = TKV_WObjAlloc();
  EXPECT_EQ(panic_text([w] { WObjRelease(&w->parent.parent); }), "parent release");
}

TEST(TKV_WObjSetPosition, WritesAndMarksTheMove) {
  LightEnv env;
  TKV_WObj* w = TKV_WObjAlloc();
  w->flags = WOBJ_PATH_PENDING | 0x10;
  const Vec3 p{4, 5, 6};
  TKV_WObjSetPosition(w, &p);
  EXPECT_EQ(w->flags, 0x10u | WOBJ_MOVED);
  expect_pos(w->pos, p);
  TKV_WObjSetPosition(nullptr, &p);
  TKV_WObjSetPosition(w, nullptr);
  Vec3 out{9, 9, 9};
  TKV_WObjGetPosition(nullptr, &out);
  expect_pos(out, {9, 9, 9});
  TKV_WObjGetPosition(w, nullptr);
  TKV_WObjGetPosition(w, &out);
  expect_pos(out, p);
}

TEST(TKV_WObjGetPosition, TurnsAPendingPathPositionByItsJointOnce) {
  LightEnv env;
  PathJoint joint;
  struct Case {
    std::uint32_t joint_flags;
    bool recomputed;
  };
  for (Case c : {Case{0x40, true}, Case{0x800040, false}, Case{0x800000, false}, Case{0, false}}) {
    TKV_WObj* w = LightEnv::point({1, 2, 3});
    PathJoint::bind(w);
    PathJoint::flags = c.joint_flags;
    w->flags = WOBJ_PATH_PENDING;
    Vec3 out{};
    TKV_WObjGetPosition(w, &out);
    expect_pos(out, {11, 22, 33});
    EXPECT_EQ(w->flags, 0u);
    TKV_WObjGetPosition(w, &out);
    expect_pos(out, {11, 22, 33});
    EXPECT_EQ(take_calls(), c.recomputed ? Calls{"JObjSetupMatrixSub 0x900"} : Calls{}) << c.joint_flags;
    PathJoint::unbind(w);
  }
  // Not bound to a joint: the position stays, the mark goes.
  TKV_WObj* w = LightEnv::point({1, 2, 3});
  w->flags = WOBJ_PATH_PENDING | WOBJ_MOVED;
  Vec3 out{};
  TKV_WObjGetPosition(w, &out);
  expect_pos(out, {1, 2, 3});
  EXPECT_EQ(w->flags, WOBJ_MOVED);
}

TEST(WObjUpdateFunc, PathValuesAreClampedAndPlaceThePointOnTheSpline) {
  LightEnv env;
  PathJoint joint;
  TKV_WObj* w = LightEnv::point({0, 0, 0});
  PathJoint::bind(w);
  struct Case {
    float value;
    float applied;
  };
  for (Case c : {Case{1.5f, 1.0f}, Case{-0.5f, 0.0f}, Case{0.25f, 0.25f}}) {
    w->flags = 0;
    TKV_ObjData v{};
    v.fv = c.value;
    WObjUpdateFunc(w, TKV_A_W_PATH, &v);
    EXPECT_EQ(v.fv, c.applied);
    expect_pos(w->pos, {c.applied, 2 * c.applied, 3 * c.applied});
    EXPECT_EQ(w->flags, WOBJ_PATH_PENDING | WOBJ_MOVED);
    EXPECT_EQ(take_calls(), (Calls{fmt::format("spline point true {}", c.applied)}));
  }

  // The pending path transform comes first, then the coordinate.
  w->pos = {1, 2, 3};
  w->flags = WOBJ_PATH_PENDING;
  TKV_ObjData y{};
  y.fv = 7;
  WObjUpdateFunc(w, TKV_A_W_TRAY, &y);
  expect_pos(w->pos, {11, 7, 33});
  EXPECT_EQ(w->flags, WOBJ_MOVED);
  for (std::uint32_t other : {0u, 3u, 8u, 22u}) {
    WObjUpdateFunc(w, other, &y);
    expect_pos(w->pos, {11, 7, 33});
  }
  WObjUpdateFunc(nullptr, TKV_A_W_TRAX, &y);

  PathJoint::has_spline = false;
  EXPECT_EQ(panic_text([&] { WObjUpdateFunc(w, TKV_A_W_PATH, &y); }), "wobj:151 jp->u.spline");
  PathJoint::unbind(w);
  w->aobj = TKV_AObjAlloc();
  EXPECT_EQ(panic_text([&] { WObjUpdateFunc(w, TKV_A_W_PATH, &y); }), "wobj:150 jp");
  TKV_AObjRemove(w->aobj);
  w->aobj = nullptr;
  EXPECT_EQ(panic_text([&] { WObjUpdateFunc(w, TKV_A_W_PATH, &y); }), "wobj:148 wobj->aobj");
}

TEST(TKV_WObjInterpretAnim, CoordinateTracksMoveThePointAndTheChainFollows) {
  LightEnv env;
  TKV_WObj* w = LightEnv::point({0, 5, 0});
  w->robj = fake_robj(0x500);
  Track x(TKV_A_W_TRAX, 0, 10, 10);
  TKV_AObjDesc ad{0, 20.0f, &x.desc, nullptr};
  TKV_WObjAnim anim{&ad, reinterpret_cast<TKV_RObjAnimJoint*>(0x800)};
  TKV_WObjAddAnim(w, &anim);
  ASSERT_NE(w->aobj, nullptr);
  TKV_WObjAddAnim(w, &anim);  // replaces the first
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 1u);
  TKV_WObjReqAnim(w, 0.0f);
  w->flags = 0;
  std::vector<float> xs;
  for (int i = 0; i < 3; ++i) {
    TKV_WObjInterpretAnim(w);
    xs.push_back(w->pos.x);
  }
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(w->pos.y, 5.0f);
  EXPECT_EQ(w->flags, WOBJ_MOVED);
  TKV_WObjRemoveAnim(w);
  EXPECT_EQ(w->aobj, nullptr);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 0u);
  EXPECT_EQ(take_calls(),
            (Calls{"RObjAddAnimAll 0x500 0x800", "RObjAddAnimAll 0x500 0x800", "RObjReqAnimAll 0x500 0",
                   "RObjAnimAll 0x500", "RObjAnimAll 0x500", "RObjAnimAll 0x500", "RObjRemoveAnimAll 0x500"}));
  TKV_WObjAddAnim(nullptr, &anim);
  TKV_WObjAddAnim(w, nullptr);
  TKV_WObjReqAnim(nullptr, 1.0f);
  TKV_WObjRemoveAnim(nullptr);
  TKV_WObjInterpretAnim(nullptr);
  EXPECT_TRUE(unit_calls().empty());
}

std::vector<std::string>& visits() {
  static std::vector<std::string> v;
  return v;
}

TEST(TKV_ForeachAnim, ReadsAPointsOwnFields) {
  LightEnv env;
  TKV_WObj* w = LightEnv::point({});
  w->aobj = TKV_AObjAlloc();
  visits().clear();
  auto visit = [](TKV_AObj* a, void* owner) {
    visits().push_back(fmt::format("{} {}", a != nullptr, owner != nullptr));
  };
  void (*fn)(TKV_AObj*, void*) = visit;
  TKV_ForeachAnim(w, TKV_ANIM_WOBJ, TKV_AnimMask(TKV_ANIM_WOBJ), reinterpret_cast<TKV_ForeachFunc>(fn), AOBJ_ARG_AO);
  EXPECT_EQ(visits(), (std::vector<std::string>{"true true"}));
  EXPECT_EQ(aobj::wobj_aobj(w), w->aobj);
  w->robj = fake_robj(0x500);
  EXPECT_EQ(aobj::wobj_robj(w), static_cast<void*>(fake_robj(0x500)));
}

}  // namespace
