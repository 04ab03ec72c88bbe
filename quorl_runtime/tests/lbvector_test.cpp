#include "quorl_runtime/src/tu/lbvector.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "quorl_core/src/vecmath.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(lbVector, EntriesGiveTheCoreAnswers) {
  Vec3 v{3, 0, 4};
  EXPECT_NEAR(lbVector_Normalize(&v), 5.0f, 1e-6f);
  EXPECT_NEAR(v.z, 0.8f, 1e-6f);
  Vec3 a{1, 0, 5};
  Vec3 b{0, 1, -3};
  EXPECT_EQ(bits(lbVector_AngleXY(&a, &b)), 0x3FC90FDBu);
  Vec3 out{9, 9, 9};
  EXPECT_EQ(lbVector_CrossprodNormalized(&a, &b, &out), &out);
  const quorl::mtx::Vec3 want = quorl::mtx::cross_normalized(a, b);
  EXPECT_EQ(bits(out.x), bits(want.x));
  EXPECT_EQ(bits(out.z), bits(want.z));
  const Vec3 curve[3] = {{1, 2, 3}, {2, 5, 1}, {4, -1, 0}};
  EXPECT_EQ(lbVector_QuadraticPoint(curve, &out, 0.5f), &out);
  EXPECT_EQ(out.y, 5.0f);

  Mtx m;
  Vec3 zero{0, 0, 0};
  lbVector_CreateEulerMatrix(m, &zero);
  EXPECT_EQ(m[1][1], 1.0078107f);

  Vec3 locked{};
  Vec3 z_axis{5, 6, 7};
  Vec3 x_axis{0, 0, -1};
  Vec3 y_axis{0, 1, 0};
  EXPECT_EQ(lbVector_EulerAnglesFromONB(&locked, &z_axis, &x_axis, &y_axis), &locked);
  EXPECT_EQ(bits(locked.y), 0x3FC90FDBu);
  EXPECT_EQ(locked.z, 0.0f);
}

TEST(lbVector, EulerRotationGoesThroughTheAxisRotationsSlot) {
  static std::vector<std::string> calls;
  calls.clear();
  lbvector::lbVector_RotateAxisFast.fn = [](Vec3* v, std::int32_t code, float angle) {
    calls.push_back(std::to_string(code) + ":" + std::to_string(angle));
    v->x += 1.0f;
  };
  Vec3 v{0, 0, 0};
  Vec3 angles{0.5f, 0.25f, 2.0f};
  EXPECT_EQ(lbVector_ApplyEulerRotation(&v, &angles), &v);
  lbvector::lbVector_RotateAxisFast.fn = nullptr;
  EXPECT_EQ(calls, (std::vector<std::string>{"1:0.500000", "2:0.250000", "4:2.000000"}));
  EXPECT_EQ(v.x, 3.0f);
  // With its body: about x, then y, then z; the turns by 0 still scale
  // by the fast cosine of 0.
  Vec3 w{0, 1, 0};
  Vec3 quarter_x{std::bit_cast<float>(0x3FC90FDBu), 0, 0};
  lbVector_ApplyEulerRotation(&w, &quarter_x);
  EXPECT_NEAR(w.z, 1.0039f * 1.0039f, 1e-4f);
}

TEST(lbVector, OverrideRunsInstead) {
  lbVector_Normalize_override.fn = [](Vec3*) { return 42.0f; };
  Vec3 v{3, 0, 4};
  EXPECT_EQ(lbVector_Normalize(&v), 42.0f);
  lbVector_Normalize_override.fn = nullptr;
  EXPECT_EQ(v.x, 3.0f);
}

// A camera at the origin looking down -z; GXProject records its arguments.
struct ScreenEnv {
  static inline std::vector<float> projected;
  static inline Mtx view;
  TKV_CObj cobj{};

  ScreenEnv() {
    projected.clear();
    quorl::mtx::identity(view);
    cobj.projection_type = PROJ_PERSPECTIVE;
    cobj.projection_param.perspective.fov = 90.0f;
    cobj.projection_param.perspective.aspect = 1.0f;
    cobj.near = 1.0f;
    cobj.far = 3.0f;
    cobj.viewport = {0.0f, 640.0f, 0.0f, 480.0f};
    lbvector::TKV_CObjGetViewingMtxPtr.fn = [](TKV_CObj*) -> MtxPtr { return view; };
    quorl_runtime::gx::GXProject.fn = [](float x, float y, float z, const float(*m)[4], const float* pv,
                                         const float* vp, float* sx, float* sy, float* sz) {
      projected.insert(projected.end(), {x, y, z, m[2][3]});
      projected.insert(projected.end(), pv, pv + 7);
      projected.insert(projected.end(), vp, vp + 6);
      *sx = 1.0f;
      *sy = 2.0f;
      *sz = 3.0f;
    };
  }
  ~ScreenEnv() {
    lbvector::TKV_CObjGetViewingMtxPtr.fn = nullptr;
    quorl_runtime::gx::GXProject.fn = nullptr;
  }
};

TEST(lbVector_WorldToScreen, Stops) {
  ScreenEnv env;
  Vec3 out{};
  struct Case {
    Vec3 p;
    const char* want;
  } cases[] = {
      {{50000.0f, 0, 0}, "TKV_ASSERT 677"},
      {{-50000.0f, 0, 0}, "TKV_ASSERT 677"},
      {{0, NAN, 0}, "TKV_ASSERT 678"},
      {{0, 0, 60000.0f}, "TKV_ASSERT 679"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panic_text([&] { lbVector_WorldToScreen(&env.cobj, &c.p, &out, 0); }), c.want);
  }
  EXPECT_EQ(panic_text([&] { lbVector_WorldToScreen(&env.cobj, nullptr, &out, 0); }), "TKV_ASSERT 676 pos3d");
  EXPECT_TRUE(ScreenEnv::projected.empty());
}

TEST(lbVector_WorldToScreen, PerspectiveVectorsAndThePointInFront) {
  ScreenEnv env;
  Vec3 p{1, 2, -5};
  Vec3 out{};
  EXPECT_EQ(lbVector_WorldToScreen(&env.cobj, &p, &out, 0), &out);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.z, 3.0f);
  Mtx44 proj;
  MTXPerspective(proj, 90.0f, 1.0f, 1.0f, 3.0f);
  const std::vector<float> want = {1,          2,          -5, 0, 0,   proj[0][0], proj[0][2], proj[1][1], proj[1][2],
                                   proj[2][2], proj[2][3], 0,  0, 640, 480,        0,          1};
  EXPECT_EQ(ScreenEnv::projected, want);

  // Behind the eye: moved along the view axis to 0.01 in front of it.
  ScreenEnv::projected.clear();
  Vec3 behind{1, 2, 4};
  lbVector_WorldToScreen(&env.cobj, &behind, &out, 0);
  ASSERT_GE(ScreenEnv::projected.size(), 3u);
  EXPECT_EQ(ScreenEnv::projected[0], 1.0f);
  EXPECT_EQ(ScreenEnv::projected[1], 2.0f);
  // 4 + (-0.01 - 4), each step single: -0.0100002.
  EXPECT_EQ(ScreenEnv::projected[2], 4.0f + (-0.01f - 4.0f));
}

TEST(lbVector_WorldToScreen, OrthographicAndUnhandledKinds) {
  ScreenEnv env;
  env.cobj.projection_type = PROJ_ORTHO;
  env.cobj.projection_param.ortho.top = 10.0f;
  env.cobj.projection_param.ortho.bottom = -10.0f;
  env.cobj.projection_param.ortho.left = -20.0f;
  env.cobj.projection_param.ortho.right = 20.0f;
  Vec3 p{1, 2, -2};
  Vec3 out{7, 7, 7};
  lbVector_WorldToScreen(&env.cobj, &p, &out, 0);
  Mtx44 proj;
  MTXOrtho(proj, 10.0f, -10.0f, -20.0f, 20.0f, 1.0f, 3.0f);
  ASSERT_EQ(ScreenEnv::projected.size(), 17u);
  EXPECT_EQ(ScreenEnv::projected[4], 1.0f);
  EXPECT_EQ(ScreenEnv::projected[6], proj[0][3]);
  EXPECT_EQ(ScreenEnv::projected[8], proj[1][3]);

  ScreenEnv::projected.clear();
  out = {7, 7, 7};
  EXPECT_EQ(lbVector_WorldToScreen(nullptr, &p, &out, 0), nullptr);
  lbvector::TKV_CObjGetViewingMtxPtr.fn = [](TKV_CObj*) -> MtxPtr { return nullptr; };
  EXPECT_EQ(lbVector_WorldToScreen(&env.cobj, &p, &out, 0), nullptr);
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_TRUE(ScreenEnv::projected.empty());
  env.cobj.projection_type = PROJ_FRUSTUM;
  out = {7, 7, 7};
  EXPECT_EQ(lbVector_WorldToScreen(&env.cobj, &p, &out, 0), nullptr);
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_TRUE(ScreenEnv::projected.empty());
}

TEST(lbVector_WorldToScreen, LookAtBuildsTheViewFromTheCamera) {
  ScreenEnv env;
  lbvector::TKV_CObjGetEyePosition.fn = [](TKV_CObj*, Vec3* o) { *o = Vec3{0, 0, 10}; };
  lbvector::TKV_CObjGetUpVector.fn = [](TKV_CObj*, Vec3* o) {
    *o = Vec3{0, 1, 0};
    return std::int32_t{0};
  };
  lbvector::TKV_CObjGetInterest.fn = [](TKV_CObj*, Vec3* o) { *o = Vec3{0, 0, 0}; };
  Vec3 p{0, 0, 0};
  Vec3 out{};
  lbVector_WorldToScreen(&env.cobj, &p, &out, 1);
  lbvector::TKV_CObjGetEyePosition.fn = nullptr;
  lbvector::TKV_CObjGetUpVector.fn = nullptr;
  lbvector::TKV_CObjGetInterest.fn = nullptr;
  ASSERT_EQ(ScreenEnv::projected.size(), 17u);
  // The eye 10 before the point: m[2][3] is -10.
  EXPECT_NEAR(ScreenEnv::projected[3], -10.0f, 1e-5f);
}

}  // namespace
