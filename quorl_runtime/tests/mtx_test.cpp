#include "quorl_runtime/src/tu/mtx.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorl_core/src/mtx.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/quatlib.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expect_same_bits(CMtxPtr got, CMtxPtr want, const std::string& what) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bits(got[r][c]), bits(want[r][c])) << what << " [" << r << "][" << c << "]";
  }
}

// A general matrix (scaled, turned, moved) and a second one.
void sample(MtxPtr m) { quorl::mtx::srt(m, {1.5f, 0.5f, 2.0f}, {0.3f, -1.2f, 2.5f}, {10.0f, -4.0f, 0.25f}, nullptr); }
void other(MtxPtr m) { quorl::mtx::srt(m, {0.8f, 1.1f, 0.9f}, {-0.7f, 0.4f, 1.9f}, {-3.0f, 2.0f, 6.0f}, nullptr); }

// Each entry, called with its output in the storage of an input, gives what
// it gives with separate storage.
TEST(MatrixEntries, OutputMayBeAnInput) {
  struct Case {
    const char* what;
    std::function<void(MtxPtr a, MtxPtr b, MtxPtr out)> apart;
    std::function<void(MtxPtr a, MtxPtr b)> aliased;  // the result lands in a
  };
  const Case cases[] = {
      {"TKV_MtxInverse", [](MtxPtr a, MtxPtr, MtxPtr out) { TKV_MtxInverse(a, out); },
       [](MtxPtr a, MtxPtr) { TKV_MtxInverse(a, a); }},
      {"TKV_MtxInverseInPlace", [](MtxPtr a, MtxPtr, MtxPtr out) { TKV_MtxInverse(a, out); },
       [](MtxPtr a, MtxPtr) { TKV_MtxInverseInPlace(a); }},
      {"TKV_MtxInverseConcat (out = a)", [](MtxPtr a, MtxPtr b, MtxPtr out) { TKV_MtxInverseConcat(a, b, out); },
       [](MtxPtr a, MtxPtr b) { TKV_MtxInverseConcat(a, b, a); }},
      {"TKV_MtxInverseConcat (out = b)", [](MtxPtr a, MtxPtr b, MtxPtr out) { TKV_MtxInverseConcat(b, a, out); },
       [](MtxPtr a, MtxPtr b) { TKV_MtxInverseConcat(b, a, a); }},
      {"TKV_MtxInverseTranspose", [](MtxPtr a, MtxPtr, MtxPtr out) { TKV_MtxInverseTranspose(a, out); },
       [](MtxPtr a, MtxPtr) { TKV_MtxInverseTranspose(a, a); }},
      {"TKV_MtxScaledAdd", [](MtxPtr a, MtxPtr b, MtxPtr out) { TKV_MtxScaledAdd(b, a, out, 0.3f); },
       [](MtxPtr a, MtxPtr b) { TKV_MtxScaledAdd(b, a, a, 0.3f); }},
      {"mtx_concat_values", [](MtxPtr a, MtxPtr b, MtxPtr out) { mtx_concat_values(a, b, out); },
       [](MtxPtr a, MtxPtr b) { mtx_concat_values(a, b, a); }},
      {"PSMTXConcat", [](MtxPtr a, MtxPtr b, MtxPtr out) { PSMTXConcat(b, a, out); },
       [](MtxPtr a, MtxPtr b) { PSMTXConcat(b, a, a); }},
      {"PSMTXInverse", [](MtxPtr a, MtxPtr, MtxPtr out) { PSMTXInverse(a, out); },
       [](MtxPtr a, MtxPtr) { PSMTXInverse(a, a); }},
  };
  for (const Case& c : cases) {
    Mtx a;
    Mtx b;
    Mtx want;
    sample(a);
    other(b);
    c.apart(a, b, want);
    c.aliased(a, b);
    expect_same_bits(a, want, c.what);
  }
}

TEST(MatrixEntries, EntriesRunTheCoreBodies) {
  Mtx m;
  sample(m);
  Mtx got;
  Mtx want;
  TKV_MtxInverse(m, got);
  quorl::mtx::inverse_or_identity(m, want);
  expect_same_bits(got, want, "TKV_MtxInverse");

  const Vec3 s = {2, 3, 4};
  const Vec3 r = {0.1f, 0.2f, 0.3f};
  const Vec3 t = {5, 6, 7};
  const Vec3 p = {1, 2, 1};
  TKV_MtxSRT(got, &s, &r, &t, &p);
  const quorl::mtx::Vec3 core_p = p;
  quorl::mtx::srt(want, s, r, t, &core_p);
  expect_same_bits(got, want, "TKV_MtxSRT");
  TKV_MtxSRT(got, &s, &r, &t, nullptr);
  quorl::mtx::srt(want, s, r, t, nullptr);
  expect_same_bits(got, want, "TKV_MtxSRT without parent scale");

  const Quaternion q = {0.1f, 0.2f, 0.3f, 0.927f};
  TKV_MtxSRTQuat(got, &s, &q, &t, &p);
  quorl::mtx::srt_quat(want, s, q, t, &core_p);
  expect_same_bits(got, want, "TKV_MtxSRTQuat");

  TKV_MkRotationMtx(&r, got);
  quorl::mtx::rotation(want, r);
  expect_same_bits(got, want, "TKV_MkRotationMtx");
  Vec3 angles;
  TKV_MtxGetRotation(got, &angles);
  EXPECT_NEAR(angles.x, r.x, 1e-6f);
  EXPECT_NEAR(angles.y, r.y, 1e-6f);
  EXPECT_NEAR(angles.z, r.z, 1e-6f);

  TKV_MtxQuat(got, &q);
  PSMTXQuat(want, &q);
  expect_same_bits(got, want, "TKV_MtxQuat");

  // Every element written: the translation and off-diagonal ones to 0.
  const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  sample(got);
  PSMTXIdentity(got);
  expect_same_bits(got, identity, "PSMTXIdentity");
}

TEST(MatrixEntries, SingularInputs) {
  const Mtx tiny = {{5e-11f, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
  Mtx b;
  other(b);
  Mtx out;
  TKV_MtxInverse(tiny, out);
  const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  expect_same_bits(out, identity, "TKV_MtxInverse");
  TKV_MtxInverseConcat(tiny, b, out);
  expect_same_bits(out, b, "TKV_MtxInverseConcat");
  TKV_MtxInverseTranspose(tiny, out);
  expect_same_bits(out, tiny, "TKV_MtxInverseTranspose");
  Mtx in_place = {{5e-11f, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
  TKV_MtxInverseInPlace(in_place);
  expect_same_bits(in_place, identity, "TKV_MtxInverseInPlace");

  // The console's inverse reports 0 and leaves out alone.
  const Mtx zero_row = {{1, 2, 3, 4}, {0, 0, 0, 0}, {7, 8, 9, 10}};
  Mtx kept;
  other(kept);
  EXPECT_EQ(PSMTXInverse(zero_row, kept), 0);
  expect_same_bits(kept, b, "PSMTXInverse, singular");
  EXPECT_EQ(PSMTXInverse(tiny, kept), 1);
  EXPECT_NEAR(kept[0][0], 2e10f, 2e4f);
}

// Which override ran, and with what first argument.
struct Seen {
  std::string name;
  const void* first = nullptr;
};

Seen& seen() {
  static Seen s;
  return s;
}

template <class... A>
void note(const char* name, const void* first, A...) {
  seen() = {name, first};
}

TEST(MatrixEntries, OverridesRunInsteadOfTheBodies) {
  Mtx m = {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};
  Mtx44 m44 = {};
  Vec3 v = {1, 2, 3};
  Quaternion q = {0, 0, 0, 1};
  struct Case {
    const char* name;
    std::function<void()> install;
    std::function<void()> call;
    const void* first;
    std::function<void()> clear;
  };
  const Case cases[] = {
      {"TKV_MtxInverse", [] { TKV_MtxInverse_override.fn = [](CMtxPtr a, MtxPtr b) { note("TKV_MtxInverse", a, b); }; },
       [&] { TKV_MtxInverse(m, m); }, m, [] { TKV_MtxInverse_override.fn = nullptr; }},
      {"TKV_MtxInverseInPlace",
       [] { TKV_MtxInverseInPlace_override.fn = [](MtxPtr a) { note("TKV_MtxInverseInPlace", a); }; },
       [&] { TKV_MtxInverseInPlace(m); }, m, [] { TKV_MtxInverseInPlace_override.fn = nullptr; }},
      {"TKV_MtxInverseConcat",
       [] {
         TKV_MtxInverseConcat_override.fn = [](CMtxPtr a, CMtxPtr b, MtxPtr c) {
           note("TKV_MtxInverseConcat", a, b, c);
         };
       },
       [&] { TKV_MtxInverseConcat(m, m, m); }, m, [] { TKV_MtxInverseConcat_override.fn = nullptr; }},
      {"TKV_MtxInverseTranspose",
       [] { TKV_MtxInverseTranspose_override.fn = [](CMtxPtr a, MtxPtr b) { note("TKV_MtxInverseTranspose", a, b); }; },
       [&] { TKV_MtxInverseTranspose(m, m); }, m, [] { TKV_MtxInverseTranspose_override.fn = nullptr; }},
      {"TKV_MtxGetRotation",
       [] { TKV_MtxGetRotation_override.fn = [](CMtxPtr a, Vec3* b) { note("TKV_MtxGetRotation", a, b); }; },
       [&] { TKV_MtxGetRotation(m, &v); }, m, [] { TKV_MtxGetRotation_override.fn = nullptr; }},
      {"TKV_MkRotationMtx",
       [] { TKV_MkRotationMtx_override.fn = [](const Vec3* a, MtxPtr b) { note("TKV_MkRotationMtx", a, b); }; },
       [&] { TKV_MkRotationMtx(&v, m); }, &v, [] { TKV_MkRotationMtx_override.fn = nullptr; }},
      {"TKV_MtxSRT",
       [] {
         TKV_MtxSRT_override.fn = [](MtxPtr a, const Vec3*, const Vec3*, const Vec3*, const Vec3*) {
           note("TKV_MtxSRT", a);
         };
       },
       [&] { TKV_MtxSRT(m, &v, &v, &v, nullptr); }, m, [] { TKV_MtxSRT_override.fn = nullptr; }},
      {"TKV_MtxSRTQuat",
       [] {
         TKV_MtxSRTQuat_override.fn = [](MtxPtr a, const Vec3*, const Quaternion*, const Vec3*, const Vec3*) {
           note("TKV_MtxSRTQuat", a);
         };
       },
       [&] { TKV_MtxSRTQuat(m, &v, &q, &v, nullptr); }, m, [] { TKV_MtxSRTQuat_override.fn = nullptr; }},
      {"TKV_MtxScaledAdd",
       [] { TKV_MtxScaledAdd_override.fn = [](CMtxPtr a, CMtxPtr, MtxPtr, float) { note("TKV_MtxScaledAdd", a); }; },
       [&] { TKV_MtxScaledAdd(m, m, m, 2.0f); }, m, [] { TKV_MtxScaledAdd_override.fn = nullptr; }},
      {"MTXFrustum",
       [] {
         MTXFrustum_override.fn = [](float(*a)[4], float, float, float, float, float, float) { note("MTXFrustum", a); };
       },
       [&] { MTXFrustum(m44, 1, -1, -1, 1, 1, 2); }, m44, [] { MTXFrustum_override.fn = nullptr; }},
      {"MTXOrtho",
       [] {
         MTXOrtho_override.fn = [](float(*a)[4], float, float, float, float, float, float) { note("MTXOrtho", a); };
       },
       [&] { MTXOrtho(m44, 1, -1, -1, 1, 1, 2); }, m44, [] { MTXOrtho_override.fn = nullptr; }},
      {"MTXLightPerspective",
       [] {
         MTXLightPerspective_override.fn = [](MtxPtr a, float, float, float, float, float, float) {
           note("MTXLightPerspective", a);
         };
       },
       [&] { MTXLightPerspective(m, 60, 1, 0.5f, 0.5f, 0.5f, 0.5f); }, m,
       [] { MTXLightPerspective_override.fn = nullptr; }},
      {"MTXLightOrtho",
       [] {
         MTXLightOrtho_override.fn = [](MtxPtr a, float, float, float, float, float, float, float, float) {
           note("MTXLightOrtho", a);
         };
       },
       [&] { MTXLightOrtho(m, 1, -1, -1, 1, 0.5f, 0.5f, 0.5f, 0.5f); }, m, [] { MTXLightOrtho_override.fn = nullptr; }},
      {"PSMTXIdentity", [] { PSMTXIdentity_override.fn = [](MtxPtr a) { note("PSMTXIdentity", a); }; },
       [&] { PSMTXIdentity(m); }, m, [] { PSMTXIdentity_override.fn = nullptr; }},
      {"TKV_QuatLib_8037EB28",
       [] { TKV_QuatLib_8037EB28_override.fn = [](CMtxPtr a, Vec3*) { note("TKV_QuatLib_8037EB28", a); }; },
       [&] { TKV_QuatLib_8037EB28(m, &v); }, m, [] { TKV_QuatLib_8037EB28_override.fn = nullptr; }},
      {"EulerToQuat", [] { EulerToQuat_override.fn = [](Quaternion* a, const Vec3*) { note("EulerToQuat", a); }; },
       [&] { EulerToQuat(&q, &v); }, &q, [] { EulerToQuat_override.fn = nullptr; }},
      {"QuatMul",
       [] { QuatMul_override.fn = [](Quaternion* a, const Quaternion*, const Quaternion*) { note("QuatMul", a); }; },
       [&] { QuatMul(&q, &q, &q); }, &q, [] { QuatMul_override.fn = nullptr; }},
      // The other name of QuatMul goes through the same slot.
      {"QuatMul",
       [] { QuatMul_override.fn = [](Quaternion* a, const Quaternion*, const Quaternion*) { note("QuatMul", a); }; },
       [&] { TKV_QuatLib_8037EC4C(&q, &q, &q); }, &q, [] { QuatMul_override.fn = nullptr; }},
      {"QuatSlerp",
       [] {
         QuatSlerp_override.fn = [](Quaternion* a, const Quaternion*, const Quaternion*, float) {
           note("QuatSlerp", a);
         };
       },
       [&] { QuatSlerp(&q, &q, &q, 0.5f); }, &q, [] { QuatSlerp_override.fn = nullptr; }},
  };
  for (const Case& c : cases) {
    seen() = {};
    c.install();
    c.call();
    c.clear();
    EXPECT_EQ(seen().name, c.name);
    EXPECT_EQ(seen().first, c.first) << c.name;
  }
  // No body ran: every output is as it was.
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m[r][k], 7.0f);
  }
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m44[r][k], 0.0f);
  }
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(q.w, 1.0f);
}

TEST(QuaternionEntries, ResultsAndOtherName) {
  const Quaternion a = {0.1f, -0.7f, 0.3f, 0.6f};
  const Quaternion b = {0.5f, 0.5f, -0.5f, 0.5f};
  Quaternion by_mul;
  Quaternion by_other;
  QuatMul(&by_mul, &a, &b);
  TKV_QuatLib_8037EC4C(&by_other, &a, &b);
  const Quaternion want = quorl::mtx::quat_mul(a, b);
  for (const Quaternion& got : {by_mul, by_other}) {
    EXPECT_EQ(bits(got.x), bits(want.x));
    EXPECT_EQ(bits(got.y), bits(want.y));
    EXPECT_EQ(bits(got.z), bits(want.z));
    EXPECT_EQ(bits(got.w), bits(want.w));
  }
  // Out may be an operand.
  Quaternion q = a;
  QuatMul(&q, &q, &b);
  EXPECT_EQ(bits(q.w), bits(want.w));
  q = a;
  QuatSlerp(&q, &q, &b, 0.3f);
  EXPECT_EQ(bits(q.x), bits(quorl::mtx::quat_slerp(a, b, 0.3f).x));

  const Vec3 angles = {0, 0, 0};
  EulerToQuat(&q, &angles);
  EXPECT_EQ(q.w, 1.0f);
  const Mtx about_y = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
  Vec3 got;
  TKV_QuatLib_8037EB28(about_y, &got);
  EXPECT_EQ(bits(got.y), 0x3FC90FDBu);
}

TEST(VectorEntries, ByValueWrappers) {
  Vec3 v = {3, 4, 0};
  const Vec3 want = quorl::mtx::vec_normalize(v);
  PSVECNormalize(&v, &v);
  EXPECT_EQ(bits(v.x), bits(want.x));
  EXPECT_EQ(bits(v.y), bits(want.y));
  const Vec3 w = {3, 4, 0};
  EXPECT_EQ(bits(PSVECMag(&w)), bits(quorl::mtx::vec_mag(w)));
  const Vec3 a = {1, 2, 3};
  Vec3 c = {4, 5, 6};
  EXPECT_EQ(PSVECDotProduct(&a, &c), 32.0f);
  PSVECCrossProduct(&a, &c, &c);
  EXPECT_EQ(c.x, -3.0f);
  EXPECT_EQ(c.y, 6.0f);
  EXPECT_EQ(c.z, -3.0f);

  Mtx m;
  sample(m);
  Vec3 p = {1, 2, 3};
  const Vec3 moved = quorl::mtx::mult_vec(m, p);
  const Vec3 turned = quorl::mtx::mult_vec_sr(m, p);
  Vec3 out;
  PSMTXMultVec(m, &p, &out);
  EXPECT_EQ(bits(out.z), bits(moved.z));
  PSMTXMultVecSR(m, &p, &p);
  EXPECT_EQ(bits(p.z), bits(turned.z));

  const Vec3 eye = {0, 0, 5};
  const Vec3 up = {0, 1, 0};
  const Vec3 target = {0, 0, 0};
  C_MTXLookAt(m, &eye, &up, &target);
  EXPECT_NEAR(m[2][3], -5.0f, 1e-6f);
  const Vec3 axis = {0, 0, 2};
  PSMTXRotAxisRad(m, &axis, 0x1.921fb6p0f);
  EXPECT_NEAR(m[1][0], 1.0f, 1e-6f);
}

// The graphics matrix loads hand their arguments to the graphics slots; the
// recorded calls are the contract.
std::vector<std::string>& gx_calls() {
  static std::vector<std::string> calls;
  return calls;
}

TEST(GraphicsEntries, MatrixLoadsGoToTheGraphicsSlots) {
  gx_calls().clear();
  quorl_runtime::gx::GXLoadPosMtxImm.fn = [](const float(*m)[4], std::uint32_t id) {
    gx_calls().push_back("pos " + std::to_string(m[2][3]) + " " + std::to_string(id));
  };
  quorl_runtime::gx::GXLoadNrmMtxImm.fn = [](const float(*m)[4], std::uint32_t id) {
    gx_calls().push_back("nrm " + std::to_string(m[0][0]) + " " + std::to_string(id));
  };
  quorl_runtime::gx::GXLoadTexMtxImm.fn = [](const float(*m)[4], std::uint32_t id, std::uint32_t type) {
    gx_calls().push_back("tex " + std::to_string(m[1][1]) + " " + std::to_string(id) + " " + std::to_string(type));
  };
  const Mtx m = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 3}};
  GXLoadPosMtxImm(m, 0);
  GXLoadNrmMtxImm(m, 3);
  GXLoadTexMtxImm(m, 30, 1);
  quorl_runtime::gx::GXLoadPosMtxImm.fn = nullptr;
  quorl_runtime::gx::GXLoadNrmMtxImm.fn = nullptr;
  quorl_runtime::gx::GXLoadTexMtxImm.fn = nullptr;
  EXPECT_EQ(gx_calls(), (std::vector<std::string>{"pos 3.000000 0", "nrm 1.000000 3", "tex 2.000000 30 1"}));

  // Nothing installed: the slot's missing-function stop.
  struct Case {
    std::function<void()> f;
    const char* want;
  };
  const Case cases[] = {
      {[&] { GXLoadPosMtxImm(m, 0); }, "TODO: GXLoadPosMtxImm is not ported"},
      {[&] { GXLoadNrmMtxImm(m, 0); }, "TODO: GXLoadNrmMtxImm is not ported"},
      {[&] { GXLoadTexMtxImm(m, 0, 0); }, "TODO: GXLoadTexMtxImm is not ported"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_text(c.f), c.want);
}

}  // namespace
