#pragma once
// The vandrix launcher's own command-line form, translated into an ordinary
// command line plus environment values: its settings file, the mod disc
// check and the Plovit Direct arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorl::launcher_compat {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct LaunchPlan {
  std::vector<std::string> play_args;    // the command line to dispatch, command word first
  Pairs env;                             // names unique, in order
  std::vector<std::string> notes;        // printed with "launcher-compat: "
  std::vector<std::string> unsupported;  // any entry refuses the whole run
};

// `args`: the program's arguments after its name; `cwd`: the current folder.
LaunchPlan launcher_compat_main(const std::vector<std::string>& args, const std::string& cwd);

// Removes every pair named `name` and appends (name, value).
void set_env(Pairs& list, std::string_view name, std::string_view value);

// --- the settings file
std::vector<std::pair<std::string, std::string>> settings_pairs(std::string_view text);
struct SettingsEnv {
  Pairs env;
  std::vector<std::string> log;
};
SettingsEnv port_settings_env(const std::vector<std::pair<std::string, std::string>>& pairs);
bool settings_flag(std::string_view value);
// The cap ("off" or a whole number), or the refusal reason.
struct FpsCap {
  std::optional<std::string> cap;
  std::string reason;
};
FpsCap fps_cap(std::string_view text);

// --- the mod disc check
std::optional<std::string> read_at(const std::string& path, std::uint64_t offset, std::uint64_t length);
std::uint64_t pvx_section_end(std::string_view header, int i);
std::optional<std::string> disc_game_code(const std::string& path);
// Inserts the disc pair into `plan.play_args` or adds the unsupported entry.
void decide_disc(LaunchPlan& plan, const std::optional<std::string>& retail, const std::optional<std::string>& mod);

// --- Plovit Direct
bool valid_direct_code(std::string_view code);
std::string masked_code(std::string_view code);
inline constexpr std::string_view default_queue_endpoint = "wss://plovit.invalid/v1/queue";
struct DirectArgs {
  std::vector<std::string> args;
  std::string log;
  std::string refusal;  // not empty: refused
};
DirectArgs lobby_direct_args(std::string_view code, std::uint32_t character, const std::optional<std::string>& login);

}  // namespace quorl::launcher_compat
