#include "quorl_engine/src/console/defaults.hpp"

#include "quorl_core/src/gx_texsize.hpp"
#include "quorl_engine/src/host/async.hpp"

namespace quorl_engine::console {

std::int64_t default_os_time() { return host::async::os_time(); }

std::uint32_t default_tex_buffer_size(std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap,
                                      std::uint8_t max_lod) {
  return quorl::gx::tex_buffer_size(width, height, format, mipmap, max_lod);
}

std::uint32_t default_unit_scale_bits() { return unit_scale_bits; }

std::uint32_t default_aspect_bits() { return aspect_4_3_bits; }

float default_zero() { return 0.0f; }

std::uint32_t default_pass_through(std::uint32_t, std::uint32_t second) { return second; }

}  // namespace quorl_engine::console
