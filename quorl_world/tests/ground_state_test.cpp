// The stage state record, its slots and accessors; the stage table and its
// completion with added stages; map points and bounds; object sounds; and
// the stage parameters.
#include <gtest/gtest.h>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_world/tests/ground_env.hpp"

namespace {

using grtest::Env;
using quorl::test::panic_text;

TEST(GroundState, ResetValues) {
  Env env;
  stage_info.unk8C.bf_0 = 0xFF;
  stage_info.flags = 0x330;
  stage_info.x6D4 = 3;
  stage_info.cam_info.cam_track_ratio = 7.0f;
  Ground_CollMarks[0] = 1;
  Ground_CollMarks[63] = 1;
  Ground_801BFFB0();
  EXPECT_EQ(stage_info.grkind, -1);
  EXPECT_EQ(stage_info.blast_zone.left, -99999.0f);
  EXPECT_EQ(stage_info.blast_zone.right, 99999.0f);
  EXPECT_EQ(stage_info.blast_zone.top, 99999.0f);
  EXPECT_EQ(stage_info.blast_zone.bottom, -99999.0f);
  EXPECT_EQ(Ground_GetStageFlagBits(), 0u);
  EXPECT_EQ(stage_info.unk8C.bf_0, 0xE0);  // 0x40 and 0x80 survive, 0x20 set
  stage_info.unk8C.bf_0 = 0x01;
  Ground_801BFFB0();
  EXPECT_EQ(stage_info.unk8C.bf_0, 0x20);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.left, -170.0f);
  EXPECT_EQ(stage_info.cam_info.cam_vertical_tilt, 30.0f);
  EXPECT_EQ(stage_info.cam_info.cam_zoom_rate, 82.0f);
  EXPECT_EQ(stage_info.cam_info.cam_track_ratio, 7.0f);  // kept
  EXPECT_EQ(stage_info.x6D0, -1);
  EXPECT_EQ(stage_info.x714, -1);
  EXPECT_EQ(stage_info.x720, -1);
  EXPECT_EQ(stage_info.x724, -10000.0f);
  EXPECT_EQ(stage_info.x98, -1);
  EXPECT_EQ(Ground_CollMarks[0], 0);
  EXPECT_EQ(Ground_CollMarks[63], 0);
  std::int32_t a = 9, b = 9;
  Ground_GetStageValuePair(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

TEST(GroundState, WorkStateStartUpResetsTheDeviceRegistryAndMarks) {
  Env env;
  int owner = 0;
  Ground_Devices.wind[0] = {&owner, 6, &owner};
  Ground_Devices.catches[1].owner = &owner;
  Ground_Devices.wind_count = 1;
  Ground_Devices.catch_count = 2;
  Ground_801C0378(64);
  EXPECT_EQ(Ground_Devices.wind[0].owner, nullptr);
  EXPECT_EQ(Ground_Devices.wind[0].value, 6);  // only the owners are cleared
  EXPECT_EQ(Ground_Devices.catches[1].owner, nullptr);
  EXPECT_EQ(Ground_Devices.wind_count, 0);
  EXPECT_EQ(Ground_Devices.catch_count, 0);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Ground_CollMarks[i], 0) << i;
}

TEST(GroundState, SlotsAndCameraSlots) {
  Env env;
  EXPECT_EQ(Ground_GetStageGObjBySlot(63), nullptr);
  EXPECT_NE(panic_text([] { Ground_GetStageGObjBySlot(64); }), "");
  EXPECT_NE(panic_text([] { Ground_BindObjectSlot(nullptr, 64); }), "");
  int cams[5];
  EXPECT_EQ(Ground_AddCameraSlot(&cams[0]), 0);
  EXPECT_EQ(Ground_AddCameraSlot(&cams[0]), 0);
  EXPECT_EQ(Ground_AddCameraSlot(&cams[1]), 1);
  EXPECT_EQ(Ground_AddCameraSlot(&cams[2]), 2);
  EXPECT_EQ(Ground_AddCameraSlot(&cams[3]), 3);
  EXPECT_TRUE(Ground_IsCameraSlot(&cams[2]));
  EXPECT_EQ(panic_text([&] { Ground_AddCameraSlot(&cams[4]); }), "ground.c:2381 TKV_ASSERT(2381, i!=Gr_CObj_Max)");
  GObj cam_object{};
  cam_object.tkv_obj = &cams[1];
  removeStageGObj(&cam_object);
  EXPECT_FALSE(Ground_IsCameraSlot(&cams[1]));
  EXPECT_EQ(Ground_AddCameraSlot(&cams[4]), 1);
}

TEST(GroundState, FlagAccessorsAnswerMaskedValues) {
  Env env;
  Ground_OrStageFlags(0x1F3);
  EXPECT_EQ(Ground_GetStageFlagBits(), 0x130u);
  EXPECT_EQ(Ground_GetStageFlag20(), 0x20u);
  EXPECT_EQ(Ground_GetStageFlag100(), 0x100u);
  EXPECT_EQ(Ground_GetStageFlag80(), 0x80u);
  Ground_SetX724(5.0f);
  Ground_SetX724(6.0f);
  EXPECT_EQ(Ground_GetX724(), 6.0f);
  EXPECT_EQ(Ground_GetX728(), 5.0f);
}

TEST(GroundState, RegisterObjectStopsWhenTheHeapIsEmpty) {
  Env env;
  ground::TKV_MemAlloc.fn = [](std::int32_t) -> void* { return nullptr; };
  EXPECT_EQ(panic_text([] { Ground_RegisterObject(nullptr, nullptr); }), "ground.c:1120 OSPanic");
}

// --- Stage table ---

struct TableEnv : Env {
  static inline std::int32_t count = 0;
  static inline StageCallbacks rows[2] = {};
  TableEnv() {
    Ground_ForgetStageTable();
    Qel_GrInternalCount.fn = [] { return count; };
    Qel_GrIsQel.fn = [](std::int32_t k) { return static_cast<std::int32_t>(k == 72 || k == 159); };
    Qel_GrRowCallbacks.fn = [](std::int32_t) { return rows; };
    Qel_GrFile.fn = [](std::int32_t k) { return k == 72 ? "/GrAdded.dat" : "/GrLast.dat"; };
    Qel_GrFlags2.fn = [](std::int32_t k) { return static_cast<std::uint32_t>(k); };
  }
  ~TableEnv() {
    Qel_GrInternalCount.fn = nullptr;
    Qel_GrIsQel.fn = nullptr;
    Qel_GrRowCallbacks.fn = nullptr;
    Qel_GrFile.fn = nullptr;
    Qel_GrFlags2.fn = nullptr;
    Ground_ForgetStageTable();
  }
};

TEST(GroundTable, CompletionFillsPlaceholdersWithTheTestStage) {
  TableEnv env;
  TableEnv::count = 0;
  Ground_InitStageTable();
  EXPECT_EQ(Ground_GetStageData(0), &Ground_DummyStage);
  EXPECT_EQ(Ground_GetStageData(23), nullptr);
  EXPECT_EQ(Ground_GetStageData(26), nullptr);
  for (std::int32_t k : {1, 2, 35, 40, 65, 71, 159}) {
    ASSERT_EQ(Ground_GetStageData(k), &Ground_TestStage) << k;
  }
  EXPECT_EQ(Ground_GetStageData(35)->grkind, 1);
  EXPECT_STREQ(Ground_GetStageFileName(35), "/GrTe.dat");
  EXPECT_EQ(Ground_GetStageFileName(200), nullptr);
  EXPECT_EQ(Ground_GetStageFileName(23), nullptr);
  EXPECT_NE(panic_text([] { Ground_GetStageRows(200); }), "");
  EXPECT_EQ(Ground_GetStageRows(23), nullptr);
}

TEST(GroundTable, AddedStagesTakeTheirSlotsAndCompletionIsIdempotent) {
  TableEnv env;
  TableEnv::count = 300;  // the loop still ends at 159
  Ground_InitStageTable();
  StageData* d = Ground_GetStageData(72);
  ASSERT_NE(d, &Ground_TestStage);
  EXPECT_EQ(d->grkind, 72);
  EXPECT_STREQ(d->data1, "/GrAdded.dat");
  EXPECT_EQ(d->callbacks, TableEnv::rows);
  EXPECT_EQ(d->flags2, 72u);
  EXPECT_EQ(d->on_init, &Ground_QelOnInit);
  EXPECT_EQ(d->on_check_shadow_render, &Ground_QelOnCheckShadowRender);
  EXPECT_EQ(d->joints, nullptr);
  EXPECT_EQ(Ground_GetStageData(159)->grkind, 159);
  EXPECT_EQ(Ground_GetStageData(73), &Ground_TestStage);
  // A second completion changes nothing.
  TableEnv::count = 0;
  Qel_GrFile.fn = [](std::int32_t) { return "/Other.dat"; };
  Ground_InitStageTable();
  EXPECT_STREQ(Ground_GetStageData(72)->data1, "/GrAdded.dat");
}

TEST(GroundTable, ACountBelowTheFirstAddedKindAddsNothing) {
  TableEnv env;
  TableEnv::count = 50;
  Ground_InitStageTable();
  EXPECT_EQ(Ground_GetStageData(72), &Ground_TestStage);
}

TEST(GroundTable, MissingCountHookFollowsTheMissingRule) {
  TableEnv env;
  Qel_GrInternalCount.fn = nullptr;
  EXPECT_EQ(panic_text([] { Ground_InitStageTable(); }), "TODO: Qel_GrInternalCount is not ported");
}

// --- Map points and bounds ---

TEST(GroundPoints, FallbacksAndMidpoints) {
  Env env;
  TKV_JObj p0{}, p6{}, p7{}, p148{};
  auto place = [](TKV_JObj& j, float x, float y) {
    j.translate = {x, y, 0};
    j.scale = {1, 1, 1};
  };
  place(p0, 10, 20);
  place(p7, 4, 8);
  place(p148, -30, 5);
  Vec3 out{};
  EXPECT_FALSE(Ground_801C2D24(0, &out));
  EXPECT_FALSE(Ground_801C2D24(2, &out));
  Ground_SetPointJoint(0, &p0);
  ASSERT_TRUE(Ground_801C2D24(2, &out));
  EXPECT_EQ(out.x, 10.0f);
  EXPECT_EQ(out.y, 20.0f);
  // Point 127 without a joint: point 148 raised by 50; without 148 point 0.
  ASSERT_TRUE(Ground_801C2D24(127, &out));
  EXPECT_EQ(out.y, 20.0f);
  Ground_SetPointJoint(148, &p148);
  ASSERT_TRUE(Ground_801C2D24(127, &out));
  EXPECT_EQ(out.x, -30.0f);
  EXPECT_EQ(out.y, 55.0f);
  // Point 9 with only point 7 bound: point 6 falls back to point 4, the
  // stage's position offset (the camera offset here).
  Ground_SetPointJoint(7, &p7);
  stage_info.cam_info.cam_x_offset = 2;
  out = {9, 9, 9};
  ASSERT_TRUE(Ground_801C2D24(9, &out));
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, 4.0f);
  EXPECT_EQ(out.z, 0.0f);
  place(p6, 2, 2);
  Ground_SetPointJoint(6, &p6);
  ASSERT_TRUE(Ground_801C2D24(9, &out));
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, 5.0f);
  EXPECT_NE(panic_text([&] { Ground_801C2D24(261, &out); }), "");
}

TEST(GroundPoints, BoundsFromPointsOrFromTheKindTable) {
  Env env;
  TKV_JObj o{}, a{}, b{}, c{}, d{};
  auto place = [](TKV_JObj& j, float x, float y) {
    j.translate = {x, y, 0};
    j.scale = {1, 1, 1};
  };
  place(o, 10, 5);
  place(a, 110, -35);
  place(b, -90, 85);
  place(c, 210, -115);  // 152 above 151: still ordered
  place(d, -190, 155);
  stage_info.grkind = 3;
  Ground_SetPointJoint(148, &o);
  Ground_SetPointJoint(149, &a);
  Ground_UpdateLimitsA();  // 150 missing: kind 3's row
  EXPECT_EQ(stage_info.cam_info.cam_bounds.left, -200.0f);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.bottom, -160.0f);
  EXPECT_EQ(stage_info.cam_info.cam_y_offset, 0.0f);
  Ground_SetPointJoint(150, &b);
  Ground_UpdateLimitsA();
  EXPECT_EQ(stage_info.cam_info.cam_bounds.left, -100.0f);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.right, 100.0f);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.top, 80.0f);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.bottom, -40.0f);
  EXPECT_EQ(stage_info.cam_info.cam_x_offset, 10.0f);
  Ground_UpdateLimitsB();  // no blast points: kind 3's row
  EXPECT_EQ(stage_info.blast_zone.left, -300.0f);
  EXPECT_EQ(stage_info.blast_zone.top, 270.0f);
  Ground_SetPointJoint(151, &d);
  Ground_SetPointJoint(152, &c);
  Ground_UpdateLimitsB();
  EXPECT_EQ(stage_info.blast_zone.left, -200.0f);
  EXPECT_EQ(stage_info.blast_zone.right, 200.0f);
  EXPECT_EQ(stage_info.blast_zone.top, 150.0f);
  EXPECT_EQ(stage_info.blast_zone.bottom, -120.0f);
  stage_info.grkind = 72;
  Ground_SetPointJoint(150, nullptr);
  Ground_SetPointJoint(151, nullptr);
  Ground_UpdateLimitsA();
  Ground_UpdateLimitsB();
  EXPECT_EQ(stage_info.cam_info.cam_bounds.top, 120.0f);
  EXPECT_EQ(stage_info.blast_zone.right, 250.0f);
  EXPECT_EQ(stage_info.blast_zone.bottom, -100.0f);
}

TEST(GroundPoints, CenterCallbackAnswersThePreviousSearch) {
  Env env;
  stage_info.flags = 0x10;
  EXPECT_EQ(Ground_SetCenterCallback(nullptr, 20, 10), -1);
  EXPECT_EQ(stage_info.flags & 0x10, 0u);
  EXPECT_EQ(stage_info.x70C, 10.0f);
  EXPECT_EQ(stage_info.x710, 5.0f);
  EXPECT_NE(stage_info.unk8C.bf_0 & GR_8C_SEARCH_A, 0);
  stage_info.x714 = 160;
  EXPECT_EQ(Ground_SetCenterCallback(nullptr, 20, 10), 160);
  EXPECT_EQ(stage_info.flags & 0x10, 0x10u);
  EXPECT_EQ(Ground_GetX6D0(), 160);
  stage_info.x720 = 190;
  EXPECT_EQ(Ground_SetCenterCallbackB(nullptr, 4, 4), 190);
  EXPECT_EQ(stage_info.flags & 0x40, 0x40u);
}

// --- Sound ---

TEST(GroundSound, ChannelsReplaceStopAndRefuse) {
  Env env;
  Ground gp{};
  for (auto& c : gp.x20) c = -1;
  EXPECT_EQ(Ground_PlayObjectSFX(&gp, 8, 7), 1);  // refused
  EXPECT_TRUE(env.log.empty());
  EXPECT_EQ(Ground_PlayObjectSFX(&gp, 2, 7), 100);
  EXPECT_EQ(Ground_PlayObjectSFX(&gp, 2, 8), 101);
  EXPECT_EQ(Ground_PlayObjectSFX(&gp, 2, GROUND_SFX_NONE), 0);
  EXPECT_EQ(gp.x20[2], 101);
  EXPECT_TRUE(Ground_IsObjectSFXPlaying(&gp, 2));
  Ground_SetObjectSFXVolume(&gp, 2, 0.5f);
  Ground_SetObjectSFXPan(&gp, 2, -1.0f);
  Ground_SetObjectSFXPan(&gp, 2, 1.0f);
  Ground_PlayObjectSFX(&gp, 2, GROUND_SFX_STOP);
  EXPECT_EQ(gp.x20[2], -1);
  EXPECT_FALSE(Ground_IsObjectSFXPlaying(&gp, 2));
  EXPECT_FALSE(Ground_IsObjectSFXPlaying(nullptr, 2));
  std::vector<std::string> want = {"play 7 -> 100", "stop 100",    "play 8 -> 101", "volume 101 63",
                                   "pan 101 0",     "pan 101 127", "stop 101"};
  EXPECT_EQ(env.log, want);
}

// --- Parameters ---

TEST(GroundParams, KeysValuesAndScale) {
  Env env;
  EXPECT_EQ(Ground_GetGroundParamX0(), 1.0f);  // no parameters
  EXPECT_EQ(panic_text([] { Ground_SetParamY(2.0f); }), "ground.c:521 TKV_ASSERT(521, 0)");
  env.take_stage();
  // A single entry (stkind 7) answers every stage id.
  EXPECT_EQ(Ground_GetStageParamKey(40), 7);
  std::int32_t v[35];
  Ground_801C28CC(v, 40);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[34], 70);
  float a = 0, b = 0;
  Ground_801C2AE8(40, &a, &b);
  EXPECT_FLOAT_EQ(b, 0.8f);
  EXPECT_FLOAT_EQ(a, 0.4f);
  // Two entries, neither the id nor a default: not found.
  StageParam two[2] = {env.stage.params[0], env.stage.params[0]};
  two[1].stkind = 9;
  env.stage.param.stage_params = two;
  env.stage.param.stage_param_count = 2;
  EXPECT_EQ(panic_text([&] { Ground_801C2AE8(40, &a, &b); }), "ground.c:2343 not found stage param in DAT");
  Ground_801C28CC(v, 40);
  EXPECT_EQ(v[0], 0);
  two[1].stkind = static_cast<std::uint32_t>(-1);
  EXPECT_EQ(Ground_GetStageParamKey(40), -1);
  Ground_SetParamY(2.0f);
  EXPECT_EQ(Ground_GetGroundParamX0(), 2.0f);
}

TEST(GroundParams, CameraFromParameters) {
  Env env;
  env.take_stage();
  Ground_SetCameraFromParams();
  EXPECT_EQ(stage_info.cam_info.cam_vertical_tilt, 25.0f);
  EXPECT_EQ(stage_info.cam_info.cam_pan_degrees, -5.0f);
  EXPECT_EQ(stage_info.cam_info.cam_zoom_rate, 90.0f);
  EXPECT_EQ(stage_info.cam_info.cam_max_depth, 1200.0f);
}

}  // namespace

namespace {

struct MusicEnv : grtest::Env {
  static inline std::vector<std::int32_t> draws;
  static inline std::vector<std::int32_t> asked;
  MusicEnv() {
    draws.clear();
    asked.clear();
    take_stage();
    auto& e = stage.params[0];
    e.x4 = 10;
    e.x8 = 11;
    e.xC = 20;
    e.x10 = 21;
    ground::TKV_Randi.fn = [](std::int32_t n) {
      asked.push_back(n);
      std::int32_t v = draws.empty() ? 0 : draws.front();
      if (!draws.empty()) draws.erase(draws.begin());
      return v;
    };
    ground::code_patch_active.fn = [](std::uint32_t, std::uint32_t) { return false; };
    ground::gm_IsCKindUnlocked.fn = [](std::int32_t k) { return k == 9; };
    ground::lbAudioAx_CharacterMusic.fn = [](std::int32_t c, std::int32_t v) { return 1000 + c * 10 + v; };
    ground::Player_GetFirstSlotCharacter.fn = [] { return 4; };
    Qel_GrBgmCount.fn = [](std::int32_t) { return 3; };
    Qel_GrBgmId.fn = [](std::int32_t, std::int32_t j) { return j == 1 ? 0 : 50 + j; };
    Qel_GrBgmChance.fn = [](std::int32_t, std::int32_t j) { return j == 0 ? 30 : 70; };
  }
  ~MusicEnv() {
    ground::TKV_Randi.fn = nullptr;
    ground::code_patch_active.fn = nullptr;
    ground::gm_IsCKindUnlocked.fn = nullptr;
    ground::lbAudioAx_CharacterMusic.fn = nullptr;
    ground::Player_GetFirstSlotCharacter.fn = nullptr;
    Qel_GrBgmCount.fn = nullptr;
    Qel_GrBgmId.fn = nullptr;
    Qel_GrBgmChance.fn = nullptr;
  }
};

TEST(GroundMusic, RulesPickMainOrAlternate) {
  struct Case {
    const char* name;
    std::int16_t rule, chance;
    std::uint32_t flags;
    std::vector<std::int32_t> draws;
    std::int32_t id;
    bool alternate;
    std::uint8_t bit7;
  };
  const Case cases[] = {
      {"rule 0 main", 0, 0, 0x04, {}, 10, false, 0},
      {"rule 0 forced", 0, 0, 0x44, {}, 11, true, 0x80},
      {"rule 1 one in twelve", 1, 0, 0x04, {0}, 11, true, 0x80},
      {"rule 1 miss", 1, 0, 0x04, {3}, 10, false, 0},
      {"rule 2 chance 0 never", 2, 0, 0x04, {0}, 10, false, 0},
      {"rule 2 chance 0 forced", 2, 0, 0x44, {99}, 11, true, 0x80},
      {"rule 3 unlocked", 3, 40, 0x04, {39}, 11, true, 0x80},
      {"rule 4 locked", 4, 40, 0x04, {}, 10, false, 0},
      {"rule 8 main", 8, 100, 0x44, {}, 10, false, 0},
      {"second pair with 0x10", 0, 0, 0x54, {}, 21, true, 0},
      {"second pair with 0x20", 0, 0, 0x64, {}, 21, true, 0x80},
      {"decided main", 9, 0, 0x01, {}, 10, false, 0},
  };
  for (const Case& c : cases) {
    MusicEnv env;
    SCOPED_TRACE(c.name);
    env.stage.params[0].x14 = c.rule;
    env.stage.params[0].x16 = c.chance;
    MusicEnv::draws = c.draws;
    stage_info.unk8C.bf_0 = 0x80;
    std::int32_t id = -99;
    EXPECT_EQ(Ground_801C24F8(3, c.flags, &id), c.alternate);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(stage_info.unk8C.bf_0 & 0x80, c.bit7);
  }
}

TEST(GroundMusic, AMissingAlternateGivesTheMainId) {
  MusicEnv env;
  env.stage.params[0].x8 = -1;
  stage_info.unk8C.bf_0 = 0x80;
  std::int32_t id = 0;
  EXPECT_FALSE(Ground_801C24F8(3, 0x44, &id));
  EXPECT_EQ(id, 10);
  EXPECT_EQ(stage_info.unk8C.bf_0 & 0x80, 0);
}

TEST(GroundMusic, CharacterMusicAndAddedStageMusic) {
  MusicEnv env;
  env.stage.params[0].x4 = -2;
  MusicEnv::draws = {1};
  std::int32_t id = 0;
  EXPECT_FALSE(Ground_801C24F8(3, 0x01, &id));
  EXPECT_EQ(id, 1041);
  // Without a decision the stage's own entry is skipped: the added-stage
  // list (ids 50 and 52, chances 30 and 70; id 0 is not a choice).
  MusicEnv::asked.clear();
  MusicEnv::draws = {30};
  EXPECT_FALSE(Ground_801C24F8(3, 0x00, &id));
  EXPECT_EQ(id, 52);
  std::vector<std::int32_t> want = {100};
  EXPECT_EQ(MusicEnv::asked, want);
  MusicEnv::draws = {29};
  Ground_801C24F8(3, 0x00, &id);
  EXPECT_EQ(id, 50);
  Qel_GrBgmCount.fn = [](std::int32_t) { return 0; };
  EXPECT_EQ(panic_text([&] { Ground_801C24F8(3, 0x00, &id); }), "ground.c:2242 TKV_ASSERT(2242, bgm!=BGM_Undefined)");
}

}  // namespace

namespace {

TEST(GroundPoints, CameraClipFromTheSixPoints) {
  grtest::Env env;
  static Vec3 eye_vector{};
  ground::TKV_CObjGetEyeVector.fn = [](TKV_CObj*, Vec3* out) {
    *out = eye_vector;
    return 1;
  };
  ground::TKV_CObjGetEyePosition.fn = [](TKV_CObj*, Vec3* out) { *out = {0, 0, 100}; };
  TKV_JObj j[6]{};
  const float z[6] = {0, 50, 90, 40, 80, 20};
  for (int i = 0; i < 6; ++i) {
    j[i].translate = {0, 0, z[i]};
    j[i].scale = {1, 1, 1};
  }
  Ground_SetLimitsFromJoints(&j[0], &j[1], &j[2], &j[3], &j[4], &j[5]);
  TKV_CObj clip{};
  GObj cam{};
  cam.tkv_obj = &clip;
  Ground holder_ground{};
  holder_ground.x18 = &cam;
  GObj holder{};
  holder.user_data = &holder_ground;
  stage_info.x12C = reinterpret_cast<quorl_types::gen::TKV_GObj*>(&holder);
  eye_vector = {-1, 0, 0};  // pair (x148, x154): distances 10 and 60
  Ground_UpdateCameraClipFromPoints(nullptr);
  EXPECT_EQ(clip.near, 10.0f);
  EXPECT_EQ(clip.far, 60.0f);
  eye_vector = {1, 0, 0};  // pair (x160, x16C): 20 and 80
  Ground_UpdateCameraClipFromPoints(nullptr);
  EXPECT_EQ(clip.near, 20.0f);
  EXPECT_EQ(clip.far, 80.0f);
  eye_vector = {0.6f, 0, -0.8f};  // blended with the first two points
  Ground_UpdateCameraClipFromPoints(nullptr);
  EXPECT_NEAR(clip.near, 100.0f - (80.0f * 0.6f + 0.0f * 0.8f), 1e-3);
  EXPECT_NEAR(clip.far, clip.near + 1.0f, 1e-3);  // 48 would lie before near
  stage_info.unk8C.bf_0 = 0;
  clip = {};
  Ground_UpdateCameraClipFromPoints(nullptr);
  EXPECT_EQ(clip.near, 0.0f);  // without the six points nothing changes
  ground::TKV_CObjGetEyeVector.fn = nullptr;
  ground::TKV_CObjGetEyePosition.fn = nullptr;
}

}  // namespace

namespace {

TEST(GroundQueries, StageWideValuesAndCallbacks) {
  grtest::Env env;
  Ground_SetX724(5.0f);
  Ground_SetX724(8.0f);
  EXPECT_EQ(Ground_GetX724(), 8.0f);
  EXPECT_EQ(Ground_GetX724Delta(), 3.0f);
  Ground_SetSwitch40(3);
  EXPECT_EQ(Ground_GetSwitch40(), 1);
  EXPECT_EQ(stage_info.unk8C.bf_0 & 0x40, 0x40);
  Ground_SetSwitch40(2);
  EXPECT_EQ(Ground_GetSwitch40(), 0);
  Ground_SetX6D8(4);
  EXPECT_EQ(Ground_GetX6D8(), 4);
  Ground_ClearX6D8();
  EXPECT_EQ(Ground_GetX6D8(), 0);
  stage_info.x6DC = -2;
  EXPECT_EQ(Ground_GetX6DC(), -2);
  Ground_SetX740(9);
  EXPECT_EQ(Ground_GetX740(), 9);
  // Touch lines through the stage's callback.
  EXPECT_EQ(Ground_OnTouchLine(1, 2, 3), nullptr);
  static int hit = 0;
  stage_info.on_touch_line = reinterpret_cast<void*>(+[](std::int32_t a) -> void* {
    hit = a;
    return &hit;
  });
  EXPECT_EQ(Ground_OnTouchLine(7, 2, 3), &hit);
  EXPECT_EQ(hit, 7);
  // The shadow predicate: above the joint.
  TKV_JObj j{};
  j.translate = {0, 10, 0};
  j.scale = {1, 1, 1};
  Vec3 above{0, 11, 0}, below{0, 10, 0};
  EXPECT_TRUE(Ground_ShadowAbovePoint(&above, 0, &j));
  EXPECT_FALSE(Ground_ShadowAbovePoint(&below, 0, &j));
  // Descriptor queries.
  Ground_ForgetStageTable();
  Ground_InitStageTable();
  EXPECT_EQ(Ground_GetStageFlags2(1), 1u);
  EXPECT_EQ(Ground_GetStageFlags2(23), 0u);
  std::int32_t count = 9;
  EXPECT_EQ(Ground_GetStageJoints(23, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Ground_GetStageJoints(300, &count), nullptr);
  Ground_ForgetStageTable();
}

}  // namespace
