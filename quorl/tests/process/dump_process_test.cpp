// `quorl crash-test` with QUORL_CRASH_COPY leaves a minidump beside the copy
// that the reader opens and prints.
#include <gtest/gtest.h>
#include <signal.h>

#include "quorl/src/crash/dump_read.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

struct Case {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<std::string> dump_parts;
  std::string err_part;
};

TEST(DumpProcess, EachModeLeavesAReadableDump) {
  const Case cases[] = {
      {{"crash-test", "fault"},
       {},
       {"fault: thread ", "exception code 0xC0000005, data address 0x8\n", "access violation (read of 0x8)\n",
        " (dumping) (faulting)\n", "  rip: quorl.exe+0x"},
       ""},
      {{"crash-test", "fault"},
       {"QUORL_CRASH_TEST_ARENA=1"},
       {"access violation (read of 0x8)\n", " (faulting)\n"},
       "quorl: crash-test: arena free lists corrupted, game scope on\n"},
      {{"crash-test", "panic"}, {}, {" (dumping)\n"}, ""},
      {{"crash-test", "abort"}, {}, {"exception code 0xC0000409", "fast-fail (abort / stack buffer overrun)\n"}, ""},
  };
  for (const auto& c : cases) {
    quorl::test::TempDir d;
    std::vector<std::string> env = {"HOME=" + d.path.string(), "PATH=/usr/bin:/bin",
                                    "QUORL_CRASH_COPY=" + (d.path / "last").string()};
    env.insert(env.end(), c.env.begin(), c.env.end());
    auto o = quorl::test::run(QUORL_EXE, c.args, env, d.path);
    EXPECT_NE(o.err.find(c.err_part), std::string::npos) << o.err;
    auto text = quorl::crash::dump::describe(quorl::test::read_file(d.path / "last.dmp"));
    ASSERT_TRUE(text) << c.args[1] << ": " << text.error() << "\n" << o.err;
    for (const auto& part : c.dump_parts) EXPECT_NE(text->find(part), std::string::npos) << part << "\n" << *text;
    EXPECT_NE(text->find("/quorl\n"), std::string::npos) << *text;
  }
}

}  // namespace
