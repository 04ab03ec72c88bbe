#pragma once
// The marks that decide whether an allocation goes into the game arena: a
// process-wide routing switch and, per thread, the game-thread mark, the
// suspension mark and the recording mark. The arena's scoped pairs
// (enable ... set, suspend ... restore) and SuspendScope are built on these
// setters; the tracking allocator only reads them. Nothing here allocates or
// locks.
#include <cstdint>

namespace quorl::alloc::routing {

// The process-wide switch.
bool switch_on();
void set_switch(bool on);
// Sets the switch and returns the value it had (atomic exchange).
bool exchange_switch(bool on);

// The calling thread's game-thread mark: once set, never cleared.
bool game_thread_mark();
void mark_game_thread();

// The calling thread's suspension mark. Setting returns the previous value;
// after leave_game_scope() the mark stays set whatever is written.
bool suspension_mark();
bool set_suspension_mark(bool on);

// Sets the calling thread's suspension mark for its lifetime and then puts
// back the value it found: the thread's allocations meanwhile are the
// process's, never the game arena's.
class SuspendScope {
 public:
  SuspendScope() : saved_(set_suspension_mark(true)) {}
  ~SuspendScope() { set_suspension_mark(saved_); }
  SuspendScope(const SuspendScope&) = delete;
  SuspendScope& operator=(const SuspendScope&) = delete;

 private:
  bool saved_;
};

// A process-wide object of the program's own (engine bookkeeping, logs),
// created on first use outside the game arena and kept until exit: a load
// of a game state never touches it. `Tag` keeps two users of one type apart.
template <class T, class Tag = T>
T& process_object() {
  static T* object = [] {
    SuspendScope outside_arena;
    return new T;
  }();
  return *object;
}

// Keeps the calling thread out of the game arena for good (crash handling,
// service threads).
void leave_game_scope();

// The calling thread's recording mark (its arena traffic is recorded; the
// arena's recorded allocations are always zero-filled).
bool recording_mark();
void set_recording_mark(bool on);

// Routing applies to the calling thread: switch on, game-thread mark set,
// suspension mark clear.
bool routing_applies();

}  // namespace quorl::alloc::routing
