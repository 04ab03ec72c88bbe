#include "quorl_engine/src/render/settings.hpp"

#include <cmath>

#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/host/switches.hpp"

namespace quorl_engine::render {

std::uint32_t read_msaa(std::optional<std::string_view> text) {
  if (!text) return 1;
  std::string_view s = quorl::text::trim(*text);
  while (!s.empty() && (s.back() == 'x' || s.back() == 'X')) s.remove_suffix(1);
  auto n = quorl::text::parse_u32(s);
  if (!n || *n <= 1) return 1;
  if (*n <= 3) return 2;
  if (*n <= 7) return 4;
  return 8;
}

std::uint32_t msaa_from_env() {
  auto t = host::render_switches::msaa();
  return read_msaa(t ? std::optional<std::string_view>(*t) : std::nullopt);
}

std::optional<std::uint32_t> read_render_scale(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto n = quorl::text::parse_u32(quorl::text::trim(*text));
  if (!n || *n == 0) return std::nullopt;
  return std::min<std::uint32_t>(*n, 8);
}

std::optional<std::uint32_t> render_scale_from_env() {
  auto t = host::render_switches::render_scale();
  return read_render_scale(t ? std::optional<std::string_view>(*t) : std::nullopt);
}

quorl::Result<std::shared_ptr<quorl_gpu::Instance>> create_gpu_instance() {
  return quorl_gpu::create_instance(quorl_gpu::InstanceDesc{});
}

PresentRect present_rect(std::uint32_t sw, std::uint32_t sh, std::uint32_t ww, std::uint32_t wh) {
  float w = static_cast<float>(std::max<std::uint32_t>(ww, 1));
  float h = static_cast<float>(std::max<std::uint32_t>(wh, 1));
  auto aspect = host::render_switches::aspect();
  if (aspect && *aspect == "stretch") return {0, 0, w, h};
  float r = static_cast<float>(sw) / static_cast<float>(sh);
  float width = w, height = h;
  if (r < w / h) {
    width = r * h;
  } else {
    height = w / r;
  }
  return {std::floor((w - width) / 2), std::floor((h - height) / 2), width, height};
}

}  // namespace quorl_engine::render
