#pragma once
// Display objects: one material object with a list of polygon objects; a
// joint owns a chain of them and draws them in order. The display-object
// class (loading from archive descriptions, release), drawing one display
// object, and the operations that walk a chain's animations. Materials and
// polygon objects belong to the display pipeline: the unit reaches them, and
// their classes' operations, through its slots.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_runtime.hpp"

using quorl_types::gen::_TKV_MatAnim;
using quorl_types::gen::_TKV_MObjDesc;
using quorl_types::gen::TKV_DObj;
using quorl_types::gen::TKV_DObjDesc;
using quorl_types::gen::TKV_MObj;
using quorl_types::gen::TKV_PObj;
using quorl_types::gen::TKV_PObjDesc;
using quorl_types::gen::TKV_ShapeAnim;
using quorl_types::gen::TKV_ShapeAnimDObj;

// Display-object flags: the transparency kinds the material's render mode
// selects on load.
inline constexpr std::uint32_t DOBJ_OPA = 0x2;
inline constexpr std::uint32_t DOBJ_TEXEDGE = 0x4;
inline constexpr std::uint32_t DOBJ_XLU = 0x8;
inline constexpr std::uint32_t DOBJ_TRSP_MASK = DOBJ_OPA | DOBJ_TEXEDGE | DOBJ_XLU;

// Render-mode bits the unit reads: the material's blending (bits 29-30) and
// the request to draw with the material already set (bit 26).
inline constexpr std::uint32_t RENDER_BLEND_SHIFT = 29;
inline constexpr std::uint32_t RENDER_KEEP_MATERIAL = 0x4000000;

// Animation flags: bit 1 names the display objects' own animations; all
// eleven kinds together.
inline constexpr std::uint32_t DOBJ_ANIM = 0x2;
inline constexpr std::uint32_t TKV_ANIM_ALL_KINDS = 0x7FF;

// The display override's answer that hides the display object.
inline constexpr std::int32_t DOBJ_DISP_HIDE = 2;
// TKV_StateInvalidate: every group of cached render state.
inline constexpr std::int32_t TKV_STATE_ALL = -1;

// The display-object class record: the class record, then the two
// operations of display objects. Matrices are passed as their first element
// (3 x 4, row-major).
struct TKV_DObjInfo {
  quorl_types::gen::_TKV_ClassInfo parent;
  void (*disp)(TKV_DObj* dobj, float* vmtx, float* pmtx, std::uint32_t rendermode);
  std::int32_t (*load)(TKV_DObj* dobj, TKV_DObjDesc* desc);
};

// The built-in display-object class ("tkv_dobj").
extern TKV_DObjInfo tkvDObj;

// The unit's state: the default class (null: the built-in one).
struct TKV_DObjState {
  TKV_DObjInfo* default_class;
};
extern TKV_DObjState TKV_DObjLib;

// The class.
void DObjInfoInit();
std::int32_t DObjLoad(TKV_DObj* dobj, TKV_DObjDesc* desc);
void DObjRelease(quorl_types::gen::_TKV_Class* object);
void DObjAmnesia(quorl_types::gen::_TKV_ClassInfo* info);

// Loading and removal of chains; null gives null / does nothing.
TKV_DObj* TKV_DObjLoadDesc(TKV_DObjDesc* desc);
void TKV_DObjRemoveAll(TKV_DObj* dobj);
void TKV_DObjResolveRefsAll(TKV_DObj* dobj, TKV_DObjDesc* desc);

// Animation of every display object of a chain, its material and its
// polygon objects.
void TKV_DObjAnimAll(TKV_DObj* dobj);
void TKV_DObjAddAnimAll(TKV_DObj* dobj, _TKV_MatAnim* matanim, TKV_ShapeAnimDObj* shapeanim);
void TKV_DObjReqAnimAll(TKV_DObj* dobj, float frame);
void TKV_DObjReqAnimAllByFlags(TKV_DObj* dobj, float frame, std::uint32_t flags);
void TKV_DObjRemoveAnimAllByFlags(TKV_DObj* dobj, std::uint32_t flags);

// Draws one display object (the class's disp).
void TKV_DObjDisp(TKV_DObj* dobj, float* vmtx, float* pmtx, std::uint32_t rendermode);

// Functions of other units the display objects call.
TKV_MObj* TKV_MObjLoadDesc(_TKV_MObjDesc* desc);
TKV_PObj* TKV_PObjLoadDesc(TKV_PObjDesc* desc);
void TKV_MObjRemove(TKV_MObj* mobj);
void TKV_PObjRemoveAll(TKV_PObj* pobj);
void TKV_MObjSetCurrent(TKV_MObj* mobj);
void TKV_StateInvalidate(std::int32_t state);
void TKV_PObjAnimAll(TKV_PObj* pobj);
void TKV_MObjAnim(TKV_MObj* mobj);
void TKV_PObjAddAnimAll(TKV_PObj* pobj, TKV_ShapeAnim* shapeanim);
void TKV_MObjAddAnim(TKV_MObj* mobj, _TKV_MatAnim* matanim);
void TKV_PObjReqAnimAllByFlags(TKV_PObj* pobj, float frame, std::uint32_t flags);
void TKV_MObjReqAnimByFlags(TKV_MObj* mobj, float frame, std::uint32_t flags);
void TKV_PObjRemoveAnimAllByFlags(TKV_PObj* pobj, std::uint32_t flags);
void TKV_MObjRemoveAnimByFlags(TKV_MObj* mobj, std::uint32_t flags);
void TKV_PObjResolveRefsAll(TKV_PObj* pobj, TKV_PObjDesc* desc);

// Operations of the material and polygon classes.
using TKV_MObjRenderOp = void (*)(TKV_MObj* mobj, std::uint32_t rendermode);
using TKV_PObjDispOp = void (*)(TKV_PObj* pobj, float* vmtx, float* pmtx, std::uint32_t rendermode);

namespace dobj {

// The base class ("tkv_class"), the display-object class's parent.
QUORL_IMPORT_SLOT(tkvClass, quorl_types::gen::_TKV_ClassInfo*);

QUORL_IMPORT(tkvInitClassInfo);
QUORL_IMPORT(tkvNew);
QUORL_IMPORT(tkvSearchClassInfo);
QUORL_IMPORT(TKV_AObjRemove);

// The display pipeline. Until it is built no material or polygon object
// exists, so loading yields none and the walks over them do nothing.
QUORL_IMPORT_SEAM(TKV_MObjLoadDesc);
QUORL_IMPORT_SEAM(TKV_PObjLoadDesc);
QUORL_IMPORT_SEAM(TKV_MObjRemove);
QUORL_IMPORT_SEAM(TKV_PObjRemoveAll);
QUORL_IMPORT_SEAM(TKV_MObjSetCurrent);
QUORL_IMPORT_SEAM(TKV_StateInvalidate);
QUORL_IMPORT_SEAM(TKV_PObjAnimAll);
QUORL_IMPORT_SEAM(TKV_MObjAnim);
QUORL_IMPORT_SEAM(TKV_PObjAddAnimAll);
QUORL_IMPORT_SEAM(TKV_MObjAddAnim);
QUORL_IMPORT_SEAM(TKV_PObjReqAnimAllByFlags);
QUORL_IMPORT_SEAM(TKV_MObjReqAnimByFlags);
QUORL_IMPORT_SEAM(TKV_PObjRemoveAnimAllByFlags);
QUORL_IMPORT_SEAM(TKV_MObjRemoveAnimByFlags);
QUORL_IMPORT_SEAM(TKV_PObjResolveRefsAll);

// What the unit reads of the material and polygon class records: each
// answers the operation of the object's class, or null when the class has
// none.
QUORL_IMPORT_SLOT(mobj_class_setup, TKV_MObjRenderOp(TKV_MObj*));
QUORL_IMPORT_SLOT(mobj_class_unset, TKV_MObjRenderOp(TKV_MObj*));
QUORL_IMPORT_SLOT(pobj_class_disp, TKV_PObjDispOp(TKV_PObj*));

}  // namespace dobj
