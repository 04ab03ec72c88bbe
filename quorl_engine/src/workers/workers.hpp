#pragma once
// The engine's worker pool: seven long-lived threads for data-parallel work
// that one caller splits into numbered parts. The caller takes part 0 (and
// every part from 8 on), the workers parts 1 to 7; the call returns when every
// part has finished. One run uses the workers at a time; a second or nested
// run executes all its parts on its own caller.
#include <cstdint>

namespace quorl_engine::workers {

inline constexpr unsigned worker_count = 7;

// A job: the caller's data and a function run once per part index. The pool
// only borrows the data for the duration of one run.
struct Job {
  void* context = nullptr;
  void (*function)(void* context, std::uint64_t part) = nullptr;
};

// Creates the pool once (threads "quorl-worker-0" to "quorl-worker-6");
// later calls do nothing. When a thread cannot be started no pool is kept and
// every run executes on its caller.
void start();

// Runs job.function(context, i) for each i in 0 .. parts - 1 and returns when
// all have finished. A panic in a part run on the caller continues after the
// workers are done; a panic in a worker part stops the process with
// "workers: a worker part panicked" once every part has finished.
void run(std::uint64_t parts, const Job& job);

// Convenience over run() for a callable taking the part index.
template <class F>
void run_parts(std::uint64_t parts, F& body) {
  Job job{&body, [](void* c, std::uint64_t part) { (*static_cast<F*>(c))(part); }};
  run(parts, job);
}

// Marks the run lock as left by a holder that stopped while holding it
// (what a run whose caller part panicked leaves behind); for tests.
bool run_lock_broken();

}  // namespace quorl_engine::workers
