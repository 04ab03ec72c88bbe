#include "quorl_engine/src/arena/arena.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "quorl_core/src/imports.hpp"
#include "quorl_engine/src/snapshot/cow.hpp"
#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/write_watch.hpp"

namespace {

namespace arena = quorl_engine::arena;

// The arena is process-wide and never released: tests that need it untouched
// run their body in a freshly started child (a forked one would inherit this
// process's arena), which exits 0 only when none of its expectations failed.
template <class F>
void in_pristine_child(F body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The child's own failures never reach the parent: they are
        // collected and written to its standard error, which the parent shows.
        testing::TestPartResultArray results;
        {
          testing::ScopedFakeTestPartResultReporter collect(
              testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
          body();
        }
        int failed = 0;
        for (int k = 0; k < results.size(); ++k) {
          const testing::TestPartResult& r = results.GetTestPartResult(k);
          if (!r.failed()) continue;
          ++failed;
          std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
        }
        _exit(failed == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

template <class F>
void on_fresh_thread(F body) {
  std::thread(body).join();
}

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool all_zero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t k = 0; k < n; ++k) {
    if (b[k] != 0) return false;
  }
  return true;
}

TEST(Arena, SizeClassTable) {
  struct Case {
    std::uint64_t size;
    unsigned cls;
    std::uint64_t class_bytes;
  };
  const Case cases[] = {
      {0, 0, 16},
      {1, 0, 16},
      {16, 0, 16},
      {17, 1, 32},
      {128, 7, 128},
      {129, 8, 144},
      {144, 8, 144},
      {145, 9, 160},
      {256, 15, 256},
      {257, 16, 288},
      {65536, 79, 65536},
      {65537, 80, 73728},
      {arena::max_request, 215, arena::max_request},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arena::size_class(c.size), c.cls) << c.size;
    EXPECT_EQ(arena::class_size(arena::size_class(c.size)), c.class_bytes) << c.size;
  }
}

TEST(Arena, EverySizeFallsIntoTheSmallestClassThatHoldsIt) {
  auto check = [](std::uint64_t s) {
    unsigned i = arena::size_class(s);
    ASSERT_GE(arena::class_size(i), std::max<std::uint64_t>(s, 16)) << s;
    if (i > 0) {
      ASSERT_LT(arena::class_size(i - 1), s) << s;
    }
  };
  for (std::uint64_t s = 1; s <= (1u << 18); ++s) {
    check(s);
  }
  for (std::uint64_t s = 1u << 18; s <= arena::max_request; s += s / 7 + 1) {
    check(s);
  }
  for (unsigned i = 1; i < arena::class_count; ++i) EXPECT_GT(arena::class_size(i), arena::class_size(i - 1)) << i;
}

TEST(Arena, AlignmentClassesAndRefusals) {
  struct Case {
    std::uint64_t align;
    unsigned cls;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{16, 0}, Case{32, 1}, Case{64, 2}, Case{4096, 8}, Case{8192, 9}}) {
    EXPECT_EQ(arena::align_class(c.align), c.cls) << c.align;
  }
  EXPECT_EQ(arena::alloc(8192, 64), nullptr);
  EXPECT_EQ(arena::alloc(16, arena::max_request + 1), nullptr);
  EXPECT_EQ(arena::alloc_zeroed(8192, 64), nullptr);
  void* paged = arena::alloc(4096, 40);
  ASSERT_NE(paged, nullptr);
  EXPECT_EQ(addr(paged) % 4096, 0u);
  arena::free(paged, 4096, 40);
  // Frees the arena never serves are ignored.
  arena::free(paged, 8192, 40);
  EXPECT_EQ(arena::alloc(4096, 40), paged);
}

TEST(Arena, FirstAllocationReservesAndBumpsCommittingIn32MiBSteps) {
  in_pristine_child([] {
    EXPECT_EQ(arena::base(), 0u);
    void* a = arena::alloc(16, 0);
    ASSERT_NE(a, nullptr);
    std::uintptr_t base = arena::base();
    EXPECT_EQ(base % arena::base_alignment, 0u);
    EXPECT_EQ(addr(a), base);
    EXPECT_EQ(quorl::alloc::arena_base.get(), base);
    EXPECT_EQ(arena::committed_end(), base + arena::commit_step);
    void* b = arena::alloc(16, 129);
    EXPECT_EQ(addr(b), base + 16);
    void* c = arena::alloc(64, 16);
    EXPECT_EQ(addr(c), base + 192);
    EXPECT_EQ(arena::top(), base + 208);
    void* big = arena::alloc(16, 40u << 20);  // class size 40 MiB
    EXPECT_EQ(addr(big), base + 208);
    EXPECT_EQ(arena::committed_end(), base + 2 * arena::commit_step);
    std::memset(big, 0xAB, 40u << 20);
    EXPECT_EQ(arena::allocation_count(), 4u);
  });
}

TEST(Arena, FreedBlocksAreReusedLastInFirstOut) {
  void* a = arena::alloc(16, 1000);
  void* b = arena::alloc(16, 1000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(std::max(addr(a), addr(b)) - std::min(addr(a), addr(b)), arena::class_size(arena::size_class(1000)));
  arena::free(a, 16, 1000);
  arena::free(b, 16, 1000);
  EXPECT_EQ(arena::alloc(16, 990), b);  // same class
  EXPECT_EQ(arena::alloc(16, 1000), a);
  // Another alignment class keeps its own lists.
  arena::free(a, 16, 1000);
  void* other = arena::alloc(32, 1000);
  EXPECT_NE(other, a);
  EXPECT_EQ(arena::alloc(16, 1000), a);
}

TEST(Arena, ZeroedAllocationOfReusedAndFreshBlocks) {
  void* fresh = arena::alloc_zeroed(16, 5000);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(all_zero(fresh, 5000));
  std::memset(fresh, 0xCD, 5000);
  arena::free(fresh, 16, 5000);
  void* reused = arena::alloc_zeroed(16, 4800);
  EXPECT_EQ(reused, fresh);
  EXPECT_TRUE(all_zero(reused, 4800));
}

// Misuse reports, kept without allocating.
struct Report {
  std::string_view text;
  std::uintptr_t block;
  std::size_t size;
};
constinit std::array<Report, 8> reports{};
constinit std::size_t report_count = 0;

void capture(const char* text, std::size_t len, std::uintptr_t block, std::size_t size) {
  if (report_count < reports.size()) reports[report_count] = Report{std::string_view(text, len), block, size};
  ++report_count;
}

TEST(Arena, MisuseIsReportedAtMostFourTimes) {
  in_pristine_child([] {
    quorl::alloc::misuse_hook.set(&capture);
    void* a = arena::alloc(16, 270);
    void* b = arena::alloc(16, 270);
    arena::free(a, 16, 270);
    arena::free(a, 16, 270);
    ASSERT_EQ(report_count, 1u);
    EXPECT_EQ(reports[0].text, "a block that is already free was freed again (double free)");
    EXPECT_EQ(reports[0].text.size(), 58u);
    EXPECT_EQ(reports[0].block, addr(a));
    EXPECT_EQ(reports[0].size, 270u);
    // The block went onto its list once only.
    EXPECT_EQ(arena::alloc(16, 270), a);
    EXPECT_NE(arena::alloc(16, 270), a);

    arena::free(b, 16, 270);
    std::memset(static_cast<char*>(b) + 8, 0x55, 8);
    EXPECT_EQ(arena::alloc(16, 260), b);
    ASSERT_EQ(report_count, 2u);
    EXPECT_EQ(reports[1].text, "a free block was written after it was freed (its free-list mark is gone)");
    EXPECT_EQ(reports[1].text.size(), 72u);
    EXPECT_EQ(reports[1].block, addr(b));
    EXPECT_EQ(reports[1].size, 288u);

    // One proper free, then three more double frees: only the first of
    // those is still reported.
    for (int k = 0; k < 4; ++k) {
      arena::free(b, 16, 270);
    }
    EXPECT_EQ(report_count, 4u);
    EXPECT_EQ(arena::misuse_count(), 5u);
  });
}

TEST(Arena, AWriteAfterFreeThatBrokeTheNextPointerDropsTheRestOfTheList) {
  in_pristine_child([] {
    void* a = arena::alloc(16, 700);
    void* b = arena::alloc(16, 700);
    arena::free(a, 16, 700);
    arena::free(b, 16, 700);
    std::memset(b, 0x77, 16);
    EXPECT_EQ(arena::alloc(16, 700), b);
    void* next = arena::alloc(16, 700);
    EXPECT_NE(next, a);
    EXPECT_GT(addr(next), addr(b));
  });
}

TEST(Arena, SameClass) {
  struct Case {
    std::uint64_t old_size, new_size;
    bool same;
  };
  const std::uint64_t over = arena::max_request + 1;
  const Case cases[] = {
      {100, 110, true},       {100, 120, false}, {129, 144, true},  {144, 145, false},
      {over, over + 5, true}, {over, 16, false}, {16, over, false}, {arena::max_request, over, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arena::same_class(c.old_size, c.new_size), c.same) << c.old_size << " " << c.new_size;
  }
}

TEST(Arena, FailureListKeepsTheFirst16) {
  in_pristine_child([] {
    for (std::uint64_t k = 0; k < 20; ++k) arena::note_failure(16 << (k % 3), 1000 + k);
    EXPECT_EQ(arena::failure_count(), 20u);
    auto kept = arena::failures();
    ASSERT_EQ(kept.size(), 16u);
    EXPECT_EQ(kept[0].size, 1000u);
    EXPECT_EQ(kept[0].align, 16u);
    EXPECT_EQ(kept[15].size, 1015u);
    EXPECT_EQ(kept[15].align, 16u);
    EXPECT_EQ(kept[1].align, 32u);
  });
}

TEST(Arena, LiveBytesAndStats) {
  in_pristine_child([] {
    void* small[3];
    for (auto& p : small) {
      p = arena::alloc(16, 270);  // 288-byte class
    }
    void* big = arena::alloc(16, 1000);  // 1024-byte class
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(arena::live_bytes(), 3 * 288u + 1024u);
    arena::free(small[0], 16, 270);
    arena::free(small[1], 16, 270);
    arena::free(big, 16, 1000);
    auto live = arena::live_classes(0, arena::class_count);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], std::make_pair(std::uint64_t{288}, std::uint64_t{288}));

    unsetenv("QUORL_ARENA_LIVE");
    arena::Stats s = arena::stats();
    EXPECT_EQ(s.bumped, arena::top() - arena::base());
    EXPECT_EQ(s.free_bytes, 2 * 288u + 1024u);
    ASSERT_EQ(s.classes.size(), 2u);
    EXPECT_EQ(s.classes[0], std::make_pair(std::uint64_t{1024}, std::uint64_t{1}));
    EXPECT_EQ(s.classes[1], std::make_pair(std::uint64_t{288}, std::uint64_t{2}));

    setenv("QUORL_ARENA_LIVE", "", 1);
    s = arena::stats();
    ASSERT_EQ(s.classes.size(), 1u);
    EXPECT_EQ(s.classes[0], std::make_pair(std::uint64_t{288}, std::uint64_t{1}));
  });
}

TEST(Arena, CorruptFreeListsPointsEveryHeadAt16) {
  in_pristine_child([] {
    arena::corrupt_free_lists();
    arena::Lock lock;
    EXPECT_EQ(arena::free_list_head_locked(0, 0), 16u);
    EXPECT_EQ(arena::free_list_head_locked(8, arena::class_count - 1), 16u);
  });
}

TEST(Arena, RecordingListsTheThreadsTrafficAndZeroFills) {
  on_fresh_thread([] {
    arena::set_recording(true, true);
    void* a = arena::alloc(16, 2000);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xEE, 2000);
    arena::free(a, 16, 2000);
    void* again = arena::alloc(16, 2000);
    EXPECT_EQ(again, a);
    EXPECT_TRUE(all_zero(again, 2000));
    arena::set_recording(false, false);
    arena::free(again, 16, 2000);
    const auto& list = arena::records();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].block, addr(a));
    EXPECT_EQ(list[0].size, 2000u);
    EXPECT_EQ(list[1].size, 2000u | arena::record_free_bit);
    EXPECT_EQ(list[2].size, 2000u);
    arena::set_recording(true, false);
    EXPECT_EQ(arena::records().size(), 3u);
    arena::set_recording(true, true);
    EXPECT_TRUE(arena::records().empty());
    arena::set_recording(false, false);
  });
}

TEST(Arena, ZeroedAllocationTimingCountsPerThread) {
  arena::set_zeroed_timing(true);
  on_fresh_thread([] {
    void* a = arena::alloc_zeroed(16, 100);
    void* b = arena::alloc_zeroed(16, 50);
    arena::ZeroedTiming t = arena::zeroed_timing();
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(t.bytes, 150u);
    arena::free(a, 16, 100);
    arena::free(b, 16, 50);
  });
  arena::set_zeroed_timing(false);
  on_fresh_thread([] {
    arena::free(arena::alloc_zeroed(16, 100), 16, 100);
    EXPECT_EQ(arena::zeroed_timing().count, 0u);
  });
}

TEST(Arena, RoutingSendsTheGameThreadsAllocationsIntoTheArena) {
  auto inside = [](const void* p) { return addr(p) >= arena::base() && addr(p) < arena::top(); };
  on_fresh_thread([&] {
    auto* before = new int(1);
    EXPECT_FALSE(quorl::alloc::in_arena(before));
    bool saved = arena::enable_routing();
    EXPECT_FALSE(saved);
    auto* routed = new int(2);
    EXPECT_TRUE(inside(routed)) << routed;

    bool suspended = arena::suspend_routing();
    EXPECT_FALSE(suspended);
    auto* kept_out = new int(3);
    EXPECT_FALSE(quorl::alloc::in_arena(kept_out));
    arena::restore_routing(suspended);

    bool other_inside = true;
    std::thread([&] {
      auto* elsewhere = new int(4);
      other_inside = quorl::alloc::in_arena(elsewhere);
      delete elsewhere;
    }).join();
    EXPECT_FALSE(other_inside);

    auto* routed_again = new int(5);
    EXPECT_TRUE(inside(routed_again));
    arena::set_routing(saved);
    auto* after = new int(6);
    EXPECT_FALSE(quorl::alloc::in_arena(after));
    for (int* p : {before, routed, kept_out, routed_again, after}) delete p;
  });
}

TEST(Arena, LeavingTheGameScopeKeepsTheThreadOutForGood) {
  on_fresh_thread([] {
    bool saved = arena::enable_routing();
    arena::leave_game_scope();
    arena::restore_routing(false);
    auto* p = new int(7);
    EXPECT_FALSE(quorl::alloc::in_arena(p));
    delete p;
    arena::set_routing(saved);
  });
}

int writable_global = 1;
const int read_only_global = 2;

TEST(Arena, ImageWritableSectionsCoverTheStatics) {
  auto sections = arena::image_writable_sections();
  ASSERT_FALSE(sections.empty());
  auto covered = [&](const void* p) {
    for (const auto& s : sections) {
      if (addr(p) >= s.start && addr(p) < s.start + s.length) {
        return true;
      }
    }
    return false;
  };
  for (const auto& s : sections) EXPECT_EQ(s.length % 4096, 0u);
  EXPECT_TRUE(covered(&writable_global));
  EXPECT_FALSE(covered(&read_only_global));
  EXPECT_FALSE(covered(reinterpret_cast<const void*>(&arena::stats)));
}

}  // namespace

namespace {

namespace ww = quorl_os::write_watch;

// Every arena page written is reported by the write watch: in the first and
// later commit steps, and after a copy-on-write store over the arena ended.
class ArenaWriteWatch : public testing::TestWithParam<ww::Backend> {};

TEST_P(ArenaWriteWatch, EveryWriteIsReported) {
  ww::Backend backend = GetParam();
  if (backend == ww::Backend::userfaultfd && !ww::userfaultfd_available())
    GTEST_SKIP() << "userfaultfd write-protection is not available here";
  in_pristine_child([backend] {
    quorl_os::signals::ensure_alt_stack();
    quorl_engine::snapshot::memwatch::use_backend(backend);
    auto written = [](std::uintptr_t from) {
      std::vector<std::uintptr_t> pages;
      std::uintptr_t end = (arena::top() + 4095) & ~std::uintptr_t{4095};
      EXPECT_TRUE(quorl_engine::snapshot::memwatch::get_and_reset(from, end - from, pages));
      return pages;
    };
    constexpr std::size_t big = 20 << 20;
    auto* a = static_cast<unsigned char*>(arena::alloc(4096, big));
    auto* b = static_cast<unsigned char*>(arena::alloc(4096, big));  // crosses into the second step
    ASSERT_TRUE(a && b);
    ASSERT_GT(arena::committed_end() - arena::base(), arena::commit_step);
    std::uintptr_t base = arena::base();
    written(base);
    std::vector<std::uintptr_t> expected;
    for (unsigned char* page : {a + 4096, a + big - 4096, b, b + big - 4096}) {
      *page = 1;
      expected.push_back(addr(page));
    }
    EXPECT_EQ(written(base), expected);
    EXPECT_TRUE(written(base).empty());

    std::size_t used = ((arena::top() + 4095) & ~std::uintptr_t{4095}) - base;
    ASSERT_TRUE(quorl_engine::snapshot::cow::begin(base, used));
    a[8 * 4096] = 1;
    quorl_engine::snapshot::cow::end();
    b[5 * 4096] = 1;  // after the end: no store fault announces it
    auto after = written(base);
    for (unsigned char* page : {a + 8 * 4096, b + 5 * 4096}) {
      EXPECT_TRUE(std::find(after.begin(), after.end(), addr(page)) != after.end()) << (addr(page) - base);
    }
    b[7 * 4096] = 1;
    EXPECT_EQ(written(base), std::vector<std::uintptr_t>{addr(b + 7 * 4096)});
  });
}

INSTANTIATE_TEST_SUITE_P(Backends, ArenaWriteWatch, testing::Values(ww::Backend::userfaultfd, ww::Backend::protect),
                         [](const auto& info) {
                           return std::string(info.param == ww::Backend::userfaultfd ? "userfaultfd" : "protect");
                         });

}  // namespace
