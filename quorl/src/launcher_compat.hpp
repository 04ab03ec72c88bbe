#pragma once
// The vandrix launcher's own command-line form, translated into an ordinary
// command line plus environment values.
#include <string>
#include <utility>
#include <vector>

namespace quorl::launcher_compat {

struct LaunchPlan {
  std::vector<std::string> play_args;                    // the command line to dispatch, command word first
  std::vector<std::pair<std::string, std::string>> env;  // names unique, in order
  std::vector<std::string> notes;                        // printed with "launcher-compat: "
  std::vector<std::string> unsupported;                  // any entry refuses the whole run
};

// `args`: the program's arguments after its name; `cwd`: the current folder.
// The translation is not built yet: every launcher command line is refused.
LaunchPlan launcher_compat_main(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quorl::launcher_compat
