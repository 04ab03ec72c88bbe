#pragma once
// The console's asynchronous work as the engine runs it from its frame step:
// the periodic alarms (pad sampling, movie), the one-shot alarm, completions
// of deferred disc requests and of memory-card requests, and the tick counter
// the console time is derived from. Touched by the game thread only, except
// the atomics.
#include <cstdint>

#include "quorl_runtime/src/types.hpp"

namespace quorl_engine::host::async {

// Periodic alarm handlers registered through the engine's OSSetPeriodicAlarm
// (null clears). The pad handler is called with (null, null) every tick, the
// movie handler with (its alarm record, null).
void set_pad_alarm(OSAlarmHandler handler);
void set_movie_alarm(OSAlarm* alarm, OSAlarmHandler handler);
void clear_movie_alarm();

// The pending one-shot alarm (at most one; a new one replaces it).
void arm_oneshot(OSAlarm* alarm, OSAlarmHandler handler);
void cancel_oneshot();
bool oneshot_armed();

// A completion to run at the next frame step with (0, context, destination, 0).
void defer_completion(TKV_DevComCallback callback, std::uint32_t context, void* destination);
// A memory-card completion, run with (channel, result).
using CardCallback = void (*)(std::int32_t channel, std::int32_t result);
void queue_card_completion(CardCallback callback, std::int32_t channel, std::int32_t result);

// Frame-step phases, in the order the step runs them.
void run_periodic_alarms();
void fire_oneshot();
// Takes the whole deferred queue and runs it (entries queued meanwhile wait);
// answers whether anything ran.
bool run_deferred_once();
// Runs card completions until the queue is empty (new ones included).
void run_card_queue();

// Completed frame steps; the console time is ticks × 675,000.
std::uint64_t ticks();
void count_tick();
inline constexpr std::uint64_t ticks_per_frame = 675000;
std::int64_t os_time();

// Forgets every handler and queued entry (a new engine init starts clean).
void reset();

}  // namespace quorl_engine::host::async
