#include "quorl_runtime/src/tu/spline.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct Seen {
  std::size_t cv, seg_length, seg_poly;
  float t;
};

std::vector<Seen>& seen() {
  static std::vector<Seen> list;
  return list;
}

struct Evaluator {
  Evaluator() {
    seen().clear();
    spline::splGetSplinePoint.fn = [](const TKV_SplineView& v, float t, float* out) {
      seen().push_back({v.cv.size(), v.segLength.size(), v.segPoly.size(), t});
      if (t < 0.0f) return false;
      out[0] = t;
      out[1] = v.tension;
      out[2] = v.cv.empty() ? -1.0f : v.cv[0].z;
      return true;
    };
    spline::splArcLengthGetParameter.fn = [](const TKV_SplineView& v, float s) { return s / v.totalLength; };
  }
  ~Evaluator() {
    spline::splGetSplinePoint.fn = nullptr;
    spline::splArcLengthGetParameter.fn = nullptr;
  }
};

TEST(splGetSplinePoint, HandsTheEvaluatorArraysSizedByThePointCount) {
  Evaluator eval;
  quorl_types::gen::Vec cv[10] = {{1, 2, 3}};
  float seg_length[3] = {};
  std::array<float, 5> seg_poly[3] = {};
  TKV_Spline s{0, 2, 0.5f, cv, 8.0f, seg_length, seg_poly};
  float out[3] = {};
  splGetSplinePoint(out, &s, 0.25f);
  EXPECT_EQ((std::vector<float>(out, out + 3)), (std::vector<float>{0.25f, 0.5f, 3.0f}));
  splArcLengthPoint(out, &s, 2.0f);
  EXPECT_EQ(out[0], 0.25f);  // 2 of 8
  TKV_Spline bare{0, 0, 1.0f, nullptr, 1.0f, nullptr, nullptr};
  splGetSplinePoint(out, &bare, 0.75f);
  EXPECT_EQ(out[2], -1.0f);
  ASSERT_EQ(seen().size(), 3u);
  EXPECT_EQ(seen()[0].cv, 10u);  // 3 x 2 + 4
  EXPECT_EQ(seen()[0].seg_length, 3u);
  EXPECT_EQ(seen()[0].seg_poly, 3u);
  EXPECT_EQ(seen()[2].cv + seen()[2].seg_length + seen()[2].seg_poly, 0u);  // absent arrays are empty
  TKV_Spline one{0, -4, 1.0f, cv, 1.0f, seg_length, seg_poly};
  EXPECT_EQ(splView(&one).cv.size(), 7u);  // at least one point counted
  EXPECT_EQ(splView(&one).segLength.size(), 2u);
}

TEST(splGetSplinePoint, NoPointLeavesTheOutputAlone) {
  Evaluator eval;
  quorl_types::gen::Vec cv[7] = {};
  TKV_Spline s{0, 1, 1.0f, cv, 4.0f, nullptr, nullptr};
  float out[3] = {9, 9, 9};
  splGetSplinePoint(out, &s, -1.0f);
  splArcLengthPoint(out, &s, -2.0f);
  EXPECT_EQ((std::vector<float>(out, out + 3)), (std::vector<float>{9, 9, 9}));
}

}  // namespace
