#include "quorl_core/src/panic.hpp"

#include <cstdlib>
#include <memory>
#include <utility>

#include "quorl_core/src/guarded.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/thread.hpp"

namespace quorl {
namespace {

// Empty: the default hook. Lives until exit: panics may come late.
struct HookCell;
Guarded<PanicHook>& cell() { return process_guarded<HookCell, PanicHook>(); }

}  // namespace

PanicHook take_panic_hook() {
  PanicHook h = cell().with([](PanicHook& hook) { return std::exchange(hook, nullptr); });
  if (!h) h = default_panic_hook;
  return h;
}

void set_panic_hook(PanicHook hook) { *cell().lock() = std::move(hook); }

void run_panic_hook(const PanicInfo& info) {
  PanicHook h = cell().with([](const PanicHook& hook) { return hook; });
  if (h) {
    h(info);
  } else {
    default_panic_hook(info);
  }
}

void default_panic_hook(const PanicInfo& info) {
  std::string name = quorl_os::thread::current_name();
  if (name.empty()) name = "<unnamed>";
  std::string text =
      fmt::format("thread '{}' panicked at {}:{}:{}:\n{}\n", name, info.location.file, info.location.line,
                  info.location.column, info.message ? std::string_view(*info.message) : "Box<dyn Any>");
  quorl_os::file::write_stderr(text);
}

void panic(std::string message, std::source_location where) {
  PanicLocation loc{where.file_name(), static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column())};
  PanicInfo info{loc, &message};
  run_panic_hook(info);
  throw Panic(std::move(message), loc);
}

void fatal(std::string_view message) noexcept {
  quorl_os::file::write_stderr("quorl: fatal: ");
  quorl_os::file::write_stderr(message);
  quorl_os::file::write_stderr("\n");
  std::abort();
}

void install_terminate_handler() {
  std::set_terminate([] {
    if (auto ex = std::current_exception()) {
      try {
        std::rethrow_exception(ex);
      } catch (const Panic&) {
        // Its hook already ran when it was raised.
      } catch (const std::exception& e) {
        std::string text = e.what();
        PanicInfo info{PanicLocation{}, &text};
        run_panic_hook(info);
      } catch (...) {
        PanicInfo info{PanicLocation{}, nullptr};
        run_panic_hook(info);
      }
    }
    std::abort();
  });
}

}  // namespace quorl
