#include "quorl_os/src/vm.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

namespace vm = quorl_os::vm;

TEST(Vm, ReserveCommitDecommit) {
  constexpr std::size_t n = 16 * vm::page_size;
  auto* p = static_cast<unsigned char*>(vm::reserve(n));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(vm::commit(p + vm::page_size, 2 * vm::page_size));
  std::memset(p + vm::page_size, 0xAB, 2 * vm::page_size);
  ASSERT_TRUE(vm::decommit(p + vm::page_size, 2 * vm::page_size));
  ASSERT_TRUE(vm::commit(p + vm::page_size, vm::page_size));
  EXPECT_EQ(p[vm::page_size], 0);  // decommitted pages come back zero
  EXPECT_TRUE(vm::release(p, n));
}

TEST(VmDeathTest, UncommittedAndProtectedPagesFault) {
  auto* p = static_cast<volatile unsigned char*>(vm::reserve(vm::page_size));
  ASSERT_NE(p, nullptr);
  EXPECT_EXIT(p[0] = 1, testing::KilledBySignal(SIGSEGV), "");
  ASSERT_TRUE(vm::commit(const_cast<unsigned char*>(p), vm::page_size));
  p[0] = 1;
  ASSERT_TRUE(vm::protect(const_cast<unsigned char*>(p), vm::page_size, vm::Access::read));
  EXPECT_EQ(p[0], 1);
  EXPECT_EXIT(p[0] = 2, testing::KilledBySignal(SIGSEGV), "");
}

TEST(Vm, PlaceFixedNeverReplacesAMapping) {
  // Find a free low address by mapping anywhere, then freeing it.
  constexpr std::size_t n = 4 * vm::page_size;
  std::uintptr_t want = 0x40000000;  // 1 GiB: below 4 GiB, free in a PIE process
  void* p = vm::place_fixed(want, n, vm::Access::read_write);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p), want);
  EXPECT_EQ(vm::place_fixed(want + vm::page_size, n, vm::Access::read_write), nullptr);
  static_cast<unsigned char*>(p)[n - 1] = 5;  // committed read-write
  EXPECT_TRUE(vm::release(p, n));
}

}  // namespace
