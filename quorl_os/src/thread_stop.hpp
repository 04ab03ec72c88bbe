#pragma once
// Reading other threads of the process while they are held still. A thread
// cannot be suspended from outside here, so each one is sent a signal whose
// handler records the thread's registers (or walks its stack) and, when
// asked to, waits inside the handler until released. None of these
// operations allocates or takes a lock that a held thread could own; one
// operation runs at a time in the process.
#include <cstddef>
#include <cstdint>

namespace quorl_os::thread_stop {

struct Registers {
  std::uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
  std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  std::uint64_t rip, rflags;
};

// The interrupted registers of a signal's context (a ucontext_t); zero for null.
Registers from_context(const void* ucontext);

// The calling thread's registers at the call.
Registers current();

// Kernel ids of the process's threads, in the system's order; at most `max`.
std::size_t list_threads(int* out, std::size_t max);

// Installs the signal handler; idempotent (hold and sample call it too,
// sigaction being safe in signal context).
bool install();

inline constexpr std::size_t max_threads = 256;

struct Held {
  int tid = 0;
  bool captured = false;  // false: it did not answer in time
  Registers regs{};
};

// Holds each listed thread (at most max_threads; never the caller) inside
// its handler with its registers recorded. Threads that do not answer within
// `timeout_ns` are left running. Returns how many are held; release them
// with resume(), also when none is.
std::size_t hold(Held* threads, std::size_t count, std::uint64_t timeout_ns);
void resume();

// The instruction pointer and the frame-pointer return addresses of thread
// `tid`, innermost first, at most `max`; 0 when it did not answer in time.
std::size_t sample(int tid, std::uintptr_t* out, std::size_t max, std::uint64_t timeout_ns);

}  // namespace quorl_os::thread_stop
