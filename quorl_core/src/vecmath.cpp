#include "quorl_core/src/vecmath.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/fmath.hpp"

namespace quorl::mtx {
namespace {

using fmath::console_acosf;
using fmath::console_asinf;
using fmath::console_atan2f;
using fmath::console_sqrtf;
using fmath::console_sqrtf4;
using fmath::fused;

float f(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr double pi_d = 3.141592653589793;
constexpr double half_pi_d = 1.5707963267948966;

// One wrap only: an angle beyond a whole turn stays outside [-pi, pi].
float wrap_once(float t) {
  const double d = t;
  if (d > pi_d) return static_cast<float>(d + -2.0 * pi_d);
  if (d < -pi_d) return static_cast<float>(d + 2.0 * pi_d);
  return t;
}

float poly_sin(float t) {
  const float h = ((f(0xBE1EFF5C) * t) * t) * t;
  const float s1 = fused(t, f(0x3F7CE486), h);
  const float u = (((f(0x3BB8E8EA) * t) * t) * t) * t;
  return fused(t, u, s1);
}

// sqrtf(fused(dz, dz, fused(dx, dx, dy·dy))) with d = p − q.
float dist(const Vec3& p, const Vec3& q) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  const float dz = p.z - q.z;
  return console_sqrtf(fused(dz, dz, fused(dx, dx, dy * dy)));
}

float clamp_unit(float c) {
  // A NaN passes both.
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return c;
}

float quadratic(float p0, float p1, float p2, float t) {
  auto a = static_cast<float>(2.0 * p0 - 4.0 * p1);
  a = static_cast<float>(static_cast<double>(a) + 2.0 * p2);
  auto b = static_cast<float>(4.0 * p1 - 3.0 * p0);
  b = b - p2;
  return p0 + fused(a * t, t, b * t);
}

}  // namespace

float fast_sin(float t) { return poly_sin(wrap_once(t)); }

float fast_cos(float t) { return fast_sin(static_cast<float>(static_cast<double>(t) + half_pi_d)); }

float len3(const Vec3& v) { return console_sqrtf((v.x * v.x + v.y * v.y) + v.z * v.z); }

float len_xy(const Vec3& v) { return console_sqrtf(v.x * v.x + v.y * v.y); }

float normalize_len(Vec3& v) {
  const float l = len3(v);
  if (l == 0.0f) return 0.0f;
  const float r = 1.0f / l;
  v.x *= r;
  v.y *= r;
  v.z *= r;
  return l;
}

float normalize_xy(Vec3& v) {
  const float l = console_sqrtf4(v.x * v.x + v.y * v.y);
  if (l == 0.0f) return 0.0f;
  const float r = 1.0f / l;
  v.x *= r;
  v.y *= r;
  return l;
}

float angle(const Vec3& a, const Vec3& b) {
  const float la = len3(a);
  const float lb = len3(b);
  if (!(la * lb > f(0x2EDBE6FF))) return 0.0f;
  const float dot = fused(a.z, b.z, fused(a.x, b.x, a.y * b.y));
  return console_acosf(clamp_unit(dot / (la * lb)));
}

float angle_xy(const Vec3& a, const Vec3& b) {
  const float la = console_sqrtf4(a.x * a.x + a.y * a.y);
  const float lb = console_sqrtf4(b.x * b.x + b.y * b.y);
  if (la * lb == 0.0f) return 0.0f;
  return console_acosf(clamp_unit(fused(a.x, b.x, a.y * b.y) / (la * lb)));
}

float cos_angle_xy(const Vec3& a, const Vec3& b) {
  return fused(a.x, b.x, a.y * b.y) / (console_sqrtf(a.x * a.x + a.y * a.y) * console_sqrtf(b.x * b.x + b.y * b.y));
}

Vec3 cross_normalized(const Vec3& a, const Vec3& b) {
  Vec3 out = vec_cross(a, b);
  const float l = len3(out);
  if (l != 0.0f) {
    const float r = 1.0f / l;
    out = {out.x * r, out.y * r, out.z * r};
  }
  return out;
}

float project_on_line(const Vec3& p0, const Vec3& p1, const Vec3& q, Vec3& out) {
  const Vec3 d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const float l2 = fused(d.z, d.z, fused(d.x, d.x, d.y * d.y));
  if (std::fabs(l2) < f(0x3727C5AC)) {
    out = p0;
    return dist(q, p0);
  }
  const Vec3 w{q.x - p0.x, q.y - p0.y, q.z - p0.z};
  const float t = fused(w.z, d.z, fused(w.x, d.x, w.y * d.y)) / l2;
  out = {fused(d.x, t, p0.x), fused(d.y, t, p0.y), fused(d.z, t, p0.z)};
  return dist(q, out);
}

Vec3 quadratic_point(const Vec3 p[3], float t) {
  if (t > 1.0f) {
    t = 1.0f;
  } else if (t < 0.0f) {
    t = 0.0f;
  }
  return {quadratic(p[0].x, p[1].x, p[2].x, t), quadratic(p[0].y, p[1].y, p[2].y, t),
          quadratic(p[0].z, p[1].z, p[2].z, t)};
}

void rotate_axis_angle(Vec3& v, const Vec3& u, float angle) {
  const float d = console_sqrtf(u.z * u.z + u.y * u.y);
  const float s = fast_sin(angle);
  const float c = fast_cos(angle);
  // Turn the axis into the XZ plane, onto Z, rotate about Z, and undo.
  const bool tilted = d > 1e-10f;
  float ay = 0.0f;
  float az = 0.0f;
  float y1 = v.y;
  float z1 = v.z;
  if (tilted) {
    ay = u.y / d;
    az = u.z / d;
    y1 = fused(v.y, az, -(v.z * ay));
    z1 = fused(v.y, ay, v.z * az);
  }
  const float x2 = fused(d, v.x, -(u.x * z1));
  const float z2 = fused(v.x, u.x, d * z1);
  const float x3 = fused(c, x2, -(s * y1));
  const float y3 = fused(s, x2, y1 * c);
  const float x4 = fused(d, x3, u.x * z2);
  const float z4 = fused(-u.x, x3, d * z2);
  v.x = x4;
  if (tilted) {
    v.y = fused(y3, az, z4 * ay);
    v.z = fused(-y3, ay, z4 * az);
  } else {
    v.y = y3;
    v.z = z4;
  }
}

void rotate_axis_fast(Vec3& v, int code, float angle) {
  const float s = fast_sin(angle);
  const float c = fast_cos(angle);
  // The plane rotation of rotate_axis_angle's middle step.
  auto turn = [s, c](float& a, float& b) {
    const float a2 = fused(c, a, -(s * b));
    const float b2 = fused(s, a, b * c);
    a = a2;
    b = b2;
  };
  switch (code) {
    case 1: turn(v.y, v.z); break;
    case 2: turn(v.z, v.x); break;
    case 4: turn(v.x, v.y); break;
    default: v = {0.0f, 0.0f, 0.0f}; break;
  }
}

void euler_matrix(MtxPtr m, const Vec3& angles) {
  const float sx = fast_sin(angles.x);
  const float cx = fast_cos(angles.x);
  const float sy = fast_sin(angles.y);
  const float cy = fast_cos(angles.y);
  const float sz = fast_sin(angles.z);
  const float cz = fast_cos(angles.z);
  m[0][0] = cy * cz;
  m[0][1] = fused(cz, sy * sx, -(sz * cx));
  m[0][2] = fused(cz, sy * cx, sz * sx);
  m[0][3] = 0.0f;
  m[1][0] = cy * sz;
  m[1][1] = fused(sz, sy * sx, cz * cx);
  m[1][2] = fused(sz, sy * cx, -(cz * sx));
  m[1][3] = 0.0f;
  m[2][0] = -sy;
  m[2][1] = cy * sx;
  m[2][2] = cy * cx;
  m[2][3] = 0.0f;
}

Vec3 euler_from_onb(const Vec3& z_axis, const Vec3& x_axis, const Vec3& y_axis) {
  const float half_pi = f(0x3FC90FDB);
  if (x_axis.z == -1.0f) return {console_atan2f(y_axis.x, y_axis.y), half_pi, 0.0f};
  if (x_axis.z == 1.0f) return {console_atan2f(-y_axis.x, y_axis.y), -half_pi, 0.0f};
  return {console_atan2f(y_axis.z, z_axis.z), console_asinf(-x_axis.z), console_atan2f(x_axis.y, x_axis.x)};
}

Vec3 euler_from_partial_onb(const Vec3& z_axis, const Vec3& y_axis) {
  return euler_from_onb(z_axis, cross_normalized(y_axis, z_axis), y_axis);
}

namespace {

float narrow(double v) { return static_cast<float>(v); }

// c3·P3 + c2·P2 + c0·P0 + c1·P1, nested as the segment evaluators sum.
Vec3 combine(const float c[4], const Vec3 p[4]) {
  auto one = [&](float p0, float p1, float p2, float p3) {
    return fused(c[3], p3, fused(c[2], p2, fused(c[0], p0, c[1] * p1)));
  };
  return {one(p[0].x, p[1].x, p[2].x, p[3].x), one(p[0].y, p[1].y, p[2].y, p[3].y),
          one(p[0].z, p[1].z, p[2].z, p[3].z)};
}

}  // namespace

Vec3 bezier_tangent(const Vec3 p[4], float u) {
  const float uu = u * u;
  float c[4];
  c[3] = uu * 3.0f;
  c[2] = narrow(static_cast<double>(u) + static_cast<double>(u) - static_cast<double>(c[3])) * 3.0f;
  const float lin = narrow(static_cast<double>(u) * -4.0 + 1.0);
  c[1] = narrow(static_cast<double>(uu) * 3.0 + static_cast<double>(lin)) * 3.0f;
  c[0] = ((u + -1.0f) * -3.0f) * (u + -1.0f);
  return combine(c, p);
}

Vec3 bspline_tangent(const Vec3 p[4], float u) {
  const float uu = u * u;
  const double d3 = static_cast<double>(uu) * 3.0;
  float c[4];
  c[3] = uu * 0.5f;
  c[2] = (narrow(static_cast<double>(u + u) - d3) + 1.0f) * 0.5f;
  c[1] = narrow(d3 + static_cast<double>(-4.0f * u)) * 0.5f;
  c[0] = (-0.5f * (1.0f - u)) * (1.0f - u);
  return combine(c, p);
}

Vec3 cardinal_tangent(const Vec3 p[4], float s, float u) {
  const float uu = u * u;
  const double d = uu;
  const double d3 = 3.0 * d;
  float c[4];
  c[3] = narrow(static_cast<double>(u * -2.0f) + d3) * s;
  const float twice_s_less_3 = narrow(static_cast<double>(s) + static_cast<double>(s) + -3.0);
  c[2] = narrow(static_cast<double>((s + -2.0f) * 3.0f) * d + static_cast<double>((twice_s_less_3 * -2.0f) * u)) + s;
  c[1] = narrow(static_cast<double>(((s + -3.0f) + (s + -3.0f)) * u) + static_cast<double>((2.0f - s) * 3.0f) * d);
  c[0] = s * (narrow(static_cast<double>(u * 4.0f) - d3) + -1.0f);
  return combine(c, p);
}

}  // namespace quorl::mtx
