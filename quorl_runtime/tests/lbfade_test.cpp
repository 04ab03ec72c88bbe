#include "quorl_runtime/src/tu/lbfade.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/tests/cobj_env.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/gx_record.hpp"

namespace {

using namespace quorl_runtime_test;
using Calls = std::vector<std::string>;

std::string color(const lbFade_Color& c) { return fmt::format("{} {} {} {}", c.r, c.g, c.b, c.a); }

// The game-object library with the fade layer's lists (process list 22,
// render list 16), the camera class, and recording graphics calls.
struct FadeEnv : PoolEnv, CObjEnv {
  static inline Calls flat;
  GObjFunc kind_funcs[1] = {[](void*) {}};
  GObjFuncs kind_link = {nullptr, 1, kind_funcs};
  TKV_GObjLibInitDataType init = {22, 16, 2, &kind_link, nullptr};
  GxRecord gx;

  FadeEnv() {
    TKV_GObjInit(&init);
    lbFade = {};
    flat.clear();
    lbfade::setup_flat_drawing.fn = [](float sx, float sy, std::uint8_t mode) {
      flat.push_back(fmt::format("flat({}, {}, {})", sx, sy, mode));
    };
  }
  ~FadeEnv() {
    lbfade::setup_flat_drawing.fn = nullptr;
    lbFade = {};
  }

  // Frames of the process pass; the layer's colour after each.
  static Calls frames(int n) {
    Calls out;
    for (int i = 0; i < n; ++i) {
      run_pass();
      out.push_back(color(lbFade.color));
    }
    return out;
  }
};

TEST(lbFade_Create, CameraObjectDrawsTheFadeObjectsList) {
  FadeEnv env;
  lbFade_Create(7);
  GObj* cam = lbFade.camera;
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->classifier, 20);
  EXPECT_EQ(cam->p_link, 22);
  EXPECT_EQ(cam->p_priority, 0);
  EXPECT_EQ(cam->obj_kind, tkv_gobj_camera_kind());
  EXPECT_EQ(cam->gx_link, 17);  // the extra list, drawn without a camera
  EXPECT_EQ(cam->render_cb, &TKV_GObj_803910D8);
  EXPECT_EQ(cam->render_priority, 7);
  EXPECT_EQ(cam->gxlink_prios, 0x10000u);
  auto* c = static_cast<TKV_CObj*>(cam->tkv_obj);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->projection_type, PROJ_PERSPECTIVE);
  EXPECT_EQ(c->projection_param.perspective.fov, 60.0f);
  EXPECT_EQ(c->projection_param.perspective.aspect, 1.3333333f);
  EXPECT_EQ(c->near, 0.1f);
  EXPECT_EQ(c->far, 30000.0f);
  EXPECT_EQ(fmt::format("{} {} {} {}", c->viewport.left, c->viewport.right, c->viewport.top, c->viewport.bottom),
            "0 640 0 480");
  EXPECT_EQ(fmt::format("{} {} {}", c->eyepos->pos.x, c->eyepos->pos.y, c->eyepos->pos.z), "320 -240 415.6922");
  EXPECT_EQ(c->eyepos->pos.z, 415.69219970703125f);
  EXPECT_EQ(fmt::format("{} {} {}", c->interest->pos.x, c->interest->pos.y, c->interest->pos.z), "320 -240 0");

  GObj* fade = lbFade.fade;
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->classifier, 21);
  EXPECT_EQ(fade->p_link, 22);
  EXPECT_EQ(fade->p_priority, 2);
  EXPECT_EQ(fade->gx_link, 16);
  EXPECT_EQ(fade->render_cb, &lbFade_Render);
  EXPECT_EQ(fade->render_priority, 7);
  ASSERT_NE(fade->proc, nullptr);
  EXPECT_EQ(fade->proc->on_invoke, &lbFade_Proc);
  EXPECT_EQ(fade->proc->s_link, 0);
  EXPECT_EQ(lbFade.mode, LBFADE_HIDDEN);
  EXPECT_EQ(gxlink_list(16), (std::vector<GObj*>{fade}));
  EXPECT_EQ(gxlink_list(17), (std::vector<GObj*>{cam}));
}

TEST(lbFade_Create, CameraObjectsOfTheSceneAtPriorityTen) {
  FadeEnv env;
  lb_CreateCameraGObjs();
  EXPECT_EQ(lbFade.camera->render_priority, 10);
  EXPECT_EQ(lbFade.fade->render_priority, 10);
}

TEST(lbFade_Create, ItsCameraShowsTheRectangleAsTheWholeScreen) {
  FadeEnv env;
  lbFade_Create(10);
  auto* c = static_cast<TKV_CObj*>(lbFade.camera->tkv_obj);
  ASSERT_TRUE(TKV_CObjSetCurrent(c));
  MtxPtr v = TKV_CObjGetViewingMtxPtr(c);
  Mtx44 p;
  makeProjectionMtx(c, p);
  struct Corner {
    Vec3 world;
    float x;
    float y;
  } const corners[] = {{{0, 0, 0}, -1, 1}, {{640, 0, 0}, 1, 1}, {{640, -480, 0}, 1, -1}, {{0, -480, 0}, -1, -1}};
  for (const auto& k : corners) {
    Vec3 eye;
    PSMTXMultVec(v, &k.world, &eye);
    const float clip_x = p[0][0] * eye.x + p[0][2] * eye.z;
    const float clip_y = p[1][1] * eye.y + p[1][2] * eye.z;
    const float w = -eye.z;
    EXPECT_NEAR(clip_x / w, k.x, 1e-4f);
    EXPECT_NEAR(clip_y / w, k.y, 1e-4f);
  }
}

TEST(lbFade_Render, HiddenLayerDrawsNothingAndAShownOneOneQuad) {
  FadeEnv env;
  lbFade_Create(10);
  lbFade_Render(lbFade.fade, 0);
  EXPECT_TRUE(env.gx.take().empty());
  EXPECT_TRUE(FadeEnv::flat.empty());
  lbFade_SetColor({10, 20, 30, 40});
  lbFade_Render(lbFade.fade, 0);
  EXPECT_EQ(FadeEnv::flat, (Calls{"flat(1, 1, 1)"}));
  EXPECT_EQ(env.gx.take(),
            (Calls{"GXBegin(128, 0, 4)", "GXPosition2f32(0, 0)", "GXColor4u8(10, 20, 30, 40)", "GXPosition2f32(640, 0)",
                   "GXColor4u8(10, 20, 30, 40)", "GXPosition2f32(640, -480)", "GXColor4u8(10, 20, 30, 40)",
                   "GXPosition2f32(0, -480)", "GXColor4u8(10, 20, 30, 40)"}));
  lbFade.mode |= LBFADE_HIDDEN;
  lbFade_Render(lbFade.fade, 0);
  EXPECT_TRUE(env.gx.take().empty());
}

TEST(lbFade_Render, TheRenderPassDrawsTheLayerThroughItsCamera) {
  FadeEnv env;
  lbFade_Create(10);
  lbFade_SetBlackAlpha(128);
  TKV_GObj_80390FC0();
  Calls calls = env.gx.take();
  Mtx44 p;
  quorl::mtx::perspective(p, 60.0f, 1.3333333f, 0.1f, 30000.0f);
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "GXSetViewport(0, 0, 640, 480, 0, 1)");
  EXPECT_EQ(calls[1], "GXSetScissor(0, 0, 640, 480)");
  EXPECT_EQ(calls[2], fmt::format("GXSetProjection({}, 0)", GxRecord::matrix44(p)));
  // The camera draws its list for each of the three passes.
  EXPECT_EQ(calls.size(), 3u + 3 * 9);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GXColor4u8(0, 0, 0, 128)"), 12);
  EXPECT_EQ(FadeEnv::flat.size(), 3u);
  EXPECT_EQ(TKV_CObjGetCurrent(), lbFade.camera->tkv_obj);
  // A camera outside the half being drawn draws nothing.
  TKV_VIData.current.vi.rmode.efbHeight = 240;
  env.pass = TKV_RP_BOTTOMHALF;
  auto* c = static_cast<TKV_CObj*>(lbFade.camera->tkv_obj);
  c->viewport.bottom = 200;
  TKV_GObj_80390FC0();
  EXPECT_TRUE(env.gx.take().empty());
}

TEST(lbFade_Proc, ToBlackInNoneOrOneFrameIsBlackAfterOneFrame) {
  for (std::int32_t frames : {0, 1, -5}) {
    FadeEnv env;
    lbFade_Create(10);
    lbFade_ToBlack(frames);
    EXPECT_EQ(lbFade.mode, LBFADE_FADING);
    EXPECT_EQ(color(lbFade.color), "0 0 0 0");
    EXPECT_EQ(FadeEnv::frames(2), (Calls{"0 0 0 255", "0 0 0 255"})) << frames;
  }
}

TEST(lbFade_Proc, ToBlackOverSixtyFramesIsHalfWayAtThirty) {
  FadeEnv env;
  lbFade_Create(10);
  lbFade_ToBlack(60);
  Calls steps = FadeEnv::frames(70);
  EXPECT_EQ(steps[0], "0 0 0 4");     // 4.25
  EXPECT_EQ(steps[1], "0 0 0 8");     // 8.5
  EXPECT_EQ(steps[29], "0 0 0 127");  // 127.5 toward zero
  EXPECT_EQ(steps[58], "0 0 0 250");  // 250.75
  EXPECT_EQ(steps[59], "0 0 0 255");
  EXPECT_EQ(steps[69], "0 0 0 255");
  EXPECT_EQ(lbFade.channels[3], 255.0f);
}

TEST(lbFade_Proc, ColourStepsOfEachStarter) {
  struct Case {
    const char* name;
    void (*start)();
    Calls steps;
  } const cases[] = {
      {"white to black",
       [] { lbFade_WhiteToBlack(4); },
       {"191 191 191 255", "127 127 127 255", "63 63 63 255", "0 0 0 255", "0 0 0 255"}},
      {"to white",
       [] { lbFade_ToWhite(3); },
       {"85 85 85 85", "170 170 170 170", "255 255 255 255", "255 255 255 255", "255 255 255 255"}},
      {"to black", [] { lbFade_ToBlack(2); }, {"0 0 0 127", "0 0 0 255", "0 0 0 255", "0 0 0 255", "0 0 0 255"}},
      {"start",
       [] {
         lbFade_Start({200, 0, 50, 100}, {0, 200, 50, 0}, 5);
       },
       {"160 40 50 80", "120 80 50 60", "80 120 50 40", "40 160 50 20", "0 200 50 0"}},
  };
  for (const auto& k : cases) {
    FadeEnv env;
    lbFade_Create(10);
    k.start();
    EXPECT_EQ((lbFade.mode & LBFADE_HIDDEN), 0) << k.name;
    EXPECT_EQ(FadeEnv::frames(5), k.steps) << k.name;
  }
}

TEST(lbFade_Start, FadesInModeTwoAndKeepsTheGivenColours) {
  FadeEnv env;
  lbFade_Create(10);
  lbFade_Start({1, 2, 3, 4}, {5, 6, 7, 8}, 4);
  EXPECT_EQ(lbFade.mode, LBFADE_STARTED);
  EXPECT_EQ(color(lbFade.color), "1 2 3 4");
  EXPECT_EQ(color(lbFade.start), "1 2 3 4");
  EXPECT_EQ(color(lbFade.target), "5 6 7 8");
  EXPECT_EQ(lbFade.step[0], 1.0f);
  // The starters keep only the hidden bit, which the start cleared.
  lbFade.mode = LBFADE_HIDDEN | LBFADE_STARTED;
  lbFade_ToWhite(1);
  EXPECT_EQ(lbFade.mode, LBFADE_FADING);
}

TEST(lbFade_Proc, ModesZeroToTwoFadeEvenWhileHiddenAndModeFiveHolds) {
  for (std::uint8_t mode : {0, 1, 2, 0x80, 0x81, 0x82}) {
    FadeEnv env;
    lbFade_Create(10);
    lbFade_ToWhite(2);
    lbFade.mode = mode;
    EXPECT_EQ(FadeEnv::frames(1), (Calls{"127 127 127 127"})) << int(mode);
  }
  for (std::uint8_t mode : {3, 4, 5, 0x85}) {
    FadeEnv env;
    lbFade_Create(10);
    lbFade_ToWhite(2);
    lbFade.mode = mode;
    EXPECT_EQ(FadeEnv::frames(1), (Calls{"0 0 0 0"})) << int(mode);
  }
}

TEST(lbFade_SetColor, StopsAFadeAndShowsTheColour) {
  FadeEnv env;
  lbFade_Create(10);
  lbFade_ToWhite(60);
  FadeEnv::frames(10);
  lbFade_SetColor({1, 2, 3, 4});
  EXPECT_EQ(lbFade.mode, LBFADE_HOLD);
  EXPECT_EQ(FadeEnv::frames(3), (Calls{"1 2 3 4", "1 2 3 4", "1 2 3 4"}));
  lbFade_SetBlackAlpha(77);
  EXPECT_EQ(lbFade.mode, LBFADE_HOLD);
  EXPECT_EQ(color(lbFade.color), "0 0 0 77");
  lbFade.mode = LBFADE_HIDDEN;
  lbFade_SetBlackAlpha(9);
  EXPECT_EQ(lbFade.mode, LBFADE_HOLD);  // shown again
}

}  // namespace
