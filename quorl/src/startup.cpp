#include "quorl/src/startup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "quorl/src/env_switches.hpp"
#include "quorl_core/src/alloc/tracking.hpp"
#include "quorl_core/src/debug_fmt.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl::startup {
namespace {

constexpr std::array<std::string_view, 7> launcher_options = {
    "--iso",
    "--sys-dir",
    "--card-dir",
    "--settings-path",
    "--settings-window",
    "--lobby-status-file",
    "--threaded-renderer",
};

}  // namespace

AllocModes read_alloc_modes() {
  AllocModes m;
  m.leak = env_switches::leak_alloc();
  if (auto guard = env_switches::guard_alloc()) {
    auto n = text::parse_u64(*guard);
    m.guard_threshold = n && *n >= 2 ? *n : default_guard_threshold;
  }
  m.arena_report_size = env_switches::big_alloc();
  m.arena_report_interval = env_switches::alloc_sample();
  return m;
}

void apply_alloc_modes(const AllocModes& m) {
  if (m.leak) alloc::set_leak(true);
  if (m.guard_threshold) alloc::set_guard(true, *m.guard_threshold);
  if (m.arena_report_size) alloc::set_arena_report_size(*m.arena_report_size);
  if (m.arena_report_interval) alloc::set_arena_report_interval(*m.arena_report_interval);
}

Result<std::vector<std::string>> read_args(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!text::valid_utf8(a))
      return err(fmt::format("argument {} is not valid UTF-8: {}", i, quoted(text::lossy_utf8(a))));
    args.emplace_back(a);
  }
  return args;
}

bool is_launcher_form(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  if (std::find(launcher_options.begin(), launcher_options.end(), args[0]) != launcher_options.end()) return true;
  return args[0] == "play" && std::find(args.begin() + 1, args.end(), "--launcher-compat") != args.end();
}

void apply_launcher_env(const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [name, value] : pairs) {
    auto current = env::raw(name.c_str());
    if (current && !current->empty()) continue;
    if (!quorl_os::process::set_env(name, value)) fatal(fmt::format("launcher-compat: cannot set {}", name));
  }
}

std::string launcher_refusal_text(const launcher_compat::LaunchPlan& plan) {
  return fmt::format("launcher-compat: not supported by the Vesk engine yet: {}\n", text::join(plan.unsupported, ", "));
}

std::string launcher_mapped_text(const launcher_compat::LaunchPlan& plan) {
  std::string out;
  for (const auto& note : plan.notes) out += fmt::format("launcher-compat: {}\n", note);
  out += fmt::format("launcher-compat: quorl {}\n", text::join(plan.play_args, " "));
  return out;
}

bool engine_legacy_requested(const std::vector<std::string>& args) {
  if (args.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--engine" && args[i + 1] == "legacy") return true;
  }
  return false;
}

std::string bridge_line(const std::vector<std::string>& notes, bool embedded) {
  return fmt::format("vandrix: stdio bridge on ({}){}\n", embedded ? "player box" : "own window",
                     notes.empty() ? std::string() : ", " + text::join(notes, ", "));
}

std::string save_sync_line(const vandrix_saves::SaveSyncSummary& s) {
  return fmt::format("vandrix: saves: cloud {} down {} up {} same {}\n", s.cloud, debug_list(s.downloaded),
                     debug_list(s.uploaded), s.unchanged);
}

}  // namespace quorl::startup
