#pragma once
// The subcommand table: the first argument picks a runner, which gets the
// argument list in the form its row names.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::dispatch {

// `command` is the command word the runner serves (for the rebuilt form, the
// rebuilt list's word), so runners shared by several rows can name it.
using SubcommandRunner = int (*)(std::string_view command, std::vector<std::string> args);

enum class ArgForm {
  none,      // no arguments
  all,       // the whole list, command word first
  rest,      // the list without the command word
  spectate,  // rebuilt as "play", "--spectate" and the rest
  mode,      // one text: the second argument, or "panic"
};

struct Subcommand {
  std::string_view word;
  SubcommandRunner run;
  ArgForm args;
};

inline constexpr std::uint64_t self_test_value = 0xc21d92265d7e4f3a;

std::span<const Subcommand> subcommands();
const Subcommand* find(std::string_view word);

// The list the row's runner gets.
std::vector<std::string> runner_args(const Subcommand& row, const std::vector<std::string>& args);

// Runs the subcommand named by the first argument (none: the banner); an
// unknown word gets the unknown-command text and exit code 2.
int dispatch(const std::vector<std::string>& args);

// The runner of every subcommand whose code is not in this build yet.
int not_built_yet(std::string_view command, std::vector<std::string> args);

int print_banner();

}  // namespace quorl::dispatch
