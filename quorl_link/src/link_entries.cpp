#include "quorl_link/src/link_entries.hpp"

void GObj_GXReorder(GObj* gobj, GObj* after) {
  GObj_InsertAfter<&GObj::next_gx, &GObj::prev_gx>(gobj, after, TKV_GObjLib.gxlink_head[gobj->gx_link],
                                                   TKV_GObjLib.gxlink_tail[gobj->gx_link]);
}

void GObj_PReorder(GObj* gobj, GObj* after) {
  GObj_InsertAfter<&GObj::next, &GObj::prev>(gobj, after, TKV_GObjLib.plink_head[gobj->p_link],
                                             TKV_GObjLib.plink_tail[gobj->p_link]);
}
