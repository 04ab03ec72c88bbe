#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/gen/motion_tables.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/fighter_spawn.hpp"
#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_runtime.hpp"

namespace {

using quorl_types::gen::Fighter;
namespace imports = quorl_fighter::imports;

std::vector<std::string> steps;
bool probe_hits;

template <auto& S, class R, class... A>
void record_impl(R (*)(A...)) {
  S.fn = [](A... args) -> R {
    ((void)args, ...);
    steps.emplace_back(S.name);
    if constexpr (!std::is_void_v<R>) return R{};
  };
}

template <auto& S>
void record() {
  record_impl<S>(typename std::remove_cvref_t<decltype(S)>::Fn{});
}

// clang-format off
#define SPAWN_STEPS(X) \
  X(ftco_800d105c) X(ftCo_800C09B4) X(ftCommon_StopSounds) X(ftCommon_ClearAttackRecords) X(ft_80081b38) \
  X(ft_80082A68) X(ftCommon_8007D6A4) X(ftCommon_8007D5D4) X(ftCamera_80076064) \
  X(Fighter_UnkApplyTransformation_8006C0F0) X(ftCo_ClearColAnim) X(ftCo_ClearSecondColAnim) X(ftCo_800C8438) \
  X(ftco_800c89a0) X(ftco_800c8fc4) X(ftcoll_8007aff8) X(ftColl_8007B0C0) X(ftCo_800A101C) \
  X(ftEffect_ReleaseQueued) X(ft_8007c17c) X(ft_8007c630) X(ScriptGame_HitRulePercentClear) X(ftCo_ResetCloak) \
  X(ftco_800deea8) X(Vuru_FighterReset) X(Fighter_DispatchKindRow) X(ftco_800d0fa0)
// clang-format on

class FighterSpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    steps.clear();
    probe_hits = true;
#define RECORD(name) record<fighter_spawn::name>();
    SPAWN_STEPS(RECORD)
#undef RECORD
    fighter_spawn::ft_80082A68.fn = [](GObj*) {
      steps.emplace_back("ft_80082A68");
      return probe_hits;
    };
    fighter_spawn::TKV_JObjSetTranslate.fn = [](TKV_JObj* j, const Vec3* t) {
      j->translate = *t;
      steps.push_back(fmt::format("translate {} {}", t->x, t->y));
    };
    imports::stage_grkind.fn = [] { return 3; };
    common = {};
    common.x260_startShieldHealth = 60.0f;
    common.x7E4_scaleZ = 0.5f;
    fighter::p_ftCommonData = &common;
    fighter::spawn_counter = 1;
    fp = std::make_unique<Fighter>();
    gobj = {};
    joint = {};
    gobj.user_data = fp.get();
    gobj.tkv_obj = &joint;
    fp->gobj = reinterpret_cast<quorl_types::gen::TKV_GObj*>(&gobj);
    fp->player_idx = 1;
    fp->kravv_attrs.x2135 = -1;
    fp->x34_scale = {1.5f, 0.0f, 1.0f};
    fp->co_attrs.model_scaling = 2.0f;
    StaticPlayer& slot = player::player_slots[1];
    slot.transformed[0] = 1;
    slot.player_poses[1] = {10.0f, 5.0f, 0.0f};
    slot.facing_direction = 1.0f;
    slot.staminas[1] = 42;
  }
  void TearDown() override {
#define CLEAR(name) fighter_spawn::name.fn = nullptr;
    SPAWN_STEPS(CLEAR)
#undef CLEAR
    fighter_spawn::TKV_JObjSetTranslate.fn = nullptr;
    imports::stage_grkind.fn = nullptr;
    imports::ScriptGame_FighterMultiplier.fn = nullptr;
    imports::Fighter_ModelScaleHook.fn = nullptr;
    imports::ScriptGame_FighterScale.fn = nullptr;
    ftdata::ftData_Loaded[0] = nullptr;
    fighter::p_ftCommonData = nullptr;
    player::player_slots[1] = {};
  }
  quorl_types::gen::ftCommonData common;
  std::unique_ptr<Fighter> fp;
  GObj gobj;
  TKV_JObj joint;
};

TEST_F(FighterSpawnTest, StepOrder) {
  fighter_spawn::Fighter_Spawn(&gobj);
  EXPECT_EQ(steps, (std::vector<std::string>{"ScriptGame_HitRulePercentClear",
                                             "ftCo_ResetCloak",
                                             "ftco_800deea8",
                                             "Vuru_FighterReset",
                                             "translate 10 5",
                                             "ftco_800d105c",
                                             "ftCo_800C09B4",
                                             "ftCommon_StopSounds",
                                             "ftCommon_ClearAttackRecords",
                                             "ft_80081b38",

                                             "ft_80082A68",
                                             "ftCommon_8007D6A4",
                                             "ftCamera_80076064",
                                             "translate 10 5",
                                             "Fighter_UnkApplyTransformation_8006C0F0",
                                             "translate 10 5",
                                             "ftCo_ClearColAnim",
                                             "ftCo_ClearSecondColAnim",
                                             "ftCo_800C8438",
                                             "ftco_800c89a0",
                                             "ftco_800c8fc4",
                                             "ftcoll_8007aff8",
                                             "ftColl_8007B0C0",
                                             "Fighter_DispatchKindRow",
                                             "ftCo_800A101C",
                                             "ftEffect_ReleaseQueued",
                                             "ft_8007c17c",
                                             "ft_8007c630"}));
  EXPECT_EQ(fp->x2068_attackID, 1);
  EXPECT_EQ(fp->x206C_attack_instance, 0);
}

TEST_F(FighterSpawnTest, BodyPointsFromTheEnvironmentBox) {
  fp->coll_data.cur_pos = {4.0f, 1.0f, 0.0f};
  fp->coll_data.ecb.left = {-2.5f, 3.0f};
  fp->coll_data.ecb.right = {3.0f, 3.0f};
  fp->cur_pos.y = 6.0f;
  fp->co_attrs.x17C = 8.5f;
  fighter_spawn::ft_80081938(&gobj);
  for (const auto* v : {&fp->dmg.x1930.x0, &fp->dmg.x1930.xC}) {
    EXPECT_EQ(v->x, 1.5f);
    EXPECT_EQ(v->y, 7.0f);
    EXPECT_EQ(v->z, 14.5f);
  }
}

TEST_F(FighterSpawnTest, AirborneCases) {
  const struct {
    std::int8_t x2135;
    bool hit;
    std::uint8_t x2229;
    bool ground;
  } cases[] = {{-1, true, 0, true}, {-1, false, 0, false}, {-1, true, 0x02, false}, {0, true, 0, false}};
  for (const auto& c : cases) {
    steps.clear();
    fp->kravv_attrs.x2135 = c.x2135;
    probe_hits = c.hit;
    fp->bf_221c[0x2229 - 0x221C] = c.x2229;
    fighter_spawn::Fighter_Spawn(&gobj);
    bool ground = std::find(steps.begin(), steps.end(), "ftCommon_8007D6A4") != steps.end();
    bool air = std::find(steps.begin(), steps.end(), "ftCommon_8007D5D4") != steps.end();
    EXPECT_EQ(ground, c.ground) << int{c.x2135} << c.hit << int{c.x2229};
    EXPECT_NE(ground, air);
    bool probed = std::find(steps.begin(), steps.end(), "ft_80082A68") != steps.end();
    EXPECT_EQ(probed, c.x2135 == -1);
  }
}

TEST_F(FighterSpawnTest, SpawnNumbersNeverZero) {
  fighter_spawn::Fighter_UnkInitReset_80067C98(fp.get());
  EXPECT_EQ(fp->x8_spawnNum, 1);
  fighter_spawn::Fighter_UnkInitReset_80067C98(fp.get());
  EXPECT_EQ(fp->x8_spawnNum, 2);
  fighter::spawn_counter = -1;  // 0xFFFFFFFF
  fighter_spawn::Fighter_UnkInitReset_80067C98(fp.get());
  EXPECT_EQ(fp->x8_spawnNum, -1);
  EXPECT_EQ(fighter::spawn_counter, 1);
}

TEST_F(FighterSpawnTest, PositionFacingPercentAndShield) {
  player::player_slots[1].facing_direction = -1.0f;
  fp->x40 = 2.0f;
  fighter_spawn::Fighter_UnkInitReset_80067C98(fp.get());
  EXPECT_FLOAT_EQ(fp->cur_pos.x, 7.0f);  // 10 - 2 * 1.5
  EXPECT_FLOAT_EQ(fp->prev_pos.x, 7.0f);
  EXPECT_FLOAT_EQ(fp->cur_pos.y, 5.0f);
  EXPECT_EQ(fp->facing_dir, -1.0f);
  EXPECT_EQ(fp->facing_dir1, -1.0f);
  EXPECT_EQ(fp->x34_scale.y, 1.5f);
  EXPECT_EQ(fp->dmg.x1830_percent, 42.0f);
  EXPECT_EQ(fp->shield_health, 60.0f);
  EXPECT_EQ(fp->dmg.x18D0, -10);
  EXPECT_EQ(fp->dmg.x18c4_source_ply, 6);
  EXPECT_EQ(fp->x2180, 6);
  EXPECT_EQ(fp->x2100, -1);
  EXPECT_EQ(fp->wall_jump_input_timer, 0xFE);
  EXPECT_EQ(fp->kravv_attrs.x2138_kravvSinceHitbox, -1.0f);
  imports::ScriptGame_FighterMultiplier.fn = [](std::int32_t slot, std::int32_t n) {
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(n, 4);
    return 0.5f;
  };
  fighter_spawn::Fighter_UnkInitReset_80067C98(fp.get());
  EXPECT_EQ(fp->shield_health, 30.0f);
  player::player_slots[1].transformed[0] = 4;
  EXPECT_THROW(fighter_spawn::Fighter_UnkInitReset_80067C98(fp.get()), quorl::Panic);
}

TEST_F(FighterSpawnTest, ResetFlagBits) {
  const struct {
    std::uint8_t before;
    std::uint8_t x2218, x221B, x221C, x221D, x221E, x221F, x2220, x2221, x2222, x2223, x2224, x2225, x2226, x2227,
        x2228, x2229;
  } cases[] = {
      {0xFF, 0xE4, 0x20, 0x08, 0x1D, 0xFE, 0xF9, 0xE0, 0x32, 0xDE, 0x72, 0x83, 0x77, 0xD2, 0xE1, 0xBF, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x08},
      {0x04, 0x04, 0x00, 0x00, 0x04, 0x1C, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x26, 0x00, 0x00, 0x04, 0x0C},
  };
  for (const auto& c : cases) {
    std::memset(fp->bf_2218, c.before, sizeof fp->bf_2218);
    fp->x221B = c.before;
    std::memset(fp->bf_221c, c.before, sizeof fp->bf_221c);
    fighter_spawn::Fighter_UnkInitReset_80067C98(fp.get());
    const std::uint8_t* r = fp->bf_221c;
    EXPECT_EQ(fp->bf_2218[0], c.x2218);
    EXPECT_EQ(fp->bf_2218[1], 0);
    EXPECT_EQ(fp->bf_2218[2], 0);
    EXPECT_EQ(fp->x221B, c.x221B);
    const std::uint8_t want[] = {c.x221C, c.x221D, c.x221E, c.x221F, c.x2220, c.x2221, c.x2222,
                                 c.x2223, c.x2224, c.x2225, c.x2226, c.x2227, c.x2228, c.x2229};
    for (std::size_t i = 0; i < sizeof want; ++i) {
      EXPECT_EQ(r[i], want[i]) << "byte 0x" << std::hex << 0x221C + i << " from 0x" << int{c.before};
    }
    EXPECT_EQ(r[14], c.before);  // x222A untouched
  }
}

TEST_F(FighterSpawnTest, ModelScaleAndDepth) {
  fighter_spawn::Fighter_80068E64(&gobj);
  EXPECT_EQ(fp->x34_scale.z, 1.0f);
  fighter_spawn::Fighter_Spawn(&gobj);
  EXPECT_EQ(joint.scale.x, 3.0f);  // 1.5 * 2
  EXPECT_EQ(joint.scale.y, 3.0f);
  EXPECT_EQ(joint.scale.z, 3.0f);
  imports::stage_grkind.fn = [] { return 27; };
  fighter_spawn::Fighter_80068E64(&gobj);
  EXPECT_EQ(fp->x34_scale.z, 0.5f);
  fighter_spawn::Fighter_Spawn(&gobj);
  EXPECT_EQ(joint.scale.x, 0.5f);
  EXPECT_EQ(joint.scale.y, 3.0f);
  imports::Fighter_ModelScaleHook.fn = [](Fighter*) { return 4.0f; };
  fighter_spawn::Fighter_Spawn(&gobj);
  EXPECT_EQ(joint.scale.y, 4.0f);
  EXPECT_EQ(joint.translate.x, 10.0f);
}

TEST_F(FighterSpawnTest, InputIdleState) {
  std::memset(static_cast<void*>(&fp->input), 0x11, sizeof fp->input);
  fighter_spawn::Fighter_ResetInputData_80068854(&gobj);
  EXPECT_EQ(fp->input.lstick[0].x, 0.0f);
  EXPECT_EQ(fp->input.cstick[1].y, 0.0f);
  EXPECT_EQ(fp->input.held_buttons[1], 0u);
  EXPECT_EQ(fp->input.held_buttons[2], 0x11111111u);  // entry 2 is creation's
  EXPECT_EQ(fp->input.pressed_buttons, 0u);
  EXPECT_EQ(fp->input.released_buttons, 0u);
  EXPECT_EQ(fp->active_timer.lstick.x, 0xFE);
  EXPECT_EQ(fp->activity_timer.trigger, 0xFE);
  EXPECT_EQ(fp->x67C, 0xFF);
  EXPECT_EQ(fp->x688, 0xFF);
  EXPECT_EQ(fp->x689, 0);
}

TEST_F(FighterSpawnTest, InitLoadTakesTheSlotAndKindValues) {
  quorl_fighter::install_fighter_kind_tables();
  static quorl_types::gen::ftData data;
  static quorl_types::gen::Fighter_WaitAnimData rows[1];
  static std::array<std::uint8_t, 2> pairs[1];
  data.xC = rows;
  data.x10 = pairs;
  ftdata::ftData_Loaded[0] = &data;
  StaticPlayer& slot = player::player_slots[1];
  slot.model_scale = 1.25f;
  slot.pad_port = 3;
  slot.sub_color = 2;
  slot.costume_id = 4;
  slot.team = 2;
  slot.flags = 0x04 | 0x02 | 0x01;
  slot.more_flags = 0x40 | 0x20 | 0x02;
  slot.flagsAE = 0x80;
  common.sub_colors[1] = {200, 100, 50, 128};
  imports::ScriptGame_FighterScale.fn = [](Fighter*) { return 2.0f; };
  plAllocInfo info{0, 1, 3, PL_ALLOC_SECOND};
  std::memset(fp->bf_221c, 0xFF, sizeof fp->bf_221c);
  fp->input.held_buttons[2] = 7;
  fighter_spawn::Fighter_UnkInitLoad_80068914(&gobj, &info);
  EXPECT_EQ(fp->kind, 0);
  EXPECT_EQ(fp->player_idx, 1);
  EXPECT_EQ(fp->x34_scale.x, 2.5f);
  EXPECT_EQ(fp->x61C, 3);
  EXPECT_EQ(fp->pad_port, 3);
  EXPECT_EQ(fp->costume_id, 4);
  EXPECT_EQ(fp->team, 2);
  EXPECT_EQ(fp->x610_color_rgba[0].r, 100);  // 200 * 128 / 255
  EXPECT_EQ(fp->x610_color_rgba[0].g, 50);
  EXPECT_EQ(fp->x610_color_rgba[0].b, 25);
  EXPECT_EQ(fp->x610_color_rgba[0].a, 128);
  EXPECT_EQ(fp->ft_data, &data);
  EXPECT_EQ(fp->x18, 341);
  EXPECT_EQ(static_cast<void*>(fp->x1C_actionStateList), static_cast<void*>(quorl_fighter::ftData_MotionStateList));
  EXPECT_EQ(static_cast<void*>(fp->x20_actionStateList), static_cast<void*>(quorl_fighter::ftData_KindMotionStates[0]));
  EXPECT_EQ(fp->x24, rows);
  EXPECT_EQ(fp->x28, pairs);
  EXPECT_EQ(fp->kravv_attrs.x2135, -1);
  EXPECT_EQ(fp->x21FC_flag.byte, 1);
  EXPECT_EQ(fp->input.held_buttons[2], 0u);
  EXPECT_EQ(fp->x67C, 0xFF);
  const std::uint8_t* b = fp->bf_221c;
  EXPECT_EQ(b[0x221D - 0x221C], 0xE7);  // has_prev_input, input_disabled cleared
  EXPECT_EQ(b[0x221F - 0x221C], 0x0F);  // is_sub_fighter kept
  EXPECT_EQ(b[0x2223 - 0x221C], 0xBF);  // is_always_metal from the slot
  EXPECT_EQ(b[0x2225 - 0x221C], 0xEF);
  EXPECT_EQ(b[0x2226 - 0x221C], 0x3F);
  EXPECT_EQ(b[0x2228 - 0x221C], 0xD1);  // two-bit field from the slot: 2
  EXPECT_EQ(b[0x2229 - 0x221C], 0xE8);
  EXPECT_EQ(steps, std::vector<std::string>{"ftco_800d0fa0"});

  // A costume past the kind's count gives costume 0; sub colour 0 keeps the tint.
  slot.costume_id = 5;
  slot.sub_color = 0;
  fp->x610_color_rgba[0] = {};
  fighter_spawn::Fighter_UnkInitLoad_80068914(&gobj, &info);
  EXPECT_EQ(fp->costume_id, 0);
  EXPECT_EQ(fp->x610_color_rgba[0].a, 0);
  slot.sub_color = 5;
  try {
    fighter_spawn::Fighter_UnkInitLoad_80068914(&gobj, &info);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "fighter:828: fighter sub color num over!");
  }
}

}  // namespace
