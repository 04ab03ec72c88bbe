#pragma once
// The console's matrix, vector, quaternion and projection routines, bit for
// bit: joints, cameras, envelopes and physics feed every result into state
// that peers and replays compare, so each rounding step is the console's.
//
// Matrices are 3 x 4 (4 x 4 for projections), row-major, single precision,
// translation in column 3; a point p maps to row i · (p, 1). Angles are
// radians except where a field of view is given in degrees. Rotations from
// angles are Rz · Ry · Rx.
//
// Products: where a routine forms a sum of products, the first product is a
// single-precision step and each further product is fused into the running
// sum (product and sum in double precision, rounded once); a fused step that
// subtracts is the negated form −(a·b − c). An invalid fused step gives the
// quiet NaN 0x7FC00000, negated 0xFFC00000.
//
// Outputs may not share storage with inputs; the runtime's entries copy
// their inputs first where the game passes the same storage.
#include <type_traits>

namespace quorl::mtx {

using Mtx = float[3][4];
using Mtx44 = float[4][4];
using MtxPtr = float (*)[4];
using CMtxPtr = const float (*)[4];

// Records above this library keep vectors of their own with the same fields;
// values convert both ways, so game code passes its fields straight in.
template <class V>
concept XYZ = requires(const V& v) {
  v.x;
  v.y;
  v.z;
};
template <class Q>
concept XYZW = XYZ<Q> && requires(const Q& q) {
  q.w;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}
  template <XYZ V>
  requires(!std::is_same_v<V, Vec3>) constexpr Vec3(const V& v) : x(v.x), y(v.y), z(v.z) {}
  template <XYZ V>
  requires(!std::is_same_v<V, Vec3>) constexpr operator V() const { return V{x, y, z}; }
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 0;

  constexpr Quat() = default;
  constexpr Quat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
  template <XYZW Q>
  requires(!std::is_same_v<Q, Quat>) constexpr Quat(const Q& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
  template <XYZW Q>
  requires(!std::is_same_v<Q, Quat>) constexpr operator Q() const { return Q{x, y, z, w}; }
};

// --- The console's matrix and vector library ---

// Length through the reciprocal-square-root estimate and one refinement; a
// zero vector gives 0.
float vec_mag(const Vec3& v);
// v times the refined reciprocal length; a zero vector gives NaN components,
// as on the console.
Vec3 vec_normalize(const Vec3& v);
float vec_dot(const Vec3& a, const Vec3& b);
Vec3 vec_cross(const Vec3& a, const Vec3& b);

void identity(MtxPtr out);
void copy(CMtxPtr from, MtxPtr to);
// The identity with translation v; the diagonal matrix of v.
void translation(MtxPtr out, const Vec3& v);
void scaling(MtxPtr out, const Vec3& v);
// The 3 x 3 part transposed, translation 0.
void transpose(CMtxPtr m, MtxPtr out);
// a × b with the implicit fourth row (0, 0, 0, 1).
void concat(CMtxPtr a, CMtxPtr b, MtxPtr out);
// m × (v, 1) and m × (v, 0).
Vec3 mult_vec(CMtxPtr m, const Vec3& v);
Vec3 mult_vec_sr(CMtxPtr m, const Vec3& v);
// m × (v, 0) summed as mult_vec sums m × (v, 1): m1·y added to the fused
// m0·x + m2·z (light directions are turned into view space this way).
Vec3 mult_vec_dir(CMtxPtr m, const Vec3& v);
// Rotation about the (normalised) axis.
void rot_axis_rad(MtxPtr out, const Vec3& axis, float angle);
// Rotation matrix of a quaternion (2 / |q|² from the reciprocal estimate).
void quat_to_mtx(MtxPtr out, const Quat& q);
// The inverse through the reciprocal estimate of the determinant; false and
// out untouched when the determinant is zero.
bool inverse(CMtxPtr m, MtxPtr out);
// Viewing matrix of an eye looking at a target.
void look_at(MtxPtr out, const Vec3& eye, const Vec3& up, const Vec3& target);

// --- The runtime's matrix library ---

// The inverse by the adjugate over the determinant; a matrix with
// |det| < 1e-10 gives the identity.
void inverse_or_identity(CMtxPtr m, MtxPtr out);
// a⁻¹ × b; b itself when a is singular.
void inverse_concat(CMtxPtr a, CMtxPtr b, MtxPtr out);
// The normal matrix: the transposed inverse of the 3 x 3 part, translation
// 0; m itself when it is singular.
void inverse_transpose(CMtxPtr m, MtxPtr out);
// Angles (x, y, z) of m = T · Rz · Ry · Rx · S; (0, 0, 0) when a column is
// degenerate, z = 0 in the gimbal lock.
Vec3 get_rotation(CMtxPtr m);
// R(x, y, z), translation 0.
void rotation(MtxPtr out, const Vec3& angles);
// T · P⁻¹ · R · P · S, with P the parent's scale (identity when null).
void srt(MtxPtr out, const Vec3& scale, const Vec3& angles, const Vec3& translate, const Vec3* parent_scale);
// The same with the rotation of a quaternion, as a chain of products.
void srt_quat(MtxPtr out, const Vec3& scale, const Quat& rotate, const Vec3& translate, const Vec3* parent_scale);
// src + m × k, element by element.
void scaled_add(CMtxPtr m, CMtxPtr src, MtxPtr out, float k);
// The scale along m's three columns: each column's length once the parts
// along the columns before it are taken out (a zero column stays zero);
// all three negated when the columns mirror space.
Vec3 get_scale(CMtxPtr m);

// --- Projections ---

void frustum(Mtx44 out, float t, float b, float l, float r, float n, float f);
void ortho(Mtx44 out, float t, float b, float l, float r, float n, float f);
// fov (vertical, degrees) and aspect (width / height); the cotangent of half
// the angle as the reciprocal of its tangent, the depth terms through one
// reciprocal of f - n.
void perspective(Mtx44 out, float fov, float aspect, float n, float f);
// Texture projections of a light (3 x 4); fov in degrees.
void light_perspective(MtxPtr out, float fov, float aspect, float scale_s, float scale_t, float trans_s, float trans_t);
void light_ortho(MtxPtr out, float t, float b, float l, float r, float scale_s, float scale_t, float trans_s,
                 float trans_t);

// --- Quaternions ---

// Angles (x, y, z) of a rotation matrix Rz · Ry · Rx; z = 0 when
// sqrt(m00² + m10²) is 1e-5 or less.
Vec3 euler_angles(CMtxPtr m);
Quat euler_to_quat(const Vec3& angles);
Quat quat_mul(const Quat& a, const Quat& b);
// Spherical interpolation, not normalised afterwards. Opposite quaternions
// turn through the perpendicular (-a.y, a.x, -a.w, a.z) at t = 0.5.
Quat quat_slerp(const Quat& a, const Quat& b, float t);
// The unit quaternion of a rotation matrix whose axes may be scaled (each
// column divided by its length first).
Quat mtx_to_quat(CMtxPtr m);
// The rotation by angle about axis (normalised here); false, out untouched,
// for an axis shorter than the smallest normal float.
bool quat_axis_angle(const Vec3& axis, float angle, Quat& out);

}  // namespace quorl::mtx
