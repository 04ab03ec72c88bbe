#include "quorl_engine/src/console/seam_entries.hpp"

#include <atomic>
#include <cstring>
#include <ctime>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/snap_host/snap_host.hpp"

namespace quorl_engine::console {
namespace {

// The console clock counts 40.5 MHz ticks from 2000-01-01 00:00:00 UTC; 324
// ticks are 8 microseconds.
constexpr std::int64_t epoch_2000_us = 946'684'800'000'000;

constinit std::atomic<std::uint8_t> skip_intro{0};
constinit std::atomic<std::int32_t> launch_card_skip{-1};
constinit std::atomic<std::int32_t> replay_control_mode{0};
constinit std::atomic<void (*)()> chained_digest{nullptr};

// The hosted snapshot service (the lab) can order no rumble; the
// custom-fighter runtime, which also decides this, does not exist yet.
bool rumble_suppressed() {
  if (snap_host::rumble_off()) return true;
  quorl::link::note_not_built("rumble suppression");
  return false;
}

}  // namespace

std::int32_t env_present(const char* name) { return host::present_once(name) ? 1 : 0; }

void PADControlMotor(std::int32_t channel, std::uint32_t command) {
  bool suppressed = rumble_suppressed();
  if (host::PadReader* reader = host::pad_reader()) reader->rumble(channel, command, suppressed);
}

void OSTicksToCalendarTime(std::int64_t ticks, OSCalendarTime* result) {
  const std::int64_t us = ticks / 324 * 8 + epoch_2000_us;
  std::int64_t seconds = us / 1'000'000;
  if (us % 1'000'000 < 0) --seconds;  // toward minus infinity
  const std::int64_t sub = us - seconds * 1'000'000;
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  if (localtime_r(&t, &local) == nullptr) local = std::tm{};
  if (result == nullptr) return;
  *result = OSCalendarTime{local.tm_sec,
                           local.tm_min,
                           local.tm_hour,
                           local.tm_mday,
                           local.tm_mon,
                           local.tm_year + 1900,
                           local.tm_wday,
                           local.tm_yday,
                           static_cast<std::int32_t>(sub / 1000),
                           static_cast<std::int32_t>(sub % 1000)};
}

std::uint8_t gm_main_lib_skip_intro() { return skip_intro.load(std::memory_order_relaxed); }

void set_skip_intro(std::uint8_t on) { skip_intro.store(on, std::memory_order_relaxed); }

std::int32_t SceneLaunch_BootGameMode() { return host::launch_scene(); }

std::int32_t SceneLaunch_SkipMemcard() {
  std::int32_t skip = launch_card_skip.load(std::memory_order_relaxed);
  if (skip >= 0) return skip;
  if (host::launch_scene() >= 0) return 1;
  return host::skip_memcard_switch() ? 1 : 0;
}

void set_launch_card_skip(std::int32_t value) { launch_card_skip.store(value, std::memory_order_relaxed); }

bool Replay_ControlsRaw() { return replay_control_mode.load(std::memory_order_relaxed) != 2; }

void set_replay_control_mode(std::int32_t mode) { replay_control_mode.store(mode, std::memory_order_relaxed); }

void LCStoreData(void* dst, const void* src, std::uint32_t length) { std::memmove(dst, src, length); }

void DCZeroRange(void* address, std::uint32_t length) { std::memset(address, 0, length); }

bool Vuru_ScriptAddressValid(std::uint64_t address, std::uint64_t length) {
  // address < 2^64 - length: the range does not wrap (and length 0 never passes).
  return address != 0 && address % 4 == 0 && address < 0 - length;
}

void digest_hook() {
  host::HashWords words{};
  host::compute_hash_words(words);
  host::pin_hash_words(words.data());
  if (void (*chained)() = chained_digest.load(std::memory_order_relaxed)) chained();
}

void set_chained_digest_hook(void (*hook)()) { chained_digest.store(hook, std::memory_order_relaxed); }

}  // namespace quorl_engine::console
