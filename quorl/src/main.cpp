#include "quorl/src/main.hpp"

#include <fmt/format.h>

#include <cstring>
#include <optional>

#include "quorl/src/arena_misuse.hpp"
#include "quorl/src/codes.hpp"
#include "quorl/src/crash/crash.hpp"
#include "quorl/src/dispatch.hpp"
#include "quorl/src/env_switches.hpp"
#include "quorl/src/frameprof.hpp"
#include "quorl/src/hang/hang_dump.hpp"
#include "quorl/src/heap_sample.hpp"
#include "quorl/src/imported.hpp"
#include "quorl/src/launcher_compat.hpp"
#include "quorl/src/prof/sampler.hpp"
#include "quorl/src/startup.hpp"
#include "quorl/src/vandrix.hpp"
#include "quorl/src/vandrix_saves.hpp"
#include "quorl_core/src/alloc/tracking.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/snapshot/snapmask.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/thread.hpp"

namespace quorl {
namespace {

int write_snapmask() {
  auto exe = quorl_os::process::executable_path();
  auto spans = exe ? quorl_engine::snapshot::snapmask::write_snapmask(*exe)
                   : Result<std::uint64_t>(err("cannot find the running executable"));
  if (!spans) {
    fmt::print(stderr, "snapmask: {}\n", spans.error());
    return 1;
  }
  fmt::print("snapmask: {} game spans written\n", *spans);
  return 0;
}

// What main keeps between the launcher form's mapping and the dispatch.
struct LauncherState {
  enum { none, refuse, mapped } kind = none;
  launcher_compat::LaunchPlan plan;
};

int run(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--write-snapmask") == 0) return write_snapmask();

  std::optional<std::vector<std::string>> bridge_notes = vandrix::init_from_env();
  if (auto saves = vandrix_saves::sync_at_start()) fmt::print(stderr, "{}", startup::save_sync_line(*saves));
  alloc::system_heap_counter();
  adventure::init();
  boss::init_hooks();
  alloc::misuse_hook.set(&arena_misuse_report);

  startup::apply_alloc_modes(startup::read_alloc_modes());
  heap_sample_init();
  std::optional<prof::Sampler> sampler;
  if (auto path = env_switches::sample()) sampler = prof::start_sampler(std::move(*path));

  auto read = startup::read_args(argc, argv);
  if (!read) {
    fmt::print(stderr, "quorl: {}\n", read.error());
    return 2;
  }
  std::vector<std::string> args = std::move(*read);
  if (auto codes = codes::from_args_or_env(args)) {
    if (!*codes) {
      fmt::print(stderr, "quorl: {}\n", codes->error());
      return 2;
    }
    fmt::print(stderr, "jx: gameplay codes: {}\n", **codes);
  }

  LauncherState launcher;
  if (startup::is_launcher_form(args)) {
    std::string cwd = quorl_os::process::current_dir().value_or(".");
    launcher.plan = launcher_compat::launcher_compat_main(args, cwd);
    startup::apply_launcher_env(launcher.plan.env);
    launcher.kind = launcher.plan.unsupported.empty() ? LauncherState::mapped : LauncherState::refuse;
  }

  crash::install_crash_handlers();
  hang::start_hang_dump();

  if (bridge_notes) fmt::print(stderr, "{}", startup::bridge_line(*bridge_notes, vandrix::is_embedded()));

  if (launcher.kind == LauncherState::refuse) {
    fmt::print(stderr, "{}", startup::launcher_refusal_text(launcher.plan));
    return 3;
  }
  if (launcher.kind == LauncherState::mapped) {
    fmt::print(stderr, "{}", startup::launcher_mapped_text(launcher.plan));
    args = std::move(launcher.plan.play_args);
  }

  if (startup::engine_legacy_requested(args)) {
    fmt::print(stderr,
               "quorl: --engine legacy was removed with the vs_match model (consolidation step 19); the engine is "
               "the only game loop\n");
    return 2;
  }

  int code = dispatch::dispatch(args);

  args.clear();
  if (sampler) prof::sampler_finish(std::move(*sampler));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  quorl_os::thread::register_main();
  try {
    return run(argc, argv);
  } catch (const Panic&) {
    // The panic hook has already printed and reported it.
    return 101;
  }
}

int run_main_and_finish(int argc, char** argv) {
  int code = main(argc, argv);
  frameprof::final_flush();
  vandrix_saves::push_at_exit();
  return code;
}

}  // namespace quorl
