#include "quorl_gx/src/draw/prepare.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quorl_gx/src/shader/config.hpp"
#include "quorl_gx/src/shader/uniforms.hpp"

namespace quorl_gx::draw {

using namespace quorl_gx::state;
using shader::PipelineConfig;

namespace {

using u16 = std::uint16_t;
using u32 = std::uint32_t;

// The largest index any vertex gives an indexed attribute; a normal with
// three indices gives all three.
u32 largest_index(std::span<const std::uint8_t> v, u32 count, u32 stride, const AttrConfig& a) {
  const u32 width = a.attr_type == 3 ? 2 : 1;
  const u32 n = a.nbt3 ? 3 : 1;
  u32 best = 0;
  for (u32 k = 0; k < count; ++k) {
    const std::size_t at = std::size_t(k) * stride + a.offset;
    if (at + width * n > v.size()) break;
    for (u32 i = 0; i < n; ++i) {
      const std::uint8_t* p = v.data() + at + i * width;
      best = std::max(best, width == 2 ? u32(p[0]) << 8 | p[1] : u32(p[0]));
    }
  }
  return best;
}

}  // namespace

quorl::Result<std::vector<std::uint16_t>> expand_primitive(std::uint32_t primitive, std::uint32_t n) {
  std::vector<u16> out;
  switch (primitive) {
    case kQuads:
      // Whole quads only: a trailing partial quad has no corners to index.
      out.reserve(n / 4 * 6);
      for (u32 v = 0; v + 4 <= n; v += 4)
        for (u32 k : {0u, 1u, 2u, 2u, 3u, 0u}) out.push_back(u16(v + k));
      break;
    case kTriangles:
      for (u32 i = 0; i < n; ++i) out.push_back(u16(i));
      break;
    case kTriangleStrip:
      if (n < 3) break;
      out = {0, 1, 2};
      for (u32 i = 3; i < n; ++i) {
        if (i % 2 == 0)
          out.insert(out.end(), {u16(i - 2), u16(i - 1), u16(i)});
        else
          out.insert(out.end(), {u16(i - 1), u16(i - 2), u16(i)});
      }
      break;
    case kTriangleFan:
      if (n < 3) break;
      out = {0, 1, 2};
      for (u32 i = 3; i < n; ++i) out.insert(out.end(), {0, u16(i - 1), u16(i)});
      break;
    case kLines:
    case kLineStrip:
    case kPoints: out = {0, 1, 3, 3, 2, 0}; break;
    default: return quorl::err(fmt::format("unsupported primitive type {}", primitive));
  }
  return out;
}

std::uint32_t instance_count(std::uint32_t primitive, std::uint32_t count) {
  switch (primitive) {
    case kLines: return count / 2;
    case kLineStrip: return count == 0 ? 0 : count - 1;
    case kPoints: return count;
    default: return 1;
  }
}

quorl::Result<std::uint32_t> element_size(std::uint32_t attr, const AttrConfig& a) {
  if (attr == 11 || attr == 12) return shader::color_type_size(a.comp_type);
  auto size = shader::comp_type_size(a.comp_type);
  if (!size) return size;
  // Each of a normal's three indices reaches one three-component vector.
  return *size * (a.nbt3 ? 3u : a.cnt);
}

std::optional<DrawRecord> prepare_draw(GxState& state, std::uint32_t primitive, std::uint32_t vertex_format,
                                       std::uint32_t count, std::span<const std::uint8_t> vertices,
                                       std::optional<std::vector<std::uint16_t>> indices) {
  if (count == 0) return std::nullopt;
  vertex_format &= 7;
  auto drop = [&](std::string text) -> std::optional<DrawRecord> {
    state.messages.push_back(std::move(text));
    return std::nullopt;
  };
  auto config = shader::populate_pipeline_config(state, primitive, vertex_format);
  if (!config) return drop(config.error());

  DrawRecord r;
  for (u32 a = 9; a <= 20; ++a) {
    const AttrConfig& ac = config->attrs[a];
    if (ac.attr_type != 2 && ac.attr_type != 3) continue;
    const ArrayBinding& array = state.arrays[a];
    if (!array.data) return drop(fmt::format("indexed attr {} has no array", a));
    auto elem = element_size(a, ac);
    if (!elem) return drop(elem.error());
    const std::uint64_t need =
        std::uint64_t(largest_index(vertices, count, config->vertex_stride, ac)) * array.stride + *elem;
    // The renderer fetches inside the snapshot only: a draw reaching past
    // its array is dropped rather than read out of bounds.
    const std::uint64_t have =
        std::min<std::uint64_t>(array.size, array.data.size > array.offset ? array.data.size - array.offset : 0);
    if (need > have) return drop(fmt::format("indexed attr {} references {} bytes, array is {} bytes", a, need, have));
    r.arrays[a - 9] = ArraySnapshot{array.data, array.offset, u32(need)};
  }

  if (!indices && primitive != kTriangles) {
    auto expanded = expand_primitive(primitive, count);
    if (!expanded) return drop(expanded.error());
    indices = std::move(*expanded);
  }

  if (!state.config_cache || !(*state.config_cache->config == *config)) {
    auto layout = shader::uniform_layout(*config);
    if (!layout) return drop(layout.error());
    state.config_cache = ConfigCache{std::make_shared<const PipelineConfig>(std::move(*config)), *layout};
  }
  r.config = state.config_cache->config;
  r.layout = state.config_cache->layout;
  r.uniforms = shader::pack_uniforms(state, r.layout, state.tex_maps);
  r.vertices.assign(vertices.begin(), vertices.end());
  if (indices) r.indices = std::move(*indices);
  r.tluts.assign(state.tluts.begin(), state.tluts.end());
  r.tex_maps = state.tex_maps;
  r.viewport = state.viewport;
  r.scissor = state.scissor;
  if (r.config->palette) r.palette = state.palette;
  r.mtx_tags = state.mtx_tags;
  r.primitive = primitive;
  r.vtx_fmt = vertex_format;
  r.count = count;
  r.instances = instance_count(primitive, count);
  r.cur_mtx = state.cur_mtx;
  r.pose = state.pose;
  return r;
}

std::optional<DrawRecord> prepare_decoded_draw(GxState& state, std::uint32_t primitive, std::uint32_t vertex_format,
                                               std::uint32_t count, std::vector<std::uint8_t> vertices,
                                               const std::vector<std::uint16_t>* indices) {
  std::optional<std::vector<std::uint16_t>> given;
  if (indices) given = *indices;
  return prepare_draw(state, primitive, vertex_format, count, vertices, std::move(given));
}

}  // namespace quorl_gx::draw
