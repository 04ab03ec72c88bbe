#pragma once
// Texture objects: the handler that applies texture-animation track values
// to a texture object, and the mappings of texture-matrix and texture-map
// indexes to the graphics API's ids. The texture objects themselves, and the
// image tables their animations attach, belong to the display pipeline.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/tu/fobj.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/gen/records_runtime.hpp"

using quorl_types::gen::TKV_TObj;

// Texture-animation tracks.
enum : std::uint32_t {
  TOBJ_TRACK_IMAGE = 1,
  TOBJ_TRACK_TRANSLATE_U = 2,
  TOBJ_TRACK_TRANSLATE_V = 3,
  TOBJ_TRACK_SCALE_U = 4,
  TOBJ_TRACK_SCALE_V = 5,
  TOBJ_TRACK_ROTATE_X = 6,
  TOBJ_TRACK_ROTATE_Y = 7,
  TOBJ_TRACK_ROTATE_Z = 8,
  TOBJ_TRACK_BLEND = 9,
  TOBJ_TRACK_PALETTE = 10,
  TOBJ_TRACK_LOD_BIAS = 11,
  TOBJ_TRACK_KONST_R = 12,  // konst, tev0, tev1 colours: four components each
  TOBJ_TRACK_TEV0_R = 16,
  TOBJ_TRACK_TEV1_R = 20,
  TOBJ_TRACK_TS_BLEND = 24,
};

// The texture matrix must be rebuilt from rotation, scale and translation.
inline constexpr std::uint32_t TOBJ_MTX_DIRTY = 0x80000000;

// The graphics API's first texture matrix, the step between two, and the
// identity matrix's id (index 10).
inline constexpr std::uint32_t TKV_TEXMTX0 = 30;
inline constexpr std::uint32_t TKV_TEXMTX_STEP = 3;
inline constexpr std::uint32_t TKV_TEXMTX_MAX_INDEX = 10;
inline constexpr std::uint32_t TKV_TEXMAP_MAX_INDEX = 7;

// Applies one track value to a texture object (the texture objects' update
// function for animation objects).
void TObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value);

std::uint32_t TKV_Index2TexMtx(std::uint32_t index);
std::uint32_t TKV_Index2TexMap(std::uint32_t index);

namespace tobj {

// The number of entries of the texture object's image table; the display
// pipeline attaches the table from a texture animation and knows it.
QUORL_IMPORT_SLOT(imagetbl_length, std::uint32_t(TKV_TObj* tobj));

}  // namespace tobj
