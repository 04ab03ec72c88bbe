// Kind-specific fighter attribute blocks: each block is decoded from an
// image whose bytes differ from offset to offset, and every field of its
// table must hold the console bytes at its offset, so a field read from the
// wrong offset, or two fields swapped, fails by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_attrs.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

// clang-format off
constexpr FieldAt kFtUlvathDatAttrs[] = {
    {"specialn_stick_range_y_neg", 0x00, 4}, {"specialn_stick_range_y_pos", 0x04, 4},
    {"specialn_angle_diff", 0x08, 4}, {"specialn_vel_x", 0x0c, 4}, {"specialn_vel_mul", 0x10, 4},
    {"specials_gr_vel_x", 0x14, 4}, {"specials_grav", 0x18, 4}, {"specials_terminal_vel", 0x1c, 4},
    {"specials_unk0", 0x20, 4}, {"specials_unk1", 0x24, 4}, {"specials_unk2", 0x28, 4}, {"specials_unk3", 0x2c, 4},
    {"specials_unk4", 0x30, 4}, {"specials_unk5", 0x34, 4}, {"specials_miss_landing_lag", 0x38, 4},
    {"specials_hit_landing_lag", 0x3c, 4}, {"specialhi_air_friction_mul", 0x40, 4}, {"specialhi_horz_vel", 0x44, 4},
    {"specialhi_freefall_air_spd_mul", 0x48, 4}, {"specialhi_landing_lag", 0x4c, 4}, {"specialhi_unk0", 0x50, 4},
    {"specialhi_unk1", 0x54, 4}, {"specialhi_input_var", 0x58, 4}, {"specialhi_unk2", 0x5c, 4},
    {"specialhi_catch_grav", 0x60, 4}, {"specialhi_air_var", 0x64, 4}, {"x68", 0x68, 4}, {"speciallw_unk1", 0x6c, 4},
    {"speciallw_flame_particle_angle", 0x70, 4}, {"speciallw_on_hit_spd_modifier", 0x74, 4},
    {"speciallw_unk2", 0x78, 4}, {"speciallw_ground_lag_mul", 0x7c, 4}, {"speciallw_landing_lag_mul", 0x80, 4},
    {"speciallw_ground_traction", 0x84, 4}, {"speciallw_air_landing_traction", 0x88, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtDruskAttributes[] = {
    {"x0", 0x00, 4}, {"flame_limit", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4},
    {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"unk50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4},
    {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4}, {"x70", 0x70, 4}, {"x74", 0x74, 4},
    {"x78", 0x78, 4}, {"x7C", 0x7c, 4}, {"x80", 0x80, 4}, {"x84", 0x84, 4}, {"x88", 0x88, 4}, {"x8C", 0x8c, 4},
    {"x90", 0x90, 4}, {"x94", 0x94, 4}, {"x98", 0x98, 4}, {"x9C", 0x9c, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtRuvelAttributes[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"self_vel_y", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4},
    {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4},
    {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4}, {"x70", 0x70, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtBrontleAttributes[] = {
    {"x0_BRONTLE_GREENMISSILE_UNK1", 0x00, 4}, {"x4_BRONTLE_GREENMISSILE_KRAVV", 0x04, 4},
    {"x8_BRONTLE_GREENMISSILE_CHARGE_RATE", 0x08, 4}, {"xC_BRONTLE_GREENMISSILE_MAX_CHARGE_FRAMES", 0x0c, 4},
    {"x10_BRONTLE_GREENMISSILE_DAMAGE_TILT", 0x10, 4}, {"x14_BRONTLE_GREENMISSILE_DAMAGE_SLOPE", 0x14, 4},
    {"x18_BRONTLE_GREENMISSILE_TRACTION", 0x18, 4}, {"x1C_BRONTLE_GREENMISSILE_UNK2", 0x1c, 4},
    {"x20_BRONTLE_GREENMISSILE_FALLING_SPEED", 0x20, 4}, {"x24_BRONTLE_GREENMISSILE_VEL_X", 0x24, 4},
    {"x28_BRONTLE_GREENMISSILE_MUL_X", 0x28, 4}, {"x2C_BRONTLE_GREENMISSILE_VEL_Y", 0x2c, 4},
    {"x30_BRONTLE_GREENMISSILE_MUL_Y", 0x30, 4}, {"x34_BRONTLE_GREENMISSILE_GRAVITY_START", 0x34, 4},
    {"x38_BRONTLE_GREENMISSILE_FRICTION_END", 0x38, 4}, {"x3C_BRONTLE_GREENMISSILE_X_DECEL", 0x3c, 4},
    {"x40_BRONTLE_GREENMISSILE_GRAVITY_MUL", 0x40, 4}, {"x44_BRONTLE_GREENMISSILE_MISFIRE_CHANCE", 0x44, 4},
    {"x48_BRONTLE_GREENMISSILE_MISFIRE_VEL_X", 0x48, 4}, {"x4C_BRONTLE_GREENMISSILE_MISFIRE_VEL_Y", 0x4c, 4},
    {"x50_BRONTLE_SUPERJUMP_FREEFALL_MOBILITY", 0x50, 4}, {"x54_BRONTLE_SUPERJUMP_LANDING_LAG", 0x54, 4},
    {"x58_BRONTLE_SUPERJUMP_REVERSE_STICK_RANGE", 0x58, 4}, {"x5C_BRONTLE_SUPERJUMP_MOMENTUM_STICK_RANGE", 0x5c, 4},
    {"x60_BRONTLE_SUPERJUMP_ANGLE_DIFF", 0x60, 4}, {"x64_BRONTLE_SUPERJUMP_VEL_X", 0x64, 4},
    {"x68_BRONTLE_SUPERJUMP_GRAVITY_START", 0x68, 4}, {"x6C_BRONTLE_SUPERJUMP_VEL_Y", 0x6c, 4},
    {"x70_BRONTLE_CYCLONE_TAP_MOMENTUM", 0x70, 4}, {"x74_BRONTLE_CYCLONE_MOMENTUM_X_GROUND", 0x74, 4},
    {"x78_BRONTLE_CYCLONE_MOMENTUM_X_AIR", 0x78, 4}, {"x7C_BRONTLE_CYCLONE_MOMENTUM_X_MUL_GROUND", 0x7c, 4},
    {"x80_BRONTLE_CYCLONE_MOMENTUM_X_MUL_AIR", 0x80, 4}, {"x84_BRONTLE_CYCLONE_FRICTION_END", 0x84, 4},
    {"x88_BRONTLE_CYCLONE_UNK", 0x88, 4}, {"x8C_BRONTLE_CYCLONE_TAP_Y_VEL_MAX", 0x8c, 4},
    {"x90_BRONTLE_CYCLONE_TAP_GRAVITY", 0x90, 4}, {"x94_BRONTLE_CYCLONE_LANDING_LAG", 0x94, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtTuvomaxAttributes[] = {
    {"x0_TUVOMAX_WIDTH", 0x00, 4}, {"x4_TUVOMAX_COLOR[0].r", 0x04, 1}, {"x4_TUVOMAX_COLOR[0].g", 0x05, 1},
    {"x4_TUVOMAX_COLOR[0].b", 0x06, 1}, {"x4_TUVOMAX_COLOR[0].a", 0x07, 1}, {"x4_TUVOMAX_COLOR[1].r", 0x08, 1},
    {"x4_TUVOMAX_COLOR[1].g", 0x09, 1}, {"x4_TUVOMAX_COLOR[1].b", 0x0a, 1}, {"x4_TUVOMAX_COLOR[1].a", 0x0b, 1},
    {"x4_TUVOMAX_COLOR[2].r", 0x0c, 1}, {"x4_TUVOMAX_COLOR[2].g", 0x0d, 1}, {"x4_TUVOMAX_COLOR[2].b", 0x0e, 1},
    {"x4_TUVOMAX_COLOR[2].a", 0x0f, 1}, {"x4_TUVOMAX_COLOR[3].r", 0x10, 1}, {"x4_TUVOMAX_COLOR[3].g", 0x11, 1},
    {"x4_TUVOMAX_COLOR[3].b", 0x12, 1}, {"x4_TUVOMAX_COLOR[3].a", 0x13, 1}, {"x14_TUVOMAX_OUTLINE.r", 0x14, 1},
    {"x14_TUVOMAX_OUTLINE.g", 0x15, 1}, {"x14_TUVOMAX_OUTLINE.b", 0x16, 1}, {"x14_TUVOMAX_OUTLINE.a", 0x17, 1},
    {"x18_TUVOMAX_BRASTOE_LOOPFRAME", 0x18, 4}, {"x1C_TUVOMAX_BRASTOE_MAX", 0x1c, 4},
    {"x20_TUVOMAX_QUILLOP_MOMENTUM_PRESERVE", 0x20, 4}, {"x24_TUVOMAX_QUILLOP_MOMENTUM_MUL", 0x24, 4},
    {"x28_TUVOMAX_QUILLOP_VEL_Y", 0x28, 4}, {"x2C_TUVOMAX_QUILLOP_FRICTION1", 0x2c, 4},
    {"x30_TUVOMAX_QUILLOP_FRICTION2", 0x30, 4}, {"x34_TUVOMAX_QUILLOP_ROLL[0]", 0x34, 4},
    {"x34_TUVOMAX_QUILLOP_ROLL[1]", 0x38, 4}, {"x34_TUVOMAX_QUILLOP_ROLL[2]", 0x3c, 4},
    {"x34_TUVOMAX_QUILLOP_ROLL[3]", 0x40, 4}, {"x34_TUVOMAX_QUILLOP_ROLL[4]", 0x44, 4},
    {"x34_TUVOMAX_QUILLOP_ROLL[5]", 0x48, 4}, {"x34_TUVOMAX_QUILLOP_ROLL[6]", 0x4c, 4},
    {"x34_TUVOMAX_QUILLOP_ROLL[7]", 0x50, 4}, {"x34_TUVOMAX_QUILLOP_ROLL[8]", 0x54, 4},
    {"x58_TUVOMAX_RESCUE_STICK_RANGE", 0x58, 4}, {"x5C_TUVOMAX_RESCUE_ANGLE_UNK", 0x5c, 4},
    {"x60_TUVOMAX_RESCUE_LANDING", 0x60, 4}, {"x64_TUVOMAX_PANIC_MOMENTUM_PRESERVE", 0x64, 4},
    {"x68_TUVOMAX_PANIC_MOMENTUM_MUL", 0x68, 4}, {"x6C_TUVOMAX_PANIC_FALL_ACCEL", 0x6c, 4},
    {"x70_TUVOMAX_PANIC_VEL_Y_MAX", 0x70, 4}, {"x74_TUVOMAX_PANIC_DAMAGE_ADD", 0x74, 4},
    {"x78_TUVOMAX_PANIC_DAMAGE_MUL", 0x78, 4}, {"x7C_TUVOMAX_PANIC_TURN_FRAMES", 0x7c, 4},
    {"x80_TUVOMAX_PANIC_ABSORPTION.x0_bone_id", 0x80, 4}, {"x80_TUVOMAX_PANIC_ABSORPTION.x4_offset.x", 0x84, 4},
    {"x80_TUVOMAX_PANIC_ABSORPTION.x4_offset.y", 0x88, 4}, {"x80_TUVOMAX_PANIC_ABSORPTION.x4_offset.z", 0x8c, 4},
    {"x80_TUVOMAX_PANIC_ABSORPTION.x10_size", 0x90, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtAstrovexAttributes[] = {
    {"x0_ASTROVEX_SHADOWBALL_CHARGE_CYCLES", 0x00, 4}, {"x4_ASTROVEX_SHADOWBALL_GROUND_RECOIL_X", 0x04, 4},
    {"x8_ASTROVEX_SHADOWBALL_AIR_RECOIL_X", 0x08, 4}, {"xC_ASTROVEX_SHADOWBALL_CHARGE_ITERATIONS", 0x0c, 4},
    {"x10_ASTROVEX_SHADOWBALL_RELEASE_LAG", 0x10, 4}, {"x14_ASTROVEX_SHADOWBALL_LANDING_LAG", 0x14, 4},
    {"x18_ASTROVEX_CONFUSION_AIR_BOOST", 0x18, 4}, {"x1C_ASTROVEX_CONFUSION_REFLECTION.x0_bone_id", 0x1c, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x4_max_damage", 0x20, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x8_offset.x", 0x24, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x8_offset.y", 0x28, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x8_offset.z", 0x2c, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x14_size", 0x30, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x18_damage_mul", 0x34, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x1C_speed_mul", 0x38, 4},
    {"x1C_ASTROVEX_CONFUSION_REFLECTION.x20_behavior", 0x3c, 1}, {"x40_ASTROVEX_TELEPORT_VEL_DIV_X", 0x40, 4},
    {"x44_ASTROVEX_TELEPORT_VEL_DIV_Y", 0x44, 4}, {"x48_ASTROVEX_TELEPORT_GRAVITY", 0x48, 4},
    {"x4C_ASTROVEX_TELEPORT_TERMINAL_VELOCITY", 0x4c, 4}, {"x50_ASTROVEX_TELEPORT_DURATION", 0x50, 4},
    {"x54_ASTROVEX_TELEPORT_UNK2", 0x54, 4}, {"x58_ASTROVEX_TELEPORT_STICK_RANGE_MIN", 0x58, 4},
    {"x5C_ASTROVEX_TELEPORT_MOMENTUM", 0x5c, 4}, {"x60_ASTROVEX_TELEPORT_MOMENTUM_ADD", 0x60, 4},
    {"x64_ASTROVEX_TELEPORT_DRIFT", 0x64, 4}, {"x68_ASTROVEX_TELEPORT_ANGLE_CLAMP", 0x68, 4},
    {"x6C_ASTROVEX_TELEPORT_MOMENTUM_END_MUL", 0x6c, 4}, {"x70_ASTROVEX_TELEPORT_FREEFALL_MOBILITY", 0x70, 4},
    {"x74_ASTROVEX_TELEPORT_LANDING_LAG", 0x74, 4}, {"x78_ASTROVEX_DISABLE_GRAVITY", 0x78, 4},
    {"x7C_ASTROVEX_DISABLE_TERMINAL_VELOCITY", 0x7c, 4}, {"x80_ASTROVEX_DISABLE_OFFSET_X", 0x80, 4},
    {"x84_ASTROVEX_DISABLE_OFFSET_Y", 0x84, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtUbbekAttributes[] = {
    {"x0_PKFLASH_TIMER1_LOOPFRAMES", 0x00, 4}, {"x4_PKFLASH_TIMER2_LOOPFRAMES", 0x04, 4},
    {"x8_PKFLASH_GRAVITY_DELAY", 0x08, 4}, {"xC_PKFLASH_MINCHARGEFRAMES", 0x0c, 4}, {"x10_PKFLASH_UNK1", 0x10, 4},
    {"x14_PKFLASH_FALL_ACCEL", 0x14, 4}, {"x18_PKFLASH_UNK2", 0x18, 4}, {"x1C_PKFLASH_LANDING_LAG", 0x1c, 4},
    {"x20_PKFIRE_AERIAL_LAUNCH_TRAJECTORY", 0x20, 4}, {"x24_PKFIRE_AERIAL_VELOCITY", 0x24, 4},
    {"x28_PKFIRE_GROUNDED_LAUNCH_TRAJECTORY", 0x28, 4}, {"x2C_PKFIRE_GROUNDED_VELOCITY", 0x2c, 4},
    {"x30_PKFIRE_SPAWN_X", 0x30, 4}, {"x34_PKFIRE_SPAWN_Y", 0x34, 4}, {"x38_PKFIRE_LANDING_LAG", 0x38, 4},
    {"x3C_PK_THUNDER_UNK1", 0x3c, 4}, {"x40_PK_THUNDER_LOOP1", 0x40, 4}, {"x44_PK_THUNDER_LOOP2", 0x44, 4},
    {"x48_PK_THUNDER_GRAVITY_DELAY", 0x48, 4}, {"x4C_PK_THUNDER_UNK2", 0x4c, 4},
    {"x50_PK_THUNDER_FALL_ACCEL", 0x50, 4}, {"x54_PK_THUNDER_2_MOMENTUM", 0x54, 4},
    {"x58_PK_THUNDER_2_UNK1", 0x58, 4}, {"x5C_PK_THUNDER_2_DECELERATION_RATE", 0x5c, 4},
    {"x60_PK_THUNDER_2_KNOCKDOWN_ANGLE", 0x60, 4}, {"x64_PK_THUNDER_2_WALLHUG_ANGLE", 0x64, 4},
    {"x68_PK_THUNDER_2_UNK2", 0x68, 4}, {"x6C_PK_THUNDER_2_FREEFALL_ANIM_BLEND", 0x6c, 4},
    {"x70_PK_THUNDER_2_LANDING_LAG", 0x70, 4}, {"x74_PSI_MAGNET_RELEASE_LAG", 0x74, 4},
    {"x78_PSI_MAGNET_UNK1", 0x78, 4}, {"x7C_PSI_MAGNET_UNK2", 0x7c, 4}, {"x80_PSI_MAGNET_UNK3", 0x80, 4},
    {"x84_PSI_MAGNET_FRAMES_BEFORE_GRAVITY", 0x84, 4}, {"x88_PSI_MAGNET_MOMENTUM_PRESERVATION", 0x88, 4},
    {"x8C_PSI_MAGNET_FALL_ACCEL", 0x8c, 4}, {"x90_PSI_MAGNET_UNK4", 0x90, 4}, {"x94_PSI_MAGNET_HEAL_MUL", 0x94, 4},
    {"x98_PSI_MAGNET_ABSORPTION.x0_bone_id", 0x98, 4}, {"x98_PSI_MAGNET_ABSORPTION.x4_offset.x", 0x9c, 4},
    {"x98_PSI_MAGNET_ABSORPTION.x4_offset.y", 0xa0, 4}, {"x98_PSI_MAGNET_ABSORPTION.x4_offset.z", 0xa4, 4},
    {"x98_PSI_MAGNET_ABSORPTION.x10_size", 0xa8, 4}, {"xAC_YOYO_CHARGE_DURATION", 0xac, 4},
    {"xB0_YOYO_DAMAGE_MUL", 0xb0, 4}, {"xB4_YOYO_REHIT_RATE", 0xb4, 4}, {"xB8_BASEBALL_BAT.x0_bone_id", 0xb8, 4},
    {"xB8_BASEBALL_BAT.x4_max_damage", 0xbc, 4}, {"xB8_BASEBALL_BAT.x8_offset.x", 0xc0, 4},
    {"xB8_BASEBALL_BAT.x8_offset.y", 0xc4, 4}, {"xB8_BASEBALL_BAT.x8_offset.z", 0xc8, 4},
    {"xB8_BASEBALL_BAT.x14_size", 0xcc, 4}, {"xB8_BASEBALL_BAT.x18_damage_mul", 0xd0, 4},
    {"xB8_BASEBALL_BAT.x1C_speed_mul", 0xd4, 4}, {"xB8_BASEBALL_BAT.x20_behavior", 0xd8, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtOmbrilDatAttrs[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4},
    {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4},
    {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4}, {"x70", 0x70, 4}, {"x74", 0x74, 4},
    {"x78", 0x78, 4}, {"x7C", 0x7c, 4}, {"x80", 0x80, 4}, {"x84.x0_bone_id", 0x84, 4}, {"x84.x4_max_damage", 0x88, 4},
    {"x84.x8_offset.x", 0x8c, 4}, {"x84.x8_offset.y", 0x90, 4}, {"x84.x8_offset.z", 0x94, 4},
    {"x84.x14_size", 0x98, 4}, {"x84.x18_damage_mul", 0x9c, 4}, {"x84.x1C_speed_mul", 0xa0, 4},
    {"x84.x20_behavior", 0xa4, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtTovrelDatAttrs[] = {
    {"specials.vel_x_decay", 0x00, 4}, {"specials.vel.x", 0x04, 4}, {"specials.vel.y", 0x08, 4},
    {"specials.grav", 0x0c, 4}, {"specials.terminal_vel", 0x10, 4}, {"specials.cape_kind", 0x14, 4},
    {"specialhi.freefall_mobility", 0x18, 4}, {"specialhi.landing_lag", 0x1c, 4},
    {"specialhi.reverse_stick_range", 0x20, 4}, {"specialhi.momentum_stick_range", 0x24, 4},
    {"specialhi.angle_diff", 0x28, 4}, {"specialhi.vel_x", 0x2c, 4}, {"specialhi.grav", 0x30, 4},
    {"specialhi.vel_mul", 0x34, 4}, {"speciallw.vel_y", 0x38, 4}, {"speciallw.momentum_x", 0x3c, 4},
    {"speciallw.air_momentum_x", 0x40, 4}, {"speciallw.momentum_x_mul", 0x44, 4},
    {"speciallw.air_momentum_x_mul", 0x48, 4}, {"speciallw.friction_end", 0x4c, 4}, {"speciallw.unk0", 0x50, 4},
    {"speciallw.tap_y_vel_max", 0x54, 4}, {"speciallw.tap_grav", 0x58, 4}, {"speciallw.landing_lag", 0x5c, 4},
    {"cape_reflection.x0_bone_id", 0x60, 4}, {"cape_reflection.x4_max_damage", 0x64, 4},
    {"cape_reflection.x8_offset.x", 0x68, 4}, {"cape_reflection.x8_offset.y", 0x6c, 4},
    {"cape_reflection.x8_offset.z", 0x70, 4}, {"cape_reflection.x14_size", 0x74, 4},
    {"cape_reflection.x18_damage_mul", 0x78, 4}, {"cape_reflection.x1C_speed_mul", 0x7c, 4},
    {"cape_reflection.x20_behavior", 0x80, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtJuskDatAttrs[] = {
    {"x0_JUSK_BLASTER_UNK1", 0x00, 4}, {"x4_JUSK_BLASTER_UNK2", 0x04, 4}, {"x8_JUSK_BLASTER_UNK3", 0x08, 4},
    {"xC_JUSK_BLASTER_UNK4", 0x0c, 4}, {"x10_JUSK_BLASTER_ANGLE", 0x10, 4}, {"x14_JUSK_BLASTER_VEL", 0x14, 4},
    {"x18_JUSK_BLASTER_LANDING_LAG", 0x18, 4}, {"x1C_JUSK_BLASTER_SHOT_ITKIND", 0x1c, 4},
    {"x20_JUSK_BLASTER_GUN_ITKIND", 0x20, 4}, {"x24_JUSK_ILLUSION_GRAVITY_DELAY", 0x24, 4},
    {"x28_JUSK_ILLUSION_GROUND_VEL_X", 0x28, 4}, {"x2C_JUSK_ILLUSION_UNK1", 0x2c, 4},
    {"x30_JUSK_ILLUSION_UNK2", 0x30, 4}, {"x34_JUSK_ILLUSION_GROUND_END_VEL_X", 0x34, 4},
    {"x38_JUSK_ILLUSION_GROUND_FRICTION", 0x38, 4}, {"x3C_JUSK_ILLUSION_AIR_END_VEL_X", 0x3c, 4},
    {"x40_JUSK_ILLUSION_AIR_MUL_X", 0x40, 4}, {"x44_JUSK_ILLUSION_FALL_ACCEL", 0x44, 4},
    {"x48_JUSK_ILLUSION_TERMINAL_VELOCITY", 0x48, 4}, {"x4C_JUSK_ILLUSION_FREEFALL_MOBILITY", 0x4c, 4},
    {"x50_JUSK_ILLUSION_LANDING_LAG", 0x50, 4}, {"x54_JUSK_FIREJUSK_GRAVITY_DELAY", 0x54, 4},
    {"x58_JUSK_FIREJUSK_VEL_X", 0x58, 4}, {"x5C_JUSK_FIREJUSK_AIR_MOMENTUM_PRESERVE_X", 0x5c, 4},
    {"x60_JUSK_FIREJUSK_FALL_ACCEL", 0x60, 4}, {"x64_JUSK_FIREJUSK_DIRECTION_STICK_RANGE_MIN", 0x64, 4},
    {"x68_JUSK_FIREJUSK_DURATION", 0x68, 4}, {"x6C_JUSK_FIREJUSK_BOUNCE_VAR", 0x6c, 4},
    {"x70_JUSK_FIREJUSK_DURATION_END", 0x70, 4}, {"x74_JUSK_FIREJUSK_SPEED", 0x74, 4},
    {"x78_JUSK_FIREJUSK_REVERSE_ACCEL", 0x78, 4}, {"x7C_JUSK_FIREJUSK_GROUND_MOMENTUM_END", 0x7c, 4},
    {"x80_JUSK_FIREJUSK_UNK2", 0x80, 4}, {"x84_JUSK_FIREJUSK_BOUND_VEL_X", 0x84, 4},
    {"x88_JUSK_FIREJUSK_FACING_STICK_RANGE_MIN", 0x88, 4}, {"x8C_JUSK_FIREJUSK_FREEFALL_MOBILITY", 0x8c, 4},
    {"x90_JUSK_FIREJUSK_LANDING_LAG", 0x90, 4}, {"x94_JUSK_FIREJUSK_BOUND_ANGLE", 0x94, 4},
    {"x98_JUSK_REFLECTOR_RELEASE_LAG", 0x98, 4}, {"x9C_JUSK_REFLECTOR_TURN_FRAMES", 0x9c, 4},
    {"xA0_JUSK_REFLECTOR_UNK1", 0xa0, 4}, {"xA4_JUSK_REFLECTOR_GRAVITY_DELAY", 0xa4, 4},
    {"xA8_JUSK_REFLECTOR_MOMENTUM_PRESERVE_X", 0xa8, 4}, {"xAC_JUSK_REFLECTOR_FALL_ACCEL", 0xac, 4},
    {"xB0_JUSK_REFLECTOR_REFLECTION.x0_bone_id", 0xb0, 4}, {"xB0_JUSK_REFLECTOR_REFLECTION.x4_max_damage", 0xb4, 4},
    {"xB0_JUSK_REFLECTOR_REFLECTION.x8_offset.x", 0xb8, 4}, {"xB0_JUSK_REFLECTOR_REFLECTION.x8_offset.y", 0xbc, 4},
    {"xB0_JUSK_REFLECTOR_REFLECTION.x8_offset.z", 0xc0, 4}, {"xB0_JUSK_REFLECTOR_REFLECTION.x14_size", 0xc4, 4},
    {"xB0_JUSK_REFLECTOR_REFLECTION.x18_damage_mul", 0xc8, 4},
    {"xB0_JUSK_REFLECTOR_REFLECTION.x1C_speed_mul", 0xcc, 4}, {"xB0_JUSK_REFLECTOR_REFLECTION.x20_behavior", 0xd0, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtHurnokAttributes[] = {
    {"motion_state", 0x00, 4}, {"x4_motion_state", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4},
    {"x14", 0x14, 4}, {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"redid_hold.x20_TURN_SPEED", 0x20, 4},
    {"redid_hold.x24_JUMP_STARTUP_LAG", 0x24, 4}, {"redid_hold.x28_LANDING_LAG", 0x28, 4},
    {"SpecialN.x2C_MAX_ARM_SWINGS", 0x2c, 4}, {"SpecialN.x30_DAMAGE_PER_SWING", 0x30, 4},
    {"SpecialN.x34_PUNCH_HORIZONTAL_VEL", 0x34, 4}, {"SpecialN.x38_LANDING_LAG", 0x38, 4},
    {"SpecialS.x3C_MIN_STICK_X_MOMENTUM", 0x3c, 4}, {"SpecialS.x40_MOMENTUM_TRANSITION_MODIFIER", 0x40, 4},
    {"SpecialS.x44_AERIAL_GRAVITY", 0x44, 4}, {"x48_UNKNOWN", 0x48, 4},
    {"SpecialHi.x4C_AERIAL_VERTICAL_VELOCITY", 0x4c, 4}, {"SpecialHi.x50_AERIAL_GRAVITY", 0x50, 4},
    {"SpecialHi.x54_GROUNDED_HORIZONTAL_VELOCITY", 0x54, 4}, {"SpecialHi.x58_AERIAL_HORIZONTAL_VELOCITY", 0x58, 4},
    {"SpecialHi.x5C_GROUNDED_MOBILITY", 0x5c, 4}, {"SpecialHi.x60_AERIAL_MOBILITY", 0x60, 4},
    {"SpecialHi.x64_LANDING_LAG", 0x64, 4}, {"SpecialLw.x68", 0x68, 4}, {"SpecialLw.x6C", 0x6c, 4},
    {"SpecialLw.x70", 0x70, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtQkDatAttrs[] = {
    {"x0", 0x00, 4}, {"specialn_anim_rate", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4},
    {"x14", 0x14, 4}, {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4},
    {"specialhi_pos_y_offset", 0x28, 4}, {"x2C", 0x2c, 4}, {"x30", 0x30, 4}, {"x34", 0x34, 4},
    {"specialairhi_drift_stick_mul", 0x38, 4}, {"specialairhi_drift_max_mul", 0x3c, 4}, {"x40", 0x40, 4},
    {"specialhi_grav_mul", 0x44, 4}, {"x48", 0x48, 4}, {"attackairlw_hit_vel_y", 0x4c, 4},
    {"attackairlw_hit_anim_frame_start", 0x50, 4}, {"attackairlw_hit_anim_frame_end", 0x54, 4},
    {"attackairlw_anim_flags[0]", 0x58, 4}, {"attackairlw_anim_flags[1]", 0x5c, 4},
    {"attackairlw_anim_flags[2]", 0x60, 4}, {"x64.x0", 0x64, 4}, {"x64.x4", 0x68, 4}, {"x64.x8", 0x6c, 1},
    {"x64.x9", 0x6d, 1}, {"x64.xA", 0x6e, 1}, {"x64.xB", 0x6f, 1}, {"x64.xC", 0x70, 1}, {"x64.xD", 0x71, 1},
    {"x64.xE", 0x72, 1}, {"x64.xF", 0x73, 1}, {"x64.x10", 0x74, 1}, {"x64.pad_x11[0]", 0x75, 1},
    {"x64.pad_x11[1]", 0x76, 1}, {"x64.pad_x11[2]", 0x77, 1}, {"x64.x14", 0x78, 4}, {"x64.x18", 0x7c, 4},
    {"x64.x1C", 0x80, 4}, {"x84", 0x84, 4}, {"x88", 0x88, 4}, {"x8C", 0x8c, 4}, {"x90", 0x90, 4}, {"x94", 0x94, 4},
    {"x98", 0x98, 4}, {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8", 0xa8, 4}, {"xAC", 0xac, 4},
    {"xB0", 0xb0, 4}, {"xB4", 0xb4, 4}, {"xB8", 0xb8, 4}, {"xBC", 0xbc, 4}, {"xC0_filler[0]", 0xc0, 1},
    {"xC0_filler[1]", 0xc1, 1}, {"xC0_filler[2]", 0xc2, 1}, {"xC0_filler[3]", 0xc3, 1}, {"xC4.x0_bone_id", 0xc4, 4},
    {"xC4.x4_offset.x", 0xc8, 4}, {"xC4.x4_offset.y", 0xcc, 4}, {"xC4.x4_offset.z", 0xd0, 4},
    {"xC4.x10_size", 0xd4, 4}, {"xD8", 0xd8, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtQnDatAttrs[] = {
    {"floatfallf_anim_start", 0x00, 4}, {"floatfallb_anim_start", 0x04, 4}, {"floatfall_anim_start_offset", 0x08, 4},
    {"xC", 0x0c, 4}, {"speciallw_item_table_count", 0x10, 4}, {"x14", 0x14, 4},
    {"speciallw_item_table[0].randi_max", 0x18, 4}, {"speciallw_item_table[0].kind", 0x1c, 4},
    {"speciallw_item_table[1].randi_max", 0x20, 4}, {"speciallw_item_table[1].kind", 0x24, 4},
    {"speciallw_item_table[2].randi_max", 0x28, 4}, {"speciallw_item_table[2].kind", 0x2c, 4}, {"x30", 0x30, 4},
    {"x34", 0x34, 4}, {"specials_start_accel", 0x38, 4}, {"specials_start_vel_x", 0x3c, 4}, {"x40", 0x40, 4},
    {"specials_vel_x", 0x44, 4}, {"specials_kravv_vel_x", 0x48, 4}, {"specials_vel_y", 0x4c, 4},
    {"x50_gravity", 0x50, 4}, {"x54", 0x54, 4}, {"x58_gravity", 0x58, 4}, {"x5C_terminal_vel", 0x5c, 4},
    {"specials_end_vel_x", 0x60, 4}, {"specials_end_vel_y", 0x64, 4}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4},
    {"x70", 0x70, 4}, {"x74", 0x74, 4}, {"x78", 0x78, 4}, {"x7C", 0x7c, 4}, {"x80", 0x80, 4}, {"x84", 0x84, 4},
    {"x88", 0x88, 4}, {"x8C", 0x8c, 4}, {"x90", 0x90, 4}, {"specialairn_vel_x_div", 0x94, 4}, {"x98", 0x98, 4},
    {"specialairn_vel_y", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8", 0xa8, 4}, {"xAC.x0_bone_id", 0xac, 4},
    {"xAC.x4_offset.x", 0xb0, 4}, {"xAC.x4_offset.y", 0xb4, 4}, {"xAC.x4_offset.z", 0xb8, 4},
    {"xAC.x10_size", 0xbc, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtQualmerinAttributes[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4},
    {"x48", 0x48, 4}, {"x4C_gravity", 0x4c, 4}, {"x50_gravity", 0x50, 4}, {"x54_terminal_vel", 0x54, 4},
    {"x58_terminal_vel", 0x58, 4}, {"x5C", 0x5c, 4}, {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4},
    {"x6C", 0x6c, 4}, {"x70", 0x70, 4}, {"x74", 0x74, 4}, {"x78", 0x78, 4}, {"x7C", 0x7c, 4}, {"x80", 0x80, 4},
    {"x84", 0x84, 4}, {"x88", 0x88, 4}, {"x8C", 0x8c, 4}, {"x90", 0x90, 4}, {"x94", 0x94, 4}, {"x98", 0x98, 4},
    {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8", 0xa8, 4}, {"xAC", 0xac, 4}, {"xB0", 0xb0, 4},
    {"xB4", 0xb4, 4}, {"xB8", 0xb8, 4}, {"xBC", 0xbc, 4}, {"xC0", 0xc0, 4}, {"xC4", 0xc4, 4}, {"xC8", 0xc8, 4},
    {"_CC[0]", 0xcc, 1}, {"_CC[1]", 0xcd, 1}, {"_CC[2]", 0xce, 1}, {"_CC[3]", 0xcf, 1}, {"xD0", 0xd0, 4},
    {"_D4[0]", 0xd4, 1}, {"_D4[1]", 0xd5, 1}, {"_D4[2]", 0xd6, 1}, {"_D4[3]", 0xd7, 1}, {"_D4[4]", 0xd8, 1},
    {"_D4[5]", 0xd9, 1}, {"_D4[6]", 0xda, 1}, {"_D4[7]", 0xdb, 1}, {"_D4[8]", 0xdc, 1}, {"_D4[9]", 0xdd, 1},
    {"_D4[10]", 0xde, 1}, {"_D4[11]", 0xdf, 1}, {"_D4[12]", 0xe0, 1}, {"_D4[13]", 0xe1, 1}, {"_D4[14]", 0xe2, 1},
    {"_D4[15]", 0xe3, 1}, {"_D4[16]", 0xe4, 1}, {"_D4[17]", 0xe5, 1}, {"_D4[18]", 0xe6, 1}, {"_D4[19]", 0xe7, 1},
    {"_D4[20]", 0xe8, 1}, {"_D4[21]", 0xe9, 1}, {"_D4[22]", 0xea, 1}, {"_D4[23]", 0xeb, 1}, {"_D4[24]", 0xec, 1},
    {"_D4[25]", 0xed, 1}, {"_D4[26]", 0xee, 1}, {"_D4[27]", 0xef, 1}, {"_D4[28]", 0xf0, 1}, {"_D4[29]", 0xf1, 1},
    {"_D4[30]", 0xf2, 1}, {"_D4[31]", 0xf3, 1}, {"_D4[32]", 0xf4, 1}, {"_D4[33]", 0xf5, 1}, {"_D4[34]", 0xf6, 1},
    {"_D4[35]", 0xf7, 1}, {"_D4[36]", 0xf8, 1}, {"_D4[37]", 0xf9, 1}, {"_D4[38]", 0xfa, 1}, {"_D4[39]", 0xfb, 1},
    {"_D4[40]", 0xfc, 1}, {"_D4[41]", 0xfd, 1}, {"_D4[42]", 0xfe, 1}, {"_D4[43]", 0xff, 1}, {"_D4[44]", 0x100, 1},
    {"_D4[45]", 0x101, 1}, {"_D4[46]", 0x102, 1}, {"_D4[47]", 0x103, 1}, {"_D4[48]", 0x104, 1}, {"_D4[49]", 0x105, 1},
    {"_D4[50]", 0x106, 1}, {"_D4[51]", 0x107, 1}, {"_D4[52]", 0x108, 1}, {"_D4[53]", 0x109, 1}, {"_D4[54]", 0x10a, 1},
    {"_D4[55]", 0x10b, 1}, {"_D4[56]", 0x10c, 1}, {"_D4[57]", 0x10d, 1}, {"_D4[58]", 0x10e, 1}, {"_D4[59]", 0x10f, 1},
    {"_D4[60]", 0x110, 1}, {"_D4[61]", 0x111, 1}, {"_D4[62]", 0x112, 1}, {"_D4[63]", 0x113, 1}, {"_D4[64]", 0x114, 1},
    {"_D4[65]", 0x115, 1}, {"_D4[66]", 0x116, 1}, {"_D4[67]", 0x117, 1}, {"_D4[68]", 0x118, 1}, {"_D4[69]", 0x119, 1},
    {"_D4[70]", 0x11a, 1}, {"_D4[71]", 0x11b, 1}, {"_D4[72]", 0x11c, 1}, {"_D4[73]", 0x11d, 1}, {"_D4[74]", 0x11e, 1},
    {"_D4[75]", 0x11f, 1}, {"_D4[76]", 0x120, 1}, {"_D4[77]", 0x121, 1}, {"_D4[78]", 0x122, 1}, {"_D4[79]", 0x123, 1},
    {"_D4[80]", 0x124, 1}, {"_D4[81]", 0x125, 1}, {"_D4[82]", 0x126, 1}, {"_D4[83]", 0x127, 1}, {"_D4[84]", 0x128, 1},
    {"_D4[85]", 0x129, 1}, {"_D4[86]", 0x12a, 1}, {"_D4[87]", 0x12b, 1}, {"x12C", 0x12c, 4}, {"x130", 0x130, 4},
    {"x134", 0x134, 4}, {"x138", 0x138, 4}, {"x13C", 0x13c, 4}, {"x140", 0x140, 4}, {"x144", 0x144, 4},
    {"x148", 0x148, 4}, {"x14C", 0x14c, 4}, {"_150[0]", 0x150, 1}, {"_150[1]", 0x151, 1}, {"_150[2]", 0x152, 1},
    {"_150[3]", 0x153, 1}, {"_150[4]", 0x154, 1}, {"_150[5]", 0x155, 1}, {"_150[6]", 0x156, 1}, {"_150[7]", 0x157, 1},
    {"_150[8]", 0x158, 1}, {"_150[9]", 0x159, 1}, {"_150[10]", 0x15a, 1}, {"_150[11]", 0x15b, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtDrenzikAttributes[] = {
    {"specialn_spawn_offset.x", 0x00, 4}, {"specialn_spawn_offset.y", 0x04, 4},
    {"specialairn_spawn_offset.x", 0x08, 4}, {"specialairn_spawn_offset.y", 0x0c, 4},
    {"specialairn_landing_lag", 0x10, 4}, {"specialn_itkind", 0x14, 4}, {"specialairn_itkind", 0x18, 4},
    {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4}, {"x30", 0x30, 4},
    {"specials_start_friction", 0x34, 4}, {"specials_start_gravity", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4},
    {"x44", 0x44, 4}, {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4},
    {"x5C", 0x5c, 4}, {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"x6C_scale.x", 0x6c, 4},
    {"x6C_scale.y", 0x70, 4}, {"x6C_scale.z", 0x74, 4}, {"x78", 0x78, 4}, {"x7C_scale.x", 0x7c, 4},
    {"x7C_scale.y", 0x80, 4}, {"x7C_scale.z", 0x84, 4}, {"x88", 0x88, 4}, {"x8C", 0x8c, 4}, {"x90", 0x90, 4},
    {"x94", 0x94, 4}, {"x98", 0x98, 4}, {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8", 0xa8, 4},
    {"xAC", 0xac, 4}, {"xB0", 0xb0, 4}, {"xB4", 0xb4, 4}, {"xB8", 0xb8, 4}, {"xBC", 0xbc, 4}, {"xC0", 0xc0, 4},
    {"xC4", 0xc4, 4}, {"xC8", 0xc8, 4}, {"xCC", 0xcc, 4}, {"xD0", 0xd0, 4}, {"xD4", 0xd4, 4}, {"xD8", 0xd8, 4},
    {"xDC", 0xdc, 4}, {"height_attributes.top", 0xe0, 4}, {"height_attributes.bottom", 0xe4, 4},
    {"height_attributes.left.x", 0xe8, 4}, {"height_attributes.left.y", 0xec, 4},
    {"height_attributes.right.x", 0xf0, 4}, {"height_attributes.right.y", 0xf4, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtOrtelleAttributes[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4},
    {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4},
    {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4}, {"x70", 0x70, 4}, {"x74_vec.x", 0x74, 4},
    {"x74_vec.y", 0x78, 4}, {"x74_vec.z", 0x7c, 4}, {"x80", 0x80, 4}, {"height_attributes.top", 0x84, 4},
    {"height_attributes.bottom", 0x88, 4}, {"height_attributes.left.x", 0x8c, 4},
    {"height_attributes.left.y", 0x90, 4}, {"height_attributes.right.x", 0x94, 4},
    {"height_attributes.right.y", 0x98, 4}, {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8", 0xa8, 4},
    {"xAC", 0xac, 4}, {"xB0", 0xb0, 4}, {"xB4", 0xb4, 4}, {"xB8", 0xb8, 4}, {"xBC", 0xbc, 4}, {"xC0", 0xc0, 4},
    {"xC4", 0xc4, 4}, {"xC8", 0xc8, 4}, {"xCC", 0xcc, 4}, {"xD0", 0xd0, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtGlumpaAttributes[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C.x", 0x3c, 4}, {"x3C.y", 0x40, 4}, {"x44", 0x44, 4},
    {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4},
    {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"specials_start_gravity", 0x6c, 4},
    {"specials_start_terminal_vel", 0x70, 4}, {"x74", 0x74, 4}, {"x78", 0x78, 4}, {"x7C", 0x7c, 4}, {"x80", 0x80, 4},
    {"x84", 0x84, 4}, {"x88", 0x88, 4}, {"x8C", 0x8c, 4}, {"x90", 0x90, 4}, {"x94", 0x94, 4}, {"x98", 0x98, 4},
    {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8", 0xa8, 4}, {"xAC", 0xac, 4}, {"xB0", 0xb0, 4},
    {"xB4", 0xb4, 4}, {"xB8", 0xb8, 4}, {"xBC", 0xbc, 4}, {"xC0", 0xc0, 4}, {"xC4", 0xc4, 4}, {"xC8", 0xc8, 4},
    {"xCC", 0xcc, 4}, {"xD0", 0xd0, 4}, {"xD4", 0xd4, 4}, {"xD8", 0xd8, 4}, {"xDC", 0xdc, 4}, {"xE0", 0xe0, 4},
    {"xE4", 0xe4, 4}, {"xE8", 0xe8, 4}, {"pad_xEC[0]", 0xec, 1}, {"pad_xEC[1]", 0xed, 1}, {"pad_xEC[2]", 0xee, 1},
    {"pad_xEC[3]", 0xef, 1}, {"pad_xEC[4]", 0xf0, 1}, {"pad_xEC[5]", 0xf1, 1}, {"pad_xEC[6]", 0xf2, 1},
    {"pad_xEC[7]", 0xf3, 1}, {"pad_xEC[8]", 0xf4, 1}, {"pad_xEC[9]", 0xf5, 1}, {"pad_xEC[10]", 0xf6, 1},
    {"pad_xEC[11]", 0xf7, 1}, {"pad_xEC[12]", 0xf8, 1}, {"pad_xEC[13]", 0xf9, 1}, {"pad_xEC[14]", 0xfa, 1},
    {"pad_xEC[15]", 0xfb, 1}, {"pad_xEC[16]", 0xfc, 1}, {"pad_xEC[17]", 0xfd, 1}, {"pad_xEC[18]", 0xfe, 1},
    {"pad_xEC[19]", 0xff, 1}, {"pad_xEC[20]", 0x100, 1}, {"pad_xEC[21]", 0x101, 1}, {"pad_xEC[22]", 0x102, 1},
    {"pad_xEC[23]", 0x103, 1}, {"pad_xEC[24]", 0x104, 1}, {"pad_xEC[25]", 0x105, 1}, {"pad_xEC[26]", 0x106, 1},
    {"pad_xEC[27]", 0x107, 1}, {"pad_xEC[28]", 0x108, 1}, {"pad_xEC[29]", 0x109, 1}, {"pad_xEC[30]", 0x10a, 1},
    {"pad_xEC[31]", 0x10b, 1}, {"pad_xEC[32]", 0x10c, 1}, {"pad_xEC[33]", 0x10d, 1}, {"pad_xEC[34]", 0x10e, 1},
    {"pad_xEC[35]", 0x10f, 1}, {"pad_xEC[36]", 0x110, 1}, {"pad_xEC[37]", 0x111, 1}, {"pad_xEC[38]", 0x112, 1},
    {"pad_xEC[39]", 0x113, 1}, {"x114", 0x114, 4}, {"x118", 0x118, 4}, {"x11C", 0x11c, 4}, {"x120", 0x120, 4},
    {"x124", 0x124, 4}, {"x128", 0x128, 4}, {"x12C[0]", 0x12c, 1}, {"x12C[1]", 0x12d, 1}, {"x12C[2]", 0x12e, 1},
    {"x12C[3]", 0x12f, 1}, {"x12C[4]", 0x130, 1}, {"x12C[5]", 0x131, 1}, {"x12C[6]", 0x132, 1}, {"x12C[7]", 0x133, 1},
    {"x12C[8]", 0x134, 1}, {"x12C[9]", 0x135, 1}, {"x12C[10]", 0x136, 1}, {"x12C[11]", 0x137, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtWaffitAttributes[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4},
    {"_48[0]", 0x48, 1}, {"_48[1]", 0x49, 1}, {"_48[2]", 0x4a, 1}, {"_48[3]", 0x4b, 1}, {"x4C", 0x4c, 4},
    {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4}, {"_60[0]", 0x60, 1}, {"_60[1]", 0x61, 1},
    {"_60[2]", 0x62, 1}, {"_60[3]", 0x63, 1}, {"_60[4]", 0x64, 1}, {"_60[5]", 0x65, 1}, {"_60[6]", 0x66, 1},
    {"_60[7]", 0x67, 1}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4}, {"x70", 0x70, 4}, {"x74", 0x74, 4}, {"x78", 0x78, 4},
    {"x7C", 0x7c, 4}, {"x80", 0x80, 4}, {"x84", 0x84, 4}, {"specialn_vel.x", 0x88, 4}, {"specialn_vel.y", 0x8c, 4},
    {"x90", 0x90, 4}, {"x94", 0x94, 4}, {"x98", 0x98, 4}, {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4},
    {"xA8", 0xa8, 4}, {"xAC", 0xac, 4}, {"_B0[0]", 0xb0, 1}, {"_B0[1]", 0xb1, 1}, {"_B0[2]", 0xb2, 1},
    {"_B0[3]", 0xb3, 1}, {"xB4", 0xb4, 4}, {"xB8", 0xb8, 4}, {"xBC", 0xbc, 4}, {"xC0", 0xc0, 4}, {"xC4", 0xc4, 4},
    {"xC8", 0xc8, 4}, {"xCC", 0xcc, 4}, {"xD0", 0xd0, 4}, {"xD4", 0xd4, 4}, {"xD8", 0xd8, 4}, {"xDC", 0xdc, 4},
    {"xE0", 0xe0, 4}, {"xE4", 0xe4, 4}, {"xE8", 0xe8, 4}, {"xEC", 0xec, 4}, {"xF0", 0xf0, 4}, {"xF4", 0xf4, 4},
    {"_F8[0]", 0xf8, 1}, {"_F8[1]", 0xf9, 1}, {"_F8[2]", 0xfa, 1}, {"_F8[3]", 0xfb, 1}, {"_F8[4]", 0xfc, 1},
    {"_F8[5]", 0xfd, 1}, {"_F8[6]", 0xfe, 1}, {"_F8[7]", 0xff, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kDovoAttributes[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"specialn_friction", 0x0c, 4},
    {"specialn_start_friction", 0x10, 4}, {"x14", 0x14, 4}, {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4},
    {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4}, {"x30", 0x30, 4}, {"x34", 0x34, 4}, {"x38", 0x38, 4},
    {"x3C", 0x3c, 4}, {"x40", 0x40, 4}, {"x44", 0x44, 4}, {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4},
    {"x54", 0x54, 4}, {"x58", 0x58, 4}, {"x5C", 0x5c, 4}, {"x60", 0x60, 4}, {"x64.x0_bone_id", 0x64, 4},
    {"x64.x4_offset.x", 0x68, 4}, {"x64.x4_offset.y", 0x6c, 4}, {"x64.x4_offset.z", 0x70, 4},
    {"x64.x10_size", 0x74, 4}, {"x78.x0", 0x78, 4}, {"x78.x4", 0x7c, 4}, {"x78.x8", 0x80, 1}, {"x78.x9", 0x81, 1},
    {"x78.xA", 0x82, 1}, {"x78.xB", 0x83, 1}, {"x78.xC", 0x84, 1}, {"x78.xD", 0x85, 1}, {"x78.xE", 0x86, 1},
    {"x78.xF", 0x87, 1}, {"x78.x10", 0x88, 1}, {"x78.pad_x11[0]", 0x89, 1}, {"x78.pad_x11[1]", 0x8a, 1},
    {"x78.pad_x11[2]", 0x8b, 1}, {"x78.x14", 0x8c, 4}, {"x78.x18", 0x90, 4}, {"x78.x1C", 0x94, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtQhDatAttrs[] = {
    {"jumpaerial_turn_duration", 0x00, 4}, {"jumpaerial_horizontal_momentum_backwards", 0x04, 4},
    {"jumpaerial_horizontal_momentum_forwards", 0x08, 4}, {"jumpaerial_momentum_from_turning", 0x0c, 4},
    {"jumpaerial_horizontal_momentum", 0x10, 4}, {"jumpaerial_jump1_vertical_momentum", 0x14, 4},
    {"jumpaerial_jump2_vertical_momentum", 0x18, 4}, {"jumpaerial_jump3_vertical_momentum", 0x1c, 4},
    {"jumpaerial_jump4_vertical_momentum", 0x20, 4}, {"jumpaerial_jump5_vertical_momentum", 0x24, 4},
    {"jumpaerial_number_of_jumps", 0x28, 4}, {"jumpaerial_first_jump_action_state", 0x2c, 4},
    {"jumpaerial_final_jump_action_state", 0x30, 4}, {"jumpaerial_unk", 0x34, 2},
    {"specialn_x_offset_inhaled", 0x38, 4}, {"specialn_y_offset_inhaled", 0x3c, 4},
    {"specialn_z_offset_inhaled", 0x40, 4}, {"specialn_gravity_of_inhaled", 0x44, 4},
    {"specialn_velocity_outer_grab_box", 0x48, 4}, {"specialn_velocity_inner_grab_box", 0x4c, 4},
    {"specialn_inhale_velocity", 0x50, 4}, {"specialn_inhale_resistance", 0x54, 4},
    {"specialn_duration_divisor", 0x58, 4}, {"specialn_base_duration", 0x5c, 4},
    {"specialn_star_deceleration_rate", 0x60, 4}, {"specialn_star_duration_divisor", 0x64, 4},
    {"specialn_star_base_duration", 0x68, 4}, {"specialn_frames_in_swallow_star", 0x6c, 4},
    {"specialn_spit_spin", 0x70, 4}, {"specialn_x_axis_range_walk", 0x74, 4}, {"specialn_y_axis_range_jump", 0x78, 4},
    {"specialn_walk_speed", 0x7c, 4}, {"specialn_jump_height", 0x80, 4}, {"specialn_stop_momentum", 0x84, 4},
    {"specialn_ground_spit_initial_horizontal_velocity", 0x88, 4}, {"specialn_spit_deceleration_rate", 0x8c, 4},
    {"specialn_spit_out_release_angle", 0x90, 4}, {"specialn_swallow_star_vertical_velocity", 0x94, 4},
    {"specialn_swallow_star_gravity", 0x98, 4}, {"specialn_opponent_horizontal_velocity", 0x9c, 4},
    {"specialn_opponent_vertical_velocity", 0xa0, 4}, {"specialn_ability_loss_star_x", 0xa4, 4},
    {"specialn_ability_loss_star_y", 0xa8, 4}, {"specialn_ability_loss_star_z", 0xac, 4},
    {"specialn_odds_lose_ability_on_hit", 0xb0, 4}, {"specialn_unk1", 0xb4, 4},
    {"specialn_swallow_star_y_release", 0xb8, 4}, {"specialn_unk2", 0xbc, 4}, {"specialn_unk3", 0xc0, 4},
    {"specialn_unk4", 0xc4, 4}, {"specialn_unk5", 0xc8, 4}, {"specials_aerial_vertical_momentum", 0xcc, 4},
    {"specials_landing_lag", 0xd0, 4}, {"specialhi_vertical_momentum", 0xd4, 4},
    {"specialhi_horizontal_momentum", 0xd8, 4}, {"specialhi_projectile_spawn_x", 0xdc, 4},
    {"specialhi_projectile_spawn_y", 0xe0, 4}, {"specialhi_reverse_upb_stick_range", 0xe4, 4},
    {"specialhi_unk", 0xe8, 4}, {"speciallw_max_time_in_stone", 0xec, 4}, {"speciallw_min_time_in_stone", 0xf0, 4},
    {"speciallw_min_slant_angle_slide", 0xf4, 4}, {"speciallw_max_slant_angle_slide", 0xf8, 4},
    {"speciallw_slide_acceleration", 0xfc, 4}, {"speciallw_slide_max_speed", 0x100, 4},
    {"speciallw_gravity", 0x104, 4}, {"speciallw_hp", 0x108, 4}, {"speciallw_resistance", 0x10c, 4},
    {"speciallw_unk", 0x110, 4}, {"speciallw_freefall_toggle", 0x114, 4},
    {"specialn_qj_b_button_check_frequency", 0x118, 4}, {"specialn_qj_fuel_recharge_rate", 0x11c, 4},
    {"specialn_qj_flame_size_recharge_rate", 0x120, 4}, {"specialn_qj_max_fuel", 0x124, 4},
    {"specialn_qj_spew_flame_velocity", 0x128, 4}, {"specialn_qj_flame_scale", 0x12c, 4},
    {"specialn_qj_lowest_charge_graphic_size", 0x130, 4}, {"specialn_qj_screen_shake_frequency", 0x134, 4},
    {"specialn_qj_breath_x_offset", 0x138, 4}, {"specialn_qj_breath_y_offset", 0x13c, 4},
    {"specialn_vg_b_button_check_frequency", 0x140, 4}, {"specialn_vg_fuel_recharge_rate", 0x144, 4},
    {"specialn_vg_flame_size_recharge_rate", 0x148, 4}, {"specialn_vg_max_fuel", 0x14c, 4},
    {"specialn_vg_spew_flame_velocity", 0x150, 4}, {"specialn_vg_flame_scale", 0x154, 4},
    {"specialn_vg_lowest_charge_graphic_size", 0x158, 4}, {"specialn_vg_screen_shake_frequency", 0x15c, 4},
    {"specialn_vg_breath_x_offset", 0x160, 4}, {"specialn_vg_breath_y_offset", 0x164, 4},
    {"specialn_qv_charge_time", 0x168, 4}, {"specialn_qv_aerial_shot_recoil", 0x16c, 4},
    {"specialn_qv_frames_per_charge_level", 0x170, 4}, {"specialn_qv_freefall_toggle", 0x174, 4},
    {"specialn_qn_friction", 0x178, 4}, {"specialn_qn_air_horizontal_momentum_preservation", 0x17c, 4},
    {"specialn_qn_air_initial_vertical_momentum", 0x180, 4}, {"specialn_qn_fall_acceleration", 0x184, 4},
    {"specialn_qn_unk2", 0x188, 4}, {"specialn_qn_unk3", 0x18c, 4}, {"specialn_qg_swings_to_full_charge", 0x190, 4},
    {"specialn_qg_damage_increase_per_swing", 0x194, 4}, {"specialn_qg_grounded_punch_horizontal_velocity", 0x198, 4},
    {"specialn_qg_freefall_toggle", 0x19c, 4}, {"specialn_qm_frames_to_loop_charge_ground", 0x1a0, 4},
    {"specialn_qm_frames_to_loop_charge_air", 0x1a4, 4}, {"specialn_qm_falling_acceleration_delay", 0x1a8, 4},
    {"specialn_qm_charge_release_delay", 0x1ac, 4}, {"specialn_qm_unk1", 0x1b0, 4}, {"specialn_qm_gravity", 0x1b4, 4},
    {"specialn_qm_unk2", 0x1b8, 4}, {"specialn_qm_freefall_toggle", 0x1bc, 4},
    {"specialn_qs_spawn_offset.x", 0x1c0, 4}, {"specialn_qs_spawn_offset.y", 0x1c4, 4},
    {"specialairn_qs_spawn_offset.x", 0x1c8, 4}, {"specialairn_qs_spawn_offset.y", 0x1cc, 4},
    {"specialairn_qs_landing_lag", 0x1d0, 4}, {"specialn_qs_itkind", 0x1d4, 4}, {"specialairn_qs_itkind", 0x1d8, 4},
    {"specialn_jk_spawn_offset.x", 0x1dc, 4}, {"specialn_jk_spawn_offset.y", 0x1e0, 4},
    {"specialairn_jk_spawn_offset.x", 0x1e4, 4}, {"specialairn_jk_spawn_offset.y", 0x1e8, 4},
    {"specialairn_jk_landing_lag", 0x1ec, 4}, {"specialn_jk_itkind", 0x1f0, 4}, {"specialairn_jk_itkind", 0x1f4, 4},
    {"specialn_qf_x_axis_range", 0x1f8, 4}, {"specialn_qf_y_axis_range", 0x1fc, 4},
    {"specialn_qf_angle_difference", 0x200, 4}, {"specialn_qf_forward_momentum", 0x204, 4},
    {"specialn_qf_additional_vertical_momentum", 0x208, 4}, {"specialn_jm_x_axis_range", 0x20c, 4},
    {"specialn_jm_y_axis_range", 0x210, 4}, {"specialn_jm_angle_difference", 0x214, 4},
    {"specialn_jm_forward_momentum", 0x218, 4}, {"specialn_jm_additional_vertical_momentum", 0x21c, 4},
    {"specialn_qb_unk1", 0x220, 4}, {"specialn_qb_unk2", 0x224, 4}, {"specialn_qb_unk3", 0x228, 4},
    {"specialn_qb_unk4", 0x22c, 4}, {"specialn_qb_launch_angle", 0x230, 4}, {"specialn_qb_launch_speed", 0x234, 4},
    {"specialn_qb_freefall_toggle", 0x238, 4}, {"specialn_qb_blaster_projectile_id", 0x23c, 4},
    {"specialn_qb_blaster_item_id", 0x240, 4}, {"specialn_jh_unk1", 0x244, 4}, {"specialn_jh_unk2", 0x248, 4},
    {"specialn_jh_unk3", 0x24c, 4}, {"specialn_jh_unk4", 0x250, 4}, {"specialn_jh_launch_angle", 0x254, 4},
    {"specialn_jh_launch_speed", 0x258, 4}, {"specialn_jh_freefall_toggle", 0x25c, 4},
    {"specialn_jh_blaster_projectile_id", 0x260, 4}, {"specialn_jh_blaster_item_id", 0x264, 4},
    {"specialn_qk_max_charge", 0x268, 4}, {"specialn_qk_arrow_charge_speed", 0x26c, 4},
    {"specialn_qk_freefall_toggle", 0x270, 4}, {"specialn_qk_bow_item_loader_id", 0x274, 4},
    {"specialn_qk_bow_item_id", 0x278, 4}, {"specialn_jf_max_charge", 0x27c, 4},
    {"specialn_jf_arrow_charge_speed", 0x280, 4}, {"specialn_jf_freefall_toggle", 0x284, 4},
    {"specialn_jf_bow_item_loader_id", 0x288, 4}, {"specialn_jf_bow_item_id", 0x28c, 4},
    {"specialn_vk_graphic_x_offset_ground", 0x290, 4}, {"specialn_vk_graphic_y_offset_ground", 0x294, 4},
    {"specialn_vk_graphic_x_offset_air", 0x298, 4}, {"specialn_vk_graphic_y_offset_air", 0x29c, 4},
    {"specialn_vk_freefall_toggle", 0x2a0, 4}, {"specialn_jd_unk1", 0x2a4, 4},
    {"specialn_jd_frames_before_gravity", 0x2a8, 4}, {"specialn_jd_horizontal_momentum_preservation", 0x2ac, 4},
    {"specialn_jd_fall_acceleration", 0x2b0, 4}, {"specialn_qx_duration", 0x2b4, 4}, {"specialn_qx_unk", 0x2b8, 4},
    {"specialn_qx_air_height_offset_at_start", 0x2bc, 4}, {"specialn_qx_bounciness", 0x2c0, 4},
    {"specialn_qx_unk1", 0x2c4, 4}, {"specialn_qx_gravity_during_roll", 0x2c8, 4},
    {"specialn_qx_base_speed", 0x2cc, 4}, {"specialn_qx_max_speed", 0x2d0, 4}, {"specialn_qx_unk2", 0x2d4, 4},
    {"specialn_qx_air_x_axis_momentum", 0x2d8, 4}, {"specialn_qx_air_y_axis_momentum", 0x2dc, 4},
    {"specialn_qx_air_initial_momentum", 0x2e0, 4}, {"specialn_qx_max_momentum", 0x2e4, 4},
    {"specialn_qx_spinning_speed", 0x2e8, 4}, {"specialn_qx_spinning_speed_turn", 0x2ec, 4},
    {"specialn_qx_delay_per_smoke", 0x2f0, 4}, {"specialn_qx_unk3", 0x2f4, 4}, {"specialn_qx_bounce1", 0x2f8, 4},
    {"specialn_qx_bounce2", 0x2fc, 4}, {"specialn_qx_base_damage", 0x300, 4},
    {"specialn_qx_damage_multiplier", 0x304, 4}, {"specialn_qx_horizontal_bounce_momentum_on_hit", 0x308, 4},
    {"specialn_qx_vertical_bounce_momentum_on_hit", 0x30c, 4}, {"specialn_qx_forward_momentum_from_stick", 0x310, 4},
    {"specialn_qx_unk4", 0x314, 4}, {"specialn_qx_unk5", 0x318, 4}, {"specialn_qx_unk6", 0x31c, 4},
    {"specialn_qx_charge_rate1", 0x320, 4}, {"specialn_qx_charge_time", 0x324, 4},
    {"specialn_qx_charge_rate2", 0x328, 4}, {"specialn_qx_charge_spin_animation", 0x32c, 4},
    {"specialn_qx_unk7", 0x330, 4}, {"specialn_qx_unk8", 0x334, 4}, {"specialn_qx_some_speed_var", 0x338, 4},
    {"specialn_qx_spin_anim_speed_after_collision", 0x33c, 4}, {"specialn_qx_air_speed", 0x340, 4},
    {"specialn_qx_turn_rate_related", 0x344, 4}, {"specialn_qx_unk9", 0x348, 4}, {"specialn_qx_unk10", 0x34c, 4},
    {"specialn_qx_unk11", 0x350, 4}, {"specialn_qx_unk12", 0x354, 4}, {"specialn_qx_freefall_toggle", 0x358, 4},
    {"jb.charge_iterations", 0x35c, 4}, {"jb.base_damage", 0x360, 4},
    {"jb.additional_damage_per_iteration", 0x364, 4}, {"jb.air_horizontal_momentum_preservation", 0x368, 4},
    {"jb.air_horizontal_deceleration_rate", 0x36c, 4}, {"jn.charge_iterations", 0x370, 4},
    {"jn.base_damage", 0x374, 4}, {"jn.additional_damage_per_iteration", 0x378, 4},
    {"jn.air_horizontal_momentum_preservation", 0x37c, 4}, {"jn.air_horizontal_deceleration_rate", 0x380, 4},
    {"specialn_qy_charge_time", 0x384, 4}, {"specialn_qy_ground_horizontal_momentum", 0x388, 4},
    {"specialn_qy_air_horizontal_momentum", 0x38c, 4}, {"specialn_qy_loops_to_full_charge", 0x390, 4},
    {"specialn_qy_frames_to_transition", 0x394, 4}, {"specialn_qy_freefall_toggle", 0x398, 4},
    {"specialn_qp_air_vertical_momentum", 0x39c, 4}, {"specialn_qp_landing_lag", 0x3a0, 4},
    {"specialn_qp_x_spawn", 0x3a4, 4}, {"specialn_qp_y_spawn", 0x3a8, 4},
    {"specialn_qw_initial_horizontal_momentum", 0x3ac, 4}, {"specialn_qw_initial_vertical_momentum", 0x3b0, 4},
    {"specialn_qw_damage_multiplier", 0x3b4, 4}, {"specialn_qw_unk", 0x3b8, 4}, {"specialn_qw_growth_time", 0x3bc, 4},
    {"specialn_qw_base_duration", 0x3c0, 4}, {"specialn_qw_egg_breakout_resistance", 0x3c4, 4},
    {"specialn_qw_frames_reduced_per_input", 0x3c8, 4}, {"specialn_qw_unk1", 0x3cc, 4},
    {"specialn_qw_unk2", 0x3d0, 4}, {"specialn_qw_iframes_on_release", 0x3d4, 4},
    {"specialn_qw_horizontal_velocity_on_breakout", 0x3d8, 4},
    {"specialn_qw_vertical_velocity_on_breakout", 0x3dc, 4}, {"specialn_qw_unk3", 0x3e0, 4},
    {"specialn_jl_frame_on_repeat", 0x3e4, 4}, {"specialn_jl_max_sausages_per_use", 0x3e8, 4},
    {"specialn_qn_absorbdesc.x0_bone_id", 0x3ec, 4}, {"specialn_qn_absorbdesc.x4_offset.x", 0x3f0, 4},
    {"specialn_qn_absorbdesc.x4_offset.y", 0x3f4, 4}, {"specialn_qn_absorbdesc.x4_offset.z", 0x3f8, 4},
    {"specialn_qn_absorbdesc.x10_size", 0x3fc, 4}, {"specialn_jd_reflectdesc.x0_bone_id", 0x400, 4},
    {"specialn_jd_reflectdesc.x4_max_damage", 0x404, 4}, {"specialn_jd_reflectdesc.x8_offset.x", 0x408, 4},
    {"specialn_jd_reflectdesc.x8_offset.y", 0x40c, 4}, {"specialn_jd_reflectdesc.x8_offset.z", 0x410, 4},
    {"specialn_jd_reflectdesc.x14_size", 0x414, 4}, {"specialn_jd_reflectdesc.x18_damage_mul", 0x418, 4},
    {"specialn_jd_reflectdesc.x1C_speed_mul", 0x41c, 4}, {"specialn_jd_reflectdesc.x20_behavior", 0x420, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtQuindralSpecialAttrs[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30_pos2.x", 0x30, 4}, {"x30_pos2.y", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40_pos.x", 0x40, 4},
    {"x40_pos.y", 0x44, 4}, {"x40_pos.z", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50.x", 0x50, 4}, {"x50.y", 0x54, 4},
    {"x58", 0x58, 4}, {"x5C", 0x5c, 4}, {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4},
    {"x70", 0x70, 4}, {"x74", 0x74, 4}, {"x78", 0x78, 4}, {"x7C", 0x7c, 4}, {"x80", 0x80, 4}, {"x84", 0x84, 4},
    {"x88_pos.x", 0x88, 4}, {"x88_pos.y", 0x8c, 4}, {"x90", 0x90, 4}, {"x94", 0x94, 4}, {"x98", 0x98, 4},
    {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4}, {"xA4", 0xa4, 4}, {"xA8_pos.x", 0xa8, 4}, {"xA8_pos.y", 0xac, 4},
    {"xB0", 0xb0, 4}, {"xB4", 0xb4, 4}, {"xB8", 0xb8, 4}, {"xBC_pos.x", 0xbc, 4}, {"xBC_pos.y", 0xc0, 4},
    {"xC4_pos.x", 0xc4, 4}, {"xC4_pos.y", 0xc8, 4}, {"xCC_pos.x", 0xcc, 4}, {"xCC_pos.y", 0xd0, 4}, {"xD4", 0xd4, 4},
    {"xD8", 0xd8, 4}, {"xDC", 0xdc, 4}, {"xE0", 0xe0, 4}, {"xE4", 0xe4, 4}, {"xE8", 0xe8, 4}, {"xEC", 0xec, 4},
    {"xF0", 0xf0, 4}, {"xF4", 0xf4, 4}, {"xF8", 0xf8, 4}, {"xFC", 0xfc, 4}, {"x100", 0x100, 4}, {"x104", 0x104, 4},
    {"x108", 0x108, 4}, {"x10C", 0x10c, 4}, {"x110_pos.x", 0x110, 4}, {"x110_pos.y", 0x114, 4},
    {"x118_pos.x", 0x118, 4}, {"x118_pos.y", 0x11c, 4}, {"x120", 0x120, 4}, {"x124_pos.x", 0x124, 4},
    {"x124_pos.y", 0x128, 4}, {"x12C_pos.x", 0x12c, 4}, {"x12C_pos.y", 0x130, 4}, {"x134_pos.x", 0x134, 4},
    {"x134_pos.y", 0x138, 4}, {"x13C_pos.x", 0x13c, 4}, {"x13C_pos.y", 0x140, 4}, {"x144", 0x144, 4},
    {"x148", 0x148, 4}, {"x14C", 0x14c, 4}, {"x150", 0x150, 4}, {"x154", 0x154, 4}, {"x158", 0x158, 4},
    {"x15C", 0x15c, 4}, {"x160", 0x160, 4}, {"x164", 0x164, 4}, {"x168", 0x168, 4}, {"x16C", 0x16c, 4},
    {"x170", 0x170, 4}, {"x174", 0x174, 4}, {"x178", 0x178, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kFtSkewlornAttributes[] = {
    {"x0", 0x00, 4}, {"x4", 0x04, 4}, {"x8", 0x08, 4}, {"xC", 0x0c, 4}, {"x10", 0x10, 4}, {"x14", 0x14, 4},
    {"x18", 0x18, 4}, {"x1C", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4}, {"x28", 0x28, 4}, {"x2C", 0x2c, 4},
    {"x30_pos2.x", 0x30, 4}, {"x30_pos2.y", 0x34, 4}, {"x38", 0x38, 4}, {"x3C", 0x3c, 4}, {"x40", 0x40, 4},
    {"x44", 0x44, 4}, {"x48", 0x48, 4}, {"x4C", 0x4c, 4}, {"x50", 0x50, 4}, {"x54", 0x54, 4}, {"x58", 0x58, 4},
    {"x5C", 0x5c, 4}, {"x60", 0x60, 4}, {"x64", 0x64, 4}, {"x68", 0x68, 4}, {"x6C", 0x6c, 4}, {"x70", 0x70, 4},
    {"x74", 0x74, 4}, {"x78", 0x78, 4}, {"x7C", 0x7c, 4}, {"x80", 0x80, 4}, {"x84", 0x84, 4}, {"x88_pos.x", 0x88, 4},
    {"x88_pos.y", 0x8c, 4}, {"x90", 0x90, 4}, {"x94", 0x94, 4}, {"x98", 0x98, 4}, {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4},
    {"xA4", 0xa4, 4}, {"xA8_pos.x", 0xa8, 4}, {"xA8_pos.y", 0xac, 4}, {"xB0", 0xb0, 4}, {"xB4", 0xb4, 4},
    {"xB8", 0xb8, 4}, {"xBC_pos.x", 0xbc, 4}, {"xBC_pos.y", 0xc0, 4}, {"xC4_pos.x", 0xc4, 4}, {"xC4_pos.y", 0xc8, 4},
    {"xCC_pos.x", 0xcc, 4}, {"xCC_pos.y", 0xd0, 4}, {"xD4", 0xd4, 4}, {"xD8", 0xd8, 4}, {"xDC", 0xdc, 4},
    {"xE0", 0xe0, 4}, {"xE4", 0xe4, 4}, {"xE8", 0xe8, 4}, {"xEC", 0xec, 4}, {"xF0", 0xf0, 4}, {"xF4", 0xf4, 4},
    {"xF8", 0xf8, 4}, {"xFC", 0xfc, 4}, {"x100", 0x100, 4}, {"x104", 0x104, 4}, {"x108", 0x108, 4},
    {"x10C", 0x10c, 4}, {"x110_pos.x", 0x110, 4}, {"x110_pos.y", 0x114, 4}, {"x118_pos.x", 0x118, 4},
    {"x118_pos.y", 0x11c, 4}, {"x120", 0x120, 4}, {"x124", 0x124, 4}, {"x128", 0x128, 4}, {"x12C_pos.x", 0x12c, 4},
    {"x12C_pos.y", 0x130, 4}, {"x134_pos.x", 0x134, 4}, {"x134_pos.y", 0x138, 4}, {"x13C_pos.x", 0x13c, 4},
    {"x13C_pos.y", 0x140, 4},
};
// clang-format on

TEST(FighterAttrRecords, EveryFieldAtItsOffset) {
  const Block blocks[] = {
      {"ftUlvath_DatAttrs", get_record<ftUlvath_DatAttrs>, kFtUlvathDatAttrs},
      {"_ftDruskAttributes", get_record<_ftDruskAttributes>, kFtDruskAttributes},
      {"_ftRuvelAttributes", get_record<_ftRuvelAttributes>, kFtRuvelAttributes},
      {"_ftBrontleAttributes", get_record<_ftBrontleAttributes>, kFtBrontleAttributes},
      {"_ftTuvomaxAttributes", get_record<_ftTuvomaxAttributes>, kFtTuvomaxAttributes},
      {"_ftAstrovexAttributes", get_record<_ftAstrovexAttributes>, kFtAstrovexAttributes},
      {"ftUbbekAttributes", get_record<ftUbbekAttributes>, kFtUbbekAttributes},
      {"ftOmbril_DatAttrs", get_record<ftOmbril_DatAttrs>, kFtOmbrilDatAttrs},
      {"ftTovrel_DatAttrs", get_record<ftTovrel_DatAttrs>, kFtTovrelDatAttrs},
      {"ftJusk_DatAttrs", get_record<ftJusk_DatAttrs>, kFtJuskDatAttrs},
      {"_ftHurnokAttributes", get_record<_ftHurnokAttributes>, kFtHurnokAttributes},
      {"ftQk_DatAttrs", get_record<ftQk_DatAttrs>, kFtQkDatAttrs},
      {"ftQn_DatAttrs", get_record<ftQn_DatAttrs>, kFtQnDatAttrs},
      {"ftQualmerinAttributes", get_record<ftQualmerinAttributes>, kFtQualmerinAttributes},
      {"_ftDrenzikAttributes", get_record<_ftDrenzikAttributes>, kFtDrenzikAttributes},
      {"_ftOrtelleAttributes", get_record<_ftOrtelleAttributes>, kFtOrtelleAttributes},
      {"_ftGlumpaAttributes", get_record<_ftGlumpaAttributes>, kFtGlumpaAttributes},
      {"_ftWaffitAttributes", get_record<_ftWaffitAttributes>, kFtWaffitAttributes},
      {"_DovoAttributes", get_record<_DovoAttributes>, kDovoAttributes},
      {"ftQh_DatAttrs", get_record<ftQh_DatAttrs>, kFtQhDatAttrs},
      {"ftQuindral_SpecialAttrs", get_record<ftQuindral_SpecialAttrs>, kFtQuindralSpecialAttrs},
      {"_ftSkewlornAttributes", get_record<_ftSkewlornAttributes>, kFtSkewlornAttributes},
  };
  expect_blocks(blocks, Issues::none);
}

// A block cut short by the image end keeps zeros in the missing fields and
// reports each of them.
TEST(FighterAttrRecords, BlockCutShortByTheImageEnd) {
  const Bytes img = mixed_image(108);
  auto [r, f] = decode_one<_ftRuvelAttributes>(img);
  EXPECT_EQ(bits(r->x68), console_value(img, 0x68, 4));
  EXPECT_EQ(r->x6C, 0.0f);
  EXPECT_EQ(r->x70, 0.0f);
  EXPECT_EQ(f.issues.size(), 2u);
}

// The attribute union read at a block's address is its own native record,
// decoded as the first kind's block whatever the fighter.
TEST(FighterAttrRecords, AttributeUnionDecodesAsTheFirstKindsBlock) {
  Bytes img = mixed_image(1060);
  Decoder d(img, {});
  ftJusk_DatAttrs *jusk = cached_record<ftJusk_DatAttrs>(d, 0);
  ftData_ExtAttr *ext = cached_record<ftData_ExtAttr>(d, 0);
  EXPECT_EQ(cached_record<ftJusk_DatAttrs>(d, 0), jusk);
  Finished f = finish(std::move(d));
  EXPECT_NE(static_cast<void *>(ext), static_cast<void *>(jusk));
  EXPECT_EQ(std::uint32_t(jusk->x1C_JUSK_BLASTER_SHOT_ITKIND), console_value(img, 0x1c, 4));
  EXPECT_EQ(std::uint32_t(ext->tovrel.specials.cape_kind), console_value(img, 0x14, 4));
  EXPECT_EQ(std::uint32_t(ext->tovrel.speciallw.landing_lag), console_value(img, 0x5c, 4));
  EXPECT_EQ(ext->tovrel.cape_reflection.x20_behavior, img[0x80]);
  EXPECT_TRUE(f.issues.empty());
}

// The grapple model's four joint animations are one array, shared by every
// record that points at the same four words.
TEST(FighterAttrRecords, GrappleModelSharesItsAnimationArray) {
  Bytes img(0x100, 0);
  std::vector<std::uint32_t> relocs;
  for (std::uint32_t at : {0x00u, 0x10u}) {
    ptr(img, relocs, at + 0x0, 0x40);  // x0_joint
    ptr(img, relocs, at + 0x4, 0x20);  // x4_anim_joints
  }
  ptr(img, relocs, 0x08, 0x80);  // x8_anim_joint
  ptr(img, relocs, 0x0C, 0x94);  // xC_matanim_joint
  ptr(img, relocs, 0x20, 0x80);
  ptr(img, relocs, 0x2C, 0xA0);  // words 1 and 2 are zero
  auto [a, b, f] = decode<UNK_ORTELLE_S1, UNK_ORTELLE_S1>(img, {0x00, 0x10}, relocs);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  ASSERT_NE(a->x4_anim_joints, nullptr);
  EXPECT_EQ(a->x4_anim_joints, b->x4_anim_joints);
  EXPECT_EQ(count_of(f.registry, a->x4_anim_joints), 4u);
  EXPECT_EQ(a->x4_anim_joints[0], a->x8_anim_joint);
  EXPECT_EQ(a->x4_anim_joints[1], nullptr);
  EXPECT_EQ(a->x4_anim_joints[2], nullptr);
  EXPECT_EQ(f.registry.name_of(a->x4_anim_joints[3]), "quorl_types::gen::TKV_AnimJoint");
  EXPECT_EQ(a->x0_joint, b->x0_joint);
  EXPECT_EQ(f.registry.name_of(a->x0_joint), "quorl_types::gen::TKV_Joint");
  EXPECT_EQ(f.registry.name_of(a->xC_matanim_joint), "quorl_types::gen::TKV_MatAnimJoint");
  EXPECT_EQ(b->x8_anim_joint, nullptr);
}

}  // namespace
