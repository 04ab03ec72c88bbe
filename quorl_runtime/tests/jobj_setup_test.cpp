// TKV_JObjSetupMatrix against the update on a store of the whole tree: the
// same tree twice, every joint kind in it, set up joint by joint in several
// orders; both copies end with the same matrices, flags, transforms and
// accumulated scales to the bit, their scale blocks taken in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "quorl_runtime/src/jobj_store.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/robj.hpp"
#include "quorl_runtime/tests/jobj_env.hpp"

namespace {

using quorl_runtime_test::JObjEnv;

// Scale blocks numbered in the order they are taken.
std::map<const Vec*, int>& vec_order() {
  static std::map<const Vec*, int> order;
  return order;
}

struct Tree {
  std::vector<TKV_JObj*> joints;  // tree order: parents before children
  std::map<std::string, TKV_JObj*> by_name;
  std::deque<TKV_RObj> robjs;
  std::deque<TKV_AObj> aobjs;
  std::deque<TKV_Rvalue> rvalues;

  TKV_JObj* add(JObjEnv& env, const std::string& name, TKV_JObj* parent, std::uint32_t flags, Vec3 translate,
                Vec3 rotate = {}, Vec3 scale = {1, 1, 1}) {
    TKV_JObj* j = env.joint(name);
    j->flags = flags | JOBJ_MTX_DIRTY;
    j->translate = translate;
    j->rotate = Quaternion{rotate.x, rotate.y, rotate.z, 0.0f};
    j->scale = scale;
    if (parent != nullptr) {
      std::vector<TKV_JObj*> children;
      for (TKV_JObj* c = parent->child; c != nullptr; c = c->next) children.push_back(c);
      children.push_back(j);
      TKV_JObj* prev = nullptr;
      for (TKV_JObj* c : children) {
        c->parent = parent;
        c->next = nullptr;
        (prev == nullptr ? parent->child : prev->next) = c;
        prev = c;
      }
    }
    joints.push_back(j);
    by_name[name] = j;
    return j;
  }
  void ref(TKV_JObj* on, std::uint32_t flags, TKV_JObj* target) {
    TKV_RObj& r = robjs.emplace_back();
    r.flags = flags;
    r.u.jobj = target;
    append(on, &r);
  }
  // An expression setting translation x to half the source's translation x:
  // it marks the joint's subtree dirty as it runs.
  void expression(TKV_JObj* on, TKV_JObj* source) {
    TKV_Rvalue& rv = rvalues.emplace_back();
    rv.flags = 0x10;  // translation x
    rv.jobj = source;
    TKV_RObj& r = robjs.emplace_back();
    r.flags = ROBJ_ACTIVE_BIT | ROBJ_TYPE_EXP | 5;  // the translation x track
    r.u.expr = reinterpret_cast<std::uintptr_t>(+[](float* args) { return args[0] * 0.5f; });
    r.u1.rvalue = &rv;
    r.nb_args = -1;
    append(on, &r);
  }
  void hint(TKV_JObj* on, float length) {
    TKV_RObj& r = robjs.emplace_back();
    r.flags = ROBJ_ACTIVE_BIT | ROBJ_TYPE_IKHINT;
    r.u.bone_length = length;
    append(on, &r);
  }
  void append(TKV_JObj* on, TKV_RObj* r) {
    TKV_RObj** at = &on->robj;
    while (*at != nullptr) at = &(*at)->next;
    *at = r;
  }

  Tree() = default;

  // Plain joints in every form (classical scale, quaternion, scale
  // compensation), a two-joint chain with its effector, target and pole,
  // a user-defined matrix, a path joint, and position, direction, up and
  // orientation constraints and an expression, each with plain joints
  // below, one of them on its own child.
  explicit Tree(JObjEnv& env) {
    const std::uint32_t ik1 = 1u << JOBJ_TYPE_SHIFT, ik2 = 2u << JOBJ_TYPE_SHIFT, effector = 3u << JOBJ_TYPE_SHIFT;
    TKV_JObj* root = add(env, "root", nullptr, 0, {1, 2, 3}, {0.1f, 0.2f, 0.3f}, {1, 2, 1});
    TKV_JObj* a = add(env, "a", root, JOBJ_CLASSICAL_SCALE, {0.5f, 0, 0}, {0, 0.7f, 0}, {3, 1, 0.5f});
    TKV_JObj* a1 = add(env, "a1", a, JOBJ_USE_QUATERNION, {0, 1, 0});
    a1->rotate = Quaternion{0.1f, 0.2f, 0.3f, 0.927362f};
    TKV_JObj* a2 = add(env, "a2", a, JOBJ_MTX_SCALE_COMPENSATE, {1, 1, 1}, {0.4f, 0, -0.2f}, {0.5f, 2, 1});
    TKV_JObj* a21 = add(env, "a21", a2, 0, {0, 0, 2}, {0.3f, 0.3f, 0.3f});
    TKV_JObj* a211 = add(env, "a211", a21, 0, {1, 0, 0}, {}, {1.5f, 1.5f, 1.5f});
    TKV_JObj* target = add(env, "target", root, 0, {5, 0, 0});
    TKV_JObj* pole = add(env, "pole", root, 0, {0, 1, 0});
    TKV_JObj* k0 = add(env, "ik0", root, ik1, {0, 0, 0});
    TKV_JObj* k1 = add(env, "ik1", k0, ik2, {3, 0, 0});
    TKV_JObj* eff = add(env, "effector", k1, effector, {4, 0, 0});
    add(env, "under_effector", eff, 0, {0.5f, 0, 0});
    add(env, "under_ik1", k1, 0, {0, 0.5f, 0});
    hint(k0, 3.0f);
    ref(k0, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_UP, pole);
    hint(k1, 4.0f);
    ref(eff, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_POSITION, target);
    TKV_JObj* user = add(env, "user", root, JOBJ_USER_DEF_MTX, {9, 9, 9});
    const float um[12] = {0, -2, 0, 4, 2, 0, 0, 5, 0, 0, 2, 6};
    std::copy(um, um + 12, user->mtx);
    add(env, "under_user", user, 0, {1, 1, 0}, {0, 0, 0.5f});
    TKV_JObj* path = add(env, "path", root, 0, {0.25f, 0.5f, 0.75f});
    TKV_AObj& anim = aobjs.emplace_back();
    anim.jobj = a21;
    path->aobj = &anim;
    add(env, "under_path", path, 0, {1, 0, 0});
    TKV_JObj* pos = add(env, "position", root, 0, {0, 0, 0});
    ref(pos, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_POSITION, a211);
    ref(pos, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_POSITION, target);
    add(env, "under_position", pos, 0, {0, 2, 0});
    TKV_JObj* aim = add(env, "aim", a1, 0, {0, 0, 1}, {}, {2, 2, 2});
    ref(aim, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_DIRECTION, target);
    ref(aim, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_UP, pole);
    add(env, "under_aim", aim, 0, {1, 0, 0});
    TKV_JObj* orient = add(env, "orient", root, 0, {0, -1, 0}, {}, {1, 1, 3});
    ref(orient, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_ORIENTATION, a21);
    add(env, "under_orient", orient, 0, {0, 0, 1});
    TKV_JObj* expr = add(env, "expression", a1, 0, {0, 3, 0}, {0, 0.1f, 0});
    expression(expr, target);
    add(env, "under_expression", expr, 0, {0, 0, 1});
    // A constraint on a joint's own child: the child is brought up to date
    // from inside the joint's update.
    TKV_JObj* chase = add(env, "chase", a21, 0, {0, 1, 1}, {0.2f, 0, 0});
    TKV_JObj* chased = add(env, "chased", chase, 0, {2, 0, 0});
    ref(chase, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_POSITION, chased);
    add(env, "under_chased", chased, 0, {0, 0, 3});
  }
};

using Setup = void (*)(TKV_JObj*);

// The whole-tree update, also for the constraints' own updates of the
// joints they read.
void whole(TKV_JObj* jobj) {
  if (jobj == nullptr || !jobj_dirty_recomputable(jobj->flags)) return;
  quorl_runtime::jobj_store::setup_matrix_whole(jobj);
}

struct State {
  std::vector<std::uint32_t> words;
  std::vector<int> vec_ranks;  // per joint: the rank of its scale block, -1 for none
};

std::vector<std::uint32_t> bits(const float* p, int n) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(std::bit_cast<std::uint32_t>(p[i]));
  return out;
}

State state_of(const Tree& t) {
  State s;
  std::vector<int> order;
  for (const TKV_JObj* j : t.joints) order.push_back(j->scl ? vec_order().at(j->scl) : -1);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int o : order) {
    s.vec_ranks.push_back(o < 0 ? -1
                                : static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), o) - sorted.begin()));
  }
  for (const TKV_JObj* j : t.joints) {
    auto add = [&](std::vector<std::uint32_t> w) { s.words.insert(s.words.end(), w.begin(), w.end()); };
    add(bits(j->mtx, 12));
    add({j->flags});
    add(bits(&j->translate.x, 3));
    add(bits(&j->rotate.x, 4));
    add(bits(&j->scale.x, 3));
    if (j->scl != nullptr) add(bits(&j->scl->x, 3));
  }
  return s;
}

void run(Tree& t, Setup setup, const std::vector<std::size_t>& order) {
  robj::TKV_JObjSetupMatrix.fn = setup;
  for (std::size_t i : order) setup(t.joints[i]);
  robj::TKV_JObjSetupMatrix.fn = nullptr;
}

// Moves a few joints (marking their subtrees dirty as the setters do).
void move(Tree& t, float k) {
  for (const char* n : {"root", "a2", "ik0", "target", "under_user", "orient"}) {
    TKV_JObj* j = t.by_name.at(n);
    const Vec3 to{j->translate.x + k, j->translate.y - k, j->translate.z + 0.5f * k};
    TKV_JObjSetTranslate(j, &to);
  }
  TKV_JObjSetRotationZ(t.by_name.at("a21"), 0.9f * k);
}

struct SetupEnv : JObjEnv {
  alignas(4) static inline float args[ROBJ_ARG_BUFFER_SIZE];

  ~SetupEnv() {
    robj::TKV_MemAlloc.fn = nullptr;
    TKV_RObjArgs = TKV_RObjArgBuffer{};
  }
  SetupEnv() {
    TKV_RObjArgs = TKV_RObjArgBuffer{};
    robj::TKV_MemAlloc.fn = [](std::int32_t) -> void* { return args; };
    vec_order().clear();
    jobj::TKV_VecAlloc.fn = [] {
      auto* v = static_cast<Vec*>(std::calloc(1, sizeof(Vec)));
      env().live.insert(v);
      vec_order()[v] = static_cast<int>(vec_order().size());
      return v;
    };
  }
};

TEST(JObjSetupMatrix, ChainUpdatesMatchTheWholeTreeUpdateToTheBit) {
  SetupEnv env;
  const std::size_t n = Tree(env).joints.size();
  std::vector<std::size_t> tree_order(n), leaves_first(n), scrambled(n);
  for (std::size_t i = 0; i < n; ++i) {
    tree_order[i] = i;
    leaves_first[i] = n - 1 - i;
    scrambled[i] = (i * 11 + 3) % n;
  }
  ASSERT_EQ(std::gcd(n, std::size_t{11}), 1u);  // a permutation
  const std::pair<const char*, std::vector<std::size_t>> orders[] = {
      {"tree order", tree_order}, {"leaves first", leaves_first}, {"scrambled", scrambled}};
  for (const auto& [what, order] : orders) {
    SCOPED_TRACE(what);
    Tree reference(env), fast(env);
    for (float k : {0.0f, 0.25f, -1.5f}) {
      SCOPED_TRACE(k);
      if (k != 0.0f) {
        move(reference, k);
        move(fast, k);
      }
      run(reference, &whole, order);
      run(fast, &TKV_JObjSetupMatrix, order);
      const State want = state_of(reference), got = state_of(fast);
      EXPECT_EQ(got.words, want.words);
      EXPECT_EQ(got.vec_ranks, want.vec_ranks);
      // Only the user-defined matrix keeps its dirty bit.
      for (const TKV_JObj* j : fast.joints) {
        EXPECT_EQ((j->flags & JOBJ_MTX_DIRTY) != 0, (j->flags & JOBJ_USER_DEF_MTX) != 0) << env.name(j);
      }
    }
  }
}

// Dirty bits set straight on joints (not on their subtrees) leave clean
// joints under dirty ones; an expression that updates such a dirty joint
// marks the clean ones below it dirty in the middle of the update. The
// joints only read by the update (the clean parent above its chain, a
// path joint) then need their own parents, as on the whole tree.
TEST(JObjSetupMatrix, ReadJointsMarkedDirtyByConstraintsMatchTheWholeTreeUpdate) {
  SetupEnv env;
  auto build = [&](Tree& t) {
    TKV_JObj* root = t.add(env, "root", nullptr, 0, {0, 0, 0});
    TKV_JObj* tgt = t.add(env, "tgt", root, 0, {3, 0, 0});
    // The clean parent: x is dirty above it and moves when updated.
    TKV_JObj* x = t.add(env, "x", root, 0, {0, 0, 1}, {0, 0, 0.5f});
    t.expression(x, tgt);
    TKV_JObj* c = t.add(env, "c", x, 0, {1, 0, 0});
    TKV_JObj* j = t.add(env, "j", c, 0, {0, 1, 0});
    TKV_JObj* target = t.add(env, "t", x, 0, {0, 2, 0});
    t.ref(j, ROBJ_ACTIVE_BIT | ROBJ_TYPE_JOBJ | ROBJ_CNS_POSITION, target);
    // The path joint: p2 is dirty above it.
    TKV_JObj* p2 = t.add(env, "p2", root, 0, {0, -1, 0}, {0.25f, 0, 0});
    t.expression(p2, tgt);
    TKV_JObj* q2 = t.add(env, "q2", p2, 0, {0, 0, 2});
    TKV_JObj* j2 = t.add(env, "j2", p2, 0, {1, 1, 1});
    TKV_AObj& anim = t.aobjs.emplace_back();
    anim.jobj = q2;
    j2->aobj = &anim;
  };
  Tree reference, fast;
  build(reference);
  build(fast);
  std::vector<std::size_t> order(reference.joints.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  run(reference, &whole, order);
  run(fast, &TKV_JObjSetupMatrix, order);
  for (Tree* t : {&reference, &fast}) {
    for (const char* n : {"x", "j", "t", "p2", "j2"}) t->by_name.at(n)->flags |= JOBJ_MTX_DIRTY;
    ASSERT_EQ(t->by_name.at("c")->flags & JOBJ_MTX_DIRTY, 0u);
    ASSERT_EQ(t->by_name.at("q2")->flags & JOBJ_MTX_DIRTY, 0u);
  }
  const std::vector<std::size_t> last{reference.joints.size() - 1, 4};  // j2, then j
  run(reference, &whole, last);
  run(fast, &TKV_JObjSetupMatrix, last);
  const State want = state_of(reference), got = state_of(fast);
  EXPECT_EQ(got.words, want.words);
  EXPECT_EQ(got.vec_ranks, want.vec_ranks);
}

// The tree is live: the matrices moved where the constraints and the chain
// put them, so the comparison above compares work done.
TEST(JObjSetupMatrix, TheComparedTreeIsBentByItsConstraintsAndChain) {
  SetupEnv env;
  Tree t(env);
  std::vector<std::size_t> order(t.joints.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  run(t, &TKV_JObjSetupMatrix, order);
  const TKV_JObj* target = t.by_name.at("target");
  const TKV_JObj* eff = t.by_name.at("effector");
  const TKV_JObj* pos = t.by_name.at("position");
  const TKV_JObj* a211 = t.by_name.at("a211");
  // The chain reaches for the target (the bones are 3 and 4 long, the target
  // 5 away, so it gets there).
  EXPECT_NEAR(eff->mtx[3], target->mtx[3], 1e-3f);
  EXPECT_NEAR(eff->mtx[7], target->mtx[7], 1e-3f);
  EXPECT_NEAR(eff->mtx[11], target->mtx[11], 1e-3f);
  // A position constraint sits at the average of its targets.
  EXPECT_NEAR(pos->mtx[3], 0.5f * (a211->mtx[3] + target->mtx[3]), 1e-4f);
  EXPECT_NEAR(pos->mtx[7], 0.5f * (a211->mtx[7] + target->mtx[7]), 1e-4f);
}

}  // namespace
