// Bone dynamics: the record and wind pools, chains built along a joint line,
// the wind force at a point, the debug drawing and one frame of a chain
// against the cone, sphere colliders and a fixed floor.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <numbers>
#include <string>
#include <vector>

#include "quorl_core/src/console_math.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lb_00F9.hpp"
#include "quorl_runtime/src/tu/lbwind.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using Calls = std::vector<std::string>;
using quorl::fmath::console_atan2f;
using quorl::fmath::console_cosf;
using quorl::fmath::console_sqrtf;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;
// Rotations use the fast polynomial sine: directions come out near the
// exact ones, not on them.
// A zero-angle Euler matrix has 1.0038978² on its diagonal, so positions
// along a chain stretch a little too.
constexpr float kNear = 2e-2f;
constexpr float kNearPosition = 0.1f;

// A joint's world matrix as the joint unit makes it for a plain joint:
// the parent's (brought up to date first) times T · R · S.
void setup_matrix(TKV_JObj* j) {
  Mtx local;
  const Vec3 angles{j->rotate.x, j->rotate.y, j->rotate.z};
  TKV_MtxSRT(local, &j->scale, &angles, &j->translate, nullptr);
  if (j->parent != nullptr) {
    if (jobj_dirty_recomputable(j->parent->flags)) setup_matrix(j->parent);
    PSMTXConcat(mtx_rows(j->parent->mtx), local, mtx_rows(j->mtx));
  } else {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) j->mtx[4 * r + c] = local[r][c];
    }
  }
  j->flags &= ~JOBJ_MTX_DIRTY;
}

// The record pool's block and the joints' matrices come from the test.
struct Pools {
  alignas(8) static inline unsigned char block[LB_DYNAMICS_RECORDS * sizeof(DynamicsData)];
  static inline std::int32_t asked = 0;

  Pools() {
    lb_00F9::TKV_MemAlloc.fn = [](std::int32_t size) -> void* {
      asked = size;
      return block;
    };
    lb_00F9::TKV_JObjSetupMatrixSub.fn = &setup_matrix;
    lb_8000FCDC();
  }
  ~Pools() {
    lb_00F9::TKV_MemAlloc.fn = nullptr;
    lb_00F9::TKV_JObjSetupMatrixSub.fn = nullptr;
    lbWind_Sources = {};
    lb_804D63A0 = {};
  }
};

// A line of joints: the root at `root`, each further joint at its offset
// from the one before, no rotation, unit scale.
struct Line {
  std::deque<TKV_JObj> joints;

  Line(Vec3 root, const std::vector<Vec3>& offsets) {
    add(root, nullptr);
    for (const Vec3& o : offsets) add(o, &joints.back());
  }
  void add(Vec3 at, TKV_JObj* parent) {
    TKV_JObj& j = joints.emplace_back();
    j.translate = at;
    j.scale = {1, 1, 1};
    j.parent = parent;
    if (parent != nullptr) parent->child = &j;
  }
  TKV_JObj* root() { return &joints.front(); }
};

// A chain built on a line with neutral parameters: the animation is not
// followed, no gravity, no return, no cone, no friction, no speed limit.
struct Chain {
  Line line;
  DynamicsDesc desc{};

  Chain(Vec3 root, const std::vector<Vec3>& offsets) : line(root, offsets) {
    lb_8000FA94(line.root(), &desc, static_cast<std::int32_t>(offsets.size() + 1));
    desc.pos = {1, 0, 0};
    for (DynamicsData* r = desc.data; r != nullptr; r = r->next) {
      r->unk_4C = 1;
      r->unk_50 = 0;
      r->unk_68 = kPi;
      r->unk_84 = 0;
      r->unk_88 = kPi;
      r->unk_8C = 0;
    }
  }
  DynamicsData* record(int i) {
    DynamicsData* r = desc.data;
    while (i-- > 0) r = r->next;
    return r;
  }
  // The direction of segment i as the last update left it.
  Vec3 segment(int i) {
    const Vec3 a = record(i)->unk_2C;
    const Vec3 b = record(i + 1)->unk_2C;
    Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    lbVector_Normalize(&d);
    return d;
  }
};

float angle_between(Vec3 a, Vec3 b) { return lbVector_Angle(&a, &b); }

lb_Collider collider(float radius, Vec3 at) {
  lb_Collider c{};
  c.v2 = radius;
  c.x18 = at;
  return c;
}

// --- Pools and chains ---

TEST(lb_8000FCDC, FourChainsOfEightyFillThePoolAndAFifthGetsNothing) {
  Pools pools;
  EXPECT_EQ(Pools::asked, static_cast<std::int32_t>(LB_DYNAMICS_RECORDS * sizeof(DynamicsData)));
  // The wind pool: eight free entries, none active.
  EXPECT_EQ(lbWind_Sources.used, nullptr);
  int free_wind = 0;
  for (lbWind_Source* e = lbWind_Sources.free; e != nullptr; e = e->next) ++free_wind;
  EXPECT_EQ(free_wind, 8);

  Line line({0, 0, 0}, std::vector<Vec3>(79, Vec3{0, 1, 0}));
  DynamicsDesc chains[5]{};
  for (int c = 0; c < 4; ++c) {
    lb_8000FA94(line.root(), &chains[c], 80);
    EXPECT_EQ(chains[c].count, 80u) << c;
    ASSERT_NE(chains[c].data, nullptr);
    // Records are taken in address order from the head.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(chains[c].data), Pools::block + c * 80 * sizeof(DynamicsData));
  }
  chains[4].count = 7;
  lb_8000FA94(line.root(), &chains[4], 80);
  EXPECT_EQ(chains[4].data, nullptr);
  EXPECT_EQ(chains[4].count, 0u);
  EXPECT_EQ(lb_804D63A0.free, nullptr);
}

TEST(lb_8000FA94, AnExhaustedPoolCutsTheChainWithoutLengths) {
  Pools pools;
  Line line({0, 0, 0}, std::vector<Vec3>(9, Vec3{0, 2, 0}));
  DynamicsDesc big{};
  Line long_line({0, 0, 0}, std::vector<Vec3>(316, Vec3{0, 1, 0}));
  lb_8000FA94(long_line.root(), &big, 317);
  DynamicsDesc cut{};
  lb_8000FA94(line.root(), &cut, 10);
  EXPECT_EQ(cut.count, 3u);
  for (DynamicsData* r = cut.data; r != nullptr; r = r->next) EXPECT_EQ(r->unk_48, 0.0f);
  // A null joint clears the chain; a null description is left alone.
  lb_8000FA94(nullptr, &cut, 3);
  EXPECT_EQ(cut.data, nullptr);
  lb_8000FA94(line.root(), nullptr, 3);
}

TEST(lb_8000FA94, FillsEachRecordFromItsJoint) {
  Pools pools;
  Line line({1, 2, 3}, {{0, 5, 0}, {0, 0, 4}});
  line.joints[1].rotate = {0.25f, 0, 0, 0};
  DynamicsDesc desc{};
  lb_8000FA94(line.root(), &desc, 3);
  ASSERT_EQ(desc.count, 3u);
  DynamicsData* r = desc.data;
  EXPECT_EQ(r->jobj, &line.joints[0]);
  EXPECT_EQ(r->unk_2C.x, 1.0f);
  EXPECT_EQ(r->unk_2C.y, 2.0f);
  EXPECT_EQ(r->unk_2C.z, 3.0f);
  EXPECT_EQ(r->unk_38.x, 1.0f);
  EXPECT_EQ(r->unk_44, 0.0f);
  EXPECT_EQ(r->unk_8C, 0.0f);
  EXPECT_EQ(r->next->rotate.x, 0.25f);
  EXPECT_EQ(r->next->unk_58.x, 0.25f);
  EXPECT_EQ(r->next->translate.y, 5.0f);
  // The joint's world matrix was brought up to date.
  EXPECT_EQ(r->next->unk_2C.y, 7.0f);
  EXPECT_EQ(r->next->next->next, nullptr);
  EXPECT_EQ(r->next->next->unk_48, 0.0f);
}

struct SegmentCase {
  const char* what;
  Vec3 offset;
  float length;
  std::int32_t twist;
};

TEST(lb_8000FA94, SegmentLengthsAndTwistCodes) {
  const SegmentCase cases[] = {
      {"along y", {0, 5, 0}, 5.0f, LB_TWIST_Y},
      {"along -z", {0, 0, -5}, 5.0f, LB_TWIST_Z},
      {"x and y tie: x", {3, 3, 0}, console_sqrtf(18.0f), LB_TWIST_X},
      {"along x", {-2, 0, 0}, 2.0f, LB_TWIST_X},
      {"z and y tie: y", {0, 2, 2}, console_sqrtf(8.0f), LB_TWIST_Y},
  };
  for (const SegmentCase& c : cases) {
    Pools pools;
    Line line({0, 0, 0}, {c.offset, {0, 1, 0}});
    DynamicsDesc desc{};
    lb_8000FA94(line.root(), &desc, 3);
    EXPECT_EQ(desc.data->unk_48, c.length) << c.what;
    EXPECT_EQ(desc.data->unk_54, c.twist) << c.what;
  }
}

// --- Wind ---

struct WindCase {
  const char* what;
  std::uint8_t kind;
  Vec3 vector;  // box: push direction; point: source position
  float strength;
  std::uint32_t timer;
  float frequency;
  Vec3 at;
  float want_strength;
  Vec3 want_dir;
};

TEST(lb_800101C8, WindWeights) {
  // The box reaches x in (-10, 10) and y in (-10, 10), strictly.
  const float half_phase = 2.0f * (kPi / 3.0f);
  const float third = static_cast<float>((4.0 * 0.5) * (static_cast<double>(console_cosf(half_phase)) + 1.0));
  const WindCase cases[] = {
      {"box, inside", LBWIND_KIND_BOX, {1, 0, 0}, 4, 0, 0, {0, 0, 0}, 4, {1, 0, 0}},
      {"box, x on the right edge", LBWIND_KIND_BOX, {1, 0, 0}, 4, 0, 0, {10, 0, 0}, 0, {0, 0, 0}},
      {"box, y on the top edge", LBWIND_KIND_BOX, {1, 0, 0}, 4, 0, 0, {0, 10, 0}, 0, {0, 0, 0}},
      {"box, phase 2 pi / 3", LBWIND_KIND_BOX, {0, 1, 0}, 4, 2, kPi / 3.0f, {0, 0, 0}, third, {0, 1, 0}},
      {"point 10 away: weight 1", LBWIND_KIND_POINT, {0, 0, 0}, 4, 0, 0, {10, 0, 0}, 4, {1, 0, 0}},
      {"point 20 away: weight 1", LBWIND_KIND_POINT, {0, 0, 0}, 4, 0, 0, {0, -20, 0}, 4, {0, -1, 0}},
      {"point 40 away: weight 1/4", LBWIND_KIND_POINT, {0, 0, 0}, 4, 0, 0, {0, 0, 40}, 1, {0, 0, 1}},
      {"point 80 away: weight 1/16", LBWIND_KIND_POINT, {5, 0, 0}, 4, 0, 0, {85, 0, 0}, 0.25f, {1, 0, 0}},
      {"at the source: no push", LBWIND_KIND_POINT, {3, 3, 3}, 4, 0, 0, {3, 3, 3}, 0, {0, 0, 0}},
  };
  for (const WindCase& c : cases) {
    Pools pools;
    lbWind_Source* src = c.kind == LBWIND_KIND_BOX
                             ? lbWind_AddBoxSource(&c.vector, -1, c.strength, 0, c.frequency, -10, 10, 10, -10)
                             : lbWind_AddPointSource(&c.vector, -1, c.strength, 0, c.frequency);
    ASSERT_NE(src, nullptr);
    src->timer = c.timer;
    Vec3 dir{9, 9, 9};
    EXPECT_FLOAT_EQ(lb_800101C8(&c.at, &dir), c.want_strength) << c.what;
    EXPECT_FLOAT_EQ(dir.x, c.want_dir.x) << c.what;
    EXPECT_FLOAT_EQ(dir.y, c.want_dir.y) << c.what;
    EXPECT_FLOAT_EQ(dir.z, c.want_dir.z) << c.what;
    // The stage code's entry answers the same.
    Vec3 again{};
    EXPECT_EQ(lb_800103B8(&c.at, &again), lb_800101C8(&c.at, &dir)) << c.what;
  }
}

TEST(lb_800101C8, NoSourceNoWindAndSourcesAddUp) {
  Pools pools;
  const Vec3 at{1, 2, 3};
  Vec3 dir{5, 5, 5};
  EXPECT_EQ(lb_800101C8(&at, &dir), 0.0f);
  EXPECT_EQ(dir.x, 0.0f);
  EXPECT_EQ(dir.y, 0.0f);
  EXPECT_EQ(dir.z, 0.0f);
  // Two boxes at right angles: strength 5 from 3 and 4.
  const Vec3 right{1, 0, 0}, up{0, 1, 0};
  lbWind_AddBoxSource(&right, -1, 3, 0, 0, -10, 10, 10, -10);
  lbWind_AddBoxSource(&up, -1, 4, 0, 0, -10, 10, 10, -10);
  EXPECT_FLOAT_EQ(lb_800101C8(&at, &dir), 5.0f);
  EXPECT_FLOAT_EQ(dir.x, 0.6f);
  EXPECT_FLOAT_EQ(dir.y, 0.8f);
}

// --- Debug drawing ---

struct Drawing {
  static inline Calls calls;
  Drawing() {
    calls.clear();
    lb_00F9::TKV_StateInitDirect.fn = [](std::int32_t a, std::int32_t b) {
      calls.push_back(fmt::format("TKV_StateInitDirect({}, {})", a, b));
    };
    lb_00F9::TKV_CObjGetCurrent.fn = []() -> TKV_CObj* { return nullptr; };
    lb_00F9::TKV_CObjGetViewingMtx.fn = [](TKV_CObj*, MtxPtr m) {
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 2.0f : 0.0f;
      }
    };
    quorl_runtime::gx::GXLoadPosMtxImm.fn = [](const float(*m)[4], std::uint32_t id) {
      calls.push_back(fmt::format("GXLoadPosMtxImm({}, {})", m[0][0], id));
    };
    quorl_runtime::gx::GXSetLineWidth.fn = [](std::uint8_t w, std::uint32_t t) {
      calls.push_back(fmt::format("GXSetLineWidth({}, {})", w, t));
    };
    quorl_runtime::view::GXBegin.fn = [](std::uint8_t p, std::uint8_t f, std::uint16_t n) {
      calls.push_back(fmt::format("GXBegin({:#x}, {}, {})", p, f, n));
    };
    quorl_runtime::gx::GXPosition3f32.fn = [](float x, float y, float z) {
      calls.push_back(fmt::format("GXPosition3f32({}, {}, {})", x, y, z));
    };
    quorl_runtime::view::GXColor4u8.fn = [](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
      calls.push_back(fmt::format("GXColor4u8({}, {}, {}, {})", r, g, b, a));
    };
  }
  ~Drawing() {
    lb_00F9::TKV_StateInitDirect.fn = nullptr;
    lb_00F9::TKV_CObjGetCurrent.fn = nullptr;
    lb_00F9::TKV_CObjGetViewingMtx.fn = nullptr;
    quorl_runtime::gx::GXLoadPosMtxImm.fn = nullptr;
    quorl_runtime::gx::GXSetLineWidth.fn = nullptr;
    quorl_runtime::view::GXBegin.fn = nullptr;
    quorl_runtime::gx::GXPosition3f32.fn = nullptr;
    quorl_runtime::view::GXColor4u8.fn = nullptr;
  }
};

TEST(lb_800100B0, DrawsTheChainAsALineStripInItsPass) {
  Pools pools;
  Drawing drawing;
  Line line({0, 1, 0}, {{0, 2, 0}, {3, 0, 0}});
  DynamicsDesc desc{};
  lb_8000FA94(line.root(), &desc, 3);
  const quorl_runtime::gx::GXColor opaque{200, 101, 51, 255};
  const quorl_runtime::gx::GXColor clear{200, 101, 51, 128};
  lb_800100B0(&desc, opaque, nullptr, 1, 2);
  lb_800100B0(&desc, clear, nullptr, 1, 0);
  lb_800100B0(&desc, clear, nullptr, 1, 1);
  EXPECT_TRUE(Drawing::calls.empty());

  lb_800100B0(&desc, opaque, nullptr, 1, 0);
  const Calls want = {
      "TKV_StateInitDirect(0, 2)",     "GXLoadPosMtxImm(2, 0)",         "GXSetLineWidth(12, 5)",
      "GXBegin(0xb0, 0, 3)",           "GXPosition3f32(0, 1, 0)",       "GXColor4u8(100, 50, 25, 255)",
      "GXPosition3f32(0, 3, 0)",       "GXColor4u8(200, 101, 51, 255)", "GXPosition3f32(3, 3, 0)",
      "GXColor4u8(200, 101, 51, 255)",
  };
  EXPECT_EQ(Drawing::calls, want);

  // A dim count beyond the chain dims every joint; a clear colour draws in
  // pass 2.
  Drawing::calls.clear();
  lb_800100B0(&desc, clear, nullptr, 9, 2);
  ASSERT_EQ(Drawing::calls.size(), 10u);
  for (std::size_t i : {5u, 7u, 9u}) EXPECT_EQ(Drawing::calls[i], "GXColor4u8(100, 50, 25, 128)");
}

// --- Render modes ---

TEST(lb_8000F9F8, ForcesTheBitBelowTheJointAndOnItsOwnMaterials) {
  static Calls calls;
  calls.clear();
  lb_00F9::TKV_MObjSetFlags.fn = [](TKV_MObj* m, std::uint32_t flags) {
    calls.push_back(fmt::format("{} {:#x}", m->rendermode, flags));
  };
  TKV_MObj own{}, below{}, beside{};
  own.rendermode = 1;
  below.rendermode = 2;
  beside.rendermode = 3;
  TKV_DObj own_d{}, below_d{}, beside_d{};
  own_d.mobj = &own;
  below_d.mobj = &below;
  beside_d.mobj = &beside;
  TKV_JObj top{}, child{}, sibling{};
  top.u.dobj = &own_d;
  top.child = &child;
  child.u.dobj = &below_d;
  child.next = &sibling;
  sibling.u.dobj = &beside_d;
  lb_8000F9F8(&top);
  EXPECT_EQ(calls, (Calls{"3 0x4000000", "2 0x4000000", "1 0x4000000"}));
  // A particle or spline joint's own word is no display object.
  for (std::uint32_t kind : {JOBJ_PTCL, JOBJ_SPLINE}) {
    calls.clear();
    top.flags = kind;
    lb_8000F9F8(&top);
    EXPECT_EQ(calls, (Calls{"3 0x4000000", "2 0x4000000"})) << kind;
  }
  // Without children only the joint's own materials.
  calls.clear();
  top.flags = 0;
  top.child = nullptr;
  lb_8000F9F8(&top);
  EXPECT_EQ(calls, (Calls{"1 0x4000000"}));
  lb_00F9::TKV_MObjSetFlags.fn = nullptr;
}

// --- One frame of a chain ---

TEST(lb_8001044C, NothingChangesWithoutAChainOrBeyondStart256) {
  Pools pools;
  Chain chain({0, 0, 0}, {{5, 0, 0}, {5, 0, 0}});
  chain.record(0)->unk_8C = 1;
  const Vec3 before = chain.record(1)->unk_2C;
  lb_8001044C(nullptr, nullptr, 0, 0, false, 0, 0, false);
  lb_8001044C(&chain.desc, nullptr, 0, 0, false, 256, 0, false);
  lb_8001044C(&chain.desc, nullptr, 0, 0, false, 300, 0, false);
  // Asking to skip more records than the chain has moves nothing either.
  lb_8001044C(&chain.desc, nullptr, 0, 0, false, 5, 0, false);
  DynamicsDesc empty{};
  lb_8001044C(&empty, nullptr, 0, 0, false, 0, 0, false);
  EXPECT_EQ(chain.record(1)->unk_2C.y, before.y);
  EXPECT_EQ(chain.line.joints[0].rotate.z, 0.0f);
}

struct ConeCase {
  const char* what;
  Vec3 rest;  // Euler angles of the first joint's rest rotation
};

// The rest direction of a segment along +y: its Euler matrix (with the fast
// sine) applied.
Vec3 rest_direction(Vec3 angles) {
  Mtx e;
  lbVector_CreateEulerMatrix(e, &angles);
  const Vec3 along{0, 5, 0};
  Vec3 d;
  PSMTXMultVec(e, &along, &d);
  lbVector_Normalize(&d);
  return d;
}

TEST(lb_8001044C, ConeLimitZeroTurnsEverySegmentOntoItsRest) {
  const ConeCase cases[] = {
      {"rest turned 0.5 about z", {0, 0, 0.5f}}, {"rest turned -0.5 about z", {0, 0, -0.5f}},
      {"rest turned 0.5 about x", {0.5f, 0, 0}}, {"rest turned 1.2 about z", {0, 0, 1.2f}},
      {"rest as the pose", {0, 0, 0}},
  };
  for (const ConeCase& k : cases) {
    Pools pools;
    Chain chain({0, 0, 0}, {{0, 5, 0}, {0, 5, 0}});
    for (int i = 0; i < 2; ++i) chain.record(i)->unk_68 = 0;
    chain.record(0)->unk_58 = {k.rest.x, k.rest.y, k.rest.z, 0};
    lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, 0, false);
    const Vec3 d = chain.segment(0);
    const Vec3 want = rest_direction(k.rest);
    EXPECT_NEAR(d.x, want.x, kNear) << k.what;
    EXPECT_NEAR(d.y, want.y, kNear) << k.what;
    EXPECT_NEAR(d.z, want.z, kNear) << k.what;
    // The second segment's rest is straight on from the first.
    EXPECT_NEAR(angle_between(chain.segment(1), d), 0.0f, kNear) << k.what;
    // The joint's rotation is rewritten as Euler angles near the rest's.
    EXPECT_NEAR(chain.line.joints[0].rotate.x, k.rest.x, 2 * kNear) << k.what;
    EXPECT_NEAR(chain.line.joints[0].rotate.z, k.rest.z, 2 * kNear) << k.what;
  }
}

struct ColliderCase {
  const char* what;
  float off_centre;  // the segment's angle from the collider's centre, degrees
  float radius;
  float distance;
  float want;  // the angle afterwards, degrees
};

TEST(lb_8001044C, AColliderTurnsTheSegmentUntilItIsTangent) {
  // Tangent to the sphere grown to 1.1, 3 units away.
  const float tangent = console_atan2f(1.1f, console_sqrtf(9.0f - 1.21f)) / kDegree;
  EXPECT_NEAR(tangent, 21.5f, 0.05f);
  const ColliderCase cases[] = {
      {"10 degrees off: pushed to the tangent", 10, 1, 3, tangent},
      {"20 degrees off: pushed to the tangent", 20, 1, 3, tangent},
      {"straight at the centre: not pushed", 0, 1, 3, 0},
      {"30 degrees off: no contact", 30, 1, 3, 30},
      {"origin inside: ignored", 10, 4, 3, 10},
  };
  for (const ColliderCase& k : cases) {
    Pools pools;
    Chain chain({0, 0, 0}, {{0, 5, 0}, {0, 1, 0}});
    // The centre lies off the segment (along +y) by the angle, about z.
    const float a = k.off_centre * kDegree;
    lb_Collider col = collider(k.radius, {k.distance * std::sin(a), k.distance * std::cos(a), 0});
    lb_8001044C(&chain.desc, &col, 1, 0, false, 0, 0, false);
    const Vec3 centre{col.x18.x, col.x18.y, 0};
    EXPECT_NEAR(angle_between(chain.segment(0), centre) / kDegree, k.want, 0.5f) << k.what;
  }
}

TEST(lb_8001044C, CollidersAreTakenInOrder) {
  Pools pools;
  Chain chain({0, 0, 0}, {{0, 5, 0}, {0, 1, 0}});
  const float a = 10 * kDegree;
  lb_Collider cols[2] = {collider(1, {0, 30, 0}), collider(1, {3 * std::sin(a), 3 * std::cos(a), 0})};
  lb_8001044C(&chain.desc, cols, 2, 0, false, 0, 0, false);
  const float tangent = console_atan2f(1.1f, console_sqrtf(9.0f - 1.21f));
  const Vec3 centre = cols[1].x18;
  EXPECT_NEAR(angle_between(chain.segment(0), centre), tangent, 0.5f * kDegree);
}

struct FloorCase {
  const char* what;
  Vec3 root;
  Vec3 offset;
  float want_from_down;  // radians
  float want_tip_y;
  float want_momentum;
};

TEST(lb_8001044C, ASegmentIsLaidOnAFixedFloor) {
  const float h = 5.0f * std::sqrt(0.5f);
  const float rests = console_atan2f(console_sqrtf(21.0f), 2.0f);
  const FloorCase cases[] = {
      {"from y 2, 45 degrees down: rests with its tip on the plane", {0, 2, 0}, {h, -h, 0}, rests, 0, 0},
      {"origin below the plane: laid level", {0, -1, 0}, {1, 5, 0}, kPi / 2, -1, 0},
      {"origin on the plane, pointing down: laid level", {0, 0, 0}, {0, -5, 0.001f}, kPi / 2, 0, 0},
      {"above the plane: untouched", {0, 10, 0}, {h, -h, 0}, kPi / 4, 10 - h, 0},
      // No heading to keep: the zero turn axis leaves it pointing down.
      {"straight down into the plane: stays", {0, 2, 0}, {0, -5, 0}, 0, -3, 0},
  };
  for (const FloorCase& k : cases) {
    Pools pools;
    Chain chain(k.root, {k.offset, {0, 1, 0}});
    lb_8001044C(&chain.desc, nullptr, 0, 0, true, 0, 0, true);
    const Vec3 down{0, -1, 0};
    EXPECT_NEAR(angle_between(chain.segment(0), down), k.want_from_down, kNear) << k.what;
    EXPECT_NEAR(chain.record(1)->unk_2C.y, k.want_tip_y, kNearPosition) << k.what;
    EXPECT_EQ(chain.record(0)->unk_44, k.want_momentum) << k.what;
  }
}

TEST(lb_8001044C, AfterALevelSegmentTheNextIsTestedAtItsTip) {
  Pools pools;
  Chain chain({0, -1, 0}, {{1, 5, 0}, {1, 5, 0}, {1, 5, 0}, {0, 1, 0}});
  lb_8001044C(&chain.desc, nullptr, 0, 0, true, 0, 0, true);
  // The first lies level from its origin below the plane; the second is
  // laid level by the carried flag, but its tip as it pointed (up) meets no
  // floor, so the flag is cleared and it keeps momentum; the third starts
  // on the plane and lies level again.
  for (int i : {0, 1, 2}) EXPECT_NEAR(chain.segment(i).y, 0.0f, 2 * kNear) << i;
  EXPECT_EQ(chain.record(0)->unk_44, 0.0f);
  EXPECT_GT(chain.record(1)->unk_44, 0.5f);
  EXPECT_EQ(chain.record(2)->unk_44, 0.0f);
}

TEST(lb_8001044C, TheStageFloorIsAskedThroughItsSlotWithMargin) {
  Pools pools;
  static Calls asked;
  asked.clear();
  quorl_runtime::ground::mpCheckFloor.fn = [](float x0, float y0, float x1, float y1, float margin, Vec3* pos,
                                              std::int32_t* line, std::uint32_t*, Vec3*, std::int32_t skip_line,
                                              std::int32_t skip_joint, std::int32_t require_joint,
                                              std::uint8_t (*filter)(void*, std::int64_t), void*) {
    asked.push_back(fmt::format("{} {} {} {} {} {} {} {} {} {}", x0, y0, x1, y1, margin, line == nullptr, skip_line,
                                skip_joint, require_joint, filter == nullptr));
    // A floor at y = 0 under the first joint's origin.
    if (y0 >= 0 && y1 < 0) {
      *pos = {x0, 0, 0};
      return std::int32_t{1};
    }
    return std::int32_t{0};
  };
  Chain chain({0, 2, 0}, {{0, -5, 0.5f}, {0, 1, 0}});
  lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, 0, true);
  quorl_runtime::ground::mpCheckFloor.fn = nullptr;
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], "0 3 0 2 0.1 true -1 -1 -1 true");
  EXPECT_NEAR(chain.record(1)->unk_2C.y, 0.0f, kNearPosition);
}

struct SpeedCase {
  const char* what;
  float wind;  // strength of a box source pushing along +x
  float want_turn;
};

TEST(lb_8001044C, TheSpeedLimitHoldsWhileGravityOutweighsTheWind) {
  // A level segment of length 5 with gravity 1: the gravity step turns it
  // by 1 radian, the speed limit keeps 0.1 of that.
  const float wind_back = std::sin(1.0f);
  const SpeedCase cases[] = {
      {"no wind: limited", 0, 0.1f},
      {"weak wind: limited", 1, 0.1f},
      {"wind as strong as gravity x length: not limited", 5, 1.0f - wind_back},
  };
  for (const SpeedCase& k : cases) {
    Pools pools;
    if (k.wind > 0) {
      const Vec3 right{1, 0, 0};
      lbWind_AddBoxSource(&right, -1, k.wind, 0, 0, -100, 100, 100, -100);
    }
    Chain chain({0, 0, 0}, {{5, 0, 0}, {1, 0, 0}});
    chain.record(0)->unk_8C = 1;
    chain.record(0)->unk_88 = 0.1f;
    chain.record(0)->unk_84 = 0.03f;
    lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, 0, false);
    const Vec3 right{1, 0, 0};
    const float turn = angle_between(chain.segment(0), right);
    EXPECT_NEAR(turn, k.want_turn, kNear) << k.what;
    EXPECT_LT(chain.segment(0).y, 0.0f) << k.what;
    // The turn is carried on as momentum, less the friction.
    EXPECT_NEAR(chain.record(0)->unk_44, turn - 0.03f, kNear) << k.what;
  }
}

TEST(lb_8001044C, WindActsFromItsStartIndexOn) {
  for (std::int32_t wind_start : {0, 1}) {
    Pools pools;
    const Vec3 up{0, 1, 0};
    lbWind_AddBoxSource(&up, -1, 2, 0, 0, -100, 100, 100, -100);
    Chain chain({0, 0, 0}, {{5, 0, 0}, {1, 0, 0}});
    lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, wind_start, false);
    const float turned = chain.segment(0).y;
    if (wind_start == 0) {
      EXPECT_GT(turned, 0.3f);
    } else {
      EXPECT_EQ(turned, 0.0f);
    }
  }
}

TEST(lb_8001044C, LeadingRecordsAreNotSimulated) {
  Pools pools;
  Chain chain({0, 0, 0}, {{5, 0, 0}, {5, 0, 0}, {1, 0, 0}});
  for (int i = 0; i < 3; ++i) chain.record(i)->unk_8C = 1;
  lb_8001044C(&chain.desc, nullptr, 0, 0, false, 1, 0, false);
  EXPECT_EQ(chain.line.joints[0].rotate.z, 0.0f);
  // The second joint falls by the whole gravity step, 1 radian.
  EXPECT_NEAR(chain.line.joints[1].rotate.z, -1.0f, kNear);
  EXPECT_EQ(chain.segment(0).x, 1.0f);
  EXPECT_EQ(chain.segment(0).y, 0.0f);
}

}  // namespace

namespace {

struct InertiaCase {
  const char* what;
  float inertia;
  float scale;  // the chain's pos.x
  float want;   // share of the animation's turn followed
};

TEST(lb_8001044C, InertiaFollowsTheAnimationByTheShareNotCarried) {
  const InertiaCase cases[] = {
      {"inertia 1: the child's last position kept", 1.0f, 1.0f, 0.0f},
      {"inertia 0.5 x 3: kept", 0.5f, 3.0f, 0.0f},
      {"inertia 0.5: half way", 0.5f, 1.0f, 0.5f},
      {"inertia 0.25 x 2: half way", 0.25f, 2.0f, 0.5f},
      {"inertia 0: all the way", 0.0f, 1.0f, 1.0f},
  };
  for (const InertiaCase& k : cases) {
    Pools pools;
    Chain chain({0, 0, 0}, {{0, 5, 0}, {0, 1, 0}});
    chain.desc.pos.x = k.scale;
    chain.record(0)->unk_4C = k.inertia;
    // The animation turns the joint by 0.4 about z after the chain was
    // built; the rest turns with it.
    chain.line.joints[0].rotate.z = 0.4f;
    chain.record(0)->unk_58.z = 0.4f;
    lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, 0, false);
    const Vec3 up{0, 1, 0};
    EXPECT_NEAR(angle_between(chain.segment(0), up), 0.4f * k.want, kNear) << k.what;
  }
}

TEST(lb_8001044C, MomentumBelowTheFrictionStops) {
  Pools pools;
  Chain chain({0, 0, 0}, {{5, 0, 0}, {1, 0, 0}});
  DynamicsData* q = chain.record(0);
  q->unk_38 = {0, 0, 1};
  q->unk_44 = 0.02f;
  q->unk_84 = 0.05f;
  lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, 0, false);
  // The carried turn moved it once, then ran out.
  EXPECT_NEAR(chain.segment(0).y, std::sin(0.02f), 2e-3f);
  EXPECT_EQ(q->unk_44, 0.0f);
  // Above the friction it goes on, less the friction.
  q->unk_44 = 0.2f;
  lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, 0, false);
  EXPECT_NEAR(q->unk_44, 0.15f, kNear);
}

}  // namespace

namespace {

TEST(lb_8001044C, WithoutTheStageFloorTheEmptySlotStops) {
  Pools pools;
  Chain chain({0, 2, 0}, {{0, -5, 0.5f}, {0, 1, 0}});
  EXPECT_EQ(quorl::test::panic_text([&] { lb_8001044C(&chain.desc, nullptr, 0, 0, false, 0, 0, true); }),
            "TODO: mpCheckFloor is not ported");
}

}  // namespace
