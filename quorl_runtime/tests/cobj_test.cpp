#include "quorl_runtime/src/tu/cobj.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "quorl_core/src/console_math.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/tests/cobj_env.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/gx_record.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "tests/fixtures/curve_writer.hpp"

namespace {

using namespace quorl_runtime_test;
namespace fx = quorl::fixtures;
namespace view = quorl_runtime::view;
using Calls = std::vector<std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDegToRad = 0.017453292f;
constexpr std::uint32_t kDirtyBits = COBJ_VIEW_DIRTY | COBJ_INV_STALE;

std::string vec(const Vec3& v) { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }

// The projection call for a matrix the matrix library builds.
std::string projection_call(const std::function<void(float (*)[4])>& build, int type) {
  Mtx44 m{};
  build(m);
  return fmt::format("GXSetProjection({}, {})", GxRecord::matrix44(m), type);
}

// A camera environment with a recording graphics sink.
struct CamEnv : CObjEnv {
  PointDescs points;
  GxRecord gx;

  TKV_CObj* load(std::uint16_t type, std::initializer_list<float> params, std::int16_t left = 0,
                 std::int16_t right = 640, std::int16_t top = 0, std::int16_t bottom = 480) {
    TKV_CObjDesc d = camera_desc(points, type, params, left, right, top, bottom);
    return TKV_CObjLoadDesc(&d);
  }
};

// --- Loading ---

TEST(TKV_CObjLoadDesc, PerspectiveCameraTakesTheDescriptionAndFollowsTheViewScale) {
  CObjEnv env;
  PointDescs p;
  env.scale = 1.4611872f;
  TKV_CObjDesc d = camera_desc(p, PROJ_PERSPECTIVE, {45.0f, 1.3333334f}, 10, 630, 20, 460);
  d.common.flags = 0x10;
  d.common.roll = 0.5f;
  TKV_CObj* c = TKV_CObjLoadDesc(&d);
  EXPECT_EQ(env.calls, (Calls{"new tkv_cobj"}));
  // The description's word replaces the flags; the new roll dirties the view.
  EXPECT_EQ(c->flags, 0x10u | kDirtyBits);
  EXPECT_EQ(c->viewport.left, 10.0f);
  EXPECT_EQ(c->viewport.right, 630.0f);
  EXPECT_EQ(c->viewport.top, 20.0f);
  EXPECT_EQ(c->viewport.bottom, 460.0f);
  EXPECT_EQ(c->scissor.right, 630);
  EXPECT_EQ(c->scissor.bottom, 460);
  EXPECT_EQ(vec(c->eyepos->pos), "(0, 0, 10)");
  EXPECT_EQ(c->eyepos->flags & (WOBJ_PATH_PENDING | WOBJ_MOVED), WOBJ_MOVED);
  EXPECT_EQ(c->interest->flags & (WOBJ_PATH_PENDING | WOBJ_MOVED), WOBJ_MOVED);
  EXPECT_EQ(env.robj_calls, (Calls{"remove all", "load", "resolve", "remove all", "load", "resolve"}));
  EXPECT_EQ(c->u.roll, 0.5f);
  EXPECT_EQ(c->near, 1.0f);
  EXPECT_EQ(c->far, 100.0f);
  EXPECT_EQ(c->projection_type, PROJ_PERSPECTIVE);
  EXPECT_EQ(c->projection_param.perspective.fov, 45.0f);
  EXPECT_EQ(c->view_auto, 1);
  EXPECT_EQ(c->projection_param.perspective.aspect, 1.9482497f);
  EXPECT_EQ(TKV_CObjGetAspect(c), 1.9482497f);
  EXPECT_EQ(TKV_CObjGetAuthoredAspect(c), 1.3333334f);
  // The effective aspect follows the view at every use.
  env.scale = 1.0f;
  float fov = 0;
  float aspect = 0;
  TKV_CObjGetPerspective(c, &fov, &aspect);
  EXPECT_EQ(fov, 45.0f);
  EXPECT_EQ(aspect, 1.3333334f);
}

TEST(TKV_CObjLoadDesc, RollOfZeroLeavesTheViewToTheMovedPoints) {
  CObjEnv env;
  PointDescs p;
  TKV_CObjDesc d = camera_desc(p, PROJ_PERSPECTIVE, {45.0f, 1.0f});
  TKV_CObj* c = TKV_CObjLoadDesc(&d);
  EXPECT_EQ(c->flags, 0u);
  TKV_CObjSetupViewingMtx(c);
  EXPECT_EQ(c->flags, COBJ_INV_STALE);
  EXPECT_EQ(c->eyepos->flags & WOBJ_MOVED, 0u);
}

TEST(TKV_CObjLoadDesc, WidescreenCorrectionWidensPerspectiveCamerasWhileEnabled) {
  CObjEnv env;
  PointDescs p;
  TKV_CObjDesc d = camera_desc(p, PROJ_PERSPECTIVE, {45.0f, 1.25f});
  view::wide_aspect_numerator.set(16.0f);
  view::wide_aspect_denominator.set(12.0f);
  EXPECT_EQ(TKV_CObjGetAspect(TKV_CObjLoadDesc(&d)), 1.25f);
  view::wide_aspect_enabled.set(true);
  TKV_CObj* c = TKV_CObjLoadDesc(&d);
  const float widened = 1.25f * (16.0f / 12.0f);
  EXPECT_EQ(TKV_CObjGetAspect(c), widened);
  EXPECT_EQ(TKV_CObjGetAuthoredAspect(c), widened);
  TKV_CObjDesc f = camera_desc(p, PROJ_FRUSTUM, {1, -1, -2, 2});
  EXPECT_EQ(TKV_CObjLoadDesc(&f)->projection_param.frustum.right, 2.0f);
  view::wide_aspect_enabled.set(false);
  view::wide_aspect_numerator.set(0.0f);
  view::wide_aspect_denominator.set(0.0f);
}

TEST(TKV_CObjLoadDesc, FrustumAndOrthographicCopyTheirBoundsAndOtherTypesStop) {
  CObjEnv env;
  PointDescs p;
  for (std::uint16_t type : {PROJ_FRUSTUM, PROJ_ORTHO}) {
    TKV_CObjDesc d = camera_desc(p, type, {2, -2, -3, 3});
    TKV_CObj* c = TKV_CObjLoadDesc(&d);
    EXPECT_EQ(c->projection_type, type);
    const auto& b = c->projection_param.frustum;
    EXPECT_EQ(fmt::format("{} {} {} {}", b.top, b.bottom, b.left, b.right), "2 -2 -3 3");
    EXPECT_EQ(c->view_auto, 0);
    EXPECT_EQ(TKV_CObjGetAspect(c), 0.0f);
    EXPECT_EQ(TKV_CObjGetAuthoredAspect(c), 0.0f);
  }
  CaptureReports reports;
  for (std::uint16_t type : {0, 4, 65535}) {
    TKV_CObjDesc d = camera_desc(p, type, {});
    EXPECT_EQ(panic_text([&] { TKV_CObjLoadDesc(&d); }), "OSPanic: cobj.c:2000: ");
  }
  EXPECT_NE(captured_reports().find("assertion \"cobj\" failed"), std::string::npos);
}

TEST(TKV_CObjLoadDesc, UpVectorFormStoresTheUnitUpVector) {
  CObjEnv env;
  PointDescs p;
  TKV_CObjDesc d = camera_desc(p, PROJ_PERSPECTIVE, {45.0f, 1.0f});
  d.common.flags = COBJ_UP_VECTOR;
  TKV_CObj* c = TKV_CObjLoadDesc(&d);
  // Normalised as the console does: its reciprocal square root is a hair low.
  EXPECT_EQ(vec(c->u.up), "(0, 0.99999994, 0)");
  EXPECT_EQ(c->flags, COBJ_UP_VECTOR | kDirtyBits);
  gen::Vec up{3.0f, 4.0f, 0.0f};
  d.common.up_vector = &up;
  c = TKV_CObjLoadDesc(&d);
  Vec3 want;
  const Vec3 raw{3.0f, 4.0f, 0.0f};
  PSVECNormalize(&raw, &want);
  EXPECT_EQ(vec(c->u.up), vec(want));
  Vec3 got;
  EXPECT_EQ(TKV_CObjGetUpVector(c, &got), 0);
  EXPECT_EQ(vec(got), vec(want));
}

TEST(TKV_CObjLoadDesc, NamedClassesAndTheDefaultClass) {
  CObjEnv env;
  CaptureReports reports;
  PointDescs p;
  TKV_CObjDesc d = camera_desc(p, PROJ_FRUSTUM, {1, -1, -1, 1});
  TKV_CObjDesc* none = nullptr;
  EXPECT_EQ(TKV_CObjLoadDesc(none), nullptr);
  TKV_CObjAlloc();  // the class is set up on first use
  TKV_CObjInfo derived = tkvCObj;
  char name[] = "derived";
  derived.parent.head.class_name = reinterpret_cast<std::uint8_t*>(name);
  char named[] = "my_camera";
  d.common.class_name = reinterpret_cast<std::uint8_t*>(named);
  env.calls.clear();
  TKV_CObjLoadDesc(&d);
  env.named = &derived.parent;
  TKV_CObj* c = TKV_CObjLoadDesc(&d);
  EXPECT_EQ(env.calls, (Calls{"search my_camera", "new tkv_cobj", "search my_camera", "new derived"}));
  EXPECT_EQ(c->parent.parent.class_info, &derived.parent);
  d.common.class_name = nullptr;
  env.calls.clear();
  TKV_CObjLib.default_class = &derived;
  TKV_CObjLoadDesc(&d);
  EXPECT_EQ(env.calls, (Calls{"new derived"}));
  env.fail_new = true;
  EXPECT_EQ(panic_text([&] { TKV_CObjLoadDesc(&d); }), "OSPanic: cobj.c:1954: ");
  d.common.class_name = reinterpret_cast<std::uint8_t*>(named);
  EXPECT_EQ(panic_text([&] { TKV_CObjLoadDesc(&d); }), "OSPanic: cobj.c:2039: ");
}

TEST(TKV_CObjInit, LoadsIntoAnExistingCamera) {
  CObjEnv env;
  PointDescs p;
  TKV_CObj* c = TKV_CObjAlloc();
  TKV_CObjDesc d = camera_desc(p, PROJ_ORTHO, {4, -4, -5, 5});
  TKV_CObjInit(c, nullptr);
  TKV_CObjInit(nullptr, &d);
  EXPECT_EQ(c->projection_type, 0);
  TKV_CObjInit(c, &d);
  EXPECT_EQ(c->projection_type, PROJ_ORTHO);
  EXPECT_EQ(c->projection_param.ortho.right, 5.0f);
}

// --- The class ---

TEST(CObjInit, NewCameraHasDirtyMatricesAndItsOwnPoints) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  EXPECT_EQ(c->flags, kDirtyBits);
  EXPECT_EQ(env.wobj_name(c->eyepos), "w0");
  EXPECT_EQ(env.wobj_name(c->interest), "w1");
  EXPECT_EQ(c->view_auto, 0);
  EXPECT_EQ(c->view_authored_aspect, 0.0f);
  // A parent that refuses is answered as it is, before anything else.
  CObjEnv::base_class.init = reinterpret_cast<void*>(+[](gen::_TKV_Class*) { return -3; });
  std::uint64_t block[32]{};
  EXPECT_EQ(CObjInit(reinterpret_cast<gen::_TKV_Class*>(block)), -3);
  EXPECT_EQ(env.wobjs.size(), 2u);
  CObjEnv::base_class.init = nullptr;
}

TEST(CObjRelease, DropsThePointsAndReturnsTheInverse) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  CObjRelease(&c->parent.parent);
  EXPECT_EQ(env.calls, (Calls{"new tkv_cobj", "unref w0", "unref w1"}));
  TKV_CObjGetInvViewingMtxPtrDirect(c);
  env.calls.clear();
  CObjEnv::base_class.release =
      reinterpret_cast<void*>(+[](gen::_TKV_Class*) { CObjEnv::active->calls.push_back("base"); });
  CObjRelease(&c->parent.parent);
  EXPECT_EQ(env.calls, (Calls{"unref w0", "unref w1", "mtx free", "base"}));
  EXPECT_EQ(c->proj_mtx, nullptr);
  CObjEnv::base_class.release = nullptr;
}

TEST(CObjAmnesia, ForgetsTheDefaultClassOrTheCurrentCamera) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  TKV_CObjInfo derived = tkvCObj;
  TKV_CObjLib = {&derived, c};
  CObjAmnesia(&derived.parent);
  EXPECT_EQ(TKV_CObjLib.default_class, nullptr);
  EXPECT_EQ(TKV_CObjGetCurrent(), c);
  CObjAmnesia(&tkvCObj.parent);
  EXPECT_EQ(TKV_CObjGetCurrent(), nullptr);
}

// --- Accessors ---

TEST(CObjAccessors, NullCameraStopsWithTheAccessorsLine) {
  CObjEnv env;
  CaptureReports reports;
  Vec3 v{};
  struct Case {
    const char* name;
    std::function<void()> call;
    int line;
  };
  const Case cases[] = {
      {"interest wobj", [] { TKV_CObjGetInterestWObj(nullptr); }, 661},
      {"eye wobj", [] { TKV_CObjGetEyePositionWObj(nullptr); }, 685},
      {"get interest", [&] { TKV_CObjGetInterest(nullptr, &v); }, 709},
      {"set interest", [&] { TKV_CObjSetInterest(nullptr, &v); }, 721},
      {"get eye", [&] { TKV_CObjGetEyePosition(nullptr, &v); }, 733},
      {"set eye", [&] { TKV_CObjSetEyePosition(nullptr, &v); }, 745},
  };
  for (const auto& c : cases) {
    captured_reports().clear();
    EXPECT_EQ(panic_text(c.call), fmt::format("OSPanic: cobj.c:{}: ", c.line)) << c.name;
    EXPECT_EQ(captured_reports(), "assertion \"cobj\" failed") << c.name;
  }
  EXPECT_EQ(TKV_CObjGetProjectionType(nullptr), PROJ_PERSPECTIVE);
  EXPECT_EQ(TKV_CObjGetAspect(nullptr), 0.0f);
  EXPECT_EQ(TKV_CObjGetAuthoredAspect(nullptr), 0.0f);
  EXPECT_FALSE(TKV_CObjSetCurrent(nullptr));
}

TEST(CObjAccessors, PositionsGoThroughTheWorldObjects) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  const Vec3 eye{1, 2, 3};
  TKV_CObjSetEyePosition(c, &eye);
  TKV_CObjSetInterest(c, nullptr);
  EXPECT_EQ(vec(c->eyepos->pos), "(1, 2, 3)");
  EXPECT_EQ(c->eyepos->flags, WOBJ_MOVED);
  EXPECT_EQ(c->interest->flags, 0u);
  c->eyepos->flags = 0x1 | 0x100;
  TKV_CObjSetEyePosition(c, &eye);
  EXPECT_EQ(c->eyepos->flags, WOBJ_MOVED | 0x100);
  Vec3 got{};
  TKV_CObjGetEyePosition(c, &got);
  EXPECT_EQ(vec(got), "(1, 2, 3)");
  EXPECT_EQ(TKV_CObjGetEyePositionWObj(c), c->eyepos);
  EXPECT_EQ(TKV_CObjGetInterestWObj(c), c->interest);
  // An installed world-position unit answers instead.
  cobj::TKV_WObjGetPosition.fn = [](TKV_WObj*, Vec3* out) { *out = {7, 8, 9}; };
  TKV_CObjGetInterest(c, &got);
  EXPECT_EQ(vec(got), "(7, 8, 9)");
  cobj::TKV_WObjGetPosition.fn = nullptr;
  c->interest = nullptr;
  TKV_CObjSetInterest(c, &eye);  // no world object: nothing
}

// --- Eye vector, roll and up vector ---

TEST(TKV_CObjGetEyeVector, UnitVectorFromEyeToInterest) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  const Vec3 eye{1, 2, 3};
  const Vec3 interest{1, 2, -1};
  TKV_CObjSetEyePosition(c, &eye);
  TKV_CObjSetInterest(c, &interest);
  Vec3 e{};
  EXPECT_EQ(TKV_CObjGetEyeVector(c, &e), 0);
  EXPECT_EQ(vec(e), "(0, 0, -0.99999994)");
  const Vec3 side{4, 2, 3};
  TKV_CObjSetInterest(c, &side);
  EXPECT_EQ(TKV_CObjGetEyeVector(c, &e), 0);
  EXPECT_EQ(vec(e), "(0.99999994, 0, 0)");
}

TEST(TKV_CObjGetEyeVector, SamePointOrMissingPartsGiveMinusZAndFail) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  const Vec3 at{5, 5, 5};
  TKV_CObjSetEyePosition(c, &at);
  TKV_CObjSetInterest(c, &at);
  Vec3 e{9, 9, 9};
  EXPECT_EQ(TKV_CObjGetEyeVector(c, &e), -1);
  EXPECT_EQ(vec(e), "(0, 0, -1)");
  // The up vector then falls back to (0, 1, 0).
  Vec3 up{9, 9, 9};
  EXPECT_EQ(TKV_CObjGetUpVector(c, &up), -1);
  EXPECT_EQ(vec(up), "(0, 1, 0)");
  // Differences up to the smallest normal float count as none.
  const Vec3 near_at{5, 5, 5 + 1e-39f};
  TKV_CObjSetEyePosition(c, &near_at);
  EXPECT_EQ(TKV_CObjGetEyeVector(c, &e), -1);
  e = {9, 9, 9};
  EXPECT_EQ(TKV_CObjGetEyeVector(nullptr, &e), -1);
  EXPECT_EQ(vec(e), "(0, 0, -1)");
  EXPECT_EQ(TKV_CObjGetEyeVector(c, nullptr), -1);
  c->interest = nullptr;
  e = {9, 9, 9};
  EXPECT_EQ(TKV_CObjGetEyeVector(c, &e), -1);
  EXPECT_EQ(vec(e), "(0, 0, -1)");
  EXPECT_EQ(TKV_CObjGetUpVector(c, nullptr), -1);
}

TEST(TKV_CObjSetRoll, SameRollKeepsTheBitsAndNaNAlwaysDirties) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  c->flags = 0;
  TKV_CObjSetRoll(c, 0.25f);
  EXPECT_EQ(c->flags, kDirtyBits);
  c->flags = 0;
  TKV_CObjSetRoll(c, 0.25f);
  EXPECT_EQ(c->flags, 0u);
  TKV_CObjSetRoll(c, kNaN);
  EXPECT_EQ(c->flags, kDirtyBits);
  c->flags = 0;
  TKV_CObjSetRoll(c, kNaN);
  EXPECT_EQ(c->flags, kDirtyBits);
  TKV_CObjSetRoll(nullptr, 1.0f);
}

// A camera looking down -z from (0, 0, 10).
struct LookDownZ : CObjEnv {
  TKV_CObj* c = TKV_CObjAlloc();
  LookDownZ() {
    const Vec3 eye{0, 0, 10};
    const Vec3 interest{0, 0, 0};
    TKV_CObjSetEyePosition(c, &eye);
    TKV_CObjSetInterest(c, &interest);
  }
};

TEST(roll2upvec, RollTurnsTheUpVectorAboutTheEyeVector) {
  LookDownZ env;
  Vec3 up{};
  EXPECT_EQ(roll2upvec(env.c, &up, 0.0f), 0);
  EXPECT_EQ(vec(up), "(0, 0.99999994, 0)");
  // Seen from the eye, a positive roll turns the up vector to the left.
  EXPECT_EQ(roll2upvec(env.c, &up, std::bit_cast<float>(0x3FC90FDBu)), 0);
  EXPECT_NEAR(up.x, -1.0f, 1e-6f);
  EXPECT_NEAR(up.y, 0.0f, 1e-6f);
  // Looking straight down, the base vector is taken from x instead.
  const Vec3 above{0, 10, 0};
  TKV_CObjSetEyePosition(env.c, &above);
  EXPECT_EQ(roll2upvec(env.c, &up, 0.0f), 0);
  EXPECT_EQ(vec(up), "(0.99999994, 0, 0)");
  TKV_CObjSetInterest(env.c, &above);
  up = {9, 9, 9};
  EXPECT_EQ(roll2upvec(env.c, &up, 0.0f), -1);
  EXPECT_EQ(vec(up), "(9, 9, 9)");
}

TEST(upvec2roll, RollOfAnUpVectorByQuadrant) {
  LookDownZ env;
  constexpr float pi = std::bit_cast<float>(0x40490FDBu);
  constexpr float half_pi = std::bit_cast<float>(0x3FC90FDBu);
  const float h = std::sqrt(0.5f);
  struct Case {
    Vec3 up;
    float roll;
  } const cases[] = {
      {{0, 1, 0}, 0.0f},    {{-1, 0, 0}, half_pi},     {{1, 0, 0}, -half_pi},     {{0, -1, 0}, pi},
      {{-h, h, 0}, pi / 4}, {{-h, -h, 0}, 3 * pi / 4}, {{h, -h, 0}, -3 * pi / 4},
  };
  for (const auto& k : cases) {
    EXPECT_NEAR(upvec2roll(env.c, &k.up), k.roll, 1e-6f) << vec(k.up);
  }
  // An up vector along the eye vector has no roll.
  const Vec3 along{0, 0, -1};
  EXPECT_EQ(upvec2roll(env.c, &along), 0.0f);
  // Round trip.
  Vec3 up{};
  roll2upvec(env.c, &up, 0.75f);
  EXPECT_NEAR(upvec2roll(env.c, &up), 0.75f, 1e-6f);
}

TEST(TKV_CObjSetUpVector, RollFormStoresARollAndUpFormAUnitVector) {
  LookDownZ env;
  TKV_CObj* c = env.c;
  const Vec3 left{-2, 0, 0};
  TKV_CObjSetUpVector(c, &left);
  EXPECT_EQ(c->u.roll, std::bit_cast<float>(0x3FC90FDBu));
  Vec3 got{};
  EXPECT_EQ(TKV_CObjGetUpVector(c, &got), 0);
  EXPECT_NEAR(got.x, -1.0f, 1e-6f);

  c->flags = COBJ_UP_VECTOR;
  TKV_CObjSetUpVector(c, &left);
  EXPECT_EQ(vec(c->u.up), "(-0.99999994, 0, 0)");
  EXPECT_EQ(c->flags, COBJ_UP_VECTOR | kDirtyBits);
  c->flags = COBJ_UP_VECTOR;
  TKV_CObjSetUpVector(c, &left);
  EXPECT_EQ(c->flags, COBJ_UP_VECTOR);  // the same vector again
  const Vec3 tiny{1e-39f, -1e-39f, 0};
  TKV_CObjSetUpVector(c, &tiny);
  EXPECT_EQ(vec(c->u.up), "(0, 1, 0)");
  // A roll in the up form becomes the up vector of that roll.
  TKV_CObjSetRoll(c, 0.0f);
  EXPECT_EQ(vec(c->u.up), "(0, 0.99999994, 0)");
  EXPECT_EQ(TKV_CObjGetUpVector(c, &got), 0);
  EXPECT_EQ(vec(got), "(0, 0.99999994, 0)");
}

// --- Projection ---

TEST(TKV_CObjSetPerspective, SetsTheProjectionAndTheAuthoredAspectOfAutoCameras) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  TKV_CObjSetPerspective(c, 30.0f, 2.0f);
  EXPECT_EQ(TKV_CObjGetProjectionType(c), PROJ_PERSPECTIVE);
  EXPECT_EQ(TKV_CObjGetAspect(c), 2.0f);
  EXPECT_EQ(c->view_authored_aspect, 0.0f);
  c->view_auto = 1;
  env.scale = 1.5f;
  TKV_CObjSetPerspective(c, 30.0f, 2.0f);
  EXPECT_EQ(c->view_authored_aspect, 2.0f);
  EXPECT_EQ(c->projection_param.perspective.aspect, 3.0f);
  TKV_CObjSetAspect(c, 1.0f);
  EXPECT_EQ(TKV_CObjGetAuthoredAspect(c), 1.0f);
  EXPECT_EQ(TKV_CObjGetAspect(c), 1.5f);
  env.scale = 2.0f;
  TKV_CObjUpdateView(c);
  EXPECT_EQ(c->projection_param.perspective.aspect, 2.0f);
  // Only perspective cameras have an aspect to set.
  c->projection_type = PROJ_ORTHO;
  TKV_CObjSetAspect(c, 9.0f);
  EXPECT_EQ(c->view_authored_aspect, 1.0f);
  float fov = -1;
  TKV_CObjGetPerspective(c, &fov, nullptr);
  EXPECT_EQ(fov, -1.0f);
}

TEST(makeProjectionMtx, ByProjectionType) {
  CObjEnv env;
  TKV_CObj* c = TKV_CObjAlloc();
  c->near = 1;
  c->far = 3;
  Mtx44 m;
  TKV_CObjSetPerspective(c, 60.0f, 2.0f);
  EXPECT_EQ(makeProjectionMtx(c, m), 0);
  Mtx44 want;
  quorl::mtx::perspective(want, 60.0f, 2.0f, 1, 3);
  EXPECT_EQ(GxRecord::matrix44(m), GxRecord::matrix44(want));
  c->projection_type = PROJ_FRUSTUM;
  c->projection_param.frustum = {1, -1, -2, 2};
  EXPECT_EQ(makeProjectionMtx(c, m), 0);
  EXPECT_EQ(GxRecord::matrix44(m), "[0.5 0 0 0; 0 1 0 0; 0 0 -0.5 -1.5; 0 0 -1 0]");
  c->projection_type = PROJ_ORTHO;
  EXPECT_EQ(makeProjectionMtx(c, m), 1);
  EXPECT_EQ(GxRecord::matrix44(m), "[0.5 0 0 -0; 0 1 0 -0; 0 0 -0.5 -1.5; 0 0 0 1]");
  c->projection_type = 0;
  EXPECT_EQ(makeProjectionMtx(c, m), 0);
  EXPECT_EQ(GxRecord::matrix44(m), "[0 0 0 0; 0 0 0 0; 0 0 0 0; 0 0 0 0]");
  // The frustum builder's override is asked.
  MTXFrustum_override.fn = [](float(*out)[4], float, float, float, float, float, float) { out[0][0] = 42; };
  c->projection_type = PROJ_FRUSTUM;
  makeProjectionMtx(c, m);
  EXPECT_EQ(m[0][0], 42.0f);
  MTXFrustum_override.fn = nullptr;
}

// --- Viewing matrix and its inverse ---

TEST(TKV_CObjSetupViewingMtx, RecomputesOnlyWhenDirtyOrMovedAndTellsTheObserver) {
  LookDownZ env;
  TKV_CObj* c = env.c;
  static std::vector<std::string> seen;
  seen.clear();
  view::view_observer.fn = [](const float(*m)[4], const Vec3* eye, const Vec3* up, const Vec3* target) {
    seen.push_back(fmt::format("{} {} {} {}", m[2][3], vec(*eye), vec(*up), vec(*target)));
  };
  TKV_CObjSetupViewingMtx(c);
  EXPECT_EQ(seen, (Calls{"-10 (0, 0, 10) (0, 0.99999994, 0) (0, 0, 0)"}));
  Mtx want;
  const Vec3 eye{0, 0, 10};
  const Vec3 up{0, 1, 0};
  const Vec3 target{0, 0, 0};
  C_MTXLookAt(want, &eye, &up, &target);
  EXPECT_EQ(std::memcmp(c->view_mtx, want, sizeof want), 0);
  EXPECT_EQ(c->flags, COBJ_INV_STALE);
  EXPECT_EQ(c->eyepos->flags & WOBJ_MOVED, 0u);
  EXPECT_EQ(c->interest->flags & WOBJ_MOVED, 0u);
  TKV_CObjSetupViewingMtx(c);
  EXPECT_EQ(seen.size(), 1u);
  // A moved interest is seen; a refresh tells no one.
  const Vec3 side{10, 0, 10};
  TKV_CObjSetInterest(c, &side);
  TKV_CObjRefreshViewingMtx(c);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(c->interest->flags & WOBJ_MOVED, 0u);
  Mtx got;
  TKV_CObjGetViewingMtx(c, got);
  EXPECT_EQ(got[0][0], 0.0f);  // looking along +x now
  // A frozen matrix is never recomputed.
  c->flags = COBJ_VIEW_FROZEN | COBJ_VIEW_DIRTY;
  TKV_CObjSetupViewingMtx(c);
  EXPECT_EQ(c->flags, COBJ_VIEW_FROZEN | COBJ_VIEW_DIRTY);
  EXPECT_EQ(TKV_CObjGetViewingMtxPtr(c), reinterpret_cast<MtxPtr>(c->view_mtx));
  view::view_observer.fn = nullptr;
}

TEST(TKV_CObjGetInvViewingMtxPtr, InverseIsMadeOnceAndKeptOverASingularMatrix) {
  LookDownZ env;
  TKV_CObj* c = env.c;
  MtxPtr inv = TKV_CObjGetInvViewingMtxPtr(c);
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(env.matrices.size(), 1u);
  EXPECT_EQ(inv[2][3], 10.0f);  // the eye's place
  EXPECT_EQ(c->flags & COBJ_INV_STALE, 0u);
  EXPECT_EQ(TKV_CObjGetInvViewingMtxPtr(c), inv);
  std::memset(c->view_mtx, 0, sizeof c->view_mtx);
  c->flags |= COBJ_INV_STALE;
  EXPECT_EQ(TKV_CObjGetInvViewingMtxPtrDirect(c), inv);
  EXPECT_EQ(inv[2][3], 10.0f);
  EXPECT_EQ(env.matrices.size(), 1u);
  EXPECT_EQ(c->flags & COBJ_INV_STALE, 0u);
  TKV_CObj* other = TKV_CObjAlloc();
  cobj::TKV_MtxAlloc.fn = [] { return static_cast<std::array<float, 4>*>(nullptr); };
  EXPECT_EQ(panic_text([&] { TKV_CObjGetInvViewingMtxPtrDirect(other); }), "TKV_MtxAlloc: mtx");
}

// --- Making a camera current ---

TEST(TKV_CObjSetCurrent, WholeScreenPassProgramsViewportScissorAndProjection) {
  CamEnv env;
  static std::vector<TKV_CObj*> posed;
  posed.clear();
  view::pose_capture_camera.fn = [](TKV_CObj* c) { posed.push_back(c); };
  TKV_CObj* c = env.load(PROJ_PERSPECTIVE, {60.0f, 1.5f}, 10, 630, 20, 460);
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetViewport(10, 20, 620, 440, 0, 1)", "GXSetScissor(10, 20, 620, 440)",
                                  projection_call([](auto m) { quorl::mtx::perspective(m, 60, 1.5f, 1, 100); }, 0)}));
  EXPECT_EQ(env.queue_calls, (Calls{"clear"}));
  EXPECT_EQ(TKV_CObjGetCurrent(), c);
  EXPECT_EQ(posed, (std::vector<TKV_CObj*>{c}));
  EXPECT_EQ(c->flags & COBJ_VIEW_DIRTY, 0u);
  EXPECT_EQ(c->eyepos->flags & WOBJ_MOVED, 0u);
  view::pose_capture_camera.fn = nullptr;
}

TEST(TKV_CObjSetCurrent, WholeScreenScalesToTheFrameBufferAndJittersFields) {
  CamEnv env;
  GXRenderModeObj& r = TKV_VIData.current.vi.rmode;
  r.viHeight = 240;
  r.field_rendering = 1;
  view::VIGetNextField.fn = [] { return std::uint32_t{1}; };
  TKV_CObj* c = env.load(PROJ_ORTHO, {1, -1, -1, 1}, 10, 630, 20, 220);
  c->scissor = {30, 20, 5, 100};  // right of left: no width
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetViewportJitter(10, 40, 620, 400, 0, 1, 1)", "GXSetScissor(30, 10, 0, 190)",
                                  projection_call([](auto m) { quorl::mtx::ortho(m, 1, -1, -1, 1, 1, 100); }, 1)}));
  view::VIGetNextField.fn = nullptr;
}

// A frame drawn in two halves of 240 lines each.
struct HalvesEnv : CamEnv {
  HalvesEnv() { TKV_VIData.current.vi.rmode.efbHeight = 240; }
};

float half_height(float fov, float n) { return n * quorl::fmath::console_tanf((fov * 0.5f) * kDegToRad); }

TEST(TKV_CObjSetCurrent, TopHalfShowsTheUpperPartOfTheView) {
  HalvesEnv env;
  env.pass = TKV_RP_TOPHALF;
  TKV_CObj* c = env.load(PROJ_PERSPECTIVE, {90.0f, 2.0f});
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  const float t = half_height(90.0f, 1.0f);
  const float r = 2.0f * t;
  EXPECT_EQ(
      env.gx.take(),
      (Calls{"GXSetScissor(0, 0, 640, 240)", "GXSetViewport(0, 0, 640, 240, 0, 1)",
             projection_call([&](auto m) { quorl::mtx::frustum(m, t, (1.0f - 2.0f * 0.5f) * t, -r, r, 1, 100); }, 0)}));
  // A frustum camera keeps the upper part of its bounds.
  c = env.load(PROJ_FRUSTUM, {3, -1, -2, 2}, 0, 640, 40, 440);
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  const float f = 200.0f / 400.0f;
  EXPECT_EQ(env.gx.take(),
            (Calls{"GXSetScissor(0, 40, 640, 200)", "GXSetViewport(0, 40, 640, 200, 0, 1)",
                   projection_call([&](auto m) { quorl::mtx::frustum(m, 3, 3 - 4 * f, -2, 2, 1, 100); }, 0)}));
}

TEST(TKV_CObjSetCurrent, BottomHalfShowsTheLowerPartFromEightLinesAboveTheMiddle) {
  HalvesEnv env;
  env.pass = TKV_RP_BOTTOMHALF;
  TKV_CObj* c = env.load(PROJ_PERSPECTIVE, {90.0f, 2.0f});
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  const float t = half_height(90.0f, 1.0f);
  const float r = 2.0f * t;
  const float f = 248.0f / 480.0f;
  EXPECT_EQ(
      env.gx.take(),
      (Calls{"GXSetScissor(0, 0, 640, 248)", "GXSetViewport(0, 0, 640, 248, 0, 1)",
             projection_call([&](auto m) { quorl::mtx::frustum(m, (2.0f * f - 1.0f) * t, -t, -r, r, 1, 100); }, 0)}));
  // An orthographic camera below the overlap keeps the lower part of its
  // bounds, moved up by the overlap's start.
  c = env.load(PROJ_ORTHO, {3, -1, -2, 2}, 0, 640, 300, 440);
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  const float g = 140.0f / 140.0f;
  EXPECT_EQ(env.gx.take(),
            (Calls{"GXSetScissor(0, 68, 640, 140)", "GXSetViewport(0, 68, 640, 140, 0, 1)",
                   projection_call([&](auto m) { quorl::mtx::ortho(m, -1 + 4 * g, -1, -2, 2, 1, 100); }, 1)}));
}

TEST(TKV_CObjSetCurrent, CamerasOutsideTheHalfBeingDrawnAreSkipped) {
  HalvesEnv env;
  env.pass = TKV_RP_TOPHALF;
  TKV_CObj* below = env.load(PROJ_PERSPECTIVE, {90.0f, 2.0f}, 0, 640, 240, 480);
  EXPECT_FALSE(TKV_CObjSetCurrent(below));
  EXPECT_TRUE(env.gx.take().empty());
  // It still became the current camera, and the queues were let go.
  EXPECT_EQ(TKV_CObjGetCurrent(), below);
  EXPECT_EQ(env.queue_calls, (Calls{"clear"}));
  EXPECT_EQ(below->flags & COBJ_VIEW_DIRTY, 0u);
  TKV_CObj* just_above = env.load(PROJ_PERSPECTIVE, {90.0f, 2.0f}, 0, 640, 0, 239);
  EXPECT_TRUE(TKV_CObjSetCurrent(just_above));
  env.gx.take();
  env.pass = TKV_RP_BOTTOMHALF;
  TKV_CObj* above = env.load(PROJ_PERSPECTIVE, {90.0f, 2.0f}, 0, 640, 0, 231);
  EXPECT_FALSE(TKV_CObjSetCurrent(above));
  EXPECT_TRUE(env.gx.take().empty());
  TKV_CObj* reaching = env.load(PROJ_PERSPECTIVE, {90.0f, 2.0f}, 0, 640, 0, 232);
  EXPECT_TRUE(TKV_CObjSetCurrent(reaching));
}

TEST(TKV_CObjSetCurrent, OffscreenPassUsesTheRectanglesAsTheyAre) {
  CamEnv env;
  env.pass = TKV_RP_OFFSCREEN;
  GXRenderModeObj& r = TKV_VIData.current.vi.rmode;
  r.viWidth = 320;  // not used off screen
  TKV_CObj* c = env.load(PROJ_FRUSTUM, {1, -1, -2, 2}, 8, 72, 4, 68);
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetViewport(8, 4, 64, 64, 0, 1)", "GXSetScissor(8, 4, 64, 64)",
                                  projection_call([](auto m) { quorl::mtx::frustum(m, 1, -1, -2, 2, 1, 100); }, 0)}));
}

TEST(TKV_CObjSetCurrent, UnknownPassStopsAndUnknownProjectionIsZero) {
  CamEnv env;
  TKV_CObj* c = env.load(PROJ_PERSPECTIVE, {90.0f, 2.0f});
  c->projection_type = 9;
  EXPECT_TRUE(TKV_CObjSetCurrent(c));
  EXPECT_EQ(env.gx.take().back(), "GXSetProjection([0 0 0 0; 0 0 0 0; 0 0 0 0; 0 0 0 0], 0)");
  env.pass = 4;
  CaptureReports reports;
  EXPECT_EQ(panic_text([&] { TKV_CObjSetCurrent(c); }), "OSPanic: cobj.c:624: unkown type of render pass.\n");
  EXPECT_EQ(captured_reports(), "unkown type of render pass.\n in cobj.c on line 624.\n");
}

TEST(TKV_CObjEndCurrent, SortsThenFlushesUnlessOverridden) {
  CObjEnv env;
  TKV_CObjEndCurrent();
  EXPECT_EQ(env.queue_calls, (Calls{"sort", "flush"}));
  TKV_CObjEndCurrent_override.fn = [] { CObjEnv::active->queue_calls.push_back("override"); };
  TKV_CObjEndCurrent();
  EXPECT_EQ(env.queue_calls, (Calls{"sort", "flush", "override"}));
  TKV_CObjEndCurrent_override.fn = nullptr;
}

TEST(TKV_CObjEraseScreen, RectangleAtTheMiddleDepth) {
  CObjEnv env;
  static Calls erased;
  erased.clear();
  cobj::TKV_EraseRect.fn = [](float t, float b, float l, float r, float z, std::int32_t c, std::int32_t a,
                              std::int32_t d) {
    erased.push_back(fmt::format("{} {} {} {} {} {}{}{}", t, b, l, r, z, c, a, d));
  };
  TKV_CObj* c = TKV_CObjAlloc();
  c->near = 1;
  c->far = 3;
  TKV_CObjSetPerspective(c, 90.0f, 2.0f);
  TKV_CObjEraseScreen(c, 1, 0, 1);
  const float t = quorl::fmath::console_tanf((90.0f * kDegToRad) * 0.5f) * 2.0f;
  EXPECT_EQ(erased.back(), fmt::format("{} {} {} {} -2 101", t, -t, -(2.0f * t), 2.0f * t));
  c->projection_type = PROJ_FRUSTUM;
  c->projection_param.frustum = {1, -1, -3, 3};
  TKV_CObjEraseScreen(c, 0, 1, 0);
  EXPECT_EQ(erased.back(), "2 -2 -6 6 -2 010");
  c->projection_type = PROJ_ORTHO;
  TKV_CObjEraseScreen(c, 0, 0, 1);
  EXPECT_EQ(erased.back(), "1 -1 -3 3 -2 001");
  c->projection_type = 0;
  TKV_CObjEraseScreen(c, 1, 1, 1);
  EXPECT_EQ(erased.back(), "0 0 0 0 -2 111");
  const std::size_t n = erased.size();
  TKV_CObjEraseScreen(c, 0, 0, 0);
  TKV_CObjEraseScreen(nullptr, 1, 1, 1);
  EXPECT_EQ(erased.size(), n);
  cobj::TKV_EraseRect.fn = nullptr;
}

// --- Animation ---

TEST(CObjUpdateFunc, TracksByNumber) {
  LookDownZ env;
  TKV_CObj* c = env.c;
  TKV_CObjSetPerspective(c, 45.0f, 1.0f);
  c->near = 1;
  c->far = 2;
  auto apply = [&](std::uint32_t track, float v) {
    TKV_ObjData d{};
    d.fv = v;
    CObjUpdateFunc(c, track, &d);
  };
  auto state = [&] {
    return fmt::format("{} {} {} {} {} {}", vec(c->eyepos->pos), vec(c->interest->pos), c->u.roll,
                       c->projection_param.perspective.fov, c->near, c->far);
  };
  struct Case {
    std::uint32_t track;
    const char* after;
  } const cases[] = {
      {1, "(5, 0, 10) (0, 0, 0) 0 45 1 2"}, {2, "(5, 5, 10) (0, 0, 0) 0 45 1 2"}, {3, "(5, 5, 5) (0, 0, 0) 0 45 1 2"},
      {4, "(5, 5, 5) (0, 0, 0) 0 45 1 2"},  {5, "(5, 5, 5) (5, 0, 0) 0 45 1 2"},  {6, "(5, 5, 5) (5, 5, 0) 0 45 1 2"},
      {7, "(5, 5, 5) (5, 5, 5) 0 45 1 2"},  {8, "(5, 5, 5) (5, 5, 5) 0 45 1 2"},  {9, "(5, 5, 5) (5, 5, 5) 5 45 1 2"},
      {10, "(5, 5, 5) (5, 5, 5) 5 5 1 2"},  {11, "(5, 5, 5) (5, 5, 5) 5 5 5 2"},  {12, "(5, 5, 5) (5, 5, 5) 5 5 5 5"},
      {0, "(5, 5, 5) (5, 5, 5) 5 5 5 5"},   {13, "(5, 5, 5) (5, 5, 5) 5 5 5 5"},
  };
  for (const auto& k : cases) {
    apply(k.track, 5.0f);
    EXPECT_EQ(state(), k.after) << "track " << k.track;
  }
  // The field of view belongs to perspective cameras only.
  c->projection_type = PROJ_FRUSTUM;
  apply(10, 9.0f);
  EXPECT_EQ(c->projection_param.perspective.fov, 5.0f);
  TKV_ObjData d{};
  CObjUpdateFunc(nullptr, 1, &d);
}

// Pools for animation objects and curves, and camera curves whose values
// are k times the frame for track k.
struct AnimCamEnv : PoolEnv, LookDownZ {
  std::vector<fx::Bytes> curves;
  std::vector<gen::_TKV_FObjDesc> fobjs;
  gen::TKV_AObjDesc camera_desc{};
  gen::TKV_AObjDesc eye_desc{};
  gen::TKV_WObjAnim eye_anim{};
  gen::TKV_CameraAnim anim{};

  AnimCamEnv() {
    TKV_AObjInitAllocData();
    TKV_FObjInitAllocData();
    TKV_AObjInitEndCallBack();
    const std::uint8_t tracks[] = {1, 4, 6, 9, 10, 11, 12};
    curves.reserve(std::size(tracks) + 1);
    fobjs.reserve(std::size(tracks) + 1);
    for (std::uint8_t t : tracks) add_curve(t, t);
    for (std::size_t i = 0; i + 1 < fobjs.size(); ++i) fobjs[i].next = &fobjs[i + 1];
    camera_desc = {0, 100.0f, &fobjs[0], nullptr};
    add_curve(TKV_A_W_TRAX, 100);  // the eye's own x track
    eye_desc = {0, 100.0f, &fobjs.back(), nullptr};
    eye_anim = {&eye_desc, nullptr};
    anim = {&camera_desc, &eye_anim, nullptr};
    TKV_CObjSetPerspective(c, 45.0f, 1.0f);
  }
  ~AnimCamEnv() { TKV_AObjEnd = {}; }
  void add_curve(std::uint8_t track, double k) {
    curves.push_back(fx::write_curve(std::vector<fx::CurveKey>{{2, 0.0, 0, 100}, {2, 100.0 * k}}));
    fobjs.push_back(
        {nullptr, static_cast<std::uint32_t>(curves.back().size()), 0.0f, track, 0, 0, 0, curves.back().data()});
  }
};

TEST(TKV_CObjAnim, CurvesMoveTheCameraAndItsPoints) {
  AnimCamEnv env;
  TKV_CObj* c = env.c;
  TKV_CObjAddAnim(c, &env.anim);
  ASSERT_NE(c->aobj, nullptr);
  ASSERT_NE(c->eyepos->aobj, nullptr);
  EXPECT_EQ(c->interest->aobj, nullptr);
  EXPECT_EQ(env.robj_calls, (Calls{"add anim"}));
  TKV_CObjReqAnim(c, 3.0f);
  EXPECT_EQ(env.robj_calls, (Calls{"add anim", "req anim 3", "req anim 3"}));
  for (int i = 0; i < 3; ++i) TKV_CObjAnim(c);
  // Frame 5: track k gives 5k; the eye's own x track runs after the
  // camera's and wins.
  EXPECT_EQ(vec(c->eyepos->pos), "(500, 0, 10)");
  EXPECT_EQ(vec(c->interest->pos), "(0, 30, 0)");
  EXPECT_EQ(c->u.roll, 45.0f);
  EXPECT_EQ(c->projection_param.perspective.fov, 50.0f);
  EXPECT_EQ(c->near, 55.0f);
  EXPECT_EQ(c->far, 60.0f);
  EXPECT_EQ(std::count(env.robj_calls.begin(), env.robj_calls.end(), "anim"), 6);
  // The walk over camera animations finds the camera's and its points'.
  EXPECT_EQ(aobj::cobj_aobj(c), reinterpret_cast<TKV_AObj*>(c->aobj));
  EXPECT_EQ(aobj::cobj_eye_position(c), c->eyepos);
  EXPECT_EQ(aobj::cobj_interest(c), c->interest);

  TKV_CObjRemoveAnim(c);
  EXPECT_EQ(c->aobj, nullptr);
  EXPECT_EQ(c->eyepos->aobj, nullptr);
  EXPECT_EQ(env.robj_calls.back(), "remove anim");
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 0u);
  TKV_CObjAnim(c);
  EXPECT_EQ(vec(c->eyepos->pos), "(500, 0, 10)");
}

TEST(TKV_CObjAddAnim, ReplacesTheAnimationAndSkipsMissingParts) {
  AnimCamEnv env;
  TKV_CObj* c = env.c;
  TKV_CObjAddAnim(c, &env.anim);
  TKV_CObjAddAnim(c, &env.anim);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 2u);
  TKV_CObjAddAnim(c, nullptr);
  TKV_CObjAddAnim(nullptr, &env.anim);
  TKV_CObjReqAnim(nullptr, 1.0f);
  TKV_CObjAnim(nullptr);
  TKV_CObjRemoveAnim(nullptr);
  c->eyepos = nullptr;
  env.robj_calls.clear();
  TKV_CObjAddAnim(c, &env.anim);
  EXPECT_TRUE(env.robj_calls.empty());
  // An installed world-position unit takes the point's steps.
  static int added = 0;
  cobj::TKV_WObjAddAnim.fn = [](TKV_WObj*, TKV_WObjAnim*) { ++added; };
  c->eyepos = c->interest;
  TKV_CObjAddAnim(c, &env.anim);
  EXPECT_EQ(added, 1);
  EXPECT_TRUE(env.robj_calls.empty());
  cobj::TKV_WObjAddAnim.fn = nullptr;
}

TEST(TKV_CObjRemove, TheLastReferenceReleasesAndDestroysTheCamera) {
  struct Case {
    std::uint16_t ref_count;
    bool deleted;
    std::uint16_t left;
  } cases[] = {{0, true, 0}, {TKV_OBJ_NOREF, true, TKV_OBJ_NOREF}, {1, false, 0}, {3, false, 2}};
  for (const Case& k : cases) {
    CObjEnv env;
    TKV_CObj* c = TKV_CObjAlloc();
    c->parent.ref_count = k.ref_count;
    static std::vector<gen::_TKV_Class*> destroyed;
    destroyed.clear();
    void* saved = tkvCObj.parent.destroy;
    tkvCObj.parent.destroy = reinterpret_cast<void*>(+[](gen::_TKV_Class* o) { destroyed.push_back(o); });
    env.calls.clear();
    cobj::TKV_CObjRemove(c);
    tkvCObj.parent.destroy = saved;
    EXPECT_EQ(destroyed.size(), k.deleted ? 1u : 0u) << k.ref_count;
    EXPECT_EQ(env.calls, k.deleted ? (Calls{"unref w0", "unref w1"}) : Calls{}) << k.ref_count;
    if (!k.deleted) EXPECT_EQ(c->parent.ref_count, k.left);
  }
  cobj::TKV_CObjRemove(nullptr);  // nothing
}

}  // namespace
