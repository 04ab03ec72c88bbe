#include "quorl_core/src/alloc/routing.hpp"

#include <atomic>

namespace quorl::alloc::routing {
namespace {

constinit std::atomic<bool> routing_switch{false};

// Plain per-thread bytes: constant-initialised, no destructors, so the
// allocator may read them at any point of a thread's life.
constinit thread_local bool game_thread = false;
constinit thread_local bool suspended = false;
constinit thread_local bool left_for_good = false;
constinit thread_local bool recording = false;

}  // namespace

bool switch_on() { return routing_switch.load(std::memory_order_relaxed); }
void set_switch(bool on) { routing_switch.store(on, std::memory_order_relaxed); }
bool exchange_switch(bool on) { return routing_switch.exchange(on, std::memory_order_acq_rel); }

bool game_thread_mark() { return game_thread; }
void mark_game_thread() { game_thread = true; }

bool suspension_mark() { return suspended; }
bool set_suspension_mark(bool on) {
  bool before = suspended;
  suspended = on || left_for_good;
  return before;
}

void leave_game_scope() {
  left_for_good = true;
  suspended = true;
}

bool recording_mark() { return recording; }
void set_recording_mark(bool on) { recording = on; }

bool routing_applies() { return game_thread && !suspended && switch_on(); }

}  // namespace quorl::alloc::routing
