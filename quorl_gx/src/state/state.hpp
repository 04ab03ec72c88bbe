#pragma once
// The decoded graphics state: what the graphics processor would hold after
// the command stream's register writes, in the renderer's units (floats for
// colours and matrices, the graphics library's enumeration numbers for
// modes), and the draw records the stream's draws and copies become.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorl_gx/src/shader/layout.hpp"
#include "quorl_gx/src/state/bytes.hpp"

namespace quorl_gx::shader {
// The shader configuration of a draw (shader/pipeline.hpp); the state only
// shares it.
struct PipelineConfig;
}  // namespace quorl_gx::shader

namespace quorl_gx::state {

using Mtx34 = std::array<std::array<float, 4>, 3>;
using Vec4 = std::array<float, 4>;

struct TevPass {
  std::uint32_t a = 0, b = 0, c = 0, d = 0;
  bool operator==(const TevPass&) const = default;
};

struct TevOp {
  std::uint32_t op = 0;
  std::uint32_t bias = 0;
  std::uint32_t scale = 0;
  std::uint32_t out_reg = 0;
  bool clamp = true;
  bool operator==(const TevOp&) const = default;
};

struct TevStage {
  TevPass color_pass{15, 15, 15, 15};
  TevPass alpha_pass{7, 7, 7, 7};
  TevOp color_op;
  TevOp alpha_op;
  std::uint32_t kc_sel = 0;
  std::uint32_t ka_sel = 0;
  std::uint32_t tex_coord_id = 255;
  std::uint32_t tex_map_id = 255;
  std::uint32_t channel_id = 255;
  std::uint32_t tev_swap_ras = 0;
  std::uint32_t tev_swap_tex = 0;
  std::uint32_t ind_tex_stage = 0;
  std::uint32_t ind_tex_format = 0;
  std::uint32_t ind_tex_bias_sel = 0;
  std::uint32_t ind_tex_alpha_sel = 0;
  std::uint32_t ind_tex_mtx_id = 0;
  std::uint32_t ind_tex_wrap_s = 0;
  std::uint32_t ind_tex_wrap_t = 0;
  bool ind_tex_use_orig_lod = false;
  bool ind_tex_add_prev = false;
  bool operator==(const TevStage&) const = default;
};

struct ColorChannelConfig {
  std::uint32_t mat_src = 0;
  std::uint32_t amb_src = 0;
  std::uint32_t diff_fn = 0;
  std::uint32_t attn_fn = 2;
  bool lighting_enabled = false;
  bool operator==(const ColorChannelConfig&) const = default;
};

struct TcgConfig {
  std::uint32_t ty = 1;
  std::uint32_t src = 21;
  std::uint32_t mtx = 60;
  std::uint32_t post_mtx = 125;
  bool normalize = false;
  std::uint32_t emboss_src = 0;
  bool operator==(const TcgConfig&) const = default;
};

struct AlphaCompare {
  std::uint32_t comp0 = 7;
  std::uint32_t ref0 = 0;
  std::uint32_t op = 0;
  std::uint32_t comp1 = 7;
  std::uint32_t ref1 = 0;
  bool operator==(const AlphaCompare&) const = default;
};

struct Viewport {
  float left = 0, top = 0, width = 640, height = 480, znear = 0, zfar = 1;
  bool operator==(const Viewport&) const = default;
};

// Defaults to an absent attribute.
struct AttrConfig {
  std::uint8_t attr_type = 0;
  std::uint8_t cnt = 255;
  std::uint8_t comp_type = 255;
  std::uint8_t offset = 0;
  std::uint8_t stride = 0;
  std::uint8_t frac = 0;
  bool le = true;
  bool nbt3 = false;
  bool operator==(const AttrConfig&) const = default;
};

// Each member in its own 16 bytes, as the uniform block holds it.
struct Light {
  Vec4 pos{};
  Vec4 dir{};
  Vec4 color{};
  Vec4 cos_att{};
  Vec4 dist_att{};
  bool operator==(const Light&) const = default;
};

struct VtxAttrFmt {
  std::uint32_t cnt = 0;
  std::uint32_t comp_type = 0;
  std::uint8_t frac = 0;
  bool operator==(const VtxAttrFmt&) const = default;
};

struct ArrayBinding {
  SharedBytes data;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint8_t stride = 0;
  bool le = true;
};

struct TexMapBinding {
  SharedBytes data;
  std::uint64_t user_value = 0;
  std::uint32_t mode0 = 0;
  std::uint32_t mode1 = 0;
  std::uint32_t image0 = 0xFFFFFFFF;
  std::uint32_t image3 = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0xFFFFFFFF;
  std::uint32_t tlut_name = 0;
  std::uint32_t serial = 0;
  std::uint32_t state_word = 0;
  bool mipmap = false;
};

struct TlutBinding {
  SharedBytes data;
  std::uint32_t load_src = 0;
  std::uint32_t format = 0;
  std::uint32_t serial = 0;
  std::uint32_t state_word = 0;
  std::uint16_t count = 0;
  std::uint8_t flags = 0;
};

struct ChannelColors {
  Vec4 mat{};
  Vec4 amb{};
  std::uint32_t light_mask = 0;
  bool operator==(const ChannelColors&) const = default;
};

struct IndStage {
  std::uint32_t tex_coord = 0;
  std::uint32_t tex_map = 0;
  std::uint32_t scale_s = 0;
  std::uint32_t scale_t = 0;
  bool operator==(const IndStage&) const = default;
};

struct IndMtx {
  std::array<float, 6> m{};
  std::int8_t scale_exp = 0;
  std::uint8_t scale_bits = 0;
  bool operator==(const IndMtx&) const = default;
};

struct TexCoordScale {
  std::uint16_t s_size = 0;
  std::uint16_t t_size = 0;
  bool s_bias = false;
  bool t_bias = false;
  bool s_cyl = false;
  bool t_cyl = false;
  bool line_offset = false;
  bool point_offset = false;
  bool operator==(const TexCoordScale&) const = default;
};

struct MatrixSlot {
  Mtx34 pos{};
  Mtx34 nrm{};
  bool operator==(const MatrixSlot&) const = default;
};

// A row of the swap table: the source component of r, g, b and a.
using SwapRow = std::array<std::uint32_t, 4>;

struct CopyRequest {
  std::uint32_t src_left = 0;
  std::uint32_t src_top = 0;
  std::uint32_t src_width = 0;
  std::uint32_t src_height = 0;
  Vec4 clear_color{};
  std::uint64_t dest = 0;
  std::uint32_t dst_width = 0;
  std::uint32_t dst_height = 0;
  std::uint32_t format = 0;
  float clear_depth = 0;
  bool mipmap = false;
  bool clear = false;
  bool rgba6 = false;
  bool operator==(const CopyRequest&) const = default;
};

// The part of an array a draw reads: the shared data, the offset of its
// element 0 and the number of bytes read.
struct ArraySnapshot {
  SharedBytes data;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

using Palette = std::shared_ptr<const std::vector<std::uint32_t>>;

struct DrawRecord {
  std::vector<std::uint8_t> uniforms;
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<TlutBinding> tluts;
  std::shared_ptr<const shader::PipelineConfig> config;
  std::array<ArraySnapshot, 12> arrays{};
  std::array<TexMapBinding, 8> tex_maps{};
  Viewport viewport{0, 0, 0, 0, 0, 0};
  std::array<std::int32_t, 4> scissor{};
  std::optional<CopyRequest> copy;
  Palette palette;
  std::array<std::uint32_t, 10> mtx_tags{};
  shader::UniformLayout layout;
  std::uint32_t primitive = 0;
  std::uint32_t vtx_fmt = 0;
  std::uint32_t count = 0;
  std::uint32_t instances = 0;
  std::uint32_t cur_mtx = 0;
  std::uint32_t pose = 0;
};

// The last shader configuration with its uniform layout, kept by the draw
// preparation; empty until the first draw is prepared.
struct ConfigCache {
  std::shared_ptr<const shader::PipelineConfig> config;
  shader::UniformLayout layout;
};

inline constexpr std::size_t attr_count = 26;

struct GxState {
  GxState();

  // Output.
  std::vector<DrawRecord> draws;
  std::vector<std::string> messages;

  // Register shadows.
  std::array<std::uint32_t, 256> bp_regs{};
  std::array<bool, 256> bp_valid{};
  std::uint32_t bp_mask = 0xFFFFFF;
  std::array<std::uint32_t, 256> cp_regs{};
  std::array<bool, 256> cp_valid{};
  std::array<std::uint32_t, 88> xf_regs{};
  std::array<bool, 88> xf_valid{};

  // Vertex input.
  std::array<std::uint32_t, attr_count> vtx_desc{};
  std::array<std::array<VtxAttrFmt, attr_count>, 8> vtx_fmt{};
  std::array<ArrayBinding, attr_count> arrays{};
  Palette palette;

  // Transform.
  std::array<MatrixSlot, 10> mtx_slots{};
  std::array<Mtx34, 10> tex_mtx{};
  std::array<Mtx34, 20> post_mtx{};
  std::array<float, 16> proj{};
  std::uint32_t proj_type = 0;
  std::uint32_t cur_mtx = 0;
  std::array<std::uint32_t, 10> mtx_tags{};
  std::uint32_t pose = 0;

  // Lighting.
  std::array<ColorChannelConfig, 4> channels{};
  std::array<ChannelColors, 4> channel_colors{};
  std::array<Light, 8> lights{};
  std::uint8_t num_chans = 0;

  // Texture coordinates.
  std::array<TcgConfig, 8> texgens{};
  std::uint8_t num_tex_gens = 0;
  std::array<TexCoordScale, 8> tc_scale{};

  // TEV.
  std::array<TevStage, 16> tev_stages{};
  std::uint8_t num_tev_stages = 0;
  std::array<Vec4, 4> tev_regs{};
  std::array<Vec4, 4> konst{};
  std::array<SwapRow, 4> swap_table{SwapRow{0, 1, 2, 3}, SwapRow{0, 0, 0, 3}, SwapRow{1, 1, 1, 3}, SwapRow{2, 2, 2, 3}};
  std::array<IndStage, 4> ind_stages{};
  std::uint8_t num_ind_stages = 0;
  std::array<IndMtx, 3> ind_mtx{};

  // Textures.
  std::array<TexMapBinding, 8> tex_maps{};
  std::array<TlutBinding, 20> tluts{};

  // Raster and pixel.
  Viewport viewport_raw{};
  Viewport viewport{};
  std::array<std::int32_t, 4> scissor_raw{0, 0, 640, 480};
  std::array<std::int32_t, 4> scissor{0, 0, 640, 480};
  std::array<std::uint32_t, 2> efb_size{640, 480};
  std::array<std::uint32_t, 2> target_size{640, 480};
  bool scale_to_target = true;
  std::uint32_t cull = 2;
  std::uint8_t line_width = 0;
  std::uint8_t point_size = 0;
  std::uint32_t line_tex_offset = 0;
  std::uint32_t point_tex_offset = 0;
  bool line_half_aspect = false;
  bool z_test = true;
  std::uint32_t z_func = 3;
  bool z_update = true;
  std::uint32_t blend_type = 0;
  std::uint32_t blend_src = 4;
  std::uint32_t blend_dst = 5;
  std::uint32_t logic_op = 0;
  bool color_update = true;
  bool alpha_update = true;
  std::uint32_t dst_alpha = 0;
  std::uint32_t pixel_format = 0;
  std::uint32_t z_format = 0;
  bool z_comp_early = false;
  AlphaCompare alpha_compare{};
  std::uint32_t ztex_op = 0;
  std::uint32_t ztex_type = 0;
  std::uint32_t ztex_bias = 0;
  Vec4 clear_color{0, 0, 0, 1};
  std::uint32_t clear_z = 0xFFFFFF;
  std::array<float, 5> depth_bias{};

  // Fog.
  std::uint32_t fog_type = 0;
  float fog_a = 0;
  float fog_b = 0.5f;
  float fog_c = 0;
  Vec4 fog_color{0, 0, 0, 1};
  std::array<std::uint16_t, 10> fog_range_k{};
  std::int16_t fog_range_center = 0;
  bool fog_range_enabled = false;
  std::uint32_t fog_a_raw = 0;
  std::uint32_t fog_b_mag_raw = 0;
  std::uint32_t fog_b_shift_raw = 0;

  // Shader-configuration cache (the draw preparation fills it).
  std::optional<ConfigCache> config_cache;

  // The frame finish's reset of the per-frame fields.
  void reset_frame_fields();
};

// Eight texture maps at their defaults (the maps of a copy entry).
std::array<TexMapBinding, 8> default_tex_maps();

// Hashes over the same fields equality compares, in the same order.
std::size_t hash_value(const TevStage& v);
std::size_t hash_value(const ColorChannelConfig& v);
std::size_t hash_value(const TcgConfig& v);
std::size_t hash_value(const AlphaCompare& v);
std::size_t hash_value(const IndStage& v);
std::size_t hash_value(const SwapRow& v);

// Debug text: the record's name and its fields, named, in order.
std::string debug_text(const TevPass& v);
std::string debug_text(const TevOp& v);
std::string debug_text(const TevStage& v);
std::string debug_text(const ColorChannelConfig& v);
std::string debug_text(const TcgConfig& v);
std::string debug_text(const AlphaCompare& v);
std::string debug_text(const Viewport& v);
std::string debug_text(const AttrConfig& v);
std::string debug_text(const Light& v);

}  // namespace quorl_gx::state
