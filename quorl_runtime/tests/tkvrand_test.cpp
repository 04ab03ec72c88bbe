#include "quorl_runtime/src/tu/tkvrand.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Every test starts from the state of a fresh process.
class Rand : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    rand_state = {};
    TKV_RandSeedPtr = nullptr;
    seen().clear();
  }
  static std::vector<std::pair<std::uint32_t, std::uint32_t>>& seen() {
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> s;
    return s;
  }
  static void observe(std::uint32_t seed, std::uint32_t source) { seen().emplace_back(seed, source); }
};

// The seed whose next draw gives the high half `r` (low half 0).
std::uint32_t seed_before(std::uint32_t r) {
  std::uint32_t a = 214013, inv = a;
  for (int i = 0; i < 5; ++i) inv *= 2 - a * inv;  // Newton: a × inv = 1 mod 2^32
  return ((r << 16) - 2531011u) * inv;
}

TEST_F(Rand, WorkedExampleFromSeed12345) {
  TKV_RandInit(12345);
  EXPECT_EQ(TKV_Rand(), 40352u);
  EXPECT_EQ(rand_state.seed, 2644521496u);
  EXPECT_EQ(TKV_Rand(), 19164u);
  EXPECT_EQ(rand_state.seed, 1255958651u);
  EXPECT_EQ(TKV_Rand(), 58563u);
  EXPECT_EQ(rand_state.seed, 3837989202u);

  TKV_RandInit(12345);
  EXPECT_EQ(TKV_Randf(), 0.61572265625f);
  TKV_RandInit(12345);
  EXPECT_EQ(TKV_Randi(100), 61);
  EXPECT_EQ(TKV_RandSeed(), 2644521496u);
}

TEST_F(Rand, FirstDrawResolvesTheNullPointerToTheInlineSeed) {
  rand_state.observer = &observe;
  EXPECT_EQ(TKV_Rand(), 38u);
  EXPECT_EQ(TKV_RandSeedPtr, &rand_state.seed);
  EXPECT_EQ(rand_state.seed_ptr, &rand_state.seed);
  EXPECT_EQ(rand_state.redirected, 0u);
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0], std::make_pair(2531011u, TKV_RAND_SOURCE_INLINE));
}

TEST_F(Rand, ScaledDrawsRoundTowardZeroInWrappingArithmetic) {
  struct Case {
    std::uint32_t r;
    std::int32_t n;
    std::int32_t want;
  };
  const Case cases[] = {
      {40352, 0, 0},         {65535, 1, 0},      {40352, -3, -1},  // floor would give -2
      {65535, 32768, 32767}, {65535, 65536, -1}, {0, 100, 0},     {65535, -1, 0}, {32768, 2, 1},
  };
  for (const Case& c : cases) {
    TKV_RandInit(seed_before(c.r));
    EXPECT_EQ(TKV_Randi(c.n), c.want) << c.r << " x " << c.n;
    EXPECT_EQ(rand_state.seed >> 16, c.r) << "the draw still advances the seed";
  }
  TKV_RandInit(seed_before(65535));
  EXPECT_EQ(TKV_Randf(), 65535.0f / 65536.0f);
}

TEST_F(Rand, OverrideLeavesTheMainSeedAndNestsOnce) {
  TKV_RandInit(12345);
  rand_state.observer = &observe;
  rand_override_begin();
  EXPECT_EQ(rand_state.override_seed, 12345u);
  EXPECT_EQ(TKV_Rand(), 40352u);
  rand_override_begin();  // nested: no second copy
  EXPECT_EQ(rand_state.override_seed, 2644521496u);
  TKV_Randf();
  rand_override_end();
  EXPECT_EQ(rand_state.override_depth, 1u);
  TKV_Randi(7);
  rand_override_end();
  EXPECT_EQ(rand_state.override_depth, 0u);
  EXPECT_EQ(rand_state.override_seed, 0u);
  EXPECT_EQ(rand_state.seed, 12345u);
  ASSERT_EQ(seen().size(), 3u);
  for (const auto& s : seen()) EXPECT_EQ(s.second, TKV_RAND_SOURCE_OVERRIDE);

  rand_override_end();  // at depth 0: nothing
  EXPECT_EQ(rand_state.override_depth, 0u);
  EXPECT_EQ(TKV_Rand(), 40352u);
}

TEST_F(Rand, RedirectedSeedAdvancesTheExternalCell) {
  std::uint32_t external = 12345;
  TKV_RandSeedPtr = &external;
  rand_state.observer = &observe;
  TKV_RandInit(12345);
  EXPECT_EQ(TKV_Rand(), 40352u);
  EXPECT_EQ(external, 2644521496u);
  EXPECT_EQ(rand_state.seed, 0u);
  EXPECT_EQ(rand_state.redirected, 1u);
  EXPECT_EQ(TKV_RandSeed(), 2644521496u);
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].second, TKV_RAND_SOURCE_REDIRECTED);

  TKV_RandInit(7);  // engine init writes through the registered cell
  EXPECT_EQ(external, 7u);
  EXPECT_EQ(rand_state.seed, 0u);
}

TEST_F(Rand, ForgetMemoryRestoresTheInlineSeedOnlyForItsRange) {
  std::uint32_t cells[4] = {};
  TKV_RandSeedPtr = &cells[2];
  _TKV_RandForgetMemory(&cells[0], &cells[2]);  // [lo, hi) excludes the cell
  EXPECT_EQ(TKV_RandSeedPtr, &cells[2]);
  _TKV_RandForgetMemory(&cells[2], &cells[3]);
  EXPECT_EQ(TKV_RandSeedPtr, &rand_state.seed);
  EXPECT_EQ(rand_state.redirected, 0u);
  rand_state.observer = &observe;
  TKV_Rand();
  EXPECT_EQ(cells[2], 0u);
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].second, TKV_RAND_SOURCE_INLINE);
}

TEST_F(Rand, StateDrawsUseTheRecordAsTheCallerResolvedIt) {
  std::uint32_t external = 12345;
  RandState s{};
  s.redirected = 1;
  s.seed_ptr = &external;
  EXPECT_EQ(TKV_RandiState(&s, 100), 61);
  EXPECT_EQ(external, 2644521496u);
  EXPECT_EQ(s.seed, 0u);
  s.redirected = 0;
  s.seed = 12345;
  EXPECT_EQ(TKV_RandfState(&s), 0.61572265625f);
  EXPECT_EQ(TKV_RandSeedPtr, nullptr) << "state draws do not resolve the global pointer";
}

}  // namespace
