#pragma once
// The vandrix launcher bridge as the start-up and crash code see it. The
// bridge itself (the line protocol over standard input and output) is not
// built yet: init_from_env answers "bridge off".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::vandrix {

// Resolves the working folders and the launcher bridge from the environment;
// notes of what the bridge adjusted, absent when the bridge is off.
std::optional<std::vector<std::string>> init_from_env();

// True once the bridge has been set up for this process.
bool bridge_active();

// True when the game window is embedded in the launcher's player box.
bool is_embedded();

// The launcher's data folder, when the bridge supplied one.
std::optional<std::string> data_dir();

// The launcher-facing crash line: "crash: " and the fault text cut before its
// first line break or ";", trailing blanks removed, at most 160 characters;
// "fatal error" when nothing is left or it names a path.
std::string crash_notice(std::string_view fault);

}  // namespace quorl::vandrix
