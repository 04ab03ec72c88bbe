#pragma once
// The parent's half of running a child: used by run() and run_in_child().
#include <sys/types.h>

#include "tests/support/run_process.hpp"

namespace quorl::test::detail {

// Reads the pipes `out_fd` and `err_fd` (-1: not captured) until the child
// closes them, closes them, then waits for `pid` and records how it ended.
Outcome collect(pid_t pid, int out_fd, int err_fd);

// In a freshly forked child: no core file when a test kills it on purpose.
void no_core_files();

}  // namespace quorl::test::detail
