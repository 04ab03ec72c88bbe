#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/sislib.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using quorl_runtime_test::panic_text;
using u8 = std::uint8_t;

alignas(16) u8 heap_memory[0x8000];
GObj gobjs[8];
int gobj_count;
TKV_CObj camera;
TKV_CObjDesc last_desc;
std::vector<std::string> log;
bool camera_fails;

// Canvases and texts over fake game-object and camera calls that log
// themselves.
struct SisObjects : ::testing::Test {
  SisObjects() {
    log.clear();
    gobj_count = 0;
    camera_fails = false;
    std::memset(gobjs, 0, sizeof gobjs);
    camera = {};
    sislib::TKV_MemAlloc.fn = [](std::int32_t) -> void* { return heap_memory; };
    sislib::TKV_Free.fn = [](void* p) { log.push_back(p == heap_memory ? "TKV_Free(heap)" : "TKV_Free(?)"); };
    sislib::GObj_Create.fn = [](std::uint16_t kind, u8 link, u8 prio) -> GObj* {
      log.push_back(fmt::format("GObj_Create({}, {}, {})", kind, link, prio));
      return &gobjs[gobj_count++];
    };
    sislib::TKV_GObjFree.fn = [](GObj* g) {
      log.push_back(fmt::format("TKV_GObjFree({})", g - gobjs));
      if (g->user_data_remove_func != nullptr) g->user_data_remove_func(g->user_data);
    };
    sislib::TKV_CObjLoadDesc.fn = [](TKV_CObjDesc* d) -> TKV_CObj* {
      last_desc = *d;
      return camera_fails ? nullptr : &camera;
    };
    sislib::TKV_GObjObject_80390A70.fn = [](GObj* g, u8, void* obj) { g->tkv_obj = obj; };
    sislib::GObj_SetupGXLinkMax.fn = [](GObj* g, GObj_RenderFunc cb, u8 prio) {
      g->render_cb = cb;
      log.push_back(fmt::format("GObj_SetupGXLinkMax({}, {})", g - gobjs, prio));
    };
    sislib::GObj_SetupGXLink.fn = [](GObj* g, GObj_RenderFunc cb, u8 link, u8 prio) {
      g->render_cb = cb;
      log.push_back(fmt::format("GObj_SetupGXLink({}, {}, {})", g - gobjs, link, prio));
    };
    sislib::GObj_InitUserData.fn = [](GObj* g, u8 kind, GObj_UserDataRemoveFunc f, void* data) {
      g->user_data_kind = kind;
      g->user_data_remove_func = f;
      g->user_data = data;
    };
    TKV_SisLib_803A6048(0x2000);
  }
  ~SisObjects() override {
    sislib::TKV_MemAlloc.fn = nullptr;
    sislib::TKV_Free.fn = nullptr;
    sislib::GObj_Create.fn = nullptr;
    sislib::TKV_GObjFree.fn = nullptr;
    sislib::TKV_CObjLoadDesc.fn = nullptr;
    sislib::TKV_GObjObject_80390A70.fn = nullptr;
    sislib::GObj_SetupGXLinkMax.fn = nullptr;
    sislib::GObj_SetupGXLink.fn = nullptr;
    sislib::GObj_InitUserData.fn = nullptr;
    sislib::lbArchive_LoadArchive.fn = nullptr;
    sislib::lbArchive_80016EFC.fn = nullptr;
    TKV_ArchiveGetPublicAddress.fn = nullptr;
    sis_state = {};
  }
};

int used_blocks() {
  int n = 0;
  for (SisBlock* b = sis_state.used_list; b != nullptr; b = b->next) ++n;
  return n;
}

TEST_F(SisObjects, CanvasesCountPerIdAndTextsUseTheNth) {
  int marker = 0;
  EXPECT_EQ(TKV_SisLib_803A611C(1, &marker, 10, 1, 1, 5, 0, 0), 0u);
  EXPECT_EQ(TKV_SisLib_803A611C(2, &marker, 20, 2, 2, 6, 0, 0), 0u);
  EXPECT_EQ(TKV_SisLib_803A611C(1, &marker, 11, 3, 3, 7, 1, 0), 1u);
  EXPECT_EQ(TKV_SisLib_803A611C(1, &marker, 12, 4, 4, 8, 2, 0), 2u);
  EXPECT_TRUE(log.empty());
  TKV_Text* t = TKV_SisLib_803A5ACC(1, 2, 1, 2, 3, 4, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"GObj_Create(12, 4, 4)", "GObj_SetupGXLink(0, 8, 2)"}));
  EXPECT_EQ(t->entity, &gobjs[0]);
  EXPECT_EQ(gobjs[0].user_data, t);
  EXPECT_EQ(gobjs[0].user_data_kind, 12);
  EXPECT_EQ(t->font_idx, 1);
  EXPECT_EQ(t->pos_z, 3.0f);
  EXPECT_EQ(t->box_size_y, 5.0f);
  EXPECT_EQ(t->font_size[0], 1.0f);
  EXPECT_EQ(t->text_color.a, 255);
  EXPECT_EQ(t->x34[1], 1.0f);
  EXPECT_EQ(t->sis_buffer, nullptr);
  // Destroying it frees the game object, whose destructor frees the text.
  int before = used_blocks();
  TKV_SisLib_803A5CC4(t);
  EXPECT_EQ(log.back(), "TKV_GObjFree(0)");
  EXPECT_EQ(sis_state.text_list, nullptr);
  EXPECT_EQ(used_blocks(), before - 1);
}

TEST_F(SisObjects, CameraCanvas) {
  EXPECT_EQ(TKV_SisLib_803A611C(0, nullptr, 7, 3, 4, 12, 1, 9), 0u);
  SisCanvas* c = sis_state.canvas_list;
  ASSERT_EQ(c->gobj, &gobjs[0]);
  EXPECT_EQ(log, (std::vector<std::string>{"GObj_Create(7, 3, 4)", "GObj_SetupGXLinkMax(0, 9)"}));
  EXPECT_EQ(gobjs[0].gxlink_prios, std::uint64_t{1} << 12);
  EXPECT_EQ(gobjs[0].tkv_obj, &camera);
  EXPECT_EQ(last_desc.ortho.viewport.right, 640);
  EXPECT_EQ(last_desc.ortho.scissor.bottom, 480);
  EXPECT_EQ(last_desc.ortho.ffar, 65535.0f);
  EXPECT_EQ(last_desc.ortho.eyepos->pos.z, 1.0f);
  EXPECT_EQ(camera.projection_type, PROJ_ORTHO);
  EXPECT_EQ(camera.projection_param.ortho.bottom, -480.0f);
  EXPECT_EQ(camera.projection_param.ortho.right, 640.0f);
  // A link of 64 or more renders nothing.
  TKV_SisLib_803A611C(0, nullptr, 7, 3, 4, 64, 1, 9);
  EXPECT_EQ(gobjs[1].gxlink_prios, 0u);
  // The game object freed by others: the canvas forgets it.
  gobjs[0].user_data_remove_func(gobjs[0].user_data);
  EXPECT_EQ(c->gobj, nullptr);
  // No camera: the game object is freed again.
  camera_fails = true;
  log.clear();
  TKV_SisLib_803A611C(3, nullptr, 7, 3, 4, 1, 1, 9);
  EXPECT_EQ(log, (std::vector<std::string>{"GObj_Create(7, 3, 4)", "TKV_GObjFree(2)"}));
  EXPECT_EQ(c->next->next->gobj, nullptr);
}

TEST_F(SisObjects, WideCanvasFollowsTheAspect) {
  TKV_SisLib_803A611C(0, nullptr, 7, 3, 4, 12, 1, 9);
  TKV_SisLib_803A611C(0, nullptr, 7, 3, 4, 13, 1, 9);
  TKV_SisLib_SetWideCanvas(0, 1);
  EXPECT_EQ(gobjs[0].render_cb, &TKV_GObj_803910D8);
  ASSERT_NE(gobjs[1].render_cb, &TKV_GObj_803910D8);
  static std::uint32_t aspect;
  sislib::View_AspectBits.fn = [] { return aspect; };
  sislib::TKV_GObj_803910D8.fn = [](GObj* g, std::int32_t pass) {
    log.push_back(fmt::format("TKV_GObj_803910D8({}, {})", g - gobjs, pass));
  };
  aspect = std::bit_cast<std::uint32_t>(4.0f / 3.0f);
  gobjs[1].render_cb(&gobjs[1], 2);
  EXPECT_EQ(camera.projection_param.ortho.left, 0.0f);
  EXPECT_EQ(camera.projection_param.ortho.right, 640.0f);
  aspect = std::bit_cast<std::uint32_t>(2.0f);
  gobjs[1].render_cb(&gobjs[1], 2);
  EXPECT_EQ(camera.projection_param.ortho.left, -160.0f);
  EXPECT_EQ(camera.projection_param.ortho.right, 800.0f);
  EXPECT_EQ(log.back(), "TKV_GObj_803910D8(1, 2)");
  sislib::View_AspectBits.fn = nullptr;
  sislib::TKV_GObj_803910D8.fn = nullptr;
}

TEST_F(SisObjects, BanksAndTheirStops) {
  CaptureReports reports;
  static TKV_Archive* archive = reinterpret_cast<TKV_Archive*>(heap_memory + 0x7000);
  sislib::lbArchive_LoadArchive.fn = [](const char* name) -> TKV_Archive* {
    return std::strcmp(name, "SdMenu.dat") == 0 ? archive : nullptr;
  };
  static u8 s0[] = {0x20, 0x01, 0};
  static u8 s1[] = {0x20, 0x02, 0};
  static u8* bank[] = {s0, s1};
  TKV_ArchiveGetPublicAddress.fn = [](TKV_Archive*, const char* sym) -> void* {
    return std::strcmp(sym, "SIS_MenuData") == 0 ? bank : nullptr;
  };
  EXPECT_EQ(panic_text([] { TKV_SisLib_803A62A0(0, "Missing.dat", "SIS_MenuData"); }), "TKV_SisLib panic");
  EXPECT_EQ(captured_reports(), "Cannot open archive Missing.dat.\n");
  captured_reports().clear();
  EXPECT_EQ(panic_text([] { TKV_SisLib_803A62A0(0, "SdMenu.dat", "SIS_None"); }), "TKV_SisLib panic");
  EXPECT_EQ(captured_reports(), "Cannot find symbol SIS_None.\n");
  EXPECT_EQ(panic_text([] { TKV_SisLib_803A62A0(5, "SdMenu.dat", "SIS_MenuData"); }),
            "index out of bounds: the len is 5 but the index is 5");
  EXPECT_EQ(TKV_SisLib_803A62A0(2, "SdMenu.dat", "SIS_MenuData"), bank);
  EXPECT_EQ(sis_state.archives[2], archive);

  TKV_Text* t = TKV_SisLib_803A5ACC(2, -1, 0, 0, 0, 640, 480);
  EXPECT_EQ(t->entity, nullptr);
  t->text_color = {1, 2, 3, 4};
  t->x34[0] = 2.0f;
  t->default_alignment = 2;
  TKV_SisLib_803A6368(t, 1);
  EXPECT_EQ(t->sis_buffer, s1);
  EXPECT_EQ(t->active_color.b, 3);
  EXPECT_EQ(t->x80[0], 2.0f);
  EXPECT_EQ(t->alignment, 2);
  EXPECT_EQ(t->state_stack_capacity, 16);
  EXPECT_EQ(Bytes(t->state_stack, t->state_stack + 16), Bytes(16, 0));

  // Freeing the bank removes its texts and frees the archive.
  static int freed;
  freed = 0;
  sislib::lbArchive_80016EFC.fn = [](TKV_Archive* a) { freed += a == archive; };
  TKV_SisLib_FreeTextBank(2);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(sis_state.text_list, nullptr);
  EXPECT_EQ(sis_state.banks[2], nullptr);
}

TEST_F(SisObjects, ResetWithoutBankKeepsTheString) {
  TKV_Text* t = TKV_SisLib_803A5ACC(4, -1, 0, 0, 0, 640, 480);
  static u8 own[] = {0x20, 0x05, 0};
  t->sis_buffer = own;
  t->x98 = 9;
  t->x4B = 1;
  u8* old_stack = nullptr;
  TKV_SisLib_803A6368(t, 3);
  old_stack = t->state_stack;
  EXPECT_EQ(t->sis_buffer, own);
  EXPECT_EQ(t->x98, 0u);
  EXPECT_EQ(t->x4B, 0);
  // The old stack goes back to the heap and is taken again.
  TKV_SisLib_803A6368(t, 3);
  EXPECT_EQ(t->state_stack, old_stack);
  t->font_idx = 5;
  EXPECT_EQ(panic_text([t] { TKV_SisLib_803A6368(t, 0); }), "index out of bounds: the len is 5 but the index is 5");
}

TEST_F(SisObjects, OwnBufferTextAndItsRelease) {
  int before = used_blocks();
  TKV_Text* t = TKV_SisLib_803A6754(0, -1);
  ASSERT_NE(t->alloc_data, nullptr);
  EXPECT_EQ(t->alloc_data->size, 128u);
  EXPECT_EQ(t->alloc_data->count, 0u);
  EXPECT_EQ(t->sis_buffer, t->alloc_data->data);
  EXPECT_EQ(t->box_size_x, 640.0f);
  EXPECT_EQ(used_blocks(), before + 4);
  TKV_SisLib_803A6B98(t, 0, 0, "Go", 2);
  // Unknown texts are ignored; known ones release all four blocks.
  TKV_Text other{};
  TKV_SisLib_803A5CC4(&other);
  TKV_SisLib_803A5CC4(t);
  EXPECT_EQ(used_blocks(), before);
  EXPECT_EQ(sis_state.text_list, nullptr);
}

TEST_F(SisObjects, CopyAndAppendKeepZeroOperands) {
  static u8 target[32] = {0x20, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x20, 0x02, 0};
  static u8 source[] = {0x07, 0x00, 0x00, 0x00, 0x00, 0x20, 0x03, 0x05, 0x00, 0x00, 0x0F, 0};
  static u8* bank[] = {target, source};
  sis_state.banks[1] = bank;
  TKV_SisLib_803A660C(1, 0, 1);
  Bytes want = {0x20, 0x01, 0x0C, 0, 0, 0, 0x20, 0x02, 0x07, 0, 0, 0, 0, 0x20, 0x03, 0x05, 0, 0, 0x0F, 0};
  EXPECT_EQ(Bytes(target, target + want.size()), want);
  TKV_SisLib_803A6530(1, 0, 1);
  EXPECT_EQ(Bytes(target, target + sizeof source), Bytes(source, source + sizeof source));
  EXPECT_EQ(panic_text([] { TKV_SisLib_803A6530(5, 0, 1); }), "index out of bounds: the len is 5 but the index is 5");
}

TEST_F(SisObjects, ShutdownRemovesEverythingAndReturnsTheHeap) {
  int marker = 0;
  TKV_SisLib_803A611C(1, &marker, 10, 1, 1, 5, 0, 0);
  TKV_SisLib_803A611C(0, nullptr, 7, 3, 4, 12, 1, 9);
  TKV_SisLib_803A5ACC(1, 0, 0, 0, 0, 1, 1);
  TKV_SisLib_803A6754(0, -1);
  std::uint32_t whole = sis_state.heap_size - sizeof(SisBlock);
  TKV_SisLib_803A5E70();
  EXPECT_EQ(sis_state.text_list, nullptr);
  EXPECT_EQ(sis_state.canvas_list, nullptr);
  EXPECT_EQ(sis_state.used_list, nullptr);
  EXPECT_EQ(sis_state.free_list->size, whole);
  log.clear();
  TKV_SisLib_803A5FBC();
  EXPECT_EQ(log, (std::vector<std::string>{"TKV_Free(heap)"}));
}

}  // namespace
