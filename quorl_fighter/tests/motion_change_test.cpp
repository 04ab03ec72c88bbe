#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tables_motion.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/fighter_motion.hpp"
#include "quorl_fighter/src/tu/player.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using quorl_fighter::MotionState;
using quorl_types::gen::Fighter;

std::vector<std::string> steps;
std::int32_t minus_one_answer = -1;

template <auto& S, class R, class... A>
void record_impl(R (*)(A...)) {
  S.fn = [](A... args) -> R {
    ((void)args, ...);
    steps.emplace_back(S.name);
    if constexpr (std::is_same_v<R, std::int32_t>) return minus_one_answer;
    if constexpr (!std::is_void_v<R> && !std::is_same_v<R, std::int32_t>) return R{};
  };
}

template <auto& S>
void record() {
  record_impl<S>(typename std::remove_cvref_t<decltype(S)>::Fn{});
}

// clang-format off
#define MOTION_STEPS(X) \
  X(ftEffect_FlushQueued) \
  X(ftcoll_8007aff8) \
  X(ftColl_EndX2219B4) \
  X(ftColl_SetBodyState) \
  X(ftColl_EndX221AB5) \
  X(ftcoll_8007b4e0) \
  X(ftparts_80074a8c) \
  X(ftAnim_80070654) \
  X(ftCo_GetHeldItemFallVariant) \
  X(ftCommon_EnterHeldItemFallVariant) \
  X(ftAnim_80070F28) \
  X(ftAnim_80070E74) \
  X(ftCommon_StopRumble) \
  X(ftcoll_8007b6ec) \
  X(ftColl_8007B760) \
  X(ftCommon_ItemVisibility) \
  X(ftColAnim_OnMotionChange) \
  X(ftCommon_DestroyEffects) \
  X(TKV_JObjRemoveAll) \
  X(plBonus_IncStat) \
  X(Player_KeepSmallerX2140) \
  X(lbAudioAx_80023870) \
  X(ftPartSetRotX) \
  X(ftPartSetRotY) \
  X(ftPartSetRotZ) \
  X(ftCo_800BFFD0) \
  X(pltrick_Stale) \
  X(ftDynamics_OnMotionChange) \
  X(ftData_80085CD8) \
  X(ftAnim_ApplyMotionAnim) \
  X(ftAnim_8006E9B4) \
  X(ftAction_8007349C) \
  X(ftAction_80073354) \
  X(ftco_800c0408) \
  X(ftAction_80073240) \
  X(TKV_JObjRemoveAnimByFlags) \
  X(TKV_JObjSetTranslate) \
  X(ScriptGame_NoteMotion) \
  X(Vuru_MotionAnimRow) \
  X(ScriptGame_LabPreviewRow) \
  X(Vuru_OnActionChange) \
  X(ftParts_ApplyStateFlags)
// clang-format on

void event_cb(GObj*) { steps.emplace_back("cb"); }

class MotionChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    steps.clear();
#define RECORD(name) record<fighter_motion::name>();
    MOTION_STEPS(RECORD)
#undef RECORD
    quorl_runtime::report::OSReport.fn = [](const char* f, std::uint32_t n, const quorl_runtime::cformat::Arg*,
                                            std::uint32_t) { steps.emplace_back(f, n); };
    std::memset(static_cast<void*>(&fp_), 0, sizeof fp_);
    std::memset(static_cast<void*>(rows_), 0, sizeof rows_);
    std::memset(static_cast<void*>(anims_), 0, sizeof anims_);
    std::memset(static_cast<void*>(&common_), 0, sizeof common_);
    common_.x814 = 0;
    common_.x4CC = 77;
    fighter::p_ftCommonData = &common_;
    // Row 0: anim 1, move 5, x9 0x40; row 1: anim 2, move 1; row 2: no anim.
    rows_[0].anim_id = 1;
    rows_[0].x8.move_id = 5;
    rows_[0].x8.x9 = 0x40;
    rows_[0].anim_cb = event_cb;
    rows_[0].input_cb = event_cb;
    rows_[1].anim_id = 2;
    rows_[1].x8.move_id = 1;
    rows_[2].anim_id = -1;
    rows_[2].x8.move_id = 5;
    kind_rows_[0].anim_id = 3;
    kind_rows_[0].x8.move_id = 9;
    anims_[1].x10_animCurrFlags = static_cast<std::int32_t>(0x80000000u);
    anims_[1].xC = reinterpret_cast<quorl_types::gen::CmdUnion*>(&script_);
    pairs_[1] = {4, 0};
    fp_.x18 = 3;
    fp_.x1C_actionStateList = reinterpret_cast<quorl_types::gen::MotionState*>(rows_);
    fp_.x20_actionStateList = reinterpret_cast<quorl_types::gen::MotionState*>(kind_rows_);
    fp_.x24 = anims_;
    fp_.x28 = pairs_;
    fp_.facing_dir = 1.0f;
    gobj_ = {};
    gobj_.user_data = &fp_;
    fp_.gobj = reinterpret_cast<quorl_types::gen::TKV_GObj*>(&gobj_);
  }
  void TearDown() override {
#define CLEAR(name) fighter_motion::name.fn = nullptr;
    MOTION_STEPS(CLEAR)
#undef CLEAR
    quorl_runtime::report::OSReport.fn = nullptr;
    fighter::p_ftCommonData = nullptr;
  }
  bool ran(const char* name) const { return std::find(steps.begin(), steps.end(), name) != steps.end(); }
  std::ptrdiff_t at(const char* name) const { return std::find(steps.begin(), steps.end(), name) - steps.begin(); }

  Fighter fp_;
  GObj gobj_;
  MotionState rows_[3];
  MotionState kind_rows_[1];
  quorl_types::gen::Fighter_WaitAnimData anims_[4];
  std::array<std::uint8_t, 2> pairs_[4] = {};
  std::uint32_t script_ = 0;
  quorl_types::gen::ftCommonData common_;
};

TEST_F(MotionChangeTest, CommonCall) {
  fp_.accessory1_cb = reinterpret_cast<void*>(&event_cb);
  fp_.accessory2_cb = reinterpret_cast<void*>(&event_cb);
  fp_.death1_cb = reinterpret_cast<void*>(&event_cb);
  fp_.take_dmg_cb = reinterpret_cast<void*>(&event_cb);
  fp_.x1064_thrownHitbox.x134.owner = reinterpret_cast<quorl_types::gen::TKV_GObj*>(&gobj_);
  fp_.x2100 = 4;
  fp_.x209A = 3;
  fp_.hitlag_mul = 2.0f;
  fp_.dmg.x18C8 = -1;
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_EQ(fp_.motion_id, 0);
  EXPECT_EQ(fp_.anim_id, 1);
  EXPECT_EQ(fp_.x2068_attackID, 5);
  EXPECT_EQ(fp_.anim_cb, reinterpret_cast<void*>(&event_cb));
  EXPECT_EQ(fp_.phys_cb, nullptr);
  EXPECT_EQ(fp_.accessory1_cb, nullptr);
  EXPECT_EQ(fp_.take_dmg_cb, nullptr);
  EXPECT_EQ(fp_.accessory2_cb, reinterpret_cast<void*>(&event_cb));
  EXPECT_EQ(fp_.death1_cb, reinterpret_cast<void*>(&event_cb));
  EXPECT_EQ(fp_.x1064_thrownHitbox.x134.owner, nullptr);
  EXPECT_EQ(fp_.x2100, -1);
  EXPECT_EQ(fp_.x209A, 0);
  EXPECT_EQ(fp_.x100, -1.0f);
  EXPECT_EQ(fp_.hitlag_mul, 0.0f);
  EXPECT_EQ(fp_.dmg.x18C8, 1);  // x814 0: at least 1
  EXPECT_EQ(fp_.cur_anim_frame, -1.0f);
  EXPECT_EQ(fp_.x594.x0.bf_0, 0x80);  // the row's animation flags, console byte order
  EXPECT_EQ(fp_.x3E4_fighterCmdScript.u, reinterpret_cast<quorl_types::gen::CmdUnion*>(&script_));
  EXPECT_EQ(fp_.x3E4_fighterCmdScript.timer, 0.0f);
  // Start frame 0: the start routine runs before the script.
  EXPECT_LT(at("ftco_800c0408"), at("ftAction_80073240"));
  EXPECT_FALSE(ran("ftAction_80073354"));
  EXPECT_LT(at("Vuru_OnActionChange"), at("ScriptGame_NoteMotion"));
  EXPECT_LT(at("ScriptGame_NoteMotion"), at("ftData_80085CD8"));
  // The looping sounds, three of them.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "lbAudioAx_80023870"), 3);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "ftCommon_StopRumble"), 5);
  EXPECT_EQ(fp_.x2150, -1);
}

TEST_F(MotionChangeTest, NoAnimationFlag) {
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, FT_MC_NO_ANIM, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_EQ(fp_.anim_id, -1);
  EXPECT_EQ(fp_.x3E4_fighterCmdScript.u, nullptr);
  EXPECT_EQ(fp_.x594.x0.bf_0, 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "TKV_JObjRemoveAnimByFlags"), 2);
  EXPECT_FALSE(ran("ftData_80085CD8"));
  EXPECT_FALSE(ran("ftAction_80073240"));
  steps.clear();
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 2, 0, 0.0f, 1.0f, 0.0f, nullptr);  // a row without animation
  EXPECT_EQ(fp_.anim_id, -1);
  EXPECT_FALSE(ran("ftData_80085CD8"));
}

TEST_F(MotionChangeTest, FlagGroupsKeepTheirPieces) {
  struct Case {
    std::uint32_t flag;
    const char* step;  // a step the flag skips, or null
  };
  for (Case c : {Case{FT_MC_KEEP_SOUNDS, "lbAudioAx_80023870"}, Case{FT_MC_SKIP_COLANIM, "ftColAnim_OnMotionChange"},
                 Case{FT_MC_SKIP_STALE, "pltrick_Stale"}, Case{FT_MC_SCRIPT_KEEP_GOING, "ftAction_80073240"},
                 Case{FT_MC_SKIP_ITEM_FALL, "ftCo_GetHeldItemFallVariant"}}) {
    steps.clear();
    fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, nullptr);
    EXPECT_TRUE(ran(c.step)) << c.step;
    steps.clear();
    fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, c.flag, 0.0f, 1.0f, 0.0f, nullptr);
    EXPECT_FALSE(ran(c.step)) << c.step;
  }
  steps.clear();
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, FT_MC_SCRIPT_KEEP_GOING, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_TRUE(ran("ftAction_8007349C"));

  fp_.x1064_thrownHitbox.x134.owner = reinterpret_cast<quorl_types::gen::TKV_GObj*>(&gobj_);
  fp_.x2100 = 4;
  fp_.x209A = 3;
  fp_.bf_2218[2] = 0x08;  // fall_fast
  fp_.bf_221c[2] = 0;
  std::uint32_t keep = FT_MC_KEEP_THROWN_OWNER | FT_MC_KEEP_X2100 | FT_MC_KEEP_X209A | FT_MC_KEEP_FASTFALL |
                       FT_MC_X100_ZERO | FT_MC_KEEP_X221E_B4;
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, keep, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_NE(fp_.x1064_thrownHitbox.x134.owner, nullptr);
  EXPECT_EQ(fp_.x2100, 4);
  EXPECT_EQ(fp_.x209A, 3);
  EXPECT_EQ(fp_.bf_2218[2] & 0x08, 0x08);
  EXPECT_EQ(fp_.x100, 0.0f);
  EXPECT_EQ(fp_.bf_221c[2] & 0x08, 0);  // x221E_b4 left as it was
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_EQ(fp_.bf_2218[2] & 0x08, 0);
  EXPECT_EQ(fp_.bf_221c[2] & 0x18, 0x18);  // x221E_b3 and x221E_b4 set
}

TEST_F(MotionChangeTest, AttackInstances) {
  player::ftLib_AttackInstance = 0xFFFF;
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_EQ(fp_.x206C_attack_instance, 0xFFFF);
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 2, 0, 0.0f, 1.0f, 0.0f, nullptr);  // same move: kept
  EXPECT_EQ(fp_.x206C_attack_instance, 0xFFFF);
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 1, 0, 0.0f, 1.0f, 0.0f, nullptr);  // move 1: always new
  EXPECT_EQ(fp_.x206C_attack_instance, 1);                                             // the counter skips 0
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 1, 0, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_EQ(fp_.x206C_attack_instance, 2);
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 3, 0, 0.0f, 1.0f, 0.0f, nullptr);  // the kind's own row
  EXPECT_EQ(fp_.x2068_attackID, 9);
  EXPECT_EQ(fp_.anim_id, 3);
}

TEST_F(MotionChangeTest, StartFrameFastForwardsTheScript) {
  fp_.x590 = reinterpret_cast<quorl_types::gen::FigaTree*>(&script_);
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 5.0f, 1.0f, 0.0f, nullptr);
  EXPECT_EQ(fp_.x3E4_fighterCmdScript.timer, -5.0f);
  EXPECT_TRUE(ran("ftAction_80073354"));
  EXPECT_FALSE(ran("ftco_800c0408"));
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "ftAnim_8006E9B4"), 2);
  EXPECT_EQ(fp_.cur_anim_frame, 4.0f);
}

TEST_F(MotionChangeTest, OverridesAndHooks) {
  // The row's animation is replaced by a non-negative preview answer.
  fighter_motion::ScriptGame_LabPreviewRow.fn = [](Fighter*, std::int32_t) -> std::int32_t { return 7; };
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_EQ(fp_.anim_id, 7);
  EXPECT_EQ(fp_.x594.x0.bf_0, 0x80);  // the data still comes from the row's animation

  // On the ground the kind's row-33 override runs; in the air it does not.
  fighter::ft_KindOverrides[33][0] = [](void*, std::uintptr_t, TKV_GObjEvent fallback) {
    steps.emplace_back(fallback == nullptr ? "ground override" : "ground override with an entry");
  };
  steps.clear();
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_TRUE(ran("ground override"));
  EXPECT_EQ(fp_.x2180, 6);
  steps.clear();
  fp_.ground_or_air = 1;
  fp_.x2180 = 0;
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, nullptr);
  EXPECT_FALSE(ran("ground override"));
  EXPECT_EQ(fp_.x2180, 0);
  fighter::ft_KindOverrides[33][0] = nullptr;
}

TEST_F(MotionChangeTest, SameKindThrowerLendsItsRowsAndOwnsTheVictim) {
  static Fighter thrower;
  std::memset(static_cast<void*>(&thrower), 0, sizeof thrower);
  static quorl_types::gen::Fighter_WaitAnimData other_anims[4];
  static std::array<std::uint8_t, 2> other_pairs[4];
  other_anims[1].x10_animCurrFlags = 0x04000000;
  thrower.x24 = other_anims;
  thrower.x28 = other_pairs;
  thrower.team = 3;
  thrower.player_idx = 2;
  thrower.kind = 4;
  fp_.kind = 4;
  GObj other{};
  other.user_data = &thrower;
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, &other);
  EXPECT_EQ(fp_.x1064_thrownHitbox.x134.owner, reinterpret_cast<quorl_types::gen::TKV_GObj*>(&other));
  EXPECT_EQ(fp_.x119C_teamUnk, 3);
  EXPECT_EQ(fp_.grabber_unk1, 2);
  EXPECT_EQ(fp_.x594.x0.bf_0, 0x04);

  // A thrower of another kind without definitions lends its rows too; a
  // definition that says the victim has no package drops it.
  thrower.kind = 5;
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, &other);
  EXPECT_EQ(fp_.x594.x0.bf_0, 0x04);
  quorl_fighter::imports::Vuru_DefineIsNone.fn = [](std::int32_t k) { return k == 4; };
  fp_.x1064_thrownHitbox.x134.owner = nullptr;
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, &other);
  EXPECT_EQ(fp_.x594.x0.bf_0, 0x80);
  EXPECT_EQ(fp_.x1064_thrownHitbox.x134.owner, nullptr);
  // The thrower's kind has no package: without a stand-in bank the victim
  // holds its pose.
  quorl_fighter::imports::Vuru_DefineIsNone.fn = [](std::int32_t k) { return k == 5; };
  steps.clear();
  fighter_motion::Fighter_ChangeMotionState(&gobj_, 0, 0, 0.0f, 1.0f, 0.0f, &other);
  EXPECT_TRUE(ran("throw: stand-in has no animation bank; the victim holds its pose\n"));
  EXPECT_EQ(fp_.anim_id, -1);
  quorl_fighter::imports::Vuru_DefineIsNone.fn = nullptr;
}

}  // namespace
