#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "quorl_runtime/src/tu/shadow.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;

TEST(ViewingRect, FreshRectIsEmpty) {
  TKV_ViewingRect r;
  TKV_ViewingRectInit(&r, {0, 100, 0}, {0, 0, 0}, {0, 0, -1}, 0);
  EXPECT_EQ(TKV_ViewingRectCheck(&r), 0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r.top), 0xFF7FFFFFu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r.bottom), 0x7F7FFFFFu);
  EXPECT_EQ(r.distance, 100.0f);
}

TEST(ViewingRect, ParallelWorkedCase) {
  TKV_ViewingRect r;
  TKV_ViewingRectInit(&r, {0, 100, 0}, {0, 0, 0}, {0, 0, -1}, 0);
  EXPECT_EQ(r.direction.y, -1.0f);
  EXPECT_EQ(r.right_axis.x, 1.0f);
  EXPECT_EQ(r.up_axis.z, -1.0f);
  Vec3 p{10, 0, 5};
  TKV_ViewingRectAddRect(&r, &p, 2, -2, -2, 2);
  EXPECT_EQ(r.left, 8.0f);
  EXPECT_EQ(r.right, 12.0f);
  EXPECT_EQ(r.top, -3.0f);
  EXPECT_EQ(r.bottom, -7.0f);
  EXPECT_EQ(TKV_ViewingRectCheck(&r), 1);
  TKV_ViewingRect again = r;
  TKV_ViewingRectAddRect(&r, &p, 2, -2, -2, 2);
  EXPECT_EQ(std::memcmp(&again, &r, sizeof r), 0);
}

TEST(ViewingRect, PerspectiveProjectsOntoTheInterestPlane) {
  TKV_ViewingRect r;
  TKV_ViewingRectInit(&r, {0, 100, 0}, {0, 0, 0}, {0, 0, -1}, 1);
  // Halfway to the plane: everything doubles.
  Vec3 near{5, 50, 0};
  TKV_ViewingRectAddRect(&r, &near, 1, -1, -1, 1);
  EXPECT_EQ(r.left, 8.0f);
  EXPECT_EQ(r.right, 12.0f);
  EXPECT_EQ(r.top, 2.0f);
  EXPECT_EQ(r.bottom, -2.0f);
  // In the eye's plane or behind it: nothing changes.
  TKV_ViewingRect before = r;
  Vec3 level{50, 100, 0};
  Vec3 behind{-50, 150, 0};
  TKV_ViewingRectAddRect(&r, &level, 1, -1, -1, 1);
  TKV_ViewingRectAddRect(&r, &behind, 1, -1, -1, 1);
  EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
}

TEST(ViewingRect, NullArgumentsStop) {
  TKV_ViewingRect r;
  EXPECT_EQ(panic_text([] {
              TKV_ViewingRectInit(nullptr, {}, {0, 0, 1}, {0, 1, 0}, 0);
            }),
            "assertion failed: !r.is_null()");
  EXPECT_EQ(panic_text([&r] { TKV_ViewingRectAddRect(&r, nullptr, 0, 0, 0, 0); }),
            "assertion failed: !r.is_null() && !p.is_null()");
  EXPECT_EQ(panic_text([] { TKV_ViewingRectCheck(nullptr); }), "assertion failed: !r.is_null()");
}

}  // namespace
