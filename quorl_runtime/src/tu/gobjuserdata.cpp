#include "quorl_runtime/src/tu/gobjuserdata.hpp"

#include "quorl_runtime/src/tu/lbext.hpp"

void GObj_InitUserData(GObj* gobj, std::uint8_t kind, GObj_UserDataRemoveFunc remove, void* data) {
  if (gobj->user_data_kind != TKV_GOBJ_USER_DATA_NONE) {
    TKV_AssertStop("gobjuserdata", 40, "(*gobj).user_data_kind == TKV_GOBJ_USER_DATA_NONE");
  }
  gobj->user_data_kind = kind;
  gobj->user_data_remove_func = remove;
  gobj->user_data = data;
}

void GObj_RemoveUserData(GObj* gobj) {
  if (gobj->user_data_kind == TKV_GOBJ_USER_DATA_NONE) return;
  if (gobj->user_data_remove_func == nullptr) {
    TKV_AssertStop("gobjuserdata", 99, "(*gobj).user_data_remove_func.is_some()");
  }
  gobj->user_data_remove_func(gobj->user_data);
  gobj->user_data_kind = TKV_GOBJ_USER_DATA_NONE;
  gobj->user_data = nullptr;
}
