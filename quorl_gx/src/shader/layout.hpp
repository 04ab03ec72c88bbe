#pragma once
// The uniform block layout of a shader configuration; a plain record, so
// the decoded state's draw records hold it by value.
#include <cstdint>

namespace quorl_gx::shader {

// Which uniform members a configuration needs (filled by the uniform
// analysis; zero until it runs).
struct UniformLayout {
  std::uint32_t texcoord_mask = 0, texture_mask = 0, konst_mask = 0, channel_mask = 0;
  std::uint32_t tev_read_mask = 0, tev_written_mask = 0, postmtx_mask = 0, attr_mask = 0;
  std::uint32_t ind_stage_mask = 0, ind_texture_mask = 0, ind_mtx_mask = 0;
  std::uint32_t size = 0;
  std::uint8_t line_mode = 0, fog = 0, lighting = 0;
};

}  // namespace quorl_gx::shader
