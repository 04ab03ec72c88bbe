#include "quorl_runtime/src/tu/gobjobject.hpp"

#include "quorl_runtime/src/tu/lbext.hpp"

void TKV_GObjObject_80390A70(GObj* gobj, std::uint8_t kind, void* object) {
  if (gobj->obj_kind != TKV_GOBJ_OBJ_NONE) TKV_AssertStop("gobjobject", 42, "(*gobj).obj_kind == TKV_GOBJ_OBJ_NONE");
  gobj->obj_kind = kind;
  gobj->tkv_obj = object;
}

void TKV_GObjObject_80390B0C(GObj* gobj) {
  if (gobj->obj_kind == TKV_GOBJ_OBJ_NONE) return;
  // A kind without an entry (or beyond the table) has nothing to remove.
  if (gobj->obj_kind < TKV_GObjLib.remove_count) {
    GObjFunc remove = TKV_GObjLib.remove_funcs[gobj->obj_kind];
    if (remove != nullptr) remove(gobj->tkv_obj);
  }
  gobj->obj_kind = TKV_GOBJ_OBJ_NONE;
  gobj->tkv_obj = nullptr;
}
