#include "quorl_core/src/link/missing.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/panic.hpp"

namespace quorl::link {
namespace {

// The subsystems noted so far.
struct NotBuiltLog : StubLog {};

}  // namespace

std::string missing_text(Missing missing, std::string_view name) {
  std::string_view extra = missing.extra ? missing.extra : "?";
  switch (missing.form) {
    case MissingForm::not_ported: return fmt::format("TODO: {} is not ported", name);
    case MissingForm::not_ported_short: return fmt::format("TODO: {} not ported", name);
    case MissingForm::not_ported_ext: return fmt::format("TODO: {} is not ported ({} ext)", name, extra);
    case MissingForm::todo_stub: return fmt::format("TODO stub: {}", name);
    case MissingForm::todo_tagged: return fmt::format("TODO({}) {}", extra, name);
    case MissingForm::todo_tagged_colon: return fmt::format("TODO({}): {} is not ported", extra, name);
    case MissingForm::binding: return fmt::format("TODO binding: {}", name);
    case MissingForm::install_hook:
      return fmt::format("{} is not ported; install its hook (quorl_fighter::hooks)", name);
    case MissingForm::port: return fmt::format("not yet implemented: TODO(port) {} ({})", name, extra);
    case MissingForm::installed_by_link: return fmt::format("not yet implemented: {}: installed by quorl_link", name);
    case MissingForm::cross_tu: return fmt::format("TODO cross-TU: {}", name);
    case MissingForm::not_built: return fmt::format("engine: {} not built yet", extra);
  }
  return fmt::format("TODO: {} is not ported", name);
}

void stop(std::string text, std::source_location where) { quorl::panic(std::move(text), where); }

void note_not_built(std::string_view what) {
  // The list is the process's, never the game arena's.
  quorl::alloc::routing::SuspendScope outside_arena;
  if (!quorl::alloc::routing::process_object<NotBuiltLog>().first_time(what)) return;
  fmt::print(stderr, "engine: {} not built yet\n", what);
}

void on_missing(Missing missing, const char* name, bool has_zero, std::source_location where) {
  if (has_zero && missing.form == MissingForm::not_built) {
    note_not_built(missing.extra ? missing.extra : name);
    return;
  }
  std::string text = missing_text(missing, name);
  if (has_zero && may_tolerate(missing.form) && lenient()) {
    log_stub_once(text);
    return;
  }
  stop(std::move(text), where);
}

void stop_port(const char* name, const char* origin, std::source_location where) {
  stop(missing_text(port(origin), name), where);
}

void stop_installed_by_link(const char* name, std::source_location where) {
  stop(missing_text(installed_by_link(), name), where);
}

}  // namespace quorl::link
