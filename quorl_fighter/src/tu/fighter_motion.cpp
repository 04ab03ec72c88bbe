#include "quorl_fighter/src/tu/fighter_motion.hpp"

#include <cstring>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/switches.hpp"
#include "quorl_fighter/src/tables_motion.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace fighter_motion {

namespace {

using namespace quorl_fighter::imports;
using quorl_fighter::MotionState;

// Bytes of the fighter's flag runs: bf_2218 holds x2218..x221A, bf_221c
// holds x221C..x222A.
struct Bit {
  std::uint8_t* run;
  std::size_t at;
  std::uint8_t mask;
};

Bit b2218(Fighter* fp, std::size_t byte, std::uint8_t mask) { return {fp->bf_2218, byte - 0x2218, mask}; }
Bit b221c(Fighter* fp, std::size_t byte, std::uint8_t mask) { return {fp->bf_221c, byte - 0x221C, mask}; }
bool is(Bit b) { return (b.run[b.at] & b.mask) != 0; }
void set(Bit b) { b.run[b.at] |= b.mask; }
void clear(Bit b) { b.run[b.at] &= static_cast<std::uint8_t>(~b.mask); }

Fighter* fighter_of(GObj* gobj) { return static_cast<Fighter*>(gobj->user_data); }

bool log_motion() { return quorl_fighter::switches::log_motion(); }

}  // namespace

const MotionState* Fighter_MotionRow(GObj* gobj, std::int32_t id) {
  Fighter* fp = fighter_of(gobj);
  return quorl_fighter::motion_row(id, fp->x18, reinterpret_cast<const MotionState*>(fp->x1C_actionStateList),
                                   reinterpret_cast<const MotionState*>(fp->x20_actionStateList), gobj,
                                   Vuru_MotionRow.installed() ? Vuru_MotionRow.fn : nullptr);
}

void Fighter_ChangeMotionState(GObj* gobj, std::int32_t id, std::uint32_t flags, float start, float speed, float blend,
                               GObj* other) {
  QUORL_OVERRIDE(Fighter_ChangeMotionState, gobj, id, flags, start, speed, blend, other);
  Fighter* fp = fighter_of(gobj);
  // 1. Whose animations: a thrower lends its own rows; one of another kind
  // only when the definitions allow it.
  Fighter* source = other != nullptr ? fighter_of(other) : fp;
  if (other != nullptr && fighter_of(other)->kind != fp->kind) {
    Fighter* ofp = fighter_of(other);
    bool own_none = Vuru_DefineIsNone.installed() && Vuru_DefineIsNone(fp->kind);
    bool other_none = Vuru_DefineIsNone.installed() && Vuru_DefineIsNone(ofp->kind);
    if (own_none) {
      other = nullptr;
      source = fp;
    } else if (!other_none) {
      source = ofp;
    } else {
      std::int32_t kind = -1;
      if (id >= 239 && id <= 242) {
        if (Vuru_DefineThrownAsRow.installed()) kind = Vuru_DefineThrownAsRow(ofp->kind, id - 239);
      } else if (Vuru_DefineThrownAs.installed()) {
        kind = Vuru_DefineThrownAs(ofp->kind);
      }
      Fighter* bank = kind >= 0 && ft_ThrowBank.installed() ? ft_ThrowBank(kind) : nullptr;
      if (bank != nullptr) {
        source = bank;
      } else {
        OSReport("throw: stand-in has no animation bank; the victim holds its pose\n");
        other = nullptr;
        source = fp;
        flags |= FT_MC_NO_ANIM;
      }
    }
  }
  // 2, 3, 4.
  if (log_motion() && id != fp->motion_id) OSReport("motion: state change\n");
  std::int32_t sub = is(b221c(fp, 0x221F, 0x08)) ? 1 : 0;
  if (Fighter_EventObserver.installed()) Fighter_EventObserver(1, fp->player_idx, fp->motion_id, id, sub);
  fp->motion_id = id;
  Vuru_OnActionChange(gobj);
  // 5.
  fp->facing_dir1 = fp->facing_dir;
  TKV_JObjSetTranslate(static_cast<TKV_JObj*>(gobj->tkv_obj), &fp->cur_pos);
  ftEffect_FlushQueued(fp);
  // 6-10.
  if ((flags & FT_MC_KEEP_HITBOXES) == 0) {
    if (is(b2218(fp, 0x2219, 0x10))) ftcoll_8007aff8(gobj);
    if (is(b2218(fp, 0x2219, 0x08))) ftColl_EndX2219B4(gobj);
  }
  if ((flags & FT_MC_KEEP_THROWN_OWNER) == 0) fp->x1064_thrownHitbox.x134.owner = nullptr;
  if ((flags & FT_MC_KEEP_BODY_STATE) == 0) {
    if (fp->x1988 != 0) ftColl_SetBodyState(gobj, 0);
    if (is(b2218(fp, 0x221A, 0x04))) ftColl_EndX221AB5(gobj);
  }
  if (is(b2218(fp, 0x221A, 0x02))) {
    ftcoll_8007b4e0(gobj);
    clear(b2218(fp, 0x221A, 0x02));
  }
  // 11, 12.
  if ((flags & FT_MC_KEEP_MODEL_VARIANTS) == 0 && is(b221c(fp, 0x221D, 0x20))) ftparts_80074a8c(gobj);
  if ((flags & FT_MC_SKIP_COSTUME) == 0 && is(b221c(fp, 0x221E, 0x01))) {
    ftAnim_80070654(gobj);
    clear(b221c(fp, 0x221E, 0x01));
  }
  // 13.
  if ((flags & FT_MC_SKIP_ITEM_FALL) == 0) {
    clear(b221c(fp, 0x2221, 0x08));
    std::int32_t variant = ftCo_GetHeldItemFallVariant(gobj);
    if (variant != -1 && variant != 6) ftCommon_EnterHeldItemFallVariant(gobj, 6);
  }
  // 14, 15.
  ftAnim_80070F28(gobj);
  ftAnim_80070E74(gobj);
  for (std::int32_t code : {7, 8, 36}) ftCommon_StopRumble(fp, code);
  if ((flags & FT_MC_KEEP_SOME_RUMBLE) == 0) {
    ftCommon_StopRumble(fp, 1);
    ftCommon_StopRumble(fp, 25);
  }
  // 16, 17.
  if ((flags & FT_MC_KEEP_INTANGIBLE) == 0 && is(b221c(fp, 0x2221, 0x40))) {
    ftcoll_8007b6ec(gobj);
    ftColl_8007B760(gobj, fighter::ft_CommonData().x134);
    clear(b221c(fp, 0x2221, 0x40));
  }
  fp->x1A6A = 0;
  if (fp->dmg.x18F4 != 0) {
    fp->dmg.x18F4 = 0;
    clear(b221c(fp, 0x2220, 0x08));
  }
  // 18.
  if ((flags & FT_MC_KEEP_X2222_B2) == 0) clear(b221c(fp, 0x2222, 0x20));
  if ((flags & FT_MC_KEEP_X2223_B4) == 0) clear(b221c(fp, 0x2223, 0x08));
  if ((flags & FT_MC_KEEP_X2227_B2) == 0) clear(b221c(fp, 0x2227, 0x20));
  if ((flags & FT_MC_KEEP_X221C_B6) == 0 && is(b221c(fp, 0x221C, 0x02))) {
    clear(b221c(fp, 0x221C, 0x02));
    fp->x2098 = static_cast<std::uint16_t>(fighter::ft_CommonData().x4CC);
  }
  // 19.
  fp->dmg.x182c_behavior = 1.0f;
  fp->dmg.kb_applied = 0.0f;
  fp->dmg.x18A8 = 0.0f;
  fp->dmg.armor1 = 0.0f;
  fp->dmg.x18a0 = 0.0f;
  fp->shield_unk0 = 0.0f;
  fp->shield_unk1 = 0.0f;
  fp->x1A6A = 0;
  fp->x209C = 0;
  static const std::pair<std::size_t, std::uint8_t> cleared[] = {
      {0x2218, 0x80 | 0x02},
      {0x2219, 0x40 | 0x20},
      {0x221A, 0x01},
      {0x221B, 0x80},
      {0x221C, 0x10 | 0x08},
      {0x221D, 0x04 | 0x01},
      {0x221E, 0x80 | 0x40 | 0x20 | 0x04 | 0x02},
      {0x221F, 0x40 | 0x10},
      {0x2220, 0x10 | 0x01},
      {0x2222, 0x10},
      {0x2223, 0x80},
      {0x2224, 0x04},
      {0x2225, 0x40 | 0x08},
  };
  for (auto [byte, mask] : cleared) {
    if (byte < 0x221B) {
      clear(b2218(fp, byte, mask));
    } else if (byte == 0x221B) {
      fp->x221B &= static_cast<std::uint8_t>(~mask);
    } else {
      clear(b221c(fp, byte, mask));
    }
  }
  // 20, 21, 22.
  fp->coll_data.floor_skip = -1;
  fp->kravv_attrs.state = 0;
  fp->kravv_attrs.x2138_kravvSinceHitbox = -1.0f;
  clear(b221c(fp, 0x2224, 0x08));
  if ((flags & FT_MC_ITEM_VISIBILITY) == 0) {
    set(b221c(fp, 0x221E, 0x10));
  } else if (!is(b221c(fp, 0x221E, 0x10))) {
    ftCommon_ItemVisibility(gobj);
  }
  if ((flags & FT_MC_KEEP_X221E_B4) == 0) set(b221c(fp, 0x221E, 0x08));
  if ((flags & FT_MC_KEEP_X2225_B2) == 0) set(b221c(fp, 0x2225, 0x20));
  if ((flags & FT_MC_KEEP_FASTFALL) == 0) clear(b2218(fp, 0x221A, 0x08));
  // 23, 24, 25.
  if ((flags & FT_MC_SKIP_COLANIM) == 0) ftColAnim_OnMotionChange(gobj);
  if ((flags & FT_MC_KEEP_EFFECTS) == 0 && is(b2218(fp, 0x2219, 0x80))) ftCommon_DestroyEffects(gobj);
  if ((flags & FT_MC_KEEP_ACCESSORY) == 0 && fp->x20A0_accessory != nullptr) {
    TKV_JObjRemoveAll(fp->x20A0_accessory);
    fp->x20A0_accessory = nullptr;
  }
  // 26. On the ground only.
  if (fp->ground_or_air == 0) {
    // Row 33 has no entry of its own: only an override or the hook runs.
    if (Fighter_KindDispatchHook.installed()) {
      Fighter_KindDispatchHook(33, fp->kind, gobj, nullptr);
    } else {
      fighter::Fighter_KindTableDispatch(33, fp->kind, gobj, nullptr);
    }
    if (fp->kind == 9) {
      const std::int32_t one = 1;
      std::memcpy(&fp->u, &one, sizeof one);
    }
    clear(b221c(fp, 0x2221, 0x04));
    set(b221c(fp, 0x2221, 0x02 | 0x01));
    clear(b221c(fp, 0x2224, 0x40));
    clear(b221c(fp, 0x2227, 0x40 | 0x04));
    fp->x213C = -1;
    if (is(b221c(fp, 0x2227, 0x08))) {
      plBonus_IncStat(fp->player_idx, 10);
      clear(b221c(fp, 0x2227, 0x08));
    }
    Player_KeepSmallerX2140(fp->player_idx, sub, fp->x2140);
    fp->x2140 = 0.0f;
    clear(b221c(fp, 0x2228, 0x02));
    fp->x2180 = 6;
  }
  // 27, 28, 29, 30.
  if (id < 14 || id > 17) fp->hitlag_mul = 0.0f;
  if ((flags & FT_MC_KEEP_SOUNDS) == 0) {
    std::int32_t voice = fp->player_idx * 2 + sub;
    for (std::int32_t offset : {0x42, 0x4E, 0x2A}) lbAudioAx_80023870(0x83D61, 0x40, voice + offset, 0);
    fp->x2150 = -1;
    fp->x2154 = -1;
    fp->x2148 = -1;
  }
  if ((flags & FT_MC_KEEP_X2100) == 0) fp->x2100 = -1;
  if ((flags & FT_MC_KEEP_X209A) == 0) fp->x209A = 0;
  clear(b221c(fp, 0x2222, 0x01));
  fp->x100 = (flags & FT_MC_X100_ZERO) != 0 ? 0.0f : -1.0f;
  if ((flags & FT_MC_KEEP_X221C_Y) == 0) {
    // The three-bit field: 0x01C0 of the u16 at x221C.
    fp->bf_221c[0] &= static_cast<std::uint8_t>(~0x01);
    fp->bf_221c[1] &= static_cast<std::uint8_t>(~0xC0);
  }
  fp->lstick_angle = 0.0f;
  ftPartSetRotX(fp, 0, 0.0f);
  ftPartSetRotY(fp, 0, fp->facing_dir * 1.5707964f);
  ftPartSetRotZ(fp, 0, 0.0f);
  // 31, 32, 33.
  ScriptGame_NoteMotion(fp, id);
  const MotionState* row = Fighter_MotionRow(gobj, id);
  if ((flags & FT_MC_SKIP_X18C8) == 0 && fp->ground_or_air == 0 && (row->x8.x9 & 0x40) != 0 && fp->dmg.x18C8 == -1) {
    std::int32_t frames = fighter::ft_CommonData().x814;
    fp->dmg.x18C8 = frames < 1 ? 1 : frames;
  }
  // 34, 35.
  std::uint32_t previous_attack;
  std::memcpy(&previous_attack, &fp->x2070, sizeof previous_attack);
  if (row->x8.move_id == 1 || row->x8.move_id != fp->x2068_attackID) {
    fp->x2068_attackID = row->x8.move_id;
    // The counter the player slots start at 1; it skips 0 when it wraps.
    std::uint16_t& counter = player::ftLib_AttackInstance;
    fp->x206C_attack_instance = counter;
    if (++counter == 0) counter = 1;
  }
  ftParts_ApplyStateFlags(fp, quorl_fighter::state_flags(*row));
  if ((row->x8.x9 & 0x80) != 0) {
    set(b221c(fp, 0x2225, 0x10));
  } else {
    clear(b221c(fp, 0x2225, 0x10));
  }
  // 36, 37, 38.
  if (is(b221c(fp, 0x2226, 0x08))) {
    std::uint8_t x2071 = reinterpret_cast<const std::uint8_t*>(&fp->x2070)[1];
    if ((x2071 & 0x04) != 0) ftCo_800BFFD0(fp, 126, 0);
    if ((x2071 & 0x02) != 0 && !is(b221c(fp, 0x2226, 0x02))) ftCo_800BFFD0(fp, 127, 0);
  }
  if (fp->x21EC != nullptr) {
    auto once = reinterpret_cast<TKV_GObjEvent>(fp->x21EC);
    fp->x21EC = nullptr;
    once(gobj);
  }
  if ((flags & FT_MC_SKIP_STALE) == 0) pltrick_Stale(fp, previous_attack);
  // 39, 40.
  fp->anim_id = row->anim_id;
  if (std::int32_t r = Vuru_MotionAnimRow(fp, id); r >= 0) fp->anim_id = r;
  std::int32_t data_anim = fp->anim_id;
  if (std::int32_t r = ScriptGame_LabPreviewRow(fp, id); r >= 0) fp->anim_id = r;
  fp->frame_speed_mul = speed;
  fp->x8A0_unk = speed;
  fp->cur_anim_frame = start - speed;
  fp->x898_unk = 0.0f;
  std::uint8_t old_x594 = fp->x594.x0.bf_0;
  // 41, 42.
  if (fp->anim_id != -1 && (flags & FT_MC_NO_ANIM) == 0) {
    if ((flags & FT_MC_FREEZE) != 0) {
      set(b221c(fp, 0x2223, 0x80));
      fp->x104 = 20;
      speed = 0.0f;
    }
    const auto& rowdata = source->x24[data_anim];
    std::uint32_t anim_flags = static_cast<std::uint32_t>(rowdata.x10_animCurrFlags);
    const std::uint8_t console_bytes[4] = {
        static_cast<std::uint8_t>(anim_flags >> 24), static_cast<std::uint8_t>(anim_flags >> 16),
        static_cast<std::uint8_t>(anim_flags >> 8), static_cast<std::uint8_t>(anim_flags)};
    std::memcpy(&fp->x594, console_bytes, sizeof console_bytes);
    std::uint8_t* pair = source->x28[data_anim].data();
    if (blend == 0.0f) blend = pair[0];
    ftDynamics_OnMotionChange(fp, pair);
    ftData_80085CD8(fp, source, data_anim);
    if (other != nullptr) {
      Fighter* ofp = fighter_of(other);
      fp->x1064_thrownHitbox.x134.owner = reinterpret_cast<quorl_types::gen::TKV_GObj*>(other);
      fp->x119C_teamUnk = ofp->team;
      fp->grabber_unk1 = ofp->player_idx;
    }
    fp->x3E4_fighterCmdScript.u = rowdata.xC;
    fp->x3E4_fighterCmdScript.loop_count = 0;
    if (start != 0.0f) {
      if (fp->x590 != nullptr) {
        ftAnim_ApplyMotionAnim(gobj, start - speed, speed, blend);
        ftAnim_8006E9B4(gobj);
      }
      if ((fp->x594.x0.bf_0 & 0x80) != 0) {
        fp->x6A4_transNOffset = {};
        fp->x6B0 = {};
        fp->x698 = fp->x68C_transNPos;
      }
      if ((fp->x594.x0.bf_0 & 0x04) != 0) {
        fp->x6D8 = {};
        fp->x6E4 = {};
        fp->x6CC = fp->x6C0;
      }
      fp->x3E4_fighterCmdScript.timer = -start;
    } else {
      if (fp->x590 != nullptr) ftAnim_ApplyMotionAnim(gobj, 0.0f, speed, blend);
      fp->x3E4_fighterCmdScript.timer = 0.0f;
    }
    ftAnim_8006E9B4(gobj);
    if (fp->ground_or_air == 0 && (flags & FT_MC_NO_TRANSN_VELOCITY) == 0) {
      const quorl_types::gen::Vec3* offset = (fp->x594.x0.bf_0 & 0x80) != 0   ? &fp->x6A4_transNOffset
                                             : (fp->x594.x0.bf_0 & 0x04) != 0 ? &fp->x6D8
                                                                              : nullptr;
      if (offset != nullptr) {
        fp->self_vel.x = offset->z * fp->facing_dir;
        fp->gr_vel = offset->z * fp->facing_dir;
      }
    }
    if ((flags & FT_MC_SCRIPT_KEEP_GOING) != 0) {
      ftAction_8007349C(gobj);
    } else if (start != 0.0f) {
      ftAction_80073354(gobj);
    } else {
      ftco_800c0408(gobj);
      ftAction_80073240(gobj);
    }
  } else {
    fp->anim_id = -1;
    std::memset(&fp->x594, 0, sizeof fp->x594);
    TKV_JObjRemoveAnimByFlags(static_cast<TKV_JObj*>(gobj->tkv_obj), 1);
    TKV_JObjRemoveAnimByFlags(fp->x8AC_animSkeleton, 1);
    fp->x3E4_fighterCmdScript.u = nullptr;
    fp->x8A4_animBlendFrames = 0.0f;
    fp->x8A8_anim_frame = 0.0f;
  }
  // 43.
  if ((old_x594 & (0x80 | 0x04)) != 0 && (fp->x594.x0.bf_0 & 0x80) == 0) {
    float limit =
        Fighter_DashLimitHook.installed() ? Fighter_DashLimitHook(fp->player_idx) : fp->co_attrs.dash_max_velocity;
    if (fp->gr_vel > limit) fp->gr_vel = limit;
    if (fp->gr_vel < -limit) fp->gr_vel = -limit;
  }
  // 44.
  fp->anim_cb = reinterpret_cast<void*>(row->anim_cb);
  fp->input_cb = reinterpret_cast<void*>(row->input_cb);
  fp->phys_cb = reinterpret_cast<void*>(row->phys_cb);
  fp->coll_cb = reinterpret_cast<void*>(row->coll_cb);
  fp->cam_cb = reinterpret_cast<void*>(row->cam_cb);
  for (void** cb : {&fp->accessory1_cb, &fp->accessory4_cb, &fp->deal_dmg_cb, &fp->shield_hit_cb, &fp->reflect_hit_cb,
                    &fp->x21CC, &fp->hitlag_cb, &fp->pre_hitlag_cb, &fp->post_hitlag_cb, &fp->take_dmg_cb,
                    &fp->death2_cb, &fp->take_dmg_2_cb, &fp->hurtbox_detect_cb, &fp->x21F8}) {
    *cb = nullptr;
  }
}

}  // namespace fighter_motion
