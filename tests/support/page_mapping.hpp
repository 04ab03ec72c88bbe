#pragma once
// Whole pages of private read-write memory for tests that protect memory and
// handle the faults; the thread gets an alternate signal stack for them.
#include <cstddef>
#include <cstdint>

#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl::test {

struct PageMapping {
  std::size_t bytes;
  unsigned char* p;
  explicit PageMapping(std::size_t pages)
      : bytes(pages * quorl_os::vm::page_size), p(static_cast<unsigned char*>(quorl_os::vm::map(bytes))) {
    quorl_os::signals::ensure_alt_stack();
  }
  ~PageMapping() { quorl_os::vm::release(p, bytes); }
  PageMapping(const PageMapping&) = delete;
  PageMapping& operator=(const PageMapping&) = delete;
  std::uintptr_t at() const { return reinterpret_cast<std::uintptr_t>(p); }
};

}  // namespace quorl::test
