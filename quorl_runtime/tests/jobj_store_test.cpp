// The joint store: collection, write-back and the tree operations on
// indices, on synthetic joints.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "quorl_runtime/src/jobj_store.hpp"
#include "quorl_runtime/tests/jobj_env.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::JObjEnv;
using quorl_runtime_test::link_children;
namespace js = quorl_runtime::jobj_store;
using js::Index;
using js::Link;

// Plain joints with stable addresses, found by name.
struct Joints {
  std::deque<TKV_JObj> all;
  std::map<std::string, TKV_JObj*> by_name;
  TKV_JObj* operator()(const std::string& name) {
    auto it = by_name.find(name);
    if (it != by_name.end()) return it->second;
    TKV_JObj* j = &all.emplace_back();
    by_name[name] = j;
    return j;
  }
};

// The names of the store's joints in index order.
std::vector<std::string> order(const js::JObjStore& s, Joints& j) {
  std::vector<std::string> out;
  for (TKV_JObj* p : s.joints) {
    for (auto& [name, q] : j.by_name) {
      if (q == p) out.push_back(name);
    }
  }
  return out;
}

Index at(const js::JObjStore& s, TKV_JObj* j) { return *js::index_of(s, j); }

TEST(JObjStoreBuild, CollectsTheWholeConnectedTreeWithTheSeedFirst) {
  Joints j;
  link_children(j("root"), {j("a"), j("b")});
  link_children(j("a"), {j("a1"), j("a2")});
  TKV_AObj aobj{};
  aobj.jobj = j("path");
  j("a2")->aobj = &aobj;
  // A joint reference (type 1) is followed, a reference of another type is not.
  TKV_RObj other{};
  other.flags = 0x20000000;
  other.u.jobj = j("not_followed");
  TKV_RObj target{};
  target.flags = 0x90000000;  // active, type 1
  target.u.jobj = j("target");
  target.next = &other;
  j("b")->robj = &target;

  js::JObjStore s = js::JObjStoreBuild(j("a2"));
  EXPECT_EQ(order(s, j), (std::vector<std::string>{"a2", "a", "path", "root", "a1", "b", "target"}));
  const js::Record& a2 = s.records[0];
  EXPECT_EQ(a2.parent, Link(1));
  EXPECT_EQ(a2.next, std::nullopt);
  ASSERT_TRUE(a2.anim.has_value());
  EXPECT_EQ(a2.anim->path, Link(2));
  const js::Record& a = s.records[1];
  EXPECT_EQ(a.child, Link(4));
  EXPECT_EQ(a.next, Link(5));
  EXPECT_EQ(s.records[4].next, Link(0));
  EXPECT_EQ(s.records[5].robjs, (std::vector<TKV_RObj*>{&target, &other}));
  EXPECT_FALSE(s.records[5].anim.has_value());
}

TEST(JObjStoreBuild, SeedsSkipNullsAndRepeats) {
  Joints j;
  link_children(j("p"), {j("c")});
  TKV_JObj* seeds[] = {nullptr, j("c"), j("c"), nullptr, j("lone"), j("c")};
  js::JObjStore s = js::JObjStoreBuild(seeds);
  EXPECT_EQ(order(s, j), (std::vector<std::string>{"c", "lone", "p"}));
  EXPECT_TRUE(js::JObjStoreBuild(std::span<TKV_JObj* const>()).joints.empty());
}

TEST(JObjStoreBuild, RecordsCopyTheJointsFields) {
  Joints j;
  TKV_JObj* a = j("a");
  a->flags = 0x1C0040;
  a->scale = {2.0f, 3.0f, 4.0f};
  a->translate = {5.0f, 6.0f, 7.0f};
  a->rotate = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int e = 0; e < 12; ++e) a->mtx[e] = static_cast<float>(e) * 0.5f;
  Vec scl{8.0f, 9.0f, 10.0f};
  a->scl = &scl;
  TKV_DObj d1{}, d2{};
  d1.next = &d2;
  a->u.dobj = &d1;
  TKV_JObj* spline = j("spline");
  spline->flags = JOBJ_SPLINE;
  spline->u.dobj = &d1;  // the word holds a spline: not a display list
  TKV_JObj* ptcl = j("ptcl");
  ptcl->flags = JOBJ_PTCL;
  ptcl->u.dobj = &d1;
  a->next = spline;
  spline->next = ptcl;

  js::JObjStore s = js::JObjStoreBuild(a);
  const js::Record& r = s.records[0];
  EXPECT_EQ(r.flags, 0x1C0040u);
  EXPECT_EQ(r.scale.y, 3.0f);
  EXPECT_EQ(r.translate.z, 7.0f);
  EXPECT_EQ(r.rotate.w, 0.4f);
  EXPECT_EQ(r.mtx[11], 5.5f);
  ASSERT_TRUE(r.world_scale.has_value());
  EXPECT_EQ(r.world_scale->z, 10.0f);
  EXPECT_EQ(r.dobjs, (std::vector<TKV_DObj*>{&d1, &d2}));
  EXPECT_FALSE(s.records[1].world_scale.has_value());
  EXPECT_TRUE(s.records[1].dobjs.empty());
  EXPECT_TRUE(s.records[2].dobjs.empty());
}

TEST(JObjStoreBuild, LookupsOfEverySizeFindEveryJoint) {
  for (int count : {5, 24, 25, 30, 256, 257, 300}) {
    Joints j;
    TKV_JObj* root = j("root");
    TKV_JObj* prev = nullptr;
    for (int i = 0; i < count; ++i) {
      TKV_JObj* c = j(fmt::format("c{}", i));
      c->parent = root;
      if (prev == nullptr) {
        root->child = c;
      } else {
        prev->next = c;
      }
      prev = c;
    }
    js::JObjStore s = js::JObjStoreBuild(root);
    ASSERT_EQ(s.joints.size(), static_cast<std::size_t>(count) + 1) << count;
    for (std::size_t i = 0; i < s.joints.size(); ++i) {
      const js::Record& r = s.records[i];
      TKV_JObj* p = s.joints[i];
      EXPECT_EQ(r.next ? s.joints[*r.next] : nullptr, p->next) << count << " " << i;
      EXPECT_EQ(r.parent ? s.joints[*r.parent] : nullptr, p->parent) << count << " " << i;
    }
  }
}

TEST(JObjStoreBuild, TableSlotsFollowTheAddressHash) {
  EXPECT_EQ(js::lookup_slot(0x10), 377u);
  EXPECT_EQ(js::lookup_slot(0x1000), 441u);
  EXPECT_EQ(js::lookup_slot(0x7f0012345670), 401u);
}

TEST(JObjStoreCommit, WritesLinksScalesAndListsBack) {
  JObjEnv env;
  TKV_JObj* p = env.joint("p");
  TKV_JObj* a = env.joint("a");
  TKV_JObj* b = env.joint("b");
  link_children(p, {a, b});
  a->scl = jobj::TKV_VecAlloc();
  a->scl->x = 4.0f;
  TKV_DObj d1{}, d2{}, d3{};
  b->u.dobj = &d1;
  TKV_RObj r1{}, r2{};
  b->robj = &r1;
  js::JObjStore s = js::JObjStoreBuild(p);
  Index ia = at(s, a), ib = at(s, b), ip = at(s, p);
  s.records[ia].world_scale.reset();
  s.records[ib].world_scale = Vec3{1.5f, 2.5f, 3.5f};
  s.records[ib].dobjs = {&d3, &d2};
  s.records[ib].robjs = {&r2, &r1};
  s.records[ib].flags = 0x103;
  s.records[ib].translate.x = 9.0f;
  s.records[ip].child = ib;
  s.records[ib].next = ia;
  s.records[ia].next.reset();
  js::JObjStoreCommit(s);
  EXPECT_TRUE(s.joints.empty());
  EXPECT_EQ(p->child, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(a->scl, nullptr);
  EXPECT_EQ(env.events, (std::vector<std::string>{"vec free 4"}));
  ASSERT_NE(b->scl, nullptr);
  EXPECT_EQ(b->scl->y, 2.5f);
  EXPECT_EQ(b->u.dobj, &d3);
  EXPECT_EQ(d3.next, &d2);
  EXPECT_EQ(d2.next, nullptr);
  EXPECT_EQ(b->robj, &r2);
  EXPECT_EQ(r2.next, &r1);
  EXPECT_EQ(r1.next, nullptr);
  EXPECT_EQ(b->flags, 0x103u);
  EXPECT_EQ(b->translate.x, 9.0f);

  // Written flags that name particles leave the word alone.
  js::JObjStore t = js::JObjStoreBuild(b);
  t.records[0].flags = JOBJ_PTCL;
  t.records[0].dobjs = {&d1};
  js::JObjStoreCommit(t);
  EXPECT_EQ(b->u.dobj, &d3);
  EXPECT_EQ(d1.next, nullptr);
}

TEST(JObjStoreCommit, ReleasesTheRemovedJointsInListOrderAfterWritingBack) {
  JObjEnv env;
  TKV_JObj* p = env.joint("p");
  TKV_JObj* a = env.joint("a");
  TKV_JObj* b = env.joint("b");
  link_children(p, {a, b});
  js::JObjStore s = js::JObjStoreBuild(p);
  js::TKV_JObjRemoveAll(s, at(s, a));
  EXPECT_EQ(s.release, (std::vector<Index>{at(s, a), at(s, b)}));
  js::JObjStoreCommit(s);
  EXPECT_EQ(p->child, nullptr);
  EXPECT_EQ(env.events, (std::vector<std::string>{"obj release a", "destroy a", "obj release b", "destroy b"}));
}

TEST(JObjGetPrev, FindsThePreviousSiblingOrStopsOnABrokenTree) {
  Joints j;
  link_children(j("p"), {j("a"), j("b"), j("c")});
  js::JObjStore s = js::JObjStoreBuild(j("p"));
  EXPECT_EQ(js::TKV_JObjGetPrev(s, at(s, j("a"))), std::nullopt);
  EXPECT_EQ(js::TKV_JObjGetPrev(s, at(s, j("c"))), Link(at(s, j("b"))));
  EXPECT_EQ(js::TKV_JObjGetPrev(s, at(s, j("p"))), std::nullopt);
  const char* broken = "can not find specified jobj. maybe jobj tree is broken.";
  // A joint missing from its parent's list, and a parent without children.
  s.records[at(s, j("b"))].next = at(s, j("c"));
  s.records[at(s, j("a"))].next = at(s, j("c"));
  EXPECT_EQ(panic_text([&] { js::TKV_JObjGetPrev(s, at(s, j("b"))); }), broken);
  s.records[at(s, j("p"))].child.reset();
  EXPECT_EQ(panic_text([&] { js::TKV_JObjGetPrev(s, at(s, j("c"))); }), broken);
}

TEST(JObjStoreRemove, OnIndices) {
  Joints j;
  link_children(j("p"), {j("a"), j("b"), j("c")});
  link_children(j("b"), {j("b1")});
  js::JObjStore s = js::JObjStoreBuild(j("b"));
  Index b = 0, b1 = at(s, j("b1")), a = at(s, j("a")), c = at(s, j("c")), p = at(s, j("p"));
  js::TKV_JObjRemove(s, b);
  EXPECT_EQ(s.records[a].next, Link(b1));
  EXPECT_EQ(s.records[b1].next, Link(c));
  EXPECT_EQ(s.records[b1].parent, Link(p));
  EXPECT_EQ(s.records[b].parent, std::nullopt);
  EXPECT_EQ(s.records[b].child, std::nullopt);
  EXPECT_EQ(s.records[b].next, std::nullopt);
  EXPECT_EQ(s.release, (std::vector<Index>{b}));
  // Third child: the first two stay.
  js::TKV_JObjRemoveAll(s, c);
  EXPECT_EQ(s.records[b1].next, std::nullopt);
  EXPECT_EQ(s.records[p].child, Link(a));
  EXPECT_EQ(s.release, (std::vector<Index>{b, c}));
}

// Summary bits: kind 1 = bit 18 -> 28, kind 2 = bit 19 -> 29, kind 4 = bit 20 -> 30.
TEST(JObjReparent, DetachingClearsSummaryBitsNoOtherChildSupplies) {
  Joints j;
  link_children(j("r"), {j("g"), j("y")});
  link_children(j("g"), {j("p")});
  link_children(j("p"), {j("x"), j("w")});
  j("x")->flags = 0x80000;  // own display objects of kind 2
  j("w")->flags = 0x40000;  // kind 1
  j("y")->flags = 0x80000;
  j("p")->flags = 0x30000000;
  j("g")->flags = 0x30000000;
  j("r")->flags = 0x30000000;
  js::JObjStore s = js::JObjStoreBuild(j("x"));
  js::TKV_JObjReparent(s, 0, std::nullopt);
  auto flags = [&](const char* n) { return s.records[at(s, j(n))].flags; };
  EXPECT_EQ(flags("p"), 0x10000000u);  // bit 28 still comes from w
  EXPECT_EQ(flags("g"), 0x10000000u);
  EXPECT_EQ(flags("r"), 0x30000000u);  // y supplies bit 29
  EXPECT_EQ(s.records[0].parent, std::nullopt);
  EXPECT_EQ(s.records[at(s, j("p"))].child, Link(at(s, j("w"))));
}

TEST(JObjReparent, AttachingSetsSummaryBitsUpToTheFirstAncestorThatHasThem) {
  Joints j;
  link_children(j("s"), {j("r")});
  link_children(j("r"), {j("g")});
  link_children(j("g"), {j("p")});
  link_children(j("p"), {j("first")});
  j("r")->flags = 0x20000000;
  j("x")->flags = 0x80000 | 0x40000000;  // own kind 2, and kind 4 below it
  j("x")->next = j("old_sibling");
  js::JObjStore s = js::JObjStoreBuild(std::vector<TKV_JObj*>{j("x"), j("p")});
  Index x = 0, p = at(s, j("p"));
  js::TKV_JObjReparent(s, x, p);
  auto flags = [&](const char* n) { return s.records[at(s, j(n))].flags; };
  EXPECT_EQ(flags("p"), 0x60000000u);
  EXPECT_EQ(flags("g"), 0x60000000u);
  EXPECT_EQ(flags("r"), 0x60000000u);  // lacked bit 30: takes it and goes on
  EXPECT_EQ(flags("s"), 0x60000000u);
  // Appended as the last child; its old next link is gone.
  EXPECT_EQ(s.records[at(s, j("first"))].next, Link(x));
  EXPECT_EQ(s.records[x].next, std::nullopt);
  EXPECT_EQ(s.records[x].parent, Link(p));

  // The walk stops at the first ancestor that already has every bit.
  Joints k;
  link_children(k("s"), {k("r")});
  link_children(k("r"), {k("p")});
  k("r")->flags = 0x20000000;
  k("x")->flags = 0x80000;
  js::JObjStore t = js::JObjStoreBuild(std::vector<TKV_JObj*>{k("x"), k("p")});
  js::TKV_JObjReparent(t, 0, at(t, k("p")));
  EXPECT_EQ(t.records[at(t, k("p"))].flags, 0x20000000u);
  EXPECT_EQ(t.records[at(t, k("s"))].flags, 0u);
}

TEST(JObjReparent, BrokenTreesAndInstanceParentsStop) {
  {
    Joints j;
    link_children(j("p"), {j("a"), j("b")});
    js::JObjStore s = js::JObjStoreBuild(j("p"));
    s.records[at(s, j("a"))].next.reset();  // b is not in p's list
    EXPECT_EQ(panic_text([&] { js::TKV_JObjReparent(s, at(s, j("b")), std::nullopt); }), "TKV_JObjReparent: prev");
  }
  {
    Joints j;
    link_children(j("n"), {j("a"), j("b")});
    js::JObjStore s = js::JObjStoreBuild(j("n"));
    s.records[at(s, j("b"))].parent.reset();  // b is in n's list but has no parent
    EXPECT_EQ(panic_text([&] { js::TKV_JObjReparent(s, at(s, j("b")), at(s, j("n"))); }),
              "assertion failed: last != child");
  }
  {
    Joints j;
    j("n")->flags = JOBJ_INSTANCE;
    j("n")->child = j("referenced");
    js::JObjStore s = js::JObjStoreBuild(std::vector<TKV_JObj*>{j("x"), j("n")});
    EXPECT_EQ(panic_text([&] { js::TKV_JObjReparent(s, 0, at(s, j("n"))); }),
              "assertion failed: !(parent->flags & JOBJ_INSTANCE)");
    // An instance joint without a child takes one.
    js::JObjStore t = js::JObjStoreBuild(std::vector<TKV_JObj*>{j("x"), j("m")});
    t.records[1].flags = JOBJ_INSTANCE;
    js::TKV_JObjReparent(t, 0, Link(1));
    EXPECT_EQ(t.records[1].child, Link(0));
  }
}

TEST(JObjStoreFlags, SetClearAndDirtyFollowThePointerRules) {
  Joints j;
  link_children(j("root"), {j("inst"), j("indep")});
  j("inst")->flags = JOBJ_INSTANCE;
  j("inst")->child = j("ref");
  link_children(j("indep"), {j("under")});
  j("indep")->flags = JOBJ_MTX_INDEP_PARENT;
  js::JObjStore s = js::JObjStoreBuild(j("root"));
  auto flags = [&](const char* n) { return s.records[at(s, j(n))].flags; };
  js::TKV_JObjSetFlagsAll(s, 0, JOBJ_HIDDEN);
  EXPECT_NE(flags("inst") & JOBJ_HIDDEN, 0u);
  EXPECT_EQ(flags("ref") & JOBJ_HIDDEN, 0u);
  EXPECT_NE(flags("under") & JOBJ_HIDDEN, 0u);
  js::TKV_JObjClearFlagsAll(s, 0, JOBJ_HIDDEN);
  EXPECT_EQ(flags("under") & JOBJ_HIDDEN, 0u);
  js::TKV_JObjSetMtxDirtySub(s, 0);
  EXPECT_NE(flags("root") & JOBJ_MTX_DIRTY, 0u);
  EXPECT_NE(flags("inst") & JOBJ_MTX_DIRTY, 0u);
  EXPECT_EQ(flags("ref") & JOBJ_MTX_DIRTY, 0u);
  EXPECT_EQ(flags("indep") & JOBJ_MTX_DIRTY, 0u);
  EXPECT_EQ(flags("under") & JOBJ_MTX_DIRTY, 0u);
  // Setting the classical-scale bit on a clean joint marks its subtree first.
  js::JObjStore t = js::JObjStoreBuild(j("indep"));
  js::TKV_JObjSetFlagsAll(t, 0, JOBJ_CLASSICAL_SCALE);
  EXPECT_EQ(t.records[at(t, j("under"))].flags, JOBJ_CLASSICAL_SCALE | JOBJ_MTX_DIRTY);
}

}  // namespace
