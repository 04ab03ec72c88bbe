// Joints: the class, reference counting and release, and the pointer-level
// tree edits and flag changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/tests/jobj_env.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::JObjEnv;
using quorl_runtime_test::link_children;
using Events = std::vector<std::string>;
namespace gen = quorl_types::gen;

std::string str(const std::uint8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(JObjClass, FirstAllocationSetsUpTheBuiltInClass) {
  JObjEnv env;
  TKV_JObj* j = env.joint("j");
  const auto& head = tkvJObj.parent.head;
  EXPECT_EQ(head.flags & 1, 1u);
  EXPECT_EQ(str(head.library_name), "syspelquin_base_library");
  EXPECT_EQ(str(head.class_name), "tkv_jobj");
  EXPECT_EQ(head.info_size, static_cast<std::int16_t>(sizeof(TKV_JObjInfo)));
  EXPECT_EQ(head.obj_size, static_cast<std::int16_t>(sizeof(TKV_JObj)));
  EXPECT_EQ(head.parent, &env.obj_class);
  // alloc and destroy are the base class's; init, release and amnesia the joint's.
  EXPECT_EQ(tkvJObj.parent.alloc, env.obj_class.alloc);
  EXPECT_EQ(tkvJObj.parent.destroy, env.obj_class.destroy);
  EXPECT_EQ(tkvJObj.parent.init, reinterpret_cast<void*>(&JObjInit));
  EXPECT_EQ(tkvJObj.parent.release, reinterpret_cast<void*>(&JObjRelease));
  EXPECT_EQ(tkvJObj.parent.amnesia, reinterpret_cast<void*>(&JObjAmnesia));
  EXPECT_EQ(tkvJObj.release_child, &JObjReleaseChild);
  EXPECT_NE(tkvJObj.load, nullptr);
  EXPECT_NE(tkvJObj.make_mtx, nullptr);
  EXPECT_NE(tkvJObj.make_pmtx, nullptr);
  EXPECT_NE(tkvJObj.disp, nullptr);
  // A new joint: dirty matrix and nothing else, unit scale, of the built-in class.
  EXPECT_EQ(j->flags, 0x40u);
  EXPECT_EQ(j->scale.x, 1.0f);
  EXPECT_EQ(j->scale.y, 1.0f);
  EXPECT_EQ(j->scale.z, 1.0f);
  EXPECT_EQ(j->object.parent.class_info, &tkvJObj.parent);
  EXPECT_EQ(j->object.ref_count, 0);
}

TEST(JObjClass, FailedParentInitGivesNoJoint) {
  JObjEnv env;
  env.init_result = -1;
  EXPECT_EQ(panic_text([&] { env.joint("j"); }), "assertion failed: !jobj.is_null()");
  // The half-made joint went back to its class.
  EXPECT_TRUE(env.live.empty());
}

TEST(JObjClass, DefaultClassMustDeriveFromTheJointClass) {
  JObjEnv env;
  env.joint("first");  // sets up the built-in class
  TKV_JObjInfo derived{};
  JObjEnv::init_class_info(&derived.parent, &tkvJObj.parent, "test_library", "test_jobj", sizeof(TKV_JObjInfo),
                           sizeof(TKV_JObj));
  TKV_JObjSetDefaultClass(&derived);
  TKV_JObj* a = env.joint("a");
  EXPECT_EQ(a->object.parent.class_info, &derived.parent);
  EXPECT_EQ(a->flags, 0x40u);  // the inherited init
  TKV_JObjSetDefaultClass(nullptr);
  EXPECT_EQ(env.joint("b")->object.parent.class_info, &tkvJObj.parent);

  gen::_TKV_ClassInfo other{};
  JObjEnv::init_class_info(&other, &env.obj_class, "test_library", "not_a_jobj", sizeof(TKV_JObjInfo),
                           sizeof(TKV_JObj));
  EXPECT_EQ(panic_text([&] { TKV_JObjSetDefaultClass(reinterpret_cast<TKV_JObjInfo*>(&other)); }),
            "assertion failed: tkvIsDescendantOf(info, &tkvJObj) != 0");
  EXPECT_EQ(TKV_JObjLib.default_class, nullptr);
}

TEST(JObjUnref, ReferenceCountsDecideWhatIsReleased) {
  struct Case {
    const char* name;
    std::uint16_t ref_count, individual;
    bool joint_destroyed, child_destroyed;
    std::uint16_t ref_count_after, individual_after;
  } cases[] = {
      {"two references: one less", 2, 0, false, false, 1, 0},
      {"last reference: released and destroyed", 0, 0, true, true, 0, 0},
      {"not counted: released and destroyed", 0xFFFF, 0, true, true, 0, 0},
      {"held individually: children go", 0, 1, false, true, 0xFFFF, 1},
  };
  for (const Case& c : cases) {
    JObjEnv env;
    TKV_JObj* j = env.joint("j");
    TKV_JObj* child = env.joint("child");
    link_children(j, {child});
    j->object.ref_count = c.ref_count;
    j->object.ref_count_individual = c.individual;
    TKV_JObjUnref(j);
    EXPECT_EQ(!env.alive(j), c.joint_destroyed) << c.name;
    EXPECT_EQ(!env.alive(child), c.child_destroyed) << c.name;
    if (!c.joint_destroyed) {
      EXPECT_EQ(j->object.ref_count, c.ref_count_after) << c.name;
      EXPECT_EQ(j->object.ref_count_individual, c.individual_after) << c.name;
      EXPECT_EQ(j->child, c.child_destroyed ? nullptr : child) << c.name;
    }
  }
  JObjEnv env;
  TKV_JObjUnref(nullptr);
  EXPECT_TRUE(env.events.empty());
}

TEST(JObjUnrefThis, OnlyTheLastIndividualReferenceOfAnUncountedJointDestroys) {
  struct Case {
    const char* name;
    std::uint16_t ref_count, individual;
    bool destroyed;
    std::uint16_t individual_after;
  } cases[] = {
      {"last individual, not counted", 0xFFFF, 1, true, 0},
      {"last individual, counted", 0, 1, false, 0},
      {"two individual", 0xFFFF, 2, false, 1},
      {"none individual, not counted", 0xFFFF, 0, true, 0},
  };
  for (const Case& c : cases) {
    JObjEnv env;
    TKV_JObj* j = env.joint("j");
    j->object.ref_count = c.ref_count;
    j->object.ref_count_individual = c.individual;
    TKV_JObjUnrefThis(j);
    EXPECT_EQ(!env.alive(j), c.destroyed) << c.name;
    if (!c.destroyed) EXPECT_EQ(j->object.ref_count_individual, c.individual_after) << c.name;
  }
}

TEST(JObjRelease, ReleasesEverythingTheJointHoldsInOrder) {
  JObjEnv env;
  TKV_JObj* parent = env.joint("parent");
  TKV_JObj* j = env.joint("j");
  TKV_JObj* sibling = env.joint("sibling");
  TKV_JObj* child = env.joint("child");
  link_children(parent, {j, sibling});
  link_children(j, {child});
  TKV_DObj dobj{};
  TKV_RObj robj{};
  TKV_AObj aobj{};
  env.names[&dobj] = "d";
  env.names[&robj] = "r";
  env.names[&aobj] = "a";
  j->u.dobj = &dobj;
  j->robj = &robj;
  j->aobj = &aobj;
  j->scl = jobj::TKV_VecAlloc();
  j->scl->x = 3.0f;
  std::array<float, 4> envelope[3] = {{7.0f}};
  j->envelopemtx = envelope;
  j->id = 0x80001234;
  env.ids[0x80001234] = j;

  TKV_JObjUnref(j);
  EXPECT_EQ(env.events, (Events{"obj release child", "destroy child", "dobj remove d", "robj remove r", "aobj remove a",
                                "id remove 0x80001234", "vec free 3", "mtx free 7", "obj release j", "destroy j"}));
  // Detached from its parent, which keeps its other child.
  EXPECT_EQ(parent->child, sibling);
  EXPECT_EQ(sibling->next, nullptr);
  EXPECT_TRUE(env.alive(sibling));
}

TEST(JObjRelease, KeepsAnIdEntryOfAnotherObjectAndSkipsSplineAndParticleWords) {
  JObjEnv env;
  TKV_JObj* j = env.joint("j");
  int other = 0;
  j->id = 0x80005678;
  env.ids[0x80005678] = &other;
  TKV_DObj not_dobj{};
  j->flags |= JOBJ_SPLINE;
  j->u.dobj = &not_dobj;
  TKV_JObjUnref(j);
  EXPECT_EQ(env.events, (Events{"obj release j", "destroy j"}));
  EXPECT_EQ(env.ids.count(0x80005678), 1u);
}

TEST(JObjRelease, InstanceJointDropsItsReferenceToTheReferencedTree) {
  JObjEnv env;
  TKV_JObj* instance = env.joint("instance");
  TKV_JObj* shared = env.joint("shared");
  instance->flags |= JOBJ_INSTANCE;
  instance->child = shared;
  shared->object.ref_count = 1;  // the tree's owner holds it too
  TKV_JObjUnref(instance);
  EXPECT_FALSE(env.alive(instance));
  ASSERT_TRUE(env.alive(shared));
  EXPECT_EQ(shared->object.ref_count, 0);
}

TEST(JObjRelease, ReleasingARootReleasesTheWholeTree) {
  JObjEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* a = env.joint("a");
  TKV_JObj* b = env.joint("b");
  TKV_JObj* a1 = env.joint("a1");
  link_children(root, {a, b});
  link_children(a, {a1});
  TKV_JObjUnref(root);
  EXPECT_EQ(env.events, (Events{"obj release a1", "destroy a1", "obj release a", "destroy a", "obj release b",
                                "destroy b", "obj release root", "destroy root"}));
  EXPECT_TRUE(env.live.empty());
}

TEST(JObjClassStops, MissingOperationsStopWithTheirNames) {
  struct Case {
    const char* name;
    void (*break_it)(JObjEnv& env);
    void (*act)(JObjEnv& env, TKV_JObj* j);
    const char* text;
  } cases[] = {
      {"release_child", [](JObjEnv&) { tkvJObj.release_child = nullptr; },
       [](JObjEnv&, TKV_JObj* j) { TKV_JObjUnref(j); }, "release_child"},
      {"individual release_child", [](JObjEnv&) { tkvJObj.release_child = nullptr; },
       [](JObjEnv&, TKV_JObj* j) {
         j->object.ref_count_individual = 1;
         TKV_JObjUnref(j);
       },
       "release_child"},
      {"release", [](JObjEnv&) { tkvJObj.parent.release = nullptr; }, [](JObjEnv&, TKV_JObj* j) { TKV_JObjUnref(j); },
       "tkvDelete: release"},
      {"destroy", [](JObjEnv&) { tkvJObj.parent.destroy = nullptr; }, [](JObjEnv&, TKV_JObj* j) { TKV_JObjUnref(j); },
       "tkvDelete: destroy"},
      {"parent release", [](JObjEnv& env) { env.obj_class.release = nullptr; },
       [](JObjEnv&, TKV_JObj* j) { TKV_JObjUnref(j); }, "parent release"},
      {"parent init", [](JObjEnv& env) { env.obj_class.init = nullptr; },
       [](JObjEnv&, TKV_JObj* j) { JObjInit(&j->object.parent); }, "parent init"},
      {"parent amnesia", [](JObjEnv& env) { env.obj_class.amnesia = nullptr; },
       [](JObjEnv&, TKV_JObj*) { JObjAmnesia(&tkvJObj.parent); }, "parent amnesia"},
  };
  for (const Case& c : cases) {
    JObjEnv env;
    TKV_JObj* j = env.joint("j");
    c.break_it(env);
    EXPECT_EQ(panic_text([&] { c.act(env, j); }), c.text) << c.name;
  }
}

TEST(JObjCurrent, HoldsOneReferenceAndIsForgottenByAmnesia) {
  JObjEnv env;
  TKV_JObj* a = env.joint("a");
  TKV_JObj* b = env.joint("b");
  TKV_JObjSetCurrent(a);
  EXPECT_EQ(a->object.ref_count, 1);
  TKV_JObjSetCurrent(a);  // the same joint again keeps one reference
  EXPECT_EQ(a->object.ref_count, 1);
  TKV_JObjSetCurrent(b);
  EXPECT_EQ(a->object.ref_count, 0);
  EXPECT_EQ(b->object.ref_count, 1);
  EXPECT_EQ(TKV_JObjLib.current, b);

  TKV_JObjInfo derived{};
  JObjEnv::init_class_info(&derived.parent, &tkvJObj.parent, "test_library", "test_jobj", sizeof(TKV_JObjInfo),
                           sizeof(TKV_JObj));
  TKV_JObjSetDefaultClass(&derived);
  // Amnesia of the derived class forgets the default only.
  JObjAmnesia(&derived.parent);
  EXPECT_EQ(TKV_JObjLib.default_class, nullptr);
  EXPECT_EQ(TKV_JObjLib.current, b);
  // Amnesia of the built-in class forgets the current joint without releasing it.
  env.events.clear();
  JObjAmnesia(&tkvJObj.parent);
  EXPECT_EQ(TKV_JObjLib.current, nullptr);
  EXPECT_EQ(b->object.ref_count, 1);
  EXPECT_EQ(env.events, (Events{"obj amnesia tkv_jobj"}));
}

TEST(JObjCurrent, CountsThatWouldReachTheirLimitStop) {
  JObjEnv env;
  TKV_JObj* j = env.joint("j");
  j->object.ref_count = 0xFFFE;
  EXPECT_EQ(panic_text([&] { TKV_JObjSetCurrent(j); }), "assertion failed: ref_count != TKV_OBJ_NOREF");
  TKV_JObj* k = env.joint("k");
  k->object.ref_count_individual = 0xFFFF;
  EXPECT_EQ(panic_text([&] { TKV_JObjUnref(k); }), "assertion failed: ref_count_individual != 0");
}

TEST(JObjRemove, TheSingleChildTakesTheRemovedJointsPlace) {
  JObjEnv env;
  TKV_JObj* p = env.joint("p");
  TKV_JObj* a = env.joint("a");
  TKV_JObj* b = env.joint("b");
  TKV_JObj* c = env.joint("c");
  TKV_JObj* d = env.joint("d");
  TKV_JObj* c1 = env.joint("c1");
  link_children(p, {a, b, d});
  link_children(b, {c});
  link_children(c, {c1});
  TKV_JObjRemove(b);
  EXPECT_EQ(p->child, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, d);
  EXPECT_EQ(c->parent, p);
  EXPECT_EQ(c->child, c1);  // the child keeps its subtree
  EXPECT_EQ(env.events, (Events{"obj release b", "destroy b"}));

  // Removing a first child without children: its next sibling becomes first.
  TKV_JObjRemove(a);
  EXPECT_EQ(p->child, c);
  EXPECT_EQ(c->next, d);
  // Removing a root with one child leaves the child a root, before the
  // removed root's next sibling.
  TKV_JObj* r = env.joint("r");
  TKV_JObj* s = env.joint("s");
  TKV_JObj* r2 = env.joint("r2");
  link_children(r, {s});
  r->next = r2;
  TKV_JObjRemove(r);
  EXPECT_EQ(s->parent, nullptr);
  EXPECT_EQ(s->next, r2);
  EXPECT_FALSE(env.alive(r));
  TKV_JObjRemove(nullptr);
}

TEST(JObjRemove, AJointWithTwoChildrenStops) {
  JObjEnv env;
  TKV_JObj* p = env.joint("p");
  TKV_JObj* j = env.joint("j");
  link_children(p, {j});
  link_children(j, {env.joint("x"), env.joint("y")});
  EXPECT_EQ(panic_text([&] { TKV_JObjRemove(j); }), "TKV_JObjRemove: child->next == NULL");
  EXPECT_TRUE(env.alive(j));
  EXPECT_EQ(p->child, j);
}

TEST(JObjRemoveAll, RemovesTheJointAndTheSiblingsAfterIt) {
  struct Case {
    int first;
    std::vector<int> left;
  } cases[] = {{0, {}}, {2, {0, 1}}, {3, {0, 1, 2}}};
  for (const Case& c : cases) {
    JObjEnv env;
    TKV_JObj* p = env.joint("p");
    std::vector<TKV_JObj*> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(env.joint(fmt::format("k{}", i)));
    link_children(p, {kids[0], kids[1], kids[2], kids[3]});
    TKV_JObj* grandchild = env.joint("g");
    link_children(kids[3], {grandchild});
    TKV_JObjRemoveAll(kids[c.first]);
    std::vector<int> left;
    for (TKV_JObj* k = p->child; k != nullptr; k = k->next) {
      left.push_back(static_cast<int>(std::find(kids.begin(), kids.end(), k) - kids.begin()));
    }
    EXPECT_EQ(left, c.left) << c.first;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(env.alive(kids[i]), i < c.first) << c.first << " " << i;
    // Children go with their removed parent.
    EXPECT_FALSE(env.alive(grandchild)) << c.first;
  }
}

TEST(JObjFlags, SetAndClearAllStopBelowInstanceJoints) {
  JObjEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* instance = env.joint("instance");
  TKV_JObj* leaf = env.joint("leaf");
  TKV_JObj* referenced = env.joint("referenced");
  TKV_JObj* below = env.joint("below");
  link_children(root, {instance, leaf});
  instance->flags |= JOBJ_INSTANCE;
  instance->child = referenced;
  link_children(referenced, {below});
  TKV_JObjSetFlagsAll(root, JOBJ_HIDDEN);
  for (TKV_JObj* j : {root, instance, leaf}) EXPECT_NE(j->flags & JOBJ_HIDDEN, 0u) << env.name(j);
  for (TKV_JObj* j : {referenced, below}) EXPECT_EQ(j->flags & JOBJ_HIDDEN, 0u) << env.name(j);
  referenced->flags |= JOBJ_HIDDEN;
  TKV_JObjClearFlagsAll(root, JOBJ_HIDDEN);
  for (TKV_JObj* j : {root, instance, leaf}) EXPECT_EQ(j->flags & JOBJ_HIDDEN, 0u) << env.name(j);
  EXPECT_NE(referenced->flags & JOBJ_HIDDEN, 0u);
  // Clearing the instance bit itself lets the walk go on below.
  TKV_JObjClearFlagsAll(instance, JOBJ_INSTANCE | JOBJ_HIDDEN);
  EXPECT_EQ(referenced->flags & JOBJ_HIDDEN, 0u);
  TKV_JObjSetFlagsAll(nullptr, 1);
  TKV_JObjClearFlagsAll(nullptr, 1);
  TKV_JObjSetFlags(nullptr, 1);
  TKV_JObjClearFlags(nullptr, 1);
}

TEST(JObjFlags, ChangingTheClassicalScaleBitOfACleanJointMarksItsSubtreeDirty) {
  struct Case {
    const char* name;
    bool set;
    std::uint32_t flags, mask;
    bool marks;
  } cases[] = {
      {"set it on a clean joint", true, 0, JOBJ_CLASSICAL_SCALE, true},
      {"set it again", true, JOBJ_CLASSICAL_SCALE, JOBJ_CLASSICAL_SCALE, false},
      {"set it on a dirty joint", true, JOBJ_MTX_DIRTY, JOBJ_CLASSICAL_SCALE, false},
      {"set it on a user-matrix joint", true, JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX, JOBJ_CLASSICAL_SCALE, true},
      {"set another bit", true, 0, JOBJ_HIDDEN, false},
      {"clear it", false, JOBJ_CLASSICAL_SCALE, JOBJ_CLASSICAL_SCALE, false},
      // The test compares the mask with the flags whether setting or clearing.
      {"clear another bit while it is set", false, JOBJ_CLASSICAL_SCALE, JOBJ_HIDDEN, true},
      {"clear it while it is clear", false, 0, JOBJ_CLASSICAL_SCALE, true},
  };
  for (const Case& c : cases) {
    JObjEnv env;
    TKV_JObj* j = env.joint("j");
    TKV_JObj* child = env.joint("child");
    link_children(j, {child});
    j->flags = c.flags;
    child->flags = 0;
    if (c.set) {
      TKV_JObjSetFlags(j, c.mask);
    } else {
      TKV_JObjClearFlags(j, c.mask);
    }
    EXPECT_EQ((child->flags & JOBJ_MTX_DIRTY) != 0, c.marks) << c.name;
    std::uint32_t want = c.set ? (c.flags | c.mask) : (c.flags & ~c.mask);
    if (c.marks) want |= JOBJ_MTX_DIRTY;
    EXPECT_EQ(j->flags, want) << c.name;
  }
}

TEST(JObjSetMtxDirtySub, SkipsIndependentAndAlreadyDirtyChildren) {
  JObjEnv env;
  TKV_JObj* root = env.joint("root");
  TKV_JObj* plain = env.joint("plain");
  TKV_JObj* indep = env.joint("indep");
  TKV_JObj* dirty = env.joint("dirty");
  TKV_JObj* user = env.joint("user");
  TKV_JObj* under_plain = env.joint("under_plain");
  TKV_JObj* under_indep = env.joint("under_indep");
  TKV_JObj* under_dirty = env.joint("under_dirty");
  TKV_JObj* under_user = env.joint("under_user");
  link_children(root, {plain, indep, dirty, user});
  link_children(plain, {under_plain});
  link_children(indep, {under_indep});
  link_children(dirty, {under_dirty});
  link_children(user, {under_user});
  for (TKV_JObj* j : {root, plain, under_plain, under_indep, under_dirty, under_user}) j->flags = 0;
  indep->flags = JOBJ_MTX_INDEP_PARENT;
  dirty->flags = JOBJ_MTX_DIRTY;
  user->flags = JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX;  // dirty counts as clean here
  TKV_JObjSetMtxDirtySub(root);
  auto is_dirty = [](TKV_JObj* j) { return (j->flags & JOBJ_MTX_DIRTY) != 0; };
  EXPECT_TRUE(is_dirty(root));
  EXPECT_TRUE(is_dirty(plain));
  EXPECT_TRUE(is_dirty(under_plain));
  EXPECT_FALSE(is_dirty(indep));
  EXPECT_FALSE(is_dirty(under_indep));
  EXPECT_FALSE(is_dirty(under_dirty));  // not descended into
  EXPECT_TRUE(is_dirty(under_user));

  // An instance joint is marked, its referenced tree is not.
  TKV_JObj* instance = env.joint("instance");
  TKV_JObj* referenced = env.joint("referenced");
  instance->flags = JOBJ_INSTANCE;
  referenced->flags = 0;
  instance->child = referenced;
  TKV_JObjSetMtxDirtySub(instance);
  EXPECT_TRUE(is_dirty(instance));
  EXPECT_FALSE(is_dirty(referenced));
  TKV_JObjSetMtxDirtySub(nullptr);
}

}  // namespace
