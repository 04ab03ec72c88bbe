#pragma once
// Facts about the running process.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl_os::process {

// Absolute path of the running executable.
std::optional<std::string> executable_path();

int pid();

// Load address of the executable image (addresses in reports are printed
// relative to it).
std::uintptr_t image_base();

// The environment in the order the system lists it, as raw bytes.
std::vector<std::pair<std::string, std::string>> environment();

// Sets a variable (overwriting). False when the system refuses.
bool set_env(const std::string& name, const std::string& value);

// The flag rule of environment switches: blanks trimmed, case ignored;
// empty, "0", "off" and "false" are off, anything else on.
bool flag_rule(std::string_view value);

// Text of a system error number ("No such file or directory").
std::string error_text(int errnum);

// Page faults the process has taken (minor and major), or none when the
// system does not say.
std::optional<std::uint64_t> page_faults();

// The working directory, when it can be had.
std::optional<std::string> current_dir();

}  // namespace quorl_os::process
