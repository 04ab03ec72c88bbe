#pragma once
// The renderer's settings from the environment, read at each call (no value
// is cached here), and the GPU instance the renderer runs on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "quorl_core/src/result.hpp"
#include "quorl_gpu/src/gpu.hpp"

namespace quorl_engine::render {

// QUORL_MSAA: the requested EFB sample count, always 1, 2, 4 or 8 (1 when
// unset or unreadable). read_msaa is the reader as a function of the text.
std::uint32_t msaa_from_env();
std::uint32_t read_msaa(std::optional<std::string_view> text);

// QUORL_RENDER_SCALE: the EFB scale over the console size, 1..8, or none.
std::optional<std::uint32_t> render_scale_from_env();
std::optional<std::uint32_t> read_render_scale(std::optional<std::string_view> text);

// The GPU layer's instance with its own backend choice (Vulkan by default).
quorl::Result<std::shared_ptr<quorl_gpu::Instance>> create_gpu_instance();

// Where the picture goes in the window, in window pixels.
struct PresentRect {
  float x = 0, y = 0, width = 0, height = 0;
};
// QUORL_ASPECT exactly "stretch" fills the window; otherwise the source's
// aspect is kept, centred.
PresentRect present_rect(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t window_width,
                         std::uint32_t window_height);

}  // namespace quorl_engine::render
