#include "quorl_os/src/fault_dispatch.hpp"

#include <sched.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>

#include "quorl_os/src/signals.hpp"

namespace quorl_os::fault_dispatch {
namespace {

enum SlotState : int { slot_free, slot_claimed, slot_live, slot_retiring };

// Everything the signal handler reads is an atomic: a slot is filled while
// claimed and published by the release store of slot_live.
struct Slot {
  std::atomic<int> state{slot_free};
  std::atomic<int> users{0};  // handlers of this slot running right now
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<Handler> handler{nullptr};
  std::atomic<void*> context{nullptr};
  // Registration order; unique, so it also tells a reused slot apart.
  std::atomic<std::uint64_t> sequence{0};
};

constinit Slot slots[max_clients];
constinit std::atomic<std::uint64_t> next_sequence{1};
// One past the highest slot ever used, so a lookup scans only those.
constinit std::atomic<int> slots_used{0};

constexpr int dispatched_signals[] = {SIGSEGV, SIGBUS};
// Written once before our handler is installed; read only by that handler.
constinit struct sigaction previous[2] = {};

int signal_index(int sig) { return sig == SIGSEGV ? 0 : 1; }

bool fault_is_write(const void* ucontext) {
#if defined(__x86_64__)
  if (!ucontext) return true;
  const auto& regs = static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs;
  return (static_cast<std::uint64_t>(regs[REG_ERR]) & signals::page_fault_write) != 0;
#else
  // Without the error code: the clients protect read-only, so a fault on
  // their ranges can only come from a write.
  (void)ucontext;
  return true;
#endif
}

bool covers(const Slot& s, std::uintptr_t address) {
  return address >= s.begin.load(std::memory_order_relaxed) && address < s.end.load(std::memory_order_relaxed);
}

struct Pick {
  int slot = -1;
  std::uint64_t sequence = 0;
};

// The live slot covering the address with the highest sequence below
// `below`; slot -1 when none. A rescan per client keeps the handler free of
// buffers.
Pick pick_newest(int used, std::uintptr_t address, std::uint64_t below) {
  Pick best;
  for (int i = 0; i < used; ++i) {
    const Slot& s = slots[i];
    if (s.state.load(std::memory_order_acquire) != slot_live) continue;
    std::uint64_t sequence = s.sequence.load(std::memory_order_relaxed);
    if (sequence >= below || sequence <= best.sequence || !covers(s, address)) continue;
    best = {i, sequence};
  }
  return best;
}

void chain(int sig, siginfo_t* info, void* ucontext) {
  const struct sigaction& prev = previous[signal_index(sig)];
  if (prev.sa_flags & SA_SIGINFO) {
    if (prev.sa_sigaction) {
      prev.sa_sigaction(sig, info, ucontext);
      return;
    }
  } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
    prev.sa_handler(sig);
    return;
  }
  // A fault cannot be ignored: returning would only fault again.
  signals::die_by_signal(sig);
}

void on_signal(int sig, siginfo_t* info, void* ucontext) {
  if (!dispatch(sig, info, ucontext)) chain(sig, info, ucontext);
}

bool install_once() {
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : dispatched_signals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) return false;
    previous[signal_index(sig)] = old;
    if (::sigaction(sig, &sa, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace

bool install() {
  static const bool installed = install_once();
  return installed;
}

bool dispatch(int sig, const siginfo_t* info, const void* ucontext) {
  if (sig != SIGSEGV && sig != SIGBUS) return false;
  // Only faults raised by the processor carry an address.
  if (!info || info->si_code <= 0) return false;
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  bool is_write = fault_is_write(ucontext);
  bool handled = false;
  // The interrupted code must not see the clients' system calls in errno.
  int saved_errno = errno;
  int used = slots_used.load(std::memory_order_acquire);
  // Every client covering the address sees the fault: ranges may be shared
  // (a copy-on-write store and a write watch over the same pages). Newest
  // registration first, so a store copies a page before an older watch
  // makes it writable. Slots are reused, so their order says nothing.
  for (Pick p = pick_newest(used, address, UINT64_MAX); p.slot >= 0; p = pick_newest(used, address, p.sequence)) {
    Slot& s = slots[p.slot];
    s.users.fetch_add(1, std::memory_order_seq_cst);
    // The slot may have been retired or taken by a newer registration since
    // it was picked; then it is skipped.
    if (s.state.load(std::memory_order_seq_cst) == slot_live &&
        s.sequence.load(std::memory_order_relaxed) == p.sequence && covers(s, address)) {
      Handler h = s.handler.load(std::memory_order_relaxed);
      if (h(s.context.load(std::memory_order_relaxed), address, is_write)) handled = true;
    }
    s.users.fetch_sub(1, std::memory_order_release);
  }
  errno = saved_errno;
  return handled;
}

Registration Registration::add(std::uintptr_t begin, std::uintptr_t end, Handler handler, void* context) {
  if (begin >= end || !handler || !install()) return Registration{};
  for (int i = 0; i < max_clients; ++i) {
    Slot& s = slots[i];
    int expected = slot_free;
    if (!s.state.compare_exchange_strong(expected, slot_claimed, std::memory_order_acquire)) continue;
    s.begin.store(begin, std::memory_order_relaxed);
    s.end.store(end, std::memory_order_relaxed);
    s.handler.store(handler, std::memory_order_relaxed);
    s.context.store(context, std::memory_order_relaxed);
    s.sequence.store(next_sequence.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    s.state.store(slot_live, std::memory_order_release);
    int used = slots_used.load(std::memory_order_relaxed);
    while (used < i + 1 && !slots_used.compare_exchange_weak(used, i + 1, std::memory_order_release)) {
    }
    return Registration{i};
  }
  return Registration{};
}

Registration& Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void Registration::reset() {
  if (slot_ < 0) return;
  Slot& s = slots[slot_];
  s.state.store(slot_retiring, std::memory_order_seq_cst);
  // A handler that saw the slot live may still run on another thread; its
  // context must outlive it.
  while (s.users.load(std::memory_order_seq_cst) != 0) sched_yield();
  s.state.store(slot_free, std::memory_order_release);
  slot_ = -1;
}

}  // namespace quorl_os::fault_dispatch
