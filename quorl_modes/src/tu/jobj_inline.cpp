#include "quorl_modes/src/tu/jobj_inline.hpp"

#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"

namespace jobj_inline {
namespace {

using quorl_link_abi::CallSite;

// The header's assertion: offered, else "__assert" by name. Either way the
// caller does not go on (a report that comes back leaves the joint alone).
bool fails(bool ok, std::uint32_t line, const char* condition) {
  if (ok) return false;
  const char* file = "jobj.h";
  if (!ext_hook::offer<void>("__assert", file, line, condition))
    quorl_link_abi::call_by_name_as<void>(CallSite::one_slot, "__assert", file, line, condition);
  return true;
}

bool dirty(std::uint32_t flags) { return (flags & (JOBJ_USER_DEF_MTX | JOBJ_MTX_DIRTY)) == JOBJ_MTX_DIRTY; }

// Scale and translation setters: offered, else by name.
void mark_by_name(TKV_JObj* jobj) {
  if (dirty(jobj->flags) || (jobj->flags & JOBJ_MTX_INDEP_SRT) != 0) return;
  if (ext_hook::offer<void>("TKV_JObjSetMtxDirtySub", jobj)) return;
  quorl_link_abi::call_by_name_as<void>(CallSite::one_slot, "TKV_JObjSetMtxDirtySub", jobj);
}

void set_component(TKV_JObj* jobj, float& component, float value) {
  component = value;
  mark_by_name(jobj);
}

}  // namespace

void TKV_JObjSetScaleX(TKV_JObj* jobj, float x) {
  if (!fails(jobj != nullptr, 402, "jobj")) set_component(jobj, jobj->scale.x, x);
}
void TKV_JObjSetScaleY(TKV_JObj* jobj, float y) {
  if (!fails(jobj != nullptr, 420, "jobj")) set_component(jobj, jobj->scale.y, y);
}
void TKV_JObjSetScaleZ(TKV_JObj* jobj, float z) {
  if (!fails(jobj != nullptr, 438, "jobj")) set_component(jobj, jobj->scale.z, z);
}

void TKV_JObjSetTranslate(TKV_JObj* jobj, const Vec3* translate) {
  if (fails(jobj != nullptr, 481, "jobj") || fails(translate != nullptr, 482, "translate")) return;
  jobj->translate = *translate;
  mark_by_name(jobj);
}

void TKV_JObjSetTranslateX(TKV_JObj* jobj, float x) {
  if (!fails(jobj != nullptr, 513, "jobj")) set_component(jobj, jobj->translate.x, x);
}
void TKV_JObjSetTranslateY(TKV_JObj* jobj, float y) {
  if (!fails(jobj != nullptr, 531, "jobj")) set_component(jobj, jobj->translate.y, y);
}
void TKV_JObjSetTranslateZ(TKV_JObj* jobj, float z) {
  if (!fails(jobj != nullptr, 549, "jobj")) set_component(jobj, jobj->translate.z, z);
}

void TKV_JObjGetTranslation(TKV_JObj* jobj, Vec3* translate) {
  if (fails(jobj != nullptr, 567, "jobj") || fails(translate != nullptr, 568, "translate")) return;
  *translate = jobj->translate;
}

void TKV_JObjSetRotationY(TKV_JObj* jobj, float angle) {
  if (fails(jobj != nullptr, 327, "jobj") ||
      fails((jobj->flags & JOBJ_USE_QUATERNION) == 0, 328, "!(jobj->flags & JOBJ_USE_QUATERNION)"))
    return;
  jobj->rotate.y = angle;
  if ((jobj->flags & JOBJ_MTX_INDEP_SRT) != 0) return;
  if (ext_hook::offer<void>("TKV_JObjSetMtxDirty", jobj)) return;
  if (!dirty(jobj->flags)) TKV_JObjSetMtxDirtySub(jobj);
}

}  // namespace jobj_inline
