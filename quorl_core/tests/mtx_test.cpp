#include "quorl_core/src/mtx.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "quorl_core/src/console_math.hpp"

namespace {

using namespace quorl::mtx;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::uint32_t default_nan = 0x7FC00000;
constexpr std::uint32_t negated_nan = 0xFFC00000;
constexpr float half_pi = std::bit_cast<float>(0x3FC90FDBu);

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float from(std::uint32_t b) { return std::bit_cast<float>(b); }

void fill(MtxPtr m, std::initializer_list<float> values) {
  auto it = values.begin();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = *it++;
  }
}

void expect_same_bits(CMtxPtr got, CMtxPtr want, const char* what) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(bits(got[r][c]), bits(want[r][c])) << what << " [" << r << "][" << c << "] " << got[r][c];
    }
  }
}

// Equal values, zeros of either sign (where only the sign of a zero could
// differ, the test says so).
void expect_same_values(CMtxPtr got, CMtxPtr want, const char* what) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(got[r][c], want[r][c]) << what << " [" << r << "][" << c << "]";
  }
}

void expect_near(CMtxPtr got, CMtxPtr want, float tolerance, const char* what) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[r][c], want[r][c], tolerance) << what << " [" << r << "][" << c << "]";
  }
}

const Mtx identity_rows = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// --- The runtime library's inverse, its singular fallbacks and NaN forms ---

TEST(RuntimeMatrix, SingularMatricesTakeTheirFallbacks) {
  struct Case {
    const char* what;
    Mtx m;
    bool singular;
  };
  // |det| < 1e-10 (0x2EDBE6FF) is singular; the threshold itself is not.
  const Case cases[] = {
      {"det 5e-11", {{5e-11f, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}, true},
      {"det -5e-11", {{1, 0, 0, 0}, {0, -5e-11f, 0, 0}, {0, 0, 1, 0}}, true},
      {"det just below 1e-10", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, from(0x2EDBE6FE), 7}}, true},
      {"det 1e-10", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, from(0x2EDBE6FF), 7}}, false},
      {"a zero column", {{1, 0, 0, 4}, {2, 0, 0, 5}, {3, 0, 1, 6}}, true},
      {"two equal rows", {{1, 2, 3, 4}, {1, 2, 3, 5}, {0, 0, 1, 6}}, true},
      {"det 2", {{2, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}}, false},
  };
  const Mtx b = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  for (const Case& c : cases) {
    Mtx inv;
    Mtx concat_out;
    Mtx normal;
    inverse_or_identity(c.m, inv);
    inverse_concat(c.m, b, concat_out);
    inverse_transpose(c.m, normal);
    if (c.singular) {
      expect_same_bits(inv, identity_rows, c.what);
      expect_same_bits(concat_out, b, c.what);
      expect_same_bits(normal, c.m, c.what);
    } else {
      // A real inverse: m · m⁻¹ is the identity, and the normal matrix is
      // its transpose with no translation.
      Mtx product;
      concat(c.m, inv, product);
      expect_near(product, identity_rows, 1e-6f, c.what);
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(normal[r][k]), bits(inv[k][r])) << c.what;
        EXPECT_EQ(bits(normal[r][3]), 0u) << c.what;
      }
    }
  }
}

TEST(RuntimeMatrix, InverseOfAScaledTranslation) {
  Mtx m;
  fill(m, {2, 0, 0, 1, 0, 4, 0, 2, 0, 0, 8, 3});
  Mtx inv;
  inverse_or_identity(m, inv);
  const Mtx want = {{0.5f, 0, 0, -0.5f}, {0, 0.25f, 0, -0.5f}, {0, 0, 0.125f, -0.375f}};
  expect_same_values(inv, want, "diag(2, 4, 8) + (1, 2, 3)");
}

TEST(RuntimeMatrix, InverseOfAGeneralMatrix) {
  Mtx m;
  srt(m, {1.5f, 0.5f, 2.0f}, {0.3f, -1.2f, 2.5f}, {10.0f, -4.0f, 0.25f}, nullptr);
  Mtx inv;
  inverse_or_identity(m, inv);
  Mtx product;
  concat(inv, m, product);
  expect_near(product, identity_rows, 2e-6f, "m⁻¹ · m");
  // a⁻¹ · a through the concatenating form.
  Mtx relative;
  inverse_concat(m, m, relative);
  expect_near(relative, identity_rows, 2e-6f, "inverse_concat(m, m)");
}

TEST(RuntimeMatrix, InvalidStepsGiveTheDefaultNaNs) {
  // Translation (0, 0, inf): rows 0 and 1 meet 0 × inf in the negated fused
  // step of their translation (0xFFC00000); row 2 gets -inf.
  Mtx m;
  fill(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, inf});
  Mtx inv;
  inverse_or_identity(m, inv);
  EXPECT_EQ(bits(inv[0][3]), negated_nan);
  EXPECT_EQ(bits(inv[1][3]), negated_nan);
  EXPECT_EQ(inv[2][3], -inf);
  EXPECT_EQ(inv[0][0], 1.0f);

  // The scaled add with k = 0 turns infinity into the default NaN.
  Mtx big;
  fill(big, {inf, 1, 2, 3, 4, 5, 6, -inf, 8, 9, 10, 11});
  Mtx src;
  fill(src, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f, 11.5f});
  Mtx out;
  scaled_add(big, src, out, 0.0f);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (std::isinf(big[r][c])) {
        EXPECT_EQ(bits(out[r][c]), default_nan) << r << c;
      } else {
        EXPECT_EQ(bits(out[r][c]), bits(src[r][c])) << r << c;
      }
    }
  }
  // A NaN operand passes through.
  big[0][0] = from(0x7FC12345);
  scaled_add(big, src, out, 2.0f);
  EXPECT_EQ(bits(out[0][0]), 0x7FC12345u);
}

TEST(RuntimeMatrix, ScaledAddIsOneFusedStep) {
  Mtx m;
  fill(m, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Mtx src;
  fill(src, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  Mtx out;
  // 1/3 × m + 1 rounded once: (1 + 2/3 × ...) differs from the two-step
  // single sum where the product rounds up.
  const float k = 1.0f / 3.0f;
  scaled_add(m, src, out, k);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      const auto want = static_cast<float>(static_cast<double>(m[r][c]) * k + 1.0);
      EXPECT_EQ(bits(out[r][c]), bits(want)) << r << c;
    }
  }
}

// --- Angles ---

TEST(RuntimeMatrix, RotationAnglesComeBack) {
  struct Case {
    Vec3 angles;
    Vec3 scale;
  };
  const Case cases[] = {
      {{0.3f, -0.2f, 1.1f}, {1, 1, 1}},
      {{-2.5f, 1.0f, -0.4f}, {1, 1, 1}},
      {{0.3f, -0.2f, 1.1f}, {2.0f, 0.5f, 3.0f}},
      {{1.2f, -1.4f, 3.0f}, {0.25f, 4.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Mtx m;
    srt(m, c.scale, c.angles, {5, 6, 7}, nullptr);
    const Vec3 got = get_rotation(m);
    EXPECT_NEAR(got.x, c.angles.x, 3e-6f);
    EXPECT_NEAR(got.y, c.angles.y, 3e-6f);
    EXPECT_NEAR(got.z, c.angles.z, 3e-6f);
  }
}

TEST(RuntimeMatrix, RotationOfTheIdentityIsZero) {
  const Vec3 got = get_rotation(identity_rows);
  EXPECT_EQ(bits(got.x), 0u);
  // y is the arc sine of -m20 / c0 = -0.
  EXPECT_EQ(bits(got.y), 0x80000000u);
  EXPECT_EQ(bits(got.z), 0u);
}

TEST(RuntimeMatrix, GimbalLockPutsTheTurnInX) {
  Mtx m;
  rotation(m, {0.5f, half_pi, 0.7f});
  const Vec3 got = get_rotation(m);
  EXPECT_EQ(bits(got.z), 0u);
  EXPECT_EQ(bits(got.y), bits(half_pi));
  // About the shared axis only x - z is known.
  EXPECT_NEAR(got.x, 0.5f - 0.7f, 2e-6f);
  Mtx again;
  rotation(again, got);
  expect_near(again, m, 2e-6f, "rebuilt from the angles");
}

TEST(RuntimeMatrix, DegenerateColumnsGiveZeroAngles) {
  const Mtx cases[] = {
      {{0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
      {{1, 0, 0, 5}, {0, 0, 0, 5}, {0, 0, 1, 5}},
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1e-30f, 0}},
  };
  for (const Mtx& m : cases) {
    const Vec3 got = get_rotation(m);
    EXPECT_EQ(bits(got.x), 0u);
    EXPECT_EQ(bits(got.y), 0u);
    EXPECT_EQ(bits(got.z), 0u);
  }
}

TEST(RuntimeMatrix, RotationMatrixFollowsRzRyRx) {
  Mtx m;
  rotation(m, {0.0f, 0.0f, half_pi});
  const Vec3 x_axis = mult_vec_sr(m, {1, 0, 0});
  EXPECT_NEAR(x_axis.x, 0.0f, 1e-7f);
  EXPECT_NEAR(x_axis.y, 1.0f, 1e-7f);
  // x applied first: Rx(π/2) takes y to z, then Rz(π/2) leaves z.
  rotation(m, {half_pi, 0.0f, half_pi});
  const Vec3 y_axis = mult_vec_sr(m, {0, 1, 0});
  EXPECT_NEAR(y_axis.x, 0.0f, 1e-7f);
  EXPECT_NEAR(y_axis.y, 0.0f, 1e-7f);
  EXPECT_NEAR(y_axis.z, 1.0f, 1e-7f);
  EXPECT_EQ(bits(m[0][3]), 0u);
}

// --- Scale, rotation and translation ---

TEST(RuntimeMatrix, ParentScaleScalesByRatios) {
  const Vec3 s = {1.5f, 0.75f, 3.0f};
  const Vec3 r = {0.4f, -0.9f, 2.2f};
  const Vec3 t = {1, -2, 3};
  Mtx plain;
  srt(plain, s, r, t, nullptr);
  const Vec3 even = {2, 2, 2};
  Mtx with_even;
  srt(with_even, s, r, t, &even);
  expect_same_bits(with_even, plain, "parent scale (2, 2, 2)");

  const Vec3 odd = {1, 2, 1};
  Mtx with_odd;
  srt(with_odd, s, r, t, &odd);
  const float ratio[3][3] = {{1, 2, 1}, {0.5f, 1, 0.5f}, {1, 2, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(bits(with_odd[i][j]), bits(plain[i][j] * ratio[i][j])) << i << j;
  }
  EXPECT_EQ(with_odd[0][3], 1.0f);
  EXPECT_EQ(with_odd[1][3], -2.0f);
  EXPECT_EQ(with_odd[2][3], 3.0f);

  // Without scale and translation it is the rotation matrix.
  Mtx rot;
  rotation(rot, r);
  srt(plain, {1, 1, 1}, r, {0, 0, 0}, nullptr);
  expect_same_bits(plain, rot, "unit scale");
}

TEST(RuntimeMatrix, QuaternionFormMatchesTheAngleForm) {
  const Vec3 s = {1.5f, 0.75f, 3.0f};
  const Vec3 r = {0.4f, -0.9f, 2.2f};
  const Vec3 t = {1, -2, 3};
  Mtx by_angles;
  Mtx by_quat;
  srt(by_angles, s, r, t, nullptr);
  srt_quat(by_quat, s, euler_to_quat(r), t, nullptr);
  expect_near(by_quat, by_angles, 2e-6f, "no parent scale");
  const Vec3 p = {1, 2, 4};
  srt(by_angles, s, r, t, &p);
  srt_quat(by_quat, s, euler_to_quat(r), t, &p);
  expect_near(by_quat, by_angles, 4e-6f, "parent scale (1, 2, 4)");
}

TEST(RuntimeMatrix, QuaternionFormOfTheIdentity) {
  Mtx m;
  srt_quat(m, {2, 3, 4}, {0, 0, 0, 1}, {5, 6, 7}, nullptr);
  const Mtx want = {{2, 0, 0, 5}, {0, 3, 0, 6}, {0, 0, 4, 7}};
  expect_same_values(m, want, "T · S");
}

// --- The console's matrix and vector library ---

TEST(ConsoleMatrix, ProductWithTheImplicitFourthRow) {
  const Mtx a = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  const Mtx b = {{1, 0, 2, 1}, {0, 1, 0, 2}, {3, 0, 1, 3}};
  Mtx out;
  concat(a, b, out);
  const Mtx want = {{10, 2, 5, 18}, {26, 6, 17, 46}, {42, 10, 29, 74}};
  expect_same_bits(out, want, "a × b");

  // Column 2 adds a[r][3] × 0: +0 wins over -0 in either place, and an
  // infinite a[r][3] gives the default NaN there while column 3 is infinite.
  const Mtx zeros = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  const Mtx signed_a = {{1, 0, 0, -0.0f}, {-1, -0.0f, -0.0f, 0}, {1, 0, 0, inf}};
  concat(signed_a, zeros, out);
  EXPECT_EQ(bits(out[0][2]), 0u);
  EXPECT_EQ(bits(out[1][2]), 0u);
  EXPECT_EQ(bits(out[2][2]), default_nan);
  EXPECT_EQ(out[2][3], inf);
}

TEST(ConsoleMatrix, VectorProducts) {
  const Mtx m = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  const Vec3 v = {1, 1, 1};
  const Vec3 p = mult_vec(m, v);
  EXPECT_EQ(p.x, 10.0f);
  EXPECT_EQ(p.y, 26.0f);
  EXPECT_EQ(p.z, 42.0f);
  const Vec3 d = mult_vec_sr(m, v);
  EXPECT_EQ(d.x, 6.0f);
  EXPECT_EQ(d.y, 18.0f);
  EXPECT_EQ(d.z, 30.0f);
  const Vec3 r = mult_vec_dir(m, v);
  EXPECT_EQ(r.x, 6.0f);
  EXPECT_EQ(r.y, 18.0f);
  EXPECT_EQ(r.z, 30.0f);
  EXPECT_EQ(vec_dot({1, 2, 3}, {4, 5, 6}), 32.0f);
  const Vec3 c = vec_cross({1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(c.x, -3.0f);
  EXPECT_EQ(c.y, 6.0f);
  EXPECT_EQ(c.z, -3.0f);
  // Fused: 1 + 2^-24 × 2^-24 survives as one step where two would drop it.
  const float e = from(0x33800000);  // 2^-24
  EXPECT_EQ(bits(vec_dot({e, 1, 0}, {e, 1, 0})), bits(1.0f));
  const Vec3 cross = vec_cross({0, 1 + 2 * e, e}, {0, e, 1});
  EXPECT_EQ(bits(cross.x), bits(static_cast<float>((1.0 + 2.0 * e) - static_cast<double>(e * e))));
}

TEST(ConsoleMatrix, LengthsAndNormalisation) {
  EXPECT_EQ(bits(vec_mag({0, 0, 0})), 0u);
  const Vec3 n = vec_normalize({0, 0, 0});
  EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
  struct Case {
    Vec3 v;
    float length;
  };
  const Case cases[] = {{{3, 4, 0}, 5}, {{1, 0, 0}, 1}, {{0, -2, 0}, 2}, {{1, 2, 2}, 3}, {{1e-3f, 0, 0}, 1e-3f}};
  for (const Case& c : cases) {
    // One refinement of the estimate: close to, not exactly, the length.
    EXPECT_NEAR(vec_mag(c.v), c.length, c.length * 1e-6f);
    const Vec3 u = vec_normalize(c.v);
    EXPECT_NEAR(u.x, c.v.x / c.length, 1e-6f);
    EXPECT_NEAR(u.y, c.v.y / c.length, 1e-6f);
    EXPECT_NEAR(u.z, c.v.z / c.length, 1e-6f);
  }
}

TEST(ConsoleMatrix, InverseThroughTheReciprocalEstimate) {
  Mtx m;
  fill(m, {2, 0, 0, 1, 0, 4, 0, 2, 0, 0, 8, 3});
  Mtx out;
  ASSERT_TRUE(inverse(m, out));
  const Mtx want = {{0.5f, 0, 0, -0.5f}, {0, 0.25f, 0, -0.5f}, {0, 0, 0.125f, -0.375f}};
  expect_near(out, want, 1e-7f, "diag(2, 4, 8) + (1, 2, 3)");

  srt(m, {1.5f, 0.5f, 2.0f}, {0.3f, -1.2f, 2.5f}, {10.0f, -4.0f, 0.25f}, nullptr);
  ASSERT_TRUE(inverse(m, out));
  Mtx product;
  concat(m, out, product);
  expect_near(product, identity_rows, 2e-6f, "m · m⁻¹");

  // A zero row: no inverse, out as it was.
  const Mtx cases[] = {
      {{1, 2, 3, 4}, {0, 0, 0, 5}, {7, 8, 9, 10}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Mtx& singular : cases) {
    Mtx untouched;
    fill(untouched, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_FALSE(inverse(singular, untouched));
    EXPECT_EQ(untouched[1][2], 9.0f);
  }
  // The console's inverse does not stop at 1e-10: a tiny determinant still
  // inverts.
  fill(m, {5e-11f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  ASSERT_TRUE(inverse(m, out));
  EXPECT_NEAR(out[0][0], 2e10f, 2e10f * 1e-6f);
}

TEST(ConsoleMatrix, AxisRotation) {
  Mtx m;
  rot_axis_rad(m, {0, 0, 2}, half_pi);
  const Mtx quarter = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
  expect_near(m, quarter, 2e-7f, "a quarter turn about z");
  EXPECT_EQ(bits(m[2][3]), 0u);
  // Any axis: the same as the rotation of the equal quaternion.
  const Vec3 axis = {1, 2, -3};
  const float angle = 0.8f;
  rot_axis_rad(m, axis, angle);
  const Vec3 u = vec_normalize(axis);
  const float s = quorl::fmath::console_sinf(angle * 0.5f);
  Mtx by_quat;
  quat_to_mtx(by_quat, {u.x * s, u.y * s, u.z * s, quorl::fmath::console_cosf(angle * 0.5f)});
  expect_near(m, by_quat, 1e-6f, "axis (1, 2, -3)");
}

TEST(ConsoleMatrix, QuaternionRotation) {
  Mtx m;
  quat_to_mtx(m, {0, 0, 0, 1});
  expect_same_values(m, identity_rows, "identity");
  // Not normalised first: 2 / |q|² scales the terms.
  quat_to_mtx(m, {0, 0, 0, 2});
  expect_near(m, identity_rows, 1e-6f, "(0, 0, 0, 2)");
  const float h = std::sqrt(0.5f);
  quat_to_mtx(m, {0, h, 0, h});
  const Mtx about_y = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
  expect_near(m, about_y, 1e-6f, "a quarter turn about y");
}

TEST(ConsoleMatrix, LookAt) {
  Mtx m;
  look_at(m, {0, 0, 5}, {0, 1, 0}, {0, 0, 0});
  const Mtx want = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}};
  expect_near(m, want, 1e-6f, "down -z");
  look_at(m, {3, 0, 0}, {0, 1, 0}, {0, 0, 0});
  const Vec3 eye_in_view = mult_vec(m, {3, 0, 0});
  EXPECT_NEAR(eye_in_view.x, 0, 1e-6f);
  EXPECT_NEAR(eye_in_view.y, 0, 1e-6f);
  EXPECT_NEAR(eye_in_view.z, 0, 1e-6f);
  const Vec3 target = mult_vec(m, {0, 0, 0});
  EXPECT_NEAR(target.z, -3, 1e-6f);
}

// --- Projections ---

TEST(Projection, FrustumAndOrtho) {
  Mtx44 m;
  frustum(m, 1, -1, -2, 2, 1, 3);
  const float frustum_want[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.5f, -1.5f}, {0, 0, -1, 0}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], frustum_want[r][c]) << r << c;
  }
  // Symmetric bounds: no skew in the third column.
  EXPECT_EQ(m[0][2], 0.0f);
  EXPECT_EQ(m[1][2], 0.0f);
  frustum(m, 2, -1, -3, 1, 0.5f, 100);
  EXPECT_EQ(bits(m[0][2]), bits(-2.0f / 4.0f));
  EXPECT_EQ(bits(m[1][2]), bits(1.0f / 3.0f));
  EXPECT_EQ(bits(m[2][3]), bits(-(100.0f * 0.5f) / 99.5f));

  ortho(m, 1, -1, -2, 2, 1, 3);
  const float ortho_want[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.5f, -1.5f}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], ortho_want[r][c]) << r << c;
  }
  ortho(m, 480, 0, 0, 640, 0, 1);
  EXPECT_EQ(bits(m[0][0]), bits(2.0f / 640.0f));
  EXPECT_EQ(m[0][3], -1.0f);
  EXPECT_EQ(m[1][3], -1.0f);
}

TEST(Projection, Perspective) {
  Mtx44 m;
  perspective(m, 60, 2, 1, 3);
  // Half of 60 degrees in radians, and its cotangent as the reciprocal of
  // sine over cosine.
  const float half = 30.0f * from(0x3C8EFA35u);
  const float cot = 1.0f / (quorl::fmath::console_sinf(half) / quorl::fmath::console_cosf(half));
  EXPECT_NEAR(cot, 1.7320508f, 3e-7f);
  const float want[4][4] = {{cot / 2, 0, 0, 0}, {0, cot, 0, 0}, {0, 0, -0.5f, -1.5f}, {0, 0, -1, 0}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bits(m[r][c]), bits(want[r][c])) << r << c;
  }
  // The layer of the screen fade: 0.1 to 30000.
  perspective(m, 60, 1.3333333f, 0.1f, 30000);
  const float k = 1.0f / (30000.0f - 0.1f);
  EXPECT_EQ(bits(m[2][2]), bits(-0.1f * k));
  EXPECT_EQ(bits(m[2][3]), bits((-0.1f * 30000.0f) * k));
  EXPECT_EQ(bits(m[0][0]), bits(cot / 1.3333333f));
  perspective(m, 90, 1, 1, 2);
  EXPECT_NEAR(m[0][0], 1.0f, 1e-7f);
  EXPECT_EQ(m[0][0], m[1][1]);
}

TEST(Projection, LightProjections) {
  Mtx m;
  light_ortho(m, 1, -1, -2, 2, 0.5f, -0.5f, 0.5f, 0.5f);
  const Mtx ortho_want = {{0.25f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 0, 1}};
  expect_same_values(m, ortho_want, "light ortho");
  light_ortho(m, 3, 1, 1, 4, 0.5f, 0.5f, 0.5f, 0.5f);
  // -(r + l) / (r - l) × scale + trans as one fused step.
  const float skew = -(4.0f + 1.0f) / 3.0f;
  EXPECT_EQ(bits(m[0][3]), bits(static_cast<float>(static_cast<double>(skew) * 0.5 + 0.5)));

  light_perspective(m, 90, 2, 0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_NEAR(m[0][0], 0.25f, 1e-7f);
  EXPECT_NEAR(m[1][1], 0.5f, 1e-7f);
  EXPECT_EQ(m[0][2], -0.5f);
  EXPECT_EQ(m[1][2], -0.5f);
  EXPECT_EQ(m[2][2], -1.0f);
  EXPECT_EQ(m[2][3], 0.0f);
  EXPECT_EQ(m[0][3], 0.0f);
}

// --- Quaternions ---

TEST(Quaternion, AnglesOfARotationMatrix) {
  Vec3 got = euler_angles(identity_rows);
  EXPECT_EQ(bits(got.x), 0u);
  // atan2(-m20, c) = atan2(-0, 1).
  EXPECT_EQ(bits(got.y), 0x80000000u);
  EXPECT_EQ(bits(got.z), 0u);
  // A quarter turn about y: c = 0 takes the second branch; x = atan2(-0, 1)
  // keeps the sign of -m12.
  const Mtx about_y = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
  got = euler_angles(about_y);
  EXPECT_EQ(bits(got.x), 0x80000000u);
  EXPECT_EQ(bits(got.y), bits(half_pi));
  EXPECT_EQ(bits(got.z), 0u);
  for (const Vec3 angles : {Vec3{0.3f, -0.2f, 1.1f}, Vec3{-2.0f, 1.2f, 3.0f}, Vec3{1.0f, -1.5f, -0.5f}}) {
    Mtx m;
    rotation(m, angles);
    got = euler_angles(m);
    EXPECT_NEAR(got.x, angles.x, 3e-6f);
    EXPECT_NEAR(got.y, angles.y, 3e-6f);
    EXPECT_NEAR(got.z, angles.z, 3e-6f);
  }
}

TEST(Quaternion, FromAngles) {
  const Quat q = euler_to_quat({0, 0, 0});
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(bits(q.w), bits(1.0f));
  // x and z end in the negated subtracting step: -(0 × 0 - 0) is -0.
  EXPECT_EQ(bits(q.x), 0x80000000u);
  EXPECT_EQ(bits(q.y), 0u);
  EXPECT_EQ(bits(q.z), 0x80000000u);
  for (const Vec3 angles : {Vec3{0.3f, -0.2f, 1.1f}, Vec3{-2.0f, 1.2f, 3.0f}}) {
    Mtx by_angles;
    Mtx by_quat;
    rotation(by_angles, angles);
    quat_to_mtx(by_quat, euler_to_quat(angles));
    expect_near(by_quat, by_angles, 1e-6f, "Rz · Ry · Rx");
  }
}

TEST(Quaternion, ProductWithTheIdentityKeepsTheOtherOperand) {
  const Quat one = {0, 0, 0, 1};
  for (const Quat q : {Quat{0.1f, -0.7f, 0.3f, 0.6f}, Quat{-0.5f, 0.5f, -0.5f, 0.5f}, Quat{3, -2, 1, -4}}) {
    for (const Quat got : {quat_mul(q, one), quat_mul(one, q)}) {
      EXPECT_EQ(bits(got.x), bits(q.x));
      EXPECT_EQ(bits(got.y), bits(q.y));
      EXPECT_EQ(bits(got.z), bits(q.z));
      EXPECT_EQ(bits(got.w), bits(q.w));
    }
  }
  // Two quarter turns about z make a half turn.
  const float h = std::sqrt(0.5f);
  const Quat half = quat_mul({0, 0, h, h}, {0, 0, h, h});
  EXPECT_NEAR(half.z, 1.0f, 1e-6f);
  EXPECT_NEAR(half.w, 0.0f, 1e-6f);
  // Order matters: i · j = k, j · i = -k.
  EXPECT_EQ(quat_mul({1, 0, 0, 0}, {0, 1, 0, 0}).z, 1.0f);
  EXPECT_EQ(quat_mul({0, 1, 0, 0}, {1, 0, 0, 0}).z, -1.0f);
}

TEST(Quaternion, SlerpCases) {
  // The same quaternion (d = 1): weights 1 - t and t give it back.
  for (const Quat q : {Quat{0, 0, 0, 1}, Quat{0.5f, 0.5f, 0.5f, 0.5f}}) {
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      const Quat got = quat_slerp(q, q, t);
      EXPECT_EQ(bits(got.x), bits(q.x)) << t;
      EXPECT_EQ(bits(got.y), bits(q.y)) << t;
      EXPECT_EQ(bits(got.z), bits(q.z)) << t;
      EXPECT_EQ(bits(got.w), bits(q.w)) << t;
    }
  }
  // Between: halfway from none to a quarter turn about z is an eighth turn.
  const float h = std::sqrt(0.5f);
  const Quat mid = quat_slerp({0, 0, 0, 1}, {0, 0, h, h}, 0.5f);
  EXPECT_NEAR(mid.z, std::sin(M_PI / 8), 1e-6);
  EXPECT_NEAR(mid.w, std::cos(M_PI / 8), 1e-6);
  // Opposite quaternions (d = -1): a quarter circle to the perpendicular
  // (-a.y, a.x, -a.w, a.z), then a quarter circle on to b; never through the
  // zero quaternion.
  struct Case {
    float t;
    Quat want;
  };
  const Quat a = {0, 0, 0, 1};
  const Quat b = {0, 0, 0, -1};
  const Case opposite[] = {
      {0.0f, {0, 0, 0, 1}},    {0.25f, {0, 0, -h, h}}, {0.5f, {0, 0, -1, 0}},
      {0.75f, {0, 0, -h, -h}}, {1.0f, {0, 0, 0, -1}},
  };
  for (const Case& c : opposite) {
    const Quat got = quat_slerp(a, b, c.t);
    EXPECT_NEAR(got.x, c.want.x, 2e-7f) << c.t;
    EXPECT_NEAR(got.y, c.want.y, 2e-7f) << c.t;
    EXPECT_NEAR(got.z, c.want.z, 2e-7f) << c.t;
    EXPECT_NEAR(got.w, c.want.w, 2e-7f) << c.t;
    const float length = std::sqrt(got.x * got.x + got.y * got.y + got.z * got.z + got.w * got.w);
    EXPECT_NEAR(length, 1.0f, 1e-6f) << c.t;
  }
  // Either end is exact.
  EXPECT_EQ(bits(quat_slerp(a, b, 0.0f).w), bits(1.0f));
  EXPECT_EQ(bits(quat_slerp(a, b, 1.0f).w), bits(-1.0f));
}

}  // namespace

TEST(ConsoleMatrix, DirectionPairsLikeThePointProduct) {
  // Row (1, 1, 1, t): x = 1, y = 2^-24, z = 2^-24 + 2^-30. Summing x + y
  // first loses y, and the fused z then rounds up to 1 + 2^-23; fusing z onto
  // x first gives 1 + 2^-23 too, and y then ties to the even 1 + 2^-22.
  const Mtx m = {{1, 1, 1, 0}, {1, 1, 1, 5}, {1, 1, 1, -7}};
  const Vec3 v = {1, from(0x33800000), from(0x33820000)};
  const Vec3 sr = mult_vec_sr(m, v);
  const Vec3 dir = mult_vec_dir(m, v);
  for (float c : {sr.x, sr.y, sr.z}) EXPECT_EQ(bits(c), 0x3F800001u);
  for (float c : {dir.x, dir.y, dir.z}) EXPECT_EQ(bits(c), 0x3F800002u);
  // The point product pairs the same way and only adds the translation.
  const Mtx no_translation = {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}};
  const Vec3 p = mult_vec(no_translation, v);
  EXPECT_EQ(bits(p.x), 0x3F800002u);
  EXPECT_EQ(bits(p.z), 0x3F800002u);
}

namespace {

TEST(MatrixBuilders, TranslationScalingAndTranspose) {
  Mtx t, s, m, tr;
  translation(t, Vec3{1.5f, -2.0f, 3.0f});
  Mtx want_t;
  fill(want_t, {1, 0, 0, 1.5f, 0, 1, 0, -2.0f, 0, 0, 1, 3.0f});
  expect_same_bits(t, want_t, "translation");
  scaling(s, Vec3{2.0f, 0.5f, -1.0f});
  Mtx want_s;
  fill(want_s, {2.0f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -1.0f, 0});
  expect_same_bits(s, want_s, "scaling");
  // The translation column is dropped, not carried into the fourth row.
  fill(m, {1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30});
  transpose(m, tr);
  Mtx want_tr;
  fill(want_tr, {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0});
  expect_same_bits(tr, want_tr, "transpose");
}

TEST(RuntimeMatrix, ScaleOfTheColumnsWithTheMirrorSignOnAllThree) {
  struct Case {
    const char* what;
    Mtx m;
    Vec3 want;
  };
  const Case cases[] = {
      {"diag(2, 3, 4)", {{2, 0, 0, 9}, {0, 3, 0, 9}, {0, 0, 4, 9}}, {2, 3, 4}},
      {"diag(2, 3, -4) mirrors", {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, -4, 0}}, {-2, -3, -4}},
      {"diag(-2, 3, 4) mirrors", {{-2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}}, {-2, -3, -4}},
      {"diag(-2, -3, 4) turns", {{-2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 4, 0}}, {2, 3, 4}},
      // The second column loses its part along the first: a shear adds nothing.
      {"shear", {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 1, 1}},
      {"swapped x and y", {{0, 3, 0, 0}, {2, 0, 0, 0}, {0, 0, 4, 0}}, {-2, -3, -4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3 got = get_scale(c.m);
    EXPECT_NEAR(got.x, c.want.x, 1e-6f * std::fabs(c.want.x));
    EXPECT_NEAR(got.y, c.want.y, 1e-6f * std::fabs(c.want.y));
    EXPECT_NEAR(got.z, c.want.z, 1e-6f * std::fabs(c.want.z));
  }
}

// The lengths are the display pipeline's (the refined reciprocal-root
// estimate), not the three-step square root.
TEST(RuntimeMatrix, ScaleLengthsAreTheVectorMagnitudesToTheBit) {
  const Mtx m = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, -4, 0}};
  const Vec3 got = get_scale(m);
  EXPECT_EQ(bits(got.x), bits(-vec_mag({2, 0, 0})));
  EXPECT_EQ(bits(got.y), bits(-vec_mag({0, 3, 0})));
  EXPECT_EQ(bits(got.z), bits(-vec_mag({0, 0, -4})));
  const Mtx n = {{0.7f, 0, 0, 0}, {0, 1.3f, 0, 0}, {0, 0, 5.5f, 0}};
  const Vec3 pos = get_scale(n);
  EXPECT_EQ(bits(pos.x), bits(vec_mag({0.7f, 0, 0})));
  EXPECT_EQ(bits(pos.y), bits(vec_mag({0, 1.3f, 0})));
  EXPECT_EQ(bits(pos.z), bits(vec_mag({0, 0, 5.5f})));
  EXPECT_NE(bits(pos.y), bits(quorl::fmath::console_sqrtf(1.3f * 1.3f)));
}

TEST(RuntimeMatrix, ScaleOfARotatedMatrixIsItsOwnScale) {
  const Vec3 angles{0.3f, -1.2f, 2.0f};
  struct Case {
    Vec3 scale, want;
  };
  const Case cases[] = {
      {{2.0f, 0.5f, 3.0f}, {2.0f, 0.5f, 3.0f}},
      {{-2.0f, 0.5f, 3.0f}, {-2.0f, -0.5f, -3.0f}},
      {{0.25f, -4.0f, -1.0f}, {0.25f, 4.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Mtx m;
    srt(m, c.scale, angles, {5, 6, 7}, nullptr);
    const Vec3 got = get_scale(m);
    EXPECT_NEAR(got.x, c.want.x, 2e-6f * std::fabs(c.want.x));
    EXPECT_NEAR(got.y, c.want.y, 2e-6f * std::fabs(c.want.y));
    EXPECT_NEAR(got.z, c.want.z, 2e-6f * std::fabs(c.want.z));
  }
}

TEST(RuntimeMatrix, ScaleOfZeroColumnsIsZeroNotNaN) {
  // A zero column normalises to zero, so the columns after it keep their
  // lengths and the mirror test sees no sign.
  const Mtx first_zero = {{0, 0, 0, 1}, {0, 3, 0, 1}, {0, 0, 4, 1}};
  Vec3 got = get_scale(first_zero);
  EXPECT_EQ(bits(got.x), 0u);
  EXPECT_NEAR(got.y, 3.0f, 3e-6f);
  EXPECT_NEAR(got.z, 4.0f, 4e-6f);
  const Mtx all_zero = {};
  got = get_scale(all_zero);
  EXPECT_EQ(bits(got.x), 0u);
  EXPECT_EQ(bits(got.y), 0u);
  EXPECT_EQ(bits(got.z), 0u);
  // A third column along the first two leaves nothing but the rounding of
  // the estimated lengths.
  const Mtx flat = {{1, 0, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}};
  got = get_scale(flat);
  EXPECT_NEAR(got.x, 1.0f, 1e-6f);
  EXPECT_NEAR(got.y, 1.0f, 1e-6f);
  EXPECT_NEAR(got.z, 0.0f, 1e-6f);
}

}  // namespace
