// Console bytes pin the fighter memory image: every scalar of the record
// and a first and last field of each record it holds in place against the
// bytes at their console offsets; then the rules the image adds (callbacks,
// bit-field bytes, the per-kind and per-motion blocks, clearing).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr std::uint32_t kFighterSize = 9196;

// clang-format off
constexpr FieldAt kFighter[] = {
    {"kind", 0x4, 4}, {"x8_spawnNum", 0x8, 4}, {"player_idx", 0xc, 1}, {"motion_id", 0x10, 4}, {"anim_id", 0x14, 4},
    {"x18", 0x18, 4}, {"facing_dir", 0x2c, 4}, {"facing_dir1", 0x30, 4}, {"x34_scale.x", 0x34, 4},
    {"x34_scale.y", 0x38, 4}, {"x34_scale.z", 0x3c, 4}, {"x40", 0x40, 4}, {"x44_mtx[0]", 0x44, 4},
    {"x44_mtx[1]", 0x48, 4}, {"x44_mtx[11]", 0x70, 4}, {"x74_self_accel.x", 0x74, 4}, {"x74_self_accel.y", 0x78, 4},
    {"x74_self_accel.z", 0x7c, 4}, {"self_vel.x", 0x80, 4}, {"self_vel.y", 0x84, 4}, {"self_vel.z", 0x88, 4},
    {"x8c_kb_vel.x", 0x8c, 4}, {"x8c_kb_vel.y", 0x90, 4}, {"x8c_kb_vel.z", 0x94, 4}, {"x98_atk_shield_kb.x", 0x98, 4},
    {"x98_atk_shield_kb.y", 0x9c, 4}, {"x98_atk_shield_kb.z", 0xa0, 4}, {"xA4_unk_vel.x", 0xa4, 4},
    {"xA4_unk_vel.y", 0xa8, 4}, {"xA4_unk_vel.z", 0xac, 4}, {"cur_pos.x", 0xb0, 4}, {"cur_pos.y", 0xb4, 4},
    {"cur_pos.z", 0xb8, 4}, {"prev_pos.x", 0xbc, 4}, {"prev_pos.y", 0xc0, 4}, {"prev_pos.z", 0xc4, 4},
    {"pos_delta.x", 0xc8, 4}, {"pos_delta.y", 0xcc, 4}, {"pos_delta.z", 0xd0, 4}, {"xD4_unk_vel.x", 0xd4, 4},
    {"xD4_unk_vel.y", 0xd8, 4}, {"xD4_unk_vel.z", 0xdc, 4}, {"ground_or_air", 0xe0, 4},
    {"xE4_ground_accel_1", 0xe4, 4}, {"xE8_ground_accel_2", 0xe8, 4}, {"gr_vel", 0xec, 4},
    {"xF0_ground_kb_vel", 0xf0, 4}, {"xF4_ground_attacker_shield_kb_vel", 0xf4, 4}, {"xF8_playerNudgeVel.x", 0xf8, 4},
    {"xF8_playerNudgeVel.y", 0xfc, 4}, {"x100", 0x100, 4}, {"x104", 0x104, 1}, {"x105", 0x105, 1}, {"x106", 0x106, 1},
    {"x107", 0x107, 1}, {"co_attrs.walk_accel_mul", 0x110, 4}, {"co_attrs.weight_independent_throws_mask", 0x290, 1},
    {"x294_itPickup.gr_light_offset.x", 0x294, 4}, {"x294_itPickup.air_light_offset.w", 0x2c0, 4},
    {"x2C4.x", 0x2c4, 4}, {"x2C4.y", 0x2c8, 4}, {"x2DC", 0x2dc, 4}, {"x2E0", 0x2e0, 4}, {"x2E4", 0x2e4, 4},
    {"x2E8", 0x2e8, 4}, {"x2EC", 0x2ec, 4}, {"dynamic_bone_sets[0].bone_id", 0x2f0, 4},
    {"dynamic_bone_sets[9].dyn_desc.pos.z", 0x3dc, 4}, {"dynamics_num", 0x3e0, 4},
    {"x3E4_fighterCmdScript.timer", 0x3e4, 4}, {"x3E4_fighterCmdScript.unk_x18", 0x404, 4},
    {"x408.x0_timer", 0x408, 4}, {"x408.bf_7c", 0x484, 1}, {"x488.x0_timer", 0x488, 4}, {"x488.bf_7c", 0x504, 1},
    {"x508.x0_timer", 0x508, 4}, {"x508.bf_7c", 0x584, 1}, {"x58C", 0x58c, 4}, {"x594.x0.bf_0", 0x594, 1},
    {"x594.x0.x596_bits[0]", 0x596, 1}, {"x594.x0.x596_bits[1]", 0x597, 1}, {"x5A4", 0x5a4, 4}, {"x5A8", 0x5a8, 4},
    {"x5AC.model_num", 0x5ac, 4}, {"x5AC.cleared[4]", 0x5b4, 1}, {"tobj_list.n_costume_tobjs", 0x5cc, 4},
    {"dobj_list.count", 0x5ec, 4}, {"x5F4_arr[0].prev", 0x5f4, 1}, {"x5F4_arr[11].idx", 0x60b, 1},
    {"x610_color_rgba[0].r", 0x610, 1}, {"x610_color_rgba[1].a", 0x617, 1}, {"pad_port", 0x618, 1},
    {"costume_id", 0x619, 1}, {"sub_color", 0x61a, 1}, {"team", 0x61b, 1}, {"x61C", 0x61c, 1}, {"x61D", 0x61d, 1},
    {"filler_x61E[0]", 0x61e, 1}, {"filler_x61E[1]", 0x61f, 1}, {"input.lstick[0].x", 0x620, 4},
    {"input.released_buttons", 0x66c, 4}, {"active_timer.lstick.x", 0x670, 1}, {"active_timer.lstick.y", 0x671, 1},
    {"active_timer.trigger", 0x672, 1}, {"active_sticky.lstick.x", 0x673, 1}, {"active_sticky.lstick.y", 0x674, 1},
    {"active_sticky.trigger", 0x675, 1}, {"active_duration.lstick.x", 0x676, 1},
    {"active_duration.lstick.y", 0x677, 1}, {"active_duration.trigger", 0x678, 1},
    {"activity_timer.lstick.x", 0x679, 1}, {"activity_timer.lstick.y", 0x67a, 1},
    {"activity_timer.trigger", 0x67b, 1}, {"x67C", 0x67c, 1}, {"x67D", 0x67d, 1}, {"x67E", 0x67e, 1},
    {"x67F", 0x67f, 1}, {"x680", 0x680, 1}, {"x681", 0x681, 1}, {"x682", 0x682, 1}, {"x683", 0x683, 1},
    {"x684", 0x684, 1}, {"x685", 0x685, 1}, {"x686", 0x686, 1}, {"x687", 0x687, 1}, {"x688", 0x688, 1},
    {"x689", 0x689, 1}, {"x68A", 0x68a, 1}, {"x68B", 0x68b, 1}, {"x68C_transNPos.x", 0x68c, 4},
    {"x68C_transNPos.y", 0x690, 4}, {"x68C_transNPos.z", 0x694, 4}, {"x698.x", 0x698, 4}, {"x698.y", 0x69c, 4},
    {"x698.z", 0x6a0, 4}, {"x6A4_transNOffset.x", 0x6a4, 4}, {"x6A4_transNOffset.y", 0x6a8, 4},
    {"x6A4_transNOffset.z", 0x6ac, 4}, {"x6B0.x", 0x6b0, 4}, {"x6B0.y", 0x6b4, 4}, {"x6B0.z", 0x6b8, 4},
    {"lstick_angle", 0x6bc, 4}, {"x6C0.x", 0x6c0, 4}, {"x6C0.y", 0x6c4, 4}, {"x6C0.z", 0x6c8, 4},
    {"x6CC.x", 0x6cc, 4}, {"x6CC.y", 0x6d0, 4}, {"x6CC.z", 0x6d4, 4}, {"x6D8.x", 0x6d8, 4}, {"x6D8.y", 0x6dc, 4},
    {"x6D8.z", 0x6e0, 4}, {"x6E4.x", 0x6e4, 4}, {"x6E4.y", 0x6e8, 4}, {"x6E4.z", 0x6ec, 4},
    {"coll_data.cur_pos.x", 0x6f4, 4}, {"coll_data.ceiling.normal.z", 0x888, 4}, {"ecb_lock", 0x88c, 4},
    {"cur_anim_frame", 0x894, 4}, {"x898_unk", 0x898, 4}, {"frame_speed_mul", 0x89c, 4}, {"x8A0_unk", 0x8a0, 4},
    {"x8A4_animBlendFrames", 0x8a4, 4}, {"x8A8_anim_frame", 0x8a8, 4}, {"x8B0[0].x0", 0x8b0, 4},
    {"x8B0[4].x11", 0x911, 1}, {"x914[0].state", 0x914, 4}, {"x914[3].victims_2[11].x4", 0xdec, 4},
    {"xDF4[0].state", 0xdf4, 4}, {"xDF4[1].victims_2[11].x4", 0x105c, 4}, {"x1064_thrownHitbox.state", 0x1064, 4},
    {"x1064_thrownHitbox.victims_2[11].x4", 0x1194, 4}, {"x119C_teamUnk", 0x119c, 1}, {"grabber_unk1", 0x119d, 1},
    {"hurt_capsules_len", 0x119e, 1}, {"x119F", 0x119f, 1}, {"hurt_capsules[0].capsule.state", 0x11a0, 4},
    {"hurt_capsules[14].is_grabbable", 0x1610, 4}, {"x1614[0].x0", 0x1614, 4}, {"x1614[1].x20.z", 0x1668, 4},
    {"x166C", 0x166c, 1}, {"x1670[0].v1.x", 0x1670, 4}, {"x1670[0].x24", 0x1694, 4}, {"filler_x1674[0]", 0x1698, 1},
    {"filler_x1674[1]", 0x1699, 1}, {"filler_x1674[399]", 0x1827, 1}, {"x1828", 0x1828, 4},
    {"dmg.x182c_behavior", 0x182c, 4}, {"dmg.x195c_hitlag_frames", 0x195c, 4}, {"x1960_vibrateMult", 0x1960, 4},
    {"x1964", 0x1964, 4}, {"x1968_jumpsUsed", 0x1968, 1}, {"x1969_walljumpUsed", 0x1969, 1},
    {"hitlag_mul", 0x196c, 4}, {"unk_msid", 0x1970, 4}, {"x1988", 0x1988, 4}, {"x198C", 0x198c, 4},
    {"x1990", 0x1990, 4}, {"x1994", 0x1994, 4}, {"shield_health", 0x1998, 4}, {"lightshield_amount", 0x199c, 4},
    {"x19A0_shieldDamageTaken", 0x19a0, 4}, {"x19A4", 0x19a4, 4}, {"specialn_facing_dir", 0x19ac, 4},
    {"x19B0", 0x19b0, 4}, {"shield_unk0", 0x19b4, 4}, {"shield_unk1", 0x19b8, 4},
    {"x19BC_shieldDamageTaken3", 0x19bc, 4}, {"shield_hit.bf_4", 0x19c4, 1}, {"shield_hit.size", 0x19e0, 4},
    {"reflect_hit.bf_4", 0x19e8, 1}, {"reflect_hit.size", 0x1a04, 4}, {"absorb_hit.bf_4", 0x1a0c, 1},
    {"absorb_hit.size", 0x1a28, 4}, {"ReflectAttr.x1A2C_reflectHitDirection", 0x1a2c, 4},
    {"ReflectAttr.x1A3C_damageOver", 0x1a3c, 4}, {"AbsorbAttr.x1A40_absorbHitDirection", 0x1a40, 4},
    {"AbsorbAttr.x1A44_damageTaken", 0x1a44, 4}, {"AbsorbAttr.x1A48_hitsTaken", 0x1a48, 4}, {"grab_timer", 0x1a4c, 4},
    {"x1A50", 0x1a50, 1}, {"x1A51", 0x1a51, 1}, {"x1A52", 0x1a52, 1}, {"x1A53", 0x1a53, 1}, {"x1A54", 0x1a54, 4},
    {"x1A68", 0x1a68, 2}, {"x1A6A", 0x1a6a, 2}, {"x1A6C", 0x1a6c, 4}, {"x1A70.x", 0x1a70, 4}, {"x1A70.y", 0x1a74, 4},
    {"x1A70.z", 0x1a78, 4}, {"x1A7C.x", 0x1a7c, 4}, {"x1A7C.y", 0x1a80, 4}, {"x1A7C.z", 0x1a84, 4},
    {"cpu.buttons", 0x1a88, 4}, {"cpu.half_height", 0x2000, 4}, {"x2004", 0x2004, 4}, {"x2008", 0x2008, 4},
    {"x200C", 0x200c, 4}, {"x2010", 0x2010, 4}, {"x2014", 0x2014, 4}, {"x2018", 0x2018, 4}, {"x201C", 0x201c, 4},
    {"x2020", 0x2020, 1}, {"x2021", 0x2021, 1}, {"x2022", 0x2022, 1}, {"x2024", 0x2024, 4},
    {"metal_timer", 0x2028, 4}, {"metal_health", 0x202c, 4}, {"x2030", 0x2030, 4}, {"x2034", 0x2034, 4},
    {"x2038", 0x2038, 4}, {"x203C.count", 0x203c, 4}, {"filler_x2044[0]", 0x2044, 1}, {"filler_x2044[1]", 0x2045, 1},
    {"filler_x2044[31]", 0x2063, 1}, {"x2064_ledgeCooldown", 0x2064, 4}, {"x2068_attackID", 0x2068, 4},
    {"x206C_attack_instance", 0x206c, 2}, {"x206E", 0x206e, 2}, {"x2070.x0.x2070", 0x2070, 1},
    {"x2070.x0.bf_1", 0x2071, 1}, {"x2070.x0.bf_2", 0x2072, 1}, {"x2070.x0.x2073", 0x2073, 1},
    {"x2074.x2074_vec.x", 0x2074, 4}, {"x2074.x2088", 0x2088, 2}, {"x208C", 0x208c, 4}, {"x2090", 0x2090, 2},
    {"x2092", 0x2092, 2}, {"x2098", 0x2098, 2}, {"x209A", 0x209a, 2}, {"x209C", 0x209c, 2}, {"x20A4.bf_0", 0x20a4, 1},
    {"x20B0[0].x0.x", 0x20b0, 4}, {"x20B0[2].xC.z", 0x20f4, 4}, {"x20F8", 0x20f8, 4}, {"x20FC", 0x20fc, 4},
    {"x2100", 0x2100, 1}, {"bf_2101", 0x2101, 1}, {"x2102", 0x2102, 1}, {"x2103", 0x2103, 1}, {"x2104", 0x2104, 4},
    {"capture_timer", 0x2108, 4}, {"wall_jump_input_timer", 0x210c, 1}, {"filler_x210C[0]", 0x210d, 1},
    {"filler_x210C[1]", 0x210e, 1}, {"filler_x210C[2]", 0x210f, 1}, {"x2110_walljumpWallSide", 0x2110, 4},
    {"kravv_attrs.state", 0x2114, 4}, {"kravv_attrs.x2138_kravvSinceHitbox", 0x2138, 4}, {"x213C", 0x213c, 4},
    {"x2140", 0x2140, 4}, {"x2144", 0x2144, 4}, {"x2148", 0x2148, 4}, {"x214C", 0x214c, 4}, {"x2150", 0x2150, 4},
    {"x2154", 0x2154, 4}, {"x2158", 0x2158, 4}, {"x215C", 0x215c, 4}, {"x2160", 0x2160, 4}, {"x2164", 0x2164, 4},
    {"x2168", 0x2168, 4}, {"unk_grab_val", 0x216c, 4}, {"x2170", 0x2170, 4}, {"x2174.x", 0x2174, 4},
    {"x2174.y", 0x2178, 4}, {"x2174.z", 0x217c, 4}, {"x2180", 0x2180, 4}, {"x2188.x", 0x2188, 4},
    {"x2188.y", 0x218c, 4}, {"x21FC_flag.byte", 0x21fc, 1}, {"filler_x21FC[0]", 0x21fd, 1},
    {"filler_x21FC[1]", 0x21fe, 1}, {"filler_x21FC[2]", 0x21ff, 1}, {"cmd_vars[0]", 0x2200, 4},
    {"cmd_vars[1]", 0x2204, 4}, {"cmd_vars[2]", 0x2208, 4}, {"cmd_vars[3]", 0x220c, 4},
    {"x2210.throw_flags", 0x2210, 4}, {"cmd_timer", 0x2214, 4}, {"bf_2218[0]", 0x2218, 1}, {"bf_2218[1]", 0x2219, 1},
    {"bf_2218[2]", 0x221a, 1}, {"x221B", 0x221b, 1}, {"bf_221c[0]", 0x221c, 1}, {"bf_221c[1]", 0x221d, 1}, {"bf_221c[2]", 0x221e, 1},
    {"bf_221c[3]", 0x221f, 1}, {"bf_221c[4]", 0x2220, 1}, {"bf_221c[5]", 0x2221, 1}, {"bf_221c[6]", 0x2222, 1},
    {"bf_221c[7]", 0x2223, 1}, {"bf_221c[8]", 0x2224, 1}, {"bf_221c[9]", 0x2225, 1}, {"bf_221c[10]", 0x2226, 1},
    {"bf_221c[11]", 0x2227, 1}, {"bf_221c[12]", 0x2228, 1}, {"bf_221c[13]", 0x2229, 1}, {"bf_221c[14]", 0x222a, 1},
    {"u.qf.during_specials_start", 0x222c, 4}, {"u.qf.during_specials", 0x2230, 4}, {"u._[8]", 0x2234, 1}, {"u._[247]", 0x2323, 1}, {"bury_grkind", 0x2324, 4},
    {"bury_timer_1", 0x2328, 4}, {"bury_timer_2", 0x232c, 4}, {"x2330.x", 0x2330, 4}, {"x2330.y", 0x2334, 4},
    {"x2338.x", 0x2338, 4}, {"x2338.y", 0x233c, 4}, {"mv._[0]", 0x2340, 1}, {"mv._[1]", 0x2341, 1},
    {"mv._[171]", 0x23eb, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kCommandInfo[] = {
    {"timer", 0x0, 4}, {"frame_count", 0x4, 4}, {"loop_count", 0xc, 4}, {"loop_count_dup", 0x1c, 4},
    {"unk_x18", 0x20, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kBoneDynamicsDesc[] = {
    {"bone_id", 0x0, 4}, {"dyn_desc.count", 0x8, 4}, {"dyn_desc.pos.x", 0xc, 4}, {"dyn_desc.pos.y", 0x10, 4},
    {"dyn_desc.pos.z", 0x14, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kCostumeTObjList[] = {
    {"n_costume_tobjs", 0x0, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kDObjList[] = {
    {"count", 0x0, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFighterX8B0[] = {
    {"x0", 0x0, 4}, {"x4", 0x4, 4}, {"x8", 0x8, 4}, {"xC", 0xc, 4}, {"x10", 0x10, 1}, {"x11", 0x11, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFighterHurtCapsule[] = {
    {"capsule.state", 0x0, 4}, {"capsule.bone_idx", 0x40, 4}, {"height", 0x44, 4}, {"is_grabbable", 0x48, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kHitResult[] = {
    {"bf_4", 0x4, 1}, {"pos.x", 0x8, 4}, {"pos.y", 0xc, 4}, {"pos.z", 0x10, 4}, {"offset.x", 0x14, 4},
    {"offset.y", 0x18, 4}, {"offset.z", 0x1c, 4}, {"size", 0x20, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kReflectAttr[] = {
    {"x1A2C_reflectHitDirection", 0x0, 4}, {"x1A30_maxDamage", 0x4, 4}, {"x1A34_damageMul", 0x8, 4},
    {"x1A38_speedMul", 0xc, 4}, {"x1A3C_damageOver", 0x10, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kAbsorbAttr[] = {
    {"x1A40_absorbHitDirection", 0x0, 4}, {"x1A44_damageTaken", 0x4, 4}, {"x1A48_hitsTaken", 0x8, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kStruct2074[] = {
    {"x2074_vec.x", 0x0, 4}, {"x2074_vec.y", 0x4, 4}, {"x207C.x", 0x8, 4}, {"x207C.y", 0xc, 4},
    {"x10.x2084", 0x10, 4}, {"x2088", 0x14, 2},
};
// clang-format on
// clang-format off
constexpr FieldAt kLbShadow[] = {
    {"bf_0", 0x0, 1},
};
// clang-format on

TEST(FighterImage, EveryScalarAtItsOffset) {
  // clang-format off
  const Block blocks[] = {
      {"Fighter", get_record<Fighter>, kFighter},
      {"CommandInfo", get_record<CommandInfo>, kCommandInfo},
      {"BoneDynamicsDesc", get_record<BoneDynamicsDesc>, kBoneDynamicsDesc},
      {"CostumeTObjList", get_record<CostumeTObjList>, kCostumeTObjList},
      {"DObjList", get_record<DObjList>, kDObjList},
      {"Fighter_x8B0_t", get_record<Fighter_x8B0_t>, kFighterX8B0},
      {"FighterHurtCapsule", get_record<FighterHurtCapsule>, kFighterHurtCapsule},
      {"HitResult", get_record<HitResult>, kHitResult},
      {"Fighter_ReflectAttr", get_record<Fighter_ReflectAttr>, kReflectAttr},
      {"Fighter_AbsorbAttr", get_record<Fighter_AbsorbAttr>, kAbsorbAttr},
      {"Struct2074", get_record<Struct2074>, kStruct2074},
      {"LbShadow", get_record<LbShadow>, kLbShadow},
  };
  // clang-format on
  expect_blocks(blocks);
}

TEST(FighterImage, ReferencesReachTheirRecords) {
  // Two fighters at 0 and 0x2400 that share their data; targets from 0x4800.
  constexpr std::uint32_t b = 0x2400, t = 0x4800;
  Bytes img(t + 0x400, 0);
  std::vector<std::uint32_t> relocs;
  for (std::uint32_t at : {0u, b}) {
    ptr(img, relocs, at + 0x0000, t);         // gobj
    ptr(img, relocs, at + 0x010C, t + 0x40);  // ft_data
  }
  ptr(img, relocs, 0x0028, t + 0xA0);  // x28: a byte pair
  img[t + 0xA0] = 0x12;
  img[t + 0xA1] = 0x34;
  ptr(img, relocs, 0x02CC, t + 0xA4);   // x2CC
  ptr(img, relocs, 0x02D4, t + 0x200);  // dat_attrs: untyped
  ptr(img, relocs, 0x02F0 + 24 * 3 + 4,
      t + 0x118);  // dynamic_bone_sets[3].dyn_desc.data
  ptr(img, relocs, 0x03E4 + 0x08,
      t + 0x1B0);  // the command word behind x3E4's union
  put32(img, t + 0x1B0, 0xCAFEF00D);
  ptr(img, relocs, 0x03E4 + 0x14, t + 0x1B4);  // event_return[1]
  ptr(img, relocs, 0x05CC + 0x04, t + 0x1B8);  // tobj_list.x5D0
  put16(img, t + 0x1B8, 0xBEEF);
  ptr(img, relocs, 0x05EC + 0x04, t + 0x1BC);  // dobj_list.data: a cell
  ptr(img, relocs, t + 0x1BC, t + 0x1C0);
  put32(img, 0x05A4, 0xFFFFFFFF);  // x5A4: a console address, widened

  Decoder d(img, relocs);
  d.set_in_place_base(img.data());
  Fighter *f = cached_record<Fighter>(d, 0);
  Fighter *g = cached_record<Fighter>(d, b);
  Finished done = finish(std::move(d));
  EXPECT_TRUE(done.issues.empty()) << done.issues.front();

  EXPECT_EQ(done.registry.name_of(f->gobj), "quorl_types::gen::TKV_GObj");
  ASSERT_NE(f->ft_data, nullptr);
  EXPECT_EQ(f->ft_data, g->ft_data);
  EXPECT_EQ(entries_of(done.registry, "quorl_types::gen::ftData"), 1u);
  ASSERT_NE(f->x28, nullptr);
  EXPECT_EQ((*f->x28)[0], 0x12);
  EXPECT_EQ((*f->x28)[1], 0x34);
  EXPECT_EQ(done.registry.name_of(f->x2CC), "quorl_types::gen::_ftHurnokAttributes");
  EXPECT_EQ(f->dat_attrs, img.data() + t + 0x200);
  EXPECT_EQ(f->dat_attrs_backup, nullptr);
  EXPECT_EQ(done.registry.name_of(f->dynamic_bone_sets[3].dyn_desc.data), "quorl_types::gen::DynamicsData");
  EXPECT_EQ(f->dynamic_bone_sets[2].dyn_desc.data, nullptr);
  ASSERT_NE(f->x3E4_fighterCmdScript.ptr, nullptr);
  EXPECT_EQ(*f->x3E4_fighterCmdScript.ptr, 0xCAFEF00Du);
  EXPECT_EQ(done.registry.name_of(f->x3E4_fighterCmdScript.event_return[1]), "quorl_types::gen::CmdUnion");
  ASSERT_NE(f->tobj_list.x5D0, nullptr);
  EXPECT_EQ(*f->tobj_list.x5D0, 0xBEEF);
  ASSERT_NE(f->dobj_list.data, nullptr);
  EXPECT_EQ(done.registry.name_of(*f->dobj_list.data), "quorl_types::gen::TKV_DObj");
  EXPECT_EQ(f->x5A4, std::uintptr_t(4294967295u));
}

TEST(FighterImage, ZeroImageDecodesToZeros) {
  auto [f, done] = decode_one<Fighter>(Bytes(kFighterSize, 0));
  EXPECT_TRUE(done.issues.empty()) << done.issues.front();
  EXPECT_TRUE(all_zero(f, sizeof(Fighter)));
}

TEST(FighterImage, CallbackWordsAreReportedAndLeftEmpty) {
  Bytes img(kFighterSize, 0);
  const std::vector<std::string> want = put_callbacks(img, "Fighter", 0, 0x2190, 0x21F8, 0x80100000u);
  auto [f, done] = decode_one<Fighter>(img);
  EXPECT_EQ(want.size(), 27u);
  EXPECT_EQ(done.issues, want);
  EXPECT_EQ(f->grab_cb, nullptr);
  EXPECT_EQ(f->anim_cb, nullptr);
  EXPECT_EQ(f->x21F8, nullptr);
}

TEST(FighterImage, BitFieldBytesStayInConsoleOrder) {
  Bytes img(kFighterSize, 0);
  img[0x2101] = 0x03;  // the low bit of x2101_bits_0to6 and x2101_bits_8
  img[0x2219] = 0x81;
  img[0x221B] = 0x04;  // x221B_b5
  img[0x221C] = 0x40;  // x221C_b1 is the mask 0x4000 of the 16-bit unit
  img[0x221D] = 0x00;
  img[0x222A] = 0x18;  // x222A_b3
  auto [f, done] = decode_one<Fighter>(img);
  EXPECT_EQ(f->bf_2101, 0x03);
  EXPECT_EQ(f->x2101_bits_0to6, 1);
  EXPECT_EQ(f->x2101_bits_8, 1);
  EXPECT_EQ(f->bf_2218[1], 0x81);
  EXPECT_EQ(f->x221B, 0x04);
  EXPECT_EQ(f->x221B_b5, 1);
  EXPECT_EQ(f->x221B_b0, 0);
  EXPECT_EQ(f->bf_221c[0], 0x40);
  EXPECT_EQ(f->bf_221c[1], 0x00);
  EXPECT_EQ(f->bf_221c[14], 0x18);
}

TEST(FighterImage, KindVariablesAreTwoWordsThenBytes) {
  Bytes img(kFighterSize, 0);
  const std::uint8_t head[10] = {0, 0, 0, 1, 0, 0, 0, 2, 0xAA, 0xBB};
  std::memcpy(&img[0x222C], head, sizeof head);
  img[0x2323] = 0xCC;  // the union's last byte
  img[0x2340] = 0xDD;  // mv: console bytes as they stand
  img[0x23EB] = 0xEE;
  auto [f, done] = decode_one<Fighter>(img);
  EXPECT_EQ(f->u.qf.during_specials_start, 1u);
  EXPECT_EQ(f->u.qf.during_specials, 2u);
  EXPECT_EQ(f->u._[8], 0xAA);
  EXPECT_EQ(f->u._[9], 0xBB);
  EXPECT_EQ(f->u._[247], 0xCC);
  EXPECT_EQ(f->mv._[0], 0xDD);
  EXPECT_EQ(f->mv._[171], 0xEE);
}

TEST(FighterImage, UnreadBytesChangeNothing) {
  // Byte 1 of x594 and the console padding.
  std::vector<Unread> bytes;
  for (std::uint32_t at : {0x595u, 0x0Du, 0x166Du, 0x196Au, 0x2023u, 0x209Eu, 0x222Bu})
    bytes.push_back({"Fighter", get_record<Fighter>, at, at});
  expect_unread(bytes, Background::zeros);
}

TEST(FighterImage, OneByteShortLosesOnlyTheLastByte) {
  Bytes img(kFighterSize - 1, 0);
  img[0x23EA] = 0x77;
  auto [f, done] = decode_one<Fighter>(img);
  EXPECT_EQ(f->mv._[170], 0x77);
  EXPECT_EQ(f->mv._[171], 0);
  EXPECT_EQ(done.issues,
            (std::vector<std::string>{"read of 1 bytes at 0x23eb past the data block (in Fighter @ 0x0)"}));
}

TEST(FighterImage, DecodingByValueClearsTheRecord) {
  // The dump tools decode into a record of their own that may hold the
  // last frame's fighter.
  const std::unique_ptr<Fighter> f = decode_by_value<Fighter>(Bytes(kFighterSize, 0), 0xFF);
  EXPECT_TRUE(all_zero(f.get(), sizeof(Fighter)));
}

}  // namespace
