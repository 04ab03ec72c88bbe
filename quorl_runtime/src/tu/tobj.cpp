#include "quorl_runtime/src/tu/tobj.hpp"

#include <fmt/format.h>

#include <cmath>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/panic.hpp"

namespace gen = quorl_types::gen;

namespace {

// Truncation to an s32, saturating, NaN giving 0.
std::int32_t trunc_s32(float v) { return std::isnan(v) ? 0 : quorl::fmath::to_s32(v); }

void set_image(TKV_TObj* tobj, float value) {
  if (tobj->imagetbl == nullptr) quorl::panic("tobj.c:276 assert");
  std::int32_t index = trunc_s32(value);
  std::uint32_t length = tobj::imagetbl_length(tobj);
  if (index < 0 || static_cast<std::uint32_t>(index) >= length) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", length, index);
  }
  if (gen::TKV_ImageDesc* image = tobj->imagetbl[index]; image != nullptr) tobj->imagedesc = image;
}

// One component of the konst, tev0 or tev1 colour: the low byte of the value
// scaled to 0-255.
void set_color(TKV_TObj* tobj, std::uint32_t track, float value) {
  if (tobj->tev == nullptr) quorl::panic("NULL tev");
  std::uint32_t at = track - TOBJ_TRACK_KONST_R;
  gen::GXColor* colors[] = {&tobj->tev->konst, &tobj->tev->tev0, &tobj->tev->tev1};
  gen::GXColor& c = *colors[at / 4];
  std::uint8_t* components[] = {&c.r, &c.g, &c.b, &c.a};
  *components[at % 4] = static_cast<std::uint8_t>(trunc_s32(value * 255.0f));
}

}  // namespace

void TObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value) {
  auto* tobj = static_cast<TKV_TObj*>(obj);
  float v = value->fv;
  switch (type) {
    case TOBJ_TRACK_IMAGE: set_image(tobj, v); return;
    case TOBJ_TRACK_TRANSLATE_U: tobj->translate.x = v; break;
    case TOBJ_TRACK_TRANSLATE_V: tobj->translate.y = v; break;
    case TOBJ_TRACK_SCALE_U: tobj->scale.x = v; break;
    case TOBJ_TRACK_SCALE_V: tobj->scale.y = v; break;
    case TOBJ_TRACK_ROTATE_X: tobj->rotate.x = v; break;
    case TOBJ_TRACK_ROTATE_Y: tobj->rotate.y = v; break;
    case TOBJ_TRACK_ROTATE_Z: tobj->rotate.z = v; break;
    case TOBJ_TRACK_BLEND:
    case TOBJ_TRACK_TS_BLEND: tobj->blending = v; return;
    case TOBJ_TRACK_PALETTE:
      if (tobj->tluttbl != nullptr) tobj->tlut_no = quorl::fmath::to_s32(v);
      return;
    case TOBJ_TRACK_LOD_BIAS:
      if (tobj->lod == nullptr) quorl::panic("NULL lod");
      tobj->lod->LODBias = v;
      return;
    default:
      if (type >= TOBJ_TRACK_KONST_R && type < TOBJ_TRACK_TS_BLEND) set_color(tobj, type, v);
      return;
  }
  tobj->flags |= TOBJ_MTX_DIRTY;
}

std::uint32_t TKV_Index2TexMtx(std::uint32_t index) {
  if (index > TKV_TEXMTX_MAX_INDEX) quorl::panicf("texmtx index exceed hardware limit ({}).", index);
  return TKV_TEXMTX0 + TKV_TEXMTX_STEP * index;
}

std::uint32_t TKV_Index2TexMap(std::uint32_t index) {
  if (index > TKV_TEXMAP_MAX_INDEX) quorl::panic("tobj.c:1800 assert");
  return index;
}
