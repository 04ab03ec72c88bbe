#pragma once
// TEV stages and colour channels: programs the graphics unit's combiner
// stages and lighting channels from material descriptions, hands out stage
// numbers during material set-up, keeps the counts of channels, texture
// coordinate generators and stages, flushes pending TEV colour registers,
// and remembers the channel state it last sent so that a repeated request
// sends nothing. Main thread, during drawing.
#include <cstdint>

#include "quorl_runtime/src/gx_types.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_types/gen/records_anim.hpp"

using quorl_types::gen::TKV_AObj;

// The simple form of a stage: one of the graphics API's preset modes.
struct TKV_TevOp {
  std::uint32_t tevmode;
};

// The full form of a stage.
struct TKV_TevConf {
  std::uint32_t clr_op;
  std::uint32_t clr_a;
  std::uint32_t clr_b;
  std::uint32_t clr_c;
  std::uint32_t clr_d;
  std::uint32_t clr_scale;
  std::uint32_t clr_bias;
  std::uint8_t clr_clamp;
  std::uint32_t clr_out_reg;
  std::uint32_t alpha_op;
  std::uint32_t alpha_a;
  std::uint32_t alpha_b;
  std::uint32_t alpha_c;
  std::uint32_t alpha_d;
  std::uint32_t alpha_scale;
  std::uint32_t alpha_bias;
  std::uint8_t alpha_clamp;
  std::uint32_t alpha_out_reg;
  std::uint32_t mode;
  std::uint32_t ras_swap;
  std::uint32_t tex_swap;
  std::uint32_t kcsel;
  std::uint32_t kasel;
};

struct TKV_TevDesc {
  TKV_TevDesc* next;
  std::uint32_t flags;  // 0: the simple form (u.tevop), else the full form (u.tevconf)
  std::uint32_t stage;
  std::uint32_t coord;
  std::uint32_t map;
  std::uint32_t color;
  union {
    TKV_TevOp tevop;
    TKV_TevConf tevconf;
  } u;
};

// Channel ids: 0 colour 0, 1 colour 1, 2 alpha 0, 3 alpha 1, 4 colour and
// alpha 0, 5 colour and alpha 1.
inline constexpr std::uint32_t TKV_CHANNEL_NULL = 255;

struct TKV_Chan {
  TKV_Chan* next;
  std::uint32_t chan;
  std::uint32_t flags;
  quorl_runtime::gx::GXColor amb_color;
  quorl_runtime::gx::GXColor mat_color;
  std::uint8_t enable;    // lighting on
  std::uint32_t amb_src;  // 0 register, 1 vertex
  std::uint32_t mat_src;
  std::uint32_t light_mask;
  std::uint32_t diff_fn;
  std::uint32_t attn_fn;
  TKV_AObj* aobj;
};

struct TKV_TevReg {
  quorl_runtime::gx::GXColorS10 color;
  std::uint8_t pending;
};

// The display state record: the unit's pools and what it last sent.
struct TKV_TevState {
  TKV_ObjAllocData render_alloc;
  TKV_ObjAllocData tevreg_alloc;
  TKV_ObjAllocData chan_alloc;
  // One entry per channel id modulo 4 (colour 0, colour 1, alpha 0, alpha 1).
  TKV_Chan chan_cache[4];
  // Per channel pair: send the next ambient / material colour whatever the
  // cache says.
  std::uint8_t amb_force[2];
  std::uint8_t mat_force[2];
  std::int32_t num_chans;      // in force; -1 unknown
  std::int32_t num_texgens;    // highest registered id + 1
  std::int32_t tev_stage;      // stages handed out since the last commit
  std::int32_t num_tevstages;  // committed
  TKV_TevReg tevreg[4];        // pending colour registers 0-3
};

extern TKV_TevState TKV_TevStateData;

void TKV_SetupTevStage(const TKV_TevDesc* desc);
void TKV_SetupTevStageAll(const TKV_TevDesc* list);
std::uint32_t TKV_StateAssignTev();
void TKV_StateSetNumTevStages();
void TKV_StateInitTev();

void TKV_SetupChannel(const TKV_Chan* chan);
void TKV_SetupChannelAll(const TKV_Chan* list);
void TKV_StateSetNumChans(std::int32_t num);

std::int32_t TKV_StateRegisterTexGen(std::uint32_t coord);
void TKV_StateSetNumTexGens();

void TKV_SetTevRegAll();

void _TKV_StateInvalidateTevRegister();
void _TKV_StateInvalidateTexCoordGen();
void _TKV_StateInvalidateColorChannel();

// The runtime's import slots carry these names (the pool set-up and the pool
// report reach them there); the bodies live here.
namespace tev {

void TKV_RenderInitAllocData();
TKV_ObjAllocData* TKV_RenderGetAllocData();
TKV_ObjAllocData* TKV_TevRegGetAllocData();
TKV_ObjAllocData* TKV_ChanGetAllocData();

}  // namespace tev
