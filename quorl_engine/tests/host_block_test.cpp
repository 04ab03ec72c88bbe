#include "quorl_engine/src/host_block.hpp"

#include <gtest/gtest.h>

#include "quorl_os/src/vm.hpp"

namespace {

namespace host = quorl_engine::host;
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

TEST(HostBlock, LandsBelow4GiBAtTheFirstFreeCandidate) {
  auto block = host::reserve_low_block(100000);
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
  auto first = host::reserve_low_block(65536);
  ASSERT_TRUE(first) << first.error();
  auto second = host::reserve_low_block(65536);
  ASSERT_TRUE(second) << second.error();
  EXPECT_GT(second->address, first->address);
  EXPECT_TRUE(is_candidate(second->address));
  expect_lower_candidates_taken(second->address, second->size);
}

TEST(HostBlock, SizeIsRoundedUpTo64KiB) {
  struct Case {
    std::uint64_t size, rounded;
  };
  for (Case c : {Case{1, 65536}, Case{65536, 65536}, Case{65537, 131072}}) {
    auto block = host::reserve_low_block(c.size);
    ASSERT_TRUE(block) << block.error();
    EXPECT_EQ(block->size, c.rounded) << c.size;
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

}  // namespace
