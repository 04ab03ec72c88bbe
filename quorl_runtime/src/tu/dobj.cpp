#include "quorl_runtime/src/tu/dobj.hpp"

#include <cstddef>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace gen = quorl_types::gen;

namespace {

TKV_DObj* dobj_of(gen::_TKV_Class* object) { return reinterpret_cast<TKV_DObj*>(object); }
TKV_DObjInfo* class_of(TKV_DObj* dobj) { return reinterpret_cast<TKV_DObjInfo*>(dobj->parent.class_info); }
// What a display-object class passes on to: the built-in class's parent.
gen::_TKV_ClassInfo* parent_class() { return tkvDObj.parent.head.parent; }

TKV_DObj* new_dobj(gen::_TKV_ClassInfo* info, const char* stop) {
  auto* dobj = reinterpret_cast<TKV_DObj*>(dobj::tkvNew(info));
  if (dobj == nullptr) quorl::panic(stop);
  return dobj;
}

// Release, then destroy, by the object's own class.
void tkv_delete(TKV_DObj* dobj) {
  gen::_TKV_ClassInfo* info = dobj->parent.class_info;
  auto release = class_op<ReleaseOp>(info->release);
  if (release == nullptr) quorl::panic("tkvDelete: release");
  release(&dobj->parent);
  auto destroy = class_op<DestroyOp>(info->destroy);
  if (destroy == nullptr) quorl::panic("tkvDelete: destroy");
  destroy(&dobj->parent);
}

// The transparency kind of a material's blending bits.
std::uint32_t trsp_kind(const TKV_MObj* mobj) {
  switch ((mobj->rendermode >> RENDER_BLEND_SHIFT) & 3) {
    case 0: return DOBJ_OPA;
    case 2: return DOBJ_XLU;
    case 3: return DOBJ_TEXEDGE;
    default: OSReport("mobj has unexpected blending flags (0x%x).", mobj->rendermode); quorl::panic("dobj.c:312");
  }
}

}  // namespace

QUORL_GDATA TKV_DObjInfo tkvDObj = uninitialised_class<TKV_DObjInfo>(&DObjInfoInit);
QUORL_GBSS TKV_DObjState TKV_DObjLib;

void DObjInfoInit() {
  dobj::tkvInitClassInfo(&tkvDObj.parent, dobj::tkvClass.get(), "syspelquin_base_library", "tkv_dobj",
                         sizeof(TKV_DObjInfo), sizeof(TKV_DObj));
  tkvDObj.parent.release = op_word(&DObjRelease);
  tkvDObj.parent.amnesia = op_word(&DObjAmnesia);
  tkvDObj.disp = &TKV_DObjDisp;
  tkvDObj.load = &DObjLoad;
}

TKV_DObj* TKV_DObjLoadDesc(TKV_DObjDesc* desc) {
  if (desc == nullptr) return nullptr;
  gen::_TKV_ClassInfo* named = nullptr;
  if (desc->class_name != nullptr) named = dobj::tkvSearchClassInfo(reinterpret_cast<const char*>(desc->class_name));
  TKV_DObj* dobj;
  if (named != nullptr) {
    dobj = new_dobj(named, "dobj.c:378 dobj");
  } else {
    TKV_DObjInfo* info = TKV_DObjLib.default_class != nullptr ? TKV_DObjLib.default_class : &tkvDObj;
    dobj = new_dobj(&info->parent, "dobj.c:525 dobj");
  }
  auto load = class_of(dobj)->load;
  if (load == nullptr) quorl::panic("DObjInfo.load");
  load(dobj, desc);
  return dobj;
}

std::int32_t DObjLoad(TKV_DObj* dobj, TKV_DObjDesc* desc) {
  dobj->next = TKV_DObjLoadDesc(desc->next);
  dobj->mobj = dobj::TKV_MObjLoadDesc(desc->mobjdesc);
  dobj->pobj = dobj::TKV_PObjLoadDesc(desc->pobjdesc);
  if (dobj->mobj != nullptr) dobj->flags = (dobj->flags & ~DOBJ_TRSP_MASK) | trsp_kind(dobj->mobj);
  return 0;
}

void TKV_DObjRemoveAll(TKV_DObj* dobj) {
  while (dobj != nullptr) {
    TKV_DObj* next = dobj->next;
    tkv_delete(dobj);
    dobj = next;
  }
}

void DObjRelease(gen::_TKV_Class* object) {
  TKV_DObj* dobj = dobj_of(object);
  if (TKV_DObjReleaseHook.installed()) TKV_DObjReleaseHook(dobj);
  dobj::TKV_MObjRemove(dobj->mobj);
  dobj::TKV_PObjRemoveAll(dobj->pobj);
  dobj::TKV_AObjRemove(dobj->aobj);
  // The base class's release does nothing, so a class without one is no fault.
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent != nullptr && parent->release != nullptr) class_op<ReleaseOp>(parent->release)(object);
}

void DObjAmnesia(gen::_TKV_ClassInfo* info) {
  if (TKV_DObjLib.default_class != nullptr && &TKV_DObjLib.default_class->parent == info) {
    TKV_DObjLib.default_class = nullptr;
  }
  gen::_TKV_ClassInfo* parent = parent_class();
  if (parent != nullptr && parent->amnesia != nullptr) class_op<AmnesiaOp>(parent->amnesia)(info);
}

void TKV_DObjResolveRefsAll(TKV_DObj* dobj, TKV_DObjDesc* desc) {
  for (; dobj != nullptr && desc != nullptr; dobj = dobj->next, desc = desc->next) {
    dobj::TKV_PObjResolveRefsAll(dobj->pobj, desc->pobjdesc);
  }
}

void TKV_DObjAnimAll(TKV_DObj* dobj) {
  for (; dobj != nullptr; dobj = dobj->next) {
    dobj::TKV_PObjAnimAll(dobj->pobj);
    dobj::TKV_MObjAnim(dobj->mobj);
  }
}

void TKV_DObjAddAnimAll(TKV_DObj* dobj, _TKV_MatAnim* matanim, TKV_ShapeAnimDObj* shapeanim) {
  for (; dobj != nullptr; dobj = dobj->next) {
    dobj::TKV_PObjAddAnimAll(dobj->pobj, shapeanim != nullptr ? shapeanim->shapeanim : nullptr);
    dobj::TKV_MObjAddAnim(dobj->mobj, matanim);
    if (matanim != nullptr) matanim = matanim->next;
    if (shapeanim != nullptr) shapeanim = shapeanim->next;
  }
}

void TKV_DObjReqAnimAll(TKV_DObj* dobj, float frame) { TKV_DObjReqAnimAllByFlags(dobj, frame, TKV_ANIM_ALL_KINDS); }

void TKV_DObjReqAnimAllByFlags(TKV_DObj* dobj, float frame, std::uint32_t flags) {
  for (; dobj != nullptr; dobj = dobj->next) {
    dobj::TKV_PObjReqAnimAllByFlags(dobj->pobj, frame, flags);
    dobj::TKV_MObjReqAnimByFlags(dobj->mobj, frame, flags);
  }
}

void TKV_DObjRemoveAnimAllByFlags(TKV_DObj* dobj, std::uint32_t flags) {
  for (; dobj != nullptr; dobj = dobj->next) {
    if ((flags & DOBJ_ANIM) != 0) {
      dobj::TKV_AObjRemove(dobj->aobj);
      dobj->aobj = nullptr;
    }
    dobj::TKV_PObjRemoveAnimAllByFlags(dobj->pobj, flags);
    dobj::TKV_MObjRemoveAnimByFlags(dobj->mobj, flags);
  }
}

void TKV_DObjDisp(TKV_DObj* dobj, float* vmtx, float* pmtx, std::uint32_t rendermode) {
  std::int32_t answer = 0;
  if (TKV_DObjDispOverride.installed()) {
    answer = TKV_DObjDispOverride(dobj, vmtx, pmtx, rendermode);
    if (answer == DOBJ_DISP_HIDE) return;
  }
  // Hooks that drew in their own way leave the render state to be re-sent.
  bool invalidate = answer != 0;
  bool tint = false;
  bool keep_material = (rendermode & RENDER_KEEP_MATERIAL) != 0;
  TKV_MObj* mobj = dobj->mobj;
  dobj::TKV_MObjSetCurrent(mobj);
  if (answer == 0 && !keep_material) {
    // A display object without a material has nothing to set up.
    if (mobj != nullptr) {
      TKV_MObjRenderOp setup = dobj::mobj_class_setup(mobj);
      if (setup == nullptr) quorl::panic("MObjInfo.setup");
      setup(mobj, rendermode);
    }
    if (TKV_DObjPostMObjHook.installed() && TKV_DObjPostMObjHook(dobj) != 0) {
      invalidate = true;
    } else if (TKV_DObjTintHook.installed() && TKV_DObjTintHook(dobj)) {
      tint = true;
      invalidate = true;
    }
  }
  for (TKV_PObj* pobj = dobj->pobj; pobj != nullptr; pobj = pobj->next) {
    if (tint && TKV_PObjTintHook.installed()) TKV_PObjTintHook(pobj);
    TKV_PObjDispOp disp = dobj::pobj_class_disp(pobj);
    if (disp == nullptr) quorl::panic("PObjInfo.disp");
    disp(pobj, vmtx, pmtx, rendermode);
  }
  if (!keep_material && mobj != nullptr) {
    TKV_MObjRenderOp unset = dobj::mobj_class_unset(mobj);
    if (unset == nullptr) quorl::panic("MObjInfo.unset");
    unset(mobj, rendermode);
  }
  dobj::TKV_MObjSetCurrent(nullptr);
  if (invalidate) dobj::TKV_StateInvalidate(TKV_STATE_ALL);
}
