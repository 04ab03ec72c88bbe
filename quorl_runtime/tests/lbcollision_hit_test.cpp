// The hit records' entry points: body and sphere positions from their
// joints, the attack, flat, sphere and body tests fed from the records, the
// victim lists and the hit sounds. The joint-point helper, the joint matrix
// update and the sound call are recording stand-ins.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "quorl_runtime/src/tu/lbcollision.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

void expect_vec(const Vec3& got, const Vec3& want, const std::string& what) {
  EXPECT_EQ(bits(got.x), bits(want.x)) << what << " x " << got.x << " want " << want.x;
  EXPECT_EQ(bits(got.y), bits(want.y)) << what << " y " << got.y << " want " << want.y;
  EXPECT_EQ(bits(got.z), bits(want.z)) << what << " z " << got.z << " want " << want.z;
}

// Stand-ins: the joint point is the joint's world matrix applied to the
// offset (the offset itself without a joint); the matrix update clears the
// dirty flag; sounds are recorded.
struct HitEnv {
  std::vector<std::pair<TKV_JObj*, Vec3>> points;
  std::vector<TKV_JObj*> setups;
  std::vector<std::tuple<std::int32_t, int, int, std::int32_t>> sounds;

  static HitEnv*& active() {
    static HitEnv* env = nullptr;
    return env;
  }

  HitEnv() {
    active() = this;
    lbcollision::lb_8000B1CC.fn = [](TKV_JObj* jobj, const Vec3* offset, Vec3* out) {
      active()->points.emplace_back(jobj, *offset);
      if (jobj == nullptr) {
        *out = *offset;  // as the joint helper answers for no joint
        return;
      }
      PSMTXMultVec(mtx_rows(jobj->mtx), offset, out);
    };
    lbcollision::TKV_JObjSetupMatrixSub.fn = [](TKV_JObj* jobj) {
      active()->setups.push_back(jobj);
      jobj->flags &= ~JOBJ_MTX_DIRTY;
    };
    lbcollision::lbAudioAx_80024184.fn = [](std::int32_t sfx, std::uint8_t volume, std::uint8_t pan,
                                            std::int32_t extra) {
      active()->sounds.emplace_back(sfx, volume, pan, extra);
      return std::int32_t{0};
    };
  }
  ~HitEnv() {
    lbcollision::lb_8000B1CC.fn = nullptr;
    lbcollision::TKV_JObjSetupMatrixSub.fn = nullptr;
    lbcollision::lbAudioAx_80024184.fn = nullptr;
    active() = nullptr;
  }
};

// A joint whose world matrix scales x by 2 and translates by (1, 2, 3).
TKV_JObj scaled_joint() {
  TKV_JObj j{};
  const float m[12] = {2, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
  for (int i = 0; i < 12; ++i) j.mtx[i] = m[i];
  return j;
}

// A body along the joint's y axis, radius 0.5 in its frame.
HurtCapsule body(TKV_JObj* bone, std::int32_t state) {
  HurtCapsule h{};
  h.state = state;
  h.a_offset = {0, -1, 0};
  h.b_offset = {0, 1, 0};
  h.scale = 0.5f;
  h.bone = bone;
  return h;
}

// An attack along z, 2.5 to the right of the joint's origin in world x.
HitCapsule attack(float x = 3.5f) {
  HitCapsule h{};
  h.state = 1;
  h.scale = 1.0f;
  h.x58 = {x, 2, 2};
  h.x4C = {x, 2, 4};
  return h;
}

// --- Body and sphere positions ---

TEST(HitRecords, BodyPositionsFollowTheirJoint) {
  HitEnv env;
  TKV_JObj j = scaled_joint();
  HurtCapsule h = body(&j, 0);
  h.a_offset = {1, 0, 0};
  lbColl_800083C4(&h);
  expect_vec(h.a_pos, {3, 2, 3}, "a");
  expect_vec(h.b_pos, {1, 3, 3}, "b");
  EXPECT_EQ(h.bf_24, HITCAPSULE_POS_CURRENT);
  ASSERT_EQ(env.points.size(), 2u);
  EXPECT_EQ(env.points[0].first, &j);
  // Current positions are kept, even when the joint moved.
  j.mtx[3] = 50;
  lbColl_800083C4(&h);
  expect_vec(h.a_pos, {3, 2, 3}, "kept");
  EXPECT_EQ(env.points.size(), 2u);
  // The owner clears the bit to have them recomputed; the other bits stay.
  h.bf_24 = 0x01;
  lbColl_800083C4(&h);
  expect_vec(h.a_pos, {52, 2, 3}, "moved");
  EXPECT_EQ(h.bf_24, 0x81);
}

TEST(HitRecords, WithMpFreshPositionsTakeZAndCurrentOnesKeepTheirs) {
  HitEnv env;
  TKV_JObj j = scaled_joint();
  const Mtx mp = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  struct Case {
    const char* name;
    bool current;
    bool with_mp;
    float want_z;
  };
  const Case cases[] = {
      {"fresh with mp: z replaced", false, true, 9.0f},
      {"fresh without mp: the joint's z", false, false, 3.0f},
      {"current with mp: kept", true, true, -4.0f},
  };
  for (const Case& k : cases) {
    HurtCapsule h = body(&j, 0);
    if (k.current) {
      h.bf_24 = HITCAPSULE_POS_CURRENT;
      h.a_pos = {0, 0, -4};
      h.b_pos = {0, 1, -4};
    }
    HitCapsule hit = attack();
    lbColl_80008248(&hit, &h, k.with_mp ? mp : nullptr, 1.0f, 1.0f, 9.0f);
    EXPECT_EQ(h.a_pos.z, k.want_z) << k.name;
    EXPECT_EQ(h.b_pos.z, k.want_z) << k.name;
    EXPECT_EQ(h.bf_24 & HITCAPSULE_POS_CURRENT, HITCAPSULE_POS_CURRENT) << k.name;
  }
  // The sphere the same way: z replaced on a fresh position only.
  HitResult s{};
  s.bone = &j;
  s.offset = {1, 1, 1};
  s.size = 1.0f;
  HitCapsule hit = attack();
  lbColl_80007BCC(&hit, &s, mp, 0, 1.0f, 1.0f, 7.0f);
  expect_vec(s.pos, {3, 3, 7}, "sphere");
  EXPECT_EQ(s.bf_4, HITCAPSULE_POS_CURRENT);
  s.pos.z = -1;
  lbColl_80007BCC(&hit, &s, mp, 0, 1.0f, 1.0f, 7.0f);
  EXPECT_EQ(s.pos.z, -1.0f);
}

// --- The body tests ---

TEST(HitRecords, BodyTestsStateRules) {
  HitEnv env;
  TKV_JObj j = scaled_joint();
  enum Fn { ecc, c05c, c248 };
  struct Case {
    Fn fn;
    std::int32_t state;
    bool tested;
  };
  const Case cases[] = {
      {ecc, 0, true},   {ecc, 1, false}, {ecc, 2, false}, {ecc, 3, false}, {c05c, 0, true}, {c05c, 1, true},
      {c05c, 2, false}, {c05c, 3, true}, {c248, 0, true}, {c248, 1, true}, {c248, 2, true}, {c248, 3, true},
  };
  for (const Case& k : cases) {
    HurtCapsule h = body(&j, k.state);
    HitCapsule hit = attack();
    hit.scale = 2.0f;
    env.points.clear();
    bool got = false;
    switch (k.fn) {
      case ecc: got = lbColl_80007ECC(&hit, &h, nullptr, 1.0f, 1.0f, 0.0f); break;
      case c05c: got = lbColl_8000805C(&hit, &h, nullptr, 0, 1.0f, 1.0f, 0.0f); break;
      case c248: got = lbColl_80008248(&hit, &h, nullptr, 1.0f, 1.0f, 0.0f); break;
    }
    const std::string name = std::to_string(k.fn) + " state " + std::to_string(k.state);
    EXPECT_EQ(got, k.tested) << name;
    // A body the state turns away is not even brought up to date.
    EXPECT_EQ(env.points.size(), k.tested ? 2u : 0u) << name;
    if (!k.tested) continue;
    // Attack radius 2 at 2.5 from a body of world radius 0.5 x 2 along x:
    // depth 2 + 1 - 2.5, contact 1 from the body's axis.
    EXPECT_NEAR(hit.coll_distance, 0.5f, 1e-6f) << name;
    EXPECT_NEAR(hit.hurt_coll_pos.x, 2.0f, 1e-6f) << name;
  }
}

TEST(HitRecords, BodyTestFeedsTheJointFrameTest) {
  HitEnv env;
  TKV_JObj j = scaled_joint();
  const Mtx mp = {{1, 0, 0, 0.25f}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}};
  struct Case {
    const char* name;
    std::uint8_t x43;
    std::uint32_t flags;
    bool with_mp;
    bool setup;
  };
  const Case cases[] = {
      {"scaled radius", 0x00, 0, false, false},
      {"fixed radius", HITCAPSULE_FIXED_RADIUS, 0, false, false},
      {"dirty joint is brought up to date", 0x00, JOBJ_MTX_DIRTY, false, true},
      {"a matrix set from outside is not", 0x00, JOBJ_MTX_DIRTY | JOBJ_USER_DEF_MTX, false, false},
      {"mp in front of the world matrix", 0x00, 0, true, false},
  };
  for (const Case& k : cases) {
    j.flags = k.flags;
    env.setups.clear();
    HurtCapsule h = body(&j, 0);
    HitCapsule hit = attack(4.2f);
    hit.scale = 0.8f;
    hit.x43 = k.x43;
    const bool got = lbColl_80008248(&hit, &h, k.with_mp ? mp : nullptr, 1.5f, 2.0f, 0.0f);
    EXPECT_EQ(env.setups.size(), k.setup ? 1u : 0u) << k.name;
    // The same test made by hand.
    Mtx m;
    if (k.with_mp) {
      PSMTXConcat(mp, mtx_rows(j.mtx), m);
    } else {
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = j.mtx[r * 4 + c];
    }
    const float ra = (k.x43 & 0x40) != 0 ? 0.8f : 0.8f * 1.5f;
    Vec3 pa, pb, contact;
    float depth;
    const bool want =
        lbColl_80006E58(&hit.x58, &hit.x4C, &h.a_pos, &h.b_pos, &pa, &pb, m, &contact, &depth, ra, 0.5f, 2.0f * 3.0f);
    EXPECT_EQ(got, want) << k.name;
    expect_vec(hit.hurt_coll_pos, contact, k.name);
    EXPECT_EQ(bits(hit.coll_distance), bits(depth)) << k.name;
  }
}

TEST(HitRecords, FlaggedBodyTestReportsTheMiddle) {
  HitEnv env;
  TKV_JObj j = scaled_joint();
  j.flags = JOBJ_MTX_DIRTY;
  HurtCapsule h = body(&j, 1);
  h.bf_24 = HITCAPSULE_POS_CURRENT;
  h.a_pos = {0.1f, 0.7f, 3};
  h.b_pos = {0.3f, -0.2f, 5};
  HitCapsule hit = attack(500.0f);  // far away
  EXPECT_TRUE(lbColl_8000805C(&hit, &h, nullptr, 1, 1.0f, 1.0f, 0.0f));
  expect_vec(hit.hurt_coll_pos, {(0.1f + 0.3f) * 0.5f, (0.7f + -0.2f) * 0.5f, 4.0f}, "middle");
  EXPECT_EQ(hit.coll_distance, 5.0f);
  EXPECT_TRUE(env.setups.empty());
  // State 2 still refuses.
  h.state = 2;
  hit.coll_distance = 0;
  EXPECT_FALSE(lbColl_8000805C(&hit, &h, nullptr, 1, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(hit.coll_distance, 0.0f);
}

TEST(HitRecords, BodyOrSphereWithoutAJointStops) {
  HitEnv env;
  HurtCapsule h = body(nullptr, 0);
  HitResult s{};
  s.size = 1.0f;
  HitCapsule hit = attack();
  const std::string text = "lbcollision: a body or sphere without a joint";
  EXPECT_EQ(panic_text([&] { lbColl_80008248(&hit, &h, nullptr, 1.0f, 1.0f, 0.0f); }), text);
  EXPECT_EQ(panic_text([&] { lbColl_80007BCC(&hit, &s, nullptr, 0, 1.0f, 1.0f, 0.0f); }), text);
  Vec3 dir;
  float angle;
  EXPECT_EQ(panic_text([&] { lbColl_80007DD8(&hit, &s, nullptr, &dir, &angle, 1.0f); }), text);
  // The flagged tests read no matrix and still answer.
  EXPECT_TRUE(lbColl_8000805C(&hit, &h, nullptr, 1, 1.0f, 1.0f, 0.0f));
  EXPECT_TRUE(lbColl_80007BCC(&hit, &s, nullptr, 1, 1.0f, 1.0f, 0.0f));
}

// --- Attack, flat and sphere tests ---

TEST(HitRecords, AttackAgainstAttack) {
  struct Case {
    const char* name;
    std::uint8_t x43_a, x43_b;
    float scale_a, scale_b;
    bool touches;
    bool written;
  };
  // Two parallel attacks 5 apart (3 in x, 4 in y), radius 1 before scaling.
  const Case cases[] = {
      {"scaled radii reach", 0, 0, 2.5f, 2.5f, true, true},
      {"scaled radii fall short", 0, 0, 2.4f, 2.4f, false, true},
      {"A's radius fixed", HITCAPSULE_FIXED_RADIUS, 0, 2.4f, 4.0f, true, true},
      {"both fixed: rejected on x", HITCAPSULE_FIXED_RADIUS, HITCAPSULE_FIXED_RADIUS, 9.0f, 9.0f, false, false},
  };
  for (const Case& k : cases) {
    HitCapsule a = attack(0.0f);
    HitCapsule b = attack(3.0f);
    b.x58.y = 6.0f;
    b.x4C.y = 6.0f;
    a.x43 = k.x43_a;
    b.x43 = k.x43_b;
    EXPECT_EQ(lbColl_80007AFC(&a, &b, k.scale_a, k.scale_b), k.touches) << k.name;
    // B's segment comes first, so the parallel case's tie picks B's x4C;
    // B's nearest point goes to B.
    expect_vec(b.hurt_coll_pos, k.written ? Vec3{3, 6, 4} : Vec3{0, 0, 0}, k.name);
    expect_vec(a.hurt_coll_pos, k.written ? Vec3{0, 2, 4} : Vec3{0, 0, 0}, k.name);
  }
}

TEST(HitRecords, FlatCapsules) {
  FlatCapsule a{};
  a.radius = 1.0f;
  a.b = {0, 0, 4};
  a.a = {2, 0, 4};
  FlatCapsule b{};
  b.radius = 2.0f;
  b.b = {3, -1, -8};
  b.a = {3, 1, -8};
  // In x-y: 1 apart at the end of A; radii 1 x 0.25 and 2 x 0.4.
  EXPECT_TRUE(lbColl_80007B78(&a, &b, 0.25f, 0.4f));
  expect_vec(a.contact, {2, 0, 0}, "A");
  expect_vec(b.contact, {3, 0, 0}, "B");
  EXPECT_FALSE(lbColl_80007B78(&a, &b, 0.2f, 0.35f));
}

TEST(HitRecords, AttackAgainstSphere) {
  HitEnv env;
  TKV_JObj j = scaled_joint();
  HitResult s{};
  s.bone = &j;
  s.offset = {0, 0, 0};
  s.size = 0.5f;
  // Flagged: the sphere's centre, depth 0, no matrix read.
  j.flags = JOBJ_MTX_DIRTY;
  HitCapsule hit = attack(3.5f);
  EXPECT_TRUE(lbColl_80007BCC(&hit, &s, nullptr, 1, 1.0f, 1.0f, 0.0f));
  expect_vec(hit.hurt_coll_pos, {1, 2, 3}, "flagged");
  EXPECT_EQ(hit.coll_distance, 0.0f);
  EXPECT_TRUE(env.setups.empty());
  // Tested: the joint-frame test with the sphere as a point segment and
  // bound factor 20 x the sphere scale.
  for (float sphere_scale : {0.01f, 1.0f}) {
    hit = attack(3.5f);
    j.flags = JOBJ_MTX_DIRTY;
    const bool got = lbColl_80007BCC(&hit, &s, nullptr, 0, 1.0f, sphere_scale, 0.0f);
    Vec3 pa, pb, contact{-1, -1, -1};
    float depth = -1;
    const Mtx m = {{2, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
    const bool want = lbColl_80006E58(&hit.x58, &hit.x4C, &s.pos, &s.pos, &pa, &pb, m, &contact, &depth, 1.0f, 0.5f,
                                      sphere_scale * 20.0f);
    EXPECT_EQ(got, want) << sphere_scale;
    if (want) {
      expect_vec(hit.hurt_coll_pos, contact, "contact");
      EXPECT_EQ(hit.coll_distance, depth);
    }
  }
  EXPECT_EQ(env.setups.size(), 2u);
}

TEST(HitRecords, SweepAgainstSphereLeavesItsPosition) {
  HitEnv env;
  TKV_JObj j = scaled_joint();
  HitResult s{};
  s.bone = &j;
  s.pos = {0, 0, 0};
  s.offset = {5, 5, 5};
  s.size = 1.0f;
  HitCapsule hit = attack();
  hit.x58 = {-5, 0, 0};
  hit.x4C = {5, 0, 0};
  Vec3 dir, want_dir, point;
  float angle, want_angle;
  lbColl_80007DD8(&hit, &s, nullptr, &dir, &angle, 1.0f);
  const Mtx m = {{2, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
  lbColl_800077A0(&s.pos, m, &hit.x58, &hit.x4C, &point, &want_dir, &want_angle, 1.0f, 1.0f);
  expect_vec(dir, want_dir, "direction");
  EXPECT_EQ(bits(angle), bits(want_angle));
  EXPECT_NEAR(dir.x, -1.0f, 1e-6f);
  expect_vec(s.pos, {0, 0, 0}, "position");
  EXPECT_EQ(s.bf_4, 0);
  EXPECT_TRUE(env.points.empty());
}

// --- Victim lists ---

struct Victims {
  int v[14];
  void* operator[](int i) { return &v[i]; }
};

TEST(HitVictims, TheAttacksValueIsMadeOfTwoFlagNibbles) {
  HitCapsule hit{};
  hit.x40[0] = 0xA5;
  hit.x40[1] = 0x3C;
  EXPECT_EQ(hitcapsule_x40_b4(&hit), 0x53u);
}

TEST(HitVictims, RepeatedHitsRefreshTheirKindsPerList) {
  // Refresh sets: kinds 2, 4, 5, 7, 8 for the first list; 2, 5, 7, 8 for
  // the second; no kind above 8.
  const bool in_1[] = {false, false, true, false, true, true, false, true, true, false, false, false};
  const bool in_2[] = {false, false, true, false, false, true, false, true, true, false, false, false};
  Victims v;
  for (std::uint32_t kind = 0; kind < 12; ++kind) {
    for (int list = 1; list <= 2; ++list) {
      HitCapsule hit{};
      hit.x40[0] = 0x01;
      hit.x40[1] = 0x20;  // value 0x12
      auto add = list == 1 ? lbColl_80008688 : lbColl_80008820;
      HitVictim* slots = list == 1 ? hit.victims_1 : hit.victims_2;
      const bool refresh = (list == 1 ? in_1 : in_2)[kind];
      const std::string name = "kind " + std::to_string(kind) + " list " + std::to_string(list);
      EXPECT_TRUE(add(&hit, kind, v[0])) << name;
      EXPECT_EQ(slots[0].victim, v[0]) << name;
      EXPECT_EQ(slots[0].x4, refresh ? 0x12u : 0u) << name;
      hit.x40[0] = 0x03;  // value 0x32
      EXPECT_FALSE(add(&hit, kind, v[0])) << name;
      EXPECT_EQ(slots[0].x4, refresh ? 0x32u : 0u) << name;
      EXPECT_EQ(slots[1].victim, nullptr) << name;
      // The other list is untouched.
      HitVictim* other = list == 1 ? hit.victims_2 : hit.victims_1;
      EXPECT_EQ(other[0].victim, nullptr) << name;
    }
  }
}

TEST(HitVictims, ThirteenVictimsRingThroughTheSlots) {
  for (int list = 1; list <= 2; ++list) {
    Victims v;
    HitCapsule hit{};
    auto add = list == 1 ? lbColl_80008688 : lbColl_80008820;
    HitVictim* slots = list == 1 ? hit.victims_1 : hit.victims_2;
    std::uint8_t& ring = list == 1 ? hit.x44 : hit.x45;
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(add(&hit, 0, v[i]));
    EXPECT_EQ(ring, 0);
    EXPECT_TRUE(add(&hit, 0, v[12]));
    EXPECT_EQ(slots[0].victim, v[12]);
    EXPECT_EQ(slots[1].victim, v[1]);
    EXPECT_EQ(ring, 1);
    // A freed slot is taken before the ring is consulted.
    slots[5].victim = nullptr;
    EXPECT_TRUE(add(&hit, 0, v[13]));
    EXPECT_EQ(slots[5].victim, v[13]);
    EXPECT_EQ(ring, 1);
    // The ring wraps after slot 11.
    ring = 11;
    EXPECT_TRUE(add(&hit, 0, v[0]));
    EXPECT_EQ(slots[11].victim, v[0]);
    EXPECT_EQ(ring, 0);
    // Beyond slot 11 stops.
    ring = 12;
    int extra = 0;
    EXPECT_EQ(panic_text([&] { add(&hit, 0, &extra); }), "index out of bounds: the len is 12 but the index is 12");
  }
}

TEST(HitVictims, ClearRemoveFindAndCopy) {
  Victims v;
  HitCapsule hit{};
  for (int i = 0; i < 3; ++i) {
    lbColl_80008688(&hit, 2, v[i]);
    lbColl_80008820(&hit, 2, v[i]);
  }
  lbColl_80008688(&hit, 2, v[1]);  // already there
  hit.victims_1[3] = {v[1], 7};    // a second slot with the same victim
  EXPECT_TRUE(lbColl_8000ACFC(v[1], &hit));
  EXPECT_FALSE(lbColl_8000ACFC(v[5], &hit));

  HitCapsule copy{};
  copy.damage = 12.0f;
  lbColl_CopyHitCapsule(&hit, &copy);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(copy.victims_1[i].victim, hit.victims_1[i].victim);
    EXPECT_EQ(copy.victims_1[i].x4, hit.victims_1[i].x4);
    EXPECT_EQ(copy.victims_2[i].victim, hit.victims_2[i].victim);
  }
  EXPECT_EQ(copy.damage, 12.0f);

  lbColl_800089B8(&hit, v[1]);
  EXPECT_EQ(hit.victims_1[1].victim, nullptr);
  EXPECT_EQ(hit.victims_1[3].victim, nullptr);
  EXPECT_EQ(hit.victims_1[0].victim, v[0]);
  EXPECT_EQ(hit.victims_2[1].victim, v[1]);
  EXPECT_FALSE(lbColl_8000ACFC(v[1], &hit));

  lbColl_80008440(&copy);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(copy.victims_1[i].victim, nullptr);
    EXPECT_EQ(copy.victims_2[i].victim, nullptr);
  }
  EXPECT_EQ(copy.victims_1[3].x4, 7u);
}

// --- Hit sounds ---

TEST(HitSounds, EveryKindAndSeverity) {
  HitEnv env;
  const std::int32_t table[14][3] = {
      {540000, 540000, 540000}, {91, 90, 89},          {88, 87, 86},
      {111, 112, 113},          {84, 84, 84},          {90, 89, 223},
      {225, 225, 225},          {98, 99, 100},         {101, 102, 103},
      {280091, 280091, 280091}, {241, 241, 241},       {94, 93, 92},
      {220079, 220082, 220085}, {540000, 540000, 525},
  };
  for (std::uint32_t kind = 0; kind < 14; ++kind) {
    for (std::int32_t severity = 0; severity < 3; ++severity) {
      HitCapsule hit{};
      hit.sfx_kind = kind;
      hit.sfx_severity = severity;
      env.sounds.clear();
      lbColl_80005BB0(&hit, 3);
      const bool variant = kind == 13 && severity == 2;
      ASSERT_EQ(env.sounds.size(), 1u);
      EXPECT_EQ(env.sounds[0], std::make_tuple(table[kind][severity], 127, 64, variant ? 3 : -1))
          << kind << " " << severity;
    }
  }
}

TEST(HitSounds, IndexFortyTwoAndAboveStops) {
  HitEnv env;
  struct Case {
    std::uint32_t kind;
    std::int32_t severity;
    std::string text;
  };
  const Case cases[] = {
      {14, 0, "index out of bounds: the len is 42 but the index is 42"},
      {13, 3, "index out of bounds: the len is 42 but the index is 42"},
      {0, -1, "index out of bounds: the len is 42 but the index is 4294967295"},
      {0, 41, "index out of bounds: the len is 42 but the index is 41"},
  };
  for (const Case& k : cases) {
    HitCapsule hit{};
    hit.sfx_kind = k.kind;
    hit.sfx_severity = k.severity;
    if (k.severity == 41) {
      // 41 is the last entry: it plays.
      EXPECT_EQ(panic_text([&] { lbColl_80005BB0(&hit, 0); }), "");
      continue;
    }
    EXPECT_EQ(panic_text([&] { lbColl_80005BB0(&hit, 0); }), k.text) << k.kind << " " << k.severity;
  }
  ASSERT_EQ(env.sounds.size(), 1u);
  EXPECT_EQ(std::get<0>(env.sounds[0]), 525);
}

}  // namespace
