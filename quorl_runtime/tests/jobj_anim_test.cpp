// Joint animation: attaching description trees, requesting and removing by
// kind, one frame of a tree with its world matrices worked out by hand, the
// update function's tracks, the tree walker and queries, and the stops.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/jobj_env.hpp"
#include "tests/fixtures/curve_writer.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace fx = quorl::fixtures;
using fx::CurveKey;
using quorl::link::StubSwitch;
using quorl::link::StubSwitchScope;
using quorl::test::panic_text;
using quorl_runtime_test::JObjEnv;
using quorl_runtime_test::link_children;
using quorl_runtime_test::PoolEnv;

constexpr std::uint8_t kLinear = fx::kCurveLinear;
constexpr std::uint8_t kConstant = fx::kCurveConstant;

// Track types.
constexpr std::uint8_t kRotX = 1, kRotY = 2, kRotZ = 3, kPath = 4, kTransX = 5, kTransY = 6, kScaleX = 8, kScaleY = 9,
                       kBranch = 12;

std::vector<std::string>& events() {
  static std::vector<std::string> list;
  return list;
}

std::vector<std::uint32_t> bits(const float* m, int n) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(std::bit_cast<std::uint32_t>(m[i]));
  return out;
}
std::vector<std::uint32_t> bits(std::initializer_list<float> v) {
  return bits(std::data(v), static_cast<int>(v.size()));
}

// Pools for animation and curve objects, the joint class, and recording
// bodies for the display pipeline's animation calls and the reference
// objects; descriptions live as long as the environment.
struct AnimEnv {
  PoolEnv pools;
  JObjEnv joints;
  std::deque<fx::Bytes> curves;
  std::deque<TKV_FObjDesc> fobj_descs;
  std::deque<TKV_AObjDesc> aobj_descs;
  std::deque<TKV_AnimJoint> anim_joints;
  std::deque<TKV_DObj> dobjs;
  std::deque<TKV_MObj> mobjs;
  std::deque<TKV_PObj> pobjs;

  static inline AnimEnv* current = nullptr;
  static std::string name(const void* p) { return current->joints.name(p); }

  AnimEnv() {
    current = this;
    events().clear();
    TKV_AObjInitAllocData();
    TKV_FObjInitAllocData();
    TKV_AObjEnd = {};
    TKV_JObjAnimLib = {};
    jobj::TKV_AObjRemove.fn = nullptr;  // the real removal, back to the pools
    dobj::TKV_PObjAnimAll.fn = [](TKV_PObj* p) { events().push_back("pobj anim " + name(p)); };
    dobj::TKV_MObjAnim.fn = [](TKV_MObj* m) { events().push_back("mobj anim " + name(m)); };
    dobj::TKV_PObjAddAnimAll.fn = [](TKV_PObj* p, TKV_ShapeAnim* a) {
      events().push_back("pobj add " + name(p) + " " + (a ? name(a) : "-"));
    };
    dobj::TKV_MObjAddAnim.fn = [](TKV_MObj* m, _TKV_MatAnim* a) {
      events().push_back("mobj add " + name(m) + " " + (a ? name(a) : "-"));
    };
    dobj::TKV_PObjReqAnimAllByFlags.fn = [](TKV_PObj* p, float frame, std::uint32_t flags) {
      events().push_back(fmt::format("pobj req {} {} {:#x}", name(p), frame, flags));
    };
    dobj::TKV_MObjReqAnimByFlags.fn = [](TKV_MObj* m, float frame, std::uint32_t flags) {
      events().push_back(fmt::format("mobj req {} {} {:#x}", name(m), frame, flags));
    };
    dobj::TKV_PObjRemoveAnimAllByFlags.fn = [](TKV_PObj* p, std::uint32_t flags) {
      events().push_back(fmt::format("pobj remove {} {:#x}", name(p), flags));
    };
    dobj::TKV_MObjRemoveAnimByFlags.fn = [](TKV_MObj* m, std::uint32_t flags) {
      events().push_back(fmt::format("mobj remove {} {:#x}", name(m), flags));
    };
  }

  ~AnimEnv() {
    for (auto* s : {&dobj::TKV_PObjAnimAll}) s->fn = nullptr;
    dobj::TKV_MObjAnim.fn = nullptr;
    dobj::TKV_PObjAddAnimAll.fn = nullptr;
    dobj::TKV_MObjAddAnim.fn = nullptr;
    dobj::TKV_PObjReqAnimAllByFlags.fn = nullptr;
    dobj::TKV_MObjReqAnimByFlags.fn = nullptr;
    dobj::TKV_PObjRemoveAnimAllByFlags.fn = nullptr;
    dobj::TKV_MObjRemoveAnimByFlags.fn = nullptr;
    jobj::TKV_RObjAnimAll.fn = nullptr;
    jobj::TKV_RObjGetByType.fn = nullptr;
    jobj::TKV_RObjAddAnimAll.fn = nullptr;
    jobj::TKV_RObjReqAnimAllByFlags.fn = nullptr;
    jobj::TKV_RObjRemoveAnimAllByFlags.fn = nullptr;
    spline::splGetSplinePoint.fn = nullptr;
    spline::splArcLengthGetParameter.fn = nullptr;
    TKV_AObjEnd = {};
    TKV_JObjAnimLib = {};
    current = nullptr;
  }

  // One track of a type over its keys.
  TKV_FObjDesc* track(std::uint8_t type, std::vector<CurveKey> keys) {
    fx::Bytes& b = curves.emplace_back(fx::write_curve(keys));
    return &fobj_descs.emplace_back(
        TKV_FObjDesc{nullptr, static_cast<std::uint32_t>(b.size()), 0.0f, type, 0, 0, 0, b.data()});
  }
  // A ramp from a to b over n frames (then extrapolated).
  TKV_FObjDesc* ramp(std::uint8_t type, double a, double b, std::uint32_t n) {
    return track(type, {{kLinear, a, 0, n}, {kLinear, b}});
  }
  TKV_FObjDesc* constant(std::uint8_t type, double v) { return track(type, {{kConstant, v}}); }

  TKV_AObjDesc* anim(float end_frame, std::vector<TKV_FObjDesc*> tracks, std::uint32_t flags = 0) {
    for (std::size_t i = 0; i + 1 < tracks.size(); ++i) tracks[i]->next = tracks[i + 1];
    return &aobj_descs.emplace_back(TKV_AObjDesc{flags, end_frame, tracks.empty() ? nullptr : tracks[0], nullptr});
  }
  TKV_AnimJoint* anim_joint(TKV_AObjDesc* desc, std::uint32_t flags = 0) {
    TKV_AnimJoint& a = anim_joints.emplace_back();
    a.aobjdesc = desc;
    a.flags = flags;
    return &a;
  }

  // Display objects with a named material and polygon object each, chained
  // under the joint.
  void give_dobjs(TKV_JObj* j, std::initializer_list<const char*> names) {
    TKV_DObj** at = &j->u.dobj;
    for (const char* n : names) {
      TKV_DObj& d = dobjs.emplace_back();
      TKV_MObj& m = mobjs.emplace_back();
      TKV_PObj& p = pobjs.emplace_back();
      d.mobj = &m;
      d.pobj = &p;
      joints.names[&d] = n;
      joints.names[&m] = std::string("m") + n;
      joints.names[&p] = std::string("p") + n;
      *at = &d;
      at = &d.next;
    }
  }

  TKV_JObj* joint(const std::string& n) { return joints.joint(n); }
};

void clean(std::initializer_list<TKV_JObj*> js) {
  for (TKV_JObj* j : js) j->flags &= ~JOBJ_MTX_DIRTY;
}

// --- Frame by frame ---

// A root with a translation x ramp (0 to 8 over 4 frames) and a scale y
// ramp (1 to 3), a child with a constant translation y of 5 and a scale x
// ramp (2 to 4). With no rotation the matrices are worked out by hand: the
// zero rotation leaves -0 where the console's negated steps meet zeros.
TEST(TKV_JObjAnimAll, TranslateAndScaleTracksGiveHandWorkedValuesAndWorldMatrices) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* child = env.joint("child");
  link_children(root, {child});
  TKV_AnimJoint* ra = env.anim_joint(env.anim(4.0f, {env.ramp(kTransX, 0, 8, 4), env.ramp(kScaleY, 1, 3, 4)}));
  TKV_AnimJoint* ca = env.anim_joint(env.anim(4.0f, {env.constant(kTransY, 5), env.ramp(kScaleX, 2, 4, 4)}));
  ra->child = ca;
  TKV_JObjAddAnimAll(root, ra, nullptr, nullptr);
  TKV_JObjReqAnimAll(root, 0.0f);
  for (int f = 0; f <= 4; ++f) {
    SCOPED_TRACE(f);
    const float tx = 2.0f * static_cast<float>(f);
    const float sy = 1.0f + 0.5f * static_cast<float>(f);
    const float sx = 2.0f + 0.5f * static_cast<float>(f);
    TKV_JObjAnimAll(root);
    EXPECT_EQ(bits(&root->translate.x, 3), bits({tx, 0, 0}));
    EXPECT_EQ(bits(&root->scale.x, 3), bits({1, sy, 1}));
    EXPECT_EQ(bits(&child->translate.x, 3), bits({0, 5, 0}));
    EXPECT_EQ(bits(&child->scale.x, 3), bits({sx, 1, 1}));
    EXPECT_NE(root->flags & JOBJ_MTX_DIRTY, 0u);
    EXPECT_NE(child->flags & JOBJ_MTX_DIRTY, 0u);
    TKV_JObjSetupMatrix(child);  // the parent first
    EXPECT_EQ((root->flags | child->flags) & JOBJ_MTX_DIRTY, 0u);
    EXPECT_EQ(bits(root->mtx, 12), bits({1, -0.0f, 0, tx, 0, sy, -0.0f, 0, -0.0f, 0, 1, 0}));
    EXPECT_EQ(bits(child->mtx, 12), bits({sx, 0, 0, tx, 0, sy, 0, 5 * sy, 0, 0, 1, 0}));
    ASSERT_NE(child->scl, nullptr);
    EXPECT_EQ(bits(&child->scl->x, 3), bits({sx, sy, 1}));
    EXPECT_EQ(TKV_JObjTreeAnimRunning(root), f < 4);
  }
  // Stopped at the end frame: the values and matrices hold.
  for (int f = 0; f < 3; ++f) TKV_JObjAnimAll(root);
  EXPECT_EQ(root->translate.x, 8.0f);
  EXPECT_EQ(child->scale.x, 4.0f);
  EXPECT_EQ(root->flags & JOBJ_MTX_DIRTY, 0u);
  EXPECT_EQ(child->flags & JOBJ_MTX_DIRTY, 0u);
}

// A z rotation ramp (0 to 1 over 4 frames): the angles are the keys' exact
// values, and the matrix is the z rotation by the console's sine and cosine
// of the angle.
TEST(TKV_JObjAnimAll, RotationTracksGiveTheirAnglesAndTheZRotation) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  TKV_JObjAddAnim(j, env.anim_joint(env.anim(4.0f, {env.ramp(kRotZ, 0, 1, 4), env.constant(kRotX, 0)})), nullptr,
                  nullptr);
  TKV_JObjReqAnim(j, 0.0f);
  for (int f = 0; f <= 4; ++f) {
    SCOPED_TRACE(f);
    TKV_JObjAnimAll(j);
    const float a = 0.25f * static_cast<float>(f);
    EXPECT_EQ(bits(&j->rotate.x, 3), bits({0, 0, a}));
    TKV_JObjSetupMatrix(j);
    const float s = quorl::fmath::console_sinf(a), c = quorl::fmath::console_cosf(a);
    EXPECT_EQ(bits(j->mtx, 12), bits({c, -s, 0, 0, s, c, -0.0f, 0, -0.0f, 0, 1, 0}));
  }
}

TEST(TKV_JObjReqAnimAll, RequestedFrameIsAppliedFirstThenTheAnimationRuns) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* child = env.joint("child");
  link_children(root, {child});
  TKV_AnimJoint* ra = env.anim_joint(env.anim(4.0f, {env.ramp(kTransX, 0, 8, 4)}));
  ra->child = env.anim_joint(env.anim(8.0f, {env.ramp(kTransY, 0, 4, 8)}));
  TKV_JObjAddAnimAll(root, ra, nullptr, nullptr);
  TKV_JObjAnimAll(root);  // born stopped: nothing applied
  EXPECT_EQ(root->translate.x, 0.0f);
  EXPECT_FALSE(TKV_JObjTreeAnimRunning(root));
  TKV_JObjReqAnimAll(root, 2.0f);
  EXPECT_TRUE(TKV_JObjTreeAnimRunning(root));
  std::vector<float> xs, ys;
  for (int f = 0; f < 4; ++f) {
    TKV_JObjAnimAll(root);
    xs.push_back(root->translate.x);
    ys.push_back(child->translate.y);
  }
  EXPECT_EQ(xs, (std::vector<float>{4, 6, 8, 8}));  // frames 2, 3, 4, then held
  EXPECT_EQ(ys, (std::vector<float>{1, 1.5f, 2, 2.5f}));
  EXPECT_EQ(root->aobj->flags & AOBJ_STOPPED, AOBJ_STOPPED);
  EXPECT_TRUE(TKV_JObjTreeAnimRunning(root));  // the child's still runs
  // One joint alone.
  TKV_JObjReqAnim(child, 0.0f);
  TKV_JObjAnimAll(root);
  EXPECT_EQ(child->translate.y, 0.0f);
  EXPECT_EQ(root->translate.x, 8.0f);
}

TEST(TKV_JObjAnimAll, LoopingAnimationWrapsAndIsFlaggedOnTheWrappingStep) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  TKV_JObjAddAnim(j, env.anim_joint(env.anim(4.0f, {env.ramp(kTransX, 0, 8, 4)}, AOBJ_LOOPING)), nullptr, nullptr);
  TKV_JObjReqAnim(j, 0.0f);
  std::vector<float> xs;
  std::vector<bool> flagged;
  for (int f = 0; f < 7; ++f) {
    TKV_JObjAnimAll(j);
    xs.push_back(j->translate.x);
    flagged.push_back(TKV_JObjTreeAnimFlagged(j));
    EXPECT_TRUE(TKV_JObjTreeAnimRunning(j));
  }
  EXPECT_EQ(xs, (std::vector<float>{0, 2, 4, 6, 0, 2, 4}));
  EXPECT_EQ(flagged, (std::vector<bool>{false, false, false, false, true, false, false}));
}

TEST(TKV_JObjAnimAll, LoopWithoutARangeHoldsTheEndFrame) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  TKV_JObjAddAnim(j, env.anim_joint(env.anim(4.0f, {env.ramp(kTransX, 0, 8, 4)}, AOBJ_LOOPING)), nullptr, nullptr);
  TKV_AObjSetRewindFrame(j->aobj, 4.0f);
  TKV_JObjReqAnim(j, 3.0f);
  std::vector<float> xs;
  for (int f = 0; f < 4; ++f) {
    TKV_JObjAnimAll(j);
    xs.push_back(j->translate.x);
  }
  EXPECT_EQ(xs, (std::vector<float>{6, 6, 6, 6}));  // held where it stood when the end came
  EXPECT_EQ(j->aobj->curr_frame, 4.0f);
  EXPECT_TRUE(TKV_JObjTreeAnimFlagged(j));
  EXPECT_TRUE(TKV_JObjTreeAnimRunning(j));
}

TEST(TKV_JObjAnimAll, EndCallbacksRunOnceWhenTheLastAnimationStops) {
  AnimEnv env;
  static int ended;
  ended = 0;
  TKV_AObjEndCallBack cb{nullptr, [] { ++ended; }};
  TKV_AObjEnd.callbacks = &cb;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* child = env.joint("child");
  link_children(root, {child});
  TKV_AnimJoint* ra = env.anim_joint(env.anim(2.0f, {env.ramp(kTransX, 0, 8, 4)}));
  ra->child = env.anim_joint(env.anim(3.0f, {env.ramp(kTransY, 0, 8, 4)}));
  TKV_JObjAddAnimAll(root, ra, nullptr, nullptr);
  TKV_JObjReqAnimAll(root, 0.0f);
  std::vector<int> seen;
  for (int f = 0; f < 6; ++f) {
    TKV_JObjAnimAll(root);
    seen.push_back(ended);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  TKV_JObjAnimAll(nullptr);  // nothing, not even the counters
  EXPECT_EQ(ended, 1);
}

TEST(TKV_JObjAnimAll, DisplayObjectsAnimateAfterTheJointAndInstancesAreNotEntered) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* inst = env.joint("inst");
  TKV_JObj* referenced = env.joint("referenced");
  TKV_JObj* path = env.joint("path");
  link_children(root, {inst, path});
  inst->flags |= JOBJ_INSTANCE;
  inst->child = referenced;
  env.give_dobjs(root, {"a", "b"});
  env.give_dobjs(referenced, {"r"});
  path->flags |= JOBJ_SPLINE;  // u is no display list
  TKV_JObjAnimAll(root);
  EXPECT_EQ(events(), (std::vector<std::string>{"pobj anim pa", "mobj anim ma", "pobj anim pb", "mobj anim mb"}));
}

// --- Dirty marking of a frame ---

struct AnimDirtyCase {
  const char* what;
  std::uint32_t flags;
  bool parent;
  std::uint32_t parent_flags;
  bool robj;
  bool dirty;
};

TEST(TKV_JObjAnim, MarksTheJointAloneWhenItsMatrixMayMove) {
  const AnimDirtyCase cases[] = {
      {"plain root", 0, false, 0, false, false},
      {"under a clean parent", 0, true, 0, false, false},
      {"under a dirty parent", 0, true, JOBJ_MTX_DIRTY, false, true},
      {"under a dirty user-defined parent", 0, true, JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX, false, true},
      {"an IK joint", 0x200000, false, 0, false, true},
      {"an effector", 0x600000, false, 0, false, true},
      {"with references", 0, false, 0, true, true},
      {"user-defined under a dirty parent", JOBJ_USER_DEF_MTX, true, JOBJ_MTX_DIRTY, false, true},
      {"user-defined, independent of its parent", JOBJ_USER_DEF_MTX | JOBJ_MTX_INDEP_PARENT, true, JOBJ_MTX_DIRTY,
       false, false},
      {"user-defined under a user-defined parent", JOBJ_USER_DEF_MTX, true, JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX, false,
       false},
      {"user-defined IK joint", JOBJ_USER_DEF_MTX | 0x200000, false, 0, false, false},
      {"user-defined with references", JOBJ_USER_DEF_MTX, false, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnimEnv env;
    TKV_JObj* parent = env.joint("parent");
    TKV_JObj* j = env.joint("j");
    TKV_JObj* leaf = env.joint("leaf");
    link_children(j, {leaf});
    if (c.parent) link_children(parent, {j});
    TKV_RObj robj{};
    if (c.robj) j->robj = &robj;
    jobj::TKV_RObjAnimAll.fn = [](TKV_RObj*) { events().push_back("robj anim"); };
    clean({parent, j, leaf});
    parent->flags |= c.parent_flags;
    j->flags |= c.flags;
    TKV_JObjAnim(j);
    EXPECT_EQ((j->flags & JOBJ_MTX_DIRTY) != 0, c.dirty);
    EXPECT_EQ(leaf->flags & JOBJ_MTX_DIRTY, 0u);  // the subtree is not walked
    EXPECT_EQ(events(), c.robj ? std::vector<std::string>{"robj anim"} : std::vector<std::string>{});
    j->robj = nullptr;
  }
}

// --- The update function ---

TEST(JObjUpdateFunc, TransformTracksStoreTheValueAndMarkTheSubtree) {
  AnimEnv env;
  using Field = float* (*)(TKV_JObj*);
  const Field rx = [](TKV_JObj*j) { return &j->rotate.x; }, ry = [](TKV_JObj*j) { return &j->rotate.y; },
              rz = [](TKV_JObj*j) { return &j->rotate.z; }, tx = [](TKV_JObj*j) { return &j->translate.x; },
              ty = [](TKV_JObj*j) { return &j->translate.y; }, tz = [](TKV_JObj*j) { return &j->translate.z; },
              sx = [](TKV_JObj*j) { return &j->scale.x; }, sy = [](TKV_JObj*j) { return &j->scale.y; },
              sz = [](TKV_JObj*j) { return &j->scale.z; };
  struct Case {
    std::uint8_t type;
    float value;
    Field field;
    float stored;
  };
  // Scales of magnitude below 0.001 become +0.001.
  const Case cases[] = {
      {kRotX, 0.5f, rx, 0.5f},         {kRotY, -1.25f, ry, -1.25f},   {kRotZ, 3.0f, rz, 3.0f},
      {kTransX, 7.0f, tx, 7.0f},       {kTransY, -2.0f, ty, -2.0f},   {7, 0.125f, tz, 0.125f},
      {kScaleX, 2.0f, sx, 2.0f},       {kScaleY, 0.0f, sy, 0.001f},   {10, -0.0005f, sz, 0.001f},
      {kScaleX, -0.002f, sx, -0.002f}, {kScaleY, 0.001f, sy, 0.001f}, {kScaleY, -0.001f, sy, -0.001f},
      {10, -0.0f, sz, 0.001f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("type {} value {}", c.type, c.value));
    TKV_JObj* j = env.joint("j");
    TKV_JObj* kid = env.joint("kid");
    link_children(j, {kid});
    clean({j, kid});
    TKV_ObjData v{};
    v.fv = c.value;
    JObjUpdateFunc(j, c.type, &v);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*c.field(j)), std::bit_cast<std::uint32_t>(c.stored));
    EXPECT_EQ(v.fv, c.stored);  // a replaced scale is written back too
    EXPECT_NE(j->flags & JOBJ_MTX_DIRTY, 0u);
    EXPECT_NE(kid->flags & JOBJ_MTX_DIRTY, 0u);
  }
}

TEST(JObjUpdateFunc, DirtyJointsAndIndependentMatricesAreNotMarkedAgain) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  TKV_JObj* kid = env.joint("kid");
  link_children(j, {kid});
  clean({kid});  // j dirty already: its subtree is not walked again
  TKV_ObjData v{};
  v.fv = 3.0f;
  JObjUpdateFunc(j, kTransX, &v);
  EXPECT_EQ(kid->flags & JOBJ_MTX_DIRTY, 0u);
  clean({j});
  j->flags |= JOBJ_MTX_INDEP_SRT;
  JObjUpdateFunc(j, kScaleX, &v);
  EXPECT_EQ(j->scale.x, 3.0f);
  EXPECT_EQ((j->flags | kid->flags) & JOBJ_MTX_DIRTY, 0u);
  JObjUpdateFunc(nullptr, kTransX, &v);  // no joint: nothing
}

TEST(JObjUpdateFunc, VisibilityTracksHideAtHalfAndBelow) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  TKV_JObj* kid = env.joint("kid");
  link_children(j, {kid});
  struct Case {
    std::uint8_t type;
    float value;
    bool j_hidden, kid_hidden;
  };
  const Case cases[] = {{11, 0.5f, true, false},   {11, 0.51f, false, false}, {12, 0.0f, true, true},
                        {12, 0.75f, false, false}, {12, 0.5f, true, true},    {11, 1.0f, false, true}};
  for (const auto& c : cases) {
    TKV_ObjData v{};
    v.fv = c.value;
    JObjUpdateFunc(j, c.type, &v);
    EXPECT_EQ((j->flags & JOBJ_HIDDEN) != 0, c.j_hidden) << int(c.type) << " " << c.value;
    EXPECT_EQ((kid->flags & JOBJ_HIDDEN) != 0, c.kid_hidden) << int(c.type) << " " << c.value;
  }
}

TEST(JObjUpdateFunc, CallbackTracksReachTheInstalledCallbacks) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  static std::string (*name_of)(TKV_JObj*) = [](TKV_JObj* x) { return AnimEnv::name(x); };
  TKV_JObjAnimCallBack second{nullptr, [](TKV_JObj* x, std::uint32_t type, float value) {
                                events().push_back(fmt::format("second {} {} {}", name_of(x), type, value));
                              }};
  TKV_JObjAnimCallBack first{&second, [](TKV_JObj* x, std::uint32_t type, float value) {
                               events().push_back(fmt::format("first {} {} {}", name_of(x), type, value));
                             }};
  auto apply = [&](std::uint32_t type, std::int32_t iv) {
    TKV_ObjData v{};
    v.iv = iv;
    JObjUpdateFunc(j, type, &v);
  };
  // Nothing installed: nothing happens.
  for (std::uint32_t type : {20u, 35u, 40u, 41u, 42u}) apply(type, 1);
  EXPECT_TRUE(events().empty());
  TKV_JObjAnimLib.callbacks = &first;
  TKV_JObjAnimLib.ptcl_callback = [](std::int32_t zero, std::int32_t bank, std::int32_t offset, TKV_JObj* x) {
    events().push_back(fmt::format("ptcl {} {} {:#x} {}", zero, bank, offset, name_of(x)));
  };
  TKV_JObjAnimLib.user_callback = [](std::uint32_t word, std::uint32_t type, float value) {
    events().push_back(fmt::format("user {:#x} {} {}", word, type, value));
  };
  TKV_JObjAnimLib.user_joint_callback = [](TKV_JObj* x, std::uint32_t word) {
    events().push_back(fmt::format("user joint {} {:#x}", name_of(x), word));
  };
  const std::uint32_t flags = j->flags;
  apply(20, 7);                                                         // byte track: the integer as f32
  apply(29, -3);                                                        // the last byte track
  apply(30, std::bit_cast<std::int32_t>(1.25f));                        // float track
  apply(39, std::bit_cast<std::int32_t>(-0.5f));                        // the last float track
  apply(40, static_cast<std::int32_t>(0xC0001AC5u));                    // bank 5, offset 0x6B (24 bits)
  apply(41, std::bit_cast<std::int32_t>(2.0f));                         // value bits, type, value
  apply(42, 0x1234);                                                    // joint, value bits
  for (std::uint32_t type : {13u, 19u, 43u, 49u, 58u}) apply(type, 1);  // nothing
  EXPECT_EQ(events(),
            (std::vector<std::string>{"first j 20 7", "second j 20 7", "first j 29 -3", "second j 29 -3",
                                      "first j 30 1.25", "second j 30 1.25", "first j 39 -0.5", "second j 39 -0.5",
                                      "ptcl 0 5 0x6b j", "user 0x40000000 41 2", "user joint j 0x1234"}));
  EXPECT_EQ(j->flags, flags);
}

TEST(JObjUpdateFunc, MatrixColumnTracksWriteTheVectorDownAColumn) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  clean({j});
  for (std::uint32_t c = 0; c < 4; ++c) {
    TKV_ObjData v{};
    v.p[0] = static_cast<float>(10 * c + 1);
    v.p[1] = static_cast<float>(10 * c + 2);
    v.p[2] = static_cast<float>(10 * c + 3);
    JObjUpdateFunc(j, 50 + c, &v);
  }
  EXPECT_EQ((std::vector<float>(j->mtx, j->mtx + 12)),
            (std::vector<float>{1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33}));
  EXPECT_EQ(j->flags & JOBJ_MTX_DIRTY, 0u);
}

TEST(JObjUpdateFunc, MatrixDecompositionTracksReadTheMatrixInTheParentsFrame) {
  AnimEnv env;
  TKV_JObj* parent = env.joint("parent");
  TKV_JObj* j = env.joint("j");
  // Parent at (1, 2, 3) scaled by 2; the joint at (3, 6, 11) scaled by 8:
  // in the parent's frame, (1, 2, 4) scaled by 4.
  const float pm[12] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
  const float jm[12] = {8, 0, 0, 3, 0, 8, 0, 6, 0, 0, 8, 11};
  struct Case {
    std::uint32_t type;
    bool with_parent;
    Vec3 translate, rotate, scale;
  };
  const Vec3 t0{-1, -1, -1}, r0{-1, -1, -1}, s0{-1, -1, -1};
  const Case cases[] = {
      {54, true, {1, 2, 4}, {0, 0, 0}, {4, 4, 4}},
      {54, false, {3, 6, 11}, {0, 0, 0}, {8, 8, 8}},
      {55, true, t0, {0, 0, 0}, s0},
      {56, true, {1, 2, 4}, r0, s0},
      {57, true, t0, r0, {4, 4, 4}},
      {57, false, t0, r0, {8, 8, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.type, c.with_parent));
    std::copy(pm, pm + 12, parent->mtx);
    std::copy(jm, jm + 12, j->mtx);
    j->parent = c.with_parent ? parent : nullptr;
    j->translate = t0;
    j->rotate = Quaternion{r0.x, r0.y, r0.z, 9};
    j->scale = s0;
    j->flags = 0;
    TKV_ObjData v{};
    JObjUpdateFunc(j, c.type, &v);
    EXPECT_EQ((std::vector<float>{j->translate.x, j->translate.y, j->translate.z}),
              (std::vector<float>{c.translate.x, c.translate.y, c.translate.z}));
    EXPECT_EQ((std::vector<float>{j->rotate.x, j->rotate.y, j->rotate.z, j->rotate.w}),
              (std::vector<float>{c.rotate.x, c.rotate.y, c.rotate.z, 9}));
    // Lengths through the estimated reciprocal square root.
    EXPECT_NEAR(j->scale.x, c.scale.x, 1e-5f);
    EXPECT_NEAR(j->scale.y, c.scale.y, 1e-5f);
    EXPECT_NEAR(j->scale.z, c.scale.z, 1e-5f);
    EXPECT_EQ(j->flags, 0u);
  }
  // A rotated joint: its own angles without a parent; none relative to a
  // parent whose matrix equals its own.
  const Vec3 angles{0.25f, -0.5f, 1.0f};
  TKV_MkRotationMtx(&angles, mtx_rows(j->mtx));
  Vec3 expected{};
  TKV_MtxGetRotation(mtx_rows(static_cast<const float*>(j->mtx)), &expected);
  j->parent = nullptr;
  TKV_ObjData v{};
  JObjUpdateFunc(j, 55, &v);
  EXPECT_EQ(bits(&j->rotate.x, 3), bits(&expected.x, 3));
  EXPECT_NEAR(j->rotate.z, 1.0f, 1e-5f);
  std::copy(pm, pm + 12, parent->mtx);
  std::copy(pm, pm + 12, j->mtx);
  j->parent = parent;
  JObjUpdateFunc(j, 55, &v);
  EXPECT_EQ((std::vector<float>{j->rotate.x, j->rotate.y, j->rotate.z}), (std::vector<float>{0, 0, 0}));
}

// Tracks 54 (whole transform) and 57 (scale) read the scale out of the
// joint's matrix in its parent's frame as the animation runs: a mirroring
// matrix puts its sign on all three axes.
TEST(TKV_JObjAnimAll, ScaleDecompositionTracksAnimateFromTheMirroredMatrix) {
  for (std::uint8_t type : {54, 57}) {
    SCOPED_TRACE(type);
    AnimEnv env;
    TKV_JObj* parent = env.joint("parent");
    TKV_JObj* j = env.joint("j");
    link_children(parent, {j});
    const float pm[12] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
    const float jm[12] = {4, 0, 0, 3, 0, 6, 0, 6, 0, 0, -8, 11};
    std::copy(pm, pm + 12, parent->mtx);
    std::copy(jm, jm + 12, j->mtx);
    parent->flags = 0;
    j->flags = 0;
    j->translate = Vec3{-1, -1, -1};
    j->scale = Vec3{-1, -1, -1};
    TKV_JObjAddAnimAll(j, env.anim_joint(env.anim(4.0f, {env.constant(type, 0)})), nullptr, nullptr);
    TKV_JObjReqAnimAll(j, 0.0f);
    TKV_JObjAnimAll(j);
    EXPECT_NEAR(j->scale.x, -2.0f, 2e-6f);
    EXPECT_NEAR(j->scale.y, -3.0f, 3e-6f);
    EXPECT_NEAR(j->scale.z, -4.0f, 4e-6f);
    const Vec3 want_translate = type == 54 ? Vec3{1, 2, 4} : Vec3{-1, -1, -1};
    EXPECT_EQ((std::vector<float>{j->translate.x, j->translate.y, j->translate.z}),
              (std::vector<float>{want_translate.x, want_translate.y, want_translate.z}));
  }
}

TEST(JObjUpdateFunc, RotationXOfAHintedChainIsKeptInItsHint) {
  struct Case {
    std::uint32_t kind;
    bool robj;
    bool found;
    bool asked;
  };
  const Case cases[] = {{0x200000, true, true, true},  {0x600000, true, true, true}, {0x200000, true, false, true},
                        {0x400000, true, true, false}, {0, true, true, false},       {0x200000, false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{:#x} {} {}", c.kind, c.robj, c.found));
    AnimEnv env;
    static TKV_RObj refs, hint;
    static bool found;
    refs = {};
    hint = {};
    found = c.found;
    jobj::TKV_RObjGetByType.fn = [](TKV_RObj* r, std::uint32_t type, std::uint32_t sub) -> TKV_RObj* {
      events().push_back(fmt::format("get {} {:#x} {}", r == &refs, type, sub));
      return found ? &hint : nullptr;
    };
    TKV_JObj* j = env.joint("j");
    j->flags |= c.kind;
    if (c.robj) j->robj = &refs;
    TKV_ObjData v{};
    v.fv = 0.75f;
    JObjUpdateFunc(j, kRotX, &v);
    JObjUpdateFunc(j, kRotY, &v);  // only x goes to the hint
    EXPECT_EQ(j->rotate.x, 0.75f);
    EXPECT_EQ(events(), c.asked ? std::vector<std::string>{"get true 0x40000000 0"} : std::vector<std::string>{});
    EXPECT_EQ(hint.u1.rotate_x, c.asked && c.found ? 0.75f : 0.0f);
    j->robj = nullptr;
  }
}

TEST(JObjUpdateFunc, PathTrackPlacesTheJointOnTheSplineAtTheClampedFraction) {
  AnimEnv env;
  spline::splArcLengthGetParameter.fn = [](const TKV_SplineView& v, float s) { return s * v.totalLength; };
  spline::splGetSplinePoint.fn = [](const TKV_SplineView&, float t, float* out) {
    out[0] = t;
    out[1] = 10 * t;
    out[2] = -t;
    return true;
  };
  TKV_Spline spl{};
  spl.numcv = 1;
  spl.totalLength = 2.0f;
  TKV_JObj* path = env.joint("path");
  path->flags |= JOBJ_SPLINE;
  path->u.spline = &spl;
  TKV_JObj* j = env.joint("j");
  TKV_JObj* kid = env.joint("kid");
  link_children(j, {kid});
  TKV_AObj* a = TKV_AObjAlloc();
  a->jobj = path;
  j->aobj = a;
  struct Case {
    float value, clamped;
    Vec3 at;
  };
  for (const Case& c :
       {Case{1.3f, 1.0f, {2, 20, -2}}, Case{0.25f, 0.25f, {0.5f, 5, -0.5f}}, Case{-0.5f, 0.0f, {0, 0, -0.0f}}}) {
    SCOPED_TRACE(c.value);
    clean({j, kid});
    TKV_ObjData v{};
    v.fv = c.value;
    JObjUpdateFunc(j, kPath, &v);
    EXPECT_EQ(v.fv, c.clamped);
    EXPECT_EQ(bits(&j->translate.x, 3), bits(&c.at.x, 3));
    EXPECT_NE(j->flags & kid->flags & JOBJ_MTX_DIRTY, 0u);
  }
  a->jobj = nullptr;
}

// --- Attaching ---

TEST(TKV_JObjAddAnim, BranchVisibilityCurveMovesToTheFront) {
  AnimEnv env;
  struct Case {
    std::vector<std::uint8_t> types, sorted;
  };
  const Case cases[] = {
      {{kTransX, kBranch, kRotY}, {kBranch, kTransX, kRotY}},
      {{kBranch, kTransX}, {kBranch, kTransX}},
      {{kTransX, kRotY, kBranch, kBranch}, {kBranch, kTransX, kRotY, kBranch}},
      {{kTransX, kRotY}, {kTransX, kRotY}},
  };
  for (const auto& c : cases) {
    std::vector<TKV_FObjDesc*> tracks;
    for (std::uint8_t t : c.types) tracks.push_back(env.constant(t, 1));
    TKV_JObj* j = env.joint("j");
    TKV_JObjAddAnim(j, env.anim_joint(env.anim(1.0f, tracks)), nullptr, nullptr);
    std::vector<std::uint8_t> got;
    for (TKV_FObj* f = j->aobj->fobj; f != nullptr; f = f->next) got.push_back(f->obj_type);
    EXPECT_EQ(got, c.sorted);
  }
  JObjSortAnim(nullptr);
}

TEST(TKV_JObjAddAnim, BranchVisibilityIsAppliedBeforeTheOtherTracks) {
  AnimEnv env;
  static std::vector<std::string> order;
  order.clear();
  TKV_JObjAnimCallBack cb{
      nullptr, [](TKV_JObj* x, std::uint32_t type, float) {
        order.push_back(fmt::format("{} {}", type, (x->flags & JOBJ_HIDDEN) != 0 ? "hidden" : "shown"));
      }};
  TKV_JObjAnimLib.callbacks = &cb;
  TKV_JObj* j = env.joint("j");
  TKV_JObjAddAnim(j,
                  env.anim_joint(env.anim(1.0f, {env.constant(30, 1), env.constant(kBranch, 0), env.constant(31, 2)})),
                  nullptr, nullptr);
  TKV_JObjReqAnim(j, 0.0f);
  TKV_JObjAnimAll(j);
  EXPECT_NE(j->flags & JOBJ_HIDDEN, 0u);
  EXPECT_EQ(order, (std::vector<std::string>{"30 hidden", "31 hidden"}));
  EXPECT_EQ(j->aobj->fobj->obj_type, kBranch);
}

TEST(TKV_JObjAddAnim, ClassicalScaleFollowsTheAnimationAndAChangeMarksTheSubtree) {
  struct Case {
    bool had, wants, clean;
    bool marked;
  };
  // Marked when the bit changes on a clean joint, in either direction.
  const Case cases[] = {{false, true, true, true},   {true, false, true, true},   {true, true, true, false},
                        {false, false, true, false}, {true, false, false, false}, {false, true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.had, c.wants, c.clean));
    AnimEnv env;
    TKV_JObj* j = env.joint("j");
    TKV_JObj* kid = env.joint("kid");
    link_children(j, {kid});
    clean({kid});
    if (c.clean) clean({j});
    if (c.had) j->flags |= JOBJ_CLASSICAL_SCALE;
    TKV_JObjAddAnim(j, env.anim_joint(env.anim(1.0f, {}), c.wants ? 1u : 0u), nullptr, nullptr);
    EXPECT_EQ((j->flags & JOBJ_CLASSICAL_SCALE) != 0, c.wants);
    EXPECT_EQ((kid->flags & JOBJ_MTX_DIRTY) != 0, c.marked);
  }
}

TEST(TKV_JObjAddAnim, ReplacesTheOldAnimationAndPassesTheListsOn) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  env.give_dobjs(j, {"a", "b", "c"});
  TKV_RObj refs{};
  j->robj = &refs;
  jobj::TKV_RObjAddAnimAll.fn = [](TKV_RObj*, TKV_RObjAnimJoint* anim) {
    events().push_back("robj add " + (anim != nullptr ? AnimEnv::name(anim) : "-"));
  };
  TKV_RObjAnimJoint robj_anim{};
  env.joints.names[&robj_anim] = "r";
  _TKV_MatAnim mat2{}, mat1{};
  mat1.next = &mat2;
  env.joints.names[&mat1] = "mat1";
  env.joints.names[&mat2] = "mat2";
  TKV_ShapeAnim shape1{};
  TKV_ShapeAnimDObj sad1{nullptr, &shape1};
  env.joints.names[&shape1] = "shape1";
  TKV_MatAnimJoint man{nullptr, nullptr, &mat1};
  TKV_ShapeAnimJoint san{nullptr, nullptr, &sad1};
  TKV_AnimJoint* an = env.anim_joint(env.anim(3.0f, {env.constant(kTransX, 1)}));
  an->robj_anim = &robj_anim;
  TKV_JObjAddAnim(j, an, &man, &san);
  TKV_AObj* first = j->aobj;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->end_frame, 3.0f);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 1u);
  EXPECT_EQ(events(), (std::vector<std::string>{"robj add r", "pobj add pa shape1", "mobj add ma mat1", "pobj add pb -",
                                                "mobj add mb mat2", "pobj add pc -", "mobj add mc -"}));
  events().clear();
  TKV_JObjAddAnim(j, env.anim_joint(env.anim(5.0f, {})), nullptr, nullptr);
  EXPECT_EQ(j->aobj->end_frame, 5.0f);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 1u);  // the old one went back
  EXPECT_EQ(events()[0], "robj add -");
  events().clear();
  // No joint animation: the joint's own is kept, the display objects get
  // theirs.
  TKV_AObj* kept = j->aobj;
  TKV_JObjAddAnim(j, nullptr, &man, nullptr);
  EXPECT_EQ(j->aobj, kept);
  EXPECT_EQ(events(), (std::vector<std::string>{"pobj add pa -", "mobj add ma mat1", "pobj add pb -",
                                                "mobj add mb mat2", "pobj add pc -", "mobj add mc -"}));
  events().clear();
  j->flags |= JOBJ_SPLINE;  // a path joint has no display list
  TKV_JObjAddAnim(j, nullptr, &man, &san);
  TKV_JObjAddAnim(nullptr, an, &man, &san);
  EXPECT_TRUE(events().empty());
  j->flags &= ~JOBJ_SPLINE;
  j->robj = nullptr;
}

TEST(TKV_JObjAddAnimAll, DescriptionTreesRunAlongsideTheJointsAndRunOut) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* a = env.joint("a");
  TKV_JObj* b = env.joint("b");
  TKV_JObj* c = env.joint("c");
  TKV_JObj* a1 = env.joint("a1");
  TKV_JObj* inst = env.joint("inst");
  TKV_JObj* referenced = env.joint("referenced");
  link_children(root, {a, b, c, inst});
  link_children(a, {a1});
  inst->flags |= JOBJ_INSTANCE;
  inst->child = referenced;
  // Animation descriptions for root, a, a1 and b only: c and inst get none.
  TKV_AnimJoint* ar = env.anim_joint(env.anim(1.0f, {}));
  TKV_AnimJoint* aa = env.anim_joint(env.anim(2.0f, {}));
  TKV_AnimJoint* ab = env.anim_joint(env.anim(3.0f, {}));
  TKV_AnimJoint* aa1 = env.anim_joint(env.anim(4.0f, {}));
  ar->child = aa;
  aa->next = ab;
  aa->child = aa1;
  // Material descriptions for root and the second child (b).
  env.give_dobjs(b, {"b"});
  env.give_dobjs(c, {"c"});
  env.give_dobjs(referenced, {"r"});
  _TKV_MatAnim mat_b{};
  env.joints.names[&mat_b] = "mat_b";
  TKV_MatAnimJoint mb{nullptr, nullptr, &mat_b};
  TKV_MatAnimJoint ma{nullptr, &mb, nullptr};
  TKV_MatAnimJoint mr{&ma, nullptr, nullptr};
  TKV_JObjAddAnimAll(root, ar, &mr, nullptr);
  auto end_of = [](TKV_JObj* j) { return j->aobj != nullptr ? j->aobj->end_frame : -1.0f; };
  EXPECT_EQ(
      (std::vector<float>{end_of(root), end_of(a), end_of(a1), end_of(b), end_of(c), end_of(inst), end_of(referenced)}),
      (std::vector<float>{1, 2, 4, 3, -1, -1, -1}));
  EXPECT_EQ(events(),
            (std::vector<std::string>{"pobj add pb -", "mobj add mb mat_b", "pobj add pc -", "mobj add mc -"}));
  TKV_JObjAddAnimAll(nullptr, ar, &mr, nullptr);
}

// --- Requests and removal ---

TEST(TKV_JObjReqAnimAllByFlags, MaskGoesToEveryKindAndBitZeroToTheJoints) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* kid = env.joint("kid");
  TKV_JObj* inst = env.joint("inst");
  TKV_JObj* referenced = env.joint("referenced");
  link_children(root, {kid, inst});
  inst->flags |= JOBJ_INSTANCE;
  inst->child = referenced;
  env.give_dobjs(root, {"a"});
  TKV_RObj refs{};
  jobj::TKV_RObjReqAnimAllByFlags.fn = [](TKV_RObj*, float frame, std::uint32_t flags) {
    events().push_back(fmt::format("robj req {} {:#x}", frame, flags));
  };
  for (TKV_JObj* j : {root, kid, inst, referenced})
    TKV_JObjAddAnim(j, env.anim_joint(env.anim(9.0f, {})), nullptr, nullptr);
  kid->robj = &refs;  // after attaching: reference animations are not attached here
  events().clear();
  TKV_JObjReqAnimAllByFlags(root, 0, 3.0f);
  EXPECT_EQ(events(), (std::vector<std::string>{"pobj req pa 3 0x0", "mobj req ma 3 0x0", "robj req 3 0x0"}));
  for (TKV_JObj* j : {root, kid, inst}) EXPECT_EQ(j->aobj->flags & AOBJ_STOPPED, AOBJ_STOPPED);
  events().clear();
  TKV_JObjReqAnimAllByFlags(root, JOBJ_ANIM | 0x10, 2.5f);
  EXPECT_EQ(events(), (std::vector<std::string>{"pobj req pa 2.5 0x11", "mobj req ma 2.5 0x11", "robj req 2.5 0x11"}));
  for (TKV_JObj* j : {root, kid, inst}) {
    EXPECT_EQ(j->aobj->flags & (AOBJ_STOPPED | AOBJ_JUST_SET), AOBJ_JUST_SET);
    EXPECT_EQ(j->aobj->curr_frame, 2.5f);
  }
  EXPECT_EQ(referenced->aobj->flags & AOBJ_STOPPED, AOBJ_STOPPED);  // not below an instance
  events().clear();
  TKV_JObjReqAnim(root, 1.0f);  // one joint, every kind
  EXPECT_EQ(events(), (std::vector<std::string>{"pobj req pa 1 0x7ff", "mobj req ma 1 0x7ff"}));
  EXPECT_EQ(root->aobj->curr_frame, 1.0f);
  EXPECT_EQ(kid->aobj->curr_frame, 2.5f);
  TKV_JObjReqAnimAll(nullptr, 1.0f);
  kid->robj = nullptr;
}

TEST(TKV_JObjRemoveAnimAllByFlags, RemovesByKindDownTheTree) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* kid = env.joint("kid");
  TKV_JObj* inst = env.joint("inst");
  TKV_JObj* referenced = env.joint("referenced");
  link_children(root, {kid, inst});
  inst->flags |= JOBJ_INSTANCE;
  inst->child = referenced;
  env.give_dobjs(kid, {"k"});
  TKV_RObj refs{};
  jobj::TKV_RObjRemoveAnimAllByFlags.fn = [](TKV_RObj*, std::uint32_t flags) {
    events().push_back(fmt::format("robj remove {:#x}", flags));
  };
  for (TKV_JObj* j : {root, kid, inst, referenced})
    TKV_JObjAddAnim(j, env.anim_joint(env.anim(9.0f, {})), nullptr, nullptr);
  root->robj = &refs;  // after attaching: reference animations are not attached here
  events().clear();
  env.dobjs.front().aobj = TKV_AObjAlloc();
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 5u);
  TKV_JObjRemoveAnimAllByFlags(root, 0x4);  // materials only
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 5u);
  EXPECT_EQ(events(), (std::vector<std::string>{"robj remove 0x4", "pobj remove pk 0x4", "mobj remove mk 0x4"}));
  events().clear();
  TKV_JObjRemoveAnimAllByFlags(root, JOBJ_ANIM);
  for (TKV_JObj* j : {root, kid, inst}) EXPECT_EQ(j->aobj, nullptr);
  EXPECT_NE(referenced->aobj, nullptr);
  EXPECT_NE(env.dobjs.front().aobj, nullptr);  // display objects' own: bit 1
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 2u);
  TKV_JObjRemoveAnimAll(root);
  EXPECT_EQ(env.dobjs.front().aobj, nullptr);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 1u);
  TKV_JObjRemoveAnimAll(nullptr);
  root->robj = nullptr;
}

TEST(TKV_JObjRemoveAnim, OneJointEverything) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* kid = env.joint("kid");
  link_children(root, {kid});
  env.give_dobjs(root, {"a", "b"});
  TKV_RObj refs{};
  jobj::TKV_RObjRemoveAnimAllByFlags.fn = [](TKV_RObj*, std::uint32_t flags) {
    events().push_back(fmt::format("robj remove {:#x}", flags));
  };
  for (TKV_JObj* j : {root, kid}) TKV_JObjAddAnim(j, env.anim_joint(env.anim(9.0f, {})), nullptr, nullptr);
  root->robj = &refs;  // after attaching: reference animations are not attached here
  events().clear();
  env.dobjs[1].aobj = TKV_AObjAlloc();
  TKV_JObjRemoveAnim(root);
  EXPECT_EQ(root->aobj, nullptr);
  EXPECT_EQ(env.dobjs[1].aobj, nullptr);
  EXPECT_NE(kid->aobj, nullptr);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 1u);
  EXPECT_EQ(events(), (std::vector<std::string>{"pobj remove pa 0x7ff", "mobj remove ma 0x7ff", "pobj remove pb 0x7ff",
                                                "mobj remove mb 0x7ff", "robj remove 0x7ff"}));
  TKV_JObjRemoveAnim(nullptr);
  root->robj = nullptr;
}

// --- The walker and the tree queries ---

std::vector<std::string>& walked() {
  static std::vector<std::string> list;
  return list;
}

TEST(TKV_JObjWalkTree, RootThenFirstChildrenAndLaterSiblingsDepthFirst) {
  AnimEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* a = env.joint("a");
  TKV_JObj* a1 = env.joint("a1");
  TKV_JObj* a2 = env.joint("a2");
  TKV_JObj* b = env.joint("b");
  TKV_JObj* inst = env.joint("inst");
  TKV_JObj* referenced = env.joint("referenced");
  link_children(root, {a, b, inst});
  link_children(a, {a1, a2});
  inst->flags |= JOBJ_INSTANCE;
  inst->child = referenced;
  walked().clear();
  int arg = 0;
  TKV_JObjWalkTree(
      root,
      [](TKV_JObj* j, void* p, std::uint32_t type) {
        ++*static_cast<int*>(p);
        walked().push_back(fmt::format("{} {}", AnimEnv::name(j), type));
      },
      &arg);
  EXPECT_EQ(walked(), (std::vector<std::string>{"root 0", "a 1", "a1 1", "a2 2", "b 2", "inst 2"}));
  EXPECT_EQ(arg, 6);
  TKV_JObjWalkTree(a, nullptr, nullptr);  // no function: only the walk
  TKV_JObjWalkTree(nullptr, nullptr, nullptr);
  a2->parent = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_JObjWalkTree(root, nullptr, nullptr); }), "jobj.c:174: jobj->parent");
  a2->parent = a;
}

TEST(TKV_JObjTreeAnim, PreOrderWalkFromTheJointClimbsPastItsSubtree) {
  // root { a { a1 }, inst (instance of x), s }, and a second root r2 after
  // root.
  TKV_JObj root{}, a{}, a1{}, inst{}, x{}, s{}, r2{};
  link_children(&root, {&a, &inst, &s});
  link_children(&a, {&a1});
  inst.flags = JOBJ_INSTANCE;
  inst.child = &x;
  x.parent = &inst;
  root.next = &r2;
  TKV_AObj running{}, stopped{}, wrapped{};
  stopped.flags = AOBJ_STOPPED;
  wrapped.flags = AOBJ_STOPPED | AOBJ_WRAPPED;
  struct Case {
    const char* what;
    TKV_JObj* start;
    TKV_JObj* holder;
    TKV_AObj* aobj;
    bool running, flagged;
  };
  const Case cases[] = {
      {"on the joint", &root, &root, &running, true, false},
      {"deep in the subtree", &root, &a1, &running, true, false},
      {"stopped", &root, &a1, &stopped, false, false},
      {"stopped and wrapped", &root, &a1, &wrapped, false, true},
      {"on the instance itself", &root, &inst, &running, true, false},
      {"inside the instance's tree", &root, &x, &running, false, false},
      {"on a sibling after an instance", &root, &s, &running, false, false},
      {"after the subtree, from a leaf", &a1, &inst, &running, true, false},
      {"on the root's next sibling, past the instance", &a1, &r2, &wrapped, false, true},
      {"before the joint", &a, &root, &running, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.holder->aobj = c.aobj;
    EXPECT_EQ(TKV_JObjTreeAnimRunning(c.start), c.running);
    EXPECT_EQ(TKV_JObjTreeAnimFlagged(c.start), c.flagged);
    c.holder->aobj = nullptr;
  }
  // Without the instance flag the walk enters its child and reaches the
  // sibling after it.
  inst.flags = 0;
  s.aobj = &running;
  EXPECT_TRUE(TKV_JObjTreeAnimRunning(&a1));
  EXPECT_FALSE(TKV_JObjTreeAnimRunning(nullptr));
  EXPECT_FALSE(TKV_JObjTreeAnimFlagged(nullptr));
}

// --- Stops ---

TEST(JObjAnimStops, StopTextsAsWorded) {
  AnimEnv env;
  TKV_JObj* j = env.joint("j");
  TKV_JObj* path = env.joint("path");
  path->flags |= JOBJ_SPLINE;
  TKV_AObj a{};
  TKV_ObjData v{};
  struct Case {
    std::function<void()> run;
    const char* text;
  };
  const Case cases[] = {
      {[&] {
         j->flags |= JOBJ_USE_QUATERNION;
         JObjUpdateFunc(j, kRotY, &v);
       },
       "jobj.h: !(jobj->flags & JOBJ_USE_QUATERNION)"},
      {[&] { JObjUpdateFunc(j, kPath, &v); }, "jobj.c:0x24B jobj->aobj"},
      {[&] {
         j->aobj = &a;
         JObjUpdateFunc(j, kPath, &v);
       },
       "jobj.c:0x24D jp"},
      {[&] {
         j->aobj = &a;
         a.jobj = path;
         JObjUpdateFunc(j, kPath, &v);
       },
       "jobj.c:0x24E jp->u.spline"},
  };
  for (bool lenient : {false, true}) {
    // No lenient path: these stop inside the render pass too.
    StubSwitchScope boot(StubSwitch::boot, lenient), render(StubSwitch::render, lenient);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      j->flags = 0;
      j->aobj = nullptr;
      j->robj = nullptr;
      a.jobj = nullptr;
      EXPECT_EQ(panic_text(c.run), c.text);
    }
  }
}

}  // namespace

namespace {

// The joints reach the reference-object unit's own bodies.
TEST(JObjAnim, ReferenceObjectCallsReachTheirUnit) {
  EXPECT_EQ(jobj::TKV_RObjAnimAll.body, &::TKV_RObjAnimAll);
  EXPECT_EQ(jobj::TKV_RObjGetByType.body, &::TKV_RObjGetByType);
  EXPECT_EQ(jobj::TKV_RObjAddAnimAll.body, &::TKV_RObjAddAnimAll);
  EXPECT_EQ(jobj::TKV_RObjReqAnimAllByFlags.body, &::TKV_RObjReqAnimAllByFlags);
  EXPECT_EQ(jobj::TKV_RObjRemoveAnimAllByFlags.body, &::TKV_RObjRemoveAnimAllByFlags);
  TKV_RObj none{};
  EXPECT_EQ(jobj::TKV_RObjGetByType(&none, ROBJ_IKHINT_TYPE, 0), nullptr);  // runs the body, no stop
}

}  // namespace
