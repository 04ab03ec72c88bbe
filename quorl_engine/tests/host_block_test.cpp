#include "quorl_engine/src/host/block.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_os/src/vm.hpp"
#include "tests/support/child.hpp"

namespace {

namespace host = quorl_engine::host;
namespace memwatch = quorl_engine::snapshot::memwatch;
namespace vm = quorl_os::vm;

bool is_candidate(std::uintptr_t at) {
  return at >= host::low_block_first && (at - host::low_block_first) % host::low_block_step == 0;
}

// Every candidate below `at` is taken for a block of `size` bytes.
void expect_lower_candidates_taken(std::uintptr_t at, std::uint64_t size) {
  for (std::uintptr_t c = host::low_block_first; c < at; c += host::low_block_step) {
    void* placed = vm::place_fixed(c, size, vm::Access::read_write);
    EXPECT_EQ(placed, nullptr) << std::hex << c << " was free";
    if (placed) vm::release(placed, size);
  }
}

// A block placed by a test, given back (watch and mapping) when it goes: the
// write watch holds only a few ranges per process.
struct Placed {
  quorl::Result<host::LowBlock> block;
  explicit Placed(std::uint64_t size) : block(host::reserve_low_block(size)) {}
  ~Placed() {
    if (!block) return;
    host::retire_low_block(block->address);
    vm::release(reinterpret_cast<void*>(block->address), block->size);
  }
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;
};

// Pages of [at, at + bytes) written since the last query, or nullopt when
// the span is not watched.
std::optional<std::vector<std::uintptr_t>> written(std::uintptr_t at, std::uint64_t bytes) {
  std::vector<std::uintptr_t> pages;
  if (!memwatch::get_and_reset(at, bytes, pages)) return std::nullopt;
  return pages;
}

TEST(HostBlock, LandsBelow4GiBAtTheFirstFreeCandidate) {
  Placed placed(100000);
  auto& block = placed.block;
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(block->size, 131072u);
  EXPECT_TRUE(is_candidate(block->address)) << std::hex << block->address;
  EXPECT_LE(block->address + block->size, host::low_limit);
  expect_lower_candidates_taken(block->address, block->size);
  // Committed read-write.
  auto* bytes = reinterpret_cast<volatile unsigned char*>(block->address);
  bytes[0] = 1;
  bytes[block->size - 1] = 2;
  EXPECT_EQ(bytes[0] + bytes[block->size - 1], 3);
}

TEST(HostBlock, ATakenCandidateIsSkipped) {
  Placed first(65536);
  ASSERT_TRUE(first.block) << first.block.error();
  Placed second(65536);
  ASSERT_TRUE(second.block) << second.block.error();
  EXPECT_GT(second.block->address, first.block->address);
  EXPECT_TRUE(is_candidate(second.block->address));
  expect_lower_candidates_taken(second.block->address, second.block->size);
}

TEST(HostBlock, SizeIsRoundedUpTo64KiB) {
  struct Case {
    std::uint64_t size, rounded;
  };
  for (Case c : {Case{1, 65536}, Case{65536, 65536}, Case{65537, 131072}}) {
    Placed placed(c.size);
    ASSERT_TRUE(placed.block) << placed.block.error();
    EXPECT_EQ(placed.block->size, c.rounded) << c.size;
  }
}

TEST(HostBlock, ABlockThatFitsNowhereIsAnError) {
  struct Case {
    std::uint64_t size;
    const char* text;
  };
  for (Case c : {Case{0x7F000001, "no 0x7f010000-byte block below 4 GiB"},
                 Case{0x200000000, "no 0x200000000-byte block below 4 GiB"}}) {
    auto block = host::reserve_low_block(c.size);
    ASSERT_FALSE(block);
    EXPECT_EQ(block.error(), c.text);
  }
}

TEST(HostBlock, ThePlacedBlockIsWatchedUntilRetired) {
  Placed placed(3 * 65536);
  ASSERT_TRUE(placed.block) << placed.block.error();
  const std::uintptr_t at = placed.block->address;
  const std::uint64_t size = placed.block->size;
  EXPECT_EQ(written(at, size), std::vector<std::uintptr_t>{});  // placed clean
  reinterpret_cast<volatile unsigned char*>(at)[5 * 4096 + 9] = 1;
  EXPECT_EQ(written(at, size), (std::vector<std::uintptr_t>{at + 5 * 4096}));

  // Retired: no longer watched, still reserved and writable.
  host::retire_low_block(at);
  EXPECT_FALSE(written(at, size));
  EXPECT_EQ(vm::place_fixed(at, size, vm::Access::read_write), nullptr);
  reinterpret_cast<volatile unsigned char*>(at)[7 * 4096] = 2;
  // Its watched range is free for the next block.
  Placed next(65536);
  ASSERT_TRUE(next.block) << next.block.error();
  EXPECT_TRUE(written(next.block->address, next.block->size));
}

TEST(HostBlock, ABlockWhoseWatchCannotStartIsGivenBack) {
  // Fills the watch table, so runs in a child.
  EXPECT_CHILD_PASSES([] {
    std::vector<void*> fillers;
    for (;;) {
      void* p = vm::map(4096);
      ASSERT_NE(p, nullptr);
      if (!memwatch::watch_range(reinterpret_cast<std::uintptr_t>(p), 4096)) {
        vm::release(p, 4096);
        break;
      }
      fillers.push_back(p);
      ASSERT_LT(fillers.size(), 1000u) << "the watch table never fills";
    }
    // The first free candidate, as the placement will find it.
    std::uintptr_t first_free = host::low_block_first;
    void* probe = nullptr;
    while (!(probe = vm::place_fixed(first_free, 65536, vm::Access::read_write))) first_free += host::low_block_step;
    vm::release(probe, 65536);

    auto block = host::reserve_low_block(65536);
    ASSERT_FALSE(block);
    EXPECT_EQ(block.error(), fmt::format("no write watch for the 0x10000-byte block at {:#x}", first_free));
    void* again = vm::place_fixed(first_free, 65536, vm::Access::read_write);
    EXPECT_NE(again, nullptr) << "the block was kept";
    if (again) vm::release(again, 65536);

    // With a watched range free again, the placement succeeds.
    memwatch::unwatch_range(reinterpret_cast<std::uintptr_t>(fillers.back()));
    Placed placed(65536);
    ASSERT_TRUE(placed.block) << placed.block.error();
    EXPECT_TRUE(written(placed.block->address, placed.block->size));
  });
}

}  // namespace
