#pragma once
// Shadows: the viewing rectangle that fits a shadow camera around what it
// casts.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"

// The smallest rectangle, in the view plane through the interest point,
// around a set of squares at given points.
struct TKV_ViewingRect {
  Vec3 position;
  Vec3 up_axis;
  Vec3 right_axis;
  Vec3 to_interest;
  Vec3 direction;
  float distance;
  float top;
  float bottom;
  float left;
  float right;
  std::uint32_t is_perspective;
};

void TKV_ViewingRectInit(TKV_ViewingRect* rect, Vec3 eye, Vec3 interest, Vec3 up, std::uint32_t is_perspective);
QUORL_OVERRIDE_SLOT(TKV_ViewingRectInit);
void TKV_ViewingRectAddRect(TKV_ViewingRect* rect, const Vec3* point, float top, float bottom, float left, float right);
QUORL_OVERRIDE_SLOT(TKV_ViewingRectAddRect);
std::int32_t TKV_ViewingRectCheck(const TKV_ViewingRect* rect);
QUORL_OVERRIDE_SLOT(TKV_ViewingRectCheck);
