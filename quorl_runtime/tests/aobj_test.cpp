#include "quorl_runtime/src/tu/aobj.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "tests/fixtures/curve_writer.hpp"

namespace {

using namespace quorl_runtime_test;
namespace fx = quorl::fixtures;
using fx::CurveKey;

std::vector<float>& applied() {
  static std::vector<float> list;
  return list;
}

void record(void*, std::uint32_t, TKV_ObjData* value) { applied().push_back(value->fv); }

// Pools for both kinds, and one animation over a linear curve whose value
// is the frame itself (0 -> 100 over 100 frames).
struct AnimEnv : PoolEnv {
  fx::Bytes ramp = fx::write_curve(std::vector<CurveKey>{{2, 0.0, 0, 100}, {2, 100.0}});
  TKV_FObjDesc ramp_desc{nullptr, static_cast<std::uint32_t>(ramp.size()), 0.0f, 1, 0, 0, 0, ramp.data()};

  AnimEnv() {
    TKV_AObjInitAllocData();
    TKV_FObjInitAllocData();
    TKV_AObjInitEndCallBack();
    applied().clear();
  }
  ~AnimEnv() {
    for (auto* s : {&aobj::TKV_FObjRemoveAll}) s->fn = nullptr;
    aobj::TKV_FObjReqAnimAll.fn = nullptr;
    aobj::TKV_ObjAlloc.fn = nullptr;
    aobj::TKV_IDGetDataFromTable.fn = nullptr;
    aobj::TKV_JObjLoadJoint.fn = nullptr;
    aobj::TKV_JObjResolveRefsAll.fn = nullptr;
    aobj::TKV_JObjUnref.fn = nullptr;
    TKV_AObjEnd = {};
  }
  TKV_AObj* ramp_anim(float end_frame, std::uint32_t flags = 0) {
    TKV_AObjDesc desc{flags, end_frame, &ramp_desc, nullptr};
    return TKV_AObjLoadDesc(&desc);
  }
  static std::vector<float> step(TKV_AObj* a, int n) {
    applied().clear();
    for (int i = 0; i < n; ++i) TKV_AObjInterpretAnim(a, nullptr, &record);
    return applied();
  }
};

TEST(TKV_AObjAlloc, NewObjectIsStoppedWithRateOne) {
  AnimEnv env;
  TKV_AObj* a = TKV_AObjAlloc();
  EXPECT_EQ(a->flags, AOBJ_STOPPED);
  EXPECT_EQ(a->framerate, 1.0f);
  EXPECT_EQ(a->curr_frame + a->rewind_frame + a->end_frame, 0.0f);
  EXPECT_EQ(a->fobj, nullptr);
  EXPECT_EQ(a->jobj, nullptr);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 1u);
  TKV_AObjFree(a);
  TKV_AObjFree(nullptr);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 0u);
  aobj::TKV_ObjAlloc.fn = [](TKV_ObjAllocData*) -> void* { return nullptr; };
  EXPECT_EQ(panic_text([] { TKV_AObjAlloc(); }), "TKV_ASSERT aobj.c:489");
}

TEST(TKV_AObjInterpretAnim, NonLoopingStopsOnTheStepThatReachesTheEnd) {
  AnimEnv env;
  TKV_AObj* a = env.ramp_anim(10.0f);
  EXPECT_TRUE(AnimEnv::step(a, 1).empty());  // born stopped
  TKV_AObjReqAnim(a, 0.0f);
  EXPECT_EQ(AnimEnv::step(a, 10), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(a->flags & AOBJ_STOPPED, 0u);
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{10}));
  EXPECT_NE(a->flags & AOBJ_STOPPED, 0u);
  EXPECT_EQ(a->curr_frame, 10.0f);
  EXPECT_TRUE(AnimEnv::step(a, 3).empty());
  EXPECT_EQ(a->fobj->flags & FOBJ_STATE_MASK, 0);  // curves idle
  EXPECT_EQ(TKV_AObjEnd.stopped, 1u);
  EXPECT_EQ(TKV_AObjEnd.running, 10u);
}

TEST(TKV_AObjInterpretAnim, LoopWrapsIntoTheRewindRange) {
  AnimEnv env;
  TKV_AObj* a = env.ramp_anim(10.0f, AOBJ_LOOPING);
  TKV_AObjSetRewindFrame(a, 5.0f);
  TKV_AObjReqAnim(a, 9.5f);
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{9.5f}));
  EXPECT_EQ(a->flags & AOBJ_WRAPPED, 0u);
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{5.5f}));
  EXPECT_EQ(a->curr_frame, 5.5f);
  EXPECT_EQ(a->fobj->time, 5.5f);  // the curves were reset to the wrapped frame
  EXPECT_NE(a->flags & AOBJ_WRAPPED, 0u);
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{6.5f}));
  EXPECT_EQ(a->flags & AOBJ_WRAPPED, 0u);
  // A rate past the whole range wraps by the remainder: 6.5 + 12 = 18.5 -> 8.5.
  TKV_AObjSetRate(a, 12.0f);
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{8.5f}));
  EXPECT_EQ(a->flags & AOBJ_STOPPED, 0u);
}

TEST(TKV_AObjInterpretAnim, LoopWithoutARangeHoldsAtTheEnd) {
  AnimEnv env;
  TKV_AObj* a = env.ramp_anim(10.0f, AOBJ_LOOPING);
  TKV_AObjSetRewindFrame(a, 10.0f);
  TKV_AObjReqAnim(a, 9.0f);
  EXPECT_EQ(AnimEnv::step(a, 4), (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(a->curr_frame, 10.0f);
  EXPECT_NE(a->flags & AOBJ_WRAPPED, 0u);
  EXPECT_EQ(a->flags & AOBJ_STOPPED, 0u);
}

TEST(TKV_AObjReqAnim, RewindsToAnyFrameAndAppliesItWithoutAddingTime) {
  AnimEnv env;
  TKV_AObj* a = env.ramp_anim(50.0f);
  TKV_AObjReqAnim(a, 20.0f);
  EXPECT_EQ(AnimEnv::step(a, 3), (std::vector<float>{20, 21, 22}));
  TKV_AObjReqAnim(a, 3.0f);
  EXPECT_NE(a->flags & AOBJ_JUST_SET, 0u);
  EXPECT_EQ(AnimEnv::step(a, 2), (std::vector<float>{3, 4}));
  TKV_AObjSetCurrentFrame(a, 40.0f);
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{40}));
  TKV_AObjSetRate(a, 0.5f);
  EXPECT_EQ(AnimEnv::step(a, 2), (std::vector<float>{40.5f, 41}));
}

TEST(TKV_AObjSetCurrentFrame, StoppedAnimationIsLeftUntouched) {
  AnimEnv env;
  TKV_AObj* a = env.ramp_anim(50.0f);
  TKV_AObjSetCurrentFrame(a, 7.0f);
  EXPECT_EQ(a->flags, AOBJ_STOPPED);
  EXPECT_EQ(a->curr_frame, 0.0f);
  EXPECT_EQ(a->fobj->flags & FOBJ_STATE_MASK, 0);
}

TEST(TKV_AObjInterpretAnim, NoApplyAdvancesWithoutReachingTheTarget) {
  AnimEnv env;
  TKV_AObj* a = env.ramp_anim(50.0f, AOBJ_NO_APPLY);
  TKV_AObjReqAnim(a, 0.0f);
  EXPECT_TRUE(AnimEnv::step(a, 5).empty());
  EXPECT_EQ(a->fobj->time, 4.0f);
  TKV_AObjClearFlags(a, AOBJ_NO_APPLY | AOBJ_STOPPED);
  EXPECT_EQ(a->flags & AOBJ_STOPPED, 0u);  // only the mode bits are touched
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{5}));
}

TEST(TKV_AObjStopAnim, KeyCurvesEmitTheirPendingValue) {
  AnimEnv env;
  fx::Bytes keys = fx::write_curve(std::vector<CurveKey>{{6, 7.0, 0, 3}, {6, 9.0}});
  TKV_FObjDesc desc{nullptr, static_cast<std::uint32_t>(keys.size()), 0.0f, 1, 0, 0, 0, keys.data()};
  TKV_AObjDesc adesc{0, 20.0f, &desc, nullptr};
  TKV_AObj* a = TKV_AObjLoadDesc(&adesc);
  TKV_AObjReqAnim(a, 0.0f);
  EXPECT_EQ(AnimEnv::step(a, 1), (std::vector<float>{7}));
  applied().clear();
  TKV_AObjSetRate(a, 4.0f);
  TKV_AObjStopAnim(a, nullptr, &record);
  EXPECT_EQ(applied(), (std::vector<float>{9}));
  EXPECT_NE(a->flags & AOBJ_STOPPED, 0u);
  EXPECT_TRUE(AnimEnv::step(a, 1).empty());
}

TEST(TKV_AObjFlags, ModeBitsOnlyAndLowAddressesAreAbsent) {
  AnimEnv env;
  TKV_AObj* a = TKV_AObjAlloc();
  TKV_AObjSetFlags(a, 0xFFFFFFFF);
  EXPECT_EQ(TKV_AObjGetFlags(a), AOBJ_STOPPED | AOBJ_LOOPING | AOBJ_NO_APPLY);
  TKV_AObjClearFlags(a, AOBJ_LOOPING | AOBJ_STOPPED | 0xFF);
  EXPECT_EQ(TKV_AObjGetFlags(a), AOBJ_STOPPED | AOBJ_NO_APPLY);
  EXPECT_EQ(TKV_AObjGetFlags(nullptr), 0u);
  auto* low = reinterpret_cast<TKV_AObj*>(std::uintptr_t{0xFFC});
  TKV_AObjSetFlags(low, AOBJ_LOOPING);  // below 4096: absent, not touched
  TKV_AObjSetEndFrame(low, 1.0f);
  TKV_AObjSetRewindFrame(low, 1.0f);
  TKV_AObjClearFlags(nullptr, AOBJ_LOOPING);
  TKV_AObjSetRate(nullptr, 1.0f);
  TKV_AObjReqAnim(nullptr, 1.0f);
  TKV_AObjSetEndFrame(a, 33.0f);
  EXPECT_EQ(TKV_AObjGetEndFrame(a), 33.0f);
  EXPECT_EQ(panic_text([] { TKV_AObjGetEndFrame(nullptr); }), "aobj.h:0xAA aobj");
}

// A joint stand-in: the object header every referenced object begins with.
struct FakeJoint {
  void* class_info;
  std::uint16_t ref_count;
  std::uint16_t ref_count_individual;
};

std::vector<std::string>& joint_calls() {
  static std::vector<std::string> list;
  return list;
}

TEST(TKV_AObjLoadDesc, LoadsModesEndFrameCurvesAndAKnownJoint) {
  AnimEnv env;
  static FakeJoint known{nullptr, 3, 0};
  known.ref_count = 3;
  auto* joint_desc = reinterpret_cast<TKV_Joint*>(std::uintptr_t{0x81234560});
  aobj::TKV_IDGetDataFromTable.fn = [](void* table, std::uintptr_t key, std::int32_t*) -> void* {
    joint_calls().push_back(fmt::format("id {} {:#x}", table == nullptr, key));
    return &known;
  };
  joint_calls().clear();
  TKV_AObjDesc desc{0xFFFFFFFF, 12.5f, &env.ramp_desc, joint_desc};
  TKV_AObj* a = TKV_AObjLoadDesc(&desc);
  EXPECT_EQ(a->flags, AOBJ_STOPPED | AOBJ_MODE_MASK);
  EXPECT_EQ(a->end_frame, 12.5f);
  EXPECT_EQ(a->rewind_frame, 0.0f);
  ASSERT_NE(a->fobj, nullptr);
  EXPECT_EQ(a->fobj->ad_head, env.ramp.data());
  EXPECT_EQ(a->jobj, reinterpret_cast<TKV_JObj*>(&known));
  EXPECT_EQ(known.ref_count, 4);
  EXPECT_EQ(joint_calls(), (std::vector<std::string>{"id true 0x81234560"}));
  EXPECT_EQ(TKV_AObjLoadDesc(nullptr), nullptr);

  // Removing it returns its curves and releases the joint.
  aobj::TKV_JObjUnref.fn = [](TKV_JObj* j) { joint_calls().push_back(fmt::format("unref {}", (void*)j)); };
  joint_calls().clear();
  TKV_AObjRemove(a);
  EXPECT_EQ(joint_calls(), (std::vector<std::string>{fmt::format("unref {}", (void*)&known)}));
  EXPECT_EQ(TKV_FObjGetAllocData()->used, 0u);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 0u);
  TKV_AObjRemove(nullptr);

  known.ref_count = 0xFFFE;
  EXPECT_EQ(panic_text([&] { TKV_AObjLoadDesc(&desc); }), "TKV_ASSERT aobj.c:93");
}

TEST(TKV_AObjLoadDesc, UnknownJointIsLoadedAndResolved) {
  AnimEnv env;
  static FakeJoint loaded{};
  auto* joint_desc = reinterpret_cast<TKV_Joint*>(std::uintptr_t{0x80005000});
  aobj::TKV_IDGetDataFromTable.fn = [](void*, std::uintptr_t, std::int32_t*) -> void* { return nullptr; };
  aobj::TKV_JObjLoadJoint.fn = [](TKV_Joint* d) {
    joint_calls().push_back(fmt::format("load {}", (void*)d));
    return reinterpret_cast<TKV_JObj*>(&loaded);
  };
  aobj::TKV_JObjResolveRefsAll.fn = [](TKV_JObj* j, TKV_Joint* d) {
    joint_calls().push_back(fmt::format("resolve {} {}", (void*)j, (void*)d));
  };
  joint_calls().clear();
  TKV_AObjDesc desc{0, 1.0f, nullptr, joint_desc};
  TKV_AObj* a = TKV_AObjLoadDesc(&desc);
  EXPECT_EQ(a->jobj, reinterpret_cast<TKV_JObj*>(&loaded));
  EXPECT_EQ(a->fobj, nullptr);
  EXPECT_EQ(joint_calls(),
            (std::vector<std::string>{"load 0x80005000", fmt::format("resolve {} 0x80005000", (void*)&loaded)}));
  EXPECT_EQ(loaded.ref_count, 0);
}

TEST(TKV_AObjReqAnim, CurveCallsGoThroughTheirSlots) {
  AnimEnv env;
  static std::vector<float> frames;
  frames.clear();
  aobj::TKV_FObjReqAnimAll.fn = [](TKV_FObj*, float frame) { frames.push_back(frame); };
  TKV_AObj* a = env.ramp_anim(10.0f);
  TKV_AObjReqAnim(a, 2.0f);
  EXPECT_EQ(frames, (std::vector<float>{2.0f}));
  EXPECT_EQ(a->fobj->flags & FOBJ_STATE_MASK, 0);  // the body did not run
  aobj::TKV_FObjRemoveAll.fn = [](TKV_FObj*) { frames.push_back(-1.0f); };
  TKV_AObjSetFObj(a, nullptr);
  EXPECT_EQ(frames, (std::vector<float>{2.0f, -1.0f}));
}

std::vector<std::string>& end_calls() {
  static std::vector<std::string> list;
  return list;
}

TEST(TKV_AObjInvokeCallBacks, RunOnlyWhenEveryInterpretedAnimationStopped) {
  AnimEnv env;
  TKV_AObjEndCallBack second{nullptr, [] { end_calls().push_back("second"); }};
  TKV_AObjEndCallBack first{&second, [] { end_calls().push_back("first"); }};
  TKV_AObjEnd.callbacks = &first;
  end_calls().clear();
  TKV_AObj* ends = env.ramp_anim(1.0f);
  TKV_AObj* runs = env.ramp_anim(50.0f);
  TKV_AObjReqAnim(ends, 1.0f);
  TKV_AObjReqAnim(runs, 0.0f);
  TKV_AObjInitEndCallBack();
  TKV_AObjInterpretAnim(ends, nullptr, nullptr);
  TKV_AObjInterpretAnim(runs, nullptr, nullptr);
  TKV_AObjInvokeCallBacks();
  EXPECT_TRUE(end_calls().empty());
  TKV_AObjInitEndCallBack();
  TKV_AObjInterpretAnim(ends, nullptr, nullptr);  // already stopped: not counted
  TKV_AObjInvokeCallBacks();
  EXPECT_TRUE(end_calls().empty());
  TKV_AObjReqAnim(ends, 1.0f);
  TKV_AObjInterpretAnim(ends, nullptr, nullptr);
  TKV_AObjInvokeCallBacks();
  EXPECT_EQ(end_calls(), (std::vector<std::string>{"first", "second"}));
  _TKV_AObjForgetMemory();
  EXPECT_EQ(TKV_AObjEnd.callbacks, nullptr);
}

// Scene objects of every kind as one stand-in record; the walk's slots read
// its fields.
struct Node {
  TKV_AObj* aobj = nullptr;
  Node* next = nullptr;
  Node* a = nullptr;  // first held object (display list, material, eye, position, reference list)
  Node* b = nullptr;  // second (shape, textures, interest)
  Node* c = nullptr;  // a joint's reference list
  Node* child = nullptr;
  std::uint32_t flags = 0;
};

Node* node(void* p) { return static_cast<Node*>(p); }
Node* node(TKV_JObj* p) { return reinterpret_cast<Node*>(p); }

struct WalkEnv {
  WalkEnv() {
    using namespace aobj;
    cobj_aobj.fn = dobj_aobj.fn = fog_aobj.fn = lobj_aobj.fn = mobj_aobj.fn = robj_aobj.fn = tobj_aobj.fn =
        wobj_aobj.fn = [](void* p) { return node(p)->aobj; };
    pobj_shape_set_aobj.fn = [](void* p) { return node(p)->aobj; };
    cobj_eye_position.fn = lobj_position.fn = dobj_mobj.fn = mobj_tobj.fn =
        wobj_robj.fn = [](void* p) -> void* { return node(p)->a; };
    cobj_interest.fn = lobj_interest.fn = dobj_pobj.fn = [](void* p) -> void* { return node(p)->b; };
    mobj_tobj.fn = [](void* p) -> void* { return node(p)->b; };
    dobj_next.fn = lobj_next.fn = robj_next.fn = tobj_next.fn = [](void* p) -> void* { return node(p)->next; };
    pobj_flags.fn = [](void* p) { return node(p)->flags; };
    jobj_aobj.fn = [](TKV_JObj* j) { return node(j)->aobj; };
    jobj_flags.fn = [](TKV_JObj* j) { return node(j)->flags; };
    jobj_dobj.fn = [](TKV_JObj* j) -> void* { return node(j)->a; };
    jobj_robj.fn = [](TKV_JObj* j) -> void* { return node(j)->c; };
    jobj_child.fn = [](TKV_JObj* j) { return reinterpret_cast<TKV_JObj*>(node(j)->child); };
    jobj_next.fn = [](TKV_JObj* j) { return reinterpret_cast<TKV_JObj*>(node(j)->next); };
  }
  ~WalkEnv() {
    using namespace aobj;
    for (auto* s : {&cobj_aobj, &dobj_aobj, &fog_aobj, &lobj_aobj, &mobj_aobj, &robj_aobj, &tobj_aobj, &wobj_aobj,
                    &pobj_shape_set_aobj})
      s->fn = nullptr;
    for (auto* s : {&cobj_eye_position, &lobj_position, &dobj_mobj, &mobj_tobj, &wobj_robj, &cobj_interest,
                    &lobj_interest, &dobj_pobj, &dobj_next, &lobj_next, &robj_next, &tobj_next})
      s->fn = nullptr;
    pobj_flags.fn = nullptr;
    jobj_aobj.fn = nullptr;
    jobj_flags.fn = nullptr;
    jobj_dobj.fn = jobj_robj.fn = nullptr;
    jobj_child.fn = jobj_next.fn = nullptr;
    aobj::TKV_JObjAnim.fn = nullptr;
  }
};

// Animation objects named by their index in a table.
struct Anims {
  TKV_AObj list[16]{};
  TKV_AObj* operator[](int i) { return &list[i]; }
  int index(const TKV_AObj* a) const { return static_cast<int>(a - list); }
};

Anims* anims;
Node* nodes_base;
std::vector<std::string>& visits() {
  static std::vector<std::string> list;
  return list;
}

void visit_aot(TKV_AObj* a, void* owner, std::uint32_t type) {
  visits().push_back(fmt::format("a{} n{} t{}", anims->index(a), node(owner) - nodes_base, type));
}

TEST(TKV_ForeachAnim, WalksEveryKindUnderAJointTreeInOrder) {
  WalkEnv walk;
  Anims a;
  anims = &a;
  Node n[16];
  nodes_base = n;
  // Joint 0: animation 0; display 1 (animation 1) with material 2 (animation
  // 2, texture 3 with animation 3 then texture 4 without) and shape 5
  // (shape-animated, animation 5); reference 6 (animation 6). Children:
  // joint 7 (instance; animation 7; its child 8 is not walked), joint 9
  // (particle joint: its display 10 is not walked; animation 9).
  n[0] = {a[0], nullptr, &n[1], nullptr, &n[6], &n[7], 0};
  n[1] = {a[1], nullptr, &n[2], &n[5]};
  n[2] = {a[2], nullptr, nullptr, &n[3]};
  n[3] = {a[3], &n[4]};
  n[4] = {};
  n[5] = {a[5], nullptr, nullptr, nullptr, nullptr, nullptr, 0x1000};
  n[6] = {a[6]};
  n[7] = {a[7], &n[9], nullptr, nullptr, nullptr, &n[8], 0x1000};
  n[8] = {a[8]};
  n[9] = {a[9], nullptr, &n[10], nullptr, nullptr, nullptr, 0x20};
  n[10] = {a[10]};
  visits().clear();
  TKV_ForeachAnim(&n[0], TKV_ANIM_JOBJ, 0xFFFFFFFF, reinterpret_cast<TKV_ForeachFunc>(&visit_aot), AOBJ_ARG_AOT);
  EXPECT_EQ(visits(), (std::vector<std::string>{"a0 n0 t6", "a1 n1 t3", "a2 n2 t8", "a3 n3 t11", "a5 n5 t9",
                                                "a6 n6 t10", "a7 n7 t6", "a9 n9 t6"}));
  // The mask picks kinds: textures and references only.
  visits().clear();
  TKV_ForeachAnim(&n[0], TKV_ANIM_JOBJ, TKV_AnimMask(TKV_ANIM_TOBJ) | TKV_AnimMask(TKV_ANIM_ROBJ),
                  reinterpret_cast<TKV_ForeachFunc>(&visit_aot), AOBJ_ARG_AOT);
  EXPECT_EQ(visits(), (std::vector<std::string>{"a3 n3 t11", "a6 n6 t10"}));
  // A shape that is not shape-animated has no animation to visit.
  n[5].flags = 0x3000;
  visits().clear();
  TKV_ForeachAnim(&n[1], TKV_ANIM_DOBJ, 0xFFFFFFFF, reinterpret_cast<TKV_ForeachFunc>(&visit_aot), AOBJ_ARG_AOT);
  EXPECT_EQ(visits(), (std::vector<std::string>{"a1 n1 t3", "a2 n2 t8", "a3 n3 t11"}));
}

TEST(TKV_ForeachAnim, CamerasLightsFogAndWorldPositions) {
  WalkEnv walk;
  Anims a;
  anims = &a;
  Node n[12];
  nodes_base = n;
  // Camera 0 (animation 0) with eye 1 (animation 1, reference 2) and
  // interest 3; lights 4 -> 5, light 4 with position 6.
  n[0] = {a[0], nullptr, &n[1], &n[3]};
  n[1] = {a[1], nullptr, &n[2]};
  n[2] = {a[2]};
  n[3] = {a[3]};
  n[4] = {a[4], &n[5], &n[6]};
  n[5] = {a[5]};
  n[6] = {a[6]};
  n[7] = {a[7]};
  auto f = reinterpret_cast<TKV_ForeachFunc>(&visit_aot);
  visits().clear();
  TKV_ForeachAnim(&n[0], TKV_ANIM_COBJ, 0xFFFFFFFF, f, AOBJ_ARG_AOT);
  TKV_ForeachAnim(&n[4], TKV_ANIM_LOBJ, 0xFFFFFFFF, f, AOBJ_ARG_AOT);
  TKV_ForeachAnim(&n[7], TKV_ANIM_FOG, 0xFFFFFFFF, f, AOBJ_ARG_AOT);
  TKV_ForeachAnim(&n[7], TKV_ANIM_FOG, ~TKV_AnimMask(TKV_ANIM_FOG), f, AOBJ_ARG_AOT);
  TKV_ForeachAnim(nullptr, 99, 0xFFFFFFFF, f, 99);  // null does nothing, whatever else is asked
  EXPECT_EQ(visits(), (std::vector<std::string>{"a0 n0 t2", "a1 n1 t12", "a2 n2 t10", "a3 n3 t12", "a4 n4 t7",
                                                "a6 n6 t12", "a5 n5 t7", "a7 n7 t5"}));
}

std::string& call_text() {
  static std::string text;
  return text;
}

TKV_AObj call_aobj;
int call_owner;

const char* name_of(const void* p) { return p == &call_aobj ? "a" : p == &call_owner ? "o" : "?"; }

TEST(callbackForeachFunc, EveryArgumentFormat) {
  TKV_AObj& a = call_aobj;
  int& owner = call_owner;
  auto* o = &owner;
  using F = TKV_ForeachFunc;
  struct Case {
    std::uint32_t format;
    F func;
    TKV_ForeachArg arg;
    const char* expected;
  };
  const Case cases[] = {
      {AOBJ_ARG_A, reinterpret_cast<F>(+[](TKV_AObj* x) { call_text() = name_of(x); }), {}, "a"},
      {AOBJ_ARG_AF,
       reinterpret_cast<F>(+[](TKV_AObj* x, float f) { call_text() = fmt::format("{} {}", name_of(x), f); }),
       {.f = 2.5f},
       "a 2.5"},
      {AOBJ_ARG_AV,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p) { call_text() = fmt::format("{} {}", name_of(x), name_of(p)); }),
       {.p = nullptr},
       "a ?"},
      {AOBJ_ARG_AU,
       reinterpret_cast<F>(+[](TKV_AObj* x, std::uint32_t u) { call_text() = fmt::format("{} {}", name_of(x), u); }),
       {.u = 77},
       "a 77"},
      {AOBJ_ARG_AO,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p) { call_text() = fmt::format("{} {}", name_of(x), name_of(p)); }),
       {},
       "a o"},
      {AOBJ_ARG_AOF,
       reinterpret_cast<F>(
           +[](TKV_AObj* x, void* p, float f) { call_text() = fmt::format("{} {} {}", name_of(x), name_of(p), f); }),
       {.f = -1.0f},
       "a o -1"},
      {AOBJ_ARG_AOV,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p, void* v) {
         call_text() = fmt::format("{} {} {}", name_of(x), name_of(p), name_of(v));
       }),
       {.p = &a},
       "a o a"},
      {AOBJ_ARG_AOU,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p, std::uint32_t u) {
         call_text() = fmt::format("{} {} {}", name_of(x), name_of(p), u);
       }),
       {.u = 5},
       "a o 5"},
      {AOBJ_ARG_AOT,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p, std::uint32_t t) {
         call_text() = fmt::format("{} {} t{}", name_of(x), name_of(p), t);
       }),
       {.u = 5},
       "a o t6"},
      {AOBJ_ARG_AOTF,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p, std::uint32_t t, float f) {
         call_text() = fmt::format("{} {} t{} {}", name_of(x), name_of(p), t, f);
       }),
       {.f = 0.25f},
       "a o t6 0.25"},
      {AOBJ_ARG_AOTV,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p, std::uint32_t t, void* v) {
         call_text() = fmt::format("{} {} t{} {}", name_of(x), name_of(p), t, name_of(v));
       }),
       {.p = &owner},
       "a o t6 o"},
      {AOBJ_ARG_AOTU,
       reinterpret_cast<F>(+[](TKV_AObj* x, void* p, std::uint32_t t, std::uint32_t u) {
         call_text() = fmt::format("{} {} t{} {}", name_of(x), name_of(p), t, u);
       }),
       {.u = 0xFFFFFFFF},
       "a o t6 4294967295"},
  };
  for (const Case& c : cases) {
    call_text().clear();
    callbackForeachFunc(&a, o, TKV_ANIM_JOBJ, c.func, c.format, c.arg);
    EXPECT_EQ(call_text(), c.expected) << "format " << c.format;
  }
}

TEST(TKV_ForeachAnim, BadFormatOrTypeStops) {
  CaptureReports capture;
  int obj = 0;
  auto f = reinterpret_cast<TKV_ForeachFunc>(&visit_aot);
  EXPECT_EQ(panic_text([&] { TKV_ForeachAnim(&obj, TKV_ANIM_FOG, 0, f, 12); }),
            "OSPanic: aobj.c:826: unexpected argument format.\n");
  EXPECT_EQ(captured_reports(), "unexpected argument format.\n in aobj.c on line 826.\n");
  captured_reports().clear();
  EXPECT_EQ(panic_text([&] { TKV_ForeachAnim(&obj, 4, 0, f, AOBJ_ARG_A); }),
            "OSPanic: aobj.c:862: unexpected type of object.\n");
  EXPECT_EQ(captured_reports(), "unexpected type of object.\n in aobj.c on line 862.\n");
}

TEST(JObjAnimAll, AnimatesTheTreeSkippingInstanceChildren) {
  WalkEnv walk;
  Node n[5];
  nodes_base = n;
  n[0] = {nullptr, nullptr, nullptr, nullptr, nullptr, &n[1]};
  n[1] = {nullptr, &n[3], nullptr, nullptr, nullptr, &n[2], 0x1000};
  n[3] = {nullptr, nullptr, nullptr, nullptr, nullptr, &n[4]};
  visits().clear();
  aobj::TKV_JObjAnim.fn = [](TKV_JObj* j) { visits().push_back(fmt::format("n{}", node(j) - nodes_base)); };
  JObjAnimAll(reinterpret_cast<TKV_JObj*>(&n[0]));
  JObjAnimAll(nullptr);
  EXPECT_EQ(visits(), (std::vector<std::string>{"n0", "n1", "n3", "n4"}));
}

}  // namespace
