#pragma once
// Material TEV stage lists: the native display path of animated scene models
// compiles a material and its textures straight into a short list of
// combiner stages that the renderer consumes. Materials and texture
// combiner records are read as they lie in console memory: big-endian,
// pointers as 32-bit offsets into the same data, and every byte beyond the
// data reads as 0.
#include <cstdint>
#include <span>
#include <vector>

#include "quorl_runtime/src/gx_types.hpp"

// A stage input: the kind in the low byte, a payload in the three bytes
// above it (first payload byte in bits 8-15).
using TKV_TevInput = std::uint32_t;

enum TKV_TevInputKind : std::uint32_t {
  TKV_TEVIN_ZERO = 0,
  TKV_TEVIN_ONE = 1,
  TKV_TEVIN_HALF = 2,
  TKV_TEVIN_CPREV = 3,
  TKV_TEVIN_APREV = 4,
  TKV_TEVIN_CREG = 5,  // colour of the texture's own stage
  TKV_TEVIN_AREG = 6,  // alpha of the texture's own stage
  TKV_TEVIN_RASC = 7,
  TKV_TEVIN_RASA = 8,
  TKV_TEVIN_TEXC = 9,
  TKV_TEVIN_TEXA = 10,
  TKV_TEVIN_KONST = 11,  // payload red, green, blue
};

inline constexpr std::uint32_t TKV_TEVSTAGE_NO_CHANNEL = 255;
// Texture coordinate and map id of a stage that samples nothing.
inline constexpr std::uint32_t TKV_TEVSTAGE_NO_TEXTURE = 255;

// One stage: per component d ± ((1 - c)·a + c·b), with bias, scale and clamp.
struct TKV_TevStage {
  std::uint32_t textured;
  std::uint32_t coord;
  std::uint32_t map;
  TKV_TevInput color_in[4];  // a, b, c, d
  std::uint32_t color_op;    // 0 add, 1 subtract
  std::uint32_t color_bias;
  std::uint32_t color_scale;
  std::uint8_t color_clamp;
  TKV_TevInput alpha_in[4];
  std::uint32_t alpha_op;
  std::uint32_t alpha_bias;
  std::uint32_t alpha_scale;
  std::uint8_t alpha_clamp;
  std::uint32_t channel;  // 4 channel 0, 5 channel 1, 255 none
  std::uint32_t out_reg;  // 0 previous, 1 the texture's own register
};

struct TKV_MObjColors {
  quorl_runtime::gx::GXColor ambient;
  quorl_runtime::gx::GXColor diffuse;
  quorl_runtime::gx::GXColor specular;
  float alpha;
  float shininess;
};

struct TKV_MObjPE {
  std::uint8_t flags;
  std::uint8_t ref0;
  std::uint8_t ref1;
  std::uint8_t dst_alpha;
  std::uint8_t type;
  std::uint8_t src_factor;
  std::uint8_t dst_factor;
  std::uint8_t logic_op;
  std::uint8_t z_comp;
  std::uint8_t alpha_comp0;
  std::uint8_t alpha_op;
  std::uint8_t alpha_comp1;
};

struct TKV_MObjDecoded {
  std::uint32_t rendermode;
  TKV_MObjColors colors;
  std::uint8_t has_pe;
  TKV_MObjPE pe;
};

// Render-mode bits the stage list reads.
inline constexpr std::uint32_t TKV_RENDER_VERTEX = 0x2;
inline constexpr std::uint32_t TKV_RENDER_DIFFUSE = 0x4;
inline constexpr std::uint32_t TKV_RENDER_SPECULAR = 0x8;

// One texture of a material, as the display path keeps it.
struct TKV_TObjTevSource {
  std::uint32_t flags;  // colour-map mode bits 16-19, alpha-map mode 20-23, light-map bits 4-7
  float blending;
  std::uint32_t map;  // 255: no texture
  std::uint32_t coord;
  std::uint32_t tev;  // offset of the texture's combiner record in the data; 0: none
  // When set, these replace the record's three colours (animation writes
  // them here).
  std::uint8_t has_colors;
  quorl_runtime::gx::GXColor konst;
  quorl_runtime::gx::GXColor tev0;
  quorl_runtime::gx::GXColor tev1;
};

TKV_MObjDecoded TKV_MObjDecodeDesc(std::span<const std::uint8_t> data, std::uint32_t offset);

std::vector<TKV_TevStage> TKV_MObjBuildTevStages(std::span<const std::uint8_t> data, std::uint32_t rendermode,
                                                 const TKV_MObjColors& colors,
                                                 std::span<const TKV_TObjTevSource> textures);

void TKV_TObjAddTevStages(std::span<const std::uint8_t> data, const TKV_TObjTevSource& texture,
                          std::uint32_t lightmap_mask, std::vector<TKV_TevStage>& list);

// The inputs of a texture combiner record's colour and alpha selectors
// (konst, tev0 and tev1: the record's three colours).
TKV_TevInput tev_color_operand(std::uint8_t sel, quorl_runtime::gx::GXColor konst, quorl_runtime::gx::GXColor tev0,
                               quorl_runtime::gx::GXColor tev1);
TKV_TevInput tev_alpha_operand(std::uint8_t sel, quorl_runtime::gx::GXColor konst, quorl_runtime::gx::GXColor tev0,
                               quorl_runtime::gx::GXColor tev1);
