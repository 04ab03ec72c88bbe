#include "quorl_runtime/src/tu/shadow.hpp"

#include <bit>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/panic.hpp"

namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(const Vec3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const Vec3& a) { return quorl::fmath::console_sqrtf(dot(a, a)); }
Vec3 normalised(const Vec3& a) {
  float l = length(a);
  return {a.x / l, a.y / l, a.z / l};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

const float float_max = std::bit_cast<float>(0x7F7FFFFFu);

}  // namespace

void TKV_ViewingRectInit(TKV_ViewingRect* rect, Vec3 eye, Vec3 interest, Vec3 up, std::uint32_t is_perspective) {
  QUORL_OVERRIDE(TKV_ViewingRectInit, rect, eye, interest, up, is_perspective);
  if (rect == nullptr) quorl::panic("assertion failed: !r.is_null()");
  rect->position = eye;
  rect->to_interest = sub(interest, eye);
  rect->direction = normalised(rect->to_interest);
  Vec3 u = normalised(up);
  rect->right_axis = cross(rect->direction, u);
  rect->up_axis = cross(rect->right_axis, rect->direction);
  rect->distance = length(rect->to_interest);
  rect->top = -float_max;
  rect->bottom = float_max;
  rect->left = float_max;
  rect->right = -float_max;
  rect->is_perspective = is_perspective;
}

void TKV_ViewingRectAddRect(TKV_ViewingRect* rect, const Vec3* point, float top, float bottom, float left,
                            float right) {
  QUORL_OVERRIDE(TKV_ViewingRectAddRect, rect, point, top, bottom, left, right);
  if (rect == nullptr || point == nullptr) quorl::panic("assertion failed: !r.is_null() && !p.is_null()");
  Vec3 v = sub(*point, rect->position);
  float depth = dot(v, rect->direction);
  Vec3 w;
  if (rect->is_perspective != 0) {
    if (depth <= 0.0f) return;
    float f = rect->distance / depth;
    v = scale(v, f);
    w = sub(v, rect->to_interest);
    top *= f;
    bottom *= f;
    left *= f;
    right *= f;
  } else {
    w = sub(v, scale(rect->direction, depth));
  }
  float x = dot(w, rect->right_axis);
  float y = dot(w, rect->up_axis);
  if (x + right > rect->right) rect->right = x + right;
  if (x + left < rect->left) rect->left = x + left;
  if (y + top > rect->top) rect->top = y + top;
  if (y + bottom < rect->bottom) rect->bottom = y + bottom;
}

std::int32_t TKV_ViewingRectCheck(const TKV_ViewingRect* rect) {
  QUORL_OVERRIDE(TKV_ViewingRectCheck, rect);
  if (rect == nullptr) quorl::panic("assertion failed: !r.is_null()");
  return rect->top > rect->bottom && rect->right > rect->left ? 1 : 0;
}
