#include "quorl_engine/src/recheap/recheap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/imports.hpp"
#include "tests/support/child.hpp"

namespace {

namespace recheap = quorl_engine::recheap;

constexpr std::uint64_t MiB = 1024 * 1024;

std::uint8_t* bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// Runs first: the trap size is read once per process.
TEST(Recheap, TrapPrintsTheChosenSizeOnly) {
  auto outcome = quorl::test::run_in_child([] {
    // The trap size is read when the region is first made.
    if (recheap::global() != nullptr) std::exit(4);
    ::setenv("QUORL_ASSET_TRAP", "24", 1);
    if (!recheap::init()) std::exit(3);
    std::vector<std::uint8_t> input(10, 1);
    recheap::claim(input);
    recheap::alloc(16, 24);
    recheap::alloc(16, 25);
    recheap::alloc(16, 24);
    recheap::alloc(16, 23);
    delete recheap::detach();
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  std::size_t count = 0;
  for (std::size_t at = outcome.err.find("asset trap: recorded alloc of 24:\n"); at != std::string::npos;
       at = outcome.err.find("asset trap: recorded alloc of 24:\n", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << outcome.err;
  EXPECT_EQ(outcome.err.find("alloc of 25"), std::string::npos);
  EXPECT_EQ(outcome.err.find("alloc of 23"), std::string::npos);
}

// A claimed slot with some input, current on the calling thread while alive.
struct Claimed : ::testing::Test {
  recheap::Heap* heap = nullptr;
  std::vector<std::uint8_t> input = std::vector<std::uint8_t>(5000, 0x11);

  void SetUp() override {
    ::unsetenv("QUORL_ASSET_POISON");
    ASSERT_TRUE(recheap::init());
    claim();
  }
  void TearDown() override { finish(); }
  // The heap is current only inside these calls, so the test's own
  // allocations stay out of it.
  void claim() {
    heap = recheap::claim(input);
    ASSERT_NE(heap, nullptr);
    recheap::attach(nullptr);
  }
  void* take(std::size_t alignment, std::size_t size) {
    recheap::attach(heap);
    void* p = recheap::alloc(alignment, size);
    recheap::attach(nullptr);
    return p;
  }
  void give(void* p) {
    recheap::attach(heap);
    recheap::free(p);
    recheap::attach(nullptr);
  }
  void* grow(void* p, std::size_t alignment, std::size_t old_size, std::size_t new_size) {
    recheap::attach(heap);
    void* q = recheap::realloc(p, alignment, old_size, new_size);
    recheap::attach(nullptr);
    return q;
  }
  // Detaches and releases the slot.
  void finish() {
    if (heap == nullptr) return;
    recheap::attach(heap);
    recheap::Heap* h = recheap::detach();
    EXPECT_EQ(h, heap);
    unsigned u = slot();
    delete h;
    heap = nullptr;
    recheap::release_slot(u);
  }
  unsigned slot() const { return static_cast<unsigned>((heap->base - recheap::global()->base) / recheap::slot_bytes); }
  void poison(bool on) {
    if (on)
      ::setenv("QUORL_ASSET_POISON", "", 1);
    else
      ::unsetenv("QUORL_ASSET_POISON");
    ASSERT_TRUE(recheap::init());
  }
};

TEST_F(Claimed, SlotLayout) {
  EXPECT_EQ(heap->base % recheap::slot_bytes, 0u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(recheap::input_start(*heap)), input.data(), input.size()), 0);
  // Block area: end of input plus 8191, rounded down to a page.
  EXPECT_EQ(heap->cursor - heap->base, (4096 + 5000 + 8191) / 4096 * 4096);
  EXPECT_TRUE(recheap::global()->in_use.load() >> slot() & 1);
}

TEST_F(Claimed, ZeroSizeTakesOneByteAndItsGap) {
  std::uintptr_t start = heap->cursor;
  void* a = take(8, 0);
  void* b = take(8, 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a), start);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b), start + 32);
  EXPECT_EQ(heap->cursor, start + 32 + 17);
  bytes(a)[1] = 0x7F;  // inside the gap of a size-0 block
  auto found = recheap::check(*heap);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].block, 0u);
  EXPECT_EQ(found[0].where, 1u | recheap::overrun_mark);
  EXPECT_EQ(found[0].data, 0x7Fu);
}

TEST_F(Claimed, OverrunsAtTheBlockEnd) {
  struct Case {
    std::uint64_t size;
    std::uint64_t at;  // offset written, from the block start
    std::uint8_t value;
  };
  for (Case c : {Case{24, 24, 0x5A}, Case{24, 31, 0x01}, Case{100, 115, 0xFF}, Case{7, 7, 0x80}}) {
    void* p = take(16, c.size);
    ASSERT_NE(p, nullptr);
    std::uint64_t k = heap->block_count - 1;
    bytes(p)[c.at] = c.value;
    auto found = recheap::check(*heap);
    ASSERT_EQ(found.size(), 1u) << c.size;
    EXPECT_EQ(found[0].block, k);
    EXPECT_EQ(found[0].size, c.size);
    EXPECT_EQ(found[0].where, c.at | recheap::overrun_mark);
    EXPECT_EQ(found[0].data, std::uint64_t{c.value});
    bytes(p)[c.at] = 0;
  }
  EXPECT_TRUE(recheap::check(*heap).empty());
}

TEST_F(Claimed, PoisonAndWritesAfterFree) {
  poison(true);
  void* p = take(16, 40);
  std::memset(p, 0x22, 40);
  give(p);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(bytes(p)[i], 0xDB) << i;
  EXPECT_TRUE(recheap::check(*heap).empty());
  bytes(p)[13] = 0x01;
  bytes(p)[38] = 0x02;
  auto found = recheap::check(*heap);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].where, 8u);
  EXPECT_EQ(found[0].data, 0xDBDB01DBDBDBDBDBull);
  EXPECT_EQ(found[1].where, 32u);
  EXPECT_EQ(found[1].data, 0xDB02DBDBDBDBDBDBull);
  poison(false);
}

TEST_F(Claimed, FreeWithoutPoisonKeepsTheBytes) {
  void* p = take(16, 8);
  std::memset(p, 0x22, 8);
  give(p);
  EXPECT_EQ(bytes(p)[0], 0x22);
  EXPECT_EQ(heap->blocks[0].live, 0u);
}

TEST_F(Claimed, EventLog) {
  void* a = take(16, 32);
  void* b = take(16, 32);
  std::memset(a, 0x33, 32);
  void* c = grow(a, 16, 32, 64);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::memcmp(c, std::vector<std::uint8_t>(32, 0x33).data(), 32), 0);
  give(b);
  give(b);                                                          // already freed: ignored
  give(bytes(c) + 8);                                               // not a block start: ignored
  give(reinterpret_cast<void*>(heap->base + recheap::slot_bytes));  // another slot: ignored
  ASSERT_EQ(heap->log_count, 4u);
  EXPECT_EQ(heap->log[0], recheap::event_alloc(0));
  EXPECT_EQ(heap->log[1], recheap::event_alloc(1));
  EXPECT_EQ(heap->log[2], recheap::event_realloc(0, 2));
  EXPECT_EQ(heap->log[3], recheap::event_free(1));
  EXPECT_EQ(heap->log[3], (std::uint64_t{1} << 31) | (std::uint64_t{1} << 62));
  EXPECT_EQ(grow(bytes(c) + 1, 16, 1, 2), nullptr);
}

TEST_F(Claimed, TheAllocatorRoutesIntoTheHeap) {
  recheap::attach(heap);
  auto* p = new std::uint64_t[100];
  recheap::attach(nullptr);
  EXPECT_TRUE(quorl::alloc::in_reclaim(p));
  const recheap::Block& b = heap->blocks[heap->block_count - 1];
  auto at = reinterpret_cast<std::uintptr_t>(p);
  EXPECT_TRUE(at >= b.address && at + 800 <= b.address + b.size);
  recheap::attach(heap);
  delete[] p;
  recheap::attach(nullptr);
  EXPECT_EQ(heap->blocks[heap->block_count - 1].live, 0u);
}

TEST_F(Claimed, WrittenPagesSeeBlockWrites) {
  void* p = take(4096, 3 * 4096);
  auto reset = recheap::written_pages(heap->base, quorl_engine::console::os::recording_area_limit);
  ASSERT_TRUE(reset) << reset.error();
  bytes(p)[4096 + 5] = 1;
  auto pages = recheap::written_pages(heap->base, quorl_engine::console::os::recording_area_limit);
  ASSERT_TRUE(pages) << pages.error();
  EXPECT_EQ(*pages, std::vector<std::uintptr_t>{reinterpret_cast<std::uintptr_t>(p) + 4096});
}

TEST_F(Claimed, KeptBytesDecideTheRelease) {
  recheap::State* s = recheap::global();
  struct Case {
    std::uint64_t elsewhere;
    bool decommitted;
  };
  for (Case c : {Case{20 * MiB, true}, Case{10 * MiB, false}}) {
    if (heap == nullptr) claim();
    auto* big = static_cast<std::uint8_t*>(take(16, 50 * MiB - 64 * 1024));
    ASSERT_NE(big, nullptr);
    big[1000] = 0x44;
    unsigned u = slot();
    // A free slot that kept bytes (not committed: only its counter is read).
    unsigned other = u + 5;
    s->kept[other].store(c.elsewhere);
    finish();
    EXPECT_EQ(s->kept[u].load() == 0, c.decommitted) << c.elsewhere;
    EXPECT_FALSE(s->in_use.load() >> u & 1);
    s->kept[other].store(0);
    if (!c.decommitted) {
      EXPECT_GE(s->kept[u].load(), 50 * MiB);
      claim();
      ASSERT_EQ(slot(), u);
      EXPECT_EQ(big[1000], 0);  // zeroed by the claim
      EXPECT_EQ(s->kept[u].load(), 0u);
    }
  }
}

TEST_F(Claimed, DeferredReleaseWaitsForTheService) {
  recheap::State* s = recheap::global();
  ASSERT_NE(take(16, 80 * MiB), nullptr);
  unsigned u = slot();
  s->deferral.store(true);
  finish();
  EXPECT_TRUE(s->in_use.load() >> u & 1);
  EXPECT_TRUE(s->pending_release.load() >> u & 1);
  recheap::release_pending();
  s->deferral.store(false);
  EXPECT_FALSE(s->in_use.load() >> u & 1);
  EXPECT_EQ(s->pending_release.load(), 0u);
  EXPECT_EQ(s->kept[u].load(), 0u);
}

TEST_F(Claimed, AllSlotsClaimedRunsWithout) {
  recheap::State* s = recheap::global();
  std::uint64_t saved = s->in_use.exchange(~std::uint64_t{0});
  EXPECT_EQ(recheap::claim(input), nullptr);
  EXPECT_EQ(recheap::current(), nullptr);
  s->in_use.store(saved);
}

}  // namespace
