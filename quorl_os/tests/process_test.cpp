#include "quorl_os/src/process.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <optional>

namespace {

TEST(Process, TouchingFreshPagesCountsPageFaults) {
  constexpr std::size_t pages = 64;
  std::optional<std::uint64_t> before = quorl_os::process::page_faults();
  ASSERT_TRUE(before.has_value());
  void* m = ::mmap(nullptr, pages * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* bytes = static_cast<volatile std::uint8_t*>(m);
  for (std::size_t i = 0; i < pages; ++i) bytes[i * 4096] = 1;
  EXPECT_GE(quorl_os::process::page_faults().value_or(0) - *before, pages);
  ::munmap(m, pages * 4096);
}

}  // namespace
