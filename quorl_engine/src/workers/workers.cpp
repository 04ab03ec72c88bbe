#include "quorl_engine/src/workers/workers.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_os/src/thread.hpp"

namespace quorl_engine::workers {

namespace {

constexpr unsigned spin_limit = 20000;

struct WorkerSlot {
  std::mutex lock;
  std::condition_variable wake;
  bool present = false;
  std::uint64_t part = 0;
  Job job;
};

struct WorkerPool {
  WorkerSlot slots[worker_count];
  std::atomic<std::uint64_t> pending{0};
  std::atomic<std::uint64_t> panicked{0};
  std::mutex done_lock;
  std::condition_variable done;
};

// The run lock: taken without waiting; `broken` stays set once a holder
// stopped while holding it.
std::atomic<bool> run_held{false};
std::atomic<bool> run_broken{false};

std::once_flag start_once;
std::atomic<WorkerPool*> the_pool{nullptr};

inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void worker_loop(WorkerPool* pool, WorkerSlot* slot) {
  for (;;) {
    Job job;
    std::uint64_t part = 0;
    {
      std::unique_lock<std::mutex> guard(slot->lock);
      slot->wake.wait(guard, [slot] { return slot->present; });
      job = slot->job;
      part = slot->part;
      slot->present = false;
    }
    try {
      job.function(job.context, part);
    } catch (...) {
      pool->panicked.fetch_add(1);
    }
    if (pool->pending.fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> guard(pool->done_lock);
      pool->done.notify_all();
    }
  }
}

void run_on_caller(std::uint64_t parts, const Job& job) {
  for (std::uint64_t i = 0; i < parts; ++i) job.function(job.context, i);
}

// Releases the run lock when the run ends; unwinding marks it broken.
struct RunLockGuard {
  ~RunLockGuard() {
    if (std::uncaught_exceptions() > 0) run_broken.store(true);
    run_held.store(false, std::memory_order_release);
  }
};

}  // namespace

void start() {
  std::call_once(start_once, [] {
    quorl::alloc::routing::SuspendScope outside_arena;
    auto* pool = new WorkerPool;
    try {
      for (unsigned k = 0; k < worker_count; ++k) {
        WorkerSlot* slot = &pool->slots[k];
        std::thread t =
            quorl_os::thread::spawn("quorl-worker-" + std::to_string(k), [pool, slot] { worker_loop(pool, slot); });
        t.detach();
      }
    } catch (const std::system_error&) {
      // Threads already started keep waiting on slots nobody fills.
      return;
    }
    the_pool.store(pool, std::memory_order_release);
  });
}

bool run_lock_broken() { return run_broken.load(); }

void run(std::uint64_t parts, const Job& job) {
  if (parts == 0) return;
  if (parts == 1) {
    job.function(job.context, 0);
    return;
  }
  if (run_held.exchange(true, std::memory_order_acquire)) {
    run_on_caller(parts, job);
    return;
  }
  if (run_broken.load()) {
    run_held.store(false, std::memory_order_release);
    run_on_caller(parts, job);
    return;
  }
  RunLockGuard release;
  start();
  WorkerPool* pool = the_pool.load(std::memory_order_acquire);
  if (pool == nullptr) {
    run_on_caller(parts, job);
    return;
  }
  std::uint64_t handed = parts <= worker_count ? parts - 1 : worker_count;
  pool->pending.store(handed);
  pool->panicked.store(0);
  // Workers 1 .. handed take parts 1 .. handed (slot k - 1 is worker k).
  for (std::uint64_t k = 1; k <= handed; ++k) {
    WorkerSlot& slot = pool->slots[k - 1];
    {
      std::lock_guard<std::mutex> guard(slot.lock);
      slot.job = job;
      slot.part = k;
      slot.present = true;
    }
    slot.wake.notify_one();
  }
  std::exception_ptr caller_panic;
  try {
    job.function(job.context, 0);
    for (std::uint64_t i = worker_count + 1; i < parts; ++i) job.function(job.context, i);
  } catch (...) {
    caller_panic = std::current_exception();
  }
  unsigned spins = 0;
  while (pool->pending.load() != 0 && spins < spin_limit) {
    cpu_pause();
    ++spins;
  }
  if (pool->pending.load() != 0) {
    std::unique_lock<std::mutex> guard(pool->done_lock);
    pool->done.wait(guard, [pool] { return pool->pending.load() == 0; });
  }
  if (caller_panic) std::rethrow_exception(caller_panic);
  if (pool->panicked.load() != 0) quorl::fatal("workers: a worker part panicked");
}

}  // namespace quorl_engine::workers
