#include "quorl_gx/src/draw/affine.hpp"

#include <cmath>

namespace quorl_gx::draw {

std::optional<RotationScale> decompose_affine(const std::array<std::array<float, 4>, 3>& m) {
  RotationScale out{};
  float r[3][3];
  for (int c = 0; c < 3; ++c) {
    const float s = std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
    if (!(s > 1e-12f)) return std::nullopt;
    out.scale[c] = s;
    for (int row = 0; row < 3; ++row) r[row][c] = m[row][c] / s;
  }
  const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                    r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                    r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  if (!(det > 0)) return std::nullopt;
  float x, y, z, w;
  const float trace = r[0][0] + r[1][1] + r[2][2];
  if (trace > 0) {
    const float s = 2 * std::sqrt(trace + 1);
    w = s / 4, x = (r[2][1] - r[1][2]) / s, y = (r[0][2] - r[2][0]) / s, z = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const float s = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
    w = (r[2][1] - r[1][2]) / s, x = s / 4, y = (r[0][1] + r[1][0]) / s, z = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] > r[2][2]) {
    const float s = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
    w = (r[0][2] - r[2][0]) / s, x = (r[0][1] + r[1][0]) / s, y = s / 4, z = (r[1][2] + r[2][1]) / s;
  } else {
    const float s = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
    w = (r[1][0] - r[0][1]) / s, x = (r[0][2] + r[2][0]) / s, y = (r[1][2] + r[2][1]) / s, z = s / 4;
  }
  out.rotation = {x, y, z, w};
  for (float v : out.rotation)
    if (!std::isfinite(v)) return std::nullopt;
  return out;
}

}  // namespace quorl_gx::draw
