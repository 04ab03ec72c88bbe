#pragma once
// The build's identity: the package version and the free-form version text
// that the release process puts into "version.txt" beside the executable.
#include <optional>
#include <string>
#include <string_view>

namespace quorl::version {

inline constexpr std::string_view core_version = "0.1.0";

// The whole text of "version.txt" in the executable's folder; absent when it
// cannot be read or is not valid UTF-8.
std::optional<std::string> version_file_text(std::string_view exe_path);

// The text up to its first line feed (a carriage return right before it
// dropped); absent for an empty text.
std::optional<std::string> first_line(std::string text);

std::string_view development_build_text();

// The version text of the running build.
std::string version_text();

// The version subcommand: "quorl (vesk) 0.1.0 <version text>" on standard
// output; exit code 0.
int run_version();

}  // namespace quorl::version
