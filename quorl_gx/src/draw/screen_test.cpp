#include "quorl_gx/src/draw/screen_test.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "quorl_gx/src/shader/pipeline.hpp"

namespace quorl_gx::draw {

using shader::AttrConfig;
using state::ArraySnapshot;
using state::DrawRecord;

namespace {

using u32 = std::uint32_t;

float float_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

bool near(float v, float want, float tol) { return std::fabs(v - want) <= tol; }

// One component of the format's type at p, fraction bits applied.
float component(const std::uint8_t* p, u32 type, u32 frac, bool le) {
  const auto word = [&](int n) {
    u32 v = 0;
    for (int i = 0; i < n; ++i) v |= u32(p[le ? i : n - 1 - i]) << (8 * i);
    return v;
  };
  const float scale = 1.0f / float(1u << std::min<u32>(frac, 31));
  switch (type) {
    case 0: return float(p[0]) * scale;
    case 1: return float(std::int8_t(p[0])) * scale;
    case 2: return float(word(2)) * scale;
    case 3: return float(std::int16_t(word(2))) * scale;
    default: {
      const u32 w = word(4);
      float f;
      std::memcpy(&f, &w, 4);
      return f;
    }
  }
}

// Position of vertex k, or nothing when its bytes are out of reach.
std::optional<std::array<float, 3>> position(const DrawRecord& r, u32 k) {
  const AttrConfig& a = r.config->attrs[9];
  const u32 size = a.comp_type == 4 ? 4 : a.comp_type >= 2 ? 2 : 1;
  const u32 elem = size * a.cnt;
  const std::size_t at = std::size_t(k) * r.config->vertex_stride + a.offset;
  const std::uint8_t* p = nullptr;
  bool le = false;
  if (a.attr_type == 1) {
    if (at + elem > r.vertices.size()) return std::nullopt;
    p = r.vertices.data() + at;
  } else {
    const u32 width = a.attr_type == 3 ? 2 : 1;
    if (at + width > r.vertices.size()) return std::nullopt;
    const u32 idx = width == 2 ? u32(r.vertices[at]) << 8 | r.vertices[at + 1] : r.vertices[at];
    const ArraySnapshot& s = r.arrays[0];
    const std::size_t from = std::size_t(idx) * a.stride;
    if (!s.data || from + elem > s.size || s.offset + from + elem > s.data.size) return std::nullopt;
    p = s.data.data.get() + s.offset + from;
    le = a.le;
  }
  std::array<float, 3> out{0, 0, 0};
  for (u32 c = 0; c < a.cnt; ++c) out[c] = component(p + c * size, a.comp_type, a.frac, le);
  return out;
}

}  // namespace

std::uint8_t draw_screen_test(const DrawRecord& r) {
  // The viewport sizes come first; the line members, when present, sit
  // before the projection.
  const std::size_t proj = 16 + (r.layout.line_mode != 0 ? 16 : 0);
  if (r.uniforms.size() < proj + 64 || !r.config) return 0;
  float m[4][4];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) m[row][col] = float_at(r.uniforms, proj + std::size_t(row * 16 + col * 4));
  if (m[3][3] == 1.0f) {
    const bool screen = near(m[0][0], 0.003125f, 1e-6f) && near(m[0][3], -1, 1e-4f) && std::fabs(m[1][0]) < 1e-9f &&
                        near(m[1][1], 0.004166667f, 1e-6f) && near(m[1][3], 1, 1e-4f);
    return screen && near(std::fabs(m[2][2]), 3.0517673e-5f, 1e-7f) ? 1 : 0;
  }
  const float vw = float_at(r.uniforms, 0), vh = float_at(r.uniforms, 4);
  if (!(vw >= 600 && vh >= 440)) return 0;
  if (m[0][2] == 0 && m[1][2] == 0 && near(m[1][1] / m[0][0], 1.3333334f, 1e-4f)) return 0;
  if (near(std::fabs(m[0][2]), 1, 0.001f) && near(std::fabs(m[1][2]), 1, 0.001f)) return 0;

  const AttrConfig& a = r.config->attrs[9];
  const bool fetchable = a.attr_type >= 1 && a.attr_type <= 3 && (a.cnt == 2 || a.cnt == 3) && a.comp_type <= 4;
  if (r.count < 1 || r.count > 64 || r.palette || !fetchable || r.config->vertex_stride == 0 || r.cur_mtx >= 10)
    return 1;
  const std::size_t mtx = proj + 64 + std::size_t(r.cur_mtx) * 48;
  if (r.uniforms.size() < mtx + 48) return 1;
  float pm[3][4];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) pm[row][col] = float_at(r.uniforms, mtx + std::size_t(row * 16 + col * 4));
  float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
  for (u32 k = 0; k < r.count; ++k) {
    const auto p = position(r, k);
    if (!p) return 1;
    float v[4];
    for (int row = 0; row < 3; ++row)
      v[row] = pm[row][0] * (*p)[0] + pm[row][1] * (*p)[1] + pm[row][2] * (*p)[2] + pm[row][3];
    v[3] = 1;
    float clip[4];
    for (int row = 0; row < 4; ++row)
      clip[row] = m[row][0] * v[0] + m[row][1] * v[1] + m[row][2] * v[2] + m[row][3] * v[3];
    if (!(clip[3] > 1e-6f)) return 1;
    const float x = clip[0] / clip[3], y = clip[1] / clip[3];
    lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
  }
  const bool covers = hi_x >= 0.995f && hi_y >= 0.995f && lo_x <= -0.995f && lo_y <= -0.995f;
  return covers ? 0 : 1;
}

}  // namespace quorl_gx::draw
