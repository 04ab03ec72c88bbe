// The oracle: inactive offers, its answers, pointer identities, the pool, the
// variadic forms and the forwarding of calls it does not handle.
#include "quorl_link_abi/src/oracle.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quorl_core/src/hash_constants.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using namespace quorl_link_abi;
using quorl::test::panic_text;

constexpr std::uint64_t prime = quorl::fnv::prime64;

std::uint64_t name_hash(std::string_view name) {
  return oracle::fnv1a({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
}

std::uint64_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

class Oracle : public ::testing::Test {
 protected:
  void TearDown() override {
    oracle::remove();
    set_resolver(Resolver::fallback, nullptr);
    set_resolver(Resolver::primary, nullptr);
  }
  static OracleState traced() {
    OracleState s;
    s.trace = true;
    return s;
  }
  static OracleAnswer call(std::string_view name, std::vector<OracleArg> args, OracleResult result) {
    return OracleCall(name, args, {}, result);
  }
};

TEST_F(Oracle, WithoutAConfigurationNothingIsHandledOrPrinted) {
  const char* format = "%d";
  std::array args{OracleArg::pointer(addr(format))};
  std::array varargs{OracleVararg::i32(1)};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(call("GXBegin", {}, OracleResult::integer(32)).handled);
  EXPECT_FALSE(oracle::call_printf_like("OSReport", args, 0, varargs, OracleResult::none()).handled);
  // Not even the kinds are checked without a configuration.
  EXPECT_FALSE(oracle::call_with_text("Fmt", args, "pp", varargs, OracleResult::none()).handled);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Oracle, ArgumentsAreFoldedIntoTheDigestAndTrace) {
  oracle::install(traced());
  std::array args{OracleArg::integer(0x1FF, 8),
                  OracleArg::integer(0x1FF, 64),
                  OracleArg::f32_bits(0x3f800000),
                  OracleArg::f64_bits(0x3ff0000000000000),
                  OracleArg::unit(),
                  OracleArg::pointer(0)};
  std::array<std::uint64_t, 1> extra{0xabc};
  ASSERT_TRUE(OracleCall("Fn", args, extra, OracleResult::none()).handled);
  auto s = oracle::remove();
  ASSERT_TRUE(s);
  std::uint64_t d = (0 ^ name_hash("Fn")) * prime;
  for (std::uint64_t w : {0xFFull, 0x1FFull, 0x3f800000ull, 0x3ff0000000000000ull, 0ull, 0ull, 0xabcull}) {
    d = (d ^ w) * prime;
  }
  EXPECT_EQ(s->digest, d);
  EXPECT_EQ(s->call_count, 1u);
  EXPECT_EQ(s->trace_text, "CALL Fn ff 1ff 3f800000 3ff0000000000000 0 0 abc -> 0\n");
  EXPECT_TRUE(s->counters.empty());  // a none result draws nothing
}

TEST_F(Oracle, IntegerResultsAreCutToTheirWidth) {
  struct Case {
    OracleRule::Const rule;
    std::uint8_t width;
    std::uint64_t want;
  };
  const Case cases[] = {
      {{0xFFFF'FFFF'FFFF'FF12}, 8, 0x12},
      {{0xFFFF'FFFF'FFFF'FF12}, 0, 0},
      {{0xFFFF'FFFF'FFFF'FF12}, 32, 0xFFFF'FF12},
      {{0xFFFF'FFFF'FFFF'FF12}, 64, 0xFFFF'FFFF'FFFF'FF12},
  };
  for (const Case& c : cases) {
    OracleState s;
    s.result_rules.push_back({"Get", c.rule});
    oracle::install(std::move(s));
    EXPECT_EQ(call("Get", {}, OracleResult::integer(c.width)).value, c.want) << int(c.width);
  }
  // Drawn answers of width 8 stay bytes too.
  OracleState s;
  s.result_rules.push_back({"Get", OracleRule::Range{0, 0xFFFF'FFFF}});
  oracle::install(std::move(s));
  for (int i = 0; i < 200; ++i) EXPECT_LE(call("Get", {}, OracleResult::integer(8)).value, 255u);
}

TEST_F(Oracle, RuleKindsAnswerAsConfigured) {
  OracleState s;
  s.result_rules.push_back({"List", OracleRule::List{{7, 8, 9}}});
  s.result_rules.push_back({"Range", OracleRule::Range{10, 12}});
  s.result_rules.push_back({"F32", OracleRule::RangeF32{1.0f, 2.0f}});
  s.result_rules.push_back({"F64", OracleRule::RangeF64{-3.0, -2.0}});
  s.result_rules.push_back({"List", OracleRule::Const{99}});  // the first rule of a name wins
  oracle::install(std::move(s));
  std::vector<std::uint64_t> list;
  for (int i = 0; i < 4; ++i) list.push_back(call("List", {}, OracleResult::integer(32)).value);
  EXPECT_EQ(list, (std::vector<std::uint64_t>{7, 8, 9, 7}));
  for (int i = 0; i < 50; ++i) {
    std::uint64_t r = call("Range", {}, OracleResult::integer(32)).value;
    EXPECT_TRUE(r >= 10 && r <= 12) << r;
    float f = from_word<float>(call("F32", {}, OracleResult::f32()).value);
    EXPECT_TRUE(f >= 1.0f && f <= 2.0f) << f;
    double d = from_word<double>(call("F64", {}, OracleResult::f64()).value);
    EXPECT_TRUE(d >= -3.0 && d <= -2.0) << d;
  }
}

TEST_F(Oracle, UnruledAnswersStayInTheirSmallRanges) {
  oracle::install({});
  for (int i = 0; i < 300; ++i) {
    EXPECT_LE(call("Int", {}, OracleResult::integer(64)).value, 3u);
    float f = from_word<float>(call("Float", {}, OracleResult::f32()).value);
    EXPECT_TRUE(f >= -100.0f && f <= 100.0f) << f;
    double d = from_word<double>(call("Double", {}, OracleResult::f64()).value);
    EXPECT_TRUE(d >= -100.0 && d <= 100.0) << d;
    EXPECT_NEAR(d * 10.0, std::round(d * 10.0), 1e-9);
  }
}

TEST_F(Oracle, AnswersDependOnlyOnTheSeedAndTheCallStream) {
  auto run = [](std::uint64_t seed) {
    OracleState s;
    s.seed = seed;
    oracle::install(std::move(s));
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(call("Roll", {OracleArg::integer(i, 32)}, OracleResult::f64()).value);
    out.push_back(oracle::remove()->digest);
    return out;
  };
  EXPECT_EQ(run(1), run(1));
  EXPECT_NE(run(1), run(2));
}

TEST_F(Oracle, PoolPointersComeBackAsStableIdentities) {
  oracle::install(traced());
  std::uint64_t a = call("New", {}, OracleResult::pointer()).value;
  std::uint64_t b = call("New", {}, OracleResult::pointer()).value;
  EXPECT_EQ(a, 0x20000000000u);
  EXPECT_EQ(b, 0x20000000100u);
  call("Use", {OracleArg::pointer(a), OracleArg::pointer(b)}, OracleResult::none());
  std::string trace = oracle::remove()->trace_text;
  EXPECT_NE(trace.find("CALL Use f300000000000000 f300000000000100 -> 0\n"), std::string::npos) << trace;
}

TEST_F(Oracle, PointerIdentities) {
  OracleState s;
  s.exact_pointers = {{0x10000, 0x111}, {0x50000, 0x555}};
  s.range_pointers = {{0x20000, 0x100, 0xA000}, {0x30000, 0x10, 0xB001}};
  struct Case {
    std::uint64_t address, identity;
  };
  const Case cases[] = {
      {0, 0},
      {0x20000000000, 0xF300000000000000},
      {0x20000000000 + 0x1FFFFFF, 0xF300000001FFFFFF},
      {0x20000000000 + 0x2000000, 0xF400000000000000},  // just past the pool
      {0x1, 0xF400000000000000},
      {0xFFFF, 0xF400000000000000},
      {0x10000, 0x111},
      {0x50000, 0x555},
      {0x20000, 0xA000},
      {0x200FF, 0xA0FF},
      {0x20100, 0xF400000000000000},  // one past the range
      {0x30001, 0xB001},              // or, not sum
      {0x40000, 0xF400000000000000},
      {0x1FFFF, 0xF400000000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(oracle::translate_pointer(s, c.address), c.identity) << std::hex << c.address;
}

TEST_F(Oracle, PoolBlocksAreAlignedAndEndAtThirtyTwoMebibytes) {
  OracleState s;
  s.pool_offset = 1;
  EXPECT_EQ(oracle::pool_alloc(s, 3), 0x20000000010u);
  EXPECT_EQ(s.pool_offset, 0x13u);
  s.pool_offset = 0x2000000 - 16;
  EXPECT_EQ(oracle::pool_alloc(s, 16), 0x20000000000u + 0x2000000 - 16);
  EXPECT_EQ(panic_text([&] { oracle::pool_alloc(s, 1); }), "oracle: pool exhausted");

  // A stop inside an offer leaves the oracle usable.
  OracleState full;
  full.pool_offset = 0x2000000;
  oracle::install(std::move(full));
  EXPECT_EQ(panic_text([] { call("New", {}, OracleResult::pointer()); }), "oracle: pool exhausted");
  EXPECT_TRUE(call("Other", {}, OracleResult::integer(32)).handled);
}

TEST_F(Oracle, EmptyListsAndFullRangesStop) {
  const char* divisor = "attempt to calculate the remainder with a divisor of zero";
  OracleState s;
  s.result_rules.push_back({"Empty", OracleRule::List{}});
  s.result_rules.push_back({"Full", OracleRule::Range{0, ~std::uint64_t{0}}});
  oracle::install(std::move(s));
  EXPECT_EQ(panic_text([] { call("Empty", {}, OracleResult::integer(32)); }), divisor);
  EXPECT_EQ(panic_text([] { call("Full", {}, OracleResult::integer(32)); }), divisor);
}

TEST_F(Oracle, TextsAreDigestedOverTheirFirst256Bytes) {
  auto digest_of = [](const std::string& text) {
    OracleState s = traced();
    s.string_hash_rules.push_back({"Name", 1});
    oracle::install(std::move(s));
    call("Name", {OracleArg::integer(0, 32), OracleArg::pointer(addr(text.c_str()))}, OracleResult::none());
    return oracle::remove()->digest;
  };
  std::string a(300, 'a');
  std::string b = a;
  b[280] = 'b';
  std::string c = a;
  c[100] = 'c';
  EXPECT_EQ(digest_of(a), digest_of(b));
  EXPECT_NE(digest_of(a), digest_of(c));

  OracleState s = traced();
  s.string_hash_rules.push_back({"Name", 0});
  s.memory_hash_rules.push_back({"Name", 0, 2});
  s.string_hash_rules.push_back({"Other", 0});
  oracle::install(std::move(s));
  const char text[] = "hi\0tail";
  call("Name", {OracleArg::pointer(addr(text))}, OracleResult::none());
  std::uint64_t h = oracle::fnv1a({reinterpret_cast<const std::uint8_t*>(text), 2});
  std::string want = fmt::format(" str:{:x} mem:{:x} -> 0\n", h, h);
  std::string trace = oracle::remove()->trace_text;
  EXPECT_TRUE(trace.ends_with(want)) << trace;
}

TEST_F(Oracle, OutValuesCycleAndFillsWriteTheirBytes) {
  OracleState s;
  s.out_value_rules.push_back({"Get", 0, {5, 6}});
  s.fill_rules.push_back({"Get", 1, 11});
  s.fill_rules.push_back({"Get", 7, 8});  // no such argument: ignored
  oracle::install(std::move(s));
  std::uint64_t out = 0;
  std::array<std::uint8_t, 16> buf{};
  std::vector<std::uint64_t> seen;
  std::vector<std::array<std::uint8_t, 16>> fills;
  for (int i = 0; i < 3; ++i) {
    call("Get", {OracleArg::pointer(addr(&out)), OracleArg::pointer(addr(buf.data()))}, OracleResult::none());
    seen.push_back(out);
    fills.push_back(buf);
    buf.fill(0);
  }
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{5, 6, 5}));
  for (const auto& f : fills) {
    EXPECT_NE(std::count(f.begin(), f.begin() + 11, 0), 11);
    EXPECT_EQ(std::count(f.begin() + 11, f.end(), 0), 5);  // nothing past the byte count
  }
  EXPECT_NE(fills[0], fills[1]);  // each call draws fresh bytes
  // A null out-pointer is skipped and moves no counter.
  call("Get", {OracleArg::pointer(0), OracleArg::pointer(0)}, OracleResult::none());
  call("Get", {OracleArg::pointer(addr(&out))}, OracleResult::none());
  EXPECT_EQ(out, 6u);
}

TEST_F(Oracle, PrintfConversionsGiveTheirKinds) {
  struct Case {
    const char* format;
    const char* kinds;
  };
  const Case cases[] = {
      {"%lld", "q"}, {"%hd", "i"},    {"%5.2f", "d"},       {"%*d", "ii"},        {"100%% done", ""},
      {"%n", ""},    {"%s=%p", "sp"}, {"%zu %x %c", "qii"}, {"%-08.3e %G", "dd"}, {"tail %", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(oracle::printf_kinds(c.format), c.kinds) << c.format;
}

TEST_F(Oracle, VarargsBecomeExtraWords) {
  OracleState s = traced();
  s.exact_pointers = {{0x123456, 0x77}};
  oracle::install(std::move(s));
  const char* format = "%d %lld %s %p %f";
  const char* text = "ab";
  std::array args{OracleArg::pointer(addr(format))};
  std::array varargs{OracleVararg::i32(-1), OracleVararg::i32(-2), OracleVararg::p(addr(text)),
                     OracleVararg::p(0x123456), OracleVararg::d(1.0)};
  ASSERT_TRUE(oracle::call_printf_like("OSReport", args, 0, varargs, OracleResult::none()).handled);
  std::string want = fmt::format(" ffffffff fffffffffffffffe f400000000000000 {:x} 77 3ff0000000000000 -> 0\n",
                                 oracle::fnv1a({reinterpret_cast<const std::uint8_t*>(text), 2}));
  std::string trace = oracle::remove()->trace_text;
  EXPECT_TRUE(trace.ends_with(want)) << trace;
}

TEST_F(Oracle, VariadicMismatchesStop) {
  oracle::install(traced());
  std::array<OracleArg, 0> none{};
  std::array three{OracleVararg::i32(1), OracleVararg::i64(2), OracleVararg::p(0)};
  ASSERT_TRUE(oracle::call_with_text("Fn", none, "ip|iip", three, OracleResult::none()).handled);
  EXPECT_TRUE(oracle::remove()->trace_text.ends_with("CALL Fn 1 2 0 -> 0\n"));
  oracle::install({});
  std::array four{OracleVararg::i32(1), OracleVararg::i32(2), OracleVararg::i32(3), OracleVararg::i32(4)};
  EXPECT_EQ(panic_text([&] { oracle::call_with_text("Fn", none, "ip|iip", four, OracleResult::none()); }),
            "Fn: format string wants 6 varargs, got 4");
  std::array one_d{OracleVararg::d(2.0)};
  EXPECT_EQ(panic_text([&] { oracle::call_variadic("Fn", none, "i", one_d, OracleResult::none()); }),
            "Fn: vararg D(2.0) does not fit conversion i");
  std::array one_i{OracleVararg::i32(-7)};
  EXPECT_EQ(panic_text([&] { oracle::call_variadic("Fn", none, "x", one_i, OracleResult::none()); }),
            "Fn: vararg I32(-7) does not fit conversion x");
  std::array<OracleArg, 1> one_arg{OracleArg::pointer(0)};
  EXPECT_EQ(panic_text([&] { oracle::call_printf_like("Fn", one_arg, 1, one_i, OracleResult::none()); }),
            "index out of bounds: the len is 1 but the index is 1");
}

std::vector<std::uint64_t>& resolved() {
  static std::vector<std::uint64_t> v;
  return v;
}
std::uint64_t recording_resolver(const char*, std::uint64_t, const std::uint64_t* words, std::uint64_t count) {
  resolved().assign(words, words + count);
  return 42;
}

TEST_F(Oracle, UnhandledVariadicCallsGoToTheFallbackResolver) {
  std::array<std::uint64_t, 1> words{9};
  std::array varargs{OracleVararg::i32(-1), OracleVararg::i64(-2), OracleVararg::p(0x1000), OracleVararg::d(1.0)};
  EXPECT_EQ(panic_text([&] { oracle::forward_call("OSReport", words, varargs); }), "TODO: OSReport is not ported");
  set_resolver(Resolver::fallback, &recording_resolver);
  EXPECT_EQ(oracle::forward_call("OSReport", words, varargs), 42u);
  EXPECT_EQ(resolved(), (std::vector<std::uint64_t>{9, ~0ull, ~1ull, 0x1000, 0x3ff0000000000000}));

  const char* format = "%d";
  std::array args{OracleArg::pointer(addr(format))};
  std::array one{OracleVararg::i32(3)};
  EXPECT_EQ(oracle::printf_like_or_forward("OSReport", args, 0, one, OracleResult::integer(32)), 42u);
  EXPECT_EQ(resolved(), (std::vector<std::uint64_t>{addr(format), 3}));
  OracleState s;
  s.result_rules.push_back({"OSReport", OracleRule::Const{5}});
  oracle::install(std::move(s));
  resolved().clear();
  EXPECT_EQ(oracle::printf_like_or_forward("OSReport", args, 0, one, OracleResult::integer(32)), 5u);
  EXPECT_TRUE(resolved().empty());
}

TEST_F(Oracle, MenuCallsAreOfferedBeforeTheResolver) {
  set_resolver(Resolver::fallback, &recording_resolver);
  EXPECT_EQ((call_by_name_offered<std::int32_t>(CallSite::one_slot, "mn_Get", std::int32_t{-1}, 2.5f)), 42);
  EXPECT_EQ(resolved(), (std::vector<std::uint64_t>{~0ull, 0x40200000}));

  OracleState s = traced();
  s.result_rules.push_back({"mn_Get", OracleRule::Const{0xFFFF'FFFF'FFFF'FFF0}});
  s.result_rules.push_back({"mn_Scale", OracleRule::RangeF32{0.5f, 0.5f}});
  oracle::install(std::move(s));
  resolved().clear();
  EXPECT_EQ((call_by_name_offered<std::int32_t>(CallSite::one_slot, "mn_Get", std::int32_t{-1}, 2.5f)), -16);
  EXPECT_EQ((call_by_name_offered<float>(CallSite::one_slot, "mn_Scale")), 0.5f);
  call_by_name_offered<void>(CallSite::one_slot, "mn_Do", true);
  EXPECT_TRUE(resolved().empty());
  EXPECT_EQ(oracle::remove()->trace_text,
            "CALL mn_Get ffffffff 40200000 -> fffffff0\nCALL mn_Scale -> 3f000000\nCALL mn_Do 1 -> 0\n");
}

TEST_F(Oracle, AnAnsweredStopNotifiesOnceAndNeverReturns) {
  std::promise<void> told;
  auto told_once = told.get_future();
  oracle::set_stop_notifier([&told] { told.set_value(); });
  oracle::install({});
  auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread([returned] {
    call("OSPanic", {}, OracleResult::none());
    returned->store(true);
  }).detach();
  ASSERT_EQ(told_once.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned->load());
  // The oracle lock was released before blocking.
  EXPECT_TRUE(call("Other", {}, OracleResult::none()).handled);
}

TEST_F(Oracle, VerboseIsOnWhenSetAtAll) {
  EXPECT_FALSE(oracle::read_verbose(std::nullopt));
  EXPECT_TRUE(oracle::read_verbose(""));
  EXPECT_TRUE(oracle::read_verbose("0"));
}

}  // namespace
