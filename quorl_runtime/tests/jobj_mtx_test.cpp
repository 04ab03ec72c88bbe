// Joint matrices, effectors and the display traversal, with a plain matrix
// library in the matrix slots and recording bodies in the display slots.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/tests/jobj_env.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::JObjEnv;
using quorl_runtime_test::link_children;

struct SrtCall {
  Vec3 scale, translate;
  bool parent_scale;
  Vec3 ps;
  bool quaternion;
};

struct DispCall {
  std::string joint;
  std::vector<float> vmtx;
  TKV_TrspMask trsp;
  std::uint32_t mode;
  bool override;
};

// The rotation Rz Ry Rx of the angles.
void rotation(const Vec3& r, float out[3][3]) {
  float sx = std::sin(r.x), cx = std::cos(r.x), sy = std::sin(r.y), cy = std::cos(r.y), sz = std::sin(r.z),
        cz = std::cos(r.z);
  float m[3][3] = {{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz},
                   {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz},
                   {-sy, sx * cy, cx * cy}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = m[i][j];
  }
}

struct MtxEnv : JObjEnv {
  std::vector<SrtCall> srt;
  std::vector<DispCall> disp;
  std::vector<std::string> updates;
  TKV_CObj camera{};
  bool have_camera = true;

  static MtxEnv& env() { return static_cast<MtxEnv&>(JObjEnv::env()); }

  MtxEnv() {
    jobj::TKV_MtxSRT.fn = [](MtxPtr rows, const Vec3* s, const Vec3* r, const Vec3* t, const Vec3* p) {
      float* out = rows[0];
      env().srt.push_back({*s, *t, p != nullptr, p ? *p : Vec3{}, false});
      float m[3][3];
      rotation(*r, m);
      const float ps[3] = {p ? p->x : 1, p ? p->y : 1, p ? p->z : 1};
      const float sc[3] = {s->x, s->y, s->z};
      const float tr[3] = {t->x, t->y, t->z};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i * 4 + j] = m[i][j] * sc[j] * ps[j] / ps[i];
        out[i * 4 + 3] = tr[i];
      }
    };
    jobj::TKV_MtxSRTQuat.fn = [](MtxPtr rows, const Vec3* s, const Quaternion*, const Vec3* t, const Vec3* p) {
      float* out = rows[0];
      env().srt.push_back({*s, *t, p != nullptr, p ? *p : Vec3{}, true});
      const float sc[3] = {s->x, s->y, s->z};
      const float tr[3] = {t->x, t->y, t->z};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i * 4 + j] = i == j ? sc[j] : 0.0f;
        out[i * 4 + 3] = tr[i];
      }
    };
    jobj::PSMTXConcat.fn = [](CMtxPtr a_rows, CMtxPtr b_rows, MtxPtr ab_rows) {
      const float* a = a_rows[0];
      const float* b = b_rows[0];
      float* ab = ab_rows[0];
      float out[12];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
          out[i * 4 + j] =
              a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + (j == 3 ? a[i * 4 + 3] : 0);
        }
      }
      for (int e = 0; e < 12; ++e) ab[e] = out[e];
    };
    jobj::PSMTXInverse.fn = [](CMtxPtr m_rows, MtxPtr inv_rows) -> std::int32_t {
      const float* m = m_rows[0];
      float* inv = inv_rows[0];
      auto at = [&](int i, int j) { return m[i * 4 + j]; };
      float det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                  at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                  at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
      if (std::fabs(det) < 1e-10f) return 0;
      float c[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
          c[i][j] = (at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0)) / det;
        }
      }
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) inv[i * 4 + j] = c[i][j];
        inv[i * 4 + 3] = -(c[i][0] * m[3] + c[i][1] * m[7] + c[i][2] * m[11]);
      }
      return 1;
    };
    jobj::TKV_RObjUpdateAll.fn = [](TKV_RObj*, void* obj, TKV_ObjUpdateFunc update) {
      env().updates.push_back(env().name(obj));
      EXPECT_NE(update, nullptr);
    };
    jobj::TKV_JObjDisp.fn = [](TKV_JObj* j, float* v, TKV_TrspMask trsp, std::uint32_t mode) {
      env().disp.push_back(
          {env().name(j), v ? std::vector<float>(v, v + 12) : std::vector<float>{}, trsp, mode, false});
    };
    jobj::TKV_CObjGetCurrent.fn = [] { return env().have_camera ? &env().camera : nullptr; };
  }
  ~MtxEnv() {
    jobj::TKV_MtxSRT.fn = nullptr;
    jobj::TKV_MtxSRTQuat.fn = nullptr;
    jobj::PSMTXConcat.fn = nullptr;
    jobj::PSMTXInverse.fn = nullptr;
    jobj::TKV_RObjUpdateAll.fn = nullptr;
    jobj::TKV_JObjDisp.fn = nullptr;
    jobj::TKV_JObjDisp_override.fn = nullptr;
    jobj::TKV_CObjGetCurrent.fn = nullptr;
  }

  TKV_JObj* joint(const std::string& n, Vec3 translate = {}, Vec3 scale = {1, 1, 1}) {
    TKV_JObj* j = JObjEnv::joint(n);
    j->translate = translate;
    j->scale = scale;
    return j;
  }
};

Vec3 position(const TKV_JObj* j) { return {j->mtx[3], j->mtx[7], j->mtx[11]}; }
bool dirty(const TKV_JObj* j) { return (j->flags & JOBJ_MTX_DIRTY) != 0; }

TEST(JObjMatrix, AccumulatedScaleMultipliesDownTheTreeUnlessClassical) {
  struct Case {
    std::uint32_t child_flags;
    Vec3 want;
  } cases[] = {{0, {6, 2, 2}}, {JOBJ_CLASSICAL_SCALE, {2, 2, 2}}};
  for (const Case& c : cases) {
    MtxEnv env;
    TKV_JObj* root = env.joint("root", {}, {2, 2, 2});
    TKV_JObj* child = env.joint("child", {}, {3, 1, 1});
    link_children(root, {child});
    child->flags |= c.child_flags;
    TKV_JObjSetupMatrix(child);
    ASSERT_NE(root->scl, nullptr);
    EXPECT_EQ(root->scl->x, 2.0f);
    ASSERT_NE(child->scl, nullptr);
    EXPECT_EQ(child->scl->x, c.want.x);
    EXPECT_EQ(child->scl->y, c.want.y);
    EXPECT_EQ(child->scl->z, c.want.z);
    // The child's local matrix is built with its parent's accumulated scale.
    ASSERT_EQ(env.srt.size(), 2u);
    EXPECT_FALSE(env.srt[0].parent_scale);
    EXPECT_TRUE(env.srt[1].parent_scale);
    EXPECT_EQ(env.srt[1].ps.x, 2.0f);
  }
  // Classical scale under a root that hands none on hands none either.
  MtxEnv env;
  TKV_JObj* root = env.joint("root");
  root->flags |= JOBJ_CLASSICAL_SCALE;
  TKV_JObjSetupMatrix(root);
  EXPECT_EQ(root->scl, nullptr);
}

TEST(JObjMatrix, ALeafUnderDirtyAncestorsUpdatesThemTopFirst) {
  MtxEnv env;
  TKV_JObj* a = env.joint("a", {1, 0, 0});
  TKV_JObj* b = env.joint("b", {2, 0, 0});
  TKV_JObj* c = env.joint("c", {3, 0, 0});
  TKV_JObj* d = env.joint("d", {4, 0, 0});
  link_children(a, {b});
  link_children(b, {c});
  link_children(c, {d});
  TKV_JObjSetupMatrix(d);
  std::vector<float> order;
  for (const SrtCall& call : env.srt) order.push_back(call.translate.x);
  EXPECT_EQ(order, (std::vector<float>{1, 2, 3, 4}));
  for (TKV_JObj* j : {a, b, c, d}) EXPECT_FALSE(dirty(j)) << env.name(j);
  EXPECT_EQ(position(d).x, 10.0f);
  // Clean now: nothing to do.
  TKV_JObjSetupMatrix(d);
  EXPECT_EQ(env.srt.size(), 4u);
  // GetMtxPtr brings the matrix up to date first.
  Vec3 moved{5, 0, 0};
  TKV_JObjSetTranslate(b, &moved);
  EXPECT_TRUE(dirty(d));
  EXPECT_EQ(TKV_JObjGetMtxPtr(d)[3], 13.0f);
  EXPECT_FALSE(dirty(d));
}

TEST(JObjMatrix, MakeMatrixKeepsTheDirtyBitAndSetupSubRecomputesACleanJoint) {
  MtxEnv env;
  TKV_JObj* j = env.joint("j", {7, 0, 0});
  TKV_JObjMakeMatrix(j);
  EXPECT_TRUE(dirty(j));
  EXPECT_EQ(position(j).x, 7.0f);
  TKV_JObjSetupMatrixSub(j);
  EXPECT_FALSE(dirty(j));
  j->translate.x = 8;  // moved without marking
  TKV_JObjSetupMatrix(j);
  EXPECT_EQ(position(j).x, 7.0f);
  TKV_JObjSetupMatrixSub(j);
  EXPECT_EQ(position(j).x, 8.0f);
  EXPECT_EQ(env.srt.size(), 3u);
  // The class's make_mtx is this function.
  EXPECT_EQ(tkvJObj.make_mtx, &TKV_JObjMakeMatrix);
}

TEST(JObjMatrix, ScaleCompensationDividesTheParentsScaleOut) {
  for (bool compensate : {false, true}) {
    MtxEnv env;
    TKV_JObj* p = env.joint("p", {}, {2, 4, 8});
    TKV_JObj* c = env.joint("c", {1, 1, 1});
    link_children(p, {c});
    if (compensate) c->flags |= JOBJ_MTX_SCALE_COMPENSATE;
    TKV_JObjSetupMatrix(c);
    float want = compensate ? 1.0f : 4.0f;
    EXPECT_EQ(c->mtx[5], want) << compensate;
    EXPECT_EQ(c->mtx[0], compensate ? 1.0f : 2.0f) << compensate;
    // The translation is scaled before the parent's scale is divided out again.
    EXPECT_EQ(env.srt[1].translate.y, compensate ? 4.0f : 1.0f) << compensate;
    EXPECT_EQ(position(c).y, 4.0f) << compensate;
  }
}

TEST(JObjMatrix, QuaternionJointsUseTheQuaternionForm) {
  MtxEnv env;
  TKV_JObj* j = env.joint("j", {1, 2, 3}, {2, 2, 2});
  j->flags |= JOBJ_USE_QUATERNION;
  TKV_JObjSetupMatrix(j);
  ASSERT_EQ(env.srt.size(), 1u);
  EXPECT_TRUE(env.srt[0].quaternion);
  EXPECT_EQ(position(j).z, 3.0f);
}

TEST(JObjMatrix, APathAnimationPlacesTheJointInItsPathJointsSpace) {
  MtxEnv env;
  TKV_JObj* path = env.joint("path", {10, 20, 30}, {2, 2, 2});
  TKV_JObj* j = env.joint("j", {1, 2, 3});
  TKV_AObj aobj{};
  aobj.jobj = path;
  j->aobj = &aobj;
  TKV_JObjSetupMatrix(j);
  EXPECT_FALSE(dirty(path));  // brought up to date first
  EXPECT_EQ(position(j).x, 12.0f);
  EXPECT_EQ(position(j).y, 24.0f);
  EXPECT_EQ(position(j).z, 36.0f);
}

TEST(JObjMatrix, AnEffectorSitsAtItsParentsBoneLengthAlongTheParentsXAxis) {
  MtxEnv env;
  TKV_JObj* root = env.joint("root", {}, {2, 2, 2});
  TKV_JObj* bone = env.joint("bone", {1, 1, 0});
  TKV_JObj* eff = env.joint("eff", {0, 0, 0});
  link_children(root, {bone});
  link_children(bone, {eff});
  bone->rotate.z = 1.5707964f;  // x axis along y
  TKV_RObj inactive{}, hint{};
  inactive.flags = 0x40000000;  // an inactive hint is passed over
  inactive.u.limit = std::bit_cast<std::uint32_t>(99.0f);
  inactive.next = &hint;
  hint.flags = 0xC0000000;
  hint.u.limit = std::bit_cast<std::uint32_t>(5.0f);
  bone->robj = &inactive;
  eff->flags |= 3u << JOBJ_TYPE_SHIFT;
  TKV_JObjSetupMatrix(eff);
  // The bone (a plain joint with references) ran its constraints.
  EXPECT_EQ(env.updates, (std::vector<std::string>{"bone"}));
  Vec3 b = position(bone), e = position(eff);
  EXPECT_EQ(b.x, 2.0f);
  EXPECT_EQ(b.y, 2.0f);
  EXPECT_NEAR(e.x - b.x, 0.0f, 1e-5f);
  EXPECT_NEAR(e.y - b.y, 10.0f, 1e-5f);
  EXPECT_NEAR(e.z - b.z, 0.0f, 1e-5f);
  EXPECT_FALSE(dirty(eff));
  // Without an active hint the effector keeps its computed matrix.
  hint.flags = 0x40000000;
  eff->flags |= JOBJ_MTX_DIRTY;
  TKV_JObjSetupMatrix(eff);
  EXPECT_EQ(position(eff).x, b.x);
  EXPECT_EQ(position(eff).y, b.y);
}

TEST(JObjMatrix, UserDefinedMatricesAreKeptAndConstraintsSkipped) {
  MtxEnv env;
  TKV_JObj* j = env.joint("j", {5, 0, 0});
  TKV_RObj robj{};
  j->robj = &robj;
  j->flags = JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX;
  j->mtx[3] = 42;
  TKV_JObjSetupMatrix(j);  // counts as clean
  EXPECT_EQ(j->mtx[3], 42.0f);
  EXPECT_TRUE(env.srt.empty());
  TKV_JObjSetupMatrixSub(j);  // computes, then stops before the constraints
  EXPECT_EQ(j->mtx[3], 5.0f);
  EXPECT_TRUE(env.updates.empty());
  EXPECT_EQ(j->flags & JOBJ_MTX_DIRTY, 0u);
}

TEST(JObjMatrix, AccessorsStopOnNullArguments) {
  MtxEnv env;
  TKV_JObj* j = env.joint("j");
  float m[12];
  for (int e = 0; e < 12; ++e) m[e] = static_cast<float>(e);
  std::uint32_t flags = j->flags;
  TKV_JObjCopyMatrix(j, m);
  EXPECT_EQ(j->mtx[11], 11.0f);
  EXPECT_EQ(j->flags, flags);
  EXPECT_EQ(panic_text([] { TKV_JObjGetMtxPtr(nullptr); }), "jobj.h:1144 jobj");
  EXPECT_EQ(panic_text([&] { TKV_JObjCopyMatrix(nullptr, m); }), "jobj.h jobj");
  EXPECT_EQ(panic_text([&] { TKV_JObjCopyMatrix(j, nullptr); }), "jobj.h mtx");
}

TEST(JObjSetters, MarkTheSubtreeDirtyUnlessAlreadyDirtyOrIndependent) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool child_marked;
  } cases[] = {
      {"clean", 0, true},
      {"already dirty", JOBJ_MTX_DIRTY, false},
      {"independent of its transform", JOBJ_MTX_INDEP_SRT, false},
  };
  using Setter = void (*)(TKV_JObj*);
  Setter setters[] = {
      [](TKV_JObj* j) { TKV_JObjSetRotationX(j, 0.5f); },
      [](TKV_JObj* j) { TKV_JObjSetRotationY(j, 0.5f); },
      [](TKV_JObj* j) { TKV_JObjSetRotationZ(j, 0.5f); },
      [](TKV_JObj* j) {
        Vec3 t{1, 2, 3};
        TKV_JObjSetTranslate(j, &t);
      },
  };
  for (const Case& c : cases) {
    for (Setter set : setters) {
      MtxEnv env;
      TKV_JObj* j = env.joint("j");
      TKV_JObj* child = env.joint("child");
      link_children(j, {child});
      j->flags = c.flags;
      child->flags = 0;
      set(j);
      EXPECT_EQ(dirty(child), c.child_marked) << c.name;
    }
  }
  MtxEnv env;
  TKV_JObj* j = env.joint("j");
  TKV_JObjSetRotationY(j, 0.25f);
  EXPECT_EQ(j->rotate.y, 0.25f);
  j->flags |= JOBJ_USE_QUATERNION;
  const char* quat = "jobj.h: !(jobj->flags & JOBJ_USE_QUATERNION)";
  EXPECT_EQ(panic_text([&] { TKV_JObjSetRotationX(j, 1); }), quat);
  EXPECT_EQ(panic_text([&] { TKV_JObjSetRotationY(j, 1); }), quat);
  EXPECT_EQ(panic_text([&] { TKV_JObjSetRotationZ(j, 1); }), quat);
  EXPECT_EQ(j->rotate.y, 0.25f);
}

// Kind-1 display objects: own bit 18, summary bit 28.
TEST(JObjDispAll, DrawsOnlyJointsOfThePassAndDescendsOnlyWhereTheSummarySays) {
  MtxEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* a = env.joint("a");
  TKV_JObj* b = env.joint("b");
  TKV_JObj* leaf = env.joint("leaf");
  TKV_JObj* hidden_below = env.joint("hidden_below");
  link_children(root, {a, b});
  link_children(a, {leaf});
  link_children(b, {hidden_below});
  root->flags = 0x10000000;
  a->flags = 0x10000000;
  leaf->flags = 0x40000;
  b->flags = 0x80000;             // kind 2 only
  hidden_below->flags = 0x40000;  // kind 1, but b's summary does not say so
  float v[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  TKV_JObjDispAll(root, v, 1, 7);
  ASSERT_EQ(env.disp.size(), 1u);
  EXPECT_EQ(env.disp[0].joint, "leaf");
  EXPECT_EQ(env.disp[0].trsp, 1u);
  EXPECT_EQ(env.disp[0].mode, 7u);
  EXPECT_EQ(env.disp[0].vmtx[0], 1.0f);
  env.disp.clear();
  TKV_JObjDispAll(root, v, 2, 0);
  EXPECT_TRUE(env.disp.empty());  // root's summary has no kind 2
  TKV_JObjDispAll(nullptr, v, 1, 0);
}

TEST(JObjDispAll, TheOverrideIsAskedForEveryJointOfThePass) {
  MtxEnv env;
  TKV_JObj* p = env.joint("p");
  p->flags = 0x40000 | JOBJ_PTCL;
  jobj::TKV_JObjDisp_override.fn = [](TKV_JObj* j, float*, TKV_TrspMask trsp, std::uint32_t) {
    MtxEnv::env().disp.push_back({MtxEnv::env().name(j), {}, trsp, 0, true});
  };
  TKV_JObjDispAll(p, nullptr, 1, 0);
  ASSERT_EQ(env.disp.size(), 1u);
  EXPECT_TRUE(env.disp[0].override);
}

TEST(JObjDispAll, ParticleEntriesSpawnOnceAndSplinesDrawNothing) {
  MtxEnv env;
  static std::vector<std::vector<std::int32_t>> spawned;
  spawned.clear();
  TKV_JObjLib.sptcl_callback = [](std::int32_t zero, std::int32_t bank, std::int32_t offset, TKV_JObj* j) {
    spawned.push_back({zero, bank, offset, j != nullptr});
  };
  TKV_JObj* p = env.joint("p");
  p->flags = 0x40000 | JOBJ_PTCL;
  quorl_types::gen::_TKV_SList second{nullptr, 0x00000105};
  quorl_types::gen::_TKV_SList first{&second, 0x80000C47};
  p->u.ptcl = &first;
  TKV_JObjDispAll(p, nullptr, 1, 0);
  EXPECT_EQ(spawned, (std::vector<std::vector<std::int32_t>>{{0, 7, 0x31, 1}}));
  EXPECT_EQ(first.data, 0xC47u);
  TKV_JObjDispAll(p, nullptr, 1, 0);
  EXPECT_EQ(spawned.size(), 1u);
  EXPECT_TRUE(env.disp.empty());
  p->flags = 0x40000 | JOBJ_SPLINE;
  TKV_JObjDispAll(p, nullptr, 1, 0);
  EXPECT_TRUE(env.disp.empty());
  TKV_JObjLib.sptcl_callback = nullptr;
}

TEST(JObjDispAll, AnInstanceDrawsItsReferencedTreeWhereItStands) {
  MtxEnv env;
  TKV_JObj* instance = env.joint("instance", {10, 0, 0});
  TKV_JObj* root = env.joint("root", {3, 0, 0});
  instance->flags = JOBJ_INSTANCE | JOBJ_MTX_DIRTY;
  instance->child = root;
  root->flags = JOBJ_MTX_DIRTY | 0x40000;
  for (int e = 0; e < 12; ++e) env.camera.view_mtx[e] = (e % 5 == 0) ? 2.0f : 0.0f;  // scale 2
  float v[12] = {};
  TKV_JObjDispAll(instance, v, 1, 0);
  ASSERT_EQ(env.disp.size(), 1u);
  EXPECT_EQ(env.disp[0].joint, "root");
  // C x (instance x root^-1): scale 2, moved by 2 x (10 - 3).
  EXPECT_EQ(env.disp[0].vmtx, (std::vector<float>{2, 0, 0, 14, 0, 2, 0, 0, 0, 0, 2, 0}));
  EXPECT_FALSE(dirty(instance));
  EXPECT_FALSE(dirty(root));

  // A singular root matrix: the inverse is all zeros, so only the
  // instance's own position is left.
  env.disp.clear();
  root->scale = {0, 0, 0};
  root->flags |= JOBJ_MTX_DIRTY;
  TKV_JObjDispAll(instance, v, 1, 0);
  ASSERT_EQ(env.disp.size(), 1u);
  EXPECT_EQ(env.disp[0].vmtx, (std::vector<float>{0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0}));

  instance->flags |= JOBJ_HIDDEN;
  env.disp.clear();
  TKV_JObjDispAll(instance, v, 1, 0);
  EXPECT_TRUE(env.disp.empty());
  instance->flags &= ~JOBJ_HIDDEN;
  env.have_camera = false;
  EXPECT_EQ(panic_text([&] { TKV_JObjDispAll(instance, v, 1, 0); }), "assertion failed: !cobj.is_null()");
}

}  // namespace
