#include "quorl_runtime/src/tu/lb_00F9.hpp"

namespace {

// The joint after `jobj` in depth-first order: its first child (an instance
// joint's children have no numbers), else the next sibling of the joint or
// of its nearest ancestor that has one; null past the last joint.
TKV_JObj* next_in_order(TKV_JObj* jobj) {
  if ((jobj->flags & JOBJ_INSTANCE) == 0 && jobj->child != nullptr) return jobj->child;
  for (; jobj != nullptr; jobj = jobj->parent) {
    if (jobj->next != nullptr) return jobj->next;
  }
  return nullptr;
}

// Where the last look-up ended, so numbers in ascending order cost one walk.
struct Cursor {
  bool set = false;
  TKV_JObj* jobj = nullptr;
  std::int32_t number = 0;
};

TKV_JObj* find(Cursor& cursor, TKV_JObj* root, std::int32_t wanted) {
  if (!cursor.set || cursor.number > wanted) cursor = {true, root, 0};
  if (cursor.jobj == nullptr) return nullptr;
  while (cursor.number != wanted) {
    cursor.jobj = next_in_order(cursor.jobj);
    ++cursor.number;
    if (cursor.jobj == nullptr) return nullptr;
  }
  return cursor.jobj;
}

}  // namespace

TKV_LObj* lb_80011AC4(LightList** list) {
  TKV_LObj* first = nullptr;
  TKV_LObj* last = nullptr;
  for (; list != nullptr && *list != nullptr; ++list) {
    LightList* entry = *list;
    TKV_LObj* lobj = lb_00F9::TKV_LObjLoadDesc(entry->desc);
    if (entry->anims != nullptr) lb_00F9::TKV_LObjAddAnimAll(lobj, entry->anims[0]);
    // A light that could not be made keeps the chain as it was.
    if (lobj == nullptr) continue;
    if (last == nullptr) {
      first = lobj;
    } else {
      last->next = lobj;
    }
    last = lobj;
  }
  return first;
}

std::int32_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, const std::int32_t* numbers, std::int32_t max_count) {
  if (root == nullptr || out == nullptr || numbers == nullptr) return 0;
  Cursor cursor;
  std::int32_t found = 0;
  for (std::int32_t i = 0; i < max_count && numbers[i] != LB_JOINT_LIST_END; ++i) {
    out[i] = find(cursor, root, numbers[i]);
    if (out[i] != nullptr) ++found;
  }
  return found;
}

std::int32_t lb_8001204C(TKV_JObj* root, TKV_JObj** out, const std::uint16_t* numbers, std::int32_t count) {
  if (root == nullptr || out == nullptr || numbers == nullptr) return 0;
  Cursor cursor;
  std::int32_t found = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    out[i] = find(cursor, root, numbers[i]);
    if (out[i] != nullptr) ++found;
  }
  return found;
}

void lb_JObjTreeSetRenderModeFlags(TKV_JObj* jobj, std::uint32_t flags) {
  if (jobj == nullptr) return;
  lb_JObjTreeSetRenderModeFlags(jobj->child, flags);
  lb_JObjTreeSetRenderModeFlags(jobj->next, flags);
  if (jobj_has_dobjs(jobj->flags)) lb_DObjChainSetRenderModeFlags(jobj->u.dobj, flags);
}

void lb_DObjChainSetRenderModeFlags(TKV_DObj* dobj, std::uint32_t flags) {
  if (dobj == nullptr) return;
  lb_DObjChainSetRenderModeFlags(dobj->next, flags);
  if (dobj->mobj != nullptr) lb_00F9::TKV_MObjSetFlags(dobj->mobj, flags);
}

TKV_CObj* lb_CreateCObjFromDesc(TKV_CObjDesc* desc) {
  TKV_CObj* cobj = lb_00F9::TKV_CObjLoadDesc(desc);
  if (lb_00F9::TKV_CObjGetProjectionType(cobj) == PROJ_PERSPECTIVE &&
      lb_00F9::TKV_CObjGetAuthoredAspect(cobj) == LB_AUTHORED_ASPECT) {
    lb_00F9::TKV_CObjSetAspect(cobj, LB_CORRECTED_ASPECT);
  }
  Scissor scissor{};
  lb_00F9::TKV_CObjGetScissor(cobj, &scissor);
  if (scissor.right > LB_SCISSOR_MAX_RIGHT) scissor.right = LB_SCISSOR_MAX_RIGHT;
  if (scissor.bottom > LB_SCISSOR_MAX_BOTTOM) scissor.bottom = LB_SCISSOR_MAX_BOTTOM;
  lb_00F9::TKV_CObjSetScissor(cobj, &scissor);
  return cobj;
}
