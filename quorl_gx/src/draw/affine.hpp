#pragma once
// Rotation and scale of a 3x4 transform, for comparing poses between ticks.
#include <array>
#include <optional>

namespace quorl_gx::draw {

struct RotationScale {
  std::array<float, 4> rotation;  // quaternion x, y, z, w
  std::array<float, 3> scale;
};

// Rows of the linear part plus translation. Nothing for a degenerate column
// (length at or below 1e-12), a non-finite rotation or a mirror.
std::optional<RotationScale> decompose_affine(const std::array<std::array<float, 4>, 3>& m);

}  // namespace quorl_gx::draw
