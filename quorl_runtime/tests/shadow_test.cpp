#include "quorl_runtime/src/tu/shadow.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;
namespace gen = quorl_types::gen;
using SList = gen::_TKV_SList;

std::vector<std::string> log;
TKV_Shadow record;
TKV_CObj camera;
TKV_TObj tobj;
TKV_ImageDesc image;
SList cells[8];
int cells_used;
alignas(8) std::uint8_t memory[0x10000];
std::int32_t projection = PROJ_ORTHO;
float eye_distance = 100.0f;

// A shadow over fake camera, texture, list and material operations.
struct Shadows : ::testing::Test {
  Shadows() {
    log.clear();
    record = {};
    camera = {};
    tobj = {};
    image = {};
    cells_used = 0;
    projection = PROJ_ORTHO;
    eye_distance = 100.0f;
    shadow::TKV_ObjAlloc.fn = [](TKV_ObjAllocData*) -> void* { return &record; };
    shadow::TKV_ObjFree.fn = [](TKV_ObjAllocData*, void* p) { log.push_back(p == &record ? "free record" : "?"); };
    shadow::TKV_CObjAlloc.fn = [] { return &camera; };
    shadow::TKV_TObjAlloc.fn = [] { return &tobj; };
    shadow::TKV_TObjFree.fn = [](TKV_TObj*) { log.push_back("free tobj"); };
    shadow::TKV_ImageDescAlloc.fn = [] { return &image; };
    shadow::TKV_ImageDescFree.fn = [](TKV_ImageDesc*) { log.push_back("free image desc"); };
    shadow::TKV_CObjSetViewportfx4.fn = [](TKV_CObj*, float l, float r, float t, float b) {
      log.push_back(fmt::format("viewport {} {} {} {}", l, r, t, b));
    };
    shadow::TKV_CObjSetScissorx4.fn = [](TKV_CObj*, std::uint16_t l, std::uint16_t r, std::uint16_t t,
                                         std::uint16_t b) {
      log.push_back(fmt::format("scissor {} {} {} {}", l, r, t, b));
    };
    quorl_runtime::shadowgx::GXGetTexBufferSize.fn = [](std::uint16_t w, std::uint16_t h, std::uint32_t, std::uint8_t,
                                                        std::uint8_t) -> std::uint32_t { return w * h / 2u; };
    shadow::TKV_MemAlloc.fn = [](std::int32_t size) -> void* {
      log.push_back(fmt::format("alloc {}", size));
      return memory;
    };
    shadow::TKV_Free.fn = [](void*) { log.push_back("free image"); };
    shadow::TKV_MObjAddShadowTexture.fn = [](TKV_TObj*) { log.push_back("add texture"); };
    shadow::TKV_MObjDeleteShadowTexture.fn = [](TKV_TObj*) { log.push_back("delete texture"); };
    shadow::TKV_SListAllocAndPrepend.fn = [](SList** list, void* data) {
      SList* c = &cells[cells_used++];
      c->next = *list;
      c->data = reinterpret_cast<std::uintptr_t>(data);
      *list = c;
      return c;
    };
    shadow::TKV_SListRemove.fn = [](SList** link) { *link = (*link)->next; };
    shadow::TKV_JObjUnref.fn = [](TKV_JObj* j) {
      --j->object.ref_count;
      log.push_back(fmt::format("unref {}", j->id));
    };
    shadow::TKV_CObjGetProjectionType.fn = [](TKV_CObj*) { return projection; };
    shadow::TKV_CObjGetEyeDistance.fn = [](TKV_CObj*) { return eye_distance; };
    shadow::TKV_CObjSetOrtho.fn = [](TKV_CObj*, float t, float b, float l, float r) {
      log.push_back(fmt::format("ortho {} {} {} {}", t, b, l, r));
    };
    shadow::TKV_CObjGetTop.fn = [](TKV_CObj*) { return 128.0f; };
    shadow::TKV_CObjGetBottom.fn = [](TKV_CObj*) { return -128.0f; };
    shadow::TKV_CObjGetLeft.fn = [](TKV_CObj*) { return -128.0f; };
    shadow::TKV_CObjGetRight.fn = [](TKV_CObj*) { return 128.0f; };
    shadow::TKV_CObjGetViewingMtxPtr.fn = [](TKV_CObj*) -> MtxPtr {
      static Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
      return identity;
    };
  }
  ~Shadows() override {
    shadow::TKV_ObjAlloc.fn = nullptr;
    shadow::TKV_ObjFree.fn = nullptr;
    shadow::TKV_CObjAlloc.fn = nullptr;
    shadow::TKV_TObjAlloc.fn = nullptr;
    shadow::TKV_TObjFree.fn = nullptr;
    shadow::TKV_ImageDescAlloc.fn = nullptr;
    shadow::TKV_ImageDescFree.fn = nullptr;
    shadow::TKV_CObjSetViewportfx4.fn = nullptr;
    shadow::TKV_CObjSetScissorx4.fn = nullptr;
    quorl_runtime::shadowgx::GXGetTexBufferSize.fn = nullptr;
    shadow::TKV_MemAlloc.fn = nullptr;
    shadow::TKV_Free.fn = nullptr;
    shadow::TKV_MObjAddShadowTexture.fn = nullptr;
    shadow::TKV_MObjDeleteShadowTexture.fn = nullptr;
    shadow::TKV_SListAllocAndPrepend.fn = nullptr;
    shadow::TKV_SListRemove.fn = nullptr;
    shadow::TKV_JObjUnref.fn = nullptr;
    shadow::TKV_CObjGetProjectionType.fn = nullptr;
    shadow::TKV_CObjGetEyeDistance.fn = nullptr;
    shadow::TKV_CObjSetOrtho.fn = nullptr;
    shadow::TKV_CObjGetTop.fn = nullptr;
    shadow::TKV_CObjGetBottom.fn = nullptr;
    shadow::TKV_CObjGetLeft.fn = nullptr;
    shadow::TKV_CObjGetRight.fn = nullptr;
    shadow::TKV_CObjGetViewingMtxPtr.fn = nullptr;
  }
};

TEST_F(Shadows, CreationDefaults) {
  TKV_Shadow* s = TKV_ShadowAlloc();
  EXPECT_EQ(s->camera, &camera);
  EXPECT_EQ(s->texture, &tobj);
  EXPECT_EQ(tobj.flags, 0x00540103u);
  EXPECT_EQ(tobj.imagedesc, &image);
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.image_ptr, nullptr);
  EXPECT_EQ(s->scaleT, -0.5f);
  EXPECT_EQ(s->transS, 0.5f);
  EXPECT_EQ(s->active, 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"viewport 0 256 0 256", "scissor 0 256 0 256"}));
}

TEST_F(Shadows, ImageIsReallocatedOnlyOnANewSize) {
  TKV_Shadow* s = TKV_ShadowAlloc();
  log.clear();
  TKV_ShadowSetSize(s, 256, 256);
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 32768", "viewport 0 256 0 256", "scissor 0 256 0 256"}));
  log.clear();
  TKV_ShadowSetSize(s, 256, 256);
  EXPECT_TRUE(log.empty());
  TKV_ShadowSetSize(s, 128, 64);
  EXPECT_EQ(log, (std::vector<std::string>{"free image", "alloc 4096", "viewport 0 128 0 64", "scissor 0 128 0 64"}));
  EXPECT_EQ(panic_text([s] { TKV_ShadowSetSize(s, 0, 4); }), "assertion failed: !s.is_null() && w > 0 && h > 0");
}

TEST_F(Shadows, ActivationLinksOnceAndAllocates) {
  TKV_Shadow* s = TKV_ShadowAlloc();
  log.clear();
  TKV_ShadowSetActive(s, 2);
  TKV_ShadowSetActive(s, 1);
  EXPECT_EQ(s->active, 2u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"alloc 32768", "viewport 0 256 0 256", "scissor 0 256 0 256", "add texture"}));
  log.clear();
  TKV_ShadowSetActive(s, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"delete texture"}));
}

TEST_F(Shadows, CasterListAndReferences) {
  TKV_Shadow* s = TKV_ShadowAlloc();
  TKV_JObj a{}, b{}, c{};
  a.id = 1;
  b.id = 2;
  c.id = 3;
  TKV_ShadowAddObject(s, &a);
  TKV_ShadowAddObject(s, &b);
  TKV_ShadowAddObject(s, &a);
  TKV_ShadowAddObject(s, &c);
  TKV_ShadowAddObject(nullptr, &c);
  TKV_ShadowAddObject(s, nullptr);
  EXPECT_EQ(a.object.ref_count, 1);
  EXPECT_EQ(s->objects->data, reinterpret_cast<std::uintptr_t>(&c));
  log.clear();
  TKV_ShadowDeleteObject(s, &b);
  EXPECT_EQ(log, (std::vector<std::string>{"unref 2"}));
  TKV_JObj stranger{};
  TKV_ShadowDeleteObject(s, &stranger);
  TKV_ShadowDeleteObject(s, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"unref 2", "unref 3", "unref 1"}));
  EXPECT_EQ(s->objects, nullptr);
  EXPECT_EQ(a.object.ref_count, 0);
  // A count that would reach the no-reference marker stops.
  TKV_JObj full{};
  full.object.ref_count = 0xFFFE;
  EXPECT_NE(panic_text([s, &full] { TKV_ShadowAddObject(s, &full); }), "");
}

TEST_F(Shadows, OrthographicTextureProjection) {
  TKV_Shadow* s = TKV_ShadowAlloc();
  makeMatrix(s);
  const float* m = tobj.mtx;
  EXPECT_EQ(m[0], 1.0f / 256.0f);
  EXPECT_EQ(m[3], 0.5f);
  EXPECT_EQ(m[5], -1.0f / 256.0f);
  EXPECT_EQ(m[7], 0.5f);
  EXPECT_EQ(m[11], 1.0f);
  EXPECT_EQ(m[1], 0.0f);
  EXPECT_EQ(m[10], 0.0f);
  projection = 0;
  EXPECT_EQ(panic_text([s] { makeMatrix(s); }), "shadow:698");
}

TEST_F(Shadows, ViewingRectFitsTheCamera) {
  TKV_Shadow* s = TKV_ShadowAlloc();
  log.clear();
  TKV_ShadowSetViewingRect(s, -3, -7, 8, 12);
  EXPECT_EQ(log, (std::vector<std::string>{"ortho -3 -7 8 12"}));
  projection = 5;
  EXPECT_EQ(panic_text([s] { TKV_ShadowSetViewingRect(s, 1, -1, -1, 1); }), "shadow:762");
  eye_distance = 0.0f;
  EXPECT_EQ(panic_text([s] { TKV_ShadowSetViewingRect(s, 1, -1, -1, 1); }), "assertion failed: distance > 0.0");
  EXPECT_EQ(panic_text([] { TKV_ShadowSetViewingRect(nullptr, 1, -1, -1, 1); }), "assertion failed: !s.is_null()");
}

TEST_F(Shadows, CopyAndRemove) {
  static std::vector<std::string>* out = &log;
  quorl_runtime::shadowgx::GXSetTexCopySrc.fn = [](std::uint16_t l, std::uint16_t t, std::uint16_t w, std::uint16_t h) {
    out->push_back(fmt::format("src {} {} {} {}", l, t, w, h));
  };
  quorl_runtime::shadowgx::GXSetTexCopyDst.fn = [](std::uint16_t w, std::uint16_t h, std::uint32_t f, std::uint8_t m) {
    out->push_back(fmt::format("dst {} {} {:#x} {}", w, h, f, m));
  };
  quorl_runtime::shadowgx::GXCopyTex.fn = [](void* p, std::uint8_t clear) {
    out->push_back(fmt::format("copy {} {}", p == memory, clear));
  };
  quorl_runtime::video::GXPixModeSync.fn = [] { out->push_back("sync"); };
  quorl_runtime::shadowgx::GXInvalidateTexAll.fn = [] { out->push_back("invalidate"); };
  TKV_Shadow* s = TKV_ShadowAlloc();
  log.clear();
  TKV_ShadowInit(s);
  TKV_ShadowEndRender(s);
  EXPECT_EQ(log,
            (std::vector<std::string>{"src 0 0 256 256", "dst 256 256 0x20 0", "alloc 32768", "viewport 0 256 0 256",
                                      "scissor 0 256 0 256", "copy true 1", "sync", "invalidate"}));
  // Removal: the camera's last reference runs its class's release and destroy.
  static gen::_TKV_ClassInfo info{};
  info.release = reinterpret_cast<void*>(+[](gen::_TKV_Class*) { out->push_back("camera release"); });
  info.destroy = reinterpret_cast<void*>(+[](gen::_TKV_Class*) { out->push_back("camera destroy"); });
  camera.parent.parent.class_info = &info;
  TKV_JObj a{};
  a.id = 7;
  TKV_ShadowAddObject(s, &a);
  TKV_ShadowSetActive(s, 1);
  log.clear();
  TKV_ShadowRemove(s);
  EXPECT_EQ(log, (std::vector<std::string>{"camera release", "camera destroy", "unref 7", "delete texture",
                                           "free image", "free image desc", "free tobj", "free record"}));
  TKV_ShadowRemove(nullptr);
  quorl_runtime::shadowgx::GXSetTexCopySrc.fn = nullptr;
  quorl_runtime::shadowgx::GXSetTexCopyDst.fn = nullptr;
  quorl_runtime::shadowgx::GXCopyTex.fn = nullptr;
  quorl_runtime::video::GXPixModeSync.fn = nullptr;
  quorl_runtime::shadowgx::GXInvalidateTexAll.fn = nullptr;
}

TEST_F(Shadows, StartRenderDrawsBackgroundThenCasters) {
  namespace sgx = quorl_runtime::sis;
  namespace view = quorl_runtime::view;
  static std::vector<std::string>* out = &log;
  shadow::TKV_CObjSetCurrent.fn = [](TKV_CObj*) {
    out->push_back("current");
    return true;
  };
  shadow::TKV_CObjEndCurrent.fn = [] { out->push_back("end"); };
  shadow::TKV_StateInitTev.fn = [] { out->push_back("init tev"); };
  shadow::TKV_SetupTevStageAll.fn = [](const TKV_TevDesc* d) {
    const TKV_TevConf& c = d->u.tevconf;
    out->push_back(fmt::format("stage {} {} {} {} c {} {} {} {} a {} {} {} {}", d->stage, d->coord, d->map, d->color,
                               c.clr_a, c.clr_b, c.clr_c, c.clr_d, c.alpha_a, c.alpha_b, c.alpha_c, c.alpha_d));
  };
  shadow::TKV_StateSetNumTexGens.fn = [] { out->push_back("texgens"); };
  shadow::TKV_SetupPEMode.fn = [](std::uint32_t, const TKV_PEDesc* pe) {
    out->push_back(
        fmt::format("pe {:#x} {} {} {} {}", pe->flags, pe->src_factor, pe->dst_factor, pe->logic_op, pe->z_comp));
  };
  shadow::TKV_SetupChannelAll.fn = [](const TKV_Chan* c) {
    out->push_back(fmt::format("chan {} mat {} {}", c->chan, c->mat_color.r, c->mat_color.a));
  };
  view::GXSetScissor.fn = [](std::uint32_t l, std::uint32_t t, std::uint32_t w, std::uint32_t h) {
    out->push_back(fmt::format("scissor {} {} {} {}", l, t, w, h));
  };
  quorl_runtime::gx::GXLoadPosMtxImm.fn = [](const float(*m)[4], std::uint32_t id) {
    out->push_back(fmt::format("load {} {}", m[0][0], id));
  };
  sgx::GXSetCurrentMtx.fn = [](std::uint32_t) {};
  shadow::TKV_ClearVtxDesc.fn = [] {};
  sgx::GXSetVtxDesc.fn = [](std::uint32_t, std::uint32_t) {};
  sgx::GXSetVtxAttrFmt.fn = [](std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t) {};
  shadow::TKV_StateSetCullMode.fn = [](std::uint32_t m) { out->push_back(fmt::format("cull {}", m)); };
  shadow::TKV_CObjGetNear.fn = [](TKV_CObj*) { return 10.0f; };
  view::GXBegin.fn = [](std::uint8_t p, std::uint8_t, std::uint16_t n) {
    out->push_back(fmt::format("begin {:#x} {}", p, n));
  };
  view::GXPosition2f32.fn = [](float a, float b) { out->push_back(fmt::format("{} {}", a, b)); };
  shadow::TKV_JObjDispAll.fn = [](TKV_JObj* j, float* m, TKV_TrspMask f, std::uint32_t mode) {
    out->push_back(fmt::format("disp {} {} {} {:#x}", j->id, m == nullptr, f, mode));
  };

  TKV_Shadow* s = TKV_ShadowAlloc();
  s->intensity = 96;
  log.clear();
  TKV_ShadowStartRender(s);
  EXPECT_TRUE(log.empty());
  TKV_JObj a{}, b{};
  a.id = 1;
  b.id = 2;
  TKV_ShadowAddObject(s, &a);
  TKV_ShadowAddObject(s, &b);
  TKV_ShadowStartRender(s);
  const std::vector<std::string> want = {
      "current", "init tev", "stage 0 255 255 4 c 15 15 15 10 a 7 7 7 5", "texgens", "pe 0x9 4 5 15 7",
      "chan 4 mat 255 255", "scissor 0 0 256 256", "load 1 0", "cull 2", "begin 0x80 4",
      // l, t, z, r, t, z, r, b, z, l, b, z with the camera at +-128 and near 10.
      "-153.6 153.6", "-11 153.6", "153.6 -11", "153.6 -153.6", "-11 -153.6", "-153.6 -11", "chan 4 mat 96 255",
      "scissor 2 2 252 252", "disp 2 true 5 0x4000000", "disp 1 true 5 0x4000000", "end"};
  EXPECT_EQ(log, want);
  for (auto* slot : {&shadow::TKV_CObjSetCurrent}) slot->fn = nullptr;
  shadow::TKV_CObjEndCurrent.fn = nullptr;
  shadow::TKV_StateInitTev.fn = nullptr;
  shadow::TKV_SetupTevStageAll.fn = nullptr;
  shadow::TKV_StateSetNumTexGens.fn = nullptr;
  shadow::TKV_SetupPEMode.fn = nullptr;
  shadow::TKV_SetupChannelAll.fn = nullptr;
  view::GXSetScissor.fn = nullptr;
  quorl_runtime::gx::GXLoadPosMtxImm.fn = nullptr;
  sgx::GXSetCurrentMtx.fn = nullptr;
  shadow::TKV_ClearVtxDesc.fn = nullptr;
  sgx::GXSetVtxDesc.fn = nullptr;
  sgx::GXSetVtxAttrFmt.fn = nullptr;
  shadow::TKV_StateSetCullMode.fn = nullptr;
  shadow::TKV_CObjGetNear.fn = nullptr;
  view::GXBegin.fn = nullptr;
  view::GXPosition2f32.fn = nullptr;
  shadow::TKV_JObjDispAll.fn = nullptr;
}

}  // namespace
