#include "quorl_runtime/src/tu/robj.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "quorl_runtime/tests/report_capture.hpp"

namespace quorl_runtime_test {
namespace {

struct Call {
  std::uint32_t track;
  float x, y, z;
};

std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}

void record(void*, std::uint32_t track, TKV_ObjData* v) { calls().push_back({track, v->p[0], v->p[1], v->p[2]}); }

std::vector<float>& seen_args() {
  static std::vector<float> a;
  return a;
}

// Reference objects on plain joints: pools and the runtime heap from the
// C heap, the id table a map, matrix rebuilds counted.
struct RObjTest : ::testing::Test {
  std::deque<TKV_JObj> joints;
  TKV_JObjInfo info{};
  static inline std::map<std::uintptr_t, void*> ids;
  static inline int rebuilds = 0;
  static inline int frees = 0;
  alignas(4) static inline float heap[100];

  void SetUp() override {
    calls().clear();
    seen_args().clear();
    ids.clear();
    rebuilds = frees = 0;
    TKV_RObjArgs = TKV_RObjArgBuffer{};
    info.make_mtx = [](TKV_JObj*) { ++rebuilds; };
    robj::TKV_ObjAlloc.fn = [](TKV_ObjAllocData*) -> void* { return std::malloc(64); };
    robj::TKV_ObjFree.fn = [](TKV_ObjAllocData*, void* p) {
      ++frees;
      std::free(p);
    };
    robj::TKV_MemAlloc.fn = [](std::int32_t) -> void* { return heap; };
    robj::TKV_IDGetDataFromTable.fn = [](void*, std::uintptr_t id, std::int32_t*) -> void* {
      auto it = ids.find(id);
      return it == ids.end() ? nullptr : it->second;
    };
  }
  void TearDown() override {
    robj::TKV_ObjAlloc.fn = nullptr;
    robj::TKV_ObjFree.fn = nullptr;
    robj::TKV_MemAlloc.fn = nullptr;
    robj::TKV_IDGetDataFromTable.fn = nullptr;
    TKV_RObjArgs = TKV_RObjArgBuffer{};
  }

  TKV_JObj* joint(float x, float y, float z) {
    TKV_JObj& j = joints.emplace_back();
    j.object.parent.class_info = reinterpret_cast<quorl_types::gen::_TKV_ClassInfo*>(&info);
    j.scale = Vec3{1.0f, 1.0f, 1.0f};
    float m[12] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
    std::copy(m, m + 12, j.mtx);
    return &j;
  }
};

TKV_RObj cns(std::uint32_t flags, TKV_JObj* target, TKV_RObj* next = nullptr) {
  TKV_RObj r{};
  r.flags = flags;
  r.u.jobj = target;
  r.next = next;
  return r;
}

TEST_F(RObjTest, PositionConstraintsAverageTheirTargets) {
  TKV_JObj* self = joint(9, 9, 9);
  TKV_RObj b = cns(0x90000001, joint(2, 4, 6));
  TKV_RObj a = cns(0x90000001, joint(0, 0, 0), &b);
  TKV_RObjUpdateAll(&a, self, &record);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].track, 53u);
  EXPECT_EQ(calls()[0].x, 1.0f);
  EXPECT_EQ(calls()[0].y, 2.0f);
  EXPECT_EQ(calls()[0].z, 3.0f);
  EXPECT_EQ(calls()[1].track, 56u);
  Vec3 out{};
  EXPECT_EQ(TKV_RObjGetGlobalPosition(&a, ROBJ_CNS_POSITION, &out), 2);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_EQ(TKV_RObjGetGlobalPosition(&a, ROBJ_CNS_UP, &out), 0);
}

TEST_F(RObjTest, InactiveConstraintIsIgnoredUntilItsTrackActivatesIt) {
  TKV_JObj* self = joint(0, 0, 0);
  TKV_RObj a = cns(0x10000001, joint(2, 4, 6));
  TKV_RObjUpdateAll(&a, self, &record);
  EXPECT_TRUE(calls().empty());
  struct Case {
    float v;
    std::uint32_t track;
    std::uint32_t flags;
  };
  for (Case c : {Case{0.5f, 1, 0x90000001}, Case{0.49f, 1, 0x10000001}, Case{1.0f, 2, 0x10000001}}) {
    a.flags = 0x10000001;
    TKV_ObjData d{};
    d.fv = c.v;
    RObjUpdateFunc(&a, c.track, &d);
    EXPECT_EQ(a.flags, c.flags) << c.v << " " << c.track;
  }
  a.flags = 0x90000001;
  TKV_RObjUpdateAll(&a, self, &record);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].x, 2.0f);
}

TEST_F(RObjTest, DirectionUsesTheUpVectorTheHeightOfItsTargetPicks) {
  struct Case {
    float height;
    Call d, t, s;
  };
  // One unit above: up (0, 0, 1), s = d x up. Two units: up (0, 1, 0) is
  // parallel to d and s vanishes.
  for (Case c : {Case{1.0f, {50, 0, 1, 0}, {51, 0, 0, 1}, {52, 1, 0, 0}},
                 Case{2.0f, {50, 0, 1, 0}, {51, 0, 0, 0}, {52, 0, 0, 0}}}) {
    calls().clear();
    TKV_JObj* self = joint(0, 0, 0);
    TKV_RObj a = cns(0x90000002, joint(0, c.height, 0));
    TKV_RObjUpdateAll(&a, self, &record);
    ASSERT_EQ(calls().size(), 4u);
    for (int i = 0; i < 3; ++i) {
      const Call& want = i == 0 ? c.d : i == 1 ? c.t : c.s;
      EXPECT_EQ(calls()[i].track, want.track);
      EXPECT_EQ(calls()[i].x, want.x) << c.height << " " << i;
      EXPECT_EQ(calls()[i].y, want.y) << c.height << " " << i;
      EXPECT_EQ(calls()[i].z, want.z) << c.height << " " << i;
    }
    EXPECT_EQ(calls()[3].track, 55u);
  }
}

TEST_F(RObjTest, DirectionTakesUpTargetsAndTheJointScale) {
  TKV_JObj* self = joint(0, 0, 0);
  Vec scl{2.0f, 3.0f, 4.0f};
  self->scl = &scl;
  TKV_RObj up = cns(0x90000003, joint(0, 0, 5));
  TKV_RObj dir = cns(0x90000002, joint(3, 0, 0), &up);
  TKV_RObjUpdateAll(&dir, self, &record);
  ASSERT_EQ(calls().size(), 4u);
  // d = (1, 0, 0), up (0, 0, 5): s = d x u = (0, -5, 0) normalised, t = s x d.
  EXPECT_EQ(calls()[0].x, 2.0f);
  EXPECT_EQ(calls()[1].z, 3.0f);
  EXPECT_EQ(calls()[2].y, -4.0f);
}

TEST_F(RObjTest, OrientationCopiesTheTargetAxesAtTheOwnersColumnLengths) {
  TKV_JObj* self = joint(0, 0, 0);
  self->mtx[0] = 2.0f;  // column 0 of length 2
  TKV_JObj* target = joint(5, 5, 5);
  float m[12] = {0, -3, 0, 5, 3, 0, 0, 5, 0, 0, 3, 5};  // a quarter turn about z, scale 3
  std::copy(m, m + 12, target->mtx);
  TKV_RObj o = cns(0x90000004, target);
  TKV_RObjUpdateAll(&o, self, &record);
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_EQ(calls()[0].track, 50u);
  EXPECT_EQ(calls()[0].x, 0.0f);
  EXPECT_EQ(calls()[0].y, 2.0f);
  EXPECT_EQ(calls()[1].x, -1.0f);
  EXPECT_EQ(calls()[2].z, 1.0f);
  EXPECT_EQ(calls()[3].track, 55u);
}

TEST_F(RObjTest, LimitsLoadInRadiansAndClampTheirComponent) {
  struct Case {
    std::uint32_t kind;
    float value;
    float start;
    float want;
    int component;  // rotate x, y, z, translate x, y, z
  };
  const Case cases[] = {
      {2, 45.0f, 1.0f, 0.78539819f, 0}, {1, 45.0f, 0.5f, 0.78539819f, 0},   {1, 45.0f, 1.0f, 1.0f, 0},
      {4, 90.0f, 3.0f, 1.5707964f, 1},  {5, -90.0f, -3.0f, -1.5707964f, 2}, {7, -1.0f, -4.0f, -1.0f, 3},
      {8, 2.0f, 5.0f, 2.0f, 3},         {9, 1.5f, 0.0f, 1.5f, 4},           {10, 1.5f, 2.0f, 1.5f, 4},
      {11, 1.5f, 0.0f, 1.5f, 5},        {12, -2.0f, 0.0f, -2.0f, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TKV_RObjDesc desc{};
    desc.flags = 0x20000000 | c.kind;
    desc.u.i = std::bit_cast<std::uint32_t>(c.value);
    TKV_RObj* r = TKV_RObjLoadDesc(&desc);
    TKV_JObj* self = joint(0, 0, 0);
    float* parts[] = {&self->rotate.x,    &self->rotate.y,    &self->rotate.z,
                      &self->translate.x, &self->translate.y, &self->translate.z};
    *parts[c.component] = c.start;
    rebuilds = 0;
    TKV_RObjUpdateAll(r, self, &record);
    EXPECT_EQ(*parts[c.component], c.want);
    for (int i = 0; i < 6; ++i) {
      if (i != c.component) EXPECT_EQ(*parts[i], 0.0f) << i;
    }
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(calls().empty());
    TKV_RObjRemoveAll(r);
  }
  TKV_RObjDesc desc{};
  desc.flags = 0x20000002;
  desc.u.i = std::bit_cast<std::uint32_t>(45.0f);
  TKV_RObj* r = TKV_RObjLoadDesc(&desc);
  EXPECT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(r->u.limit)), 0.78539819f);
  TKV_RObjRemoveAll(r);
}

float capture_args(float* args) {
  seen_args().assign(args, args + 2);
  return 90.0f;
}

TEST_F(RObjTest, ExpressionsReadTheirRvaluesAndFeedTheirTrack) {
  TKV_JObj* source = joint(0, 0, 0);
  source->rotate.x = 0.5f;
  source->translate.y = 7.0f;
  TKV_JObj* self = joint(0, 0, 0);
  for (std::uint32_t kind : {1u, 4u}) {
    calls().clear();
    TKV_Rvalue rv{};
    rv.flags = 0x21;  // rotate x, translate y
    rv.jobj = source;
    TKV_RObj e{};
    e.flags = 0x80000000 | kind;
    e.u.expr = reinterpret_cast<std::uintptr_t>(&capture_args);
    e.u1.rvalue = &rv;
    e.nb_args = -1;
    TKV_RObjUpdateAll(&e, self, &record);
    EXPECT_EQ(e.nb_args, 2);
    EXPECT_EQ(seen_args(), (std::vector<float>{0.5f * 57.29578f, 7.0f}));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].track, kind);
    EXPECT_EQ(calls()[0].x, kind == 1 ? 90.0f * 0.017453292f : 90.0f);
  }
  EXPECT_EQ(TKV_RObjArgs.capacity, 100);
}

float capture_three(float* args) {
  seen_args().assign(args, args + 3);
  return 1.0f;
}

// The world-scale values of an rvalue (bits 23 to 25) come from the source's
// world matrix, with the mirror sign on all three.
TEST_F(RObjTest, ExpressionsReadTheWorldScaleOfTheirSource) {
  TKV_JObj* source = joint(1, 2, 3);
  source->mtx[0] = 2.0f;
  source->mtx[5] = 3.0f;
  source->mtx[10] = -4.0f;
  TKV_Rvalue rv{};
  rv.flags = 0x3800000;
  rv.jobj = source;
  TKV_RObj e{};
  e.flags = 0x80000004;
  e.u.expr = reinterpret_cast<std::uintptr_t>(&capture_three);
  e.u1.rvalue = &rv;
  e.nb_args = -1;
  TKV_RObjUpdateAll(&e, joint(0, 0, 0), &record);
  ASSERT_EQ(seen_args().size(), 3u);
  EXPECT_NEAR(seen_args()[0], -2.0f, 2e-6f);
  EXPECT_NEAR(seen_args()[1], -3.0f, 3e-6f);
  EXPECT_NEAR(seen_args()[2], -4.0f, 4e-6f);
}

TEST_F(RObjTest, ByteCodeExpressionsRunThroughTheEvaluator) {
  static const std::uint8_t code[] = {BC_PUSH_ARG, 0, 0, BC_PUSH_ARG, 0, 1, BC_FADD, BC_END};
  TKV_JObj* source = joint(0, 0, 0);
  source->rotate.x = 0.5f;
  source->translate.y = 7.0f;
  TKV_ByteCodeExpDesc bc{};
  bc.bytecode = const_cast<std::uint8_t*>(code);
  TKV_RvalueList list[2] = {};
  list[0].flags = 0x21;
  list[0].joint = reinterpret_cast<quorl_types::gen::TKV_Joint*>(0x100);
  bc.rvalue = list;
  TKV_RObjDesc desc{};
  desc.flags = 0xB0000004;
  desc.u.bcexp = &bc;
  ids[0x100] = source;
  TKV_RObj* r = TKV_RObjLoadDesc(&desc);
  EXPECT_EQ(r->flags, 0x80000004u);
  EXPECT_EQ(r->is_bytecode, 1);
  EXPECT_EQ(r->nb_args, -1);
  TKV_RObjResolveRefsAll(r, &desc);
  ASSERT_NE(r->u1.rvalue, nullptr);
  EXPECT_EQ(r->u1.rvalue->jobj, source);
  EXPECT_EQ(source->object.ref_count_individual, 1);
  TKV_RObjUpdateAll(r, joint(0, 0, 0), &record);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].x, 0.5f * 57.29578f + 7.0f);
  TKV_RObjRemoveAll(r);
  EXPECT_EQ(frees, 2);  // the rvalue and the object
  EXPECT_EQ(source->object.ref_count_individual, 0);
}

TEST_F(RObjTest, NativeExpressionWithoutFunctionLoadsTheDummy) {
  TKV_ExpDesc exp{};
  TKV_RvalueList end{};
  exp.rvalue = &end;
  TKV_RObjDesc desc{};
  desc.flags = 0x80000004;
  desc.u.exp = &exp;
  TKV_RObj* r = TKV_RObjLoadDesc(&desc);
  EXPECT_EQ(r->u1.rvalue, nullptr);
  TKV_RObjUpdateAll(r, joint(0, 0, 0), &record);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].x, 0.0f);
  TKV_RObjRemoveAll(r);
}

TEST_F(RObjTest, TooManyArgumentsStopWithTheBufferMessage) {
  TKV_JObj* source = joint(0, 0, 0);
  TKV_Rvalue rv[4] = {};
  for (int i = 0; i < 4; ++i) {
    rv[i].flags = i < 3 ? 0xFFFFFFFF : 0x1F;
    rv[i].jobj = source;
    rv[i].next = i < 3 ? &rv[i + 1] : nullptr;
  }
  TKV_RObj e{};
  e.flags = 0x80000004;
  e.u.expr = reinterpret_cast<std::uintptr_t>(&capture_args);
  e.u1.rvalue = rv;
  e.nb_args = -1;
  EXPECT_EQ(panic_text([&] { TKV_RObjUpdateAll(&e, joint(0, 0, 0), &record); }),
            "Number of argment of expression exceeds the argument buffer\n"
            "size. (requested num of arg 101, allocated 100)");
}

TEST_F(RObjTest, StopsAsWorded) {
  TKV_JObj* self = joint(0, 0, 0);
  TKV_RObj missing = cns(0x90000001, nullptr);
  EXPECT_EQ(panic_text([&] { TKV_RObjUpdateAll(&missing, self, nullptr); }), "TKV_RObjUpdateAll: update_func");
  EXPECT_EQ(panic_text([&] { TKV_RObjUpdateAll(&missing, self, &record); }), "robj.c:498 rp->u.jobj");
  TKV_RObj orient = cns(0x90000004, nullptr);
  EXPECT_EQ(panic_text([&] { TKV_RObjUpdateAll(&orient, self, &record); }), "jobj.h:1144 jobj");
  TKV_RObj dir = cns(0x90000002, joint(1, 0, 0));
  EXPECT_EQ(panic_text([&] { TKV_RObjUpdateAll(&dir, nullptr, &record); }), "robj.c:0x276 obj");
  TKV_Rvalue rv{};
  rv.flags = 1;
  TKV_RObj e{};
  e.flags = 0x80000004;
  e.u.expr = reinterpret_cast<std::uintptr_t>(&capture_args);
  e.u1.rvalue = &rv;
  e.nb_args = -1;
  EXPECT_EQ(panic_text([&] { TKV_RObjUpdateAll(&e, self, &record); }), "robj.c:0x467 jobj");
  rv.jobj = self;
  e.u.expr = 0;
  EXPECT_EQ(panic_text([&] { TKV_RObjUpdateAll(&e, self, &record); }), "expEvaluate: NULL expression function");
  {
    CaptureReports capture;
    TKV_RObjDesc desc{};
    desc.flags = 0x50000000;
    EXPECT_EQ(panic_text([&] { TKV_RObjLoadDesc(&desc); }), "OSPanic: robj.c:960: unexpected type of robj.\n");
    EXPECT_EQ(captured_reports(), "unexpected type of robj.\n in robj.c on line 960.\n");
  }
  TKV_RObjDesc jd{};
  jd.flags = 0x90000001;
  jd.u.joint = reinterpret_cast<quorl_types::gen::TKV_Joint*>(0x200);
  TKV_RObj* r = TKV_RObjLoadDesc(&jd);
  EXPECT_EQ(panic_text([&] { TKV_RObjResolveRefsAll(r, &jd); }), "robj.c:883 robj->u.jobj");
  ids[0x200] = self;
  self->object.ref_count_individual = 0xFFFE;
  EXPECT_EQ(panic_text([&] { TKV_RObjResolveRefsAll(r, &jd); }), "object.h:158 TKV_OBJ(o)->ref_count_individual != 0");
  self->object.ref_count_individual = 0;
  TKV_RObjResolveRefsAll(r, &jd);
  EXPECT_EQ(r->u.jobj, self);
  EXPECT_EQ(self->object.ref_count_individual, 1);
  robj::TKV_ObjAlloc.fn = [](TKV_ObjAllocData*) -> void* { return nullptr; };
  EXPECT_EQ(panic_text([&] { TKV_RObjAlloc(); }), "robj.c:1032 new");
  robj::TKV_ObjAlloc.fn = [](TKV_ObjAllocData*) -> void* { return std::malloc(64); };
  self->object.ref_count_individual = 2;
  TKV_RObjRemoveAll(r);
  EXPECT_EQ(self->object.ref_count_individual, 1);
}

TEST_F(RObjTest, GetByTypeFindsTheFirstActiveMatch) {
  TKV_RObj hint{}, off{}, lim{};
  hint.flags = 0xC0000000;
  off.flags = 0x40000000;
  lim.flags = 0xA0000003;
  lim.next = &off;
  off.next = &hint;
  EXPECT_EQ(TKV_RObjGetByType(&lim, ROBJ_TYPE_IKHINT, 0), &hint);
  EXPECT_EQ(TKV_RObjGetByType(&lim, ROBJ_TYPE_LIMIT, 3), &lim);
  EXPECT_EQ(TKV_RObjGetByType(&lim, ROBJ_TYPE_LIMIT, 2), nullptr);
  EXPECT_EQ(TKV_RObjGetByType(&lim, ROBJ_TYPE_JOBJ, 0), nullptr);
}

TEST_F(RObjTest, IKHintsLoadTheirBoneLengthAndRotation) {
  TKV_IKHintDesc ik{2.5f, 0.25f};
  TKV_RObjDesc second{};
  second.flags = 0xC0000000;
  second.u.ik_hint = &ik;
  TKV_RObjDesc first{};
  first.flags = 0xA0000008;
  first.u.i = std::bit_cast<std::uint32_t>(3.0f);
  first.next = &second;
  TKV_RObj* r = TKV_RObjLoadDesc(&first);
  ASSERT_NE(r->next, nullptr);
  EXPECT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(r->u.limit)), 3.0f);  // no degrees for translation
  EXPECT_EQ(r->next->u.bone_length, 2.5f);
  EXPECT_EQ(r->next->u1.rotate_x, 0.25f);
  TKV_RObjRemoveAll(r);
  EXPECT_EQ(frees, 2);
}

std::vector<std::string>& anim_calls() {
  static std::vector<std::string> c;
  return c;
}

TEST_F(RObjTest, AnimationsPairWithTheListAndToggleTheObjects) {
  static TKV_AObj made[2];
  robj::TKV_AObjLoadDesc.fn = [](const TKV_AObjDesc* d) -> TKV_AObj* {
    anim_calls().push_back("load " + std::to_string(reinterpret_cast<std::uintptr_t>(d)));
    return &made[reinterpret_cast<std::uintptr_t>(d) - 1];
  };
  robj::TKV_AObjRemove.fn = [](TKV_AObj* a) { anim_calls().push_back(a == nullptr ? "remove none" : "remove"); };
  robj::TKV_AObjReqAnim.fn = [](TKV_AObj*, float f) { anim_calls().push_back("req " + std::to_string(int(f))); };
  robj::TKV_AObjInterpretAnim.fn = [](TKV_AObj*, void* obj, TKV_ObjUpdateFunc update) {
    TKV_ObjData d{};
    d.fv = 1.0f;
    update(obj, 1, &d);
  };
  anim_calls().clear();
  TKV_RObj b = cns(0x10000001, nullptr);
  TKV_RObj a = cns(0x10000001, nullptr, &b);
  TKV_RObjAnimJoint second{nullptr, reinterpret_cast<TKV_AObjDesc*>(2)};
  TKV_RObjAnimJoint first{&second, reinterpret_cast<TKV_AObjDesc*>(1)};
  TKV_RObjAddAnimAll(&a, &first);
  EXPECT_EQ(a.aobj, &made[0]);
  EXPECT_EQ(b.aobj, &made[1]);
  TKV_RObjReqAnimAllByFlags(&a, 3.0f, 0x7F);
  TKV_RObjReqAnimAllByFlags(&a, 4.0f, 0x80);
  TKV_RObjAnimAll(&a);
  EXPECT_EQ(a.flags, 0x90000001u);
  EXPECT_EQ(b.flags, 0x90000001u);
  TKV_RObjRemoveAnimAllByFlags(&a, 0x7F);
  EXPECT_EQ(a.aobj, &made[0]);
  TKV_RObjRemoveAnimAllByFlags(&a, 0x80);
  EXPECT_EQ(a.aobj, nullptr);
  EXPECT_EQ(anim_calls(), (std::vector<std::string>{"remove none", "load 1", "remove none", "load 2", "req 4", "req 4",
                                                    "remove", "remove"}));
  robj::TKV_AObjLoadDesc.fn = nullptr;
  robj::TKV_AObjRemove.fn = nullptr;
  robj::TKV_AObjReqAnim.fn = nullptr;
  robj::TKV_AObjInterpretAnim.fn = nullptr;
}

TEST_F(RObjTest, ConstraintTargetsMustBeJoints) {
  static quorl_types::gen::_TKV_ClassInfo other{};
  robj::tkvIsDescendantOf.fn = [](quorl_types::gen::_TKV_ClassInfo* info, quorl_types::gen::_TKV_ClassInfo*) {
    return info == &other ? 0 : 1;
  };
  TKV_JObj* old_target = joint(0, 0, 0);
  old_target->object.ref_count_individual = 2;
  TKV_JObj* target = joint(0, 0, 0);
  TKV_RObj r = cns(0x90000001, old_target);
  TKV_RObjSetConstraintObj(&r, target);
  EXPECT_EQ(r.u.jobj, target);
  EXPECT_EQ(target->object.ref_count_individual, 1);
  EXPECT_EQ(old_target->object.ref_count_individual, 1);
  TKV_JObj* not_joint = joint(0, 0, 0);
  not_joint->object.parent.class_info = &other;
  CaptureReports capture;
  EXPECT_EQ(panic_text([&] { TKV_RObjSetConstraintObj(&r, not_joint); }), "robj.c:1376 TKV_ASSERT(1376, 0)");
  EXPECT_EQ(captured_reports(), "constraint only support jobj target.\n");
  robj::tkvIsDescendantOf.fn = nullptr;
}

TEST_F(RObjTest, OrientationOfAClassicalScaleTargetWalksItsAncestors) {
  TKV_JObj* self = joint(0, 0, 0);
  TKV_JObj* parent = joint(1, 0, 0);
  float pm[12] = {0, -2, 0, 1, 2, 0, 0, 0, 0, 0, 2, 0};  // a quarter turn about z, scale 2
  std::copy(pm, pm + 12, parent->mtx);
  TKV_JObj* target = joint(1, 0, 0);
  std::copy(pm, pm + 12, target->mtx);  // no turn of its own
  target->parent = parent;
  target->flags = JOBJ_CLASSICAL_SCALE;
  TKV_RObj o = cns(0x90000004, target);
  TKV_RObjUpdateAll(&o, self, &record);
  ASSERT_EQ(calls().size(), 4u);
  // Own frame identity at the owner's lengths, then the parent's unit turn.
  EXPECT_NEAR(calls()[0].x, 0.0f, 1e-6);
  EXPECT_NEAR(calls()[0].y, 1.0f, 1e-6);
  EXPECT_NEAR(calls()[1].x, -1.0f, 1e-6);
  EXPECT_NEAR(calls()[2].z, 1.0f, 1e-6);
}

}  // namespace
}  // namespace quorl_runtime_test
