#include <string>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_types/gen/records_item_image.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_world/src/tu/ground.hpp"

namespace {

// Track 21's handler; a missing one stops.
QUORL_GDATA void (*track21_handler)(GObj*, const std::uint8_t*) = &grMaterial_SetAlphaFromEvent;

template <class F>
void each_material(TKV_JObj* joint, F f) {
  if ((joint->flags & 0x4020) != 0) return;
  for (TKV_DObj* d = joint->u.dobj; d != nullptr; d = d->next) {
    if (d->mobj != nullptr) f(d->mobj);
  }
}

template <class F>
void each_tree_material(TKV_JObj* joint, F f) {
  for (; joint != nullptr; joint = joint->next) {
    each_material(joint, f);
    each_tree_material(joint->child, f);
  }
}

}  // namespace

void grMaterial_OnColorAnimEvent(void* gobj, ColorOverlay* overlay, std::int32_t track) {
  if (track != 21) quorl::panic("grmaterial.c: colour animation track " + std::to_string(track) + " out of bounds");
  if (track21_handler == nullptr) quorl::panic("grmaterial.c: no colour animation event handler");
  auto*& at = reinterpret_cast<std::uint8_t*&>(overlay->x8_ptr1);
  track21_handler(static_cast<GObj*>(gobj), at);
  // The event is one command word long.
  at += 4;
}

void grMaterial_SetAlphaFromEvent(GObj* gobj, const std::uint8_t* event) {
  Ground* gp = Ground_Of(gobj);
  auto half = static_cast<std::uint16_t>(event[0] << 8 | event[1]);
  gp->xC0 = static_cast<float>((half >> 2) & 0xFF);
  gp->x10_flags |= 0x02;
}

void grMaterial_StartColorAnim(GObj* gobj, std::uint8_t* data, std::uint8_t priority, std::int32_t extra) {
  Ground* gp = Ground_Of(gobj);
  ColorOverlay& o = gp->color_overlay;
  o.x4_pri = priority;
  o.x8_ptr1 = reinterpret_cast<quorl_types::gen::ColorOverlay_x8_t*>(data);
  o.x0_timer = 0;
  o.xC_loop = 0;
  o.bf_7c &= static_cast<std::uint8_t>(~(COLOR_OVERLAY_COLOR_FADE | COLOR_OVERLAY_LIGHT_FADE));
  gp->x10_flags &= static_cast<std::uint8_t>(~GROUND_OVERLAY_DONE);
  grMaterial_801C9698(gobj, 0, 0, extra);
}

void grMaterial_801C9698(GObj* gobj, std::int32_t, std::int32_t, std::int32_t) {
  Ground* gp = Ground_Of(gobj);
  if (ground::lb_80014258(gobj, &gp->color_overlay, &grMaterial_OnColorAnimEvent)) gp->x10_flags |= GROUND_OVERLAY_DONE;
}

void grMaterial_801C95C4(GObj* gobj) {
  Ground* gp = Ground_Of(gobj);
  lb_80014498(&gp->color_overlay);
  gp->x10_flags |= GROUND_OVERLAY_DONE;
}

void grMaterial_SetJointMObjFlags(TKV_JObj* joint, std::uint32_t bits) {
  each_material(joint, [&](TKV_MObj* m) { m->rendermode |= bits; });
}

void grDisplay_SetTreeValue(TKV_JObj* joint, std::uint32_t bits) {
  each_material(joint, [&](TKV_MObj* m) { m->rendermode |= bits; });
  each_tree_material(joint->child, [&](TKV_MObj* m) { m->rendermode |= bits; });
}

void grDisplay_ClearTreeValue(TKV_JObj* joint, std::uint32_t bits) {
  each_material(joint, [&](TKV_MObj* m) { m->rendermode &= ~bits; });
  each_tree_material(joint->child, [&](TKV_MObj* m) { m->rendermode &= ~bits; });
}

// --- Stage items ---

namespace {
quorl_types::gen::Item* item_of(GObj* item) { return static_cast<quorl_types::gen::Item*>(item->user_data); }
}  // namespace

void grMaterial_801C8CDC(GObj* item) { Item_8026A8EC(item); }

void grMaterial_801C8E08(GObj* item) {
  auto* ip = item_of(item);
  ip->xD0C = 0;
  if (ip->xAC8_hurtboxNum > 2) quorl::panic("grmaterial.c: hurt capsule index out of bounds");
  for (std::uint8_t i = 0; i < ip->xAC8_hurtboxNum; ++i) ip->xACC_itemHurtbox[i].bf_24 &= 0x7F;
  ip->xDAA |= 0x40;
}

void grMaterial_801C8E28(GObj* item) { item_of(item)->xD0C = 2; }

void grMaterial_SetItemState(GObj* item, std::int32_t state) {
  it_802725D4(item, state);
  Item_80268E5C(item, state, 2);
}

GObj* grMaterial_CreateItem(std::int32_t variant, Ground* gp, TKV_JObj* joint, void* cb0, void* cb1, void* cb2) {
  return it_802E6AEC(gp, 0, variant, joint, nullptr, 0, cb0, cb1, cb2);
}
