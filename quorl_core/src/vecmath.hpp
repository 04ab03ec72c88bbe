#pragma once
// The runtime's small vector helpers, bit for bit: angles, normalisation,
// rotations with the fast polynomial sine, Euler matrices and the angles of
// a basis. Joints, bones, capsules and cameras feed their answers into state
// that peers and replays compare, so each rounding step is the console's.
#include "quorl_core/src/mtx.hpp"

namespace quorl::mtx {

// The short polynomial sine of the rotations: one wrap into [-pi, pi] (not
// a loop), then 0.98786199 t - 0.155271 t^3 + 0.005643 t^5.
float fast_sin(float t);
// The fast sine of t + pi/2, the quarter turn added before the wrap; 1.0038978
// at 0.
float fast_cos(float t);

// sqrtf((x·x + y·y) + z·z) with the console's three-step square root.
float len3(const Vec3& v);

// sqrtf(x·x + y·y) with the console's three-step square root; z ignored.
float len_xy(const Vec3& v);

// In place; the former length, 0 for a zero vector (left unchanged).
float normalize_len(Vec3& v);
// x and y only, with the four-step square root; z is left alone.
float normalize_xy(Vec3& v);
// Radians in [0, pi]; 0 when the product of the lengths is 1e-10 or less.
float angle(const Vec3& a, const Vec3& b);
// In the XY plane; 0 only when the product of the lengths is exactly 0.
float angle_xy(const Vec3& a, const Vec3& b);
// Unguarded: zero-length inputs give a non-finite result.
float cos_angle_xy(const Vec3& a, const Vec3& b);
// a × b normalised; a zero product stays zero.
Vec3 cross_normalized(const Vec3& a, const Vec3& b);
// The closest point to q on the infinite line through p0 and p1 (p0 when
// the two are closer than the guard); answers the distance from q to it.
float project_on_line(const Vec3& p0, const Vec3& p1, const Vec3& q, Vec3& out);
// The quadratic through p[0] at t = 0, p[1] at 0.5 and p[2] at 1; t is
// clamped to [0, 1].
Vec3 quadratic_point(const Vec3 p[3], float t);
// Rotation about a unit axis (not normalised here) with the fast sine.
void rotate_axis_angle(Vec3& v, const Vec3& axis, float angle);
// About X for code 1, Y for 2, Z for 4; any other code zeroes v.
void rotate_axis_fast(Vec3& v, int code, float angle);
// Rz · Ry · Rx of the angles with the fast sine, translation 0.
void euler_matrix(MtxPtr out, const Vec3& angles);
// The angles of Rz · Ry · Rx whose columns are x_axis, y_axis, z_axis.
Vec3 euler_from_onb(const Vec3& z_axis, const Vec3& x_axis, const Vec3& y_axis);
// The same with x_axis = y_axis × z_axis, normalised.
Vec3 euler_from_partial_onb(const Vec3& z_axis, const Vec3& y_axis);

// Tangents of one spline segment of four points at its own parameter u:
// cubic Bezier, uniform cubic B-spline, cardinal of tension s.
Vec3 bezier_tangent(const Vec3 p[4], float u);
Vec3 bspline_tangent(const Vec3 p[4], float u);
Vec3 cardinal_tangent(const Vec3 p[4], float s, float u);

}  // namespace quorl::mtx
