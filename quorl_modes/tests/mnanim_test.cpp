// The menus' frame-window steps against a joint whose animation the test
// drives: a restart sets the frame, a step adds the rate.
#include "quorl_modes/src/tu/mnanim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using mnanim::FrameWindow;
using quorl_types::gen::TKV_MObj;
using quorl_types::gen::TKV_TObj;
using namespace quorl_modes_test;

struct Anim : Forwarders {
  static inline TKV_AObj aobj{};
  static inline float rate = 1.0f;
  static inline std::vector<std::string> ops;
  TKV_JObj joint{};

  Anim() {
    aobj = {};
    rate = 1.0f;
    ops.clear();
    joint.aobj = &aobj;
    mnanim::TKV_JObjReqAnimAll_override.fn = [](TKV_JObj* j, float f) {
      j->aobj->curr_frame = f;
      ops.push_back("req " + std::to_string(f));
    };
    mnanim::TKV_JObjAnimAll_override.fn = [](TKV_JObj* j) {
      j->aobj->curr_frame += rate;
      ops.push_back("anim");
    };
    mnanim::TKV_JObjReqAnim_override.fn = [](TKV_JObj* j, float f) {
      j->aobj->curr_frame = f;
      ops.push_back("req1 " + std::to_string(f));
    };
    mnanim::TKV_JObjAnim_override.fn = [](TKV_JObj* j) {
      j->aobj->curr_frame += rate;
      ops.push_back("anim1");
    };
    mnanim::TKV_ForeachAnim_override.fn = [](void*, std::uint32_t type, std::uint32_t kinds, void*,
                                             std::uint32_t format, std::uint32_t arg) {
      ops.push_back("stop " + std::to_string(type) + " " + std::to_string(kinds) + " " + std::to_string(format) + " " +
                    std::to_string(arg));
    };
  }
  ~Anim() override {
    mnanim::TKV_JObjReqAnimAll_override.fn = nullptr;
    mnanim::TKV_JObjAnimAll_override.fn = nullptr;
    mnanim::TKV_JObjReqAnim_override.fn = nullptr;
    mnanim::TKV_JObjAnim_override.fn = nullptr;
    mnanim::TKV_ForeachAnim_override.fn = nullptr;
  }
};

struct WindowCase {
  const char* what;
  FrameWindow window;
  float frame;
  float rate;
  float result;
  std::vector<std::string> ops;
};

TEST_F(Anim, TreeWindowSteps) {
  const WindowCase cases[] = {
      {"hold: already at the end", {0, 10, -0.1f}, 10, 1, 10, {}},
      {"hold: inside", {0, 10, -0.1f}, 4, 1, 5, {"anim"}},
      {"hold: past the end after the step", {0, 10, -0.1f}, 9.5f, 1, 10, {"anim", "req 10.000000", "anim"}},
      {"hold: before the start", {5, 10, -0.1f}, 3, 1, 6, {"req 5.000000", "anim"}},
      {"loop: wraps", {0, 60, 20}, 59.5f, 1, 20.5f, {"anim", "req 20.500000", "anim"}},
      {"loop: inside", {0, 60, 20}, 30, 1, 31, {"anim"}},
      {"almost the hold value loops",
       {0, 10, -0.10001f},
       9.5f,
       1,
       10.5f - 10 - 0.10001f,
       {"anim", "req 0.399990", "anim"}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.what);
    ops.clear();
    aobj.curr_frame = c.frame;
    rate = c.rate;
    EXPECT_EQ(mnanim::mn_8022ED6C(&joint, &c.window), c.result);
    EXPECT_EQ(ops, c.ops);
  }
}

TEST_F(Anim, NaNFrameCountsAsOutside) {
  aobj.curr_frame = std::nanf("");
  const FrameWindow w{2, 10, -0.1f};
  EXPECT_EQ(mnanim::mn_8022ED6C(&joint, &w), 3.0f);
  EXPECT_EQ(ops, (std::vector<std::string>{"req 2.000000", "anim"}));
}

TEST_F(Anim, StoppingAndSingleJointForms) {
  aobj.curr_frame = 59.5f;
  const FrameWindow w{0, 60, 20};
  EXPECT_EQ(mnanim::mn_8022EC18(&joint, &w, 0x20), 20.5f);
  EXPECT_EQ(ops, (std::vector<std::string>{"anim", "req 20.500000", "stop 6 32 7 255", "anim"}));
  ops.clear();
  aobj.curr_frame = -5;
  EXPECT_EQ(mnanim::mn_8022EE84(&joint, &w, 1), 1.0f);
  EXPECT_EQ(ops, (std::vector<std::string>{"req1 0.000000", "stop 6 1 7 255", "anim1"}));
  ops.clear();
  aobj.curr_frame = 1;
  EXPECT_EQ(mnanim::mn_8022EFD8(&joint, &w), 2.0f);
  EXPECT_EQ(ops, (std::vector<std::string>{"anim1"}));
}

TEST_F(Anim, FrameQueryLooksAtMaterialsThenChildren) {
  TKV_JObj bare{};
  EXPECT_EQ(mnanim::mn_8022F298(&bare), -1.0f);
  // Nothing anywhere: restart at 0 and advance once.
  mnanim::TKV_JObjReqAnimAll_override.fn = [](TKV_JObj*, float f) { ops.push_back("req " + std::to_string(f)); };
  mnanim::TKV_JObjAnimAll_override.fn = [](TKV_JObj*) { ops.push_back("anim"); };
  const FrameWindow w{0, 10, -0.1f};
  EXPECT_EQ(mnanim::mn_8022ED6C(&bare, &w), -1.0f);
  EXPECT_EQ(ops, (std::vector<std::string>{"req 0.000000", "anim"}));

  TKV_AObj tex_anim{};
  tex_anim.curr_frame = 7;
  TKV_TObj tobj{};
  tobj.aobj = &tex_anim;
  TKV_MObj mobj{};
  mobj.tobj = &tobj;
  TKV_DObj dobj{};
  dobj.mobj = &mobj;
  TKV_JObj child_a{}, child_b{};
  child_b.u.dobj = &dobj;
  child_a.next = &child_b;
  TKV_JObj root{};
  root.child = &child_a;
  EXPECT_EQ(mnanim::mn_8022F298(&root), 7.0f);
  TKV_AObj mat_anim{};
  mat_anim.curr_frame = 3;
  mobj.aobj = &mat_anim;
  EXPECT_EQ(mnanim::mn_8022F298(&root), 3.0f);
  root.flags = JOBJ_INSTANCE;
  EXPECT_EQ(mnanim::mn_8022F298(&root), -1.0f);
}

TEST_F(Forwarders, TrackStoppingByType) {
  static std::vector<TKV_FObj*> stopped;
  stopped.clear();
  mnanim::TKV_FObjStopAnim_override.fn = [](TKV_FObj* f, void*, void*, float) { stopped.push_back(f); };
  TKV_FObj a{}, b{}, c{};
  a.obj_type = 1;
  b.obj_type = 2;
  c.obj_type = 1;
  a.next = &b;
  b.next = &c;
  TKV_AObj aobj{};
  aobj.fobj = &a;
  mnanim::mn_StopFObjByTrack(&aobj, nullptr, 1);
  EXPECT_EQ(stopped, (std::vector<TKV_FObj*>{&a, &c}));
  stopped.clear();
  mnanim::mn_StopFObjByTrack(&aobj, nullptr, 255);
  EXPECT_EQ(stopped.size(), 3u);
  mnanim::TKV_FObjStopAnim_override.fn = nullptr;
  // Without the slot the stop goes by name with four words.
  quorl_link_abi::set_resolver(quorl_link_abi::Resolver::fallback, resolver<1>);
  mnanim::mn_StopFObjByTrack(&aobj, &aobj, 2);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].name, "TKV_FObjStopAnim");
  EXPECT_EQ(calls()[0].words, (std::vector<std::uint64_t>{reinterpret_cast<std::uintptr_t>(&b),
                                                          reinterpret_cast<std::uintptr_t>(&aobj), 0, 0}));
  calls().clear();
  mnanim::mn_8022F3D8(&aobj, 4, 0x10);
  EXPECT_EQ(calls()[0].name, "TKV_ForeachAnim");
  EXPECT_EQ(calls()[0].words[1], 6u);
  EXPECT_EQ(calls()[0].words[2], 0x10u);
  EXPECT_EQ(calls()[0].words[3], reinterpret_cast<std::uintptr_t>(&mnanim::mn_StopFObjByTrack));
  EXPECT_EQ(calls()[0].words[5], 4u);
}

}  // namespace
