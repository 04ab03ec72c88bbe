#include "quorl_runtime/src/tu/lobj.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/tests/lobj_env.hpp"

namespace {

using namespace quorl_runtime_test;
using Calls = std::vector<std::string>;
using quorl_runtime::gx::GXColor;

constexpr GXColor kWhite{255, 255, 255, 255};
// A colour as the records keep it, and as the graphics API takes it.
constexpr gen::GXColor rec(GXColor c) { return {c.r, c.g, c.b, c.a}; }
constexpr GXColor hwc(gen::GXColor c) { return {c.r, c.g, c.b, c.a}; }
constexpr GXColor kColor{200, 100, 50, 255};  // "#c86432ff"
constexpr std::uint16_t D = LIGHT_USE_DIFFUSE;
constexpr std::uint16_t S = LIGHT_USE_SPECULAR;

Calls take_calls() { return std::exchange(unit_calls(), {}); }

void expect_vec(const Vec3& got, Vec3 want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

// A camera that only moves the scene by (0, 0, -10).
Camera moved_camera() { return Camera{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -10}}}; }

// Names a light's two light objects in the recorded calls ("X" and "Xs").
void name(LightEnv& env, TKV_LObj* l, const std::string& n) {
  env.gx.name(reinterpret_cast<const GxRecord::GXLightObj*>(&l->lightobj), n);
  env.gx.name(reinterpret_cast<const GxRecord::GXLightObj*>(&l->spec_lightobj), n + "s");
}

std::vector<TKV_LObj*> active_lights() {
  std::vector<TKV_LObj*> out;
  for (TKV_LObj* l : TKV_LObjLib.active) out.push_back(l);
  return out;
}

// A class derived from the built-in one, found by its name.
TKV_LObjInfo custom_lobj;
void custom_lobj_init() {
  ClassRegistry::init_class(&custom_lobj.parent, &tkvLObj.parent, "test_library", "custom_lobj", sizeof(TKV_LObjInfo),
                            sizeof(TKV_LObj));
  custom_lobj.load = [](TKV_LObj* l, TKV_LightDesc* d) {
    note("custom load");
    return LObjLoad(l, d);
  };
}
void register_custom() {
  custom_lobj = {};
  custom_lobj.parent.head.info_init = op(&custom_lobj_init);
  ClassRegistry::by_name["custom_lobj"] = &custom_lobj.parent;
}

// --- Loading and removal

TEST(TKV_LObjLoadDesc, LoadsEachKindFromItsDescription) {
  LightEnv env;
  TKV_WObjDesc at{nullptr, {1, 2, 3}, nullptr};
  TKV_WObjDesc aim{nullptr, {4, 5, 6}, nullptr};
  TKV_LightPointDesc point{0.5f, 20.0f, 2};
  TKV_LightSpotDesc spot{45.0f, 3, 0.25f, 30.0f, 1};
  TKV_LightAttn attn{1, 2, 3, 4, 5, 6};
  TKV_LightDesc d[7]{};
  const std::uint16_t kinds[7] = {LIGHT_KIND_AMBIENT, LIGHT_KIND_INFINITE, LIGHT_KIND_POINT, LIGHT_KIND_POINT,
                                  LIGHT_KIND_POINT,   LIGHT_KIND_SPOT,     LIGHT_KIND_SPOT};
  for (int i = 0; i < 7; ++i) {
    d[i].flags = static_cast<std::uint16_t>(kinds[i] | D);
    d[i].color = {static_cast<std::uint8_t>(i), 1, 2, 3};
    d[i].position = &at;
    d[i].interest = &aim;
    if (i < 6) d[i].next = &d[i + 1];
  }
  d[2].u.point = &point;
  d[3].attnflags = 1;  // raw coefficients
  d[3].u.attn = &attn;
  d[4].attnflags = 2;  // only bit 0 counts for a point light
  d[4].u.point = &point;
  d[5].u.spot = &spot;
  d[6].attnflags = 0x10;  // any bit counts for a spot light
  d[6].u.attn = &attn;

  std::vector<TKV_LObj*> lights;
  for (TKV_LObj* l = TKV_LObjLoadDesc(&d[0]); l != nullptr; l = l->next) lights.push_back(l);
  ASSERT_EQ(lights.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(lights[i]->flags & ~LIGHT_ATTN_RAW, kinds[i] | D) << i;
    EXPECT_EQ(lights[i]->color.r, i);
    EXPECT_EQ(lights[i]->parent.parent.class_info, &tkvLObj.parent);
  }
  EXPECT_STREQ(str(tkvLObj.parent.head.library_name), "syspelquin_base_library");
  EXPECT_STREQ(str(tkvLObj.parent.head.class_name), "tkv_lobj");
  EXPECT_EQ(tkvLObj.parent.head.parent, &ClassRegistry::base());
  EXPECT_EQ(tkvLObj.parent.release, op(&LObjRelease));
  EXPECT_EQ(tkvLObj.parent.amnesia, op(&LObjAmnesia));
  EXPECT_EQ(tkvLObj.load, &LObjLoad);

  // Ambient lights have no points; infinite and point lights a position;
  // spot lights both.
  EXPECT_EQ(lights[0]->position, nullptr);
  EXPECT_EQ(lights[0]->interest, nullptr);
  for (int i : {1, 2, 3, 4}) {
    ASSERT_NE(lights[i]->position, nullptr) << i;
    expect_vec(lights[i]->position->pos, {1, 2, 3});
    EXPECT_EQ(lights[i]->interest, nullptr) << i;
  }
  for (int i : {5, 6}) {
    expect_vec(lights[i]->position->pos, {1, 2, 3});
    expect_vec(lights[i]->interest->pos, {4, 5, 6});
  }
  const TKV_LightPoint& p = lights[2]->u.point;
  EXPECT_EQ(p.ref_br, 0.5f);
  EXPECT_EQ(p.ref_dist, 20.0f);
  EXPECT_EQ(p.dist_func, 2u);
  EXPECT_EQ(lights[2]->flags & LIGHT_ATTN_RAW, 0);
  const TKV_LightAttn& k = lights[3]->u.attn;
  EXPECT_NE(lights[3]->flags & LIGHT_ATTN_RAW, 0);
  EXPECT_EQ(k.a0 + k.a1 + k.a2, 0.0f);  // untouched
  EXPECT_EQ(k.k0, 4.0f);
  EXPECT_EQ(k.k1, 5.0f);
  EXPECT_EQ(k.k2, 6.0f);
  EXPECT_EQ(lights[4]->flags & LIGHT_ATTN_RAW, 0);
  EXPECT_EQ(lights[4]->u.point.ref_dist, 20.0f);
  const TKV_LightSpot& s = lights[5]->u.spot;
  EXPECT_EQ(s.cutoff, 45.0f);
  EXPECT_EQ(s.spot_func, 3u);
  EXPECT_EQ(s.ref_br, 0.25f);
  EXPECT_EQ(s.ref_dist, 30.0f);
  EXPECT_EQ(s.dist_func, 1u);
  EXPECT_NE(lights[6]->flags & LIGHT_ATTN_RAW, 0);
  const TKV_LightAttn& a = lights[6]->u.attn;
  EXPECT_EQ((std::vector<float>{a.a0, a.a1, a.a2, a.k0, a.k1, a.k2}), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(TKV_LObjLoadDesc, TakesTheNamedClassElseTheDefaultElseTheBuiltIn) {
  LightEnv env;
  register_custom();
  EXPECT_EQ(TKV_LObjLoadDesc(nullptr), nullptr);
  TKV_LightDesc d[3]{};
  d[0].class_name = text("custom_lobj");
  d[0].next = &d[1];
  d[1].class_name = text("no_such_class");
  d[1].next = &d[2];
  TKV_LObj* l = TKV_LObjLoadDesc(&d[0]);
  EXPECT_EQ(l->parent.parent.class_info, &custom_lobj.parent);
  EXPECT_EQ(l->next->parent.parent.class_info, &tkvLObj.parent);
  EXPECT_EQ(l->next->next->parent.parent.class_info, &tkvLObj.parent);
  EXPECT_EQ(take_calls(), (Calls{"custom load"}));
  TKV_LObjLib.default_class = &custom_lobj;
  l = TKV_LObjLoadDesc(&d[1]);
  EXPECT_EQ(l->parent.parent.class_info, &custom_lobj.parent);
  EXPECT_EQ(l->next->parent.parent.class_info, &custom_lobj.parent);
}

TEST(TKV_LObjLoadDesc, StopsWithoutAnObjectOrALoad) {
  LightEnv env;
  register_custom();
  TKV_LightDesc d{};
  ClassRegistry::fail_new = true;
  EXPECT_EQ(panic_text([&] { TKV_LObjLoadDesc(&d); }), "assertion failed: !l.is_null()");
  ClassRegistry::fail_new = false;
  call<void (*)()>(custom_lobj.parent.head.info_init)();
  custom_lobj.load = nullptr;
  d.class_name = text("custom_lobj");
  EXPECT_EQ(panic_text([&] { TKV_LObjLoadDesc(&d); }), "LObj load");
}

TEST(TKV_LObjRemoveAll, LeavesTheCurrentListAndReleasesEverything) {
  LightEnv env;
  TKV_WObjDesc at{nullptr, {1, 2, 3}, nullptr};
  TKV_LightDesc d[2]{};
  d[0].flags = LIGHT_KIND_INFINITE | D;
  d[0].position = &at;
  d[0].next = &d[1];
  d[1].flags = LIGHT_KIND_SPOT | D;
  d[1].position = d[1].interest = &at;
  TKV_LObj* lights = TKV_LObjLoadDesc(&d[0]);
  lights->aobj = TKV_AObjAlloc();
  TKV_LObjSetCurrentAll(lights);
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  EXPECT_EQ(TKV_LObjLib.active[1], lights->next);
  EXPECT_EQ(ClassRegistry::live, 5u);
  take_calls();

  TKV_LObjRemoveAll(lights);
  EXPECT_EQ(TKV_LObjLib.current, nullptr);
  EXPECT_EQ(active_lights(), std::vector<TKV_LObj*>(9, nullptr));
  EXPECT_EQ(ClassRegistry::live, 0u);
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 0u);
  EXPECT_EQ(TKV_SListGetAllocData()->used, 0u);
  EXPECT_EQ(take_calls(),
            (Calls{"RObjRemoveAll 0x0", "release had_wobj", "destroy had_wobj", "release tkv_lobj", "destroy tkv_lobj",
                   "RObjRemoveAll 0x0", "release had_wobj", "destroy had_wobj", "RObjRemoveAll 0x0", "release had_wobj",
                   "destroy had_wobj", "release tkv_lobj", "destroy tkv_lobj"}));
  TKV_LObjRemoveAll(nullptr);
}

TEST(TKV_LObjRemoveAll, StopsOnAClassWithoutReleaseOrDestroy) {
  LightEnv env;
  register_custom();
  TKV_LightDesc d{};
  d.class_name = text("custom_lobj");
  TKV_LObj* l = TKV_LObjLoadDesc(&d);
  custom_lobj.parent.destroy = nullptr;
  EXPECT_EQ(panic_text([l] { TKV_LObjRemoveAll(l); }), "LObj destroy");
  custom_lobj.parent.release = nullptr;
  l = TKV_LObjLoadDesc(&d);
  EXPECT_EQ(panic_text([l] { TKV_LObjRemoveAll(l); }), "LObj release");
}

TEST(LObjAmnesia, ForgetsTheDefaultClassAndTheCurrentList) {
  LightEnv env;
  register_custom();
  call<void (*)()>(custom_lobj.parent.head.info_init)();
  TKV_LObj* l = LightEnv::light(LIGHT_KIND_POINT | D);
  TKV_LObjAddCurrent(l);
  TKV_LObjLib.default_class = &custom_lobj;
  LObjAmnesia(&custom_lobj.parent);
  EXPECT_EQ(TKV_LObjLib.default_class, nullptr);
  EXPECT_NE(TKV_LObjLib.current, nullptr);
  LObjAmnesia(&tkvLObj.parent);
  EXPECT_EQ(TKV_LObjLib.current, nullptr);
  EXPECT_EQ(take_calls(), (Calls{"amnesia custom_lobj", "amnesia tkv_lobj"}));

  gen::_TKV_ClassInfo bare{};
  tkvLObj.parent.head.parent = &bare;
  EXPECT_EQ(panic_text([] { LObjAmnesia(&tkvLObj.parent); }), "parent amnesia");
  EXPECT_EQ(panic_text([l] { LObjRelease(&l->parent.parent); }), "parent release");
}

TEST(TKV_GObjObject_80390B0C, RemovesALightListAttachedToAGameObject) {
  struct Env : GObjEnv, ClassRegistry, UnitStandIns {
    Env() { TKV_ListInitAllocData(); }
  } env;
  TKV_LightDesc d[2]{};
  d[0].next = &d[1];
  TKV_LObj* lights = TKV_LObjLoadDesc(&d[0]);
  TKV_LObjSetCurrentAll(lights);
  GObj* g = GObj_Create(1, 0, 0);
  TKV_GObjObject_80390A70(g, tkv_gobj_lobj_kind(), lights);
  TKV_GObjObject_80390B0C(g);
  EXPECT_EQ(ClassRegistry::live, 0u);
  EXPECT_EQ(TKV_LObjLib.current, nullptr);
}

// --- Current lights

TEST(TKV_LObjAddCurrent, KeepsAscendingPriorityAndInsertionOrderOnTies) {
  LightEnv env;
  TKV_LObj* a = LightEnv::light(D, kWhite, 5);
  TKV_LObj* b = LightEnv::light(D, kWhite, 0x103);  // low 8 bits: 3
  TKV_LObj* c = LightEnv::light(D, kWhite, 3);
  TKV_LObj* d = LightEnv::light(D, kWhite, 5);
  TKV_LObj* e = LightEnv::light(D, kWhite, 1);
  for (TKV_LObj* l : {a, b, c, d, e}) TKV_LObjAddCurrent(l);
  TKV_LObjAddCurrent(nullptr);
  EXPECT_EQ(LightEnv::current(), (std::vector<TKV_LObj*>{e, b, c, a, d}));
  for (TKV_LObj* l : {a, b, c, d, e}) EXPECT_EQ(l->parent.ref_count, 1);
  // Adding a current light again moves it behind its equals.
  TKV_LObjAddCurrent(b);
  EXPECT_EQ(LightEnv::current(), (std::vector<TKV_LObj*>{e, c, b, a, d}));
  EXPECT_EQ(b->parent.ref_count, 1);
  TKV_LObjDeleteCurrent(c);
  TKV_LObjDeleteCurrent(c);
  EXPECT_EQ(LightEnv::current(), (std::vector<TKV_LObj*>{e, b, a, d}));
  EXPECT_EQ(c->parent.ref_count, 0);
  EXPECT_EQ(TKV_SListGetAllocData()->used, 4u);
}

TEST(TKV_LObjAddCurrent, StopsOnAFullCountOrAnEmptyPool) {
  LightEnv env;
  TKV_LObj* l = LightEnv::light(D);
  l->parent.ref_count = 0xFFFE;
  EXPECT_EQ(panic_text([l] { TKV_LObjAddCurrent(l); }), "assertion failed: ref_count != TKV_OBJ_NOREF");
  l->parent.ref_count = 0;
  lobj::TKV_ObjAlloc.fn = [](TKV_ObjAllocData*) -> void* { return nullptr; };
  EXPECT_EQ(panic_text([l] { TKV_LObjAddCurrent(l); }), "list.c:76 list");
}

TEST(TKV_LObjSetCurrentAll, ReplacesTheCurrentLights) {
  LightEnv env;
  TKV_LightDesc d[3]{};
  d[0] = {nullptr, &d[1], LIGHT_KIND_INFINITE | D, 0, rec(kWhite), nullptr, nullptr, {}};
  d[1] = {nullptr, &d[2], LIGHT_KIND_AMBIENT, 0, rec(kWhite), nullptr, nullptr, {}};
  d[2] = {nullptr, nullptr, LIGHT_KIND_SPOT | D, 0, rec(kWhite), nullptr, nullptr, {}};
  TKV_LObj* list = TKV_LObjLoadDesc(&d[0]);
  TKV_LObj* extra = LightEnv::light(LIGHT_KIND_POINT | D);
  TKV_LObjAddCurrent(extra);
  TKV_LObjSetCurrentAll(list);
  EXPECT_EQ(LightEnv::current(), (std::vector<TKV_LObj*>{list, list->next, list->next->next}));
  EXPECT_EQ(extra->parent.ref_count, 0);
  EXPECT_EQ(TKV_LObjGetCurrentByType(LIGHT_KIND_AMBIENT), list->next);
  EXPECT_EQ(TKV_LObjGetCurrentByType(LIGHT_KIND_SPOT | 4), list->next->next);
  EXPECT_EQ(TKV_LObjGetCurrentByType(LIGHT_KIND_POINT), nullptr);

  TKV_LObjSetCurrent(extra);
  EXPECT_EQ(LightEnv::current(), (std::vector<TKV_LObj*>{extra}));
  EXPECT_EQ(list->parent.ref_count, 0);
  TKV_LObjSetCurrentAll(list);
  TKV_LObjAddCurrent(extra);
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  TKV_LObjDeleteCurrentAll(list);
  EXPECT_EQ(LightEnv::current(), (std::vector<TKV_LObj*>{extra}));
  EXPECT_EQ(TKV_LObjLib.active[0], nullptr);  // list's infinite light
  EXPECT_EQ(TKV_LObjLib.active[8], nullptr);  // list's ambient light
  EXPECT_EQ(TKV_LObjLib.active[2], extra);    // behind the spot light
  EXPECT_EQ(TKV_LObjLib.nb_active, 3u);
  TKV_LObjDeleteCurrentAll(nullptr);
  EXPECT_EQ(TKV_LObjLib.current, nullptr);
  EXPECT_EQ(active_lights(), std::vector<TKV_LObj*>(9, nullptr));
  EXPECT_EQ(TKV_LObjLib.nb_active, 0u);
  EXPECT_EQ(extra->parent.ref_count, 0);
  EXPECT_EQ(TKV_SListGetAllocData()->used, 0u);
}

TEST(TKV_LObjGetActiveByID, FindsTheSlotOfASingleBitId) {
  LightEnv env;
  TKV_LObj* first = LightEnv::light(LIGHT_KIND_INFINITE | D, kWhite, 1);
  TKV_LObj* second = LightEnv::light(LIGHT_KIND_POINT | D, kWhite, 2);
  TKV_LObj* ambient = LightEnv::light(LIGHT_KIND_AMBIENT, kWhite, 3);
  for (TKV_LObj* l : {first, second, ambient}) TKV_LObjAddCurrent(l);
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  EXPECT_EQ(TKV_LObjGetActiveByID(0x1), first);
  EXPECT_EQ(TKV_LObjGetActiveByID(0x2), second);
  EXPECT_EQ(TKV_LObjGetActiveByID(0x80), nullptr);
  EXPECT_EQ(TKV_LObjGetActiveByID(0x100), ambient);
  EXPECT_EQ(TKV_LObjGetActiveByIndex(0), first);
  EXPECT_EQ(TKV_LObjGetActiveByIndex(7), nullptr);
  EXPECT_EQ(TKV_LObjGetActiveByIndex(8), nullptr);
  EXPECT_EQ(TKV_LObjGetActiveByIndex(-1), nullptr);
  struct Bad {
    std::uint32_t id;
    const char* text;
  };
  for (Bad b : {Bad{0x3, "TKV_LightID2Index: bad light id 0x3 (lobj.c:1170)"},
                Bad{0x0, "TKV_LightID2Index: bad light id 0x0 (lobj.c:1170)"},
                Bad{0x180, "TKV_LightID2Index: bad light id 0x180 (lobj.c:1170)"},
                Bad{0x200, "TKV_LightID2Index: bad light id 0x200 (lobj.c:1170)"}}) {
    EXPECT_EQ(panic_text([&] { TKV_LObjGetActiveByID(b.id); }), b.text);
  }
}

// --- Frame set-up

TEST(TKV_LObjSetupInit, TenDiffuseLightsLightTheFirstEightInPriorityOrder) {
  LightEnv env;
  std::vector<TKV_LObj*> lights;
  for (int i = 0; i < 10; ++i) {
    // Priorities 10 down to 1: the list runs backwards.
    TKV_LObj* l = LightEnv::light(LIGHT_KIND_INFINITE | D, kColor, static_cast<std::uint16_t>(10 - i));
    Vec3 at{static_cast<float>(i), 0, 0};
    TKV_LObjSetPosition(l, &at);
    name(env, l, fmt::format("L{}", i));
    TKV_LObjAddCurrent(l);
    lights.push_back(l);
  }
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  Calls want;
  Calls loads;
  for (int n = 0; n < 8; ++n) {
    int i = 9 - n;
    EXPECT_EQ(lights[i]->id, 1u << n);
    EXPECT_EQ(lights[i]->spec_id, 0u);
    want.push_back(fmt::format("GXInitLightPos(L{}, {}, 0, -10)", i, i * 1048576));
    want.push_back(fmt::format("GXInitLightAttn(L{}, 1, 0, 0, 1, 0, 0)", i));
    want.push_back(fmt::format("GXInitLightColor(L{}, #c86432ff)", i));
    loads.push_back(fmt::format("GXLoadLightObjImm(L{}, {:#x})", i, 1u << n));
  }
  want.insert(want.end(), loads.begin(), loads.end());
  EXPECT_EQ(env.gx.take(), want);
  EXPECT_EQ(lights[1]->id, 0u);
  EXPECT_EQ(lights[0]->id, 0u);
  EXPECT_EQ(TKV_LObjLib.nb_active, 8u);
  EXPECT_EQ(TKV_LObjLib.diffuse_mask, 0xFFu);
  EXPECT_EQ(TKV_LObjLib.attnfunc_mask, 0u);  // infinite lights only
  EXPECT_EQ(TKV_LObjLib.specular_mask, 0u);
  EXPECT_EQ(TKV_LObjLib.alpha_mask, 0u);
  EXPECT_EQ(TKV_LObjGetActiveByIndex(0), lights[9]);
  EXPECT_EQ(TKV_LObjGetActiveByIndex(7), lights[2]);
}

TEST(TKV_LObjSetupInit, EachKindIsPreparedAndSpecularPartsFollowTheSlots) {
  LightEnv env;
  auto add = [&](const char* n, std::uint16_t flags, std::uint16_t priority) {
    TKV_LObj* l = LightEnv::light(flags, kColor, priority);
    name(env, l, n);
    TKV_LObjAddCurrent(l);
    return l;
  };
  TKV_LObj* inf = add("I", LIGHT_KIND_INFINITE | D | S, 1);
  TKV_LObj* pt = add("P", LIGHT_KIND_POINT | D, 2);
  TKV_LObj* raw = add("R", LIGHT_KIND_POINT | D | LIGHT_ATTN_RAW, 3);
  TKV_LObj* spot = add("S", LIGHT_KIND_SPOT | D | LIGHT_USE_ALPHA, 4);
  TKV_LObj* rawspot = add("T", LIGHT_KIND_SPOT | D | LIGHT_ATTN_RAW, 5);
  TKV_LObj* specular_only = add("O", LIGHT_KIND_POINT | S, 6);
  TKV_LObj* unused = add("X", LIGHT_KIND_INFINITE, 7);
  TKV_LObj* off = add("F", LIGHT_KIND_POINT | D | LIGHT_OFF, 8);
  TKV_LObj* ambient = add("A", LIGHT_KIND_AMBIENT, 9);
  Vec3 up{0, 1, 0};
  TKV_LObjSetPosition(inf, &up);
  Vec3 at{1, 2, 3};
  TKV_LObjSetPosition(pt, &at);
  TKV_LObjSetDistAttn(pt, 5.0f, 0.5f, 2);
  raw->u.attn = {9, 9, 9, 1, 2, 3};
  Vec3 ahead{0, 0, 5};
  TKV_LObjSetInterest(spot, &ahead);
  TKV_LObjSetDistAttn(spot, 5.0f, 0.5f, 2);
  TKV_LObjSetSpot(spot, 30.0f, 3);
  rawspot->u.attn = {1, 2, 3, 4, 5, 6};

  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  EXPECT_EQ(env.gx.take(), (Calls{
                               // Step by step along the current list.
                               "GXInitLightPos(I, 0, 1048576, -10)",
                               "GXInitLightAttn(I, 1, 0, 0, 1, 0, 0)",
                               "GXInitLightPos(Is, 0, 1048576, -10)",
                               "GXInitLightColor(I, #c86432ff)",
                               "GXInitLightColor(P, #c86432ff)",
                               "GXInitLightPos(P, 1, 2, -7)",
                               "GXInitLightPos(Ps, 1, 2, -7)",
                               "GXInitLightDistAttn(P, 5, 0.5, 2)",
                               "GXInitLightSpot(P, 0, 0)",
                               "GXInitLightDistAttn(Ps, 5, 0.5, 2)",
                               "GXInitLightColor(P, #c86432ff)",
                               "GXInitLightColor(R, #c86432ff)",
                               "GXInitLightPos(R, 0, 0, -10)",
                               "GXInitLightPos(Rs, 0, 0, -10)",
                               "GXInitLightAttn(R, 1, 0, 0, 1, 2, 3)",
                               "GXInitLightColor(R, #c86432ff)",
                               "GXInitLightPos(S, 0, 0, -10)",
                               "GXInitLightPos(Ss, 0, 0, -10)",
                               "GXInitLightDir(S, 0, 0, 0.99999994)",
                               "GXInitLightDistAttn(S, 5, 0.5, 2)",
                               "GXInitLightDistAttn(Ss, 5, 0.5, 2)",
                               "GXInitLightSpot(S, 30, 3)",
                               "GXInitLightColor(S, #c86432ff)",
                               // Without points the direction is the zero vector, kept.
                               "GXInitLightPos(T, 0, 0, -10)",
                               "GXInitLightPos(Ts, 0, 0, -10)",
                               "GXInitLightDir(T, 0, 0, 0)",
                               "GXInitLightAttn(T, 1, 2, 3, 4, 5, 6)",
                               "GXInitLightColor(T, #c86432ff)",
                               "GXInitLightColor(O, #c86432ff)",
                               "GXInitLightPos(O, 0, 0, -10)",
                               "GXInitLightPos(Os, 0, 0, -10)",
                               "GXInitLightDistAttn(O, 0, 0, 0)",
                               "GXInitLightSpot(O, 0, 0)",
                               "GXInitLightDistAttn(Os, 0, 0, 0)",
                               "GXInitLightColor(Os, #c86432ff)",
                               "GXInitLightAttn(Os, 0, 0, 1, 25, 0, -24)",
                               // The specular part of the diffuse and specular light.
                               "GXInitLightColor(Is, #c86432ff)",
                               "GXInitLightAttn(Is, 0, 0, 1, 25, 0, -24)",
                               // The loads, slot by slot.
                               "GXLoadLightObjImm(I, 0x1)",
                               "GXLoadLightObjImm(Is, 0x40)",
                               "GXLoadLightObjImm(P, 0x2)",
                               "GXLoadLightObjImm(R, 0x4)",
                               "GXLoadLightObjImm(S, 0x8)",
                               "GXLoadLightObjImm(T, 0x10)",
                               "GXLoadLightObjImm(Os, 0x20)",
                           }));
  EXPECT_EQ(active_lights(),
            (std::vector<TKV_LObj*>{inf, pt, raw, spot, rawspot, specular_only, nullptr, nullptr, ambient}));
  EXPECT_EQ(inf->id, 0x1u);
  EXPECT_EQ(inf->spec_id, 0x40u);
  EXPECT_EQ(specular_only->id, 0x20u);
  EXPECT_EQ(specular_only->spec_id, 0x20u);
  EXPECT_EQ(ambient->id, 0x100u);
  EXPECT_EQ(ambient->spec_id, 0u);
  EXPECT_EQ(unused->id, 0u);
  EXPECT_EQ(off->id, 0u);
  EXPECT_EQ(TKV_LObjLib.nb_active, 6u);
  EXPECT_EQ(TKV_LObjLib.diffuse_mask, 0x1Fu);
  EXPECT_EQ(TKV_LObjLib.attnfunc_mask, 0x1Eu);
  EXPECT_EQ(TKV_LObjLib.alpha_mask, 0x8u);
  EXPECT_EQ(TKV_LObjLib.specular_mask, 0x60u);
  // Specular vectors: a point light's view-space position, an infinite
  // light's view-space direction (away from its position).
  expect_vec(specular_only->lvec, {0, 0, -10});
  EXPECT_EQ(inf->lvec.x, 0.0f);
  EXPECT_LT(inf->lvec.y, -0.9999f);
  EXPECT_EQ(inf->lvec.z, 0.0f);
  for (TKV_LObj* l : {inf, pt, raw, spot, rawspot, specular_only}) {
    EXPECT_EQ(l->flags & (LIGHT_COLOR_PENDING | LIGHT_SPEC_PENDING), 0) << l->id;
  }
}

TEST(TKV_LObjSetupInit, PositionsAndDirectionsTurnIntoViewSpace) {
  LightEnv env;
  TKV_LObj* spot = LightEnv::light(LIGHT_KIND_SPOT | D);
  name(env, spot, "S");
  TKV_LObjAddCurrent(spot);
  Vec3 at{1, 2, 3};
  Vec3 ahead{4, 2, 7};  // along (3, 0, 4)
  TKV_LObjSetPosition(spot, &at);
  TKV_LObjSetInterest(spot, &ahead);
  // A quarter turn about y, then a move: (x, y, z) -> (z + 1, y + 2, 3 - x).
  Camera cam{{{0, 0, 1, 1}, {0, 1, 0, 2}, {-1, 0, 0, 3}}};
  TKV_LObjSetupInit(cam.cobj());
  Calls calls = env.gx.take();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "GXInitLightPos(S, 4, 4, 2)");
  // Normalised twice (before and after the turn), each time a little short
  // of unit length, as on the console.
  EXPECT_EQ(calls[2], "GXInitLightDir(S, 0.7999999, 0, -0.5999999)");

  // No camera matrix: world space.
  lobj::cobj_view_mtx.fn = nullptr;
  {
    quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
    quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
    TKV_LObjSetupInit(nullptr);
  }
  calls = env.gx.take();
  EXPECT_EQ(calls[0], "GXInitLightPos(S, 1, 2, 3)");
  EXPECT_EQ(calls[2], "GXInitLightDir(S, 0.59999996, 0, 0.79999995)");
}

TEST(TKV_LObjSetupInit, TheFirstAmbientLightThatIsOnTakesTheAmbientSlot) {
  LightEnv env;
  TKV_LObj* off = LightEnv::light(LIGHT_KIND_AMBIENT | LIGHT_OFF, kWhite, 1);
  TKV_LObj* first = LightEnv::light(LIGHT_KIND_AMBIENT, kWhite, 2);
  TKV_LObj* second = LightEnv::light(LIGHT_KIND_AMBIENT, kWhite, 3);
  for (TKV_LObj* l : {second, off, first}) TKV_LObjAddCurrent(l);
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  EXPECT_EQ(TKV_LObjLib.active[8], first);
  EXPECT_EQ(first->id, 0x100u);
  EXPECT_EQ(second->id, 0u);
  EXPECT_EQ(off->id, 0u);
  EXPECT_EQ(TKV_LObjLib.nb_active, 0u);
  EXPECT_TRUE(env.gx.take().empty());
}

TEST(TKV_LObjSetupInit, AnAmbientLightAfterEightFullSlotsStillTakesTheAmbientSlot) {
  LightEnv env;
  for (std::uint16_t p = 1; p <= 8; ++p) TKV_LObjAddCurrent(LightEnv::light(LIGHT_KIND_INFINITE | D, kWhite, p));
  TKV_LObj* later = LightEnv::light(LIGHT_KIND_INFINITE, kWhite, 9);
  TKV_LObj* off = LightEnv::light(LIGHT_KIND_AMBIENT | LIGHT_OFF, kWhite, 10);
  TKV_LObj* ambient = LightEnv::light(LIGHT_KIND_AMBIENT | D, kWhite, 11);
  for (TKV_LObj* l : {later, off, ambient}) TKV_LObjAddCurrent(l);
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  EXPECT_EQ(TKV_LObjLib.nb_active, 8u);
  EXPECT_EQ(TKV_LObjLib.active[8], ambient);
  EXPECT_EQ(ambient->id, 0x100u);

  // A list that ends before the slots fill leaves the slot empty.
  TKV_LObjDeleteCurrent(ambient);
  TKV_LObjDeleteCurrent(LightEnv::current().front());
  TKV_LObjSetupInit(cam.cobj());
  EXPECT_EQ(TKV_LObjLib.nb_active, 7u);
  EXPECT_EQ(TKV_LObjLib.active[8], nullptr);
}

TEST(TKV_LObjSetupInit, AnAmbientLightAskingForSpecularStops) {
  LightEnv env;
  TKV_LObjAddCurrent(LightEnv::light(LIGHT_KIND_AMBIENT | D | S));
  Camera cam = moved_camera();
  EXPECT_EQ(panic_text([&] { TKV_LObjSetupInit(cam.cobj()); }), "lobj.c:680");
}

TEST(TKV_LObjSetup, ReloadsOnlyWhatChanged) {
  LightEnv env;
  TKV_LObj* l = LightEnv::light(LIGHT_KIND_POINT | D | S, kColor);
  name(env, l, "P");
  TKV_LObjAddCurrent(l);
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  env.gx.take();

  // An animated colour reaches the hardware at the next set-up only.
  TKV_ObjData half{};
  half.fv = 0.5f;
  LObjUpdateFunc(l, TKV_A_L_LITC_G, &half);
  TKV_LObjSetup(l, hwc(l->color), l->shininess);
  TKV_LObjSetup(l, hwc(l->color), l->shininess);
  EXPECT_EQ(env.gx.take(), (Calls{"GXInitLightColor(P, #c87f32ff)", "GXLoadLightObjImm(P, 0x1)"}));

  // Shininess: a change sets the specular attenuation; a NaN always does.
  TKV_LObjSetup(l, hwc(l->color), 10.0f);
  TKV_LObjSetup(l, hwc(l->color), 10.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TKV_LObjSetup(l, hwc(l->color), nan);
  TKV_LObjSetup(l, hwc(l->color), nan);
  EXPECT_EQ(env.gx.take(), (Calls{"GXInitLightAttn(Ps, 0, 0, 1, 5, 0, -4)", "GXLoadLightObjImm(Ps, 0x2)",
                                  "GXInitLightAttn(Ps, 0, 0, 1, nan, 0, nan)", "GXLoadLightObjImm(Ps, 0x2)",
                                  "GXInitLightAttn(Ps, 0, 0, 1, nan, 0, nan)", "GXLoadLightObjImm(Ps, 0x2)"}));

  // Nothing for an ambient light, a light that is off, or none.
  TKV_LObj* ambient = LightEnv::light(LIGHT_KIND_AMBIENT | D);
  ambient->spec_id = 1;
  ambient->flags |= LIGHT_COLOR_PENDING;
  TKV_LObjSetup(ambient, kWhite, 3.0f);
  l->flags |= LIGHT_OFF;
  TKV_LObjSetup(l, kWhite, 3.0f);
  TKV_LObjSetup(nullptr, kWhite, 3.0f);
  EXPECT_TRUE(env.gx.take().empty());
}

TEST(TKV_LObjSetupSpecularInit, AimsEachSpecularPartHalfwayToTheViewer) {
  LightEnv env;
  TKV_LObj* inf = LightEnv::light(LIGHT_KIND_INFINITE | D | S, kWhite, 1);
  TKV_LObj* pt = LightEnv::light(LIGHT_KIND_POINT | D | S, kWhite, 2);
  TKV_LObj* plain = LightEnv::light(LIGHT_KIND_SPOT | D, kWhite, 3);
  name(env, inf, "I");
  name(env, pt, "P");
  name(env, plain, "N");
  for (TKV_LObj* l : {inf, pt, plain}) TKV_LObjAddCurrent(l);
  Camera cam = moved_camera();
  TKV_LObjSetupInit(cam.cobj());
  env.gx.take();
  inf->lvec = {3, 0, -1};  // + (0, 0, 1): (3, 0, 0)
  pt->lvec = {0, -4, 10};  // (0, 0, 10) - it: (0, 4, 0); normalised + (0, 0, 1)
  const Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 10}};
  TKV_LObjSetupSpecularInit(view);
  EXPECT_EQ(env.gx.take(),
            (Calls{"GXInitLightDir(Is, 0.99999994, 0, 0)", "GXInitLightDir(Ps, 0, 0.7071067, 0.70710677)"}));
  EXPECT_NE(inf->flags & LIGHT_SPEC_PENDING, 0);
  EXPECT_NE(pt->flags & LIGHT_SPEC_PENDING, 0);
  EXPECT_EQ(plain->flags & LIGHT_SPEC_PENDING, 0);

  TKV_LObjLib.active[2] = LightEnv::light(LIGHT_KIND_AMBIENT);
  TKV_LObjLib.active[2]->spec_id = 0x4;
  EXPECT_EQ(panic_text([&] { TKV_LObjSetupSpecularInit(view); }), "lobj.c:617");
}

// --- Animation

TEST(LObjUpdateFunc, TracksSetColoursVisibilityAndAttenuation) {
  LightEnv env;
  struct Case {
    float value;
    std::uint8_t byte;
  };
  // value x 255, towards zero, saturated, low eight bits.
  for (Case c : {Case{1.0f, 255}, Case{0.5f, 127}, Case{0.25f, 63}, Case{0.0f, 0}, Case{2.0f, 254}, Case{-1.0f, 1},
                 Case{1e10f, 255}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    TKV_LObj* l = LightEnv::light(LIGHT_KIND_POINT, {9, 9, 9, 9});
    TKV_ObjData v{};
    v.fv = c.value;
    for (std::uint32_t t : {TKV_A_L_LITC_R, TKV_A_L_LITC_G, TKV_A_L_LITC_B, TKV_A_L_LITC_A}) LObjUpdateFunc(l, t, &v);
    EXPECT_EQ(l->color.r, c.byte) << c.value;
    EXPECT_EQ(l->color.g, c.byte) << c.value;
    EXPECT_EQ(l->color.b, c.byte) << c.value;
    EXPECT_EQ(l->color.a, c.byte) << c.value;
  }

  TKV_LObj* l = LightEnv::light(LIGHT_KIND_SPOT | D);
  TKV_ObjData v{};
  for (float f : {0.5f, 0.49f, 1.0f, 0.0f}) {
    v.fv = f;
    LObjUpdateFunc(l, TKV_A_L_VIS, &v);
    EXPECT_EQ((l->flags & LIGHT_OFF) != 0, f >= 0.5f) << f;
  }

  // Parameters: by track, and by whether u holds raw coefficients.
  auto set = [&](std::uint32_t track, float f) {
    v.fv = f;
    LObjUpdateFunc(l, track, &v);
  };
  set(TKV_A_L_CUTOFF, 30);
  set(TKV_A_L_REFDIST, 40);
  set(TKV_A_L_REFBRIGHT, 0.5f);
  set(TKV_A_L_K0, 99);  // ignored without raw coefficients
  EXPECT_EQ(l->u.spot.cutoff, 30.0f);
  EXPECT_EQ(l->u.spot.ref_dist, 40.0f);
  EXPECT_EQ(l->u.spot.ref_br, 0.5f);
  EXPECT_EQ(l->u.spot.spot_func, 0u);
  set(TKV_A_L_A0, 31);
  set(TKV_A_L_A1, 41);
  set(TKV_A_L_A2, 0.25f);
  EXPECT_EQ(l->u.spot.cutoff, 31.0f);
  EXPECT_EQ(l->u.spot.ref_dist, 41.0f);
  EXPECT_EQ(l->u.spot.ref_br, 0.25f);
  EXPECT_EQ(l->u.attn.k0, 41.0f);  // ref_dist's word, not the ignored 99

  l->flags |= LIGHT_ATTN_RAW;
  l->u.attn = {};
  const std::uint32_t tracks[] = {TKV_A_L_A0, TKV_A_L_A1, TKV_A_L_A2,    TKV_A_L_K0,
                                  TKV_A_L_K1, TKV_A_L_K2, TKV_A_L_CUTOFF};
  float n = 1;
  for (std::uint32_t t : tracks) set(t, n++);
  set(TKV_A_L_REFDIST, 8);
  set(TKV_A_L_REFBRIGHT, 9);
  const TKV_LightAttn& a = l->u.attn;
  EXPECT_EQ((std::vector<float>{a.a0, a.a1, a.a2, a.k0, a.k1, a.k2}), (std::vector<float>{7, 8, 9, 4, 5, 6}));
  unsigned char before[sizeof(TKV_LObj)];
  std::memcpy(before, l, sizeof before);
  for (std::uint32_t t : {0u, 8u, 23u, 100u}) set(t, 77);
  EXPECT_EQ(std::memcmp(before, l, sizeof before), 0);
  LObjUpdateFunc(nullptr, TKV_A_L_LITC_R, &v);
}

TEST(TKV_LObjAnimAll, CurvesAnimateTheLightAndItsPosition) {
  LightEnv env;
  TKV_LightDesc d[2]{};
  d[0].flags = LIGHT_KIND_POINT | D;
  d[0].next = &d[1];
  d[1].flags = LIGHT_KIND_POINT | D;
  TKV_LObj* lights = TKV_LObjLoadDesc(&d[0]);
  Vec3 origin{};
  TKV_LObjSetPosition(lights, &origin);

  Track red(TKV_A_L_LITC_R, 0, 1, 4);
  Track vis(TKV_A_L_VIS, 0, 1, 4);
  red.desc.next = &vis.desc;
  Track px(TKV_A_W_TRAX, 0, 8, 4);
  TKV_AObjDesc light_anim{0, 10.0f, &red.desc, nullptr};
  TKV_AObjDesc pos_anim{0, 10.0f, &px.desc, nullptr};
  TKV_WObjAnim position{&pos_anim, nullptr};
  TKV_LightAnim anim{nullptr, &light_anim, &position, nullptr};
  TKV_LObjAddAnimAll(lights, &anim);
  ASSERT_NE(lights->aobj, nullptr);
  EXPECT_EQ(lights->next->aobj, nullptr);  // one animation for two lights
  ASSERT_NE(lights->position->aobj, nullptr);
  TKV_LObjAddAnimAll(lights, &anim);  // replaces
  EXPECT_EQ(TKV_AObjGetAllocData()->used, 2u);

  TKV_LObjReqAnimAll(lights, 0.0f);
  std::vector<int> reds;
  std::vector<bool> offs;
  std::vector<float> xs;
  for (int i = 0; i < 5; ++i) {
    TKV_LObjAnimAll(lights);
    reds.push_back(lights->color.r);
    offs.push_back((lights->flags & LIGHT_OFF) != 0);
    Vec3 p;
    TKV_LObjGetPosition(lights, &p);
    xs.push_back(p.x);
  }
  EXPECT_EQ(reds, (std::vector<int>{0, 63, 127, 191, 255}));
  EXPECT_EQ(offs, (std::vector<bool>{false, false, true, true, true}));
  EXPECT_EQ(xs, (std::vector<float>{0, 2, 4, 6, 8}));
  TKV_LObjAnim(nullptr);

  // The animation walk reaches the light's and its point's animations.
  static std::vector<void*> owners;
  owners.clear();
  void (*fn)(TKV_AObj*, void*) = [](TKV_AObj*, void* owner) { owners.push_back(owner); };
  TKV_ForeachAnim(lights, TKV_ANIM_LOBJ, TKV_AnimMask(TKV_ANIM_LOBJ) | TKV_AnimMask(TKV_ANIM_WOBJ),
                  reinterpret_cast<TKV_ForeachFunc>(fn), AOBJ_ARG_AO);
  EXPECT_EQ(owners, (std::vector<void*>{lights, lights->position}));
}

// --- Parameters

TEST(TKV_LObjSetPosition, CreatesThePointsOnFirstUse) {
  LightEnv env;
  TKV_LObj* l = LightEnv::light(LIGHT_KIND_SPOT | D);
  Vec3 out{7, 7, 7};
  EXPECT_EQ(TKV_LObjGetPosition(l, &out), 0);
  EXPECT_EQ(TKV_LObjGetInterest(l, &out), 0);
  EXPECT_EQ(TKV_LObjGetPosition(nullptr, &out), 0);
  expect_vec(out, {7, 7, 7});
  // Both absent: the zero vector stays zero.
  TKV_LObjGetLightVector(l, &out);
  expect_vec(out, {0, 0, 0});

  Vec3 at{1, 2, 3};
  Vec3 aim{4, 6, 3};
  TKV_LObjSetPosition(l, &at);
  TKV_WObj* point = l->position;
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->parent.parent.class_info, &tkvWObj.parent);
  TKV_LObjSetPosition(l, &aim);
  EXPECT_EQ(l->position, point);
  TKV_LObjSetPosition(l, &at);
  TKV_LObjSetInterest(l, &aim);
  EXPECT_EQ(TKV_LObjGetPosition(l, &out), 1);
  expect_vec(out, at);
  EXPECT_EQ(TKV_LObjGetInterest(l, &out), 1);
  expect_vec(out, aim);
  TKV_LObjGetLightVector(l, &out);
  expect_vec(out, {0.6f, 0.8f, 0});

  TKV_LObjSetSpot(l, 20.0f, 4);
  TKV_LObjSetDistAttn(l, 100.0f, 0.75f, 3);
  EXPECT_EQ(l->u.spot.cutoff, 20.0f);
  EXPECT_EQ(l->u.spot.spot_func, 4u);
  EXPECT_EQ(l->u.spot.ref_dist, 100.0f);
  EXPECT_EQ(l->u.spot.ref_br, 0.75f);
  EXPECT_EQ(l->u.spot.dist_func, 3u);
  TKV_LObjSetSpot(nullptr, 1.0f, 1);
  TKV_LObjSetDistAttn(nullptr, 1.0f, 1.0f, 1);
}

TEST(TKV_LObjSetPosition, StopsWithoutALightOrAPoint) {
  LightEnv env;
  Vec3 at{};
  EXPECT_EQ(panic_text([&] { TKV_LObjSetPosition(nullptr, &at); }), "assertion failed: !l.is_null()");
  EXPECT_EQ(panic_text([&] { TKV_LObjSetInterest(nullptr, &at); }), "assertion failed: !l.is_null()");
  TKV_LObj* l = LightEnv::light(LIGHT_KIND_SPOT | D);
  lobj::TKV_WObjAlloc.fn = [] { return static_cast<TKV_WObj*>(nullptr); };
  EXPECT_EQ(panic_text([&] { TKV_LObjSetPosition(l, &at); }), "assertion failed: !(*l).position.is_null()");
  EXPECT_EQ(panic_text([&] { TKV_LObjSetInterest(l, &at); }), "assertion failed: !(*l).interest.is_null()");
  lobj::TKV_WObjAlloc.fn = nullptr;
}

}  // namespace
