#include "quorl_runtime/src/tu/fobj.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "tests/fixtures/curve_writer.hpp"

namespace {

using namespace quorl_runtime_test;
namespace fx = quorl::fixtures;
using fx::CurveKey;

// What a curve handed to its target.
struct Applied {
  void* obj;
  std::uint32_t type;
  float value;
};

std::vector<Applied>& applied() {
  static std::vector<Applied> list;
  return list;
}

void record(void* obj, std::uint32_t type, TKV_ObjData* value) { applied().push_back({obj, type, value->fv}); }

// A curve over bytes, reset to a frame as a request does.
struct Curve {
  fx::Bytes bytes;
  TKV_FObj fobj{};

  Curve(fx::Bytes data, std::uint8_t frac_value, std::uint8_t frac_slope, std::uint8_t type = 7)
      : bytes(std::move(data)) {
    fobj.ad_head = fobj.ad = bytes.data();
    fobj.length = static_cast<std::uint32_t>(bytes.size());
    fobj.frac_value = frac_value;
    fobj.frac_slope = frac_slope;
    fobj.obj_type = type;
    applied().clear();
  }
  // Reset to `frame` and apply it (an interpretation that adds no time).
  std::vector<Applied> at(float frame) {
    TKV_FObjReqAnimAll(&fobj, frame);
    return step(0.0f);
  }
  std::vector<Applied> step(float advance) {
    applied().clear();
    TKV_FObjInterpretAnim(&fobj, this, &record, advance);
    return applied();
  }
};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

constexpr std::uint8_t F32 = 0;
constexpr std::uint8_t S16_4 = fx::curve_format(FOBJ_FRAC_S16, 4);
constexpr std::uint8_t U16_8 = fx::curve_format(FOBJ_FRAC_U16, 8);
constexpr std::uint8_t U16_2 = fx::curve_format(FOBJ_FRAC_U16, 2);
constexpr std::uint8_t S8_1 = fx::curve_format(FOBJ_FRAC_S8, 1);
constexpr std::uint8_t U8_0 = fx::curve_format(FOBJ_FRAC_U8, 0);
constexpr std::uint8_t U8_1 = fx::curve_format(FOBJ_FRAC_U8, 1);

struct EvalCase {
  const char* name;
  std::uint8_t frac_value;
  std::uint8_t frac_slope;
  std::vector<CurveKey> keys;
  float frame;
  float expected;
};

// Every kind and value format; each result worked out by hand from the
// interpolation formulas on exactly representable keys.
const EvalCase kEvalCases[] = {
    // constant: p0 inside the interval, p1 from its end on
    {"constant before end", F32, F32, {{1, 1.5, 0, 4}, {1, 2.5}}, 3.5f, 1.5f},
    {"constant at end", F32, F32, {{1, 1.5, 0, 4}, {1, 2.5}}, 4.0f, 2.5f},
    {"constant held", F32, F32, {{1, 1.5, 0, 4}, {1, 2.5}}, 9.0f, 2.5f},
    // linear 1 -> 3 over 4 frames (s16 / 16): slope 0.5
    {"linear s16", S16_4, F32, {{2, 1.0, 0, 4}, {2, 3.0}}, 1.0f, 1.5f},
    {"linear s16 late", S16_4, F32, {{2, 1.0, 0, 4}, {2, 3.0}}, 3.0f, 2.5f},
    {"linear extrapolates", S16_4, F32, {{2, 1.0, 0, 4}, {2, 3.0}}, 6.0f, 4.0f},
    {"linear negative s16", S16_4, F32, {{2, -2.0, 0, 2}, {2, -1.0}}, 1.0f, -1.5f},
    // spline0 0 -> 8 over 4 frames (u8): h01(1/4) = 0.15625, h01(1/2) = 0.5
    {"spline0 quarter", U8_0, F32, {{3, 0.0, 0, 4}, {3, 8.0}}, 1.0f, 1.25f},
    {"spline0 half", U8_0, F32, {{3, 0.0, 0, 4}, {3, 8.0}}, 2.0f, 4.0f},
    // spline 0 -> 2 over 2 frames, start slope 1 (s8 / 2, u16 / 256):
    // 2 x h01(1/2) + 2 x 1 x h10(1/2) = 1 + 0.25
    {"spline with slope", S8_1, U16_8, {{4, 0.0, 1.0, 2}, {4, 2.0, 0.0}}, 1.0f, 1.25f},
    // a slope key sets the start slope of the next interval (u8 / 2, u16 / 4):
    // 2 x h01(1/2) + 2 x 4 x h10(1/2) = 1 + 1
    {"slope then spline0", U8_1, U16_2, {{3, 0.0, 0, 2}, {5, 0.0, 4.0}, {3, 2.0}}, 1.0f, 2.0f},
    // key: the first key's value at the requested frame
    {"key f32", F32, F32, {{6, 7.0, 0, 3}, {6, 9.0}}, 0.0f, 7.0f},
    // a single key holds its value
    {"single constant", F32, F32, {{1, -0.75}}, 5.0f, -0.75f},
    {"single linear u16", U16_8, F32, {{2, 0.5}}, 2.0f, 0.5f},
    {"single spline0 s8", S8_1, F32, {{3, -64.0}}, 0.0f, -64.0f},
};

TEST(TKV_FObjInterpretAnim, EvaluatesEveryKindAndValueFormat) {
  for (const EvalCase& c : kEvalCases) {
    SCOPED_TRACE(c.name);
    Curve curve(fx::write_curve(c.keys, c.frac_value, c.frac_slope), c.frac_value, c.frac_slope);
    std::vector<Applied> got = curve.at(c.frame);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].obj, &curve);
    EXPECT_EQ(got[0].type, 7u);
    EXPECT_EQ(bits(got[0].value), bits(c.expected)) << got[0].value;
  }
}

TEST(TKV_FObjInterpretAnim, StepsAcrossKeysKeepingTheReaderIncremental) {
  // 0 -> 4 over 4 frames, then 4 -> 2 over 2.
  std::vector<CurveKey> keys = {{2, 0.0, 0, 4}, {2, 4.0, 0, 2}, {2, 2.0}};
  Curve curve(fx::write_curve(keys, U8_0, F32), U8_0, F32);
  std::vector<float> values;
  values.push_back(curve.at(0.0f).at(0).value);
  for (int i = 0; i < 8; ++i) values.push_back(curve.step(1.0f).at(0).value);
  EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 3, 4, 3, 2, 1, 0}));
  EXPECT_EQ(curve.fobj.ad, curve.bytes.data() + curve.bytes.size());
}

TEST(TKV_FObjInterpretAnim, KeyCurveEmitsEachValueOnceAndTheLastAtTheEnd) {
  std::vector<CurveKey> keys = {{6, 7.0, 0, 3}, {6, 9.0, 0, 2}, {6, 11.0}};
  Curve curve(fx::write_curve(keys, F32, F32), F32, F32);
  std::vector<std::vector<float>> frames;
  auto values = [](const std::vector<Applied>& a) {
    std::vector<float> v;
    for (const Applied& x : a) v.push_back(x.value);
    return v;
  };
  frames.push_back(values(curve.at(0.0f)));
  for (int i = 0; i < 7; ++i) frames.push_back(values(curve.step(1.0f)));
  EXPECT_EQ(frames, (std::vector<std::vector<float>>{{7}, {}, {}, {9}, {}, {11}, {}, {}}));
}

TEST(TKV_FObjInterpretAnim, LinearIntervalOfLengthZeroYieldsItsEnd) {
  Curve curve(fx::write_curve(std::vector<CurveKey>{{2, 1.0, 0, 0}, {2, 5.0}}, F32, F32), F32, F32);
  EXPECT_EQ(curve.at(0.0f).at(0).value, 5.0f);
  EXPECT_EQ(bits(curve.fobj.d0), 0u);
  EXPECT_EQ(curve.fobj.p0, 5.0f);
  EXPECT_EQ(curve.step(3.0f).at(0).value, 5.0f);
}

TEST(TKV_FObjInterpretAnim, IdleNegativeTimeAndNoUpdateApplyNothing) {
  Curve curve(fx::write_curve(std::vector<CurveKey>{{1, 1.0}}, F32, F32), F32, F32);
  EXPECT_TRUE(curve.step(1.0f).empty());  // idle until requested
  EXPECT_EQ(curve.fobj.time, 0.0f);
  curve.fobj.startframe = -3;
  EXPECT_TRUE(curve.at(1.0f).empty());  // time -2
  EXPECT_EQ(curve.fobj.time, -2.0f);
  EXPECT_EQ(curve.step(2.0f).size(), 1u);
  TKV_FObjInterpretAnim(&curve.fobj, nullptr, nullptr, 1.0f);  // no update: nothing to call
  TKV_FObjInterpretAnim(nullptr, nullptr, &record, 1.0f);
}

TEST(TKV_FObjInterpretAnim, UnknownKindEndsTheCallWithoutApplying) {
  Curve curve(fx::Bytes{0x07, 0x00}, F32, F32);
  EXPECT_TRUE(curve.at(0.0f).empty());
  EXPECT_EQ(curve.fobj.flags & FOBJ_STATE_MASK, FOBJ_LOAD_DATA0);
}

TEST(TKV_FObjInterpretAnim, StreamEndingInsideAKeyReadsZeroAndStaysInside) {
  Curve curve(fx::Bytes{0x01, 0x00, 0x00}, F32, F32);  // a float key cut after two bytes
  std::vector<Applied> got = curve.at(0.0f);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, 0.0f);
  EXPECT_EQ(curve.fobj.ad, curve.bytes.data() + 3);
}

TEST(TKV_FObjInterpretAnim, UpdateThatLeavesTheWaitStateStops) {
  CaptureReports capture;
  std::vector<CurveKey> keys = {{6, 1.0, 0, 1}, {6, 2.0, 0, 1}, {6, 3.0}};
  Curve curve(fx::write_curve(keys, F32, F32), F32, F32);
  TKV_FObjReqAnimAll(&curve.fobj, 0.0f);
  auto meddle = [](void* obj, std::uint32_t, TKV_ObjData*) {
    auto* f = static_cast<TKV_FObj*>(obj);
    f->flags = static_cast<std::uint8_t>((f->flags & 0xF0) | FOBJ_LOAD_PLAY);
  };
  // Two intervals crossed in one call: the pending key is applied in the
  // wait state, where the update moves the state.
  EXPECT_EQ(panic_text([&] { TKV_FObjInterpretAnim(&curve.fobj, &curve.fobj, meddle, 2.0f); }),
            "OSPanic: fobj.c:364: ");
  EXPECT_EQ(captured_reports(), "assertion \"st == FOBJ_LOAD_WAIT\" failed");
}

struct StateCase {
  std::uint8_t kind;
  std::uint32_t line;
};

TEST(FObjLaunchKeyData, KeyOutsideTheReadingStatesStops) {
  for (StateCase c : {StateCase{1, 383}, {2, 403}, {3, 423}, {4, 441}, {5, 460}, {6, 489}}) {
    CaptureReports capture;
    Curve curve(fx::Bytes{c.kind, 0, 0, 0, 0, 0, 0, 0, 0}, F32, F32);
    curve.fobj.flags = FOBJ_LOAD_TIME;
    EXPECT_EQ(panic_text([&] { FObjLaunchKeyData(&curve.fobj); }), "OSPanic: fobj.c:" + std::to_string(c.line) + ": ");
    EXPECT_EQ(captured_reports(), "assertion \"st == FOBJ_LOAD_DATA0 || st == FOBJ_LOAD_DATA\" failed");
  }
}

TEST(FObjLaunchKeyData, SlopeKeepsTheStateAndNextStatesFollowTheReadingState) {
  Curve curve(fx::write_curve(std::vector<CurveKey>{{5, 0, 2.0}, {1, 3.0, 0, 1}, {1, 4.0}}, F32, F32), F32, F32);
  TKV_FObjReqAnimAll(&curve.fobj, 0.0f);
  EXPECT_EQ(FObjLaunchKeyData(&curve.fobj), FOBJ_LOAD_DATA0);
  EXPECT_EQ(curve.fobj.d1, 2.0f);
  EXPECT_EQ(FObjLaunchKeyData(&curve.fobj), FOBJ_LOAD_WAIT);
  EXPECT_EQ(curve.fobj.flags & FOBJ_STATE_MASK, FOBJ_LOAD_WAIT);
  EXPECT_EQ(curve.fobj.op_intrp, FOBJ_OP_SLOPE);
  EXPECT_EQ(curve.fobj.d1, 2.0f);  // after a slope key, a constant key keeps the slopes
  curve.fobj.ad += 1;              // the interval
  curve.fobj.flags = FOBJ_LOAD_DATA;
  EXPECT_EQ(FObjLaunchKeyData(&curve.fobj), FOBJ_LOAD_TIME);
  EXPECT_EQ(curve.fobj.d0, 2.0f);
  EXPECT_EQ(curve.fobj.d1, 0.0f);
  EXPECT_EQ(FObjLaunchKeyData(&curve.fobj), FOBJ_LOAD_END);
}

struct FloatCase {
  std::uint8_t format;
  fx::Bytes bytes;
  float expected;
  std::ptrdiff_t consumed;
};

TEST(parseFloat, EveryValueFormat) {
  const FloatCase cases[] = {
      {0x00, {0x00, 0x00, 0xC0, 0x3F}, 1.5f, 4},
      {0x25, {0x40, 0x00}, 2.0f, 2},  // signed 16-bit, scale 32
      {0x21, {0xFE, 0xFF}, -1.0f, 2},
      {0x43, {0x00, 0x80}, 4096.0f, 2},  // unsigned 16-bit / 8
      {0x62, {0xF8}, -2.0f, 1},          // signed 8-bit / 4
      {0x80, {0xFF}, 255.0f, 1},
      {0x9F, {0x80}, -0x1p-24f, 1},   // shift 31 divides by -2^31
      {0x05, {0x12, 0x34}, 0.0f, 0},  // type 0 with a shift
      {0xA0, {0x12}, 0.0f, 0},
      {0xE3, {0x12}, 0.0f, 0},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format));
    TKV_FObj f{};
    f.ad_head = f.ad = const_cast<std::uint8_t*>(c.bytes.data());  // read only
    f.length = static_cast<std::uint32_t>(c.bytes.size());
    EXPECT_EQ(bits(parseFloat(&f, c.format)), bits(c.expected));
    EXPECT_EQ(f.ad - c.bytes.data(), c.consumed);
    if (c.format != 0 && (c.format >> 5) >= 1 && (c.format >> 5) <= 4) {
      EXPECT_EQ(fx::curve_value_bytes(c.format, c.expected), c.bytes);
    }
  }
}

struct PackCase {
  fx::Bytes bytes;
  std::uint8_t kind;
  std::uint16_t count;
};

TEST(parsePackInfo, KindAndKeyCount) {
  const PackCase cases[] = {
      {{0x95, 0x01}, 5, 10},
      {{0x02}, 2, 1},
      {{0x76}, 6, 8},
      {{0x86, 0x81, 0x01}, 6, 1033},
      {{0xF3, 0xFF, 0xFF, 0x01}, 3, 0},  // 2^18 keys: kept in 16 bits
  };
  for (const PackCase& c : cases) {
    TKV_FObj f{};
    f.ad_head = f.ad = const_cast<std::uint8_t*>(c.bytes.data());  // read only
    f.length = static_cast<std::uint32_t>(c.bytes.size());
    parsePackInfo(&f);
    EXPECT_EQ(f.op, c.kind);
    EXPECT_EQ(f.nb_pack, c.count);
    EXPECT_EQ(f.ad, c.bytes.data() + c.bytes.size());
    if (c.count != 0) {
      EXPECT_EQ(fx::curve_pack_header(c.kind, c.count), c.bytes);
    }
  }
  EXPECT_EQ(fx::curve_interval(133), (fx::Bytes{0x85, 0x01}));
}

TEST(TKV_FObjStopAnim, EmitsAPendingKeyThenIdles) {
  std::vector<CurveKey> keys = {{6, 7.0, 0, 3}, {6, 9.0}};
  Curve curve(fx::write_curve(keys, F32, F32), F32, F32);
  curve.at(0.0f);
  applied().clear();
  TKV_FObjStopAnim(&curve.fobj, &curve, &record, 5.0f);
  ASSERT_EQ(applied().size(), 1u);
  EXPECT_EQ(applied()[0].value, 9.0f);
  EXPECT_EQ(curve.fobj.flags & FOBJ_STATE_MASK, 0);
  EXPECT_TRUE(curve.step(1.0f).empty());

  Curve linear(fx::write_curve(std::vector<CurveKey>{{2, 1.0, 0, 2}, {2, 2.0}}, F32, F32), F32, F32);
  linear.at(0.0f);
  applied().clear();
  TKV_FObjStopAnim(&linear.fobj, &linear, &record, 1.0f);
  EXPECT_TRUE(applied().empty());
  EXPECT_EQ(linear.fobj.flags & FOBJ_STATE_MASK, 0);
}

TEST(TKV_FObjReqAnimAll, ResetsEveryCurveKeepingItsUpperFlags) {
  TKV_FObj a{}, b{};
  a.next = &b;
  std::uint8_t data[1] = {};
  a.ad_head = b.ad_head = data;
  a.ad = b.ad = data + 1;
  a.startframe = 2;
  b.startframe = -1;
  a.flags = 0xF5;
  b.flags = 0x43;
  a.op = a.op_intrp = 4;
  a.nb_pack = 3;
  a.fterm = 9;
  a.p0 = a.p1 = a.d0 = a.d1 = 1.0f;
  TKV_FObjReqAnimAll(&a, 1.5f);
  EXPECT_EQ(a.ad, data);
  EXPECT_EQ(a.time, 3.5f);
  EXPECT_EQ(b.time, 0.5f);
  EXPECT_EQ(a.flags, 0xB1);
  EXPECT_EQ(b.flags, 0x01);
  EXPECT_EQ(a.op + a.op_intrp + a.nb_pack + a.fterm, 0);
  EXPECT_EQ(a.p0 + a.p1 + a.d0 + a.d1, 0.0f);
}

struct CurvePool : PoolEnv {
  CurvePool() { TKV_FObjInitAllocData(); }
  ~CurvePool() {
    fobj::TKV_ObjAlloc.fn = nullptr;
    fobj::TKV_ObjFree.fn = nullptr;
  }
};

TEST(TKV_FObjLoadDesc, OneCurvePerDescriptionInOrder) {
  CurvePool pool;
  std::uint8_t data_a[3] = {1, 2, 3}, data_b[1] = {};
  TKV_FObjDesc b{nullptr, 1, std::nanf(""), 4, 0x25, 0x43, 0, data_b};
  TKV_FObjDesc a{&b, 3, -40000.7f, 9, 0x80, 0x00, 0, data_a};
  TKV_FObj* list = TKV_FObjLoadDesc(&a);
  ASSERT_NE(list, nullptr);
  TKV_FObj* second = list->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->next, nullptr);
  // The first description's curve is taken from the pool first.
  EXPECT_EQ(pool.notes.at(0).object, list);
  EXPECT_EQ(pool.notes.at(1).object, second);
  EXPECT_EQ(list->ad_head, data_a);
  EXPECT_EQ(list->ad, data_a);
  EXPECT_EQ(list->length, 3u);
  EXPECT_EQ(list->obj_type, 9);
  EXPECT_EQ(list->frac_value, 0x80);
  EXPECT_EQ(list->frac_slope, 0x00);
  EXPECT_EQ(list->flags, 0);
  EXPECT_EQ(list->startframe, static_cast<std::int16_t>(-40000));  // saturates to s32, kept in 16 bits
  EXPECT_EQ(second->startframe, 0);                                // NaN
  EXPECT_EQ(second->frac_value, 0x25);
  EXPECT_EQ(TKV_FObjLoadDesc(nullptr), nullptr);
  EXPECT_EQ(TKV_FObjGetAllocData()->used, 2u);
  TKV_FObjRemoveAll(list);
  EXPECT_EQ(TKV_FObjGetAllocData()->used, 0u);
  // The tail goes back first.
  EXPECT_EQ(pool.notes.at(2).object, second);
  EXPECT_EQ(pool.notes.at(3).object, list);
}

TEST(TKV_FObjAlloc, ZeroedFromThePoolAndStopsWhenItIsEmpty) {
  CurvePool pool;
  auto* f = TKV_FObjAlloc();
  EXPECT_EQ(f->next, nullptr);
  EXPECT_EQ(f->time, 0.0f);
  f->time = 3.0f;
  TKV_FObjRemoveAll(f);
  EXPECT_EQ(TKV_FObjAlloc()->time, 0.0f);
  fobj::TKV_ObjAlloc.fn = [](TKV_ObjAllocData*) -> void* { return nullptr; };
  EXPECT_EQ(panic_text([] { TKV_FObjAlloc(); }), "fobj.c:0x2F3 new");
}

}  // namespace
