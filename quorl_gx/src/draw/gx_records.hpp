#pragma once
// The decoded graphics state and draw-record types that draw preparation and
// the shader configuration read, with their field names and defaults. The
// command decoder's state module defines the same types in full; when it
// lands, this header gives way to it, so each type exists once.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorl_gx {

using SharedData = std::shared_ptr<const std::vector<std::uint8_t>>;

struct TevPass {
  std::uint32_t a, b, c, d;
  bool operator==(const TevPass&) const = default;
};

struct TevOp {
  std::uint32_t op = 0, bias = 0, scale = 0, out_reg = 0;
  bool clamp = true;
  bool operator==(const TevOp&) const = default;
};

struct TevStage {
  TevPass color_pass{15, 15, 15, 15};
  TevPass alpha_pass{7, 7, 7, 7};
  TevOp color_op;
  TevOp alpha_op;
  std::uint32_t kc_sel = 0, ka_sel = 0;
  std::uint32_t tex_coord_id = 255, tex_map_id = 255, channel_id = 255;
  std::uint32_t tev_swap_ras = 0, tev_swap_tex = 0;
  std::uint32_t ind_tex_stage = 0, ind_tex_format = 0, ind_tex_bias_sel = 0, ind_tex_alpha_sel = 0;
  std::uint32_t ind_tex_mtx_id = 0, ind_tex_wrap_s = 0, ind_tex_wrap_t = 0;
  bool ind_tex_use_orig_lod = false, ind_tex_add_prev = false;
  bool operator==(const TevStage&) const = default;
};

struct ColorChannelConfig {
  std::uint32_t mat_src = 0, amb_src = 0, diff_fn = 0, attn_fn = 2;
  bool lighting_enabled = false;
  bool operator==(const ColorChannelConfig&) const = default;
};

struct TcgConfig {
  std::uint32_t ty = 1, src = 21, mtx = 60, post_mtx = 125;
  bool normalize = false;
  std::uint32_t emboss_src = 0;
  bool operator==(const TcgConfig&) const = default;
};

struct AlphaCompare {
  std::uint32_t comp0 = 7, ref0 = 0, op = 0, comp1 = 7, ref1 = 0;
  bool operator==(const AlphaCompare&) const = default;
};

struct Viewport {
  float left = 0, top = 0, width = 640, height = 480, znear = 0, zfar = 1;
  bool operator==(const Viewport&) const = default;
};

struct AttrConfig {
  std::uint8_t attr_type = 0, cnt = 255, comp_type = 255, offset = 0, stride = 0, frac = 0;
  bool le = true, nbt3 = false;
  bool operator==(const AttrConfig&) const = default;
};

struct VtxAttrFmt {
  std::uint32_t cnt = 0;
  std::uint32_t comp_type = 0;
  std::uint8_t frac = 0;
};

struct ArrayBinding {
  SharedData data;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint8_t stride = 0;
  bool le = true;
};

struct TexMapBinding {
  SharedData data;
  std::uint64_t user_value = 0;
  std::uint32_t mode0 = 0, mode1 = 0;
  std::uint32_t image0 = 0xFFFFFFFF;
  std::uint32_t image3 = 0;
  std::uint32_t width = 0, height = 0;
  std::uint32_t format = 0xFFFFFFFF;
  std::uint32_t tlut_name = 0, serial = 0, state_word = 0;
  bool mipmap = false;
};

struct TlutBinding {
  SharedData data;
  std::uint32_t load_src = 0, format = 0, serial = 0, state_word = 0;
  std::uint16_t count = 0;
  std::uint8_t flags = 0;
};

struct IndStage {
  std::uint32_t tex_coord = 0, tex_map = 0, scale_s = 0, scale_t = 0;
  bool operator==(const IndStage&) const = default;
};

using SwapRow = std::array<std::uint32_t, 4>;
using Mtx34 = std::array<std::array<float, 4>, 3>;
using Vec4 = std::array<float, 4>;

// Each member in its own 16 bytes, as the uniform block holds it.
struct Light {
  Vec4 pos{}, dir{}, color{}, cos_att{}, dist_att{};
};

struct ChannelColors {
  Vec4 mat{};
  Vec4 amb{};
  std::uint32_t light_mask = 0;
};

struct IndMtx {
  std::array<float, 6> m{};  // ma, mb, mc, md, me, mf
  std::int8_t scale_exp = 0;
  std::uint8_t scale_bits = 0;
};

struct TexCoordScale {
  std::uint16_t s_size = 0, t_size = 0;
  bool s_bias = false, t_bias = false, s_cyl = false, t_cyl = false, line_offset = false, point_offset = false;
};

struct MatrixSlot {
  Mtx34 pos{};
  Mtx34 nrm{};
};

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

// Which uniform members a configuration needs (filled by the uniform
// analysis; zero until it runs).
struct UniformLayout {
  std::uint32_t texcoord_mask = 0, texture_mask = 0, konst_mask = 0, channel_mask = 0;
  std::uint32_t tev_read_mask = 0, tev_written_mask = 0, postmtx_mask = 0, attr_mask = 0;
  std::uint32_t ind_stage_mask = 0, ind_texture_mask = 0, ind_mtx_mask = 0;
  std::uint32_t size = 0;
  std::uint8_t line_mode = 0, fog = 0, lighting = 0;
};

struct CopyRequest {
  std::uint32_t src_left = 0, src_top = 0, src_width = 0, src_height = 0;
  std::array<float, 4> clear_color{};
  std::uint64_t dest = 0;
  std::uint32_t dst_width = 0, dst_height = 0, format = 0;
  float clear_depth = 0;
  bool mipmap = false, clear = false, rgba6 = false;
};

// The bytes of one indexed attribute's array that a draw reads.
struct ArraySnapshot {
  SharedData data;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

using SharedPalette = std::shared_ptr<const std::vector<std::uint32_t>>;

struct DrawRecord {
  std::vector<std::uint8_t> uniforms;
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<TlutBinding> tluts;
  std::shared_ptr<const PipelineConfig> config;
  std::array<ArraySnapshot, 12> arrays{};
  std::array<TexMapBinding, 8> tex_maps{};
  Viewport viewport{0, 0, 0, 0, 0, 0};
  std::array<std::int32_t, 4> scissor{};
  std::optional<CopyRequest> copy;
  SharedPalette palette;
  std::array<std::uint32_t, 10> mtx_tags{};
  UniformLayout layout;
  std::uint32_t primitive = 0;
  std::uint32_t vtx_fmt = 0;
  std::uint32_t count = 0;
  std::uint32_t instances = 0;
  std::uint32_t cur_mtx = 0;
  std::uint32_t pose = 0;
};

// The kept configuration of the last draw, shared, with its layout.
struct ConfigSlot {
  std::shared_ptr<const PipelineConfig> config;
  UniformLayout layout;
};

// The decoded state: the fields draw preparation and the shader
// configuration read.
struct GxState {
  std::vector<DrawRecord> draws;
  std::vector<std::string> messages;

  std::array<std::uint32_t, 26> vtx_desc{};
  std::array<std::array<VtxAttrFmt, 26>, 8> vtx_fmt{};
  std::array<ArrayBinding, 26> arrays{};
  SharedPalette palette;

  std::array<MatrixSlot, 10> mtx_slots{};
  std::array<Mtx34, 10> tex_mtx{};
  std::array<Mtx34, 20> post_mtx{};
  std::array<float, 16> proj{};
  std::uint32_t proj_type = 0;
  std::uint32_t cur_mtx = 0;
  std::array<std::uint32_t, 10> mtx_tags{};
  std::uint32_t pose = 0;

  std::array<ColorChannelConfig, 4> channels{};
  std::array<ChannelColors, 4> channel_colors{};
  std::array<Light, 8> lights{};
  std::uint8_t num_chans = 0;

  std::array<TcgConfig, 8> texgens{};
  std::uint8_t num_tex_gens = 0;
  std::array<TexCoordScale, 8> tc_scale{};

  std::array<TevStage, 16> tev_stages{};
  std::uint8_t num_tev_stages = 0;
  std::array<Vec4, 4> tev_regs{};
  std::array<Vec4, 4> konst{};
  std::array<SwapRow, 4> swap_table{SwapRow{0, 1, 2, 3}, SwapRow{0, 0, 0, 3}, SwapRow{1, 1, 1, 3}, SwapRow{2, 2, 2, 3}};
  std::array<IndStage, 4> ind_stages{};
  std::uint8_t num_ind_stages = 0;
  std::array<IndMtx, 3> ind_mtx{};

  std::array<TexMapBinding, 8> tex_maps{};
  std::vector<TlutBinding> tluts = std::vector<TlutBinding>(20);

  Viewport viewport_raw;
  Viewport viewport;
  std::array<std::int32_t, 4> scissor_raw{0, 0, 640, 480};
  std::array<std::int32_t, 4> scissor{0, 0, 640, 480};
  std::uint32_t cull = 2;
  std::uint8_t line_width = 0, point_size = 0;
  std::uint32_t line_tex_offset = 0, point_tex_offset = 0;
  bool line_half_aspect = false;
  bool z_test = true;
  std::uint32_t z_func = 3;
  bool z_update = true;
  std::uint32_t blend_type = 0, blend_src = 4, blend_dst = 5, logic_op = 0;
  bool color_update = true, alpha_update = true;
  std::uint32_t dst_alpha = 0;
  bool z_comp_early = false;
  AlphaCompare alpha_compare;
  std::uint32_t ztex_op = 0, ztex_type = 0, ztex_bias = 0;
  std::array<float, 5> depth_bias{};

  std::uint32_t fog_type = 0;
  float fog_a = 0, fog_b = 0.5f, fog_c = 0;
  Vec4 fog_color{0, 0, 0, 1};
  std::array<std::uint16_t, 10> fog_range_k{};
  std::int16_t fog_range_center = 0;
  bool fog_range_enabled = false;

  std::optional<ConfigSlot> config_slot;
};

}  // namespace quorl_gx
