#include "quorl_os/src/write_watch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/vm.hpp"

namespace {

namespace ww = quorl_os::write_watch;
using quorl_os::vm::page_size;
using Pages = std::vector<std::uintptr_t>;

struct Mapping {
  std::size_t bytes;
  char* p;
  explicit Mapping(std::size_t n) : bytes(n), p(static_cast<char*>(quorl_os::vm::map(n))) {}
  ~Mapping() { quorl_os::vm::release(p, bytes); }
  char* page(std::size_t i) const { return p + i * page_size; }
  std::uintptr_t address(std::size_t i) const { return reinterpret_cast<std::uintptr_t>(page(i)); }
};

void write_page(const Mapping& m, std::size_t i, char value) {
  static_cast<volatile char*>(m.page(i))[i % page_size] = value;
}

class WriteWatch : public testing::TestWithParam<ww::Backend> {
 protected:
  void SetUp() override {
    // Valgrind cannot grow the main thread's stack while it delivers a
    // signal; the program runs its fault handling on this stack anyway.
    quorl_os::signals::ensure_alt_stack();
    if (GetParam() != ww::Backend::userfaultfd) return;
    // Valgrind does not know what the kernel writes through these ioctls.
    if (ww::under_valgrind(std::getenv("LD_PRELOAD"))) GTEST_SKIP() << "under valgrind";
    if (!ww::userfaultfd_available()) GTEST_SKIP() << "userfaultfd write-protection is not available here";
  }
  ww::Watch watch(const Mapping& m) {
    ww::Watch w = ww::Watch::start(m.p, m.bytes, GetParam());
    EXPECT_TRUE(w);
    EXPECT_EQ(w.backend(), GetParam());
    return w;
  }
  Pages take(ww::Watch& w, const Mapping& m) {
    Pages pages;
    EXPECT_TRUE(w.get_and_reset(m.p, m.bytes, pages));
    return pages;
  }
};

// Random pages written from two threads over a range of which one part was
// populated before the watch and the rest never faulted in; some pages are
// only read.
TEST_P(WriteWatch, ReportsExactlyTheWrittenPagesOnce) {
  constexpr std::size_t count = 2048;  // 8 MiB
  Mapping m(count * page_size);
  std::memset(m.p, 7, count / 4 * page_size);
  auto w = watch(m);
  std::mt19937 rng(1234);
  std::uniform_int_distribution<std::size_t> pick(0, count - 1);

  for (int round = 0; round < 3; ++round) {
    Pages expected;
    for (int i = 0; i < 300; ++i) expected.push_back(m.address(pick(rng)));
    std::vector<std::size_t> read_only;
    for (int i = 0; i < 100; ++i) read_only.push_back(pick(rng));
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    std::vector<std::size_t> mine, theirs;
    for (std::size_t k = 0; k < expected.size(); ++k)
      (k % 2 ? mine : theirs).push_back((expected[k] - m.address(0)) / page_size);
    std::thread other([&] {
      for (std::size_t i : theirs) write_page(m, i, static_cast<char>(round + 1));
    });
    for (std::size_t i : mine) write_page(m, i, static_cast<char>(round + 1));
    other.join();
    long sum = 0;
    for (std::size_t i : read_only) sum += static_cast<volatile char*>(m.page(i))[0];
    (void)sum;

    EXPECT_EQ(take(w, m), expected) << "round " << round;
    EXPECT_EQ(take(w, m), Pages{}) << "round " << round;
    for (std::uintptr_t a : expected) {
      std::size_t i = (a - m.address(0)) / page_size;
      ASSERT_EQ(m.page(i)[i % page_size], round + 1) << "a write was lost on page " << i;
    }
  }
}

TEST_P(WriteWatch, ASubRangeTakesOnlyItsOwnPages) {
  Mapping m(256 * page_size);
  auto w = watch(m);
  for (std::size_t i : {3, 63, 64, 65, 130, 200, 255}) write_page(m, i, 1);

  Pages pages;
  ASSERT_TRUE(w.get_and_reset(m.page(64), 100 * page_size, pages));
  EXPECT_EQ(pages, (Pages{m.address(64), m.address(65), m.address(130)}));
  EXPECT_EQ(take(w, m), (Pages{m.address(3), m.address(63), m.address(200), m.address(255)}));
}

TEST_P(WriteWatch, ResetForgetsEarlierWritesButSeesLaterOnes) {
  Mapping m(64 * page_size);
  auto w = watch(m);
  write_page(m, 1, 1);
  write_page(m, 40, 1);
  ASSERT_TRUE(w.reset(m.p, m.bytes));
  EXPECT_EQ(take(w, m), Pages{});
  write_page(m, 40, 2);
  EXPECT_EQ(take(w, m), Pages{m.address(40)});
}

TEST_P(WriteWatch, PagesFilledByGuardedReadAreReported) {
  Mapping m(16 * page_size);
  auto w = watch(m);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::vector<char> data(3 * page_size, 'x');
  ASSERT_EQ(write(pipe_fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // Starts inside page 5 and ends inside page 8.
  char* at = m.page(5) + 100;
  EXPECT_EQ(ww::guarded_read(pipe_fds[0], at, data.size()), static_cast<ssize_t>(data.size()));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  EXPECT_EQ(std::memcmp(at, data.data(), data.size()), 0);
  EXPECT_EQ(take(w, m), (Pages{m.address(5), m.address(6), m.address(7), m.address(8)}));
}

TEST_P(WriteWatch, AfterUnwatchTheRangeIsWritableAndCanBeWatchedAgain) {
  Mapping m(32 * page_size);
  {
    auto w = watch(m);
    write_page(m, 2, 1);
    w.unwatch();
    EXPECT_FALSE(w);
    for (std::size_t i = 0; i < 32; ++i) write_page(m, i, 3);
  }
  auto again = watch(m);
  write_page(m, 9, 4);
  EXPECT_EQ(take(again, m), Pages{m.address(9)});
}

// Another mechanism that had the pages read-only lets go of them: only real
// writes are reported, before it and after it, and every page takes writes.
TEST_P(WriteWatch, AnotherProtectionLettingGoReportsOnlyRealWrites) {
  Mapping m(8 * page_size);
  auto w = watch(m);
  write_page(m, 1, 1);
  ASSERT_TRUE(quorl_os::vm::protect(m.p, m.bytes, quorl_os::vm::Access::read));
  ASSERT_TRUE(w.release(m.p, m.bytes));
  EXPECT_EQ(take(w, m), Pages{m.address(1)});
  for (std::size_t i : {1, 6}) write_page(m, i, 2);
  EXPECT_EQ(take(w, m), (Pages{m.address(1), m.address(6)}));
  EXPECT_EQ(take(w, m), Pages{});
}

TEST_P(WriteWatch, LettingGoOpensUnarmedPagesAndKeepsWatchingArmedOnes) {
  Mapping m(4 * page_size);
  ww::Watch w = ww::Watch::start_unarmed(m.p, m.bytes, GetParam());
  ASSERT_TRUE(w);
  ASSERT_TRUE(w.arm(m.p, 2 * page_size));
  ASSERT_TRUE(quorl_os::vm::protect(m.p, m.bytes, quorl_os::vm::Access::read));
  ASSERT_TRUE(w.release(m.p, m.bytes));
  for (std::size_t i : {0, 3}) write_page(m, i, 1);
  Pages pages;
  ASSERT_TRUE(w.get_and_reset(m.p, 2 * page_size, pages));
  EXPECT_EQ(pages, Pages{m.address(0)});
}

TEST_P(WriteWatch, RangesOutsideTheWatchOrNotPageAlignedAreRefused) {
  Mapping m(8 * page_size);
  auto w = watch(m);
  Pages pages{1};
  struct Case {
    char* start;
    std::size_t bytes;
  };
  const Case cases[] = {
      {m.p + 1, page_size}, {m.p, page_size + 1}, {m.page(4), 5 * page_size}, {m.p - page_size, page_size}};
  for (const auto& c : cases) {
    EXPECT_FALSE(w.get_and_reset(c.start, c.bytes, pages));
    EXPECT_TRUE(pages.empty());
    EXPECT_FALSE(w.reset(c.start, c.bytes));
    EXPECT_FALSE(w.release(c.start, c.bytes));
  }
  EXPECT_FALSE(ww::Watch::start(m.p + 1, page_size, GetParam()));
  EXPECT_FALSE(ww::Watch::start(m.p, 0, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Backends, WriteWatch, testing::Values(ww::Backend::userfaultfd, ww::Backend::protect),
                         [](const auto& info) {
                           return info.param == ww::Backend::userfaultfd ? "userfaultfd" : "protect";
                         });

TEST(WriteWatchSwitch, FollowsTheEngineFlagRule) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false},     {"", false}, {"0", false}, {"OFF", false}, {" False ", false},
               {"\tfalse\n", false}, {"1", true}, {"on", true}, {"00", true},   {" x ", true}};
  for (const auto& c : cases) EXPECT_EQ(ww::read_fallback_switch(c.value), c.on) << (c.value ? c.value : "(null)");
}

TEST(WriteWatchSwitch, BackendChoice) {
  const char* valgrind =
      "/usr/libexec/valgrind/vgpreload_core-amd64-linux.so:/usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so";
  struct Case {
    const char* fallback;
    const char* preload;
    bool works;
    ww::Backend expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, ww::Backend::userfaultfd}, {"off", "libother.so", true, ww::Backend::userfaultfd},
      {nullptr, nullptr, false, ww::Backend::protect},    {" On", nullptr, true, ww::Backend::protect},
      {nullptr, valgrind, true, ww::Backend::protect},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ww::select_backend(c.fallback, c.preload, c.works), c.expected)
        << (c.fallback ? c.fallback : "-") << ' ' << (c.preload ? c.preload : "-") << ' ' << c.works;
  }
}

}  // namespace
