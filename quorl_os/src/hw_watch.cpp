#include "quorl_os/src/hw_watch.hpp"

#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "quorl_os/src/signals.hpp"

#ifndef TRAP_PERF
#define TRAP_PERF 6
#endif

namespace quorl_os::hw_watch {
namespace {

constinit std::atomic<HitHandler> hit_handler{nullptr};
constinit struct sigaction previous = {};

// The calling thread's breakpoint events, one per slot (-1: none).
struct ThreadWatches {
  int fd[slots] = {-1, -1, -1, -1};
  ~ThreadWatches() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
};
thread_local ThreadWatches watches;

void chain(int sig, siginfo_t* info, void* ucontext) {
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) {
      previous.sa_sigaction(sig, info, ucontext);
      return;
    }
  } else if (previous.sa_handler == SIG_IGN) {
    return;
  } else if (previous.sa_handler != SIG_DFL) {
    previous.sa_handler(sig);
    return;
  }
  signals::die_by_signal(sig);
}

void on_trap(int sig, siginfo_t* info, void* ucontext) {
  HitHandler handler = hit_handler.load(std::memory_order_acquire);
  if (info->si_code != TRAP_PERF || handler == nullptr) {
    chain(sig, info, ucontext);
    return;
  }
  Hit hit;
  hit.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
  hit.ip = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  hit.fp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
  handler(hit);
}

bool install_once() {
  struct sigaction sa {};
  sa.sa_sigaction = on_trap;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (::sigaction(SIGTRAP, nullptr, &previous) != 0) return false;
  return ::sigaction(SIGTRAP, &sa, nullptr) == 0;
}

}  // namespace

bool install(HitHandler handler) {
  static const bool installed = install_once();
  if (installed) hit_handler.store(handler, std::memory_order_release);
  return installed;
}

bool watch_writes(unsigned slot, std::uintptr_t address) {
  if (slot >= slots) return false;
  clear(slot);
  perf_event_attr attr;
  std::memset(&attr, 0, sizeof attr);
  attr.type = PERF_TYPE_BREAKPOINT;
  attr.size = sizeof attr;
  attr.bp_type = HW_BREAKPOINT_W;
  attr.bp_addr = address;
  attr.bp_len = HW_BREAKPOINT_LEN_8;
  attr.sample_period = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  attr.sigtrap = 1;
  attr.remove_on_exec = 1;  // the kernel asks it of signalling events
  long fd = ::syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
  if (fd < 0) return false;
  watches.fd[slot] = static_cast<int>(fd);
  return true;
}

void clear(unsigned slot) {
  if (slot >= slots || watches.fd[slot] < 0) return;
  ::close(watches.fd[slot]);
  watches.fd[slot] = -1;
}

}  // namespace quorl_os::hw_watch
