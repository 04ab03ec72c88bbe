#pragma once
// Curve objects: one animated track each, read key by key from a compact
// byte stream (packs of keys sharing an interpolation kind) and evaluated
// with the console's floating-point steps.
#include <cstdint>

#include "quorl_types/gen/records_anim.hpp"

#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"

// The value handed to an update function; curve values are passed in fv with
// the rest zero.
union TKV_ObjData {
  float fv;
  std::int32_t iv;
  float p[3];
};

// Applies a track value to its target: (object, track type, value).
using TKV_ObjUpdateFunc = void (*)(void* obj, std::uint32_t type, TKV_ObjData* value);

// Reader states (low four bits of TKV_FObj::flags).
inline constexpr std::uint8_t FOBJ_LOAD_DATA0 = 1;
inline constexpr std::uint8_t FOBJ_LOAD_DATA = 2;
inline constexpr std::uint8_t FOBJ_LOAD_WAIT = 3;
inline constexpr std::uint8_t FOBJ_LOAD_TIME = 4;
inline constexpr std::uint8_t FOBJ_LOAD_PLAY = 5;
inline constexpr std::uint8_t FOBJ_LOAD_END = 6;
inline constexpr std::uint8_t FOBJ_STATE_MASK = 0x0F;
// Flag bits above the state.
inline constexpr std::uint8_t FOBJ_NEW_INTERVAL = 0x20;  // linear slope not computed yet
inline constexpr std::uint8_t FOBJ_KEY_PENDING = 0x40;
inline constexpr std::uint8_t FOBJ_KEY_EMIT = 0x80;

// Interpolation kinds.
inline constexpr std::uint8_t FOBJ_OP_NONE = 0;
inline constexpr std::uint8_t FOBJ_OP_CONSTANT = 1;
inline constexpr std::uint8_t FOBJ_OP_LINEAR = 2;
inline constexpr std::uint8_t FOBJ_OP_SPLINE0 = 3;
inline constexpr std::uint8_t FOBJ_OP_SPLINE = 4;
inline constexpr std::uint8_t FOBJ_OP_SLOPE = 5;
inline constexpr std::uint8_t FOBJ_OP_KEY = 6;

// Value formats: 0 is a 32-bit float; otherwise (type << 5) | shift, the
// integer divided by 2^shift.
inline constexpr std::uint8_t FOBJ_FRAC_FLOAT = 0;
inline constexpr std::uint8_t FOBJ_FRAC_S16 = 1;
inline constexpr std::uint8_t FOBJ_FRAC_U16 = 2;
inline constexpr std::uint8_t FOBJ_FRAC_S8 = 3;
inline constexpr std::uint8_t FOBJ_FRAC_U8 = 4;

// The curve record and its description as decoded from an archive.
using quorl_types::gen::_TKV_FObjDesc;
using quorl_types::gen::TKV_FObj;
using TKV_FObjDesc = _TKV_FObjDesc;

TKV_FObj* TKV_FObjAlloc();
TKV_FObj* TKV_FObjLoadDesc(const TKV_FObjDesc* desc);
void TKV_FObjRemoveAll(TKV_FObj* fobj);
void TKV_FObjReqAnimAll(TKV_FObj* fobj, float frame);
void TKV_FObjInterpretAnim(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance);
void TKV_FObjInterpretAnimAll(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance);
void TKV_FObjStopAnim(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance);
void TKV_FObjStopAnimAll(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update, float advance);

// The reader's steps, exposed for tests: a value in a format (advances the
// cursor), the pack header, the key reader (returns the next state) and the
// application of the current value.
float parseFloat(TKV_FObj* fobj, std::uint8_t format);
void parsePackInfo(TKV_FObj* fobj);
std::uint8_t FObjLaunchKeyData(TKV_FObj* fobj);
void FObjUpdateAnim(TKV_FObj* fobj, void* obj, TKV_ObjUpdateFunc update);

namespace fobj {
// The pool calls; a set slot replaces the pool operation.
QUORL_IMPORT_SLOT(TKV_ObjAlloc, void*(TKV_ObjAllocData*), nullptr, &::TKV_ObjAlloc);
QUORL_IMPORT_SLOT(TKV_ObjFree, void(TKV_ObjAllocData*, void*), nullptr, &::TKV_ObjFree);
}  // namespace fobj
