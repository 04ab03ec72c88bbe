#include "quorl_os/src/thread_stop.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "quorl_os/src/stack.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_os::thread_stop {
namespace {

constexpr std::size_t max_sample = 64;
constexpr std::uint64_t poll_ns = 20'000;

int stop_signal() { return SIGRTMIN + 4; }

// Tickets: a request opens a slot with its generation; whoever swaps the
// generation out first owns the slot (the handler to answer, the requester
// to give up), so a late signal never writes into a finished request.
struct Slot {
  std::atomic<int> tid{0};
  std::atomic<std::uint64_t> ticket{0};
  std::atomic<bool> answered{false};
  Registers regs{};
};

constinit std::atomic<bool> installed{false};
constinit std::atomic<bool> busy{false};
constinit std::atomic<std::uint64_t> generation{0};
constinit std::atomic<std::uint64_t> released{0};
constinit std::atomic<int> inside{0};
Slot slots[max_threads];
constinit std::atomic<std::size_t> slot_count{0};

constinit std::atomic<int> sample_tid{0};
constinit std::atomic<std::uint64_t> sample_ticket{0};
constinit std::atomic<std::uint64_t> sample_done{0};
constinit std::uintptr_t sample_frames[max_sample]{};
constinit std::size_t sample_count = 0;

int own_tid() { return static_cast<int>(::syscall(SYS_gettid)); }

void nap() {
  timespec ts{0, static_cast<long>(poll_ns)};
  ::nanosleep(&ts, nullptr);
}

bool claim(std::atomic<std::uint64_t>& ticket, std::uint64_t gen) {
  std::uint64_t expected = gen;
  return ticket.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

void answer_sample(std::uint64_t gen, const ucontext_t* uc) {
  if (!claim(sample_ticket, gen)) return;
  const auto& g = uc->uc_mcontext.gregs;
  std::size_t n = 0;
  if (g[REG_RIP] != 0) {
    sample_frames[n++] = static_cast<std::uintptr_t>(g[REG_RIP]);
    n += stack::capture_from(static_cast<std::uintptr_t>(g[REG_RBP]), sample_frames + n, max_sample - n);
  }
  sample_count = n;
  sample_done.store(gen, std::memory_order_release);
}

void answer_hold(std::uint64_t gen, int tid, const void* uc) {
  std::size_t count = slot_count.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    Slot& s = slots[i];
    if (s.tid.load(std::memory_order_relaxed) != tid || !claim(s.ticket, gen)) continue;
    s.regs = from_context(uc);
    s.answered.store(true, std::memory_order_release);
    while (released.load(std::memory_order_acquire) < gen) nap();
    return;
  }
}

void on_stop_signal(int, siginfo_t*, void* context) {
  int saved_errno = errno;
  inside.fetch_add(1, std::memory_order_acq_rel);
  std::uint64_t gen = generation.load(std::memory_order_acquire);
  int tid = own_tid();
  if (sample_tid.load(std::memory_order_acquire) == tid) answer_sample(gen, static_cast<const ucontext_t*>(context));
  answer_hold(gen, tid, context);
  inside.fetch_sub(1, std::memory_order_acq_rel);
  errno = saved_errno;
}

void acquire_busy() {
  install();  // a signal without its handler would end the process
  bool expected = false;
  while (!busy.compare_exchange_weak(expected, true, std::memory_order_acquire)) {
    expected = false;
    nap();
  }
}

void send(int tid) { ::syscall(SYS_tgkill, ::getpid(), tid, stop_signal()); }

}  // namespace

Registers from_context(const void* ucontext) {
  Registers r{};
  if (!ucontext) return r;
  const auto& g = static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs;
  auto v = [&](int i) { return static_cast<std::uint64_t>(g[i]); };
  r = {v(REG_RAX), v(REG_RBX), v(REG_RCX), v(REG_RDX), v(REG_RSI), v(REG_RDI), v(REG_RBP), v(REG_RSP), v(REG_R8),
       v(REG_R9),  v(REG_R10), v(REG_R11), v(REG_R12), v(REG_R13), v(REG_R14), v(REG_R15), v(REG_RIP), v(REG_EFL)};
  return r;
}

Registers current() {
  ucontext_t uc;
  if (::getcontext(&uc) != 0) return {};
  return from_context(&uc);
}

std::size_t list_threads(int* out, std::size_t max) {
  int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  alignas(8) char buf[4096];
  std::size_t n = 0;
  for (;;) {
    long got = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (got <= 0) break;
    for (long pos = 0; pos < got;) {
      struct Entry {
        std::uint64_t ino;
        std::int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const auto* e = reinterpret_cast<const Entry*>(buf + pos);
      pos += e->reclen;
      int tid = 0;
      bool digits = e->name[0] != '\0';
      for (const char* c = e->name; *c; ++c) {
        if (*c < '0' || *c > '9') digits = false;
        tid = tid * 10 + (*c - '0');
      }
      if (digits && n < max) out[n++] = tid;
    }
  }
  ::close(fd);
  return n;
}

bool install() {
  if (installed.load(std::memory_order_acquire)) return true;
  struct sigaction sa {};
  sa.sa_sigaction = on_stop_signal;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (::sigaction(stop_signal(), &sa, nullptr) != 0) return false;
  installed.store(true, std::memory_order_release);
  return true;
}

std::size_t hold(Held* threads, std::size_t count, std::uint64_t timeout_ns) {
  acquire_busy();
  if (count > max_threads) count = max_threads;
  std::uint64_t gen = generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  int self = own_tid();
  for (std::size_t i = 0; i < count; ++i) {
    Slot& s = slots[i];
    s.answered.store(false, std::memory_order_relaxed);
    s.tid.store(threads[i].tid, std::memory_order_relaxed);
    s.ticket.store(threads[i].tid == self ? 0 : gen, std::memory_order_relaxed);
  }
  slot_count.store(count, std::memory_order_release);
  for (std::size_t i = 0; i < count; ++i) {
    if (threads[i].tid != self) send(threads[i].tid);
  }
  std::uint64_t deadline = time::now_ns() + timeout_ns;
  for (std::size_t i = 0; i < count; ++i) {
    Slot& s = slots[i];
    while (s.ticket.load(std::memory_order_acquire) == gen && time::now_ns() < deadline) nap();
    // Either the thread took its ticket (it answers at once) or we cancel it.
    if (!claim(s.ticket, gen)) {
      while (threads[i].tid != self && !s.answered.load(std::memory_order_acquire)) nap();
    }
  }
  std::size_t held = 0;
  for (std::size_t i = 0; i < count; ++i) {
    threads[i].captured = slots[i].answered.load(std::memory_order_acquire);
    if (threads[i].captured) {
      threads[i].regs = slots[i].regs;
      ++held;
    }
  }
  return held;
}

void resume() {
  released.store(generation.load(std::memory_order_acquire), std::memory_order_release);
  slot_count.store(0, std::memory_order_release);
  while (inside.load(std::memory_order_acquire) != 0) nap();
  busy.store(false, std::memory_order_release);
}

std::size_t sample(int tid, std::uintptr_t* out, std::size_t max, std::uint64_t timeout_ns) {
  acquire_busy();
  std::uint64_t gen = generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  sample_tid.store(tid, std::memory_order_release);
  sample_ticket.store(gen, std::memory_order_release);
  send(tid);
  std::uint64_t deadline = time::now_ns() + timeout_ns;
  while (sample_ticket.load(std::memory_order_acquire) == gen && time::now_ns() < deadline) nap();
  std::size_t n = 0;
  if (!claim(sample_ticket, gen)) {
    while (sample_done.load(std::memory_order_acquire) != gen) nap();
    n = sample_count < max ? sample_count : max;
    for (std::size_t i = 0; i < n; ++i) out[i] = sample_frames[i];
  }
  sample_tid.store(0, std::memory_order_release);
  busy.store(false, std::memory_order_release);
  return n;
}

}  // namespace quorl_os::thread_stop
