#include "quorl_runtime/src/tu/lbspdisplay.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;
namespace sgx = quorl_runtime::sis;
namespace view = quorl_runtime::view;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

std::vector<std::string> log;
alignas(32) u8 memory[64];

struct SpDisplay : ::testing::Test {
  SpDisplay() {
    log.clear();
    lbspdisplay::GXGetTexBufferSize.fn = [](std::uint16_t w, std::uint16_t h, u32 f, u8, u8) -> u32 {
      return w * h * (f == 4 ? 2u : 4u);
    };
    lbspdisplay::TKV_MemAlloc.fn = [](std::int32_t n) -> void* {
      log.push_back(fmt::format("alloc {}", n));
      return memory;
    };
    sgx::GXInitTexObj.fn = [](sgx::GXTexObj*, const void*, std::uint16_t, std::uint16_t, u32, u32, u32, u8) {};
    sgx::GXClearVtxDesc.fn = [] {};
    sgx::GXSetCullMode.fn = [](u32) {};
    GXSetNumTexGens.fn = [](u8) {};
    sgx::GXSetZMode.fn = [](u8, u32, u8) {};
    sgx::GXLoadTexObj.fn = [](sgx::GXTexObj*, u32) {};
    sgx::GXSetVtxAttrFmt.fn = [](u32, u32, u32, u32, u8) {};
    sgx::GXSetVtxDesc.fn = [](u32, u32) {};
    GXSetNumTevStages.fn = [](u8 n) { log.push_back(fmt::format("stages {}", n)); };
    GXSetTevOrder.fn = [](u32, u32, u32, u32) {};
    GXSetTevSwapMode.fn = [](u32, u32, u32) {};
    GXSetTevKColorSel.fn = [](u32, u32) {};
    sgx::GXSetTevKColor.fn = [](u32 r, quorl_runtime::gx::GXColor c) {
      log.push_back(fmt::format("konst {} {} {} {}", r, c.r, c.g, c.b));
    };
    GXSetTevColorIn.fn = [](u32, u32, u32, u32, u32) {};
    GXSetTevColorOp.fn = [](u32, u32, u32, u32, u8, u32) {};
    GXSetTevAlphaIn.fn = [](u32, u32, u32, u32, u32) {};
    GXSetTevAlphaOp.fn = [](u32, u32, u32, u32, u8, u32) {};
    sgx::GXSetTevColor.fn = [](u32, quorl_runtime::gx::GXColor c) { log.push_back(fmt::format("fade {}", c.a)); };
    sgx::GXSetBlendMode.fn = [](u32, u32, u32, u32) {};
    sgx::GXSetColorUpdate.fn = [](u8) {};
    sgx::GXSetAlphaCompare.fn = [](u32, u8, u32, u32, u8) {};
    view::GXBegin.fn = [](u8, u8, std::uint16_t) { log.push_back("begin"); };
    view::GXPosition2f32.fn = [](float x, float y) { log.push_back(fmt::format("pos {} {}", x, y)); };
    sgx::GXTexCoord2f32.fn = [](float, float) {};
    sgx::TKV_StateInvalidate.fn = [](std::int32_t m) { log.push_back(fmt::format("invalidate {}", m)); };
    view::GXSetScissor.fn = [](u32 l, u32 t, u32 w, u32 h) {
      log.push_back(fmt::format("scissor {} {} {} {}", l, t, w, h));
    };
  }
  ~SpDisplay() override {
    lbspdisplay::GXGetTexBufferSize.fn = nullptr;
    lbspdisplay::TKV_MemAlloc.fn = nullptr;
    sgx::GXInitTexObj.fn = nullptr;
    sgx::GXClearVtxDesc.fn = nullptr;
    sgx::GXSetCullMode.fn = nullptr;
    GXSetNumTexGens.fn = nullptr;
    sgx::GXSetZMode.fn = nullptr;
    sgx::GXLoadTexObj.fn = nullptr;
    sgx::GXSetVtxAttrFmt.fn = nullptr;
    sgx::GXSetVtxDesc.fn = nullptr;
    GXSetNumTevStages.fn = nullptr;
    GXSetTevOrder.fn = nullptr;
    GXSetTevSwapMode.fn = nullptr;
    GXSetTevKColorSel.fn = nullptr;
    sgx::GXSetTevKColor.fn = nullptr;
    GXSetTevColorIn.fn = nullptr;
    GXSetTevColorOp.fn = nullptr;
    GXSetTevAlphaIn.fn = nullptr;
    GXSetTevAlphaOp.fn = nullptr;
    sgx::GXSetTevColor.fn = nullptr;
    sgx::GXSetBlendMode.fn = nullptr;
    sgx::GXSetColorUpdate.fn = nullptr;
    sgx::GXSetAlphaCompare.fn = nullptr;
    view::GXBegin.fn = nullptr;
    view::GXPosition2f32.fn = nullptr;
    sgx::GXTexCoord2f32.fn = nullptr;
    sgx::TKV_StateInvalidate.fn = nullptr;
    view::GXSetScissor.fn = nullptr;
  }
  static int count(const char* prefix) {
    int n = 0;
    for (const std::string& c : log) n += c.starts_with(prefix) ? 1 : 0;
    return n;
  }
};

TEST_F(SpDisplay, ImageMemoryOfAFullScreen) {
  TKV_ImageDesc d{};
  d.mipmap = 1;
  lb_800121FC(&d, 640, 480, 4, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 614400"}));
  EXPECT_EQ(d.image_ptr, memory);
  EXPECT_EQ(d.mipmap, 0u);
  EXPECT_EQ(panic_text([&d] { lb_800121FC(&d, 640, 480, 4, 0); }), "TKV_ASSERT lbspdisplay:41 !image_desc->image_ptr");
}

TEST_F(SpDisplay, BlurredDrawsTwentyOneCopies) {
  TKV_ImageDesc d{memory, 64, 32, 4, 0, 0, 0};
  lb_SpDisplayDrawBlurred(&d, 10, 64, 100, 50, 1, 1, 0.0f);
  EXPECT_EQ(count("begin"), 21);
  EXPECT_EQ(count("stages 1"), 1);
  EXPECT_EQ(log[1], "fade 10");
  // Pass 10 sits two steps (blur 64 = one pixel) to the right.
  auto it = std::find(log.begin(), log.end(), "fade 229");
  ASSERT_NE(it, log.end());
  EXPECT_EQ(*(it + 2), "pos 102 -50");
  EXPECT_EQ(log.back(), "invalidate 2");
}

TEST_F(SpDisplay, FullTintConstants) {
  TKV_ImageDesc d{memory, 64, 32, 4, 0, 0, 0};
  sgx::GXTexObj t{};
  lb_SpDisplaySetupTinted(&d, &t, 1.0f);
  EXPECT_EQ(count("stages 3"), 1);
  EXPECT_EQ(count("konst"), 3);
  std::vector<std::string> k;
  for (const std::string& c : log) {
    if (c.starts_with("konst")) k.push_back(c);
  }
  EXPECT_EQ(k, (std::vector<std::string>{"konst 0 76 68 60", "konst 1 150 135 120", "konst 2 29 26 23"}));
}

TEST_F(SpDisplay, PlainRenderAndTheBandOfATintedOne) {
  static TKV_ImageDesc d{memory, 64, 32, 4, 0, 0, 0};
  SpDisplayData r{10, 20, 2, 1, 0, 0, 0, nullptr, &d, 0.0f};
  GObj g{};
  g.user_data = &r;
  lbspdisplay::TKV_CObjSetCurrent.fn = [](TKV_CObj*) { return true; };
  lbspdisplay::TKV_CObjGetViewingMtx.fn = [](TKV_CObj*, MtxPtr m) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
  };
  lbspdisplay::TKV_CObjGetCurrent.fn = [] { return static_cast<TKV_CObj*>(nullptr); };
  sgx::TKV_StateSetZMode.fn = [](u8, u32, u8) {};
  sgx::GXSetCurrentMtx.fn = [](u32) {};
  quorl_runtime::gx::GXLoadPosMtxImm.fn = [](const float(*)[4], u32) {};
  sgx::GXSetTexCoordGen2.fn = [](u32, u32, u32, u32, u8, u32) {};
  sgx::TKV_SetupChannel.fn = [](std::int32_t) {};
  sgx::TKV_StateSetNumChans.fn = [](std::int32_t) {};
  fn_80013614(&g, 2);
  std::vector<std::string> pos;
  for (const std::string& c : log) {
    if (c.starts_with("pos")) pos.push_back(c);
  }
  EXPECT_EQ(pos, (std::vector<std::string>{"pos 10 -20", "pos 138 -20", "pos 138 -52", "pos 10 -52"}));
  EXPECT_EQ(count("scissor"), 0);
  log.clear();
  lb_800138D8(&g, 0);
  fn_80013614(&g, 2);
  EXPECT_EQ(count("scissor"), 0);
  EXPECT_EQ(count("begin"), 21);
  log.clear();
  r.tint = 0.5f;
  fn_80013614(&g, 2);
  EXPECT_EQ(count("scissor 0 110 640 290"), 1);
  lbspdisplay::TKV_CObjSetCurrent.fn = nullptr;
  lbspdisplay::TKV_CObjGetViewingMtx.fn = nullptr;
  lbspdisplay::TKV_CObjGetCurrent.fn = nullptr;
  sgx::TKV_StateSetZMode.fn = nullptr;
  sgx::GXSetCurrentMtx.fn = nullptr;
  quorl_runtime::gx::GXLoadPosMtxImm.fn = nullptr;
  sgx::GXSetTexCoordGen2.fn = nullptr;
  sgx::TKV_SetupChannel.fn = nullptr;
  sgx::TKV_StateSetNumChans.fn = nullptr;
}

}  // namespace
