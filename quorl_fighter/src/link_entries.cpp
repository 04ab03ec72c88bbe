#include "quorl_fighter/src/link_entries.hpp"

#include <cstddef>

#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_item_image.hpp"

using quorl_fighter::fighter_of;
using quorl_types::gen::Fighter;
using quorl_types::gen::Vec3;

namespace {

template <void* Fighter::*... Slots>
void empty_slots(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  ((fp->*Slots = nullptr), ...);
}

template <std::size_t... I>
void clear_cmd_vars(Fighter* fp) {
  ((fp->cmd_vars[I] = 0), ...);
}

// Ground and air movement stopped; `vx` is the air speed left.
void hold_still(Fighter* fp, float vx) {
  fp->xE4_ground_accel_1 = 0.0f;
  fp->gr_vel = 0.0f;
  fp->self_vel.x = vx;
  fp->self_vel.y = 0.0f;
  fp->x74_self_accel.x = 0.0f;
  fp->x74_self_accel.y = 0.0f;
}

Vec3 x1930_value(const Fighter* fp) {
  return {fp->coll_data.cur_pos.x + fp->coll_data.ecb.left.x, fp->coll_data.cur_pos.x + fp->coll_data.ecb.right.x,
          fp->cur_pos.y + fp->co_attrs.x17C};
}

}  // namespace

void fly_boundary_test_drop(GObj* gobj) {
  empty_slots<&Fighter::phys_cb>(gobj);
  fighter_of(gobj)->x1988 = 0;
}

void ftVk_SpecialN_801120D4(GObj* gobj) { empty_slots<&Fighter::take_dmg_cb, &Fighter::death2_cb>(gobj); }

void clearCallbacks(GObj* gobj) {
  empty_slots<&Fighter::take_dmg_2_cb, &Fighter::pre_hitlag_cb, &Fighter::post_hitlag_cb>(gobj);
}

void fn_800DA490(GObj* gobj) { empty_slots<&Fighter::take_dmg_cb>(gobj); }

void inline0_fp(GObj* gobj) {
  empty_slots<&Fighter::death2_cb, &Fighter::pre_hitlag_cb, &Fighter::post_hitlag_cb, &Fighter::take_dmg_cb>(gobj);
  fighter_of(gobj)->x1A5C = nullptr;
}

void setCmdVar2(GObj* gobj) { clear_cmd_vars<2>(fighter_of(gobj)); }

void ftQf_Special_Inline_SetFlags(GObj* gobj) { clear_cmd_vars<2, 0, 1>(fighter_of(gobj)); }

void ftQf_SpecialAirLw_Anim_inline(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  clear_cmd_vars<2, 0, 1>(fp);
  fp->x2210.throw_flags = 0;
}

void script_bench_test_wait(GObj* gobj) { fighter_of(gobj)->motion_id = 14; }

void ftco_800deea8(GObj* gobj) { fighter_of(gobj)->kravv_attrs.state = 0; }

void fn_800c8b1c(GObj* gobj) { fighter_of(gobj)->kravv_attrs.x2134_vibrateFrame = 0; }

void ftCo_DamageIce_OnHit(GObj* gobj) {
  constexpr std::size_t x2227 = 0x2227 - 0x221C;  // bf_221c starts at 0x221C
  fighter_of(gobj)->bf_221c[x2227] &= static_cast<std::uint8_t>(~0x02u);
}

void ftCo_800C0A98(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  if (fp->bury_timer_1 != 0) --fp->bury_timer_1;
  switch (fp->bury_grkind) {
    case 4:
    case 8:
    case 30:
    case 32:
    case 39:
      if (fp->bury_timer_2 != 0) --fp->bury_timer_2;
      break;
    default: break;
  }
}

void ftQh_QxSpecialNFull_Phys(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  hold_still(fp, fp->facing_dir * 0.0001f);
}

void ftQw_SpecialAirSStart_0_Phys(GObj* gobj) { hold_still(fighter_of(gobj), 0.0f); }

void ft_80085134(GObj* gobj) {
  ft_80085204(gobj);
  ft_800851c0(gobj);
}

void ft_800851c0(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  fp->self_vel.y = fp->x6A4_transNOffset.y;
}

void ft_80085204(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  fp->self_vel.x = fp->x6A4_transNOffset.z * fp->facing_dir;
}

void ftJt_TagGrab_Phys(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  const auto& attrs = fp->ft_data->ext_attr->skewlorn;
  fp->self_vel.y += attrs.x12C_pos.y;
  fp->self_vel.z += attrs.x134_pos.y;
}

void ftJq_Damage_Phys(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  const auto& attrs = fp->ft_data->ext_attr->quindral;
  fp->self_vel.y += attrs.x150;
  fp->self_vel.z += attrs.x158;
}

void ft_80081938(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  const Vec3 v = x1930_value(fp);
  fp->dmg.x1930.xC = v;
  fp->dmg.x1930.x0 = v;
}

void ft_800819a8(GObj* gobj) {
  Fighter* fp = fighter_of(gobj);
  fp->dmg.x1930.x0 = x1930_value(fp);
}
