#include "quorl_fighter/src/tu/fighter_spawn.hpp"

#include <cstring>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/gen/motion_tables.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"
#include "quorl_types/gen/records_model.hpp"

namespace fighter_spawn {

namespace {

namespace imports = quorl_fighter::imports;

// Bytes of the fighter's flag runs: bf_2218 holds x2218..x221A, bf_221c
// x221C..x222A.
std::uint8_t& b2218(Fighter* fp, std::size_t byte) { return fp->bf_2218[byte - 0x2218]; }
std::uint8_t& b221c(Fighter* fp, std::size_t byte) { return fp->bf_221c[byte - 0x221C]; }
void clear(std::uint8_t& byte, std::uint8_t mask) { byte &= static_cast<std::uint8_t>(~mask); }
void set(std::uint8_t& byte, std::uint8_t mask) { byte |= mask; }

Fighter* fighter_of(GObj* gobj) { return static_cast<Fighter*>(gobj->user_data); }
TKV_JObj* root_of(GObj* gobj) { return static_cast<TKV_JObj*>(gobj->tkv_obj); }

void clear_reset_bits(Fighter* fp) {
  clear(b2218(fp, 0x2218), 0x10 | 0x08 | 0x02 | 0x01);  // reflecting, b4, b6, b7
  b2218(fp, 0x2219) = 0;
  b2218(fp, 0x221A) = 0;
  fp->x221B &= 0x20;                                                         // all but x221B_b2
  clear(b221c(fp, 0x221C), 0x80 | 0x40 | 0x20 | 0x10 | 0x04 | 0x02 | 0x01);  // b0-b3, b5, b6, high bit of u16_y
  clear(b221c(fp, 0x221D), 0xC0 | 0x20 | 0x02);                              // u16_y low bits, b2, b6
  clear(b221c(fp, 0x221E), 0x01);
  set(b221c(fp, 0x221E), 0x10 | 0x08);  // b3, b4
  clear(b221c(fp, 0x221F), 0x04 | 0x02);
  clear(b221c(fp, 0x2220), 0x10 | 0x08 | 0x04 | 0x02 | 0x01);
  clear(b221c(fp, 0x2221), 0x80 | 0x40 | 0x08 | 0x04 | 0x01);
  set(b221c(fp, 0x2221), 0x02);
  clear(b221c(fp, 0x2222), 0x20 | 0x01);
  clear(b221c(fp, 0x2223), 0x80 | 0x08 | 0x04 | 0x01);
  clear(b221c(fp, 0x2224), 0x40 | 0x20 | 0x10 | 0x08 | 0x04);
  std::uint8_t& x2225 = b221c(fp, 0x2225);
  clear(x2225, 0x80 | 0x08);
  set(x2225, 0x20);                                                                       // b2
  x2225 = static_cast<std::uint8_t>((x2225 & ~0x02) | ((x2225 & 0x04) != 0 ? 0x02 : 0));  // b6 := b5
  clear(b221c(fp, 0x2226), 0x20 | 0x08 | 0x04 | 0x01);
  clear(b221c(fp, 0x2227), 0x10 | 0x08 | 0x04 | 0x02);
  clear(b221c(fp, 0x2228), 0x40);
  set(b221c(fp, 0x2229), 0x08);
}

void clear_load_bits(Fighter* fp) {
  clear(b221c(fp, 0x221D), 0x10 | 0x08);                // has_prev_input, input_disabled
  clear(b221c(fp, 0x221E), 0x80 | 0x40 | 0x20 | 0x04);  // invisible, b1, b2, b5
  clear(b221c(fp, 0x221F), 0x80 | 0x40 | 0x20 | 0x10);  // b0-b2, is_sleeping
  clear(b221c(fp, 0x2220), 0xE0);
  clear(b221c(fp, 0x2221), 0x20 | 0x10);
  clear(b221c(fp, 0x2222), 0x80 | 0x40 | 0x08 | 0x04 | 0x02);
  clear(b221c(fp, 0x2223), 0x40);
  clear(b221c(fp, 0x2224), 0x80 | 0x01);
  clear(b221c(fp, 0x2225), 0x10);
  clear(b221c(fp, 0x2226), 0x80 | 0x40);
  clear(b221c(fp, 0x2227), 0x80);
  clear(b221c(fp, 0x2228), 0x20 | 0x04 | 0x02);
  clear(b221c(fp, 0x2229), 0x10 | 0x04 | 0x02 | 0x01);
  clear(b221c(fp, 0x222A), 0x80 | 0x40);
}

void put(std::uint8_t& byte, std::uint8_t mask, bool on) {
  byte = static_cast<std::uint8_t>(on ? byte | mask : byte & ~mask);
}

}  // namespace

void Fighter_UnkInitLoad_80068914(GObj* gobj, plAllocInfo* info) {
  QUORL_OVERRIDE(Fighter_UnkInitLoad_80068914, gobj, info);
  Fighter* fp = fighter_of(gobj);
  fp->kind = info->internal_id;
  fp->player_idx = info->slot;
  put(b221c(fp, 0x221F), 0x08, (info->x6 & PL_ALLOC_SECOND) != 0);  // is_sub_fighter
  StaticPlayer* slot = Player_GetPtrForSlot(fp->player_idx);
  fp->x34_scale.x = slot->model_scale;
  if (imports::ScriptGame_FighterScale.installed()) {
    fp->x34_scale.x *= imports::ScriptGame_FighterScale(fp);
  } else if (imports::Vuru_FighterScale.installed()) {
    fp->x34_scale.x *= imports::Vuru_FighterScale(fp);
  }
  fp->x61C = info->x5;
  fp->pad_port = slot->pad_port;
  fp->sub_color = static_cast<std::uint8_t>(slot->sub_color);
  put(b221c(fp, 0x2223), 0x02, (slot->flags & PL_FLAGS_IS_METAL) != 0);  // is_always_metal
  put(b221c(fp, 0x2226), 0x10, (slot->flags & 0x02) != 0);
  put(b221c(fp, 0x2226), 0x02, (slot->flags & 0x01) != 0);
  put(b221c(fp, 0x2225), 0x04, (slot->more_flags & 0x40) != 0);
  put(b221c(fp, 0x2225), 0x01, (slot->more_flags & 0x20) != 0);
  std::uint8_t& x2228 = b221c(fp, 0x2228);
  x2228 = static_cast<std::uint8_t>((x2228 & ~0x18) | ((slot->more_flags & PL_MORE_FLAGS_B6) << 3));
  put(b221c(fp, 0x2229), 0x40, (slot->flagsAE & 0x80) != 0);

  if (fp->sub_color > 4) quorl::panic("fighter:828: fighter sub color num over!");
  if (fp->sub_color != 0) {
    const auto& tint = fighter::ft_CommonData().sub_colors[fp->sub_color - 1];
    auto scaled = [&](std::uint8_t c) { return static_cast<std::uint8_t>(c * tint.a / 255); };
    fp->x610_color_rgba[0] = {scaled(tint.r), scaled(tint.g), scaled(tint.b), tint.a};
  }
  std::int32_t kind = fp->kind;
  auto in_tables = [](std::int32_t k) {
    if (k < 0 || k >= FT_KINDS) player::index_stop(FT_KINDS, static_cast<std::uint32_t>(k));
    return k;
  };
  std::int32_t costumes = imports::Fighter_CostumeCountHook.installed()
                              ? imports::Fighter_CostumeCountHook(kind)
                              : quorl_fighter::ftData_KindCostumes[in_tables(kind)].numCostumes;
  fp->costume_id = slot->costume_id < costumes ? slot->costume_id : 0;
  fp->team = slot->team;
  fp->gobj = reinterpret_cast<quorl_types::gen::TKV_GObj*>(gobj);
  fp->ft_data = static_cast<quorl_types::gen::ftData*>(imports::Fighter_KindDataHook.installed()
                                                           ? imports::Fighter_KindDataHook(kind)
                                                           : ftdata::ftData_Loaded[in_tables(kind)]);
  ftco_800d0fa0(gobj);
  fp->x2CC = nullptr;
  fp->x2D0 = nullptr;
  fp->x18 = 341;
  fp->x1C_actionStateList = reinterpret_cast<quorl_types::gen::MotionState*>(quorl_fighter::ftData_MotionStateList);
  // The hooks take the table's entry when the kind has one.
  quorl_fighter::MotionState* entry =
      kind >= 0 && kind < FT_KINDS ? quorl_fighter::ftData_KindMotionStates[kind] : nullptr;
  quorl_fighter::MotionState* own;
  if (imports::Fighter_KindMotionHook.installed()) {
    own = imports::Fighter_KindMotionHook(kind, entry);
  } else if (imports::Vuru_KindMotionStates.installed()) {
    own = imports::Vuru_KindMotionStates(kind, entry);
  } else {
    own = quorl_fighter::ftData_KindMotionStates[in_tables(kind)];
  }
  fp->x20_actionStateList = reinterpret_cast<quorl_types::gen::MotionState*>(own);
  fp->x24 = fp->ft_data != nullptr ? fp->ft_data->xC : nullptr;
  if (imports::VuruDefine_BindSpawn.installed()) imports::VuruDefine_BindSpawn(fp);
  fp->x28 = fp->ft_data != nullptr ? fp->ft_data->x10 : nullptr;
  fp->input.lstick[2] = {};
  fp->input.cstick[2] = {};
  fp->input.triggers[2] = 0.0f;
  fp->input.held_buttons[2] = 0;
  Fighter_ResetInputData_80068854(gobj);
  fp->x594 = {};
  fp->x209A = 0;
  fp->x21EC = nullptr;
  fp->x40 = 0.0f;
  fp->x60C = nullptr;
  fp->x2184 = nullptr;
  fp->x21FC_flag.byte = 1;
  fp->kravv_attrs.x2135 = -1;
  clear_load_bits(fp);
}

void Fighter_ResetInputData_80068854(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_ResetInputData_80068854, gobj);
  Fighter* fp = fighter_of(gobj);
  for (int i = 0; i < 2; ++i) {
    fp->input.lstick[i] = {};
    fp->input.cstick[i] = {};
    fp->input.triggers[i] = 0.0f;
    fp->input.held_buttons[i] = 0;
  }
  fp->input.pressed_buttons = 0;
  fp->input.released_buttons = 0;
  for (auto* timers : {&fp->active_timer, &fp->active_sticky, &fp->active_duration, &fp->activity_timer}) {
    timers->lstick.x = 0xFE;
    timers->lstick.y = 0xFE;
    timers->trigger = 0xFE;
  }
  std::uint8_t* ages[] = {&fp->x67C, &fp->x67D, &fp->x67E, &fp->x67F, &fp->x680, &fp->x681, &fp->x682,
                          &fp->x683, &fp->x684, &fp->x685, &fp->x686, &fp->x687, &fp->x688};
  for (std::uint8_t* age : ages) *age = 0xFF;
}

void Fighter_80068E64(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_80068E64, gobj);
  Fighter* fp = fighter_of(gobj);
  fp->x34_scale.z = imports::stage_grkind() == 27 ? fighter::ft_CommonData().x7E4_scaleZ : 1.0f;
}

void Fighter_UnkInitReset_80067C98(Fighter* fp) {
  QUORL_OVERRIDE(Fighter_UnkInitReset_80067C98, fp);
  fp->x8_spawnNum = fighter::spawn_counter;
  auto next = static_cast<std::uint32_t>(fighter::spawn_counter) + 1u;
  fighter::spawn_counter = static_cast<std::int32_t>(next != 0 ? next : 1u);

  StaticPlayer* slot = Player_GetPtrForSlot(fp->player_idx);
  std::uint8_t entry = slot->transformed[0];
  if (entry >= 4) player::index_stop(4, entry);
  Vec3 pos = slot->player_poses[entry];
  fp->facing_dir = slot->facing_direction;
  float offset =
      imports::Fighter_SpawnOffsetHook.installed() ? imports::Fighter_SpawnOffsetHook(fp) : fp->x40 * fp->x34_scale.x;
  pos.x = static_cast<float>(static_cast<double>(pos.x) +
                             static_cast<double>(fp->facing_dir) * static_cast<double>(offset));
  fp->cur_pos = pos;
  fp->prev_pos = pos;
  fp->facing_dir1 = fp->facing_dir;
  fp->x34_scale.y = fp->x34_scale.x;

  fp->x61D = 0xFF;
  fp->x2100 = -1;
  fp->frame_speed_mul = 1.0f;
  fp->x8A0_unk = 1.0f;
  fp->x1960_vibrateMult = 1.0f;
  fp->x100 = -1.0f;
  fp->kravv_attrs.x2138_kravvSinceHitbox = -1.0f;
  fp->dmg.x18ac_time_since_hit = -1;
  fp->dmg.x18C8 = -1;
  fp->dmg.x1908 = -1;
  for (std::int32_t* w :
       {&fp->x213C, &fp->x2144, &fp->x2148, &fp->x214C, &fp->x2150, &fp->x2154, &fp->x2158, &fp->x215C, &fp->x2160}) {
    *w = -1;
  }
  fp->dmg.x18D0 = -10;
  fp->dmg.x18c4_source_ply = 6;
  fp->x19BC_shieldDamageTaken3 = 6;
  fp->x2180 = 6;
  fp->dmg.x18F8 = 1;
  fp->wall_jump_input_timer = 0xFE;

  fp->dmg.x1830_percent = static_cast<float>(slot->staminas[entry]);
  ScriptGame_HitRulePercentClear(fp);
  float shield = fighter::ft_CommonData().x260_startShieldHealth;
  if (imports::ScriptGame_FighterMultiplier.installed())
    shield *= imports::ScriptGame_FighterMultiplier(fp->player_idx, 4);
  fp->shield_health = shield;
  ftCo_ResetCloak(fp);
  ftco_800deea8(reinterpret_cast<GObj*>(fp->gobj));
  fp->x2101_bits_0to6 = 0;

  fp->x2008 = fp->x200C = fp->x2010 = 0;
  fp->pos_delta = {};
  fp->cur_anim_frame = 0.0f;
  fp->x898_unk = 0.0f;
  fp->x1828 = 0;
  fp->x1964 = 0.0f;
  fp->x1968_jumpsUsed = 0;
  fp->x1969_walljumpUsed = 0;
  fp->hitlag_mul = 0.0f;
  fp->x2064_ledgeCooldown = 0;
  fp->xF8_playerNudgeVel = {};
  fp->x20A0_accessory = nullptr;
  fp->x2210 = {};
  fp->cmd_timer = 0.0f;
  fp->item_gobj = fp->x1978 = fp->x197C = fp->x1980 = fp->x1984_heldItemSpec = nullptr;
  fp->x1988 = fp->x198C = fp->x1990 = fp->x1994 = 0;
  fp->victim_gobj = fp->x1A5C = fp->target_item_gobj = nullptr;
  fp->x1A64 = nullptr;
  fp->x1064_thrownHitbox.x134.owner = nullptr;
  fp->unk_gobj = nullptr;
  fp->x2164 = fp->x2168 = 0;
  fp->x208C = 0;
  fp->x2090 = fp->x2092 = 0;
  fp->x2094 = nullptr;
  fp->x2098 = fp->x209C = 0;
  fp->lightshield_amount = 0.0f;
  fp->x19A0_shieldDamageTaken = 0;
  fp->x19A4 = 0;
  fp->x19A8 = nullptr;
  fp->shield_unk0 = fp->shield_unk1 = 0.0f;
  fp->ReflectAttr.x1A2C_reflectHitDirection = 0.0f;
  fp->ReflectAttr.x1A3C_damageOver = 0;
  fp->AbsorbAttr = {};
  fp->x68C_transNPos = {};
  fp->x6A4_transNOffset = {};
  fp->x6D8 = {};
  fp->lstick_angle = 0.0f;
  fp->x6C0 = {};
  fp->death1_cb = fp->death2_cb = fp->death3_cb = nullptr;
  fp->accessory2_cb = fp->accessory3_cb = nullptr;
  fp->metal_timer = fp->metal_health = 0;
  fp->x2034 = fp->x2038 = 0;
  fp->capture_timer = 0;
  fp->x1A52 = fp->x1A53 = 0;
  fp->x2140 = 0.0f;
  fp->x2170 = 0.0f;
  auto& d = fp->dmg;
  d.kb_applied = d.x18A8 = d.armor0 = d.armor1 = d.x18a0 = d.x18A4_knockbackMagnitude = 0.0f;
  d.x18C0 = d.x18CC = d.x18F0 = d.x18F4 = 0;
  d.x18fa_model_shift_frames = 0;
  d.x18FC = d.x18FD = 0;
  d.x1834 = d.x1838_percentTemp = 0.0f;
  d.x183C_applied = d.x1840 = 0;
  d.x1954 = d.x1958 = d.x195c_hitlag_frames = d.x189C_unk_num_frames = 0.0f;
  d.x1910 = d.x1914 = d.int_value = 0;
  d.x191C = 0.0f;
  d.x1924 = 0;
  d.x1928 = 0.0f;
  d.x1948 = 0;
  d.x1950 = 0;
  d.x18B8 = d.x18BC = 0.0f;
  d.x190C = nullptr;
  clear_reset_bits(fp);
  Vuru_FighterReset(fp);
}

void Fighter_ClearVelocities(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_ClearVelocities, gobj);
  Fighter* fp = fighter_of(gobj);
  fp->x74_self_accel = {};
  fp->self_vel = {};
  fp->x8c_kb_vel = {};
  fp->x98_atk_shield_kb = {};
  fp->xD4_unk_vel = {};
  fp->xE4_ground_accel_1 = fp->xE8_ground_accel_2 = fp->gr_vel = 0.0f;
  fp->xF0_ground_kb_vel = fp->xF4_ground_attacker_shield_kb_vel = 0.0f;
}

void Fighter_ResetAttackId(Fighter* fp) {
  QUORL_OVERRIDE(Fighter_ResetAttackId, fp);
  fp->x2068_attackID = 1;
  fp->x206C_attack_instance = 0;
}

void ft_80081938(GObj* gobj) {
  QUORL_OVERRIDE(ft_80081938, gobj);
  Fighter* fp = fighter_of(gobj);
  const quorl_types::gen::CollData& coll = fp->coll_data;
  Vec3 point = {coll.cur_pos.x + coll.ecb.left.x, coll.cur_pos.x + coll.ecb.right.x, fp->cur_pos.y + fp->co_attrs.x17C};
  fp->dmg.x1930.x0 = point;
  fp->dmg.x1930.xC = point;
}

void Fighter_Spawn(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_Spawn, gobj);
  Fighter* fp = fighter_of(gobj);
  Fighter_UnkInitReset_80067C98(fp);
  TKV_JObjSetTranslate(root_of(gobj), &fp->cur_pos);
  ftco_800d105c(gobj);
  ftCo_800C09B4(gobj);
  Fighter_ClearVelocities(gobj);
  ftCommon_StopSounds(fp);
  Fighter_ResetAttackId(fp);
  ftCommon_ClearAttackRecords(fp);
  ft_80081b38(gobj);
  ft_80081938(gobj);
  bool grounded = false;
  if (fp->kravv_attrs.x2135 == -1 && ft_80082A68(gobj)) grounded = (b221c(fp, 0x2229) & 0x02) == 0;
  if (grounded) {
    ftCommon_8007D6A4(fp);
  } else {
    ftCommon_8007D5D4(fp);
  }
  ftCamera_80076064(fp);
  TKV_JObjSetTranslate(root_of(gobj), &fp->cur_pos);
  Fighter_UnkApplyTransformation_8006C0F0(gobj);
  float s = imports::Fighter_ModelScaleHook.installed() ? imports::Fighter_ModelScaleHook(fp)
                                                        : fp->x34_scale.y * fp->co_attrs.model_scaling;
  TKV_JObj* root = root_of(gobj);
  if (root == nullptr) quorl::panic("jobj.h jobj");
  root->scale = {fp->x34_scale.z != 1.0f ? fp->x34_scale.z : s, s, s};
  // Setting the translation it already has marks the joint as a scale set would.
  TKV_JObjSetTranslate(root, &root->translate);
  ftCo_ClearColAnim(fp);
  ftCo_ClearSecondColAnim(fp);
  ftCo_800C8438(gobj);
  ftco_800c89a0(gobj);
  ftco_800c8fc4(gobj);
  ftcoll_8007aff8(gobj);
  ftColl_8007B0C0(gobj, 0);
  Fighter_DispatchKindRow(FT_ROW_ON_DEATH, fp->kind, gobj);
  StaticPlayer* slot = Player_GetPtrForSlot(fp->player_idx);
  ftCo_800A101C(fp, slot->cpu_type, slot->cpu_level, 0);
  ftEffect_ReleaseQueued(fp);
  ft_8007c17c(gobj);
  ft_8007c630(gobj);
}

}  // namespace fighter_spawn
