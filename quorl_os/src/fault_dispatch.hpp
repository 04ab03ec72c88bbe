#pragma once
// The one place that decides who owns a SIGSEGV/SIGBUS: mechanisms that
// protect memory on purpose (write watch fallback, copy-on-write stores,
// page watches) register their ranges here, and a fault is offered to every
// client whose range holds the address, newest registration first. A fault
// nobody handles goes on to the crash handler (or whatever handler was
// installed before).
#include <signal.h>
#include <cstdint>

namespace quorl_os::fault_dispatch {

// Runs in signal context on the faulting thread: no allocation, no locks.
// True when the fault is resolved and the access may be retried.
using Handler = bool (*)(void* context, std::uintptr_t address, bool is_write);

inline constexpr int max_clients = 64;

// A registered range [begin, end). Unregisters on destruction and waits
// until no handler of it is still running on another thread.
class Registration {
 public:
  Registration() = default;
  Registration(Registration&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  Registration& operator=(Registration&& other) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { reset(); }

  // Empty when the table is full, the range is empty or the dispatcher's
  // signal handler cannot be installed.
  static Registration add(std::uintptr_t begin, std::uintptr_t end, Handler handler, void* context);

  explicit operator bool() const { return slot_ >= 0; }
  void reset();

 private:
  explicit Registration(int slot) : slot_(slot) {}
  int slot_ = -1;
};

// Installs the dispatcher for SIGSEGV and SIGBUS (once; later calls only
// report the first result). Faults it does not resolve go to the handler
// that was installed before it.
bool install();

// Offers a fault to the registered clients; true when one resolved it.
// The crash handler calls this first, so the dispatcher keeps working when
// the crash handler is installed after it.
bool dispatch(int sig, const siginfo_t* info, const void* ucontext);

}  // namespace quorl_os::fault_dispatch
