#include "quorl_runtime/src/tu/lb_00F9.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "quorl_runtime/tests/cobj_env.hpp"

namespace {

using namespace quorl_runtime_test;
using Calls = std::vector<std::string>;

// --- Joint trees ---

// Joints held by the test, linked as child, next sibling and parent, each
// with a name for the answers.
struct Tree {
  std::deque<TKV_JObj> joints;
  std::vector<std::string> names;

  TKV_JObj* add(const std::string& name, TKV_JObj* parent, std::uint32_t flags = 0) {
    TKV_JObj& j = joints.emplace_back();
    names.push_back(name);
    j.flags = flags;
    j.parent = parent;
    if (parent != nullptr) {
      TKV_JObj** link = &parent->child;
      while (*link != nullptr) link = &(*link)->next;
      *link = &j;
    }
    return &j;
  }
  // A sibling after `of` (also of a root, which has no parent).
  TKV_JObj* after(const std::string& name, TKV_JObj* of, std::uint32_t flags = 0) {
    TKV_JObj* j = add(name, nullptr, flags);
    j->parent = of->parent;
    while (of->next != nullptr) of = of->next;
    of->next = j;
    return j;
  }
  std::string name(const TKV_JObj* j) const {
    if (j == nullptr) return "null";
    for (std::size_t i = 0; i < joints.size(); ++i) {
      if (&joints[i] == j) return names[i];
    }
    return "elsewhere";
  }
};

// root 0: a 1 (a1 2, a2 3), b 4 (an instance: b1 has no number), c 5 (c1 6).
struct SampleTree : Tree {
  TKV_JObj* root = add("root", nullptr);
  TKV_JObj* a = add("a", root);
  TKV_JObj* a1 = add("a1", a);
  TKV_JObj* a2 = add("a2", a);
  TKV_JObj* b = add("b", root, JOBJ_INSTANCE);
  TKV_JObj* b1 = add("b1", b);
  TKV_JObj* c = add("c", root);
  TKV_JObj* c1 = add("c1", c);
};

// A sentinel that marks the output entries a look-up must leave alone.
TKV_JObj* untouched() {
  static TKV_JObj mark{};
  return &mark;
}

TEST(lb_80011E24, LooksUpDepthFirstNumbers) {
  SampleTree t;
  struct Case {
    const char* what;
    std::vector<std::int32_t> numbers;
    std::int32_t max_count;
    std::vector<std::string> want;  // the output entries written
    std::int32_t found;
  };
  const Case cases[] = {
      {"every number", {0, 1, 2, 3, 4, 5, 6, -1}, 8, {"root", "a", "a1", "a2", "b", "c", "c1"}, 7},
      {"descending", {6, 5, 3, 0, -1}, 5, {"c1", "c", "a2", "root"}, 4},
      {"climbs to an ancestor's sibling", {3, 4, 5, -1}, 4, {"a2", "b", "c"}, 3},
      {"past the last joint", {7, 8, 1, -1}, 4, {"null", "null", "a"}, 1},
      {"one past the last, then the last", {7, 6, -1}, 3, {"null", "c1"}, 1},
      {"the same number twice", {2, 2, -1}, 3, {"a1", "a1"}, 2},
      {"stops at -1", {2, -1, 3}, 3, {"a1"}, 1},
      {"at most max_count numbers", {0, 1, 2, -1}, 2, {"root", "a"}, 2},
      {"no terminator needed at max_count", {5, 6}, 2, {"c", "c1"}, 2},
      {"an empty list", {-1, 0}, 2, {}, 0},
      {"a negative number other than -1", {-5, 1, -1}, 3, {"null", "a"}, 1},
      {"a count of 0", {0, -1}, 0, {}, 0},
      {"a negative count", {0, -1}, -3, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<TKV_JObj*> out(c.numbers.size() + 1, untouched());
    EXPECT_EQ(lb_80011E24(t.root, out.data(), c.numbers.data(), c.max_count), c.found) << c.what;
    std::vector<std::string> got;
    for (TKV_JObj* j : out) {
      if (j != untouched()) got.push_back(t.name(j));
    }
    EXPECT_EQ(got, c.want) << c.what;
    for (std::size_t i = c.want.size(); i < out.size(); ++i) EXPECT_EQ(out[i], untouched()) << c.what << " " << i;
  }
}

TEST(lb_80011E24, TwoChildrenOutOfOrder) {
  Tree t;
  TKV_JObj* root = t.add("root", nullptr);
  TKV_JObj* first = t.add("first", root);
  TKV_JObj* second = t.add("second", root);
  const std::int32_t numbers[] = {0, 2, 1, -1};
  TKV_JObj* out[3] = {};
  EXPECT_EQ(lb_80011E24(root, out, numbers, 4), 3);
  EXPECT_EQ(out[0], root);
  EXPECT_EQ(out[1], second);
  EXPECT_EQ(out[2], first);
}

TEST(lb_80011E24, AnInstanceRootNumbersOnlyItselfAndItsSiblings) {
  Tree t;
  TKV_JObj* root = t.add("root", nullptr, JOBJ_INSTANCE);
  t.add("hidden", root);
  t.add("hidden too", root);
  TKV_JObj* sibling = t.after("sibling", root);
  TKV_JObj* nephew = t.add("nephew", sibling);
  const std::int32_t numbers[] = {0, 1, 2, 3, -1};
  TKV_JObj* out[4] = {};
  EXPECT_EQ(lb_80011E24(root, out, numbers, 5), 3);
  EXPECT_EQ(out[0], root);
  EXPECT_EQ(out[1], sibling);
  EXPECT_EQ(out[2], nephew);
  EXPECT_EQ(out[3], nullptr);
}

TEST(lb_80011E24, NothingWithoutARootAnOutputOrAList) {
  SampleTree t;
  const std::int32_t numbers[] = {0, -1};
  TKV_JObj* out[1] = {untouched()};
  EXPECT_EQ(lb_80011E24(nullptr, out, numbers, 2), 0);
  EXPECT_EQ(lb_80011E24(t.root, nullptr, numbers, 2), 0);
  EXPECT_EQ(lb_80011E24(t.root, out, nullptr, 2), 0);
  EXPECT_EQ(out[0], untouched());
}

TEST(lb_8001204C, LooksUpExactlyCountNumbers) {
  SampleTree t;
  struct Case {
    const char* what;
    std::vector<std::uint16_t> numbers;
    std::int32_t count;
    std::vector<std::string> want;
    std::int32_t found;
  };
  const Case cases[] = {
      {"in order", {0, 3, 6}, 3, {"root", "a2", "c1"}, 3},
      {"restarts for a smaller number", {5, 1, 4}, 3, {"c", "a", "b"}, 3},
      {"0xFFFF is a number, not an end", {2, 0xFFFF, 1}, 3, {"a1", "null", "a"}, 2},
      {"only count numbers", {1, 2, 3}, 2, {"a", "a1"}, 2},
      {"a count of 0", {1}, 0, {}, 0},
      {"a negative count", {1}, -1, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<TKV_JObj*> out(c.numbers.size() + 1, untouched());
    EXPECT_EQ(lb_8001204C(t.root, out.data(), c.numbers.data(), c.count), c.found) << c.what;
    std::vector<std::string> got;
    for (TKV_JObj* j : out) {
      if (j != untouched()) got.push_back(t.name(j));
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
  const std::uint16_t one[] = {0};
  TKV_JObj* out[1] = {untouched()};
  EXPECT_EQ(lb_8001204C(nullptr, out, one, 1), 0);
  EXPECT_EQ(lb_8001204C(t.root, nullptr, one, 1), 0);
  EXPECT_EQ(lb_8001204C(t.root, out, nullptr, 1), 0);
  EXPECT_EQ(out[0], untouched());
}

// --- Render-mode bits ---

// Display objects and materials held by the test; the material calls are
// recorded with the material's name.
struct Materials {
  static inline Materials* active = nullptr;
  std::deque<TKV_DObj> dobjs;
  std::deque<TKV_MObj> mobjs;
  std::vector<std::string> names;
  Calls calls;

  Materials() {
    active = this;
    lb_00F9::TKV_MObjSetFlags.fn = [](TKV_MObj* m, std::uint32_t flags) {
      active->calls.push_back(fmt::format("{} {:#x}", active->name(m), flags));
      m->rendermode |= flags;
    };
  }
  ~Materials() {
    lb_00F9::TKV_MObjSetFlags.fn = nullptr;
    active = nullptr;
  }
  Materials(const Materials&) = delete;
  Materials& operator=(const Materials&) = delete;

  // A chain of display objects, one per name; "-" is one without a material.
  TKV_DObj* chain(std::initializer_list<const char*> list, std::uint32_t rendermode = 0x10) {
    TKV_DObj* first = nullptr;
    TKV_DObj** link = &first;
    for (const char* n : list) {
      TKV_DObj& d = dobjs.emplace_back();
      if (std::string(n) != "-") {
        TKV_MObj& m = mobjs.emplace_back();
        m.rendermode = rendermode;
        names.push_back(n);
        d.mobj = &m;
      }
      *link = &d;
      link = &d.next;
    }
    return first;
  }
  std::string name(const TKV_MObj* m) const {
    for (std::size_t i = 0; i < mobjs.size(); ++i) {
      if (&mobjs[i] == m) return names[i];
    }
    return "elsewhere";
  }
};

TEST(lb_JObjTreeSetRenderModeFlags, ChildrenThenSiblingsThenTheJointAndEachChainBackwards) {
  Materials mats;
  Tree t;
  TKV_JObj* root = t.add("root", nullptr);
  root->u.dobj = mats.chain({"r1", "-", "r2"});
  TKV_JObj* a = t.add("a", root);
  a->u.dobj = mats.chain({"a1"});
  TKV_JObj* grand = t.add("grand", a);
  grand->u.dobj = mats.chain({"g1"});
  // The unions of particle and spline joints hold no display objects; were
  // they read as chains, these materials would change.
  TKV_JObj* ptcl = t.add("ptcl", root, JOBJ_PTCL);
  ptcl->u.dobj = mats.chain({"p1"});
  TKV_JObj* spline = t.add("spline", root, JOBJ_SPLINE);
  spline->u.dobj = mats.chain({"s1"});
  TKV_JObj* b = t.add("b", root, JOBJ_INSTANCE);
  b->u.dobj = mats.chain({"b1", "b2"});
  t.add("empty", root);
  TKV_JObj* next = t.after("next", root);
  next->u.dobj = mats.chain({"n1"});

  lb_JObjTreeSetRenderModeFlags(root, 0x4000000);
  EXPECT_EQ(mats.calls, (Calls{"g1 0x4000000", "b2 0x4000000", "b1 0x4000000", "a1 0x4000000", "n1 0x4000000",
                               "r2 0x4000000", "r1 0x4000000"}));
  for (std::size_t i = 0; i < mats.mobjs.size(); ++i) {
    const bool skipped = mats.names[i] == "p1" || mats.names[i] == "s1";
    EXPECT_EQ(mats.mobjs[i].rendermode, skipped ? 0x10u : 0x4000010u) << mats.names[i];
  }
  mats.calls.clear();
  lb_JObjTreeSetRenderModeFlags(nullptr, 1);
  EXPECT_TRUE(mats.calls.empty());
}

TEST(lb_DObjChainSetRenderModeFlags, LastToFirstPassingOverObjectsWithoutAMaterial) {
  Materials mats;
  TKV_DObj* chain = mats.chain({"d1", "-", "d3", "d4"}, 0x1);
  lb_DObjChainSetRenderModeFlags(chain, 0x30);
  EXPECT_EQ(mats.calls, (Calls{"d4 0x30", "d3 0x30", "d1 0x30"}));
  for (const TKV_MObj& m : mats.mobjs) EXPECT_EQ(m.rendermode, 0x31u);
  // From the middle on: only that part of the chain.
  mats.calls.clear();
  lb_DObjChainSetRenderModeFlags(chain->next->next, 0x100);
  EXPECT_EQ(mats.calls, (Calls{"d4 0x100", "d3 0x100"}));
  mats.calls.clear();
  lb_DObjChainSetRenderModeFlags(nullptr, 0x100);
  EXPECT_TRUE(mats.calls.empty());
}

// --- Lights ---

struct Lights {
  static inline Lights* active = nullptr;
  std::deque<TKV_LObj> lobjs;
  std::deque<TKV_LightDesc> descs;
  Calls calls;
  // Loads that make no light (as an empty slot does under the lenient
  // switches): every one, or the one of this number.
  bool fail = false;
  int fail_at = -1;
  int loads = 0;

  Lights() {
    active = this;
    lb_00F9::TKV_LObjLoadDesc.fn = [](TKV_LightDesc* d) -> TKV_LObj* {
      active->calls.push_back("load " + active->desc_name(d));
      if (active->fail || active->loads++ == active->fail_at) return nullptr;
      return &active->lobjs.emplace_back();
    };
    lb_00F9::TKV_LObjAddAnimAll.fn = [](TKV_LObj* l, TKV_LightAnim* anim) {
      active->calls.push_back(
          fmt::format("add anim {} {:#x}", active->light_name(l), reinterpret_cast<std::uintptr_t>(anim)));
    };
  }
  ~Lights() {
    lb_00F9::TKV_LObjLoadDesc.fn = nullptr;
    lb_00F9::TKV_LObjAddAnimAll.fn = nullptr;
    active = nullptr;
  }
  Lights(const Lights&) = delete;
  Lights& operator=(const Lights&) = delete;

  TKV_LightDesc* desc() { return &descs.emplace_back(); }
  std::string desc_name(const TKV_LightDesc* d) const {
    for (std::size_t i = 0; i < descs.size(); ++i) {
      if (&descs[i] == d) return "d" + std::to_string(i);
    }
    return "elsewhere";
  }
  std::string light_name(const TKV_LObj* l) const {
    for (std::size_t i = 0; i < lobjs.size(); ++i) {
      if (&lobjs[i] == l) return "l" + std::to_string(i);
    }
    return l == nullptr ? "null" : "elsewhere";
  }
};

TKV_LightAnim* fake_anim(std::uintptr_t n) { return reinterpret_cast<TKV_LightAnim*>(n); }

TEST(lb_80011AC4, ChainsTheLightsAndAddsEachFirstAnimation) {
  Lights env;
  TKV_LightAnim* anims1[] = {fake_anim(0x100), fake_anim(0x200)};
  TKV_LightAnim* anims2[] = {nullptr};
  LightList e0{env.desc(), nullptr};
  LightList e1{env.desc(), anims1};
  LightList e2{env.desc(), anims2};
  LightList* list[] = {&e0, &e1, &e2, nullptr};
  TKV_LObj* first = lb_80011AC4(list);
  ASSERT_EQ(env.lobjs.size(), 3u);
  EXPECT_EQ(first, &env.lobjs[0]);
  EXPECT_EQ(env.lobjs[0].next, &env.lobjs[1]);
  EXPECT_EQ(env.lobjs[1].next, &env.lobjs[2]);
  EXPECT_EQ(env.lobjs[2].next, nullptr);
  EXPECT_EQ(env.calls, (Calls{"load d0", "load d1", "add anim l1 0x100", "load d2", "add anim l2 0x0"}));

  env.calls.clear();
  LightList* empty[] = {nullptr};
  EXPECT_EQ(lb_80011AC4(empty), nullptr);
  EXPECT_EQ(lb_80011AC4(nullptr), nullptr);
  EXPECT_TRUE(env.calls.empty());
}

TEST(lb_80011AC4, ALightThatWasNotMadeLeavesTheChainWhole) {
  Lights env;
  TKV_LightAnim* anims[] = {fake_anim(0x100)};
  LightList e0{env.desc(), nullptr};
  LightList e1{env.desc(), anims};
  LightList e2{env.desc(), nullptr};
  LightList* list[] = {&e0, &e1, &e2, nullptr};
  env.fail_at = 1;
  TKV_LObj* first = lb_80011AC4(list);
  ASSERT_EQ(env.lobjs.size(), 2u);
  EXPECT_EQ(first, &env.lobjs[0]);
  EXPECT_EQ(env.lobjs[0].next, &env.lobjs[1]);
  EXPECT_EQ(env.lobjs[1].next, nullptr);
  EXPECT_EQ(env.calls, (Calls{"load d0", "load d1", "add anim null 0x100", "load d2"}));
  env.fail = true;
  EXPECT_EQ(lb_80011AC4(list), nullptr);
}

// --- Cameras ---

struct CameraCase {
  const char* what;
  std::uint16_t type;
  std::vector<float> params;
  float scale;
  float want_aspect;            // perspective: the effective aspect
  float want_authored;          // perspective: the authored aspect
  std::vector<float> want_box;  // frustum or orthographic: top, bottom, left, right
};

TEST(lb_CreateCObjFromDesc, CorrectsTheAuthoredAspectOf118Only) {
  const float corrected = 1.2173333f;
  const CameraCase cases[] = {
      {"perspective at 1.18", PROJ_PERSPECTIVE, {45.0f, 1.18f}, 1.0f, corrected, corrected, {}},
      {"perspective at 1.18 in a widened view",
       PROJ_PERSPECTIVE,
       {45.0f, 1.18f},
       1.5f,
       1.5f * corrected,
       corrected,
       {}},
      {"perspective at 1.1799", PROJ_PERSPECTIVE, {45.0f, 1.1799f}, 1.0f, 1.1799f, 1.1799f, {}},
      {"perspective at 4/3", PROJ_PERSPECTIVE, {45.0f, 1.3333334f}, 1.0f, 1.3333334f, 1.3333334f, {}},
      {"perspective just above 1.18",
       PROJ_PERSPECTIVE,
       {45.0f, std::nextafter(1.18f, 2.0f)},
       1.0f,
       std::nextafter(1.18f, 2.0f),
       std::nextafter(1.18f, 2.0f),
       {}},
      {"orthographic with 1.18 where a perspective keeps its aspect",
       PROJ_ORTHO,
       {1.18f, 1.18f, -2, 2},
       1.0f,
       0,
       0,
       {1.18f, 1.18f, -2, 2}},
      {"frustum", PROJ_FRUSTUM, {1, -1, 1.18f, 2}, 1.0f, 0, 0, {1, -1, 1.18f, 2}},
  };
  for (const CameraCase& c : cases) {
    CObjEnv env;
    env.scale = c.scale;
    PointDescs points;
    TKV_CObjDesc d = camera_desc(points, c.type, {});
    float* tail[4] = {&d.frustum.top, &d.frustum.bottom, &d.frustum.left, &d.frustum.right};
    for (std::size_t i = 0; i < c.params.size(); ++i) *tail[i] = c.params[i];
    TKV_CObj* cobj = lb_CreateCObjFromDesc(&d);
    ASSERT_NE(cobj, nullptr) << c.what;
    EXPECT_EQ(cobj->projection_type, c.type) << c.what;
    if (c.type == PROJ_PERSPECTIVE) {
      EXPECT_EQ(TKV_CObjGetAspect(cobj), c.want_aspect) << c.what;
      EXPECT_EQ(cobj->view_authored_aspect, c.want_authored) << c.what;
      EXPECT_EQ(cobj->projection_param.perspective.fov, 45.0f) << c.what;
    } else {
      const auto& f = cobj->projection_param.frustum;
      EXPECT_EQ((std::vector<float>{f.top, f.bottom, f.left, f.right}), c.want_box) << c.what;
    }
  }
}

TEST(lb_CreateCObjFromDesc, KeepsTheScissorWithin640By480) {
  struct Case {
    Scissor given;
    Scissor want;
  };
  const Case cases[] = {
      {{0, 1024, 0, 768}, {0, 640, 0, 480}},        {{0, 640, 0, 480}, {0, 640, 0, 480}},
      {{0, 641, 0, 481}, {0, 640, 0, 480}},         {{10, 600, 20, 400}, {10, 600, 20, 400}},
      {{700, 800, 500, 600}, {700, 640, 500, 480}},  // edges left of right stay as they are
      {{0, 0xFFFF, 0, 0xFFFF}, {0, 640, 0, 480}},   {{0, 639, 0, 1000}, {0, 639, 0, 480}},
  };
  for (const Case& c : cases) {
    CObjEnv env;
    PointDescs points;
    TKV_CObjDesc d = camera_desc(points, PROJ_PERSPECTIVE, {45.0f, 1.3333334f});
    d.frustum.scissor = c.given;
    TKV_CObj* cobj = lb_CreateCObjFromDesc(&d);
    Scissor got{};
    TKV_CObjGetScissor(cobj, &got);
    EXPECT_EQ((std::vector<int>{got.left, got.right, got.top, got.bottom}),
              (std::vector<int>{c.want.left, c.want.right, c.want.top, c.want.bottom}))
        << c.given.right << " " << c.given.bottom;
  }
}

TEST(lb_CreateCObjFromDesc, NoDescriptionNoCamera) {
  CObjEnv env;
  EXPECT_EQ(lb_CreateCObjFromDesc(nullptr), nullptr);
}

TEST(TKV_CObjScissor, CopiesTheRectangleAndIgnoresAbsentOnes) {
  CObjEnv env;
  PointDescs points;
  TKV_CObjDesc d = camera_desc(points, PROJ_PERSPECTIVE, {45.0f, 1.0f}, 1, 2, 3, 4);
  TKV_CObj* cobj = TKV_CObjLoadDesc(&d);
  Scissor out{9, 9, 9, 9};
  TKV_CObjGetScissor(nullptr, &out);
  EXPECT_EQ(out.left, 9);
  TKV_CObjGetScissor(cobj, nullptr);
  TKV_CObjGetScissor(cobj, &out);
  EXPECT_EQ((std::vector<int>{out.left, out.right, out.top, out.bottom}), (std::vector<int>{1, 2, 3, 4}));
  const Scissor wide{5, 6000, 7, 8000};
  TKV_CObjSetScissor(nullptr, &wide);
  TKV_CObjSetScissor(cobj, nullptr);
  TKV_CObjGetScissor(cobj, &out);
  EXPECT_EQ(out.right, 2);
  TKV_CObjSetScissor(cobj, &wide);
  EXPECT_EQ(cobj->scissor.right, 6000);
  EXPECT_EQ(cobj->scissor.bottom, 8000);
}

}  // namespace
