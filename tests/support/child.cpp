#include "tests/support/child.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "tests/support/collect.hpp"

namespace quorl::test {

namespace {

int failed_parts() {
  const testing::TestResult* r = testing::UnitTest::GetInstance()->current_test_info()->result();
  int n = 0;
  for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
  return n;
}

}  // namespace

Outcome run_in_child(const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  std::fflush(nullptr);  // or the child would write the parent's buffered output again
  pid_t pid = ::fork();
  if (pid == 0) {
    detail::no_core_files();
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    int failed_before = failed_parts();
    // An exception must end the child here: left to googletest, the forked
    // child would go on running the rest of the test list.
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: uncaught exception: %s\n", e.what());
      std::fflush(nullptr);
      ::_exit(1);
    } catch (...) {
      std::fprintf(stderr, "child: uncaught exception\n");
      std::fflush(nullptr);
      ::_exit(1);
    }
    std::fflush(nullptr);
    ::_exit(failed_parts() > failed_before ? 1 : 0);
  }
  int fork_errno = errno;
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    throw std::system_error(fork_errno, std::generic_category(), "fork");
  }
  return detail::collect(pid, -1, fds[0]);
}

}  // namespace quorl::test
