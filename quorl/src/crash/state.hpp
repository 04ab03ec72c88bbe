#pragma once
// Process-wide state of the crash module, shared by the report writer and
// the fault path. Everything here is set once and lives until exit; the
// fault path reads it without locks.
#include <atomic>
#include <cstdint>
#include <string>

#include "quorl/src/crash/report_text.hpp"

namespace quorl::crash {

// A text recorded once (the first set wins) and read lock-free afterwards.
class OnceText {
 public:
  constexpr OnceText() = default;
  // False when a value was already recorded.
  bool set(std::string value);
  const std::string* get() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<const std::string*> value_{nullptr};
};

struct State {
  std::atomic<bool> report_started{false};
  OnceText log_path;
  OnceText disc_path;
  OnceText minidump_path;
  std::atomic<std::uint64_t> stack_hits{default_stack_hits};
  std::atomic<std::uintptr_t> module_base{0};
  std::atomic<bool> refault{false};
  // The raw-stage file: its name (NUL-terminated once known), and the open
  // descriptor, taken by whoever closes it.
  ReportName raw_name;
  std::atomic<bool> raw_name_known{false};
  std::atomic<int> raw_fd{-1};
};

State& state();

// A deliberate read of an invalid address, for the crash test.
std::uint32_t read_u32_at(std::uintptr_t address);

// Called by install_crash_handlers: routes the fault signals to the filter.
void install_fault_filter();

}  // namespace quorl::crash
