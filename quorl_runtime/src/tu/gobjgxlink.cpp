#include "quorl_runtime/src/tu/gobjgxlink.hpp"

#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace {

constexpr const char* kLinkedCond = "(*gobj).gx_link != TKV_GOBJ_GXLINK_NONE";
constexpr const char* kGXLinkCond = "gx_link <= TKV_GObjLibInitData.gx_link_max";

std::uint8_t extra_list() { return static_cast<std::uint8_t>(TKV_GObjLibInitData.gx_link_max + 1); }

void insert_after(GObj* gobj, GObj* at) {
  GObj_InsertAfter<&GObj::next_gx, &GObj::prev_gx>(gobj, at, TKV_GObjLib.gxlink_head[gobj->gx_link],
                                                   TKV_GObjLib.gxlink_tail[gobj->gx_link]);
}

// Walking from the last object: after the first of lower or equal priority.
void insert_behind_equals(GObj* gobj) {
  GObj* at = TKV_GObjLib.gxlink_tail[gobj->gx_link];
  while (at != nullptr && at->render_priority > gobj->render_priority) at = at->prev_gx;
  insert_after(gobj, at);
}

// Walking from the first object: before the first of greater or equal
// priority.
void insert_before_equals(GObj* gobj) {
  GObj* at = TKV_GObjLib.gxlink_head[gobj->gx_link];
  while (at != nullptr && at->render_priority < gobj->render_priority) at = at->next_gx;
  insert_after(gobj, at != nullptr ? at->prev_gx : TKV_GObjLib.gxlink_tail[gobj->gx_link]);
}

// Linking a linked object again would break both lists.
void check_unlinked(const char* caller, const GObj* gobj) {
  if (gobj->gx_link != TKV_GOBJ_GXLINK_NONE) {
    quorl::panicf("{}: the object is in render list {} already", caller, gobj->gx_link);
  }
}

void check_linked(const GObj* gobj) {
  if (gobj->gx_link == TKV_GOBJ_GXLINK_NONE) TKV_AssertStop("gobjgxlink", 415, kLinkedCond);
}

void link(GObj* gobj, GObj_RenderFunc render_cb, std::uint8_t gx_link, std::uint8_t priority) {
  gobj->render_cb = render_cb;
  gobj->gx_link = gx_link;
  gobj->render_priority = priority;
}

}  // namespace

void GObj_SetupGXLink(GObj* gobj, GObj_RenderFunc render_cb, std::uint8_t gx_link, std::uint8_t priority) {
  if (gx_link > TKV_GObjLibInitData.gx_link_max) TKV_AssertStop("gobjgxlink", 167, kGXLinkCond);
  check_unlinked("GObj_SetupGXLink", gobj);
  link(gobj, render_cb, gx_link, priority);
  insert_behind_equals(gobj);
}

void GObj_SetupGXLinkMax(GObj* gobj, GObj_RenderFunc render_cb, std::uint8_t priority) {
  check_unlinked("GObj_SetupGXLinkMax", gobj);
  link(gobj, render_cb, extra_list(), priority);
  insert_behind_equals(gobj);
}

void GObj_InsertGXLinkMax(GObj* gobj, GObj_RenderFunc render_cb, std::uint8_t priority) {
  check_unlinked("GObj_InsertGXLinkMax", gobj);
  link(gobj, render_cb, extra_list(), priority);
  insert_before_equals(gobj);
}

void TKV_GObjGXLink_Unlink(GObj* gobj) {
  if (gobj->prev_gx != nullptr) {
    gobj->prev_gx->next_gx = gobj->next_gx;
  } else {
    TKV_GObjLib.gxlink_head[gobj->gx_link] = gobj->next_gx;
  }
  if (gobj->next_gx != nullptr) {
    gobj->next_gx->prev_gx = gobj->prev_gx;
  } else {
    TKV_GObjLib.gxlink_tail[gobj->gx_link] = gobj->prev_gx;
  }
  gobj->gx_link = TKV_GOBJ_GXLINK_NONE;
  gobj->render_priority = 0;
  gobj->next_gx = nullptr;
  gobj->prev_gx = nullptr;
}

void TKV_GObjGXLink_8039084C(GObj* gobj) {
  check_linked(gobj);
  TKV_GObjGXLink_Unlink(gobj);
}

void GObj_MoveGXLink(GObj* gobj, std::uint8_t gx_link, std::uint8_t priority) {
  if (gx_link > TKV_GObjLibInitData.gx_link_max) TKV_AssertStop("gobjgxlink", 535, kGXLinkCond);
  check_linked(gobj);
  TKV_GObjGXLink_Unlink(gobj);
  gobj->gx_link = gx_link;
  gobj->render_priority = priority;
  insert_before_equals(gobj);
}

void TKV_GObjGXLink_803909D8(GObj* gobj, GObj* other) {
  check_linked(gobj);
  if (other->gx_link == TKV_GOBJ_GXLINK_NONE) quorl::panic("TKV_GObjGXLink_803909D8: `other` is in no render list");
  if (other == gobj) quorl::panic("TKV_GObjGXLink_803909D8: `other` is the object itself");
  TKV_GObjGXLink_Unlink(gobj);
  gobj->gx_link = other->gx_link;
  gobj->render_priority = other->render_priority;
  insert_after(gobj, other->prev_gx);
}
