#include "quorl_core/src/mtx.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"

namespace quorl::mtx {
namespace {

using fmath::console_acosf;
using fmath::console_asinf;
using fmath::console_atanf;
using fmath::console_cosf;
using fmath::console_sinf;
using fmath::console_sqrtf;
using fmath::console_tanf;

constexpr float bits(std::uint32_t b) { return std::bit_cast<float>(b); }

constexpr float half_pi = bits(0x3FC90FDBu);
constexpr float pi = bits(0x40490FDBu);
constexpr float smallest_normal = bits(0x00800000u);
constexpr float det_threshold = bits(0x2EDBE6FFu);  // 1e-10
constexpr float deg_to_rad = bits(0x3C8EFA35u);     // 0.017453292

// a·b + c, a·b − c and their negations, each rounded once.
float madd(float a, float b, float c) { return fmath::fused(a, b, c); }
float msub(float a, float b, float c) { return fmath::fused_sub(a, b, c); }
float nmadd(float a, float b, float c) { return -fmath::fused(a, b, c); }
float nmsub(float a, float b, float c) { return -fmath::fused_sub(a, b, c); }

bool sign_set(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x80000000u) != 0; }

// A double-precision estimate used as the multiplier of a single-precision
// multiply keeps 25 significant bits, rounded on bit 27.
double round25(double y) {
  auto b = std::bit_cast<std::uint64_t>(y);
  return std::bit_cast<double>((b & ~0x7FFFFFFull) + (b & 0x8000000ull));
}

float sum_of_squares(const Vec3& v) { return madd(v.z, v.z, v.x * v.x) + v.y * v.y; }

// g ≈ 1/sqrt(s): the estimate and one refinement step.
float refined_rsqrt(float s) {
  double e = fmath::frsqrte(static_cast<double>(s));
  auto m = static_cast<float>(e * round25(e));
  auto h = static_cast<float>(e * -0.5);
  float t = msub(s, m, 3.0f);
  return t * h;
}

void set_row(MtxPtr out, int r, float a, float b, float c, float d) {
  out[r][0] = a;
  out[r][1] = b;
  out[r][2] = c;
  out[r][3] = d;
}

void scale_matrix(MtxPtr out, float x, float y, float z) {
  set_row(out, 0, x, 0.0f, 0.0f, 0.0f);
  set_row(out, 1, 0.0f, y, 0.0f, 0.0f);
  set_row(out, 2, 0.0f, 0.0f, z, 0.0f);
}

// The runtime library's determinant of the 3 x 3 part.
float runtime_det(CMtxPtr m) {
  float d = (m[0][1] * m[1][2]) * m[2][0];
  d = madd(m[0][0] * m[1][1], m[2][2], d);
  d = madd(m[0][2] * m[1][0], m[2][1], d);
  d = madd(m[0][2], -m[2][0] * m[1][1], d);
  d = madd(m[2][2], -m[1][0] * m[0][1], d);
  d = madd(m[1][2], -m[0][0] * m[2][1], d);
  return d;
}

bool runtime_singular(float det) { return std::fabs(det) < det_threshold; }

// The 3 x 3 inverse: element (i, j) is the cofactor of (j, i) over det.
void adjugate_over(CMtxPtr m, float det, MtxPtr out) {
  const float r = 1.0f / det;
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      out[i][j] = nmsub(m[j1][i2], m[j2][i1], m[j1][i1] * m[j2][i2]) * r;
    }
  }
}

// R(x, y, z) = Rz · Ry · Rx.
void angle_rotation(MtxPtr out, const Vec3& a) {
  const float sx = console_sinf(a.x);
  const float cx = console_cosf(a.x);
  const float sy = console_sinf(a.y);
  const float cy = console_cosf(a.y);
  const float sz = console_sinf(a.z);
  const float cz = console_cosf(a.z);
  set_row(out, 0, cy * cz, nmsub(cx, sz, (sx * sy) * cz), madd(sx, sz, (cx * sy) * cz), 0.0f);
  set_row(out, 1, cy * sz, madd(cx, cz, (sx * sy) * sz), nmsub(sx, cz, (cx * sy) * sz), 0.0f);
  set_row(out, 2, -sy, sx * cy, cx * cy, 0.0f);
}

// atan(n / d) in the quadrant of (d, n); ±π/2 when d is not a normal number.
float runtime_atan2(float n, float d) {
  if (std::fabs(d) <= smallest_normal) return sign_set(n) ? -half_pi : half_pi;
  float a = console_atanf(n / d);
  if (sign_set(d)) a = sign_set(n) ? a - pi : a + pi;
  return a;
}

float column_length(CMtxPtr m, int c) {
  return console_sqrtf(madd(m[2][c], m[2][c], madd(m[1][c], m[1][c], m[0][c] * m[0][c])));
}

}  // namespace

float vec_mag(const Vec3& v) {
  const float s = sum_of_squares(v);
  const float g = refined_rsqrt(s);
  return (g >= 0.0f ? g : s) * s;
}

Vec3 vec_normalize(const Vec3& v) {
  const float g = refined_rsqrt(sum_of_squares(v));
  return {v.x * g, v.y * g, v.z * g};
}

float vec_dot(const Vec3& a, const Vec3& b) { return madd(a.x, b.x, a.y * b.y) + a.z * b.z; }

Vec3 vec_cross(const Vec3& a, const Vec3& b) {
  return {msub(a.y, b.z, b.y * a.z), nmsub(a.x, b.z, a.z * b.x), nmsub(a.y, b.x, a.x * b.y)};
}

void identity(MtxPtr out) { scale_matrix(out, 1.0f, 1.0f, 1.0f); }

void copy(CMtxPtr from, MtxPtr to) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) to[r][c] = from[r][c];
  }
}

void translation(MtxPtr out, const Vec3& v) {
  set_row(out, 0, 1.0f, 0.0f, 0.0f, v.x);
  set_row(out, 1, 0.0f, 1.0f, 0.0f, v.y);
  set_row(out, 2, 0.0f, 0.0f, 1.0f, v.z);
}

void scaling(MtxPtr out, const Vec3& v) { scale_matrix(out, v.x, v.y, v.z); }

void transpose(CMtxPtr m, MtxPtr out) {
  set_row(out, 0, m[0][0], m[1][0], m[2][0], 0.0f);
  set_row(out, 1, m[0][1], m[1][1], m[2][1], 0.0f);
  set_row(out, 2, m[0][2], m[1][2], m[2][2], 0.0f);
}

namespace {

// The same steps without the invalid-step check: a NaN in any step reaches
// the element, so an element that is not NaN needs no check.
bool concat_unchecked(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  auto step = [](float x, float y, float acc) {
    return static_cast<float>(static_cast<double>(x) * static_cast<double>(y) + static_cast<double>(acc));
  };
  bool nan = false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float v = step(a[r][2], b[2][c], step(a[r][1], b[1][c], a[r][0] * b[0][c]));
      if (c == 2) v = step(a[r][3], 0.0f, v);
      if (c == 3) v = v + a[r][3];
      nan |= v != v;
      out[r][c] = v;
    }
  }
  return !nan;
}

}  // namespace

void concat(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  if (concat_unchecked(a, b, out)) return;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float v = a[r][0] * b[0][c];
      v = madd(a[r][1], b[1][c], v);
      v = madd(a[r][2], b[2][c], v);
      // The implicit fourth row: 0 in column 2 (turning −0 into +0 and an
      // infinite a[r][3] into NaN), 1 in column 3.
      if (c == 2) v = madd(a[r][3], 0.0f, v);
      if (c == 3) v = v + a[r][3];
      out[r][c] = v;
    }
  }
}

Vec3 mult_vec(CMtxPtr m, const Vec3& v) {
  auto row = [&](int r) { return madd(m[r][2], v.z, m[r][0] * v.x) + (m[r][3] + m[r][1] * v.y); };
  return {row(0), row(1), (m[2][1] * v.y + m[2][3]) + madd(m[2][2], v.z, m[2][0] * v.x)};
}

Vec3 mult_vec_sr(CMtxPtr m, const Vec3& v) {
  auto row = [&](int r) { return madd(m[r][2], v.z, m[r][0] * v.x + m[r][1] * v.y); };
  return {row(0), row(1), row(2)};
}

Vec3 mult_vec_dir(CMtxPtr m, const Vec3& v) {
  auto row = [&](int r) { return madd(m[r][2], v.z, m[r][0] * v.x) + m[r][1] * v.y; };
  return {row(0), row(1), row(2)};
}

void rot_axis_rad(MtxPtr out, const Vec3& axis, float angle) {
  const float s = console_sinf(angle);
  const float c = console_cosf(angle);
  const float t = 1.0f - c;
  const Vec3 n = vec_normalize(axis);
  const float tx = t * n.x;
  const float ty = t * n.y;
  const float tz = t * n.z;
  const float sx = s * n.x;
  const float sy = s * n.y;
  const float txy = tx * n.y;
  const float txz = tx * n.z;
  const float tyz = ty * n.z;
  set_row(out, 0, tx * n.x + c, -msub(s, n.z, txy), sy + txz, 0.0f);
  set_row(out, 1, madd(s, n.z, txy), n.y * ty + c, tyz - sx, 0.0f);
  set_row(out, 2, txz - sy, tyz + sx, tz * n.z + c, 0.0f);
}

void quat_to_mtx(MtxPtr out, const Quat& q) {
  const float xx = q.x * q.x;
  const float yy = q.y * q.y;
  const float zz = q.z * q.z;
  const float a_sum = madd(q.z, q.z, xx);
  const float n = madd(q.w, q.w, yy) + a_sum;
  const auto r0 = static_cast<float>(fmath::fres(static_cast<double>(n)));
  const float r = r0 * -msub(n, r0, 2.0f);
  const float k = r + r;
  const float zw = q.z * q.w;
  const float yw = q.y * q.w;
  const float xw = q.x * q.w;
  const float a = madd(q.x, q.y, zw);
  const float b = msub(q.x, q.y, zw);
  const float e = madd(q.x, q.z, yw);
  const float f = madd(q.y, q.z, xw);
  const float e2 = nmsub(2.0f, yw, e);
  const float f2 = nmsub(2.0f, xw, f);
  set_row(out, 0, nmsub(zz + yy, k, 1.0f), b * k, e * k, 0.0f);
  set_row(out, 1, a * k, nmsub(a_sum, k, 1.0f), f2 * k, 0.0f);
  set_row(out, 2, e2 * k, f * k, nmsub(xx + yy, k, 1.0f), 0.0f);
}

bool inverse(CMtxPtr m, MtxPtr out) {
  // Cofactors: a double-precision product less a single one, rounded once.
  const float n[3][3] = {
      {msub(m[1][1], m[2][2], m[2][1] * m[1][2]), msub(m[2][1], m[0][2], m[0][1] * m[2][2]),
       msub(m[0][1], m[1][2], m[1][1] * m[0][2])},
      {msub(m[1][2], m[2][0], m[2][2] * m[1][0]), msub(m[0][0], m[2][2], m[0][2] * m[2][0]),
       msub(m[0][2], m[1][0], m[1][2] * m[0][0])},
      {msub(m[2][1], m[1][0], m[1][1] * m[2][0]), msub(m[2][0], m[0][1], m[2][1] * m[0][0]),
       msub(m[1][1], m[0][0], m[1][0] * m[0][1])},
  };
  const float det = madd(n[0][2], m[2][0], madd(n[0][1], m[1][0], m[0][0] * n[0][0]));
  if (det == 0.0f) return false;
  // One refinement of the reciprocal estimate, its bracket in double.
  const auto r0 = static_cast<float>(fmath::fres(static_cast<double>(det)));
  const float rr = r0 * r0;
  auto bracket = static_cast<float>(static_cast<double>(det) * static_cast<double>(rr) - static_cast<double>(r0) * 2.0);
  if (std::isnan(bracket) && !std::isnan(det)) bracket = bits(0x7FC00000u);
  const float s = -bracket;
  Mtx inv;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) inv[r][c] = n[r][c] * s;
    inv[r][3] = nmadd(m[2][3], inv[r][2], madd(m[1][3], inv[r][1], m[0][3] * inv[r][0]));
  }
  copy(inv, out);
  return true;
}

void look_at(MtxPtr out, const Vec3& eye, const Vec3& up, const Vec3& target) {
  const Vec3 l = vec_normalize({eye.x - target.x, eye.y - target.y, eye.z - target.z});
  const Vec3 raw = {msub(up.y, l.z, l.y * up.z), -msub(up.x, l.z, up.z * l.x), -msub(up.y, l.x, up.x * l.y)};
  const Vec3 r = vec_normalize(raw);
  const float a = msub(l.x, r.z, l.z * r.x);
  const float b = msub(l.y, r.x, l.x * r.y);
  const Vec3 u = {msub(r.z, l.y, l.z * r.y), -a, -b};
  set_row(out, 0, r.x, r.y, r.z, -((r.y * eye.y + r.x * eye.x) + eye.z * r.z));
  set_row(out, 1, u.x, u.y, u.z, -((eye.x * u.x - eye.y * a) - b * eye.z));
  set_row(out, 2, l.x, l.y, l.z, -((l.y * eye.y + l.x * eye.x) + eye.z * l.z));
}

void inverse_or_identity(CMtxPtr m, MtxPtr out) {
  const float det = runtime_det(m);
  if (runtime_singular(det)) {
    identity(out);
    return;
  }
  Mtx inv;
  adjugate_over(m, det, inv);
  for (int i = 0; i < 3; ++i) {
    inv[i][3] = nmadd(inv[i][2], m[2][3], madd(inv[i][1], m[1][3], inv[i][0] * m[0][3]));
  }
  copy(inv, out);
}

void inverse_concat(CMtxPtr a, CMtxPtr b, MtxPtr out) {
  if (runtime_singular(runtime_det(a))) {
    copy(b, out);
    return;
  }
  Mtx inv;
  Mtx product;
  inverse_or_identity(a, inv);
  concat(inv, b, product);
  copy(product, out);
}

void inverse_transpose(CMtxPtr m, MtxPtr out) {
  const float det = runtime_det(m);
  if (runtime_singular(det)) {
    copy(m, out);
    return;
  }
  Mtx inv;
  adjugate_over(m, det, inv);
  for (int r = 0; r < 3; ++r) {
    set_row(out, r, inv[0][r], inv[1][r], inv[2][r], 0.0f);
  }
}

Vec3 get_rotation(CMtxPtr m) {
  const float c0 = column_length(m, 0);
  const float c1 = column_length(m, 1);
  const float c2 = column_length(m, 2);
  if (c0 < smallest_normal || c1 < smallest_normal || c2 < smallest_normal) return {0.0f, 0.0f, 0.0f};
  const float w = -m[2][0] / c0;
  float y;
  if (w >= 1.0f) {
    y = half_pi;
  } else if (w <= -1.0f) {
    y = -half_pi;
  } else {
    y = console_asinf(w);
  }
  if (console_cosf(y) >= smallest_normal) {
    return {runtime_atan2(m[2][1] / c1, m[2][2] / c2), y, runtime_atan2(m[1][0], m[0][0])};
  }
  // Gimbal lock: x and z turn about the same axis; z takes none of it.
  return {runtime_atan2(m[0][1], m[1][1]), y, 0.0f};
}

void rotation(MtxPtr out, const Vec3& angles) { angle_rotation(out, angles); }

namespace {

// The display pipeline's normalisation, which leaves a zero vector alone.
Vec3 normalize_or_zero(const Vec3& v) { return sum_of_squares(v) == 0.0f ? v : vec_normalize(v); }

// v less its part along the unit vector u.
Vec3 minus_along(const Vec3& v, const Vec3& u) {
  const float d = vec_dot(u, v);
  return {v.x - u.x * d, v.y - u.y * d, v.z - u.z * d};
}

}  // namespace

Vec3 get_scale(CMtxPtr m) {
  const Vec3 c0{m[0][0], m[1][0], m[2][0]};
  const Vec3 c1{m[0][1], m[1][1], m[2][1]};
  const Vec3 c2{m[0][2], m[1][2], m[2][2]};
  Vec3 out;
  out.x = vec_mag(c0);
  const Vec3 u0 = normalize_or_zero(c0);
  const Vec3 d1 = minus_along(c1, u0);
  out.y = vec_mag(d1);
  const Vec3 u1 = normalize_or_zero(d1);
  const Vec3 d2 = minus_along(minus_along(c2, u0), u1);
  out.z = vec_mag(d2);
  const Vec3 u2 = normalize_or_zero(d2);
  if (vec_dot(u0, vec_cross(u1, u2)) < 0.0f) out = {-out.x, -out.y, -out.z};
  return out;
}

void srt(MtxPtr out, const Vec3& scale, const Vec3& angles, const Vec3& translate, const Vec3* parent_scale) {
  Mtx r;
  angle_rotation(r, angles);
  const float s[3] = {scale.x, scale.y, scale.z};
  const float t[3] = {translate.x, translate.y, translate.z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float v = r[i][j] * s[j];
      if (parent_scale != nullptr) {
        const float p[3] = {parent_scale->x, parent_scale->y, parent_scale->z};
        v = v * (p[j] / p[i]);
      }
      out[i][j] = v;
    }
    out[i][3] = t[i];
  }
}

void srt_quat(MtxPtr out, const Vec3& scale, const Quat& rotate, const Vec3& translate, const Vec3* parent_scale) {
  Mtx acc;
  Mtx step;
  Mtx next;
  scale_matrix(acc, scale.x, scale.y, scale.z);
  if (parent_scale != nullptr) {
    scale_matrix(step, parent_scale->x, parent_scale->y, parent_scale->z);
    concat(step, acc, next);
    copy(next, acc);
  }
  quat_to_mtx(step, rotate);
  concat(step, acc, next);
  copy(next, acc);
  if (parent_scale != nullptr) {
    scale_matrix(step, 1.0f / parent_scale->x, 1.0f / parent_scale->y, 1.0f / parent_scale->z);
    concat(step, acc, next);
    copy(next, acc);
  }
  identity(step);
  step[0][3] = translate.x;
  step[1][3] = translate.y;
  step[2][3] = translate.z;
  concat(step, acc, out);
}

void scaled_add(CMtxPtr m, CMtxPtr src, MtxPtr out, float k) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) out[r][c] = madd(m[r][c], k, src[r][c]);
  }
}

void frustum(Mtx44 out, float t, float b, float l, float r, float n, float f) {
  const float w = r - l;
  const float h = t - b;
  const float d = f - n;
  const float n2 = 2.0f * n;
  const float rows[4][4] = {
      {n2 / w, 0.0f, (r + l) / w, 0.0f},
      {0.0f, n2 / h, (t + b) / h, 0.0f},
      {0.0f, 0.0f, -n / d, -(f * n) / d},
      {0.0f, 0.0f, -1.0f, 0.0f},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = rows[i][j];
  }
}

void ortho(Mtx44 out, float t, float b, float l, float r, float n, float f) {
  const float w = r - l;
  const float h = t - b;
  const float d = f - n;
  const float rows[4][4] = {
      {2.0f / w, 0.0f, 0.0f, -(r + l) / w},
      {0.0f, 2.0f / h, 0.0f, -(t + b) / h},
      {0.0f, 0.0f, -1.0f / d, -f / d},
      {0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = rows[i][j];
  }
}

void perspective(Mtx44 out, float fov, float aspect, float n, float f) {
  const float half = (fov * 0.5f) * deg_to_rad;
  const float cot = 1.0f / (console_sinf(half) / console_cosf(half));
  const float k = 1.0f / (f - n);
  const float rows[4][4] = {
      {cot / aspect, 0.0f, 0.0f, 0.0f},
      {0.0f, cot, 0.0f, 0.0f},
      {0.0f, 0.0f, -n * k, (-n * f) * k},
      {0.0f, 0.0f, -1.0f, 0.0f},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = rows[i][j];
  }
}

void light_perspective(MtxPtr out, float fov, float aspect, float scale_s, float scale_t, float trans_s,
                       float trans_t) {
  const float cot = 1.0f / console_tanf((fov * 0.5f) * deg_to_rad);
  set_row(out, 0, (cot / aspect) * scale_s, 0.0f, -trans_s, 0.0f);
  set_row(out, 1, 0.0f, cot * scale_t, -trans_t, 0.0f);
  set_row(out, 2, 0.0f, 0.0f, -1.0f, 0.0f);
}

void light_ortho(MtxPtr out, float t, float b, float l, float r, float scale_s, float scale_t, float trans_s,
                 float trans_t) {
  const float w = r - l;
  const float h = t - b;
  set_row(out, 0, (2.0f / w) * scale_s, 0.0f, 0.0f, madd(-(r + l) / w, scale_s, trans_s));
  set_row(out, 1, 0.0f, (2.0f / h) * scale_t, 0.0f, madd(-(t + b) / h, scale_t, trans_t));
  set_row(out, 2, 0.0f, 0.0f, 0.0f, 1.0f);
}

Vec3 euler_angles(CMtxPtr m) {
  const float c = console_sqrtf(madd(m[1][0], m[1][0], m[0][0] * m[0][0]));
  const float y = fmath::console_atan2f(-m[2][0], c);
  if (c > 1e-5f) return {fmath::console_atan2f(m[2][1], m[2][2]), y, fmath::console_atan2f(m[1][0], m[0][0])};
  return {fmath::console_atan2f(-m[1][2], m[1][1]), y, 0.0f};
}

Quat euler_to_quat(const Vec3& angles) {
  const float sx = console_sinf(angles.x * 0.5f);
  const float cx = console_cosf(angles.x * 0.5f);
  const float sy = console_sinf(angles.y * 0.5f);
  const float cy = console_cosf(angles.y * 0.5f);
  const float sz = console_sinf(angles.z * 0.5f);
  const float cz = console_cosf(angles.z * 0.5f);
  return {
      nmsub(cx * sy, sz, (sx * cy) * cz),
      madd(sx * cy, sz, (cx * sy) * cz),
      nmsub(sx * sy, cz, (cx * cy) * sz),
      madd(sx * sy, sz, (cx * cy) * cz),
  };
}

Quat quat_mul(const Quat& a, const Quat& b) {
  const float dot = madd(a.z, b.z, madd(a.y, b.y, a.x * b.x));
  return {
      nmsub(a.z, b.y, madd(a.y, b.z, madd(a.x, b.w, a.w * b.x))),
      nmsub(a.x, b.z, madd(a.z, b.x, madd(a.y, b.w, a.w * b.y))),
      nmsub(a.y, b.x, madd(a.x, b.y, madd(a.z, b.w, a.w * b.z))),
      msub(a.w, b.w, dot),
  };
}

namespace {

// wa · a + wb · b.
Quat blend(const Quat& a, float wa, const Quat& b, float wb) {
  return {madd(wb, b.x, wa * a.x), madd(wb, b.y, wa * a.y), madd(wb, b.z, wa * a.z), madd(wb, b.w, wa * a.w)};
}

}  // namespace

Quat quat_slerp(const Quat& a, const Quat& b, float t) {
  const float d = madd(a.w, b.w, madd(a.z, b.z, madd(a.y, b.y, a.x * b.x)));
  // 1 − 1e-10 and −1 + 1e-10 are ±1 in single precision.
  float wa;
  float wb;
  if (d > -1.0f && d < 1.0f) {
    const float theta = console_acosf(d);
    const float s = console_sinf(theta);
    wa = console_sinf((1.0f - t) * theta) / s;
    wb = console_sinf(t * theta) / s;
  } else if (d >= 1.0f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    // Opposite quaternions (b = -a): a blend of a and b alone would pass
    // through the zero quaternion, which is no rotation at all. The first
    // half runs from a to the perpendicular p, the second from p to b.
    const Quat p = {-a.y, a.x, -a.w, a.z};
    const bool first = t < 0.5f;
    const float u = first ? t * 2.0f : t * 2.0f - 1.0f;
    wa = console_sinf((1.0f - u) * half_pi);
    wb = console_sinf(u * half_pi);
    return first ? blend(a, wa, p, wb) : blend(p, wa, b, wb);
  }
  return blend(a, wa, b, wb);
}

Quat mtx_to_quat(CMtxPtr m) {
  float l[3];
  for (int c = 0; c < 3; ++c) l[c] = console_sqrtf(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
  float n[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) n[r][c] = m[r][c] / l[c];
  }
  const float tr = n[0][0] + n[1][1] + n[2][2];
  if (tr > 0.0f) {
    const float w4 = console_sqrtf(tr + 1.0f);
    const float k = 0.5f / w4;
    return {(n[2][1] - n[1][2]) * k, (n[0][2] - n[2][0]) * k, (n[1][0] - n[0][1]) * k, w4 * 0.5f};
  }
  // The largest diagonal element leads.
  int i = 0;
  if (n[2][2] > std::max(n[0][0], n[1][1])) {
    i = 2;
  } else if (n[0][0] < n[1][1]) {
    i = 1;
  }
  constexpr int next[3] = {1, 2, 0};
  const int j = next[i];
  const int h = next[j];
  const float q = console_sqrtf(n[i][i] - n[j][j] - n[h][h] + 1.0f);
  const float k = 0.5f / q;
  float v[3];
  v[i] = q * 0.5f;
  v[j] = (n[i][j] + n[j][i]) * k;
  v[h] = (n[i][h] + n[h][i]) * k;
  return {v[0], v[1], v[2], (n[h][j] - n[j][h]) * k};
}

bool quat_axis_angle(const Vec3& axis, float angle, Quat& out) {
  const float len = console_sqrtf(axis.x * axis.x + (axis.y * axis.y + axis.z * axis.z));
  if (std::fabs(len) < smallest_normal) return false;
  const float half = angle * 0.5f;
  const float s = console_sinf(half);
  const float c = console_cosf(half);
  const float r = 1.0f / len;
  out = {(axis.x * r) * s, (axis.y * r) * s, (axis.z * r) * s, c};
  return true;
}

}  // namespace quorl::mtx
