#include "quorl_engine/src/host/async.hpp"

#include <atomic>
#include <deque>
#include <utility>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"

namespace quorl_engine::host::async {
namespace {

struct Deferred {
  TKV_DevComCallback callback;
  std::uint32_t context;
  void* destination;
};

struct CardCompletion {
  CardCallback callback;
  std::int32_t channel;
  std::int32_t result;
};

struct Work {
  OSAlarmHandler pad_alarm = nullptr;
  OSAlarm* movie_alarm = nullptr;
  OSAlarmHandler movie_handler = nullptr;
  OSAlarm* oneshot_alarm = nullptr;
  OSAlarmHandler oneshot_handler = nullptr;
  std::vector<Deferred> deferred;
  std::deque<CardCompletion> cards;
};

Work& work() { return quorl::alloc::routing::process_object<Work>(); }

constinit std::atomic<std::uint64_t> tick_count{0};

}  // namespace

void set_pad_alarm(OSAlarmHandler handler) { work().pad_alarm = handler; }

void set_movie_alarm(OSAlarm* alarm, OSAlarmHandler handler) {
  work().movie_alarm = alarm;
  work().movie_handler = handler;
}

void clear_movie_alarm() { set_movie_alarm(nullptr, nullptr); }

void arm_oneshot(OSAlarm* alarm, OSAlarmHandler handler) {
  work().oneshot_alarm = alarm;
  work().oneshot_handler = handler;
}

void cancel_oneshot() { arm_oneshot(nullptr, nullptr); }

bool oneshot_armed() { return work().oneshot_handler != nullptr; }

void defer_completion(TKV_DevComCallback callback, std::uint32_t context, void* destination) {
  quorl::alloc::routing::SuspendScope outside_arena;
  work().deferred.push_back({callback, context, destination});
}

void queue_card_completion(CardCallback callback, std::int32_t channel, std::int32_t result) {
  quorl::alloc::routing::SuspendScope outside_arena;
  work().cards.push_back({callback, channel, result});
}

void run_periodic_alarms() {
  Work& w = work();
  if (w.pad_alarm) w.pad_alarm(nullptr, nullptr);
  if (w.movie_handler) w.movie_handler(w.movie_alarm, nullptr);
}

void fire_oneshot() {
  Work& w = work();
  if (!w.oneshot_handler) return;
  OSAlarm* alarm = std::exchange(w.oneshot_alarm, nullptr);
  OSAlarmHandler handler = std::exchange(w.oneshot_handler, nullptr);
  handler(alarm, nullptr);
}

bool run_deferred_once() {
  std::vector<Deferred> taken = std::exchange(work().deferred, {});
  for (const Deferred& d : taken) {
    if (d.callback) d.callback(0, d.context, d.destination, 0);
  }
  return !taken.empty();
}

void run_card_queue() {
  std::deque<CardCompletion>& cards = work().cards;
  while (!cards.empty()) {
    CardCompletion c = cards.front();
    cards.pop_front();
    if (c.callback) c.callback(c.channel, c.result);
  }
}

std::uint64_t ticks() { return tick_count.load(); }
void count_tick() { tick_count.fetch_add(1); }
std::int64_t os_time() { return static_cast<std::int64_t>(ticks() * ticks_per_frame); }

void reset() {
  Work& w = work();
  w.pad_alarm = nullptr;
  clear_movie_alarm();
  cancel_oneshot();
  w.deferred.clear();
  w.cards.clear();
}

}  // namespace quorl_engine::host::async
