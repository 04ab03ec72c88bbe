#pragma once
// Panics: a broken invariant or an unported call. panic() runs the panic
// hooks (the crash report among them) and throws quorl::Panic; threads and
// main catch it where their feature says. fatal() is for code that must not
// unwind (the allocator, fault handlers, noexcept entry shims).
#include <fmt/format.h>

#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace quorl {

struct PanicLocation {
  const char* file = "<unknown>";
  unsigned line = 0;
  unsigned column = 0;
};

struct PanicInfo {
  PanicLocation location;
  // The panic's text; null when the payload was not a text (an uncaught
  // foreign exception, for example).
  const std::string* message = nullptr;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Takes the installed hook out (the default hook when none was installed);
// a new hook usually keeps it and calls it first.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// Runs the installed hook. panic() calls it; the terminate handler calls it
// for exceptions that escape a thread.
void run_panic_hook(const PanicInfo& info);

// The default hook: "thread '<name>' panicked at <file>:<line>:<column>:"
// and the message on standard error.
void default_panic_hook(const PanicInfo& info);

class Panic : public std::exception {
 public:
  Panic(std::string message, PanicLocation location) : message_(std::move(message)), location_(location) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const PanicLocation& location() const { return location_; }

 private:
  std::string message_;
  PanicLocation location_;
};

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

// panicf("bad {} at {:#x}", name, addr): the location is the caller's.
template <class... Args>
struct panicf {
  [[noreturn]] panicf(fmt::format_string<Args...> f, Args&&... args,
                      std::source_location where = std::source_location::current()) {
    panic(fmt::format(f, std::forward<Args>(args)...), where);
  }
};
template <class... Args>
panicf(fmt::format_string<Args...>, Args&&...) -> panicf<Args...>;

// Stops the process without unwinding: writes "quorl: fatal: <message>" to
// standard error and aborts (the crash handlers see the abort).
[[noreturn]] void fatal(std::string_view message) noexcept;

// Makes exceptions that escape a thread run the panic hook before the
// process ends (std::terminate). Installed once at start-up.
void install_terminate_handler();

}  // namespace quorl
