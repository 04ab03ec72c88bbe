#include "quorl_core/src/alloc/tracking.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_os/src/vm.hpp"
#include "tests/support/child.hpp"

namespace {

namespace alloc = quorl::alloc;
namespace routing = quorl::alloc::routing;
namespace vm = quorl_os::vm;
using testing::ElementsAre;
using testing::ElementsAreArray;

std::int64_t heap_count() { return alloc::system_heap_counter().load(); }
std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uintptr_t word_before(const void* p) {
  std::uintptr_t w;
  std::memcpy(&w, static_cast<const unsigned char*>(p) - 8, 8);
  return w;
}
bool all_bytes(const void* p, std::size_t n, unsigned char v) {
  auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != v) return false;
  return true;
}
// The range is no longer mapped (msync answers ENOMEM for unmapped pages).
bool unmapped(std::uintptr_t start) {
  return ::msync(reinterpret_cast<void*>(start), vm::page_size, MS_ASYNC) == -1 && errno == ENOMEM;
}

// Modes are process-wide and mostly one-way, so they are tried in children.
using quorl::test::Outcome;
using quorl::test::run_in_child;

// ---- A fake game arena: a bump allocator in a real 16 GiB reservation ----
// (a real reservation, so that no heap block falls into its range). Its
// functions run inside the allocator and allocate nothing.
struct FakeArena {
  unsigned char* base = nullptr;
  std::size_t top = 0;
  bool fail = false;
  int allocs = 0, zeroed_allocs = 0, frees = 0, failures = 0;
  void* last_free = nullptr;
  std::size_t last_free_align = 0, last_free_size = 0;
  std::size_t failed_align = 0, failed_size = 0;
};
FakeArena fake_arena;
constexpr std::size_t fake_arena_committed = 64u << 20;

// Classes of 16 bytes up to 128, powers of two above.
std::size_t fake_class(std::size_t s) {
  if (s <= 128) return s <= 16 ? 16 : (s + 15) / 16 * 16;
  std::size_t c = 256;
  while (c < s) c *= 2;
  return c;
}

void* fake_arena_bump(std::size_t align, std::size_t size) {
  if (fake_arena.fail) return nullptr;
  std::size_t at = (fake_arena.top + align - 1) / align * align;
  std::size_t len = fake_class(size);
  if (at + len > fake_arena_committed) return nullptr;
  fake_arena.top = at + len;
  return fake_arena.base + at;
}

const alloc::ArenaOps fake_arena_ops = {
    .alloc =
        [](std::size_t align, std::size_t size) {
          ++fake_arena.allocs;
          return fake_arena_bump(align, size);
        },
    .alloc_zeroed =
        [](std::size_t align, std::size_t size) {
          ++fake_arena.zeroed_allocs;
          return fake_arena_bump(align, size);  // bump memory is fresh
        },
    .free =
        [](void* block, std::size_t align, std::size_t size) {
          ++fake_arena.frees;
          fake_arena.last_free = block;
          fake_arena.last_free_align = align;
          fake_arena.last_free_size = size;
        },
    .same_class = [](std::size_t a, std::size_t b) { return fake_class(a) == fake_class(b); },
    .note_failure =
        [](std::size_t align, std::size_t size) {
          ++fake_arena.failures;
          fake_arena.failed_align = align;
          fake_arena.failed_size = size;
        },
};

void install_fake_arena() {
  void* r = vm::reserve(alloc::arena_span);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(vm::commit(r, fake_arena_committed));
  fake_arena = FakeArena{};
  fake_arena.base = static_cast<unsigned char*>(r);
  alloc::arena_ops.set(&fake_arena_ops);
  alloc::arena_base.set(addr(r));
}

void enter_game_scope() {
  routing::mark_game_thread();
  routing::set_switch(true);
}

// ---- A fake reclaim heap in a real 64 GiB reservation --------------------
struct FakeReclaim {
  unsigned char* base = nullptr;
  std::size_t top = 0;
  int allocs = 0, frees = 0, reallocs = 0;
  void* last_free = nullptr;
};
FakeReclaim fake_reclaim;
int fake_heap_record;  // stands for a thread's heap record

void* fake_reclaim_bump(std::size_t align, std::size_t size) {
  std::size_t at = (fake_reclaim.top + align - 1) / align * align;
  fake_reclaim.top = at + size + 16;
  return fake_reclaim.base + at;
}

const alloc::ReclaimOps fake_reclaim_ops = {
    .alloc =
        [](std::size_t align, std::size_t size) {
          ++fake_reclaim.allocs;
          return fake_reclaim_bump(align, size);
        },
    .free =
        [](void* block) {
          ++fake_reclaim.frees;
          fake_reclaim.last_free = block;
        },
    .realloc =
        [](void* block, std::size_t align, std::size_t old_size, std::size_t new_size) {
          ++fake_reclaim.reallocs;
          void* fresh = fake_reclaim_bump(align, new_size);
          std::memcpy(fresh, block, std::min(old_size, new_size));
          return fresh;
        },
};

void install_fake_reclaim() {
  void* r = vm::reserve(alloc::reclaim_span);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(vm::commit(r, 16u << 20));
  fake_reclaim = FakeReclaim{};
  fake_reclaim.base = static_cast<unsigned char*>(r);
  alloc::reclaim_ops.set(&fake_reclaim_ops);
  alloc::reclaim_base.set(addr(r));
}

// ---- Process heap (safe in this process: no mode changes) ----------------

TEST(AllocHeap, BlocksAreCountedWhileLive) {
  struct Case {
    std::size_t align;
    bool zeroed;
  };
  for (Case c : {Case{8, false}, Case{16, true}, Case{32, false}, Case{64, true}, Case{256, false}, Case{4096, true}}) {
    SCOPED_TRACE(testing::Message() << "align " << c.align << " zeroed " << c.zeroed);
    std::int64_t before = heap_count();
    void* p = c.zeroed ? alloc::traced_alloc_zeroed(100, c.align) : alloc::traced_alloc(100, c.align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap_count(), before + 100);
    EXPECT_EQ(addr(p) % c.align, 0u);
    if (c.zeroed) {
      EXPECT_TRUE(all_bytes(p, 100, 0));
    }
    if (c.align <= 16) {
      EXPECT_GE(malloc_usable_size(p), 100u);  // the heap's own block
    } else {
      // The allocation's start sits before the block, at most one alignment
      // away, and the heap block holds the whole request.
      std::uintptr_t start = word_before(p);
      EXPECT_LT(start, addr(p));
      EXPECT_LE(addr(p) - start, c.align);
      EXPECT_GE(malloc_usable_size(reinterpret_cast<void*>(start)), 100 + c.align);
    }
    std::memset(p, 0x5A, 100);
    alloc::traced_dealloc(p, 100, c.align);
    EXPECT_EQ(heap_count(), before);
  }
}

TEST(AllocHeap, ReallocKeepsContentsAlignmentAndCount) {
  for (std::size_t align : {16u, 64u, 4096u}) {
    SCOPED_TRACE(align);
    std::int64_t before = heap_count();
    auto* p = static_cast<unsigned char*>(alloc::traced_alloc(100, align));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
    std::size_t old_size = 100;
    for (std::size_t next : {5000u, 50u, 0u, 70u}) {
      p = static_cast<unsigned char*>(alloc::global_realloc(p, old_size, align, next));
      ASSERT_NE(p, nullptr) << next;
      EXPECT_EQ(addr(p) % align, 0u);
      EXPECT_EQ(heap_count(), before + static_cast<std::int64_t>(next));
      for (std::size_t i = 0; i < std::min<std::size_t>({old_size, next, 50}); ++i) ASSERT_EQ(p[i], i);
      old_size = next;
    }
    alloc::traced_dealloc(p, old_size, align);
    EXPECT_EQ(heap_count(), before);
  }
}

TEST(AllocHeap, FailedRequestsReturnNullAndCountNothing) {
  std::int64_t before = heap_count();
  std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  EXPECT_EQ(alloc::traced_alloc(huge, 16), nullptr);
  EXPECT_EQ(alloc::traced_alloc_zeroed(huge, 64), nullptr);
  EXPECT_EQ(alloc::traced_alloc(std::numeric_limits<std::size_t>::max() - 8, 64), nullptr);
  void* p = alloc::traced_alloc(32, 16);
  ASSERT_NE(p, nullptr);
  std::memset(p, 7, 32);
  EXPECT_EQ(alloc::global_realloc(p, 32, 16, huge), nullptr);
  EXPECT_TRUE(all_bytes(p, 32, 7));  // the old block is untouched
  alloc::traced_dealloc(p, 32, 16);
  EXPECT_EQ(heap_count(), before);
}

// ---- Frame profiler notes -------------------------------------------------

struct NotedEvent {
  std::uint8_t kind;
  char label[64];
  std::size_t label_len;
  std::uint32_t value;
  std::uint64_t value64;
};
NotedEvent noted[16];
int noted_count = 0;

void note_event(std::uint8_t kind, std::string_view label, std::uint32_t value, std::uint64_t value64) {
  if (noted_count == 16) return;
  NotedEvent& e = noted[noted_count++];
  e.kind = kind;
  e.label_len = std::min(label.size(), sizeof e.label);
  std::memcpy(e.label, label.data(), e.label_len);
  e.value = value;
  e.value64 = value64;
}

std::vector<std::string> noted_labels() {
  std::vector<std::string> out;
  for (int i = 0; i < noted_count; ++i) out.emplace_back(noted[i].label, noted[i].label_len);
  return out;
}

TEST(AllocProfiler, BigAllocationNotes) {
  struct Case {
    std::size_t size;
    bool in_arena;
    bool suppressed;
    const char* label;  // null: no event
    std::uint64_t arena_count, big_count;
  };
  const Case cases[] = {
      {4194303, true, false, nullptr, 1, 0},
      {4194303, false, false, nullptr, 0, 0},
      {4194304, true, false, "allocation 4096 KB (game arena)", 1, 1},
      {5242881, false, false, "allocation 5120 KB (system heap)", 0, 1},
      {8u << 20, true, true, nullptr, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    alloc::ProfilerAllocCounters counters;
    noted_count = 0;
    alloc::profiler_counters.set(&counters);
    alloc::profiler_record_event.set(&note_event);
    alloc::set_profiler_suppressed(c.suppressed);
    alloc::note_big_allocation(c.size, c.in_arena);
    alloc::set_profiler_suppressed(false);
    alloc::profiler_record_event.set(nullptr);
    alloc::profiler_counters.set(nullptr);
    EXPECT_EQ(counters.arena_allocations.load(), c.arena_count);
    EXPECT_EQ(counters.big_allocations.load(), c.big_count);
    EXPECT_EQ(counters.big_allocation_bytes.load(), c.big_count ? c.size : 0);
    if (!c.label) {
      EXPECT_EQ(noted_count, 0);
      continue;
    }
    ASSERT_EQ(noted_count, 1);
    EXPECT_EQ(noted[0].kind, 6);
    EXPECT_EQ(std::string(noted[0].label, noted[0].label_len), c.label);
    EXPECT_EQ(noted[0].value, 0u);
    EXPECT_EQ(noted[0].value64, c.size);
  }
}

TEST(AllocProfiler, AllocatorNotesOnlyWhileTheSwitchIsOn) {
  EXPECT_CHILD_PASSES([] {
    install_fake_arena();
    alloc::ProfilerAllocCounters counters;
    alloc::profiler_counters.set(&counters);
    alloc::profiler_record_event.set(&note_event);
    enter_game_scope();
    void* quiet = alloc::traced_alloc(5u << 20, 16);  // switch still off
    EXPECT_EQ(noted_count, 0);
    alloc::profiler_switch.set(true);
    void* small = alloc::traced_alloc(64, 16);
    void* big = alloc::traced_alloc(5u << 20, 16);
    void* zeroed = alloc::traced_alloc_zeroed(6u << 20, 16);  // zero-filled: never noted
    routing::set_suspension_mark(true);
    void* heap = alloc::traced_alloc(4u << 20, 16);
    EXPECT_FALSE(alloc::in_arena(heap));
    EXPECT_TRUE(alloc::in_arena(big));
    EXPECT_EQ(counters.arena_allocations.load(), 2u);
    EXPECT_EQ(counters.big_allocations.load(), 2u);
    EXPECT_THAT(noted_labels(), ElementsAre("allocation 5120 KB (game arena)", "allocation 4096 KB (system heap)"));
    alloc::traced_dealloc(heap, 4u << 20, 16);
    (void)quiet, (void)small, (void)zeroed;
  });
}

// ---- Guard mode --------------------------------------------------------------

TEST(AllocGuard, BlockEndsAtItsGuardPage) {
  struct Case {
    std::size_t size, align;
  };
  for (Case c : {Case{4095, 16}, Case{4096, 16}, Case{4097, 8}, Case{5000, 64}, Case{8192, 4096}, Case{70000, 256}}) {
    SCOPED_TRACE(testing::Message() << c.size << " aligned to " << c.align);
    EXPECT_CHILD_PASSES([c] {
      alloc::set_guard(true, 2);
      std::int64_t before = heap_count();
      auto* p = static_cast<unsigned char*>(alloc::traced_alloc(c.size, c.align));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(heap_count(), before);  // guard blocks are not counted
      EXPECT_EQ(addr(p) % c.align, 0u);
      std::uintptr_t start = word_before(p);
      EXPECT_EQ(start % vm::page_size, 0u);
      std::uintptr_t guard = start + vm::round_up(c.size) + vm::page_size;
      std::uintptr_t end = addr(p) + c.size;
      EXPECT_LE(end, guard);
      EXPECT_LT(guard - end, c.align);
      if (c.size % c.align == 0) {
        EXPECT_EQ(end, guard);
      }
      std::memset(p, 0xEE, c.size);  // every byte usable
      alloc::traced_dealloc(p, c.size, c.align);
      EXPECT_TRUE(unmapped(start));
      EXPECT_TRUE(unmapped(guard));
    });
  }
}

TEST(AllocGuard, BlockOf4095BytesEndsOneByteBeforeTheGuardPage) {
  EXPECT_CHILD_PASSES([] {
    alloc::set_guard(true, 4095);
    auto* p = static_cast<volatile unsigned char*>(alloc::traced_alloc(4095, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((addr(const_cast<unsigned char*>(p)) + 4095 + 1) % vm::page_size, 0u);
    p[4094] = 1;
    p[4095] = 1;  // the byte just before the guard page is still ours
  });
}

TEST(AllocGuard, WritePastTheBlockFaults) {
  Outcome out = run_in_child([] {
    alloc::set_guard(true, 4096);
    auto* p = static_cast<volatile unsigned char*>(alloc::traced_alloc(4096, 16));
    if (!p) return;
    p[4095] = 1;
    std::fputs("before overrun\n", stderr);
    p[4096] = 1;
    std::fputs("overrun not caught\n", stderr);
  });
  EXPECT_EQ(out.signal, SIGSEGV) << out.err;
  EXPECT_EQ(out.err, "before overrun\n");
}

TEST(AllocGuard, ThresholdDecidesAndOtherBlocksStayOnTheHeap) {
  struct Case {
    std::uint64_t threshold;
    std::size_t size, align;
    bool guarded;
  };
  const Case cases[] = {
      {4096, 4095, 16, false},  {4096, 4096, 16, true},    {65536, 4096, 16, false},
      {65536, 65536, 16, true}, {4096, 9000, 8192, false},  // beyond a page's alignment: heap
      {2, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " size " << c.size << " align " << c.align);
    EXPECT_CHILD_PASSES([c] {
      alloc::set_guard(true, c.threshold);
      std::int64_t before = heap_count();
      void* p = alloc::traced_alloc(c.size, c.align);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(addr(p) % c.align, 0u);
      EXPECT_EQ(heap_count(), before + (c.guarded ? 0 : static_cast<std::int64_t>(c.size)));
      void* z = alloc::traced_alloc_zeroed(c.size, c.align);
      ASSERT_NE(z, nullptr);
      EXPECT_TRUE(all_bytes(z, c.size, 0));
      alloc::traced_dealloc(z, c.size, c.align);
      alloc::traced_dealloc(p, c.size, c.align);
      EXPECT_EQ(heap_count(), before);
    });
  }
}

TEST(AllocGuard, HeapBlocksFromBeforeGuardModeGoBackToTheHeap) {
  EXPECT_CHILD_PASSES([] {
    std::int64_t before = heap_count();
    void* early = alloc::traced_alloc(8000, 16);
    void* early_aligned = alloc::traced_alloc(8000, 64);
    alloc::set_guard(true, 4096);
    alloc::traced_dealloc(early, 8000, 16);
    alloc::traced_dealloc(early_aligned, 8000, 64);
    EXPECT_EQ(heap_count(), before);
  });
}

TEST(AllocGuard, ReallocAcrossTheThresholdMoves) {
  EXPECT_CHILD_PASSES([] {
    alloc::set_guard(true, 4096);
    std::int64_t before = heap_count();
    auto* p = static_cast<unsigned char*>(alloc::traced_alloc(1000, 16));
    std::memset(p, 0x11, 1000);
    auto* g = static_cast<unsigned char*>(alloc::global_realloc(p, 1000, 16, 6000));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(heap_count(), before);  // heap block freed, guard block not counted
    EXPECT_EQ(addr(g) + 6000, word_before(g) + vm::round_up(6000) + vm::page_size);
    EXPECT_TRUE(all_bytes(g, 1000, 0x11));
    auto* back = static_cast<unsigned char*>(alloc::global_realloc(g, 6000, 16, 500));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(heap_count(), before + 500);
    EXPECT_TRUE(all_bytes(back, 500, 0x11));
    alloc::traced_dealloc(back, 500, 16);
  });
}

// ---- Leak and bypass modes ------------------------------------------------

TEST(AllocLeak, HeapFreesAreSkippedArenaFreesAreNot) {
  EXPECT_CHILD_PASSES([] {
    install_fake_arena();
    alloc::set_leak(true);
    EXPECT_TRUE(alloc::modes().leak);
    std::int64_t before = heap_count();
    auto* p = static_cast<unsigned char*>(alloc::traced_alloc(300, 16));
    std::memset(p, 0x22, 300);
    EXPECT_EQ(heap_count(), before + 300);
    alloc::traced_dealloc(p, 300, 16);
    EXPECT_EQ(heap_count(), before + 300);
    // A reallocation moves: the old block is still there, untouched.
    void* q = alloc::traced_alloc(200, 16);
    std::memset(q, 0x33, 200);
    void* r = alloc::global_realloc(q, 200, 16, 100);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, q);
    EXPECT_TRUE(all_bytes(q, 200, 0x33));
    EXPECT_TRUE(all_bytes(r, 100, 0x33));
    EXPECT_EQ(heap_count(), before + 600);

    enter_game_scope();
    void* a = alloc::traced_alloc(64, 16);
    EXPECT_TRUE(alloc::in_arena(a));
    alloc::traced_dealloc(a, 64, 16);
    EXPECT_EQ(fake_arena.frees, 1);
    EXPECT_EQ(fake_arena.last_free, a);
  });
}

TEST(AllocBypass, NothingIsFreedAndEverythingComesFromTheHeap) {
  EXPECT_CHILD_PASSES([] {
    install_fake_arena();
    install_fake_reclaim();
    enter_game_scope();
    auto* a = static_cast<unsigned char*>(alloc::traced_alloc(100, 16));
    ASSERT_TRUE(alloc::in_arena(a));
    std::memset(a, 0x44, 100);
    std::int64_t before = heap_count();
    int arena_allocs = fake_arena.allocs;

    alloc::enter_bypass();  // routing still applies: bypass comes first
    EXPECT_TRUE(alloc::modes().bypass);

    alloc::traced_dealloc(a, 100, 16);
    EXPECT_EQ(fake_arena.frees, 0);
    auto* moved = static_cast<unsigned char*>(alloc::global_realloc(a, 100, 16, 200));
    ASSERT_NE(moved, nullptr);
    EXPECT_FALSE(alloc::in_arena(moved));
    EXPECT_TRUE(all_bytes(moved, 100, 0x44));
    EXPECT_TRUE(all_bytes(a, 100, 0x44));  // the arena block was left alone

    alloc::set_current_reclaim_heap(&fake_heap_record);
    void* h = alloc::traced_alloc(300, 64);
    void* z = alloc::traced_alloc_zeroed(300, 16);
    EXPECT_EQ(addr(h) % 64, 0u);
    EXPECT_TRUE(all_bytes(z, 300, 0));
    EXPECT_FALSE(alloc::in_arena(h) || alloc::in_reclaim(h) || alloc::in_reclaim(z));
    alloc::traced_dealloc(h, 300, 64);
    alloc::traced_dealloc(moved, 200, 16);
    EXPECT_EQ(heap_count(), before);  // neither counted nor freed
    EXPECT_EQ(fake_arena.allocs, arena_allocs);
    EXPECT_EQ(fake_reclaim.allocs, 0);
    EXPECT_EQ(fake_reclaim.frees, 0);
  });
}

// ---- Arena routing -------------------------------------------------------------

TEST(AllocArena, RoutedRequestsGoToTheArenaOthersToTheHeap) {
  EXPECT_CHILD_PASSES([] {
    install_fake_arena();
    std::int64_t before = heap_count();
    void* outside = alloc::traced_alloc(48, 16);  // not the game thread
    EXPECT_FALSE(alloc::in_arena(outside));
    enter_game_scope();
    void* a = alloc::traced_alloc(48, 16);
    auto* z = static_cast<unsigned char*>(alloc::traced_alloc_zeroed(4000, 64));
    EXPECT_TRUE(alloc::in_arena(a));
    EXPECT_TRUE(alloc::in_arena(z));
    EXPECT_EQ(addr(z) % 64, 0u);
    EXPECT_EQ(fake_arena.allocs, 1);
    EXPECT_EQ(fake_arena.zeroed_allocs, 1);

    bool was = routing::set_suspension_mark(true);
    EXPECT_FALSE(was);
    void* suspended = alloc::traced_alloc(48, 16);
    routing::set_suspension_mark(was);
    routing::set_switch(false);
    void* switched_off = alloc::traced_alloc(48, 16);
    EXPECT_FALSE(alloc::in_arena(suspended));
    EXPECT_FALSE(alloc::in_arena(switched_off));
    EXPECT_EQ(heap_count(), before + 3 * 48);

    // Frees follow the address, whatever the marks say.
    alloc::traced_dealloc(z, 4000, 64);
    EXPECT_EQ(fake_arena.frees, 1);
    EXPECT_EQ(fake_arena.last_free, z);
    EXPECT_EQ(fake_arena.last_free_align, 64u);
    EXPECT_EQ(fake_arena.last_free_size, 4000u);
    for (void* p : {outside, suspended, switched_off}) alloc::traced_dealloc(p, 48, 16);
    EXPECT_EQ(heap_count(), before);
    EXPECT_EQ(fake_arena.frees, 1);
    (void)a;
  });
}

TEST(AllocArena, FailedArenaRequestsFallBackToTheHeap) {
  EXPECT_CHILD_PASSES([] {
    install_fake_arena();
    enter_game_scope();
    fake_arena.fail = true;
    std::int64_t before = heap_count();
    void* p = alloc::traced_alloc(96, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(alloc::in_arena(p));
    EXPECT_EQ(fake_arena.failures, 1);
    EXPECT_EQ(fake_arena.failed_align, 32u);
    EXPECT_EQ(fake_arena.failed_size, 96u);
    EXPECT_EQ(heap_count(), before + 96);
    // The zero-filled path falls back without recording the failure.
    void* z = alloc::traced_alloc_zeroed(200, 16);
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(all_bytes(z, 200, 0));
    EXPECT_EQ(fake_arena.failures, 1);
    EXPECT_EQ(heap_count(), before + 296);
    alloc::traced_dealloc(p, 96, 32);
    alloc::traced_dealloc(z, 200, 16);
    EXPECT_EQ(heap_count(), before);
  });
}

// ---- Arena reports ("big alloc") -------------------------------------------------

std::vector<std::size_t> reported_sizes(const std::string& err) {
  std::vector<std::size_t> out;
  // The size, then numbered frames (each perhaps with its source line),
  // then a blank line.
  static const std::regex report(R"(big alloc (\d+) bytes:\n( +\d+: [^\n]+\n( +at [^\n]+\n)?)+\n)");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), report); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stoull((*it)[1].str()));
  }
  return out;
}

TEST(AllocArena, ReportsBigAndSampledArenaAllocations) {
  struct Step {
    std::size_t size;
    bool routed;
  };
  struct Case {
    const char* name;
    std::uint64_t report_size, interval;
    std::vector<Step> steps;
    std::vector<std::size_t> reported;
  };
  const std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"every third",
       never,
       3,
       {{101, true},
        {102, true},
        {5000, false},
        {103, true},
        {104, false},
        {105, true},
        {106, true},
        {107, true},
        {108, true}},
       {103, 107}},
      {"by size", 1000, 0, {{999, true}, {1000, true}, {5000, false}, {4000, true}}, {1000, 4000}},
      {"both, reported once", 1000, 2, {{10, true}, {2000, true}, {30, true}, {40, true}}, {2000, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = run_in_child([&c] {
      install_fake_arena();
      alloc::set_arena_report_size(c.report_size);
      alloc::set_arena_report_interval(c.interval);
      enter_game_scope();
      for (const Step& s : c.steps) {
        routing::set_suspension_mark(!s.routed);
        void* p = alloc::traced_alloc(s.size, 16);
        EXPECT_EQ(alloc::in_arena(p), s.routed);
      }
      // Never reported: another thread, and the switch off.
      routing::set_suspension_mark(true);
      std::thread([] { alloc::traced_alloc(50000, 16); }).join();
      routing::set_suspension_mark(false);
      routing::set_switch(false);
      alloc::traced_alloc(50000, 16);
    });
    EXPECT_EQ(out.exit_code, 0) << out.err;
    EXPECT_THAT(reported_sizes(out.err), ElementsAreArray(c.reported)) << out.err;
    EXPECT_EQ(out.err.find("big alloc 50000"), std::string::npos);
  }
}

// ---- Reallocation ------------------------------------------------------------------

TEST(AllocRealloc, ArenaBlocksStayWithinTheirClassAndMoveOtherwise) {
  EXPECT_CHILD_PASSES([] {
    install_fake_arena();
    enter_game_scope();
    auto* a = static_cast<unsigned char*>(alloc::traced_alloc(100, 16));
    ASSERT_TRUE(alloc::in_arena(a));
    std::memset(a, 0xAA, 112);  // its whole class
    EXPECT_EQ(alloc::global_realloc(a, 100, 16, 110), a);
    EXPECT_TRUE(all_bytes(a, 112, 0xAA));
    EXPECT_EQ(alloc::global_realloc(a, 110, 16, 100), a);

    // A recorded thread's blocks are zero-filled; growing keeps that.
    routing::set_recording_mark(true);
    EXPECT_EQ(alloc::global_realloc(a, 100, 16, 110), a);
    routing::set_recording_mark(false);
    EXPECT_TRUE(all_bytes(a, 100, 0xAA));
    EXPECT_TRUE(all_bytes(a + 100, 10, 0));
    EXPECT_TRUE(all_bytes(a + 110, 2, 0xAA));

    auto* moved = static_cast<unsigned char*>(alloc::global_realloc(a, 110, 16, 200));
    ASSERT_NE(moved, a);
    EXPECT_TRUE(alloc::in_arena(moved));
    EXPECT_TRUE(all_bytes(moved, 100, 0xAA));
    EXPECT_EQ(fake_arena.last_free, a);
    EXPECT_EQ(fake_arena.last_free_size, 110u);

    // Outside routing the new block comes from the heap.
    routing::set_suspension_mark(true);
    std::int64_t before = heap_count();
    auto* out = static_cast<unsigned char*>(alloc::global_realloc(moved, 200, 16, 1000));
    EXPECT_FALSE(alloc::in_arena(out));
    EXPECT_TRUE(all_bytes(out, 100, 0xAA));
    EXPECT_EQ(heap_count(), before + 1000);
    EXPECT_EQ(fake_arena.last_free, moved);
    EXPECT_EQ(fake_arena.last_free_size, 200u);
  });
}

TEST(AllocRealloc, ReclaimHeapBlocksMoveUnlessTheThreadOwnsAHeap) {
  EXPECT_CHILD_PASSES([] {
    install_fake_reclaim();
    install_fake_arena();
    enter_game_scope();  // the reclaim heap comes first
    alloc::set_current_reclaim_heap(&fake_heap_record);
    auto* r = static_cast<unsigned char*>(alloc::traced_alloc(64, 16));
    auto* rz = static_cast<unsigned char*>(alloc::traced_alloc_zeroed(64, 16));
    EXPECT_TRUE(alloc::in_reclaim(r));
    EXPECT_TRUE(alloc::in_reclaim(rz));
    EXPECT_EQ(fake_reclaim.allocs, 2);
    EXPECT_EQ(fake_arena.allocs + fake_arena.zeroed_allocs, 0);
    std::memset(r, 0x55, 64);

    auto* r2 = static_cast<unsigned char*>(alloc::global_realloc(r, 64, 16, 128));
    EXPECT_EQ(fake_reclaim.reallocs, 1);
    EXPECT_TRUE(alloc::in_reclaim(r2));

    // A heap block reallocated while the thread has a reclaim heap moves in.
    alloc::set_current_reclaim_heap(nullptr);
    routing::set_suspension_mark(true);
    std::int64_t before = heap_count();
    auto* h = static_cast<unsigned char*>(alloc::traced_alloc(40, 16));
    std::memset(h, 0x66, 40);
    alloc::set_current_reclaim_heap(&fake_heap_record);
    auto* in = static_cast<unsigned char*>(alloc::global_realloc(h, 40, 16, 80));
    EXPECT_TRUE(alloc::in_reclaim(in));
    EXPECT_TRUE(all_bytes(in, 40, 0x66));
    EXPECT_EQ(heap_count(), before);

    // Without a heap of its own the thread moves a reclaim block out.
    alloc::set_current_reclaim_heap(nullptr);
    auto* out = static_cast<unsigned char*>(alloc::global_realloc(r2, 128, 16, 256));
    EXPECT_FALSE(alloc::in_reclaim(out));
    EXPECT_TRUE(all_bytes(out, 64, 0x55));
    EXPECT_EQ(fake_reclaim.last_free, r2);
    EXPECT_EQ(heap_count(), before + 256);

    alloc::traced_dealloc(rz, 64, 16);
    EXPECT_EQ(fake_reclaim.last_free, rz);
    EXPECT_EQ(fake_reclaim.frees, 2);
  });
}

// ---- Copy-on-write store -----------------------------------------------------------

TEST(AllocCow, GameThreadHeapFreesWaitWhileAStoreIsActive) {
  EXPECT_CHILD_PASSES([] {
    enter_game_scope();  // no arena installed: the game thread's blocks are heap blocks
    void* mine = alloc::traced_alloc(1000, 16);
    void* theirs = alloc::traced_alloc(2000, 16);
    void* grown = alloc::traced_alloc(300, 16);
    std::memset(grown, 0x77, 300);
    alloc::cow_active_start.set(0x10000);

    std::int64_t before = heap_count();
    alloc::traced_dealloc(mine, 1000, 16);
    EXPECT_EQ(heap_count(), before);
    // Reallocation moves and keeps the old block too.
    void* moved = alloc::global_realloc(grown, 300, 16, 310);
    EXPECT_NE(moved, grown);
    EXPECT_TRUE(all_bytes(grown, 300, 0x77));
    EXPECT_EQ(heap_count(), before + 310);

    std::int64_t freed = 0;
    std::thread([&] {
      std::int64_t at = heap_count();
      alloc::traced_dealloc(theirs, 2000, 16);
      freed = at - heap_count();
    }).join();
    EXPECT_EQ(freed, 2000);

    alloc::cow_active_start.set(0);
    before = heap_count();
    alloc::traced_dealloc(mine, 1000, 16);
    EXPECT_EQ(heap_count(), before - 1000);
  });
}

// ---- Heap-sampling trace -------------------------------------------------------------

struct TraceEvent {
  char what;  // 's' sample, 'r' remove
  void* block;
  std::size_t size;
};
TraceEvent traced[16];
int traced_count = 0;

const alloc::HeapTraceOps fake_trace = {
    .sample =
        [](void* block, std::size_t size) {
          if (traced_count < 16) traced[traced_count++] = {'s', block, size};
        },
    .remove =
        [](void* block) {
          if (traced_count < 16) traced[traced_count++] = {'r', block, 0};
        },
};

MATCHER_P3(IsTrace, what, block, size, "") { return arg.what == what && arg.block == block && arg.size == size; }

TEST(AllocTrace, EntriesFeedTheSamplerAndPlainCallsDoNot) {
  EXPECT_CHILD_PASSES([] {
    alloc::heap_trace.set(&fake_trace);
    void* p = alloc::traced_alloc(48, 16);
    void* z = alloc::traced_alloc_zeroed(24, 16);
    void* r = alloc::global_realloc(p, 48, 16, 4000);
    EXPECT_EQ(alloc::global_realloc(r, 4000, 16, std::numeric_limits<std::size_t>::max() / 2), nullptr);
    alloc::traced_dealloc(z, 24, 16);
    void* plain = alloc::global_alloc(16, 32);
    alloc::global_dealloc(plain, 16, 32);
    alloc::heap_trace.set(nullptr);
    std::vector<TraceEvent> seen(traced, traced + traced_count);
    EXPECT_THAT(seen, ElementsAre(IsTrace('s', p, 48u), IsTrace('s', z, 24u), IsTrace('r', p, 0u),
                                  IsTrace('s', r, 4000u), IsTrace('r', z, 0u)));
  });
}

}  // namespace
