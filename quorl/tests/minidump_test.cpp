#include "quorl/src/crash/minidump.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "quorl/src/crash/dump_read.hpp"
#include "quorl/tests/no_alloc_check.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/time.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// A dump of a process with a second thread: both threads with registers and
// stack, the executable among the modules, and nothing allocated on the way.
TEST(Minidump, WritesThreadsAndModulesWithoutAllocating) {
  quorl::test::TempDir dir;
  auto path = (dir.path / "t.dmp").string();
  EXPECT_CHILD_PASSES([&] {
    quorl::test::install_no_alloc_check();
    std::thread([] { quorl_os::time::sleep_ns(5'000'000'000); }).detach();
    quorl_os::time::sleep_ns(20'000'000);
    EXPECT_TRUE(quorl::crash::write_dump_file(path.c_str()));
  });
  auto text = quorl::crash::dump::describe(quorl::test::read_file(path));
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find(" (dumping)\n"), std::string::npos) << *text;
  std::size_t threads = 0, stacks = 0;
  for (std::size_t p = text->find("\nthread "); p != std::string::npos; p = text->find("\nthread ", p + 1)) ++threads;
  for (std::size_t p = text->find("  stack: "); p != std::string::npos; p = text->find("  stack: ", p + 1)) ++stacks;
  EXPECT_EQ(threads, 2u) << *text;
  EXPECT_EQ(stacks, 2u) << *text;
  EXPECT_NE(text->find("quorl_app_tests\n"), std::string::npos) << *text;
}

TEST(Minidump, ReaderRefusesDamagedDumps) {
  quorl::test::TempDir dir;
  auto path = (dir.path / "t.dmp").string();
  EXPECT_CHILD_PASSES([&] { EXPECT_TRUE(quorl::crash::write_dump_file(path.c_str())); });
  std::string good = quorl::test::read_file(path);
  ASSERT_TRUE(quorl::crash::dump::describe(good));
  struct Case {
    std::string bytes, error;
  } cases[] = {
      {"not a dump at all, but long enough", "not a quorl minidump"},
      {good.substr(0, good.size() - 16), "the dump ends inside a record head at " + std::to_string(good.size() - 16)},
      {good.substr(0, 32 + 16 + 8), "record of kind 2 at 32 runs past the end"},
  };
  for (const auto& c : cases) {
    auto r = quorl::crash::dump::describe(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
