#include "quorl/src/frametime.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace ft = quorl::frametime;

std::string line(std::string_view column, std::vector<float> v) {
  std::string out;
  ft::timing_summary_line(out, column, std::move(v));
  return out;
}

TEST(FrameTime, OneValue) {
  EXPECT_EQ(line("sim_cpu_ms", {3.0f}),
            "TIMING sim_cpu_ms     mean 3.000 p50 3.000 p99 3.000 max 3.000 ms | hist <.25:0 <.5:0 <1:0 <2:0 <4:1 <8:0 "
            "<16:0 >=16:0\n");
}

TEST(FrameTime, HundredValues) {
  std::vector<float> v;
  for (int i = 100; i >= 1; --i) v.push_back(static_cast<float>(i));
  EXPECT_EQ(line("frame_wall_ms", v),
            "TIMING frame_wall_ms  mean 50.500 p50 51.000 p99 99.000 max 100.000 ms | hist <.25:0 <.5:0 <1:0 <2:1 <4:2 "
            "<8:4 <16:8 >=16:85\n");
}

TEST(FrameTime, BucketEdgesAndOddValues) {
  EXPECT_EQ(line("a_very_long_column_name", {16.0f, 0.25f, 0.0f, NAN, 15.99f}),
            "TIMING a_very_long_column_name mean nan p50 15.990 p99 nan max nan ms | hist <.25:1 <.5:1 <1:0 <2:0 <4:0 "
            "<8:0 <16:1 >=16:2\n");
  std::string out = "kept\n";
  std::vector<float> none;
  ft::timing_summary_line(out, "x", std::move(none));
  EXPECT_EQ(out, "kept\n");
  std::vector<float> some = {1.0f, 2.0f};
  ft::timing_summary_line(out, "x", std::move(some));
  EXPECT_TRUE(some.empty());  // consumed
  EXPECT_EQ(out.substr(0, 5), "kept\n");
}

TEST(FrameTime, Columns) {
  const ft::FrameTiming t{1.0f, 2.0f, 4.0f, 8.0f};
  const std::pair<std::string_view, float> cases[] = {{"sim_wall_ms", 1},   {"sim_cpu_ms", 2},    {"render_wall_ms", 4},
                                                      {"render_cpu_ms", 8}, {"frame_cpu_ms", 10}, {"frame_wall_ms", 5}};
  for (auto [name, want] : cases) {
    auto c = ft::column(name);
    ASSERT_TRUE(c) << name;
    EXPECT_EQ((*c)(t), want) << name;
  }
  EXPECT_FALSE(ft::column("wall_ms"));
}

}  // namespace
