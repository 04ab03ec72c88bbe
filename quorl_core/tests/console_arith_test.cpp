#include "quorl_core/src/console_arith.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

using quorl::fmath::console_fmodf;
using quorl::fmath::fadds;
using quorl::fmath::fdivs;
using quorl::fmath::fmuls;
using quorl::fmath::fsubs;

float f(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

struct Case {
  float got;
  std::uint32_t want;
};

void expect(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(bits(cases[i].got), cases[i].want) << "case " << i;
}

TEST(ConsoleArith, OrdinaryResultsAreTheHosts) {
  const Case cases[] = {
      {fadds(1.0f, 2.0f), bits(3.0f)},
      {fsubs(1.0f, 0.25f), bits(0.75f)},
      {fmuls(-0.0f, 5.0f), 0x80000000},
      {fdivs(1.0f, 3.0f), bits(1.0f / 3.0f)},
      {fdivs(1.0f, 0.0f), 0x7F800000},
      {fdivs(1.0f, -0.0f), 0xFF800000},
      {fadds(f(0x7F7FFFFF), f(0x7F7FFFFF)), 0x7F800000},
  };
  expect(cases, std::size(cases));
}

TEST(ConsoleArith, InvalidOperationsGiveTheConsolesNaN) {
  const Case cases[] = {
      {fadds(INFINITY, -INFINITY), 0x7FC00000}, {fsubs(INFINITY, INFINITY), 0x7FC00000},
      {fmuls(0.0f, -INFINITY), 0x7FC00000},     {fdivs(0.0f, -0.0f), 0x7FC00000},
      {fdivs(-INFINITY, INFINITY), 0x7FC00000},
  };
  expect(cases, std::size(cases));
}

TEST(ConsoleArith, NaNOperandsPassQuietedFirstOperandFirst) {
  const Case cases[] = {
      {fadds(f(0x7FC00001), f(0x7FC00002)), 0x7FC00001}, {fadds(f(0x7FC00001), f(0xFFC00002)), 0x7FC00001},
      {fadds(1.0f, f(0xFFC00002)), 0xFFC00002},          {fsubs(f(0x7F800001), 1.0f), 0x7FC00001},
      {fmuls(2.0f, f(0xFF800003)), 0xFFC00003},          {fdivs(f(0x7FC12345), 0.0f), 0x7FC12345},
      {fdivs(INFINITY, f(0x7FC00004)), 0x7FC00004},
  };
  expect(cases, std::size(cases));
}

TEST(ConsoleArith, Remainder) {
  const Case cases[] = {
      {console_fmodf(5.5f, 5.0f), bits(0.5f)},
      {console_fmodf(3.0f, 5.0f), bits(3.0f)},  // |b| > |a|: a itself
      {console_fmodf(-5.5f, 5.0f), bits(-0.5f)},
      {console_fmodf(7.0f, -2.0f), bits(1.0f)},
      {console_fmodf(-0.25f, INFINITY), bits(-0.25f)},
      // q = 3333333248 after the f32 division; q × 3 − 1e10 = −256.
      {console_fmodf(1e10f, 3.0f), bits(256.0f)},
      // A zero divisor saturates q; q × 0 − a = −a.
      {console_fmodf(5.0f, 0.0f), bits(5.0f)},
      {console_fmodf(0.0f, 0.0f), 0x80000000},
      {console_fmodf(INFINITY, 2.0f), 0x7F800000},
      {console_fmodf(INFINITY, INFINITY), 0x7FC00000},
      // A NaN result is not negated; a's NaN before b's.
      {console_fmodf(f(0xFFC00005), 2.0f), 0xFFC00005},
      {console_fmodf(2.0f, f(0x7F800006)), 0x7FC00006},
      {console_fmodf(f(0x7FC00007), f(0x7FC00008)), 0x7FC00007},
  };
  expect(cases, std::size(cases));
}

}  // namespace
