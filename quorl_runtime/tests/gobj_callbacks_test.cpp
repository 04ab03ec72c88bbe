#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;
namespace gen = quorl_types::gen;

std::vector<std::string> log;

struct Callbacks : ::testing::Test {
  GObj* heads[4] = {};
  GObj objs[5] = {};
  GObj camera{};
  TKV_GObjLibState saved_lib = TKV_GObjLib;
  TKV_GObjLibInitDataType saved_init = TKV_GObjLibInitData;
  Callbacks() {
    log.clear();
    TKV_GObjLibInitData.gx_link_max = 2;
    TKV_GObjLib.gxlink_head = heads;
    // Link 0: objs 0, 1 (1 has no callback); link 1: obj 2; link 2: objs 3, 4.
    heads[0] = &objs[0];
    objs[0].next_gx = &objs[1];
    heads[1] = &objs[2];
    heads[2] = &objs[3];
    objs[3].next_gx = &objs[4];
    for (int i : {0, 2, 3, 4}) {
      objs[i].render_cb = [](GObj* g, std::int32_t pass) {
        log.push_back(fmt::format("obj {} pass {}", g->classifier, pass));
      };
      objs[i].classifier = static_cast<std::uint16_t>(i);
    }
    camera.gxlink_prios = 0b101;
    gobjrun::TKV_CObjSetCurrent.fn = [](TKV_CObj*) { return true; };
    gobjrun::TKV_CObjEndCurrent.fn = [] { log.push_back("end"); };
  }
  ~Callbacks() override {
    TKV_GObjLib = saved_lib;
    TKV_GObjLibInitData = saved_init;
    gobjrun::TKV_CObjSetCurrent.fn = nullptr;
    gobjrun::TKV_CObjEndCurrent.fn = nullptr;
    gobjrun::TKV_JObjDispAll.fn = nullptr;
  }
};

TEST_F(Callbacks, CameraDrawsItsLinksPerPass) {
  TKV_GObj_803910D8(&camera, 0);
  EXPECT_EQ(log,
            (std::vector<std::string>{"obj 0 pass 0", "obj 3 pass 0", "obj 4 pass 0", "obj 0 pass 1", "obj 3 pass 1",
                                      "obj 4 pass 1", "obj 0 pass 2", "obj 3 pass 2", "obj 4 pass 2", "end"}));
  EXPECT_EQ(TKV_GObjLib.cur_render, saved_lib.cur_render);
}

TEST_F(Callbacks, CameraThatCannotBeCurrentDrawsNothing) {
  gobjrun::TKV_CObjSetCurrent.fn = [](TKV_CObj*) { return false; };
  TKV_GObj_803910D8(&camera, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(Callbacks, JointFlagsPerPass) {
  gobjrun::TKV_JObjDispAll.fn = [](TKV_JObj*, float* m, TKV_TrspMask flags, std::uint32_t mode) {
    log.push_back(fmt::format("{} {} {}", m == nullptr ? "none" : "mtx", flags, mode));
  };
  for (int pass = 0; pass < 4; ++pass) TKV_GObj_JObjCallback(&objs[0], pass);
  EXPECT_EQ(log, (std::vector<std::string>{"none 1 0", "none 4 0", "none 2 0", "none 0 0"}));
  EXPECT_EQ(panic_text([this] { TKV_GObj_JObjCallback(&objs[0], 4); }),
            "index out of bounds: the len is 4 but the index is 4");
}

gen::_TKV_ClassInfo counted_class;

TEST_F(Callbacks, ReleaseByReferenceCount) {
  counted_class = {};
  counted_class.release = op_word(static_cast<ReleaseOp>([](gen::_TKV_Class* o) {
    log.push_back(fmt::format("release {}", reinterpret_cast<gen::TKV_Obj*>(o)->ref_count));
  }));
  counted_class.destroy = op_word(static_cast<DestroyOp>([](gen::_TKV_Class*) { log.push_back("destroy"); }));
  gen::TKV_Obj objects[4] = {};
  const std::uint16_t counts[4] = {0, 1, 0xFFFF, 2};
  for (int i = 0; i < 4; ++i) {
    objects[i].parent.class_info = &counted_class;
    objects[i].ref_count = counts[i];
    TKV_GObj_ReleaseObj(&objects[i]);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"release 65535", "destroy", "release 65535", "destroy"}));
  EXPECT_EQ(objects[1].ref_count, 0);
  EXPECT_EQ(objects[3].ref_count, 1);
  TKV_GObj_ReleaseObj(nullptr);
  EXPECT_EQ(log.size(), 4u);
  gen::_TKV_ClassInfo bare{};
  gen::TKV_Obj lone{};
  lone.parent.class_info = &bare;
  EXPECT_EQ(panic_text([&lone] { TKV_GObj_ReleaseObj(&lone); }), "Obj release");
}

TEST_F(Callbacks, FogWithoutEntryStops) {
  EXPECT_EQ(panic_text([this] { TKV_GObj_FogCallback(&objs[0], 0); }), "TODO: TKV_FogSet is not ported");
  static void* applied;
  gobjrun::TKV_FogSet.fn = [](void* fog) { applied = fog; };
  int fog = 0;
  objs[0].tkv_obj = &fog;
  TKV_GObj_FogCallback(&objs[0], 1);
  EXPECT_EQ(applied, &fog);
  gobjrun::TKV_FogSet.fn = nullptr;
}

}  // namespace
