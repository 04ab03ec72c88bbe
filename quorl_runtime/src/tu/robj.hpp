#pragma once
// Reference objects: rules attached to a joint or a world-position object
// (constraints following other joints, limits on rotation and translation,
// expressions computing a track from other joints' values, inverse-kinematics
// hints), evaluated after the owner's own animation and handed to it through
// its update function.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/bytecode.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/id.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"

using quorl_types::gen::TKV_ByteCodeExpDesc;
using quorl_types::gen::TKV_ExpDesc;
using quorl_types::gen::TKV_IKHintDesc;
using quorl_types::gen::TKV_RObjAnimJoint;
using quorl_types::gen::TKV_Rvalue;
using quorl_types::gen::TKV_RvalueList;

// flags: bit 31 active, bits 28-30 type, bits 0-27 kind.
inline constexpr std::uint32_t ROBJ_ACTIVE_BIT = 0x80000000;
inline constexpr std::uint32_t ROBJ_TYPE_MASK = 0x70000000;
inline constexpr std::uint32_t ROBJ_KIND_MASK = 0x0FFFFFFF;
inline constexpr std::uint32_t ROBJ_TYPE_EXP = 0x00000000;
inline constexpr std::uint32_t ROBJ_TYPE_JOBJ = 0x10000000;
inline constexpr std::uint32_t ROBJ_TYPE_LIMIT = 0x20000000;
inline constexpr std::uint32_t ROBJ_TYPE_BYTECODE = 0x30000000;
inline constexpr std::uint32_t ROBJ_TYPE_IKHINT = 0x40000000;

inline constexpr std::uint32_t ROBJ_CNS_POSITION = 1;
inline constexpr std::uint32_t ROBJ_CNS_DIRECTION = 2;
inline constexpr std::uint32_t ROBJ_CNS_UP = 3;
inline constexpr std::uint32_t ROBJ_CNS_ORIENTATION = 4;

// Joint update tracks the constraints write: matrix columns (53 the
// translation), and the requests to decompose into rotation or translation.
inline constexpr std::uint32_t TKV_A_J_MTX0 = 50;
inline constexpr std::uint32_t TKV_A_J_MTX1 = 51;
inline constexpr std::uint32_t TKV_A_J_MTX2 = 52;
inline constexpr std::uint32_t TKV_A_J_MTX3 = 53;
inline constexpr std::uint32_t TKV_A_J_SETUP_ROTATION = 55;
inline constexpr std::uint32_t TKV_A_J_SETUP_TRANSLATION = 56;

// A native expression: the argument buffer in, the track value out.
using TKV_RObjExpFunc = float (*)(float* args);

// The shared argument buffer of expressions (allocated on first use).
struct TKV_RObjArgBuffer {
  float* args;
  std::int32_t capacity;
};
extern TKV_RObjArgBuffer TKV_RObjArgs;
inline constexpr std::int32_t ROBJ_ARG_BUFFER_SIZE = 100;

// The pools of reference objects and rvalues (the library's pool slots
// answer these).
namespace robj {
void TKV_RObjInitAllocData();
TKV_ObjAllocData* TKV_RObjGetAllocData();
TKV_ObjAllocData* TKV_RvalueGetAllocData();
}  // namespace robj

TKV_RObj* TKV_RObjAlloc();
TKV_RObj* TKV_RObjLoadDesc(TKV_RObjDesc* desc);
void TKV_RObjResolveRefs(TKV_RObj* robj, TKV_RObjDesc* desc);
void TKV_RObjResolveRefsAll(TKV_RObj* robj, TKV_RObjDesc* desc);
void TKV_RvalueResolveRefsAll(TKV_Rvalue* rvalue, TKV_RvalueList* list);
void TKV_RObjSetConstraintObj(TKV_RObj* robj, void* obj);
// Gives the reference these flag bits; a null reference is ignored.
void TKV_RObjSetFlags(TKV_RObj* robj, std::uint32_t flags);
void TKV_RObjRemove(TKV_RObj* robj);
void TKV_RObjRemoveAll(TKV_RObj* robj);
void TKV_RvalueRemoveAll(TKV_Rvalue* rvalue);

void TKV_RObjAddAnimAll(TKV_RObj* robj, TKV_RObjAnimJoint* anim);
void TKV_RObjReqAnimAll(TKV_RObj* robj, float frame);
void TKV_RObjReqAnimAllByFlags(TKV_RObj* robj, float frame, std::uint32_t flags);
void TKV_RObjRemoveAnimAllByFlags(TKV_RObj* robj, std::uint32_t flags);
void TKV_RObjRemoveAnimAll(TKV_RObj* robj);
void RObjUpdateFunc(void* obj, std::uint32_t type, TKV_ObjData* value);
void TKV_RObjAnimAll(TKV_RObj* robj);

std::int32_t TKV_RObjGetGlobalPosition(TKV_RObj* robj, std::uint32_t kind, Vec3* out);
TKV_RObj* TKV_RObjGetByType(TKV_RObj* robj, std::uint32_t type, std::uint32_t kind);
void TKV_RObjUpdateAll(TKV_RObj* robj, void* obj, TKV_ObjUpdateFunc update);

// The animation walk's reads of a reference object.
namespace robj {
void* next_of(void* robj);
TKV_AObj* aobj_of(void* robj);
}  // namespace robj

namespace robj {

QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(TKV_ObjFree);
QUORL_IMPORT(TKV_ObjAllocInit);
QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(TKV_AObjRemove);
QUORL_IMPORT(TKV_AObjLoadDesc);
QUORL_IMPORT(TKV_AObjReqAnim);
QUORL_IMPORT(TKV_AObjInterpretAnim);
QUORL_IMPORT(TKV_JObjSetupMatrix);
QUORL_IMPORT(TKV_JObjUnrefThis);
QUORL_IMPORT(TKV_ByteCodeEval);
QUORL_IMPORT(TKV_MtxInverseConcat);
QUORL_IMPORT(TKV_MtxGetRotation);
QUORL_IMPORT(TKV_MtxGetScale);
QUORL_IMPORT(PSMTXConcat);
QUORL_IMPORT(PSVECMag);
// The id table of joints built from descriptions.
QUORL_IMPORT(TKV_IDGetDataFromTable);
QUORL_IMPORT(tkvIsDescendantOf);

}  // namespace robj
