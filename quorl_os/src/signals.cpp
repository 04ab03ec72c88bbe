#include "quorl_os/src/signals.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>

#include "quorl_os/src/fault_dispatch.hpp"

namespace quorl_os::signals {
namespace {

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The report writer runs on this stack after an overflow: symbolising and
// formatting need far more than the usual few pages.
constexpr std::size_t alt_stack_size = 1u << 20;
constexpr std::size_t guard_size = 4096;

constinit std::atomic<FaultHandler> installed_handler{nullptr};

struct AltStack {
  void* mapping = nullptr;
  ~AltStack() {
    if (!mapping) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mapping, alt_stack_size + guard_size);
  }
};
thread_local AltStack thread_alt_stack;

bool is_page_fault(int sig, int code) {
  if (sig == SIGSEGV) return code == SEGV_MAPERR || code == SEGV_ACCERR || code == SEGV_PKUERR;
  if (sig == SIGBUS) return code == BUS_ADRERR;
  return false;
}

FaultRecord make_record(int sig, const siginfo_t* info, const void* context) {
  FaultRecord r;
  r.signal = sig;
  if (info) {
    r.code = info->si_code;
    // Signals sent by a process (kill, raise, abort) carry no address.
    if (r.code > 0) r.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  }
#if defined(__x86_64__)
  if (context) {
    const auto& regs = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    r.ip = static_cast<std::uintptr_t>(regs[REG_RIP]);
    r.sp = static_cast<std::uintptr_t>(regs[REG_RSP]);
    r.fp = static_cast<std::uintptr_t>(regs[REG_RBP]);
    r.error_bits = static_cast<std::uint64_t>(regs[REG_ERR]);
    r.has_context = true;
    r.context = context;
  }
#endif
  r.page_fault = info && r.has_context && is_page_fault(sig, r.code);
  if (!r.page_fault) r.error_bits = 0;
  return r;
}

void on_fault_signal(int sig, siginfo_t* info, void* context) {
  // Faults on ranges protected on purpose are resolved there and resumed.
  if (fault_dispatch::dispatch(sig, info, context)) return;
  if (FaultHandler h = installed_handler.load(std::memory_order_acquire)) h(make_record(sig, info, context));
  die_by_signal(sig);
}

}  // namespace

bool ensure_alt_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
  void* mapping =
      ::mmap(nullptr, alt_stack_size + guard_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  // The lowest page stays inaccessible so an overflow of the handler itself
  // faults instead of running into other memory.
  ::mprotect(mapping, guard_size, PROT_NONE);
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(mapping) + guard_size;
  ss.ss_size = alt_stack_size;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(mapping, alt_stack_size + guard_size);
    return false;
  }
  thread_alt_stack.mapping = mapping;
  return true;
}

bool install_fault_handler(FaultHandler handler) {
  installed_handler.store(handler, std::memory_order_release);
  bool ok = ensure_alt_stack();
  struct sigaction sa {};
  sa.sa_sigaction = on_fault_signal;
  // NODEFER: a fault inside the handler enters it again, which is how a
  // second fault is recognised and stopped.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : fault_signals) {
    if (::sigaction(sig, &sa, nullptr) != 0) ok = false;
  }
  return ok;
}

void die_by_signal(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace quorl_os::signals
