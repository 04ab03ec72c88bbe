#pragma once
// Game functions that live only in their link entry: no other part of the
// program calls them by their own name.
#include "quorl_runtime/src/tu/gobj.hpp"

// Inserts `gobj` into render list `gx_link` right after `after`, or at the
// list's head when `after` is null.
void GObj_GXReorder(GObj* gobj, GObj* after);
// The same insertion into process list `p_link`.
void GObj_PReorder(GObj* gobj, GObj* after);
