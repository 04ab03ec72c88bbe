#pragma once
// The shader configuration of one draw; the decoded state's draw records
// share it.
#include <array>
#include <cstdint>

#include "quorl_gx/src/shader/layout.hpp"
#include "quorl_gx/src/state/state.hpp"

namespace quorl_gx::shader {

// The shader code reads the decoded state's records by their own names.
using state::AlphaCompare;
using state::ArrayBinding;
using state::AttrConfig;
using state::ChannelColors;
using state::ColorChannelConfig;
using state::DrawRecord;
using state::GxState;
using state::IndMtx;
using state::IndStage;
using state::Light;
using state::MatrixSlot;
using state::Mtx34;
using state::SwapRow;
using state::TcgConfig;
using state::TevOp;
using state::TevPass;
using state::TevStage;
using state::TexCoordScale;
using state::TexMapBinding;
using state::TlutBinding;
using state::Vec4;
using state::Viewport;
using state::VtxAttrFmt;

// The shader configuration of one draw: the shader key up to `ztex`, then
// the fixed-function tail.
struct PipelineConfig {
  std::uint8_t fog_type = 0;
  std::uint8_t vertex_stride = 0;
  std::uint8_t line_mode = 0;
  std::uint8_t range_fog = 0;
  std::uint8_t palette = 0;
  std::array<AttrConfig, 26> attrs{};
  std::array<SwapRow, 4> swap{};
  std::array<TevStage, 16> stages{};
  std::uint32_t stage_count = 0;
  std::array<ColorChannelConfig, 4> channels{};
  std::array<TcgConfig, 8> texgens{};
  AlphaCompare alpha_compare;
  std::array<IndStage, 4> ind_stages{};
  std::uint32_t ind_stage_count = 0;
  std::uint32_t ztex = 0;
  // Fixed-function tail.
  std::uint32_t depth_func = 0;
  std::uint32_t cull_mode = 0;
  std::uint32_t blend_type = 0, blend_src = 0, blend_dst = 0, logic_op = 0;
  std::uint32_t dst_alpha = 0;
  float depth_bias_constant = 0, depth_bias_slope = 0, depth_bias_clamp = 0;
  std::uint8_t depth_test = 0, depth_write = 0;
  std::uint8_t alpha_update = 0, color_update = 0;
  // Every field, the tail included.
  bool operator==(const PipelineConfig&) const = default;
};

}  // namespace quorl_gx::shader
