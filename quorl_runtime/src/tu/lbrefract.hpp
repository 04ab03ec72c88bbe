#pragma once
// The refraction effect's calls out of its unit: the graphics command API,
// the data-cache flush and two render-state operations. Each is the unit's
// own slot and does no work of its own; the boss renderer uses the same
// ones.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"

namespace quorl_types::gen {
struct TKV_TObj;
}  // namespace quorl_types::gen

namespace lbrefract {
using quorl::link::Missing;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
QUORL_IMPORT_SLOT(GXSetDither, void(u8 on), Missing{});
QUORL_IMPORT_SLOT(DCFlushRange, void(void* start, u32 length), Missing{});
QUORL_IMPORT_SLOT(GXPixModeSync, void(), Missing{});
QUORL_IMPORT_SLOT(TKV_TObjSetup, void(quorl_types::gen::TKV_TObj* tobj), Missing{});
QUORL_IMPORT_SLOT(GXSetIndTexMtx, void(u32 id, const float (*offset)[3], std::int8_t scale_exp), Missing{});
QUORL_IMPORT_SLOT(GXSetTevDirect, void(u32 stage), Missing{});
QUORL_IMPORT_SLOT(GXLoadTexMtxImm, void(const float (*mtx)[4], u32 id, u32 type), Missing{});
QUORL_IMPORT_SLOT(GXSetTevAlphaIn, void(u32 stage, u32 a, u32 b, u32 c, u32 d), Missing{});
QUORL_IMPORT_SLOT(GXSetTevAlphaOp, void(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out), Missing{});
QUORL_IMPORT_SLOT(GXSetTevColorIn, void(u32 stage, u32 a, u32 b, u32 c, u32 d), Missing{});
QUORL_IMPORT_SLOT(GXSetTevColorOp, void(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out), Missing{});
QUORL_IMPORT_SLOT(GXSetTexCopyDst, void(u16 width, u16 height, u32 format, u8 mipmap), Missing{});
QUORL_IMPORT_SLOT(GXSetTexCopySrc, void(u16 left, u16 top, u16 width, u16 height), Missing{});
QUORL_IMPORT_SLOT(GXSetIndTexOrder, void(u32 ind_stage, u32 coord, u32 map), Missing{});
QUORL_IMPORT_SLOT(GXSetTevIndirect,
                  void(u32 stage, u32 ind_stage, u32 format, u32 bias, u32 mtx, u32 wrap_s, u32 wrap_t, u8 add_prev,
                       u8 ind_lod, u32 alpha),
                  Missing{});
QUORL_IMPORT_SLOT(GXSetNumIndStages, void(u8 count), Missing{});
QUORL_IMPORT_SLOT(GXSetTexCoordGen2, void(u32 coord, u32 func, u32 src, u32 mtx, u8 normalize, u32 post_mtx),
                  Missing{});
QUORL_IMPORT_SLOT(GXGetTexBufferSize, u32(u16 width, u16 height, u32 format, u8 mipmap, u8 max_lod), Missing{});
QUORL_IMPORT_SLOT(GXInvalidateTexAll, void(), Missing{});
QUORL_IMPORT_SLOT(TKV_StateInvalidate, void(std::int32_t mask), Missing{});
QUORL_IMPORT_SLOT(GXSetIndTexCoordScale, void(u32 ind_stage, u32 scale_s, u32 scale_t), Missing{});
QUORL_IMPORT_SLOT(GXCopyTex, void(void* dest, u8 clear), Missing{});
}  // namespace lbrefract
