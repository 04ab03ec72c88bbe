// Entry shims and export wrappers over real bodies: forwards, guards,
// widening and narrowing casts, checked references, packed words and the
// cast-failure stubs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorl_link_abi/src/entries.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using namespace quorl_link_abi;
using quorl::test::panic_text;

struct Fighter {
  std::int32_t kind;
};

std::int32_t add(std::int32_t a, std::int32_t b) { return a + b; }
std::int32_t boom(std::int32_t) { quorl::panic("boom"); }
bool is_odd(std::int32_t v) { return (v & 1) != 0; }
std::uint8_t byte_of(std::uint32_t v) { return static_cast<std::uint8_t>(v); }
std::int32_t echo32(std::int32_t v) { return v; }
std::int32_t flag_kind(Fighter* f, bool flag) { return flag ? f->kind : -f->kind; }
std::int64_t wide_index(std::int64_t i) { return i; }
std::uint64_t wide_unsigned(std::uint64_t i) { return i; }
std::uint32_t widen_small(std::uint32_t v) { return v; }
std::int32_t kinds(Fighter& a, const Fighter& b) { return a.kind * 10 + b.kind; }

TEST(LinkEntries, PlainForwardIsTheBodyItself) {
  EXPECT_EQ(plain<&add>, &add);
  EXPECT_EQ(plain<&add>(2, 3), 5);
}

TEST(LinkEntries, GuardedPassesResultsUnchanged) { EXPECT_EQ(guarded<&add>(-7, 3), -4); }

TEST(LinkEntriesDeathTest, PanicInGuardedEntryEndsTheProcess) {
  EXPECT_DEATH(guarded<&boom>(1), "boom(.|\n)*panic in a function that cannot unwind");
  // A narrowing entry carries the guard too.
  EXPECT_DEATH((entry<std::int32_t(std::uint32_t), &boom, Guard::abort_on_unwind>(1)),
               "panic in a function that cannot unwind");
}

TEST(LinkEntries, WideningAnswersExactlyZeroOrOne) {
  constexpr auto e = widening<&is_odd>;
  static_assert(std::is_same_v<decltype(e), std::uint32_t (*const)(std::int32_t)>);
  EXPECT_EQ(e(3), 1u);
  EXPECT_EQ(e(4), 0u);
}

TEST(LinkEntries, NarrowingResults) {
  // Byte result zero-extended: never above 255.
  constexpr auto byte_entry = entry<std::uint32_t(std::uint32_t), &byte_of>;
  EXPECT_EQ(byte_entry(0x1ff), 0xffu);
  // Truth value from a 32-bit result: 1 for any non-zero value.
  constexpr auto bool_entry = entry<bool(std::int32_t), &echo32>;
  for (std::int32_t v : {256, 1, -1, 0x10000}) EXPECT_TRUE(bool_entry(v)) << v;
  EXPECT_FALSE(bool_entry(0));
}

TEST(LinkEntries, NarrowingEntryTurnsAnIntegerFlagIntoABoolean) {
  constexpr auto e = entry<std::int32_t(Fighter*, std::int32_t), &flag_kind, Guard::abort_on_unwind>;
  Fighter f{4};
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, -4}, {1, 4}, {256, 4}, {-1, 4}};
  for (auto [flag, want] : cases) EXPECT_EQ(e(&f, flag), want) << flag;
}

TEST(LinkEntries, AdaptingForwardWidensBySignedness) {
  EXPECT_EQ((entry<std::int64_t(std::int32_t), &wide_index>(-2)), -2);
  EXPECT_EQ((entry<std::uint64_t(std::uint32_t), &wide_unsigned>(0xffffffffu)), 0xffffffffull);
  EXPECT_EQ((entry<std::uint32_t(std::uint8_t), &widen_small>(0xff)), 0xffu);
  EXPECT_EQ((entry<std::uint32_t(std::uint16_t), &widen_small>(0xfffe)), 0xfffeu);
}

TEST(LinkEntries, CheckedForwardPassesRecordsByReference) {
  constexpr auto e = entry<std::int32_t(Fighter*, void*), &kinds, Guard::none, 12>;
  Fighter a{3}, b{4};
  EXPECT_EQ(e(&a, &b), 34);
}

void null_records_and_exit() {
  constexpr auto e = entry<std::int32_t(Fighter*, void*), &kinds, Guard::none, 12>;
  std::exit(e(nullptr, nullptr) == 0 ? 0 : 1);  // the body does not run
}

TEST(LinkEntriesDeathTest, CheckedForwardReportsEachNullInArgumentOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(null_records_and_exit(), testing::ExitedWithCode(0),
              "^link cast: NULL -> reference [^\n]*Fighter\\* -> [^\n]*Fighter& \\(site 1201\\)\n"
              "link cast: NULL -> reference void\\* -> const [^\n]*Fighter& \\(site 1202\\)\n$");
}

std::uint64_t seen_words[4];
std::uint32_t seen_count;
std::int32_t spawn(std::int32_t kind, const std::uint64_t* words, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) seen_words[i] = words[i];
  seen_count = count;
  return kind;
}

TEST(LinkEntries, PackedForwardHandsTrailingArgumentsAsWords) {
  constexpr auto e = packed<std::int32_t(std::int32_t, std::int32_t, float, void*), &spawn, 1>;
  int x = 0;
  EXPECT_EQ(e(9, -1, 1.0f, &x), 9);
  ASSERT_EQ(seen_count, 3u);
  EXPECT_EQ(seen_words[0], 0xffffffffffffffffull);
  EXPECT_EQ(seen_words[1], 0x3f800000ull);
  EXPECT_EQ(seen_words[2], reinterpret_cast<std::uintptr_t>(&x));
  EXPECT_EQ((packed<std::int32_t(std::int32_t), &spawn, 1>(5)), 5);
  EXPECT_EQ(seen_count, 0u);
}

TEST(LinkEntries, CastFailureStubsStopWithTheirMessages) {
  EXPECT_EQ(panic_text([] {
              cast_stub<void(const char*), CastFailure::pointer_int, const char*, std::int32_t, 1468402>("x");
            }),
            "link cast: const char* -> int (site 1468402)");
  EXPECT_EQ(panic_text([] { cast_stub<void(double), CastFailure::float_int, double, std::int32_t, 152806>(1.0); }),
            "link cast: float/int mismatch double -> int (site 152806)");
  std::string sv_text = panic_text(
      [] { cast_stub<void*(std::string_view), CastFailure::size, std::string_view, const char*, 1361402>("a"); });
  EXPECT_EQ(sv_text, "link cast: size mismatch " + std::string(link_type_name<std::string_view>) +
                         " -> const char* (site 1361402)");
}

int callee_calls;
std::uint32_t sound(void*, std::int32_t a, std::int32_t b) {
  ++callee_calls;
  return static_cast<std::uint32_t>(a + b);
}

TEST(LinkEntries, ResultCastStubRunsItsCalleeFirst) {
  callee_calls = 0;
  EXPECT_EQ(panic_text([] {
              cast_stub<std::int32_t(void*, std::int32_t, std::int32_t), CastFailure::pointer_int, void*, std::int32_t,
                        356700, &sound>(nullptr, 1, 2);
            }),
            "link cast: void* -> int (site 356700)");
  EXPECT_EQ(callee_calls, 1);
}

TEST(LinkEntriesDeathTest, GuardedCastStubEndsTheProcess) {
  EXPECT_DEATH((cast_stub<const char*(std::int32_t), CastFailure::size, std::string_view, const char*, 56800, nullptr,
                          Guard::abort_on_unwind>(0)),
               "link cast: size mismatch(.|\n)*panic in a function that cannot unwind");
}

}  // namespace
