#pragma once
// Runs a program the way the process tests need it: a chosen working folder,
// exactly the environment given, standard input from /dev/null, no core
// files, and both output streams captured.
#include <filesystem>
#include <string>
#include <vector>

namespace quorl::test {

using Args = std::vector<std::string>;
using Env = std::vector<std::string>;  // "NAME=value"

struct Outcome {
  int pid = 0;
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  std::string out, err;
};

// Runs `exe` with `args` (argv[0] is `exe`) and nothing but `env` in its
// environment, in the folder `cwd`, and waits for it. Standard output and
// error are read as they come, so a child that fills one pipe never stalls.
// Exit code 126: the folder could not be entered; 127: `exe` did not start.
// Throws when the pipes or the child cannot be made.
Outcome run(const std::string& exe, const Args& args, const Env& env, const std::filesystem::path& cwd);

}  // namespace quorl::test
