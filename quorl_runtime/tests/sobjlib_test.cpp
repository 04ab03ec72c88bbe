#include "quorl_runtime/src/tu/sobjlib.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "quorl_runtime/tests/report_capture.hpp"

namespace {

namespace sgx = quorl_runtime::sis;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

std::vector<std::string> calls;
template <class... A>
void add(fmt::format_string<A...> f, A&&... a) {
  calls.push_back(fmt::format(f, std::forward<A>(a)...));
}

TKV_SObj pool[8];
int pool_used;
constexpr u8 sobj_kind = 9;
std::uint16_t texture_width;  // 0: the image's own width

// Screen objects over fake graphics calls: texture objects keep the size and
// format they were made with.
struct SObjs : ::testing::Test {
  GObj owner{};
  SObjs() {
    calls.clear();
    pool_used = 0;
    texture_width = 0;
    TKV_SObjLib.kind = sobj_kind;
    sobjlib::sobj_alloc.fn = []() -> void* { return &pool[pool_used++]; };
    sobjlib::sobj_free.fn = [](void* p) { add("free {}", static_cast<TKV_SObj*>(p) - pool); };
    sobjlib::TKV_GObjObject_80390A70.fn = [](GObj* g, u8 kind, void* obj) {
      g->tkv_obj = obj;
      g->obj_kind = kind;
    };
    sobjlib::TKV_GObjObject_80390ADC.fn = [](GObj* g) {
      g->tkv_obj = nullptr;
      g->obj_kind = 0;
    };
    sgx::GXInitTexObj.fn = [](sgx::GXTexObj* o, const void*, std::uint16_t w, std::uint16_t h, u32 f, u32, u32, u8) {
      o->dummy[0] = texture_width != 0 ? texture_width : w;
      o->dummy[1] = h;
      o->dummy[2] = f;
    };
    sgx::GXInitTlutObj.fn = [](sgx::GXTlutObj*, const void*, u32 f, std::uint16_t n) {
      add("GXInitTlutObj({}, {})", f, n);
    };
    sgx::GXInitTexObjCI.fn = [](sgx::GXTexObj* o, const void*, std::uint16_t w, std::uint16_t h, u32 f, u32, u32, u8,
                                u32 name) {
      o->dummy[0] = w;
      o->dummy[1] = h;
      o->dummy[2] = f;
      add("GXInitTexObjCI({}, {})", f, name);
    };
    sgx::GXGetTexObjWidth.fn = [](const sgx::GXTexObj* o) { return static_cast<std::uint16_t>(o->dummy[0]); };
    sgx::GXGetTexObjHeight.fn = [](const sgx::GXTexObj* o) { return static_cast<std::uint16_t>(o->dummy[1]); };
    sgx::GXGetTexObjFmt.fn = [](const sgx::GXTexObj* o) { return o->dummy[2]; };
    sgx::GXClearVtxDesc.fn = [] {};
    sgx::GXSetZTexture.fn = [](u32 op, u32 f, u32 b) { add("GXSetZTexture({}, {:#x}, {})", op, f, b); };
    sgx::TKV_StateSetZMode.fn = [](u8 e, u32 c, u8 u) { add("TKV_StateSetZMode({}, {}, {})", e, c, u); };
    sgx::TKV_StateSetZCompLoc.fn = [](u8 b) { add("TKV_StateSetZCompLoc({})", b); };
    sgx::GXSetCullMode.fn = [](u32) {};
    GXSetNumTexGens.fn = [](u8 n) { add("GXSetNumTexGens({})", n); };
    GXSetNumTevStages.fn = [](u8 n) { add("GXSetNumTevStages({})", n); };
    sgx::GXLoadTlut.fn = [](sgx::GXTlutObj*, u32 n) { add("GXLoadTlut({})", n); };
    sgx::GXLoadTexObj.fn = [](sgx::GXTexObj*, u32 m) { add("GXLoadTexObj({})", m); };
    sgx::GXSetVtxAttrFmt.fn = [](u32, u32, u32, u32, u8) {};
    sgx::GXSetVtxDesc.fn = [](u32, u32) {};
    sgx::GXSetColorUpdate.fn = [](u8) {};
    sgx::GXSetAlphaUpdate.fn = [](u8) {};
    sgx::GXSetAlphaCompare.fn = [](u32, u8, u32, u32, u8) {};
    sgx::GXSetTevColor.fn = [](u32 r, quorl_runtime::gx::GXColor c) {
      add("GXSetTevColor({}, #{:02x}{:02x}{:02x}{:02x})", r, c.r, c.g, c.b, c.a);
    };
    sgx::GXSetTevKColor.fn = [](u32 r, quorl_runtime::gx::GXColor c) {
      add("GXSetTevKColor({}, {} {} {} {})", r, c.r, c.g, c.b, c.a);
    };
    sgx::GXSetTevSwapModeTable.fn = [](u32, u32, u32, u32, u32) {};
    GXSetTevColorS10.fn = [](u32 r, quorl_runtime::gx::GXColorS10 c) {
      add("GXSetTevColorS10({}, {} {} {} {})", r, c.r, c.g, c.b, c.a);
    };
    GXSetTevKColorSel.fn = [](u32, u32) {};
    GXSetTevKAlphaSel.fn = [](u32, u32) {};
    GXSetTevOrder.fn = [](u32 s, u32 c, u32 m, u32 ch) { add("GXSetTevOrder({}, {}, {}, {})", s, c, m, ch); };
    GXSetTevColorIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevColorIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevAlphaIn.fn = [](u32 s, u32 a, u32 b, u32 c, u32 d) {
      add("GXSetTevAlphaIn({}, {}, {}, {}, {})", s, a, b, c, d);
    };
    GXSetTevColorOp.fn = [](u32, u32, u32, u32, u8, u32) {};
    GXSetTevAlphaOp.fn = [](u32, u32, u32, u32, u8, u32) {};
    sgx::GXSetBlendMode.fn = [](u32 m, u32 s, u32 d, u32 o) { add("GXSetBlendMode({}, {}, {}, {})", m, s, d, o); };
    quorl_runtime::view::GXBegin.fn = [](u8 p, u8 f, std::uint16_t n) { add("GXBegin({:#x}, {}, {})", p, f, n); };
    quorl_runtime::view::GXPosition2f32.fn = [](float x, float y) { add("pos {} {}", x, y); };
    sgx::GXTexCoord2f32.fn = [](float s, float t) { add("tex {} {}", s, t); };
    sgx::TKV_StateInvalidate.fn = [](std::int32_t m) { add("TKV_StateInvalidate({})", m); };
    sgx::TKV_StateReset.fn = [] { add("TKV_StateReset()"); };
  }
  ~SObjs() override {
    sobjlib::sobj_alloc.fn = nullptr;
    sobjlib::sobj_free.fn = nullptr;
    sobjlib::TKV_GObjObject_80390A70.fn = nullptr;
    sobjlib::TKV_GObjObject_80390ADC.fn = nullptr;
    sgx::GXInitTexObj.fn = nullptr;
    sgx::GXInitTlutObj.fn = nullptr;
    sgx::GXInitTexObjCI.fn = nullptr;
    sgx::GXGetTexObjWidth.fn = nullptr;
    sgx::GXGetTexObjHeight.fn = nullptr;
    sgx::GXGetTexObjFmt.fn = nullptr;
    sgx::GXClearVtxDesc.fn = nullptr;
    sgx::GXSetZTexture.fn = nullptr;
    sgx::TKV_StateSetZMode.fn = nullptr;
    sgx::TKV_StateSetZCompLoc.fn = nullptr;
    sgx::GXSetCullMode.fn = nullptr;
    GXSetNumTexGens.fn = nullptr;
    GXSetNumTevStages.fn = nullptr;
    sgx::GXLoadTlut.fn = nullptr;
    sgx::GXLoadTexObj.fn = nullptr;
    sgx::GXSetVtxAttrFmt.fn = nullptr;
    sgx::GXSetVtxDesc.fn = nullptr;
    sgx::GXSetColorUpdate.fn = nullptr;
    sgx::GXSetAlphaUpdate.fn = nullptr;
    sgx::GXSetAlphaCompare.fn = nullptr;
    sgx::GXSetTevColor.fn = nullptr;
    sgx::GXSetTevKColor.fn = nullptr;
    sgx::GXSetTevSwapModeTable.fn = nullptr;
    GXSetTevColorS10.fn = nullptr;
    GXSetTevKColorSel.fn = nullptr;
    GXSetTevKAlphaSel.fn = nullptr;
    GXSetTevOrder.fn = nullptr;
    GXSetTevColorIn.fn = nullptr;
    GXSetTevAlphaIn.fn = nullptr;
    GXSetTevColorOp.fn = nullptr;
    GXSetTevAlphaOp.fn = nullptr;
    sgx::GXSetBlendMode.fn = nullptr;
    quorl_runtime::view::GXBegin.fn = nullptr;
    quorl_runtime::view::GXPosition2f32.fn = nullptr;
    sgx::GXTexCoord2f32.fn = nullptr;
    sgx::TKV_StateInvalidate.fn = nullptr;
    sgx::TKV_StateReset.fn = nullptr;
    TKV_SObjLib = {};
  }

  TKV_SObj* make(u8 priority, u32 format = 6, std::uint16_t w = 64, std::uint16_t h = 32) {
    static TKV_SObjImageDesc image;
    image = {nullptr, w, h, format, 0};
    TKV_SObjDesc2 desc{{&image, nullptr}, nullptr};
    return TKV_SObjCreate(&owner, &desc, 0, 0, priority, 0);
  }
  std::vector<TKV_SObj*> chain() {
    std::vector<TKV_SObj*> out;
    for (auto* s = static_cast<TKV_SObj*>(owner.tkv_obj); s != nullptr; s = s->next) out.push_back(s);
    return out;
  }
  static std::vector<std::string> only(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.starts_with(prefix)) out.push_back(c);
    }
    return out;
  }
};

TEST_F(SObjs, PriorityOrderAndChainOwnership) {
  TKV_SObj* a = make(5);
  TKV_SObj* b = make(5);
  TKV_SObj* c = make(1);
  EXPECT_EQ(chain(), (std::vector<TKV_SObj*>{c, a, b}));
  EXPECT_EQ(owner.obj_kind, sobj_kind);
  TKV_SObjLib_803A44D4(&owner, a, 6);
  EXPECT_EQ(chain(), (std::vector<TKV_SObj*>{c, b, a}));
  EXPECT_EQ(a->x44, 6);
  EXPECT_EQ(b->prev, c);
  // Freeing the head hands the owner to the next object.
  TKV_SObjLib_803A466C(c);
  EXPECT_EQ(owner.tkv_obj, b);
  EXPECT_EQ(b->prev, nullptr);
  TKV_SObjLib_803A466C(nullptr);
  TKV_SObjLib_803A4740(b);
  EXPECT_EQ(owner.tkv_obj, nullptr);
  EXPECT_EQ(only("free"), (std::vector<std::string>{"free 2", "free 1", "free 0"}));
}

TEST_F(SObjs, DrawOrderFollowsTheChain) {
  TKV_SObj* a = make(5);
  TKV_SObj* b = make(5);
  static std::vector<TKV_SObj*> seen;
  seen.clear();
  a->x4C_callback = b->x4C_callback = [](TKV_SObj* s) { seen.push_back(s); };
  TKV_SObjLib_803A49E0(&owner, 2);
  EXPECT_EQ(seen, (std::vector<TKV_SObj*>{a, b}));
  EXPECT_EQ(only("GXBegin").size(), 2u);
  // An owner whose attached object is not a screen object draws nothing.
  CaptureReports reports;
  calls.clear();
  owner.obj_kind = 1;
  TKV_SObjLib_803A49E0(&owner, 2);
  EXPECT_EQ(captured_reports(), "BadOBJ for SOBJ-displayfunc\n");
  EXPECT_TRUE(only("GXBegin").empty());
}

TEST_F(SObjs, QuadCoversItsPixels) {
  TKV_SObj* s = make(0);
  EXPECT_EQ(s->x2C, 1.0f);
  EXPECT_EQ(s->x30, 1.0f);
  calls.clear();
  TKV_SObjLib_803A4A68(s);
  std::vector<std::string> want = {"GXBegin(0x80, 0, 4)", "pos 0 -0", "tex 0 0",   "pos 64 -0", "tex 1 0",
                                   "pos 64 -32",          "tex 1 1",  "pos 0 -32", "tex 0 1"};
  auto it = std::find(calls.begin(), calls.end(), "GXBegin(0x80, 0, 4)");
  ASSERT_NE(it, calls.end());
  EXPECT_EQ(std::vector<std::string>(it, it + 9), want);
  EXPECT_EQ(std::vector<std::string>(it + 9, calls.end()),
            (std::vector<std::string>{"TKV_StateInvalidate(-1)", "TKV_StateReset()", "TKV_StateSetZMode(1, 3, 1)"}));
  // Centred: the same quad around (32, 16).
  s->x40 = SOBJ_CENTRED;
  s->x10 = 32.0f;
  s->x14 = 16.0f;
  calls.clear();
  TKV_SObjLib_803A4A68(s);
  EXPECT_EQ(only("pos"), (std::vector<std::string>{"pos 0 -0", "pos 64 -0", "pos 64 -32", "pos 0 -32"}));
  // Hidden: nothing.
  s->x40 = SOBJ_HIDDEN;
  calls.clear();
  TKV_SObjLib_803A4A68(s);
  EXPECT_TRUE(calls.empty());
}

TEST_F(SObjs, QuarterTurnSwapsTheExtents) {
  TKV_SObj* s = make(0);
  s->x18 = std::numbers::pi_v<float> / 2.0f;
  calls.clear();
  TKV_SObjLib_803A4A68(s);
  std::vector<float> xs, ys;
  for (const std::string& c : only("pos")) {
    float x = 0, y = 0;
    std::sscanf(c.c_str(), "pos %f %f", &x, &y);
    xs.push_back(x);
    ys.push_back(-y);
  }
  ASSERT_EQ(xs.size(), 4u);
  auto [xl, xh] = std::minmax_element(xs.begin(), xs.end());
  auto [yl, yh] = std::minmax_element(ys.begin(), ys.end());
  EXPECT_NEAR(*xl, 16.0f, 1e-4);
  EXPECT_NEAR(*xh, 48.0f, 1e-4);
  EXPECT_NEAR(*yl, -16.0f, 1e-4);
  EXPECT_NEAR(*yh, 48.0f, 1e-4);
}

TEST_F(SObjs, TextureWiderThanTheImage) {
  texture_width = 128;
  TKV_SObj* s = make(0);
  EXPECT_EQ(s->x2C, 0.5f);
  EXPECT_EQ(s->x30, 1.0f);
  EXPECT_EQ(s->x34, 64);
  EXPECT_EQ(s->x38_color.a, 255);
  EXPECT_EQ(s->x1C, 1.0f);
}

struct FormatCase {
  u32 format;
  std::vector<std::string> combiner;
};

TEST_F(SObjs, CombinerByFormat) {
  const FormatCase cases[] = {
      {0,
       {"GXSetTevColor(1, #0a0b0c0d)", "GXSetTevColor(2, #14151617)", "GXSetTevOrder(0, 0, 0, 4)",
        "GXSetTevColorIn(0, 2, 4, 8, 15)", "GXSetTevAlphaIn(0, 7, 7, 7, 4)", "GXSetBlendMode(1, 4, 5, 0)"}},
      {4,
       {"GXSetTevColor(1, #14151617)", "GXSetTevOrder(0, 0, 0, 4)", "GXSetTevColorIn(0, 15, 8, 2, 15)",
        "GXSetTevAlphaIn(0, 7, 7, 7, 1)", "GXSetBlendMode(1, 4, 5, 0)"}},
      {14,
       {"GXSetTevColor(1, #14151617)", "GXSetTevOrder(0, 0, 0, 4)", "GXSetTevColorIn(0, 15, 8, 2, 15)",
        "GXSetTevAlphaIn(0, 7, 4, 1, 7)", "GXSetBlendMode(1, 4, 5, 0)"}},
      {7, {"GXSetBlendMode(1, 4, 5, 0)"}},
  };
  for (const FormatCase& c : cases) {
    TKV_SObj* s = make(0, c.format);
    s->x38_color = {10, 11, 12, 13};
    s->x3C_color = {20, 21, 22, 23};
    calls.clear();
    TKV_SObjLib_803A4A68(s);
    std::vector<std::string> got;
    for (const std::string& call : calls) {
      if (call.starts_with("GXSetTev") || call.starts_with("GXSetBlend")) got.push_back(call);
    }
    EXPECT_EQ(got, c.combiner) << c.format;
    EXPECT_EQ(only("TKV_StateSetZMode").front(), "TKV_StateSetZMode(1, 7, 0)");
    EXPECT_EQ(only("GXLoadTexObj"), (std::vector<std::string>{"GXLoadTexObj(0)"}));
  }
}

TEST_F(SObjs, PaletteAndDepthAndYuv) {
  static TKV_SObjImageDesc image{nullptr, 32, 32, 9, 0};
  static TKV_SObjImageDesc depth{nullptr, 32, 32, 0x16, 0};
  static TKV_SObjTlutDesc tlut{nullptr, 2, 256, 3};
  TKV_SObjDesc2 desc{{&image, &tlut}, &depth};
  TKV_SObj* s = TKV_SObjCreate(&owner, &desc, 0, 0, 0, 1);
  EXPECT_EQ(only("GXInitT"), (std::vector<std::string>{"GXInitTlutObj(2, 256)", "GXInitTexObjCI(9, 3)"}));
  EXPECT_EQ(s->x40, SOBJ_DEPTH_TEXTURE);
  s->x40 |= SOBJ_DEPTH_NO_UPDATE;
  calls.clear();
  TKV_SObjLib_803A4A68(s);
  EXPECT_EQ(only("GXSetZTexture"),
            (std::vector<std::string>{"GXSetZTexture(2, 0x16, 0)", "GXSetZTexture(0, 0x16, 0)"}));
  EXPECT_EQ(only("TKV_StateSetZMode").front(), "TKV_StateSetZMode(1, 1, 0)");
  EXPECT_EQ(only("GXSetNumTevStages"), (std::vector<std::string>{"GXSetNumTevStages(2)"}));
  EXPECT_EQ(only("GXLoad"), (std::vector<std::string>{"GXLoadTlut(0)", "GXLoadTexObj(0)", "GXLoadTexObj(1)"}));
  // YUV: the caller's textures; four stages and the conversion constants.
  s->x40 = SOBJ_YUV;
  calls.clear();
  TKV_SObjLib_803A4A68(s);
  EXPECT_EQ(only("GXLoadTexObj").size(), 0u);
  EXPECT_EQ(only("GXSetNumTevStages"), (std::vector<std::string>{"GXSetNumTevStages(4)"}));
  EXPECT_EQ(only("GXSetNumTexGens"), (std::vector<std::string>{"GXSetNumTexGens(2)"}));
  EXPECT_EQ(only("GXSetTevColorS10"), (std::vector<std::string>{"GXSetTevColorS10(1, -90 0 -114 135)"}));
  EXPECT_EQ(only("GXSetTevKColor"),
            (std::vector<std::string>{"GXSetTevKColor(0, 0 0 226 88)", "GXSetTevKColor(1, 179 0 0 182)",
                                      "GXSetTevKColor(2, 255 0 255 128)"}));
  EXPECT_EQ(only("GXSetBlendMode"), (std::vector<std::string>{"GXSetBlendMode(0, 1, 0, 0)"}));
}

TEST_F(SObjs, PixelCamera) {
  static TKV_CObj cobj;
  cobj = {};
  sobjlib::TKV_CObjAlloc.fn = [] { return &cobj; };
  sobjlib::TKV_CObjSetEyePosition.fn = [](TKV_CObj*, const Vec3* p) { add("eye {} {} {}", p->x, p->y, p->z); };
  sobjlib::TKV_CObjSetInterest.fn = [](TKV_CObj*, const Vec3* p) { add("interest {} {} {}", p->x, p->y, p->z); };
  sobjlib::TKV_CObjSetRoll.fn = [](TKV_CObj*, float r) { add("roll {}", r); };
  sobjlib::GObj_SetupGXLinkMax.fn = [](GObj* g, GObj_RenderFunc cb, u8 p) {
    g->render_cb = cb;
    add("max {}", p);
  };
  GObj camera{};
  TKV_SObjLib_803A55DC(&camera, 640, 480, 3);
  EXPECT_EQ(camera.tkv_obj, &cobj);
  EXPECT_EQ(camera.render_cb, &TKV_SObjLib_803A54EC);
  EXPECT_EQ(cobj.projection_type, PROJ_ORTHO);
  EXPECT_EQ(cobj.projection_param.ortho.bottom, -480.0f);
  EXPECT_EQ(cobj.projection_param.ortho.right, 640.0f);
  EXPECT_EQ(cobj.far, 2.0f);
  EXPECT_EQ(cobj.scissor.bottom, 480);
  EXPECT_EQ(cobj.viewport.right, 640.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"eye 0 0 1", "interest 0 0 0", "roll 0", "max 3"}));
  // A camera that cannot be made current draws nothing.
  CaptureReports reports;
  sobjlib::TKV_CObjSetCurrent.fn = [](TKV_CObj*) { return false; };
  calls.clear();
  TKV_SObjLib_803A54EC(&camera, 0);
  EXPECT_EQ(captured_reports(), "Out CameraDisp Range\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"TKV_StateInvalidate(-1)", "TKV_StateSetZMode(1, 3, 1)"}));
  sobjlib::TKV_CObjSetCurrent.fn = nullptr;
  sobjlib::TKV_CObjAlloc.fn = nullptr;
  sobjlib::TKV_CObjSetEyePosition.fn = nullptr;
  sobjlib::TKV_CObjSetInterest.fn = nullptr;
  sobjlib::TKV_CObjSetRoll.fn = nullptr;
  sobjlib::GObj_SetupGXLinkMax.fn = nullptr;
}

}  // namespace
