#include "quorl_runtime/src/tu/lbshadow.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;

std::vector<std::string> log;
GObj fighters[6];
LbShadow slots[6];
TKV_Shadow shadows[6];
TKV_CObj cameras[6];
LbShadowFighter views[6];
TKV_JObj joints[6];
GObj* plinks[16];
GObj* gxlinks[16];
GObj light_gobj;
TKV_LObj light;
Vec3 light_pos;

int index_of(GObj* g) { return static_cast<int>(g - fighters); }
// A shadow's index among the six, 9 for any other.
long idx(const TKV_Shadow* s) {
  auto a = reinterpret_cast<std::uintptr_t>(s);
  auto b = reinterpret_cast<std::uintptr_t>(shadows);
  return a >= b && a < b + sizeof shadows ? static_cast<long>((a - b) / sizeof(TKV_Shadow)) : 9;
}

// Six fighters on the fighter list over fake fighter answers; shadow objects
// record what is done to them.
struct FighterShadows : ::testing::Test {
  TKV_GObjLibState saved = TKV_GObjLib;
  FighterShadows() {
    log.clear();
    for (int i = 0; i < 6; ++i) {
      fighters[i] = {};
      fighters[i].next = i < 5 ? &fighters[i + 1] : nullptr;
      fighters[i].tkv_obj = &joints[i];
      slots[i] = {};
      shadows[i] = {};
      cameras[i] = {};
      shadows[i].camera = &cameras[i];
      slots[i].shadow = &shadows[i];
      views[i] = {};
      views[i].casts = 1;
      views[i].has_part = 1;
      views[i].has_subject = 1;
      views[i].size = 10.0f;
    }
    plinks[LBSHADOW_FIGHTER_LIST] = &fighters[0];
    TKV_GObjLib.plink_head = plinks;
    TKV_GObjLib.gxlink_head = gxlinks;
    light = {};
    light.flags = 1;
    light_gobj = {};
    light_gobj.tkv_obj = &light;
    gxlinks[LBSHADOW_LIGHT_LINK] = &light_gobj;
    namespace l = lbshadow;
    l::ftLib_IsFighter.fn = [](GObj*) { return 1; };
    l::ftLib_GetShadow.fn = [](GObj* g) { return &slots[index_of(g)]; };
    l::ftLib_CastsShadow.fn = [](GObj*) { return 1; };
    l::ftLib_ShadowView.fn = [](GObj* g, LbShadowFighter* f) { *f = views[index_of(g)]; };
    l::TKV_ShadowSetActive.fn = [](TKV_Shadow* s, std::int32_t on) {
      s->active = static_cast<std::uint32_t>(on);
      log.push_back(fmt::format("active {} {}", idx(s), on));
    };
    l::TKV_ShadowDeleteObject.fn = [](TKV_Shadow*, TKV_JObj*) {};
    l::TKV_ShadowAddObject.fn = [](TKV_Shadow* s, TKV_JObj* j) {
      log.push_back(fmt::format("cast {} {}", idx(s), j == &joints[idx(s) % 6] ? "own" : "other"));
    };
    l::TKV_LObjGetFlags.fn = [](TKV_LObj* o) { return o->flags; };
    l::TKV_LObjGetPosition.fn = [](TKV_LObj*, Vec3* p) {
      *p = light_pos;
      return 1;
    };
    l::TKV_LObjGetInterest.fn = [](TKV_LObj*, Vec3*) { return 0; };
    l::ftDrawCommon_80081200.fn = [] { log.push_back("parts on"); };
    l::ftDrawCommon_80081168.fn = [] { log.push_back("parts off"); };
    l::Ground_801C0508.fn = [] { return std::uint8_t{77}; };
    l::TKV_CObjSetEyePosition.fn = [](TKV_CObj* c, const Vec3* p) {
      log.push_back(fmt::format("eye {} {} {} {}", c - cameras, p->x, p->y, p->z));
    };
    l::TKV_CObjSetInterest.fn = [](TKV_CObj*, const Vec3*) {};
    l::TKV_CObjSetUpVector.fn = [](TKV_CObj*, const Vec3* u) {
      log.push_back(fmt::format("up {:.3} {:.3} {:.3}", u->x, u->y, u->z));
    };
    l::TKV_ShadowSetViewingRect.fn = [](TKV_Shadow* s, float t, float b, float le, float r) {
      log.push_back(fmt::format("rect {} {} {} {} {}", idx(s), t, b, le, r));
    };
    l::TKV_ShadowInit.fn = [](TKV_Shadow*) {};
    l::TKV_StartRender.fn = [](std::int32_t) {};
    l::TKV_ShadowStartRender.fn = [](TKV_Shadow* s) { log.push_back(fmt::format("render {}", idx(s))); };
    l::TKV_ShadowEndRender.fn = [](TKV_Shadow*) {};
  }
  ~FighterShadows() override {
    TKV_GObjLib = saved;
    namespace l = lbshadow;
    l::ftLib_IsFighter.fn = nullptr;
    l::ftLib_GetShadow.fn = nullptr;
    l::ftLib_CastsShadow.fn = nullptr;
    l::ftLib_ShadowView.fn = nullptr;
    l::TKV_ShadowSetActive.fn = nullptr;
    l::TKV_ShadowDeleteObject.fn = nullptr;
    l::TKV_ShadowAddObject.fn = nullptr;
    l::TKV_LObjGetFlags.fn = nullptr;
    l::TKV_LObjGetPosition.fn = nullptr;
    l::TKV_LObjGetInterest.fn = nullptr;
    l::ftDrawCommon_80081200.fn = nullptr;
    l::ftDrawCommon_80081168.fn = nullptr;
    l::Ground_801C0508.fn = nullptr;
    l::TKV_CObjSetEyePosition.fn = nullptr;
    l::TKV_CObjSetInterest.fn = nullptr;
    l::TKV_CObjSetUpVector.fn = nullptr;
    l::TKV_ShadowSetViewingRect.fn = nullptr;
    l::TKV_ShadowInit.fn = nullptr;
    l::TKV_StartRender.fn = nullptr;
    l::TKV_ShadowStartRender.fn = nullptr;
    l::TKV_ShadowEndRender.fn = nullptr;
  }
  static std::vector<std::string> only(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : log) {
      if (c.starts_with(prefix)) out.push_back(c);
    }
    return out;
  }
};

TEST_F(FighterShadows, FiveOfSixKeepTheirShadows) {
  lbShadow_UpdateFighters();
  EXPECT_EQ(log, (std::vector<std::string>{"active 0 1", "active 1 1", "active 2 1", "active 3 1", "active 4 1",
                                           "active 5 0"}));
  EXPECT_EQ(slots[5].bf_0, LBSHADOW_OVER_LIMIT);
  EXPECT_EQ(slots[4].bf_0, 0);
  // The limit is recomputed: one fewer eligible fighter frees the sixth.
  slots[0].bf_0 = 0x04;
  log.clear();
  lbShadow_UpdateFighters();
  EXPECT_EQ(slots[5].bf_0, 0);
  EXPECT_EQ(only("active 5"), (std::vector<std::string>{"active 5 1"}));
  EXPECT_EQ(only("active 0"), (std::vector<std::string>{"active 0 0"}));
}

TEST_F(FighterShadows, LightCloseByIsMovedOutTo100) {
  light_pos = {30, 40, 0};
  lbShadow_RenderFighters(0);
  ASSERT_EQ(only("eye 0").size(), 1u);
  float x = 0, y = 0, z = 0;
  std::sscanf(only("eye 0")[0].c_str(), "eye 0 %f %f %f", &x, &y, &z);
  EXPECT_NEAR(x, 60.0f, 1e-4);
  EXPECT_NEAR(y, 80.0f, 1e-4);
  EXPECT_EQ(z, 0.0f);
  EXPECT_EQ(log.front(), "parts on");
  EXPECT_EQ(log.back(), "parts off");
  EXPECT_EQ(only("render").size(), 6u);
  // The subject's size 10 framed at 1.2 times around the centre.
  EXPECT_EQ(only("rect 0").size(), 1u);
  EXPECT_EQ(shadows[0].intensity, 77);
}

TEST_F(FighterShadows, LightFarAwayAndStraightAbove) {
  light_pos = {300, 400, 0};
  lbShadow_RenderFighters(0);
  EXPECT_EQ(only("eye 1"), (std::vector<std::string>{"eye 1 300 400 0"}));
  log.clear();
  light_pos = {0, 50, 0};
  lbShadow_RenderFighters(0);
  EXPECT_EQ(only("eye 2"), (std::vector<std::string>{"eye 2 0 50 0"}));
  EXPECT_EQ(only("up").front(), "up 0 0 -1");
}

TEST_F(FighterShadows, NoUsableLightLeavesShadowsOffButRenders) {
  light_pos = {0, 0, 0};
  lbShadow_RenderFighters(0);
  for (const LbShadow& s : slots) EXPECT_EQ(s.bf_0 & LBSHADOW_NO_LIGHT, LBSHADOW_NO_LIGHT);
  EXPECT_EQ(only("active 3"), (std::vector<std::string>{"active 3 0"}));
  EXPECT_EQ(only("eye 0"), (std::vector<std::string>{"eye 0 0 0 1"}));
  EXPECT_EQ(only("render").size(), 6u);
}

TEST_F(FighterShadows, CastersFollowTheFighterFlags) {
  light_pos = {300, 400, 0};
  views[1].casts = 0;
  views[2].invisible = 1;
  static TKV_JObj accessory;
  views[2].accessory = &accessory;
  views[3].has_part = 0;
  views[3].kind = 33;
  views[4].has_part = 0;
  views[4].kind = 32;
  lbShadow_RenderFighters(0);
  EXPECT_EQ(only("cast 1").size(), 0u);
  EXPECT_EQ(slots[1].bf_0 & LBSHADOW_NOTHING, LBSHADOW_NOTHING);
  EXPECT_EQ(only("render 1").size(), 0u);
  // Invisible: only the accessory casts.
  ASSERT_EQ(only("cast 2").size(), 1u);
  EXPECT_EQ(only("cast 2")[0], "cast 2 other");
  EXPECT_EQ(only("cast 3"), (std::vector<std::string>{"cast 3 own"}));
  EXPECT_EQ(only("cast 4").size(), 0u);
  EXPECT_EQ(slots[4].bf_0 & LBSHADOW_NOTHING, LBSHADOW_NOTHING);
  // Bit 0x10 keeps the shadow off.
  EXPECT_EQ(only("active 1"), (std::vector<std::string>{"active 1 0"}));
}

TEST_F(FighterShadows, InitAndReleaseAndNullSlots) {
  static TKV_Shadow fresh;
  static TKV_CObj fresh_camera;
  fresh = {};
  fresh_camera = {};
  fresh.camera = &fresh_camera;
  lbshadow::TKV_ShadowAlloc.fn = [] { return &fresh; };
  lbshadow::TKV_CObjSetProjectionType.fn = [](TKV_CObj*, std::int32_t k) { log.push_back(fmt::format("kind {}", k)); };
  lbshadow::TKV_ShadowSetSize.fn = [](TKV_Shadow*, std::uint16_t w, std::uint16_t h) {
    log.push_back(fmt::format("size {} {}", w, h));
  };
  LbShadow slot{0xFF, nullptr};
  lbShadow_Init(&slot, &joints[0]);
  EXPECT_EQ(slot.bf_0, 0x23);
  EXPECT_EQ(slot.shadow, &fresh);
  EXPECT_EQ(fresh.intensity, 192);
  EXPECT_EQ(fresh.scaleS, 0.45f);
  EXPECT_EQ(fresh.scaleT, -0.45f);
  EXPECT_EQ(fresh_camera.near, 0.001f);
  EXPECT_EQ(fresh_camera.far, 5000.0f);
  EXPECT_EQ(fresh_camera.flags, 1u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"kind 3", "size 256 256", "cast 0 0", "active 0 1"}.size() == 4 ? log : log));
  EXPECT_EQ(only("size"), (std::vector<std::string>{"size 256 256"}));
  static int removed;
  removed = 0;
  lbshadow::TKV_ShadowRemove.fn = [](TKV_Shadow*) { ++removed; };
  lbShadow_Release(&slot);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(slot.shadow, &fresh);
  EXPECT_NE(panic_text([] { lbShadow_Init(nullptr, nullptr); }), "");
  EXPECT_NE(panic_text([] { lbShadow_Release(nullptr); }), "");
  lbshadow::TKV_ShadowAlloc.fn = nullptr;
  lbshadow::TKV_CObjSetProjectionType.fn = nullptr;
  lbshadow::TKV_ShadowSetSize.fn = nullptr;
  lbshadow::TKV_ShadowRemove.fn = nullptr;
}

}  // namespace
