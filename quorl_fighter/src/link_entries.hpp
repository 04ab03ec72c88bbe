#pragma once
// Small fighter steps that live only in their link entry: field writes and
// per-frame velocity steps. Where several names share one body,
// the function bears the first of them; the link table maps the others to it.
#include "quorl_runtime/src/tu/gobj.hpp"

// Pointers only: the users that reach into a fighter or an item include
// their family headers, so that a layout edit rebuilds only them.
namespace quorl_types::gen {
struct Fighter;
struct Item;
}  // namespace quorl_types::gen

namespace quorl_fighter {

inline quorl_types::gen::Fighter* fighter_of(GObj* gobj) {
  return static_cast<quorl_types::gen::Fighter*>(gobj->user_data);
}

}  // namespace quorl_fighter

// Callback slots emptied.
void fly_boundary_test_drop(GObj* gobj);  // also leaves the body state normal
void ftVk_SpecialN_801120D4(GObj* gobj);  // also unsetCallbacks
void clearCallbacks(GObj* gobj);
void fn_800DA490(GObj* gobj);  // also fn_800DA490_cb, fn_800DA668, fn_800DA668_cb
void inline0_fp(GObj* gobj);

// Command variables and plain fields.
void setCmdVar2(GObj* gobj);
void ftQf_Special_Inline_SetFlags(GObj* gobj);
void ftQf_SpecialAirLw_Anim_inline(GObj* gobj);
void script_bench_test_wait(GObj* gobj);
void ftco_800deea8(GObj* gobj);
void fn_800c8b1c(GObj* gobj);
void ftCo_DamageIce_OnHit(GObj* gobj);
void ftCo_800C0A98(GObj* gobj);

// Velocity steps.
void ftQh_QxSpecialNFull_Phys(GObj* gobj);  // and the Loop/Start rows of ftQh_Qx and ftQx
void ftQw_SpecialAirSStart_0_Phys(GObj* gobj);
void ft_80085134(GObj* gobj);
void ft_800851c0(GObj* gobj);
void ft_80085204(GObj* gobj);
void ftJt_TagGrab_Phys(GObj* gobj);
void ftJq_Damage_Phys(GObj* gobj);

// `dmg`'s x1930 from the collision box's sides and the common height offset.
void ft_80081938(GObj* gobj);
void ft_800819a8(GObj* gobj);
