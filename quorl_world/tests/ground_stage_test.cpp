// A stage through its lifecycle: an added stage at kind 72 is preloaded,
// selected, set up, loaded and started; its object binds map points and its
// platform's collision joint; the platform follows its animation and carries
// its lines; objects are removed cleanly; the main process times its drops.
#include <gtest/gtest.h>

#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_types/gen/records_item_image.hpp"
#include "quorl_world/tests/ground_env.hpp"

namespace {

using grtest::Env;
using quorl::test::panic_text;

struct AddedStage : Env {
  static AddedStage& self() { return static_cast<AddedStage&>(env()); }
  StageCallbacks rows[2] = {{&grLib_BindOnInit, &grLib_AnswerFalse, &grLib_CollisionProcEvent, nullptr, 0}, {}};
  GObj* object = nullptr;
  std::vector<std::string> order;

  AddedStage() {
    Ground_ForgetStageTable();
    Qel_GrInternalCount.fn = [] { return 160; };
    Qel_GrIsQel.fn = [](std::int32_t k) { return static_cast<std::int32_t>(k == 72); };
    Qel_GrRowCallbacks.fn = [](std::int32_t) { return self().rows; };
    Qel_GrFile.fn = [](std::int32_t) { return "/GrAdded.dat"; };
    Qel_GrFlags2.fn = [](std::int32_t) { return 0u; };
    Qel_GrSelect.fn = [](std::int32_t k) { self().order.push_back("select " + std::to_string(k)); };
    Qel_GrFunctionInit.fn = [](void*, std::int32_t k) { self().order.push_back("function init " + std::to_string(k)); };
    Qel_GrCallbacks.fn = [] { return static_cast<StageCallbacks*>(nullptr); };
    Qel_GrOnInit.fn = [] {
      auto& s = self();
      s.order.push_back("on_init");
      s.object = grModule_CreateObject(s.rows, 2, 0, "gradded.c", 40);
      for (auto* cb :
           {+[](GObj*) { self().order.push_back("start A"); }, +[](GObj*) { self().order.push_back("start B"); },
            +[](GObj*) { self().order.push_back("start C"); }}) {
        Ground_RegisterObject(s.object, cb);
      }
      Ground_UpdateLimitsA();
      Ground_UpdateLimitsB();
    };
    Qel_GrOnLoad.fn = [] { self().order.push_back("on_load"); };
    Qel_GrOnStart.fn = [] { self().order.push_back("on_start"); };
    StageSkin_ApplyForLoad.fn = [](std::int32_t k, const char*, std::int32_t phase) {
      self().order.push_back("skin " + std::to_string(k) + " " + std::to_string(phase));
    };
    grdatfiles::lbArchive_80016F80.fn = [](TKV_Archive** out, const char* name) {
      self().order.push_back(std::string("load ") + name);
      *out = reinterpret_cast<TKV_Archive*>(&self().stage);
      return false;
    };
    TKV_ArchiveGetPublicAddress.fn = [](TKV_Archive*, const char* name) -> void* {
      std::string n = name;
      if (n == "map_head") return &self().stage.head;
      if (n == "coll_data") return self().map->data;
      if (n == "grGroundParam") return &self().stage.param;
      return nullptr;
    };
    map = mptest::decode_map(quorl::fixtures::two_joint_map());
  }
  ~AddedStage() {
    for (auto* s : {&Qel_GrInternalCount}) s->fn = nullptr;
    Qel_GrIsQel.fn = nullptr;
    Qel_GrRowCallbacks.fn = nullptr;
    Qel_GrFile.fn = nullptr;
    Qel_GrFlags2.fn = nullptr;
    Qel_GrSelect.fn = nullptr;
    Qel_GrFunctionInit.fn = nullptr;
    Qel_GrCallbacks.fn = nullptr;
    Qel_GrOnInit.fn = nullptr;
    Qel_GrOnLoad.fn = nullptr;
    Qel_GrOnStart.fn = nullptr;
    StageSkin_ApplyForLoad.fn = nullptr;
    grdatfiles::lbArchive_80016F80.fn = nullptr;
    TKV_ArchiveGetPublicAddress.fn = nullptr;
    Ground_ForgetStageTable();
  }

  void through_start() {
    StageIdPair pair{72, 7};
    Ground_801C06B8(72);
    Ground_801C0754(&pair);
    Ground_801C0800(72);
    Ground_OnLoad(&pair);
    Ground_801C0FB8(&pair);
  }
  float line_y(std::int32_t line) {
    Vec3 v{};
    mpLineGetV0Pos(line, &v);
    return v.y;
  }
};

TEST(GroundStage, AnAddedStageRunsItsLifecycleInOrder) {
  AddedStage s;
  s.through_start();
  std::vector<std::string> want = {"skin 72 1",        "skin 72 2", "select 72", "load /GrAdded.dat",
                                   "function init 72", "on_init",   "on_load",   "on_start",
                                   "start C",          "start B",   "start A"};
  EXPECT_EQ(s.order, want);
  EXPECT_EQ(s.log.front(), "preload /GrAdded.dat");
  // StageInfo from the archive.
  EXPECT_EQ(stage_info.grkind, 72);
  EXPECT_EQ(stage_info.coll_data, s.map->data);
  EXPECT_EQ(stage_info.param, &s.stage.param);
  EXPECT_EQ(stage_info.xA0, 2);
  EXPECT_EQ(stage_info.x6A4, nullptr);
  EXPECT_EQ(stage_info.cam_info.cam_vertical_tilt, 25.0f);
  EXPECT_EQ(mpLib.coll_data, s.map->data);
  // The object: slot 0, its row's process, map points, bounds from them.
  ASSERT_NE(s.object, nullptr);
  EXPECT_EQ(Ground_GetStageGObjBySlot(0), s.object);
  EXPECT_NE(Ground_801C2CF4(148), nullptr);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.left, -100.0f);
  EXPECT_EQ(stage_info.cam_info.cam_bounds.top, 80.0f);
  EXPECT_EQ(stage_info.blast_zone.right, 200.0f);
  EXPECT_EQ(stage_info.blast_zone.bottom, -120.0f);
  EXPECT_EQ(mpLib.joint_table[1].jobj, Ground_GetNthJoint(s.object, 1));
  EXPECT_EQ(Ground_CollMarks[0], 0);
  // Processes: the map's, the object's three and the main one at 10.
  std::vector<int> pri;
  for (auto& p : s.procs) pri.push_back(p.pri);
  std::vector<int> want_pri = {4, 1, 4, 4, 10};
  EXPECT_EQ(pri, want_pri);
}

TEST(GroundStage, AReloadRunsTheWholeLifecycleFromAGivenArchive) {
  AddedStage s;
  s.through_start();
  s.order.clear();
  static std::vector<std::string> refresh;
  refresh.clear();
  ground::ftCo_8009F4A4.fn = [] { refresh.push_back("fighters adapt"); };
  ground::TKV_StateInvalidate.fn = [](std::int32_t m) { refresh.push_back("invalidate " + std::to_string(m)); };
  int archive = 0;
  StageIdPair pair{72, 7};
  Ground_ReloadStage(&pair, &archive);
  std::vector<std::string> want = {"function init 72", "on_init", "on_load", "on_start",
                                   "start C",          "start B", "start A"};
  EXPECT_EQ(s.order, want);
  std::vector<std::string> want_refresh = {"fighters adapt", "invalidate -1"};
  EXPECT_EQ(refresh, want_refresh);
  EXPECT_EQ(grDatFiles_Slots[0].archive, reinterpret_cast<TKV_Archive*>(&archive));
  EXPECT_EQ(grDatFiles_Slots[1].archive, nullptr);
  EXPECT_EQ(stage_info.coll_data, s.map->data);
  ground::ftCo_8009F4A4.fn = nullptr;
  ground::TKV_StateInvalidate.fn = nullptr;
  // The demo set-up of an added stage goes to its hook.
  EXPECT_EQ(panic_text([&] { Ground_DemoInit(&pair, 3); }), "TODO: Qel_GrOnDemoInit is not ported");
  static std::int32_t demo = 0;
  Qel_GrOnDemoInit.fn = [](std::int32_t v) { demo = v; };
  Ground_DemoInit(&pair, 3);
  EXPECT_EQ(demo, 3);
  Qel_GrOnDemoInit.fn = nullptr;
}

TEST(GroundStage, ThePlatformFollowsItsAnimationAndCarriesItsLines) {
  AddedStage s;
  s.through_start();
  float y0 = s.line_y(1);
  EXPECT_EQ(y0, 20.0f);
  for (int f = 1; f <= 12; ++f) {
    s.run_frame();
    ASSERT_FLOAT_EQ(s.line_y(1), 20.0f + 1.5f * static_cast<float>(f)) << f;
    Vec3 feet{0, s.line_y(1), 0};
    Vec3 speed{};
    ASSERT_TRUE(mpGetSpeed(1, &feet, &speed));
    EXPECT_EQ(speed.x, 0.0f);
    EXPECT_FLOAT_EQ(speed.y, 1.5f);  // the joint's displacement this frame
  }
  EXPECT_EQ(s.line_y(0), 0.0f);  // the ground never moves
  // The loop set wraps at frame 20 and never stops.
  EXPECT_EQ(grAnime_JointAnimWrapped(s.object, 1, GRANIME_JOINT), 0u);
  for (int f = 0; f < 10; ++f) s.run_frame();
  EXPECT_NE(grAnime_JointAnimWrapped(s.object, 1, GRANIME_JOINT), 0u);
  EXPECT_EQ(grAnime_JointAnimStopped(s.object, 1, GRANIME_JOINT), 0u);
}

TEST(GroundStage, JointAnimationControls) {
  AddedStage s;
  s.through_start();
  TKV_AObj* a = grAnime_FindJointAnim(s.object, 1, GRANIME_JOINT);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(grAnime_FindJointAnim(s.object, 0, GRANIME_JOINT), a);  // the subtree of the model root
  EXPECT_EQ(grAnime_FindJointAnim(s.object, 1, 0), nullptr);        // flags 0 select nothing
  EXPECT_EQ(grAnime_FindJointAnim(s.object, 40, GRANIME_JOINT), nullptr);
  EXPECT_EQ(grAnime_JointAnimStopped(s.object, 40, GRANIME_JOINT), 0u);
  grAnime_SetJointTreeAnimRate(s.object, 0, GRANIME_JOINT, 2.0f);
  EXPECT_EQ(a->framerate, 2.0f);
  grAnime_SetJointAnimRate(s.object, 0, GRANIME_JOINT, 3.0f);  // the root alone has no animation
  EXPECT_EQ(a->framerate, 2.0f);
  grAnime_ClearJointAnimLoop(s.object, 1, GRANIME_JOINT);
  EXPECT_EQ(a->flags & 0x20000000, 0u);
  grAnime_SetJointAnimLoopRange(s.object, 0, GRANIME_JOINT, 5.0f, 12.0f);
  EXPECT_NE(a->flags & 0x20000000, 0u);
  EXPECT_EQ(a->rewind_frame, 5.0f);
  EXPECT_EQ(a->end_frame, 12.0f);
  grAnime_ClearJointTreeAnimLoop(s.object, 0, GRANIME_JOINT);
  for (int f = 0; f < 10; ++f) s.run_frame();  // 2 per frame from 0: stops at 12
  EXPECT_NE(grAnime_JointAnimStopped(s.object, 1, GRANIME_JOINT), 0u);
  grAnime_ReqJointTreeAnim(s.object, 1, GRANIME_JOINT | GRANIME_MATERIAL | GRANIME_SHAPE, 3.0f);
  EXPECT_EQ(s.log.back(), "req all " + std::to_string(0x81 | 0x416 | 0x8) + " 3");
}

TEST(GroundStage, RemovalFreesSlotChannelsMarksAndPoints) {
  AddedStage s;
  s.through_start();
  Ground* gp = Ground_Of(s.object);
  Ground_PlayObjectSFX(gp, 3, 77);
  ASSERT_NE(mpLib.joint_table[1].flags & MPJOINT_ACTIVE, 0u);
  Ground_801C4A08(s.object);
  EXPECT_EQ(Ground_GetStageGObjBySlot(0), nullptr);
  EXPECT_EQ(gp->x20[3], -1);
  EXPECT_EQ(Ground_CollMarks[0], 1);
  EXPECT_EQ(mpLib.joint_table[1].flags & MPJOINT_ACTIVE, 0u);
  for (int n = 148; n <= 152; ++n) EXPECT_EQ(Ground_801C2CF4(n), nullptr) << n;
  // Disabling again does nothing; binding turns the row back on.
  Ground_DisableSlotCollision(0);
  EXPECT_EQ(Ground_CollMarks[0], 1);
  EXPECT_FALSE(Ground_UpdateObjectCollision(s.object));
  Ground_EnableSlotCollision(0);
  EXPECT_EQ(Ground_CollMarks[0], 0);
  EXPECT_NE(mpLib.joint_table[1].flags & MPJOINT_ACTIVE, 0u);
}

TEST(GroundStage, AnObjectWithoutItsRecordIsOnlyFreed) {
  Env env;
  GObj bare{};
  Ground_801C4A08(&bare);
  std::vector<std::string> want = {"free gobj"};
  EXPECT_EQ(env.log, want);
}

TEST(GroundStage, ARowBeyondTheArchiveGetsABareJoint) {
  Env env;
  env.take_stage();
  GObj* g = Ground_CreateStageObject(5);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Ground_GetStageGObjBySlot(5), g);
  TKV_JObj* root = Ground_RootJoint(g);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->parent, nullptr);  // under the scale root
  EXPECT_EQ(root->mtx[0], 1.0f);
  EXPECT_EQ(env.procs.size(), 2u);
  EXPECT_EQ(Ground_Of(g)->x20[7], -1);
  EXPECT_EQ(Ground_Of(g)->x10_flags, GROUND_BORN | GROUND_OVERLAY_DONE);
}

TEST(GroundStage, SlotJointsAreFoundByRowAndSubId) {
  Env env;
  env.take_stage();
  GrJoint statics[2] = {{3, 0, 1}, {4, 0, 2}};
  StageData d{};
  d.joints = statics;
  d.joint_count = 2;
  Ground_ForgetStageTable();
  Ground_StageTable[60] = &d;
  stage_info.grkind = 60;
  EXPECT_EQ(Ground_FindSlotJoint(0, 1), 1);  // the archive's entry overrides
  EXPECT_EQ(Ground_FindSlotJoint(0, 2), 4);
  EXPECT_EQ(Ground_FindSlotJoint(1, 2), -1);
  EXPECT_EQ(Ground_FindSlotJointSubId(0, 4), 2);
  EXPECT_EQ(Ground_FindSlotJointSubId(0, 1), 1);
  std::int32_t count = 0;
  EXPECT_EQ(Ground_GetStageJoints(60, &count), statics);
  EXPECT_EQ(count, 2);
  Ground_ForgetStageTable();
}

TEST(GroundStage, RandomDropsWaitAndSpaceThemselves) {
  Env env;
  for (std::uint32_t f = 1; f <= 1300; ++f) {
    env.frame = f;
    Ground_801C0C2C(nullptr);
  }
  std::vector<std::uint32_t> want = {1201, 1232, 1263, 1294};
  EXPECT_EQ(env.drops, want);
  EXPECT_EQ(stage_info.x9C, 1294u);
  env.drops.clear();
  ground::Ground_ItemsForbidden.fn = [] { return true; };
  env.frame = 2000;
  Ground_801C0C2C(nullptr);
  EXPECT_TRUE(env.drops.empty());
}

TEST(GroundStage, StartRunsDeferredCallbacksNewestFirst) {
  Env env;
  static std::vector<int> ran;
  ran.clear();
  GObj a{}, b{}, c{};
  Ground_RegisterObject(&a, [](GObj* g) { ran.push_back(static_cast<int>(g->classifier)); });
  Ground_RegisterObject(&b, [](GObj* g) { ran.push_back(static_cast<int>(g->classifier)); });
  Ground_RegisterObject(&c, [](GObj* g) { ran.push_back(static_cast<int>(g->classifier)); });
  a.classifier = 1;
  b.classifier = 2;
  c.classifier = 3;
  Ground_ForgetStageTable();
  Ground_InitStageTable();
  StageData d = Ground_DummyStage;
  Ground_StageTable[2] = &d;
  StageIdPair pair{2, 0};
  Ground_801C0FB8(&pair);
  std::vector<int> want = {3, 2, 1};
  EXPECT_EQ(ran, want);
  EXPECT_EQ(stage_info.x6A4, nullptr);
  EXPECT_EQ(env.frees, 3);
  Ground_ForgetStageTable();
}

TEST(GroundStage, EmptySlotsDoNothingBeyondTheHooks) {
  AddedStage s;
  StageIdPair pair{23, 0};
  Ground_801C06B8(23);
  Ground_801C0754(&pair);
  Ground_801C0800(23);
  std::vector<std::string> want = {"skin 23 2", "select 23"};
  EXPECT_EQ(s.order, want);
  EXPECT_EQ(stage_info.grkind, -1);
}

TEST(GroundStage, ADamagedArchiveFailsTheSelectionWithTheArchiveText) {
  AddedStage s;
  grdatfiles::lbArchive_80016F80.fn = [](TKV_Archive**, const char*) -> bool {
    quorl::panic("archive /GrAdded.dat: relocation table runs past the file");
  };
  StageIdPair pair{72, 7};
  EXPECT_EQ(panic_text([&] { Ground_801C0754(&pair); }), "archive /GrAdded.dat: relocation table runs past the file");
  for (auto& slot : grDatFiles_Slots) EXPECT_EQ(slot.archive, nullptr);
  EXPECT_EQ(stage_info.coll_data, nullptr);
  EXPECT_TRUE(s.gobjs.empty());
}

TEST(GroundStage, WindListStates) {
  Env env;
  lbWind_Sources = {};
  lbWind_State = 0;
  lbWind_Source& src = lbWind_Sources.entries[0];
  src.kind = LBWIND_KIND_BOX;
  src.strength = 0.5f;
  src.extra = 0.25f;
  src.lifetime = 0xFFFFFFFFu;
  lbWind_Sources.used = &src;
  std::vector<std::int32_t> states;
  for (int i = 0; i < 4; ++i) states.push_back(lbWind_Update());
  std::vector<std::int32_t> want = {1, 2, -1, 0};
  EXPECT_EQ(states, want);
  EXPECT_EQ(lbWind_Sources.used, &src);  // a lasting source stays
  src.lifetime = 1;
  lbWind_Update();
  EXPECT_EQ(lbWind_Sources.used, nullptr);
  EXPECT_EQ(lbWind_Sources.free, &src);
  lbWind_Sources = {};
  lbWind_State = 0;
}

TEST(GroundStage, PackedReferences) {
  EXPECT_EQ(PackRef(nullptr), 0u);
  EXPECT_EQ(PackRef(reinterpret_cast<void*>(0x1234)), 0x1234u);
  auto* big = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7F0000001000ull));
  auto* big2 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7F0000002000ull));
  std::uint32_t p = PackRef(big);
  EXPECT_GE(p, 0xFFF00000u);
  EXPECT_EQ(PackRef(big), p);
  EXPECT_EQ(PackRef(big2), p + 1);
  EXPECT_EQ(UnpackRef(p), big);
  EXPECT_EQ(UnpackRef(0xFFFFFFF0u), nullptr);
}

}  // namespace

namespace {

TEST(GroundStage, AColourAnimationRunsOnTheObjectsProcess) {
  grtest::Env env;
  env.take_stage();
  GObj* g = Ground_CreateStageObject(5);
  ASSERT_NE(g, nullptr);
  auto be = [](std::vector<std::uint8_t>& out, std::uint32_t w) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(w >> s));
  };
  std::vector<std::uint8_t> script;
  be(script, 18u << 26);
  be(script, 0x11223344);
  be(script, 21u << 26 | 0x80u << 18);  // the alpha event: 128
  be(script, 11u << 26 | 2);
  be(script, 10u << 26);
  Ground* gp = Ground_Of(g);
  grMaterial_StartColorAnim(g, script.data(), 0, 0);
  EXPECT_EQ(gp->x10_flags & GROUND_OVERLAY_DONE, 0);
  EXPECT_EQ(gp->color_overlay.x2C_hex.g, 0x22);
  EXPECT_EQ(gp->xC0, 128.0f);
  EXPECT_NE(gp->x10_flags & 0x02, 0);
  env.run_frame();
  EXPECT_EQ(gp->x10_flags & GROUND_OVERLAY_DONE, 0);
  env.run_frame();
  EXPECT_NE(gp->x10_flags & GROUND_OVERLAY_DONE, 0);
  std::vector<std::uint8_t> bad;
  be(bad, 22u << 26);
  EXPECT_EQ(quorl::test::panic_text([&] { grMaterial_StartColorAnim(g, bad.data(), 0, 0); }),
            "grmaterial.c: colour animation track 22 out of bounds");
}

}  // namespace

namespace {

TEST(GroundStage, TheMainProcessSearchesTheAreasAroundPlayerOne) {
  grtest::Env env;
  static GObj fighter{};
  static bool asleep = false;
  ground::Player_GetFirstSlotEntity.fn = [] { return &fighter; };
  ground::ftLib_IsSleeping.fn = [](GObj*) { return asleep; };
  ground::Ground_FighterPosition.fn = [](GObj*, Vec3* out) { *out = {10, 20, 0}; };
  TKV_JObj a{}, b{}, c{};
  auto place = [](TKV_JObj& j, float x, float y) {
    j.translate = {x, y, 0};
    j.scale = {1, 1, 1};
  };
  place(a, 30, 20);  // outside the box
  place(b, 13, 22);  // inside, but refused by the predicate below
  place(c, 7, 18);
  Ground_SetPointJoint(153, &a);
  Ground_SetPointJoint(160, &b);
  Ground_SetPointJoint(170, &c);
  Ground_SetPointJoint(195, &b);
  Ground_SetCenterCallback([](Vec3* p, int) { return p->x < 10; }, 10, 10);
  Ground_SetCenterCallbackB(nullptr, 10, 10);
  asleep = true;
  Ground_801C0C2C(nullptr);
  EXPECT_EQ(stage_info.x714, -1);  // a sleeping fighter is not searched
  asleep = false;
  Ground_801C0C2C(nullptr);
  EXPECT_EQ(stage_info.x714, 170);
  EXPECT_EQ(stage_info.x720, 195);
  EXPECT_EQ(stage_info.unk8C.bf_0 & (GR_8C_SEARCH_A | GR_8C_SEARCH_B), 0);
  // A box edge does not count (strictly inside).
  Ground_SetCenterCallbackB(nullptr, 6, 10);
  Ground_801C0C2C(nullptr);
  EXPECT_EQ(stage_info.x720, -1);
  EXPECT_EQ(Ground_SetCenterCallback(nullptr, 1, 1), 170);
  EXPECT_EQ(Ground_GetX6D0(), 170);
  ground::ftLib_IsSleeping.fn = nullptr;
}

}  // namespace

namespace {

TEST(GroundStage, SplineOrientation) {
  grtest::Env env;
  static Vec3 tangent{};
  ground::splGetSplinePoint.fn = [](float* out, const TKV_Spline*, float t) {
    out[0] = t;
    out[1] = 2 * t;
    out[2] = 0;
  };
  ground::splGetSplineTangent.fn = [](Vec3* out, const TKV_Spline*, float) { *out = tangent; };
  constexpr float pi = static_cast<float>(3.141592653589793);
  struct Case {
    Vec3 tangent;
    Vec3 rot;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, 0}},
      {{0, 0, -4}, {pi, 0, pi}},
      {{3, 0, 0}, {0, quorl::fmath::console_asinf(1.0f), 0}},
      {{0, 0, 0}, {0, 0, 0}},  // no tangent
  };
  for (const Case& c : cases) {
    tangent = c.tangent;
    Vec3 pos{}, rot{9, 9, 9};
    Ground_801C4B50(nullptr, &pos, &rot, 0.5f);
    EXPECT_EQ(pos.y, 1.0f);
    EXPECT_FLOAT_EQ(rot.x, c.rot.x) << c.tangent.x << " " << c.tangent.z;
    EXPECT_FLOAT_EQ(rot.y, c.rot.y);
    EXPECT_FLOAT_EQ(rot.z, c.rot.z);
  }
  ground::splGetSplinePoint.fn = nullptr;
  ground::splGetSplineTangent.fn = nullptr;
}

TEST(GroundStage, RowJointsAndSplinesOfTheArchive) {
  grtest::Env env;
  env.take_stage();
  TKV_JObj* platform = Ground_801C13D0(0, 1);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->child, nullptr);
  TKV_JObj* last = Ground_801C13D0(0, 6);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->translate.x, 200.0f);
  EXPECT_EQ(Ground_801C13D0(0, 7), nullptr);
  EXPECT_EQ(Ground_801C13D0(1, 0), nullptr);
  EXPECT_EQ(Ground_801C247C(0, 0), nullptr);  // the stage has no splines
  grDatFiles_ClearSlots();
  EXPECT_EQ(quorl::test::panic_text([] { Ground_801C247C(0, 0); }), "ground.c:2017 TKV_ASSERT(2017, archive)");
}

}  // namespace

namespace {

TEST(GroundStage, TheRowCreatorAndTheStandardCallbacks) {
  grtest::Env env;
  env.take_stage();
  static int inits = 0;
  StageCallbacks rows[3] = {
      {&grLib_Layer2OnInit, &grLib_AnswerFalse, nullptr, nullptr, 0},
      {nullptr, nullptr, nullptr, nullptr, 0},
      {[](GObj*) { ++inits; }, nullptr, &grLib_Nothing, &grLib_Nothing, 0},
  };
  std::size_t procs = env.procs.size();
  GObj* a = grModule_CreateObject(rows, 3, 0, "grtest.c", 9);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Ground_Of(a)->x11_flags & 0xE0, 0x40);
  EXPECT_EQ(Ground_Of(a)->x1C_callback, nullptr);
  EXPECT_EQ(env.procs.size(), procs + 2);  // no row process
  EXPECT_EQ(a->gx_link, 3);
  EXPECT_NE(Ground_RootJoint(a)->child->child->aobj, nullptr);  // set 0 applied
  Ground_Of(a)->x11_flags = 0x1F;
  grLib_Layer1OnInit(a);
  EXPECT_EQ(Ground_Of(a)->x11_flags, 0x3F);  // the low five bits stay
  GObj* c = grModule_CreateObject(rows, 3, 2, "grtest.c", 9);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(Ground_Of(c)->x1C_callback, &grLib_Nothing);
  EXPECT_EQ(env.procs.back().pri, 4);
  EXPECT_NE(quorl::test::panic_text([&] { grModule_CreateObject(rows, 3, 3, "grtest.c", 9); }), "");
  ground::GObj_Create.fn = [](std::uint16_t, std::uint8_t, std::uint8_t) { return static_cast<GObj*>(nullptr); };
  quorl_runtime::report::OSReport.fn = &os_report_tagged;
  EXPECT_EQ(grModule_CreateObject(rows, 3, 1, "grtest.c", 271), nullptr);
  quorl_runtime::report::OSReport.fn = nullptr;
  EXPECT_NE(env.reports.find("grtest.c:271: couldn t get gobj(id=1)\n"), std::string::npos) << env.reports;
}

TEST(GroundStage, TheServiceTableEntriesAreCalledAfterTheLock) {
  grtest::Env env;
  env.take_stage();
  static std::vector<std::string> calls;
  calls.clear();
  StageServiceTable saved = StageServices_Read();
  StageServiceTable t = saved;
  t.bind_collision = [](TKV_JObj*, std::int32_t row) {
    StageServices_Read();  // the lock is not held any more
    calls.push_back("bind " + std::to_string(row));
    return true;
  };
  t.apply_anim_set = [](GObj*, std::int32_t row, std::int32_t k) {
    calls.push_back("anim " + std::to_string(row) + " " + std::to_string(k));
  };
  StageServices_Write(t);
  GObj* g = Ground_CreateStageObject(0);
  stageGObj1_OnInit_fp2(g);
  Ground_StageObjectOnInit(g);
  StageServices_Write(saved);
  std::vector<std::string> want = {"bind 0", "anim 0 0", "anim 0 0"};
  EXPECT_EQ(calls, want);
}

}  // namespace

namespace {

TEST(GroundStage, SmallEntries) {
  grtest::Env env;
  env.take_stage();
  GObj* g = Ground_CreateStageObject(0);
  EXPECT_EQ(ground_801c1d38(g), 0);
  Ground_Of(g)->xC_callback = [](GObj* o) { Ground_Of(o)->x0 = 5; };
  EXPECT_EQ(ground_801c1d38(g), 1);
  EXPECT_EQ(Ground_Of(g)->x0, 5);
  // Walk arguments by kind.
  TKV_AObj a{};
  TKV_JObj j{};
  j.aobj = &a;
  float rate = 2.5f;
  std::uint64_t word = 0;
  std::memcpy(&word, &rate, sizeof rate);
  grAnime_ForeachAnim(
      &j, false, 0x20,
      [](TKV_AObj* o, void*, std::int32_t, const void* arg) { o->framerate = *static_cast<const float*>(arg); }, 5,
      &word, 1);
  EXPECT_EQ(a.framerate, 2.5f);
  EXPECT_NE(quorl::test::panic_text([&] { grAnime_ForeachAnim(&j, false, 0x20, nullptr, 1, nullptr, 0); }), "");
  quorl_runtime::report::OSReport.fn = &os_report_tagged;
  EXPECT_EQ(quorl::test::panic_text([&] { grAnime_ForeachAnim(&j, false, 0x20, nullptr, 12, nullptr, 0); }),
            "__assert: line 879: 0");
  quorl_runtime::report::OSReport.fn = nullptr;
  EXPECT_NE(env.reports.find("unexpected argument format.\n"), std::string::npos);
  // File records.
  static std::vector<void*> freed;
  granime::lbMemFreeToHeap.fn = [](std::int32_t heap, void* block) {
    EXPECT_EQ(heap, 0);
    freed.push_back(block);
  };
  int block = 0;
  grAnime_FileRecord rec{&block, 7, 1};
  grAnime_ReleaseFileRecord(&rec);
  EXPECT_EQ(rec.handle, nullptr);
  EXPECT_EQ(rec.unused, 0u);
  grAnime_FileRecord none{reinterpret_cast<void*>(~std::uintptr_t{0}), 0, 1};
  grAnime_ReleaseFileRecord(&none);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0], &block);
  granime::lbMemFreeToHeap.fn = nullptr;
  // The wind device takes one registration.
  Ground_RegisterWindDevice(g, 6, nullptr);
  EXPECT_EQ(Ground_Devices.wind_count, 1);
  EXPECT_EQ(quorl::test::panic_text([&] { Ground_RegisterWindDevice(g, 6, nullptr); }),
            "fighter chk device wind func num over!");
  // Camera bounds through the arena hook.
  ScriptGame_ArenaBound.fn = [](std::int32_t kind, float v) { return v + static_cast<float>(kind) * 1000; };
  stage_info.cam_info.cam_x_offset = 5;
  stage_info.cam_info.cam_y_offset = -3;
  EXPECT_EQ(Stage_GetCamBoundsLeftOffset(), -165.0f);
  EXPECT_EQ(Stage_GetCamBoundsRightOffset(), 1175.0f);
  EXPECT_EQ(Stage_GetCamBoundsTopOffset(), 2117.0f);
  EXPECT_EQ(Stage_GetCamBoundsBottomOffset(), 2937.0f);
  EXPECT_EQ(Stage_GetCamInfo(), &stage_info.cam_info);
  ScriptGame_ArenaBound.fn = nullptr;
}

}  // namespace

namespace {

TEST(GroundStage, ARowWithItsOwnCameraGetsAStageCamera) {
  grtest::Env env;
  env.take_stage();
  static int cobj = 0;
  static int gx_max = 0;
  ground::TKV_CObjLoadDesc.fn = [](TKV_CObjDesc*) { return reinterpret_cast<TKV_CObj*>(&cobj); };
  ground::GObj_SetupGXLinkMax.fn = [](GObj*, GObj_RenderFunc cb, std::uint8_t pri) {
    EXPECT_EQ(cb, &TKV_GObj_803910D8);
    gx_max = pri;
  };
  quorl_types::gen::TKV_CObjDesc desc{};
  env.stage.rows[0].x10 = &desc;
  StageCallbacks rows[1] = {{nullptr, nullptr, nullptr, nullptr, STAGE_ROW_CAMERA}};
  StageData d{};
  d.callbacks = rows;
  Ground_ForgetStageTable();
  Ground_StageTable[61] = &d;
  stage_info.grkind = 61;
  GObj* g = Ground_CreateStageObject(0);
  GObj* cam = Ground_Of(g)->x18;
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->classifier, 17);
  EXPECT_EQ(cam->p_link, 19);
  EXPECT_EQ(cam->gxlink_prios, 8u);
  EXPECT_EQ(gx_max, 5);
  EXPECT_TRUE(Ground_IsCameraSlot(&cobj));
  Ground_801C4A08(g);
  EXPECT_FALSE(Ground_IsCameraSlot(&cobj));
  // Without the row flag no camera is made.
  rows[0].x10 = 0;
  GObj* h = Ground_CreateStageObject(0);
  EXPECT_EQ(Ground_Of(h)->x18, nullptr);
  ground::TKV_CObjLoadDesc.fn = nullptr;
  ground::GObj_SetupGXLinkMax.fn = nullptr;
  Ground_ForgetStageTable();
}

}  // namespace

namespace {

TEST(GroundStage, StageItemEntries) {
  grtest::Env env;
  auto item = std::make_unique<quorl_types::gen::Item>();
  GObj g{};
  g.user_data = item.get();
  item->xD0C = 7;
  item->xAC8_hurtboxNum = 2;
  item->xACC_itemHurtbox[0].bf_24 = 0xFF;
  item->xACC_itemHurtbox[1].bf_24 = 0x80;
  grMaterial_801C8E08(&g);
  EXPECT_EQ(item->xD0C, 0);
  EXPECT_EQ(item->xACC_itemHurtbox[0].bf_24, 0x7F);
  EXPECT_EQ(item->xACC_itemHurtbox[1].bf_24, 0x00);
  EXPECT_EQ(item->xDAA, 0x40);
  grMaterial_801C8E28(&g);
  EXPECT_EQ(item->xD0C, 2);
  item->xAC8_hurtboxNum = 3;
  EXPECT_NE(quorl::test::panic_text([&] { grMaterial_801C8E08(&g); }), "");
  static std::vector<std::string> calls;
  it_802725D4.fn = [](GObj*, std::int32_t s) { calls.push_back("state " + std::to_string(s)); };
  Item_80268E5C.fn = [](GObj*, std::int32_t s, std::int32_t f) {
    calls.push_back("change " + std::to_string(s) + " " + std::to_string(f));
  };
  grMaterial_SetItemState(&g, 4);
  std::vector<std::string> want = {"state 4", "change 4 2"};
  EXPECT_EQ(calls, want);
  it_802725D4.fn = nullptr;
  Item_80268E5C.fn = nullptr;
  EXPECT_EQ(quorl::test::panic_text([&] { grMaterial_CreateItem(1, nullptr, nullptr, nullptr, nullptr, nullptr); }),
            "TODO: it_802E6AEC is not ported");
}

}  // namespace

namespace {

TEST(GroundStage, TheTargetTestStageOfKind43SetsItselfUp) {
  grtest::Env env;
  env.take_stage();
  static std::vector<std::string> calls;
  calls.clear();
  grlib::Ground_SetupExtObject.fn = [](GObj* g, const StageCallbacks* row) {
    calls.push_back("ext " + std::to_string(Ground_Of(g)->map_id) + (row != nullptr ? " row" : " none"));
  };
  grlib::Ground_SetupTargets.fn = [] { calls.push_back("targets"); };
  grlib::Ground_SpawnPointItems.fn = [] { calls.push_back("items"); };
  static int made = 0;
  made = 0;
  grlib::Ground_CreateStageObject.fn = [](std::int32_t row) -> GObj* {
    if (++made == 2) return nullptr;  // the second object cannot be made
    return Ground_CreateStageObject(row);
  };
  quorl_runtime::report::OSReport.fn = &os_report_tagged;
  stage_info.grkind = 43;
  Ground_ForgetStageTable();
  Ground_InitStageTable();
  stage_info.unk8C.bf_0 = 0x0C;
  grTHurnok_OnInit();
  quorl_runtime::report::OSReport.fn = nullptr;
  EXPECT_EQ(stage_info.unk8C.bf_0, 0x04);
  std::vector<std::string> want = {"ext 0 none", "ext 2 none", "targets", "items"};
  EXPECT_EQ(calls, want);
  EXPECT_NE(env.reports.find("grthurnok.c:195: couldn t get gobj(id=1)\n"), std::string::npos) << env.reports;
  grlib::Ground_SetupExtObject.fn = nullptr;
  grlib::Ground_SetupTargets.fn = nullptr;
  grlib::Ground_SpawnPointItems.fn = nullptr;
  grlib::Ground_CreateStageObject.fn = nullptr;
  Ground_ForgetStageTable();
}

}  // namespace

namespace {

TEST(GroundStage, AttachingASetToOneJoint) {
  grtest::Env env;
  env.take_stage();
  static std::vector<std::unique_ptr<TKV_AObj>> made;
  static std::vector<std::unique_ptr<TKV_FObj>> curves;
  made.clear();
  curves.clear();
  granime::TKV_AObjRemove.fn = [](TKV_AObj*) {};
  granime::TKV_AObjLoadDesc.fn = [](const TKV_AObjDesc* d) {
    auto& a = made.emplace_back(std::make_unique<TKV_AObj>());
    a->end_frame = d->end_frame;
    TKV_FObj** link = &a->fobj;
    for (std::uint8_t type : {5, 12, 6, 12}) {
      auto& f = curves.emplace_back(std::make_unique<TKV_FObj>());
      f->obj_type = type;
      *link = f.get();
      link = &f->next;
    }
    return a.get();
  };
  GObj* g = Ground_CreateStageObject(0);
  env.stage.loops[0] = 0;
  grAnime_SetJointAnimSet(g, 1, GRANIME_JOINT, 0, 4.0f, 0.5f);
  TKV_JObj* platform = Ground_GetNthJoint(g, 1);
  ASSERT_NE(platform->aobj, nullptr);
  std::vector<int> order;
  for (TKV_FObj* f = platform->aobj->fobj; f != nullptr; f = f->next) order.push_back(f->obj_type);
  std::vector<int> want = {12, 5, 6, 12};
  EXPECT_EQ(order, want);
  EXPECT_EQ(platform->aobj->framerate, 0.5f);
  EXPECT_EQ(platform->aobj->flags & 0x20000000, 0u);  // the set does not loop now
  EXPECT_EQ(env.log.back(), "req 129 4");
  // Index -1 and a joint beyond the tree change nothing.
  std::size_t before = made.size();
  grAnime_SetJointAnimSet(g, 1, GRANIME_JOINT, -1, 0, 1);
  grAnime_SetJointAnimSet(g, 40, GRANIME_JOINT, 0, 0, 1);
  EXPECT_EQ(made.size(), before);
  // The tree form from the model root reaches the platform through the nodes.
  env.stage.loops[0] = 1;
  grAnime_SetJointTreeAnimSet(g, 0, GRANIME_JOINT, 0, 0.0f, 2.0f);
  EXPECT_EQ(made.size(), before + 1);
  EXPECT_EQ(platform->aobj->framerate, 2.0f);
  EXPECT_NE(platform->aobj->flags & 0x20000000, 0u);
  granime::TKV_AObjRemove.fn = nullptr;
  granime::TKV_AObjLoadDesc.fn = nullptr;
}

}  // namespace

namespace {

TEST(GroundStage, CollisionReplacementsAtSetUp) {
  grtest::Env env;
  env.take_stage();
  auto other = mptest::decode_map(quorl::fixtures::flat_room_map());
  static MapCollData* boss_map = nullptr;
  static std::vector<std::string> calls;
  calls.clear();
  boss_map = other->data;
  StageData d = Ground_DummyStage;
  Ground_ForgetStageTable();
  Ground_InitStageTable();
  Ground_StageTable[2] = &d;
  stage_info.grkind = 2;
  AdvMap_StageCollision.fn = [] {
    calls.push_back("map");
    return static_cast<void*>(nullptr);
  };
  Boss_StageCollision.fn = [](void*) {
    calls.push_back("boss");
    return static_cast<void*>(boss_map);
  };
  Boss_StageCollisionLoaded.fn = [](void* data) { calls.push_back(data == boss_map ? "loaded boss" : "loaded?"); };
  Ground_801C0800(2);
  EXPECT_EQ(mpLib.coll_data, boss_map);
  std::vector<std::string> want = {"map", "boss", "loaded boss"};
  EXPECT_EQ(calls, want);
  // Without the hooks the stage's own data is loaded.
  AdvMap_StageCollision.fn = nullptr;
  Boss_StageCollision.fn = nullptr;
  Boss_StageCollisionLoaded.fn = nullptr;
  Ground_801C0800(2);
  EXPECT_EQ(mpLib.coll_data, env.map->data);
  Ground_ForgetStageTable();
}

}  // namespace

namespace {

TEST(GroundStage, TheStagesItemKindsGoToTheArticleTable) {
  grtest::Env env;
  env.take_stage();
  static void* table[30];
  static std::vector<std::string> added;
  added.clear();
  for (auto& t : table) t = &added;
  Item_StageArticleTable.fn = [] { return table; };
  Qel_AddedStageItem.fn = [](void*, std::int32_t k) { added.push_back("added " + std::to_string(k)); };
  int a = 0, b = 0, c = 0;
  quorl_types::gen::GroundItemData rows[3] = {{208, reinterpret_cast<quorl_types::gen::Article*>(&a)},
                                              {237, reinterpret_cast<quorl_types::gen::Article*>(&b)},
                                              {5003, reinterpret_cast<quorl_types::gen::Article*>(&c)}};
  quorl_types::gen::GroundItemData* list[4] = {&rows[0], &rows[1], &rows[2], nullptr};
  stage_info.itemdata = list;
  StageData d = Ground_DummyStage;
  Ground_ForgetStageTable();
  Ground_InitStageTable();
  Ground_StageTable[2] = &d;
  Ground_801C0800(2);
  EXPECT_EQ(table[0], &a);
  EXPECT_EQ(table[29], &b);
  EXPECT_EQ(table[5], nullptr);  // cleared first
  std::vector<std::string> want = {"added 3"};
  EXPECT_EQ(added, want);
  rows[0].gr_itkind = 238;
  EXPECT_NE(quorl::test::panic_text([] { Ground_801C0800(2); }), "");
  Item_StageArticleTable.fn = nullptr;
  Qel_AddedStageItem.fn = nullptr;
  Ground_ForgetStageTable();
}

}  // namespace

namespace {

TEST(GroundStage, TheBindingCreatorTakesTheRoutinesTheHookGives) {
  grtest::Env env;
  env.take_stage();
  static int inits = 0;
  inits = 0;
  StageCallbacks rows[1] = {{[](GObj*) { ++inits; }, nullptr, &grLib_Nothing, &grLib_Nothing, 0}};
  // The hook gives each routine back.
  Qel_GrBind.fn = [](void* r) { return r; };
  std::size_t procs = env.procs.size();
  GObj* a = grModule_CreateObjectBound(rows, 1, 0, "grbound.c", 1);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(Ground_Of(a)->x1C_callback, &grLib_Nothing);
  EXPECT_EQ(env.procs.size(), procs + 3);
  // A hook that gives nothing: no routine is installed or called.
  Qel_GrBind.fn = [](void*) { return static_cast<void*>(nullptr); };
  procs = env.procs.size();
  GObj* b = grModule_CreateObjectBound(rows, 1, 0, "grbound.c", 1);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(Ground_Of(b)->x1C_callback, nullptr);
  EXPECT_EQ(env.procs.size(), procs + 2);
  Qel_GrBind.fn = nullptr;
  EXPECT_EQ(quorl::test::panic_text([&] { grModule_CreateObjectBound(rows, 1, 0, "grbound.c", 1); }),
            "TODO: Qel_GrBind is not ported");
}

}  // namespace

namespace {

TEST(GroundStage, ReinitMakesAnObjectTheStageObjectOfASlotAgain) {
  grtest::Env env;
  env.take_stage();
  GObj* g = Ground_CreateStageObject(0);
  Ground* gp = Ground_Of(g);
  gp->x8_callback = &grLib_Nothing;
  gp->xC0 = 3.0f;
  gp->x20[2] = 55;
  static std::vector<std::int32_t> born;
  born.clear();
  ScriptGame_RefsGroundBorn.fn = [](std::int32_t n, GObj*) { born.push_back(n); };
  Ground_ReinitStageObject(g, 9);
  EXPECT_EQ(gp->map_id, 9);
  EXPECT_EQ(gp->gobj, g);
  EXPECT_EQ(gp->x8_callback, nullptr);
  EXPECT_EQ(gp->xC0, 0.0f);
  EXPECT_EQ(gp->x20[2], -1);
  EXPECT_EQ(gp->x10_flags, GROUND_BORN | GROUND_OVERLAY_DONE);
  EXPECT_EQ(Ground_GetStageGObjBySlot(9), g);
  std::vector<std::int32_t> want = {9};
  EXPECT_EQ(born, want);
  int live = 0;
  for (auto& p : env.procs) live += p.live && p.gobj == g;
  EXPECT_EQ(live, 2);  // the old processes went, the two new ones came
  EXPECT_NE(quorl::test::panic_text([&] { Ground_ReinitStageObject(g, 64); }), "");
}

}  // namespace
