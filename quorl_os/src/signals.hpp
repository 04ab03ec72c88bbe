#pragma once
// Fault signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) handed to one
// process-wide handler that runs on an alternate signal stack, so a thread
// that ran out of stack can still be reported. After the handler returns the
// process ends by the same signal. Faults that the fault dispatcher's clients
// resolve never reach the handler.
#include <cstdint>

namespace quorl_os::signals {

// Bits of the x86-64 page-fault error code.
enum PageFaultBits : std::uint64_t { page_fault_write = 1u << 1, page_fault_fetch = 1u << 4 };

// What the handler learns of one fault, copied out of the signal's
// information and the interrupted context.
struct FaultRecord {
  int signal = 0;
  int code = 0;                  // si_code
  std::uintptr_t address = 0;    // si_addr: the faulting data address
  std::uintptr_t ip = 0;         // interrupted instruction pointer
  std::uintptr_t sp = 0;         // interrupted stack pointer
  std::uintptr_t fp = 0;         // interrupted frame pointer
  std::uint64_t error_bits = 0;  // page-fault error code
  bool page_fault = false;       // the error bits and address come from a page fault
  bool has_context = false;
  const void* context = nullptr;  // the interrupted ucontext_t, valid during the handler only
};

// Runs in signal context: no allocation, no locks, no stdio before it hands
// over to code that accepts the risk.
using FaultHandler = void (*)(const FaultRecord& record);

// Installs `handler` for the fault signals and gives the calling thread an
// alternate signal stack. False when the system refuses.
bool install_fault_handler(FaultHandler handler);

// Gives the calling thread an alternate signal stack (kept until the thread
// ends). Threads that want their stack overflows reported call this once.
bool ensure_alt_stack();

// Restores the default action of `sig`, unblocks it and raises it; when the
// process still lives, ends it with the exit status 128 + sig.
[[noreturn]] void die_by_signal(int sig);

}  // namespace quorl_os::signals
