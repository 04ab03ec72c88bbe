#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/fighter_proc.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using quorl_types::gen::Fighter;

std::vector<std::string> steps;

template <auto& S, class R, class... A>
void record_impl(R (*)(A...)) {
  S.fn = [](A... args) -> R {
    ((void)args, ...);
    steps.emplace_back(S.name);
    if constexpr (!std::is_void_v<R>) return R{};
  };
}

// Every call of the slot is written down by its name.
template <auto& S>
void record() {
  record_impl<S>(typename std::remove_cvref_t<decltype(S)>::Fn{});
}

template <auto& S>
void clear() {
  S.fn = nullptr;
}

// Pool objects from plain buffers; each pool hands out its own.
struct FakePool {
  std::vector<std::vector<std::uint8_t>> blocks;
  int taken = 0;
  int freed = 0;
};
std::map<TKV_ObjAllocData*, FakePool> pools;
std::vector<std::pair<TKV_ObjAllocData*, std::uint32_t>> pool_inits;

void* fake_alloc(TKV_ObjAllocData* data) {
  FakePool& p = pools[data];
  p.blocks.emplace_back(data == &fighter::fighter_pool ? sizeof(Fighter) + 8 : 0x20000, 0xCD);
  ++p.taken;
  return p.blocks.back().data();
}
void fake_free(TKV_ObjAllocData* data, void*) { ++pools[data].freed; }
void fake_init(TKV_ObjAllocData* data, std::uint32_t size, std::uint32_t align) {
  pool_inits.emplace_back(data, size);
  data->size = size;
  data->align = align;
}

GObj the_gobj;
std::vector<std::pair<TKV_GObjEvent, std::uint8_t>> procs;
quorl_types::gen::ftCommonData common;

// clang-format off
#define FIGHTER_STEPS(X) \
  X(ftData_8008572C) \
  X(Fighter_UnkInitLoad_80068914) \
  X(efAsync_LoadSync) \
  X(ftData_80085820) \
  X(Fighter_UnkUpdateCostumeJoint_800686E4) \
  X(ftData_80085B10) \
  X(ftParts_SetupParts) \
  X(ftAnim_80070308) \
  X(ftco_800c884c) \
  X(ftParts_800749CC) \
  X(ftAnim_8007077C) \
  X(ftCo_8009CF84) \
  X(ftAnim_8006FE48) \
  X(Fighter_UnkUpdateVecFromBones_8006876C) \
  X(lb_80011AC4) \
  X(Fighter_Create_Inline2) \
  X(ftcoll_8007b320) \
  X(Camera_80029020) \
  X(lbShadow_Init) \
  X(Fighter_Spawn) \
  X(ftJq_MS_341_8014FE10) \
  X(ftJt_Init_80155FCC) \
  X(ftco_800bfd04) \
  X(ftCo_800C61B0) \
  X(ftCommon_8007D92C) \
  X(ftlib_disableinput) \
  X(ScriptGame_OnePSpawn) \
  X(ftEffect_ReleaseQueued) \
  X(it_8026B7F8) \
  X(Camera_FreeSubject) \
  X(ftDynamics_ReleaseSets) \
  X(ft_80088c5c) \
  X(lbShadow_Release) \
  X(ftData_UnloadFighter) \
  X(TKV_LObjRemoveAll) \
  X(Player_ForgetEntity) \
  X(ScriptGame_HitRuleRetire) \
  X(ftData_SetupQelKinds) \
  X(ftData_BindDefinedKinds) \
  X(ftData_ResetKindState) \
  X(Fighter_InstallCommonData) \
  X(ftDrawCommon_CreateLight) \
  X(ftCo_LoadMetalMaterial) \
  X(ftCo_PrepareSubstituteMaterial)
// clang-format on

class FighterCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    steps.clear();
    pools.clear();
    pool_inits.clear();
    procs.clear();
    the_gobj = {};
#define RECORD(name) record<fighter::name>();
    FIGHTER_STEPS(RECORD)
#undef RECORD
    fighter::GObj_Create.fn = [](std::uint16_t c, std::uint8_t l, std::uint8_t p) {
      steps.push_back(fmt::format("GObj_Create {} {} {}", c, l, p));
      return &the_gobj;
    };
    fighter::GObj_SetupGXLink.fn = [](GObj*, GObj_RenderFunc, std::uint8_t link, std::uint8_t pri) {
      steps.push_back(fmt::format("GObj_SetupGXLink {} {}", link, pri));
    };
    fighter::GObj_InitUserData.fn = [](GObj* g, std::uint8_t kind, GObj_UserDataRemoveFunc remove, void* data) {
      steps.push_back(fmt::format("GObj_InitUserData {} {}", kind, remove == fighter::Fighter_Unload_8006DABC));
      g->user_data = data;
      static_cast<Fighter*>(data)->gobj = reinterpret_cast<quorl_types::gen::TKV_GObj*>(g);
    };
    fighter::TKV_GObj_SetupProc.fn = [](GObj*, TKV_GObjEvent fn, std::uint8_t pri) -> GObjProc* {
      procs.emplace_back(fn, pri);
      return nullptr;
    };
    fighter::TKV_ObjAlloc.fn = &fake_alloc;
    fighter::TKV_ObjFree.fn = &fake_free;
    fighter::TKV_ObjAllocInit.fn = &fake_init;
    fighter::Player_GetFlagsBit.fn = [](std::uint32_t, int) -> std::uint8_t { return slot_flag; };
    std::memset(fighter::ft_KindOverrides, 0, sizeof fighter::ft_KindOverrides);
    fighter::ft_KindOverrides[FT_ROW_ON_LOAD][0] = [](void*, std::uintptr_t, TKV_GObjEvent) {
      steps.emplace_back("OnLoad");
    };
    fighter::ft_KindOverrides[FT_ROW_ON_DESTROY][0] = [](void*, std::uintptr_t, TKV_GObjEvent) {
      steps.emplace_back("OnDestroy");
    };
    fighter::code_patch_on = 0;
    fighter::p_ftCommonData = nullptr;
    slot_flag = 0;
  }
  void TearDown() override {
#define CLEAR(name) clear<fighter::name>();
    FIGHTER_STEPS(CLEAR)
#undef CLEAR
    clear<fighter::GObj_Create>();
    clear<fighter::GObj_SetupGXLink>();
    clear<fighter::GObj_InitUserData>();
    clear<fighter::TKV_GObj_SetupProc>();
    clear<fighter::TKV_ObjAlloc>();
    clear<fighter::TKV_ObjFree>();
    clear<fighter::TKV_ObjAllocInit>();
    clear<fighter::Player_GetFlagsBit>();
    clear<quorl_fighter::imports::stage_grkind>();
    std::memset(fighter::ft_KindOverrides, 0, sizeof fighter::ft_KindOverrides);
  }
  static inline std::uint8_t slot_flag = 0;
};

const std::vector<std::string> creation_steps = {
    "GObj_Create 4 8 0",
    "GObj_SetupGXLink 5 0",
    "GObj_InitUserData 4 true",
    "ftData_8008572C",
    "Fighter_UnkInitLoad_80068914",
    "efAsync_LoadSync",
    "ftData_80085820",
    "Fighter_UnkUpdateCostumeJoint_800686E4",
    "ftData_80085B10",
    "ftParts_SetupParts",
    "ftAnim_80070308",
    "ftco_800c884c",
    "ftParts_800749CC",
    "ftAnim_8007077C",
    "ftCo_8009CF84",
    "ftAnim_8006FE48",
    "Fighter_UnkUpdateVecFromBones_8006876C",
    "lb_80011AC4",
    "OnLoad",
    "Fighter_Create_Inline2",
    "ftcoll_8007b320",
    "Camera_80029020",
    "lbShadow_Init",
    "Fighter_Spawn",
};

std::vector<std::string> with_tail(std::initializer_list<std::string> tail) {
  std::vector<std::string> v = creation_steps;
  v.insert(v.end(), tail);
  return v;
}

TEST_F(FighterCreateTest, StepOrderAndProcesses) {
  plAllocInfo info{0, 1, -1, 0};
  GObj* g = fighter::Fighter_Create(&info);
  EXPECT_EQ(g, &the_gobj);
  EXPECT_EQ(steps, with_tail({"ftCommon_8007D92C", "ftlib_disableinput", "ScriptGame_OnePSpawn"}));

  using namespace fighter_proc;
  const std::vector<std::pair<TKV_GObjEvent, std::uint8_t>> want = {
      {Fighter_procHitlag, 0},    {Fighter_procAnim, 1},        {Fighter_procCpu, 2},
      {Fighter_procInput, 3},     {Fighter_procUpdate, 4},      {Fighter_procMap, 6},
      {Fighter_procIK, 7},        {Fighter_procAccessory, 8},   {Fighter_procCollPos, 9},
      {Fighter_procGrabColl, 12}, {Fighter_procAttackColl, 13}, {Fighter_procCollResolve, 14},
      {Fighter_procDynamics, 16}, {Fighter_procCamera, 18},     {Fighter_procPlayer, 22},
  };
  EXPECT_EQ(procs, want);

  auto* fp = static_cast<Fighter*>(g->user_data);
  EXPECT_EQ(fp->x34_scale.z, 1.0f);
  EXPECT_NE(fp->dat_attrs_backup, nullptr);
  EXPECT_NE(fp->parts, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(fp->parts)[FT_BONE_TABLE_SIZE - 1], 0);  // cleared
  EXPECT_EQ(pools[&fighter::fighter_pool].taken, 1);
  EXPECT_EQ(pools[&fighter::attrs_backup_pool].taken, 1);
  EXPECT_EQ(pools[&fighter::bone_table_pool].taken, 1);
  EXPECT_EQ(pools[&fighter::dobj_list_pool].taken, 1);
}

TEST_F(FighterCreateTest, FirstMotionChoice) {
  struct Case {
    std::int32_t kind;
    std::uint8_t x6;
    std::uint8_t slot_flag;
    const char* first;
  };
  for (Case c : {Case{0, PL_ALLOC_SECOND | PL_ALLOC_HAS_TRANSFORMATION, 0, "ftco_800bfd04"},
                 Case{0, 0, 1, "ftCo_800C61B0"}, Case{27, PL_ALLOC_HAS_TRANSFORMATION, 1, "ftJq_MS_341_8014FE10"},
                 Case{28, PL_ALLOC_HAS_TRANSFORMATION, 1, "ftJt_Init_80155FCC"}}) {
    steps.clear();
    slot_flag = c.slot_flag;
    plAllocInfo info{c.kind, 0, -1, c.x6};
    fighter::Fighter_Create(&info);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[steps.size() - 3], c.first) << c.kind;
  }
}

TEST_F(FighterCreateTest, NoNormalMotionStops) {
  fighter::Fighter_Spawn.fn = [](GObj* g) { static_cast<Fighter*>(g->user_data)->bf_221c[0xD] = 0x04; };
  plAllocInfo info{0, 0, -1, 0};
  try {
    fighter::Fighter_Create(&info);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "fighter:1065: ellegal flag fp->no_normal_motion");
  }
}

TEST_F(FighterCreateTest, ScaleZOnStage27) {
  quorl_fighter::imports::stage_grkind.fn = [] { return 27; };
  plAllocInfo info{0, 0, -1, 0};
  EXPECT_THROW(fighter::Fighter_Create(&info), quorl::Panic);  // no common data
  common.x7E4_scaleZ = 0.25f;
  fighter::p_ftCommonData = &common;
  GObj* g = fighter::Fighter_Create(&info);
  EXPECT_EQ(static_cast<Fighter*>(g->user_data)->x34_scale.z, 0.25f);
}

TEST_F(FighterCreateTest, EffectBankOfAKindBeyondTheTablesStops) {
  plAllocInfo info{127, 0, -1, 0};
  try {
    fighter::Fighter_Create(&info);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "index out of bounds: the len is 127 but the index is 127");
  }
  quorl_fighter::imports::Fighter_EffectBankHook.fn = [](std::int32_t) { return 3; };
  steps.clear();
  fighter::Fighter_Create(&info);
  EXPECT_EQ(steps[3], "ftData_8008572C");
  quorl_fighter::imports::Fighter_EffectBankHook.fn = nullptr;
}

TEST_F(FighterCreateTest, UnloadReturnsEveryPoolObject) {
  plAllocInfo info{0, 2, -1, 0};
  GObj* g = fighter::Fighter_Create(&info);
  auto* fp = static_cast<Fighter*>(g->user_data);
  fp->x59C = reinterpret_cast<quorl_types::gen::Fighter_x59C_t*>(fake_alloc(&fighter::work_buffer_pool));
  fp->x5A0 = reinterpret_cast<quorl_types::gen::Fighter_x59C_t*>(fake_alloc(&fighter::work_buffer_pool));
  fp->x203C.data = static_cast<TKV_DObj**>(fake_alloc(&fighter::x203C_list_pool));
  // Another fighter holds references to this one.
  static Fighter other;
  static GObj other_gobj;
  std::memset(static_cast<void*>(&other), 0, sizeof other);
  other_gobj = {};
  other_gobj.user_data = &other;
  auto* self = reinterpret_cast<quorl_types::gen::TKV_GObj*>(g);
  other.x1064_thrownHitbox.x134.owner = self;
  other.x2094 = self;
  GObj* heads[9] = {};
  heads[8] = &other_gobj;
  GObj** saved_heads = TKV_GObjLib.plink_head;
  TKV_GObjLib.plink_head = heads;
  steps.clear();
  fighter::Fighter_Unload_8006DABC(fp);
  TKV_GObjLib.plink_head = saved_heads;
  EXPECT_EQ(other.x1064_thrownHitbox.x134.owner, nullptr);
  EXPECT_EQ(other.x2094, nullptr);
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "OnDestroy", "ftEffect_ReleaseQueued", "it_8026B7F8", "ftDynamics_ReleaseSets", "ft_80088c5c",
                       "lbShadow_Release", "ftData_UnloadFighter", "Player_ForgetEntity", "ScriptGame_HitRuleRetire"}));
  for (auto& [pool, p] : pools) EXPECT_EQ(p.taken, p.freed);
  EXPECT_EQ(pools.size(), 6u);
}

TEST_F(FighterCreateTest, KindRowOverrideReachesTheDefaultWhenNested) {
  static std::vector<std::string> calls;
  calls.clear();
  fighter::ft_KindOverrides[5][3] = [](void* arg, std::uintptr_t, TKV_GObjEvent fallback) {
    calls.emplace_back("override");
    // Calling the same dispatch again reaches the table's entry.
    fighter::Fighter_KindTableDispatch(5, 3, arg, fallback);
  };
  fighter::Fighter_KindTableDispatch(5, 3, &the_gobj, [](GObj*) { calls.emplace_back("default"); });
  EXPECT_EQ(calls, (std::vector<std::string>{"override", "default"}));
  EXPECT_EQ(fighter::ft_KindOverrideGuards[5][3], 0);
  calls.clear();
  fighter::Fighter_KindTableDispatch(40, 3, &the_gobj, [](GObj*) { calls.emplace_back("default"); });
  fighter::Fighter_KindTableDispatch(5, 127, &the_gobj, [](GObj*) { calls.emplace_back("default"); });
  EXPECT_EQ(calls, (std::vector<std::string>{"default", "default"}));
}

TEST_F(FighterCreateTest, StartUpOrder) {
  static std::vector<std::int32_t> started;
  started.clear();
  fighter::ft_KindStartups[4] = [] { started.push_back(4); };
  fighter::ft_KindStartups[30] = [] { started.push_back(30); };
  fighter::spawn_counter = 9;
  ftdata::ftData_RefCounts[12] = 3;
  fighter::Fighter_FirstInitialize_80067A84();
  EXPECT_EQ(steps, (std::vector<std::string>{"ftData_SetupQelKinds", "ftData_BindDefinedKinds", "ftData_ResetKindState",
                                             "Fighter_InstallCommonData", "ftDrawCommon_CreateLight",
                                             "ftCo_LoadMetalMaterial", "ftCo_PrepareSubstituteMaterial"}));
  const std::vector<std::pair<TKV_ObjAllocData*, std::uint32_t>> want = {
      {&fighter::fighter_pool, static_cast<std::uint32_t>(sizeof(Fighter))},
      {&fighter::attrs_backup_pool, 1060},
      {&fighter::bone_table_pool, 6120},
      {&fighter::dobj_list_pool, 992},
      {&fighter::x203C_list_pool, 256},
      {&fighter::work_buffer_pool, 0x20000},
  };
  EXPECT_EQ(pool_inits, want);
  EXPECT_EQ(fighter::spawn_counter, 1);
  EXPECT_EQ(ftdata::ftData_RefCounts[12], 0);
  EXPECT_EQ(started, (std::vector<std::int32_t>{4, 30}));

  // The code patch widens the record by one word; a start-up hook replaces
  // the table.
  quorl_fighter::imports::Qel_CodeWordPatched.fn = [](std::uint32_t a, std::uint32_t w) {
    return a == 0x8006FD08 && w == 0x83A2014C;
  };
  quorl_fighter::imports::Fighter_KindStartupHook.fn = [](std::int32_t kind) -> void (*)() {
    return kind == 7 ? +[] { started.push_back(7); } : nullptr;
  };
  pool_inits.clear();
  started.clear();
  fighter::Fighter_800679B0();
  EXPECT_EQ(pool_inits[0].second, sizeof(Fighter) + 8);
  EXPECT_EQ(started, (std::vector<std::int32_t>{7}));
  quorl_fighter::imports::Qel_CodeWordPatched.fn = nullptr;
  quorl_fighter::imports::Fighter_KindStartupHook.fn = nullptr;
  fighter::ft_KindStartups[4] = nullptr;
  fighter::ft_KindStartups[30] = nullptr;
  fighter::code_patch_on = 0;
}

}  // namespace
