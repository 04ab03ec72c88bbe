#pragma once
// The steps of the start-up sequence that decide something: allocator modes
// from the environment, the launcher's command-line form and its variables,
// the bridge and cloud-save lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl/src/launcher_compat.hpp"
#include "quorl/src/vandrix_saves.hpp"
#include "quorl_core/src/result.hpp"

namespace quorl::startup {

struct AllocModes {
  bool leak = false;
  std::optional<std::uint64_t> guard_threshold;  // present: guard mode on
  std::optional<std::uint64_t> arena_report_size;
  std::optional<std::uint64_t> arena_report_interval;
};

inline constexpr std::uint64_t default_guard_threshold = 4096;

// QUORL_LEAK_ALLOC, QUORL_GUARD_ALLOC, QUORL_BIG_ALLOC, QUORL_ALLOC_SAMPLE.
AllocModes read_alloc_modes();
// Hands the modes to the allocator (absent values keep its defaults).
void apply_alloc_modes(const AllocModes& modes);

// The arguments after the program path; refused when one is not valid UTF-8.
Result<std::vector<std::string>> read_args(int argc, char** argv);

// First argument one of the launcher's own options, or "play" with a later
// "--launcher-compat"; whole arguments only.
bool is_launcher_form(const std::vector<std::string>& args);

// Sets each variable that is unset or empty; a non-empty value the user set
// wins. Failing to set one stops the program.
void apply_launcher_env(const std::vector<std::pair<std::string, std::string>>& pairs);

// What a refused launcher request prints, and what a mapped one prints
// before its command line runs.
std::string launcher_refusal_text(const launcher_compat::LaunchPlan& plan);
std::string launcher_mapped_text(const launcher_compat::LaunchPlan& plan);

// "--engine" directly followed by "legacy" somewhere in two or more arguments.
bool engine_legacy_requested(const std::vector<std::string>& args);

std::string bridge_line(const std::vector<std::string>& notes, bool embedded);
std::string save_sync_line(const vandrix_saves::SaveSyncSummary& summary);

}  // namespace quorl::startup
