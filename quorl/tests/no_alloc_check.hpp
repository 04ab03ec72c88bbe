#pragma once
// Catches allocations inside sections marked with alloc::NoAllocScope: a
// heap trace that ends the process at once when one happens. For forked
// children only (it replaces the process's heap trace).

#include <cstdlib>

#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl::test {

inline void install_no_alloc_check() {
  static constexpr alloc::HeapTraceOps ops{[](void*, std::size_t) {
                                             if (alloc::no_alloc_depth() == 0) return;
                                             static constexpr char msg[] =
                                                 "allocation inside a no-allocation section\n";
                                             quorl_os::file::write_stderr({msg, sizeof msg - 1});
                                             std::abort();
                                           },
                                           [](void*) {}};
  alloc::heap_trace.set(&ops);
}

}  // namespace quorl::test
