// Display objects: loading from descriptions, release, the chain-wide
// animation walks and drawing one display object, with the display
// pipeline's side recorded.
#include "quorl_runtime/src/tu/dobj.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_runtime/tests/dobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"

namespace {

namespace fx = quorl::fixtures;
namespace gen = quorl_types::gen;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::CaptureReports;
using quorl_runtime_test::DObjEnv;
using quorl_runtime_test::panic_text;
using Events = std::vector<std::string>;

// --- Descriptions ---

// One display-object description of a chain: the class it names (or none),
// its material's render mode (or no material) and its polygon objects. The
// material of the i-th is named "mat<i>", its polygon objects "p<i><letter>".
struct DescRow {
  const char* class_name = nullptr;
  std::optional<std::uint32_t> rendermode;
  int pobjs = 0;
};

// A chain of descriptions written into a synthetic archive and decoded from
// it, as an archive's display objects reach the loader.
struct Descs {
  fx::RecordImage img;
  std::unique_ptr<quorl::tcdecode::Finished> done;
  TKV_DObjDesc* first = nullptr;
};

std::unique_ptr<Descs> describe(std::initializer_list<DescRow> layouts) {
  fx::ArchiveBuilder b;
  fx::RecordWriter w(b, fx::record_layouts());
  std::vector<fx::RecordRef> descs;
  int i = 0;
  for (const DescRow& s : layouts) {
    ++i;
    fx::RecordRef d = w.add("TKV_DObjDesc");
    if (!descs.empty()) descs.back().point("next", d.offset());
    if (s.class_name != nullptr) d.point("class_name", b.add_text(s.class_name));
    if (s.rendermode) {
      fx::RecordRef m = w.add("_TKV_MObjDesc");
      m.set("rendermode", *s.rendermode).point("class_name", b.add_text(fmt::format("mat{}", i)));
      d.point("mobjdesc", m.offset());
    }
    std::optional<fx::RecordRef> prev;
    for (int k = 0; k < s.pobjs; ++k) {
      fx::RecordRef p = w.add("TKV_PObjDesc");
      p.point("class_name", b.add_text(fmt::format("p{}{}", i, char('a' + k))));
      if (prev) {
        prev->point("next", p.offset());
      } else {
        d.point("pobjdesc", p.offset());
      }
      prev = p;
    }
    descs.push_back(d);
  }
  auto out = std::make_unique<Descs>();
  out->img = fx::record_image(b);
  quorl::tcdecode::Decoder d(out->img.data, out->img.relocs);
  d.set_root_starts({descs.front().offset()});
  out->first = quorl::tcdecode::cached_record<TKV_DObjDesc>(d, descs.front().offset());
  out->done = std::make_unique<quorl::tcdecode::Finished>(quorl::tcdecode::finish(std::move(d)));
  return out;
}

std::vector<TKV_DObj*> chain(TKV_DObj* d) {
  std::vector<TKV_DObj*> out;
  for (; d != nullptr; d = d->next) out.push_back(d);
  return out;
}

// A chain as text: each display object's class, material and polygon
// objects, and flags.
std::string show(const DObjEnv& env, TKV_DObj* d) {
  std::string out;
  for (TKV_DObj* o : chain(d)) {
    std::string pobjs;
    for (TKV_PObj* p = o->pobj; p != nullptr; p = p->next) pobjs += env.name(p) + ",";
    out += fmt::format("[{} {} {}{:#x}]", reinterpret_cast<const char*>(o->parent.class_info->head.class_name),
                       env.name(o->mobj), pobjs, o->flags);
  }
  return out;
}

// A class derived from the display-object class whose init sets flag bits
// the load must keep.
TKV_DObjInfo custom_class;

void custom_info_init() {
  DObjEnv::init_class_info(&custom_class.parent, &tkvDObj.parent, "test_library", "custom_dobj", sizeof(TKV_DObjInfo),
                           sizeof(TKV_DObj));
  custom_class.parent.init = reinterpret_cast<void*>(+[](gen::_TKV_Class* o) {
    reinterpret_cast<TKV_DObj*>(o)->flags = 0xF1;
    return 0;
  });
}

struct CustomClass {
  CustomClass() {
    custom_class = TKV_DObjInfo{};
    custom_class.parent.head.info_init = reinterpret_cast<void*>(&custom_info_init);
  }
};

TEST(TKV_DObjLoadDesc, AChainOfThreeLoadsInOrderWithTheMaterialsTransparency) {
  DObjEnv env;
  auto descs = describe({{nullptr, 0x00000004, 2}, {nullptr, 0x40000004, 1}, {nullptr, 0x60000000, 0}});
  TKV_DObj* d = TKV_DObjLoadDesc(descs->first);
  EXPECT_EQ(show(env, d), "[tkv_dobj mat1 p1a,p1b,0x2][tkv_dobj mat2 p2a,0x8][tkv_dobj mat3 0x4]");
  // The rest of the chain loads before each object's own material.
  EXPECT_EQ(env.take(), (Events{"mobj load mat3", "mobj load mat2", "pobj load p2a", "mobj load mat1", "pobj load p1a",
                                "pobj load p1b"}));
  EXPECT_EQ(tkvDObj.parent.head.nb_exist, 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(tkvDObj.parent.head.library_name), "syspelquin_base_library");
  EXPECT_EQ(tkvDObj.parent.head.parent, &env.base);
  EXPECT_EQ(tkvDObj.disp, &TKV_DObjDisp);
  EXPECT_EQ(tkvDObj.load, &DObjLoad);
  EXPECT_EQ(TKV_DObjLoadDesc(nullptr), nullptr);
}

TEST(TKV_DObjLoadDesc, ANamedClassIsUsedWhenFoundAndItsOtherFlagsStay) {
  DObjEnv env;
  CustomClass custom;
  env.classes["custom_dobj"] = &custom_class.parent;
  auto descs = describe({{"custom_dobj", 0x40000000, 0}, {"unknown_dobj", 0, 0}, {"custom_dobj", {}, 1}});
  TKV_DObj* d = TKV_DObjLoadDesc(descs->first);
  EXPECT_EQ(show(env, d), "[custom_dobj mat1 0xf9][tkv_dobj mat2 0x2][custom_dobj null p3a,0xf1]");
  EXPECT_EQ(env.take(), (Events{"search custom_dobj", "search unknown_dobj", "search custom_dobj", "pobj load p3a",
                                "mobj load mat2", "mobj load mat1"}));
  EXPECT_EQ(custom_class.parent.head.nb_exist, 2u);
  // The derived class inherits the display operations.
  EXPECT_EQ(custom_class.load, &DObjLoad);
}

TEST(TKV_DObjLoadDesc, TheDefaultClassStandsInForUnnamedDescriptions) {
  DObjEnv env;
  CustomClass custom;
  TKV_DObjLib.default_class = &custom_class;
  auto descs = describe({{nullptr, 0, 0}, {"nowhere", {}, 0}});
  EXPECT_EQ(show(env, TKV_DObjLoadDesc(descs->first)), "[custom_dobj mat1 0xf3][custom_dobj null 0xf1]");
  // Forgetting the default class's library forgets the default.
  DObjAmnesia(&tkvDObj.parent);
  EXPECT_EQ(TKV_DObjLib.default_class, &custom_class);
  DObjAmnesia(&custom_class.parent);
  EXPECT_EQ(TKV_DObjLib.default_class, nullptr);
  EXPECT_EQ(env.take(),
            (Events{"search nowhere", "mobj load mat1", "base amnesia tkv_dobj", "base amnesia custom_dobj"}));
}

TEST(TKV_DObjLoadDesc, UnexpectedBlendingIsReportedAndStops) {
  DObjEnv env;
  CaptureReports reports;
  auto descs = describe({{nullptr, 0x20000010, 0}});
  EXPECT_EQ(panic_text([&] { TKV_DObjLoadDesc(descs->first); }), "dobj.c:312");
  EXPECT_EQ(captured_reports(), "mobj has unexpected blending flags (0x20000010).");
}

TEST(TKV_DObjLoadDesc, AllocationAndMissingOperationsStop) {
  DObjEnv env;
  CustomClass custom;
  env.classes["custom_dobj"] = &custom_class.parent;
  auto named = describe({{"custom_dobj", 0, 0}});
  auto plain = describe({{nullptr, 0, 0}});
  env.fail_alloc = true;
  EXPECT_EQ(panic_text([&] { TKV_DObjLoadDesc(named->first); }), "dobj.c:378 dobj");
  EXPECT_EQ(panic_text([&] { TKV_DObjLoadDesc(plain->first); }), "dobj.c:525 dobj");
  env.fail_alloc = false;
  custom_class.load = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_DObjLoadDesc(named->first); }), "DObjInfo.load");
  // A class whose init fails gives no object either.
  tkvDObj.parent.init = reinterpret_cast<void*>(+[](gen::_TKV_Class*) { return -1; });
  EXPECT_EQ(panic_text([&] { TKV_DObjLoadDesc(plain->first); }), "dobj.c:525 dobj");
}

TEST(TKV_DObjResolveRefsAll, WalksBothChainsInStepUpToTheShorter) {
  DObjEnv env;
  auto descs = describe({{nullptr, 0, 1}, {nullptr, 0, 1}, {nullptr, 0, 1}});
  TKV_DObj* d = TKV_DObjLoadDesc(descs->first);
  env.take();
  TKV_DObjDesc* second = descs->first->next;
  env.names[descs->first->pobjdesc] = "d1";
  env.names[second->pobjdesc] = "d2";
  env.names[second->next->pobjdesc] = "d3";
  TKV_DObjResolveRefsAll(d, descs->first);
  EXPECT_EQ(env.take(), (Events{"pobj resolve p1a d1", "pobj resolve p2a d2", "pobj resolve p3a d3"}));
  TKV_DObjResolveRefsAll(d, second->next);  // the shorter chain ends the walk
  EXPECT_EQ(env.take(), (Events{"pobj resolve p1a d3"}));
  TKV_DObjResolveRefsAll(d->next->next, descs->first);
  EXPECT_EQ(env.take(), (Events{"pobj resolve p3a d1"}));
  TKV_DObjResolveRefsAll(nullptr, descs->first);
  TKV_DObjResolveRefsAll(d, nullptr);
  EXPECT_TRUE(env.take().empty());
}

// --- Release ---

TEST(TKV_DObjRemoveAll, ReleasesAndDestroysEachOfTheChainInOrder) {
  DObjEnv env;
  TKV_DObj* a = env.dobj("A", "mA", {"pA"});
  TKV_DObj* b = env.dobj("B");
  a->next = b;
  static ::TKV_AObj anim;
  env.names[&anim] = "animA";
  a->aobj = reinterpret_cast<gen::TKV_AObj*>(&anim);
  TKV_DObjReleaseHook.fn = [](TKV_DObj* d) { DObjEnv::env().note("observe", d); };
  TKV_DObjRemoveAll(a);
  EXPECT_EQ(env.take(), (Events{"observe A", "mobj remove mA", "pobj remove pA", "aobj remove animA", "base release A",
                                "destroy A", "observe B", "mobj remove null", "pobj remove null", "aobj remove null",
                                "base release B", "destroy B"}));
  EXPECT_FALSE(env.alive(a));
  EXPECT_FALSE(env.alive(b));
  EXPECT_EQ(tkvDObj.parent.head.nb_exist, 0u);
  TKV_DObjRemoveAll(nullptr);
  EXPECT_TRUE(env.take().empty());
}

TEST(TKV_DObjRemoveAll, WithoutTheObserverAndWithMissingOperations) {
  DObjEnv env;
  TKV_DObj* a = env.dobj("A", "mA");
  TKV_DObjRemoveAll(a);
  EXPECT_EQ(env.take(),
            (Events{"mobj remove mA", "pobj remove null", "aobj remove null", "base release A", "destroy A"}));
  TKV_DObj* b = env.dobj("B");
  tkvDObj.parent.destroy = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_DObjRemoveAll(b); }), "tkvDelete: destroy");
  tkvDObj.parent.release = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_DObjRemoveAll(b); }), "tkvDelete: release");
}

// --- Animation walks ---

TEST(TKV_DObjAnimAll, PolygonObjectsThenMaterialForEachOfTheChain) {
  DObjEnv env;
  TKV_DObj* a = env.dobj("A", "mA", {"pA"});
  a->next = env.dobj("B", "mB", {"pB"});
  TKV_DObjAnimAll(a);
  EXPECT_EQ(env.take(), (Events{"pobj anim pA", "mobj anim mA", "pobj anim pB", "mobj anim mB"}));
  TKV_DObjAnimAll(nullptr);
  EXPECT_TRUE(env.take().empty());
}

TEST(TKV_DObjAddAnimAll, TheTwoAnimationListsAdvanceInStepAndStayNullAtTheirEnds) {
  DObjEnv env;
  TKV_DObj* a = env.dobj("A", "mA", {"pA"});
  a->next = env.dobj("B", "mB", {"pB"});
  a->next->next = env.dobj("C", "mC", {"pC"});
  _TKV_MatAnim mat[2]{};
  mat[0].next = &mat[1];
  env.names[&mat[0]] = "mat0";
  env.names[&mat[1]] = "mat1";
  TKV_ShapeAnim shapes[1]{};
  TKV_ShapeAnimDObj shape_dobj[1]{};
  shape_dobj[0].shapeanim = &shapes[0];
  env.names[&shapes[0]] = "shape0";
  TKV_DObjAddAnimAll(a, mat, shape_dobj);
  EXPECT_EQ(env.take(), (Events{"pobj add pA shape0", "mobj add mA mat0", "pobj add pB null", "mobj add mB mat1",
                                "pobj add pC null", "mobj add mC null"}));
  TKV_DObjAddAnimAll(a->next->next, nullptr, nullptr);
  EXPECT_EQ(env.take(), (Events{"pobj add pC null", "mobj add mC null"}));
}

TEST(TKV_DObjReqAnimAll, RequestsEveryKindOrTheGivenOnes) {
  DObjEnv env;
  TKV_DObj* a = env.dobj("A", "mA", {"pA"});
  a->next = env.dobj("B", "mB");
  TKV_DObjReqAnimAll(a, 12.5f);
  EXPECT_EQ(env.take(), (Events{"pobj req pA 12.5 0x7ff", "mobj req mA 12.5 0x7ff", "pobj req null 12.5 0x7ff",
                                "mobj req mB 12.5 0x7ff"}));
  TKV_DObjReqAnimAllByFlags(a->next, -1.0f, 0x4);
  EXPECT_EQ(env.take(), (Events{"pobj req null -1 0x4", "mobj req mB -1 0x4"}));
}

TEST(TKV_DObjRemoveAnimAllByFlags, TheDisplayObjectsOwnAnimationGoesOnlyWithItsFlag) {
  DObjEnv env;
  TKV_DObj* a = env.dobj("A", "mA", {"pA"});
  a->next = env.dobj("B", "mB");
  static ::TKV_AObj anims[2];
  env.names[&anims[0]] = "animA";
  env.names[&anims[1]] = "animB";
  a->aobj = reinterpret_cast<gen::TKV_AObj*>(&anims[0]);
  a->next->aobj = reinterpret_cast<gen::TKV_AObj*>(&anims[1]);
  TKV_DObjRemoveAnimAllByFlags(a, 0x7FD);
  EXPECT_EQ(env.take(),
            (Events{"pobj unanim pA 0x7fd", "mobj unanim mA 0x7fd", "pobj unanim null 0x7fd", "mobj unanim mB 0x7fd"}));
  EXPECT_NE(a->aobj, nullptr);
  TKV_DObjRemoveAnimAllByFlags(a, 0x2);
  EXPECT_EQ(env.take(), (Events{"aobj remove animA", "pobj unanim pA 0x2", "mobj unanim mA 0x2", "aobj remove animB",
                                "pobj unanim null 0x2", "mobj unanim mB 0x2"}));
  EXPECT_EQ(a->aobj, nullptr);
  EXPECT_EQ(a->next->aobj, nullptr);
}

// --- Drawing ---

float vmtx[12] = {7.0f};
float pmtx[12] = {9.0f};

// The hooks a drawing case installs; -1 leaves a hook out.
struct Hooks {
  std::int32_t override_answer = -1;
  std::int32_t post_answer = -1;
  std::int32_t tint_answer = -1;
  bool pobj_tint = true;
};

Hooks hooks;

void install(const Hooks& h) {
  hooks = h;
  TKV_DObjDispOverride.fn = nullptr;
  TKV_DObjPostMObjHook.fn = nullptr;
  TKV_DObjTintHook.fn = nullptr;
  TKV_PObjTintHook.fn = nullptr;
  if (h.override_answer >= 0) {
    TKV_DObjDispOverride.fn = [](TKV_DObj* d, float* v, float* p, std::uint32_t mode) {
      DObjEnv::env().events.push_back(fmt::format("override {} {} {} {:#x}", DObjEnv::env().name(d), v[0], p[0], mode));
      return hooks.override_answer;
    };
  }
  if (h.post_answer >= 0) {
    TKV_DObjPostMObjHook.fn = [](TKV_DObj* d) {
      DObjEnv::env().note("post", d);
      return hooks.post_answer;
    };
  }
  if (h.tint_answer >= 0) {
    TKV_DObjTintHook.fn = [](TKV_DObj* d) {
      DObjEnv::env().note("tint", d);
      return hooks.tint_answer != 0;
    };
  }
  if (h.pobj_tint) TKV_PObjTintHook.fn = [](TKV_PObj* p) { DObjEnv::env().note("tint", p); };
}

TEST(TKV_DObjDisp, TheHooksDecideWhatIsSetUpAndWhetherTheRenderStateIsInvalidated) {
  struct Case {
    const char* what;
    Hooks hooks;
    std::uint32_t rendermode;
    Events want;
  } cases[] = {
      {"no hooks",
       {},
       0x10,
       {"current mA", "setup mA 0x10", "disp p1 7 9 0x10", "disp p2 7 9 0x10", "unset mA 0x10", "current null"}},
      {"hooks that decline",
       {0, 0, 0},
       0x10,
       {"override A 7 9 0x10", "current mA", "setup mA 0x10", "post A", "tint A", "disp p1 7 9 0x10",
        "disp p2 7 9 0x10", "unset mA 0x10", "current null"}},
      {"material kept",
       {0, 0, 1},
       0x4000010,
       {"override A 7 9 0x4000010", "current mA", "disp p1 7 9 0x4000010", "disp p2 7 9 0x4000010", "current null"}},
      {"hidden by the override", {2, 1, 1}, 0x10, {"override A 7 9 0x10"}},
      {"hidden with the material kept", {2, 1, 1}, 0x4000010, {"override A 7 9 0x4000010"}},
      {"drawn by the override",
       {1, 1, 1},
       0x10,
       {"override A 7 9 0x10", "current mA", "disp p1 7 9 0x10", "disp p2 7 9 0x10", "unset mA 0x10", "current null",
        "invalidate -1"}},
      {"drawn by the override, material kept",
       {3, 1, 1},
       0x4000010,
       {"override A 7 9 0x4000010", "current mA", "disp p1 7 9 0x4000010", "disp p2 7 9 0x4000010", "current null",
        "invalidate -1"}},
      {"claimed after the material",
       {0, 5, 1},
       0x10,
       {"override A 7 9 0x10", "current mA", "setup mA 0x10", "post A", "disp p1 7 9 0x10", "disp p2 7 9 0x10",
        "unset mA 0x10", "current null", "invalidate -1"}},
      {"tinted",
       {-1, -1, 1},
       0x10,
       {"current mA", "setup mA 0x10", "tint A", "tint p1", "disp p1 7 9 0x10", "tint p2", "disp p2 7 9 0x10",
        "unset mA 0x10", "current null", "invalidate -1"}},
      {"tinted without the polygon hook",
       {-1, -1, 1, false},
       0x10,
       {"current mA", "setup mA 0x10", "tint A", "disp p1 7 9 0x10", "disp p2 7 9 0x10", "unset mA 0x10",
        "current null", "invalidate -1"}},
      {"tint declined",
       {-1, 0, 0},
       0x10,
       {"current mA", "setup mA 0x10", "post A", "tint A", "disp p1 7 9 0x10", "disp p2 7 9 0x10", "unset mA 0x10",
        "current null"}},
  };
  for (const Case& c : cases) {
    DObjEnv env;
    TKV_DObj* d = env.dobj("A", "mA", {"p1", "p2"});
    install(c.hooks);
    TKV_DObjDisp(d, vmtx, pmtx, c.rendermode);
    EXPECT_EQ(env.take(), c.want) << c.what;
  }
}

TEST(TKV_DObjDisp, IsTheClassDisplayOperation) {
  DObjEnv env;
  TKV_DObj* d = env.dobj("A", "mA", {"p1"});
  install({});
  reinterpret_cast<TKV_DObjInfo*>(d->parent.class_info)->disp(d, vmtx, pmtx, 0);
  EXPECT_EQ(env.take(), (Events{"current mA", "setup mA 0x0", "disp p1 7 9 0x0", "unset mA 0x0", "current null"}));
}

TEST(TKV_DObjDisp, WithoutMaterialOrPolygonObjects) {
  DObjEnv env;
  install({});
  TKV_DObj* bare = env.dobj("A", nullptr, {"p1"});
  TKV_DObjDisp(bare, vmtx, pmtx, 0);
  EXPECT_EQ(env.take(), (Events{"current null", "disp p1 7 9 0x0", "current null"}));
  TKV_DObj* empty = env.dobj("B", "mB");
  TKV_DObjDisp(empty, vmtx, pmtx, 0);
  EXPECT_EQ(env.take(), (Events{"current mB", "setup mB 0x0", "unset mB 0x0", "current null"}));
}

TEST(TKV_DObjDisp, MissingClassOperationsStop) {
  DObjEnv env;
  install({});
  TKV_DObj* d = env.dobj("A", "mA", {"p1"});
  env.disp = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_DObjDisp(d, vmtx, pmtx, 0); }), "PObjInfo.disp");
  env.unset = nullptr;
  env.disp = &DObjEnv::record_disp;
  EXPECT_EQ(panic_text([&] { TKV_DObjDisp(d, vmtx, pmtx, 0); }), "MObjInfo.unset");
  // With the material kept, neither material operation is needed.
  EXPECT_EQ(panic_text([&] { TKV_DObjDisp(d, vmtx, pmtx, RENDER_KEEP_MATERIAL); }), "");
  env.setup = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_DObjDisp(d, vmtx, pmtx, 0); }), "MObjInfo.setup");
}

}  // namespace
