#pragma once
// Render lists: objects ordered by render priority in lists 0 to
// gx_link_max, plus one extra list above them that is drawn without a
// camera.
#include <cstdint>

#include "quorl_runtime/src/tu/gobj.hpp"

// Behind the objects of equal priority.
void GObj_SetupGXLink(GObj* gobj, GObj_RenderFunc render_cb, std::uint8_t gx_link, std::uint8_t priority);
// The extra list, behind the objects of equal priority.
void GObj_SetupGXLinkMax(GObj* gobj, GObj_RenderFunc render_cb, std::uint8_t priority);
// The extra list, in front of the objects of equal priority.
void GObj_InsertGXLinkMax(GObj* gobj, GObj_RenderFunc render_cb, std::uint8_t priority);
// Unlinks a linked object.
void TKV_GObjGXLink_8039084C(GObj* gobj);
// In front of the objects of equal priority of the new list.
void GObj_MoveGXLink(GObj* gobj, std::uint8_t gx_link, std::uint8_t priority);
// Right in front of `other`, in its list and with its priority.
void TKV_GObjGXLink_803909D8(GObj* gobj, GObj* other);

// The unlinking without the check, as freeing an object does it.
void TKV_GObjGXLink_Unlink(GObj* gobj);
