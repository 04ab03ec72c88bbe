#include "quorl_engine/src/host/switches.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/guarded.hpp"
#include "quorl_engine/src/host/flags.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_engine::host {
namespace {

using quorl::alloc::routing::SuspendScope;

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// The first reading may come from the game thread; its scratch texts are not
// game state.
template <class Reader>
auto read_outside_arena(Reader reader) {
  SuspendScope outside_arena;
  return reader();
}

// The process working-set watch has no counterpart here: the thread's page-fault
// counters serve instead.
bool fault_counters_readable() {
  rusage usage{};
  return getrusage(RUSAGE_THREAD, &usage) == 0;
}

}  // namespace

bool read_begins_with_1(std::optional<std::string_view> text) { return text && text->starts_with('1'); }

bool read_asset_sparse(std::optional<std::string_view> raw) { return !(raw && *raw == "off"); }

std::optional<double> tick_spike_ms() {
  static quorl::env::Switch<std::optional<double>> tick_spike([] {
    SuspendScope outside_arena;
    return host::parse_tick_spike(view(quorl::env::text("QUORL_TICK_SPIKE")));
  });
  return tick_spike.get();
}

bool hwwatch_issue() {
  static const bool v = quorl::env::present("QUORL_HWWATCH_ISSUE");
  return v;
}

std::optional<std::uint64_t> hwwatch_nth() {
  static const std::optional<std::uint64_t> v = read_outside_arena([] { return quorl::env::u64("QUORL_HWWATCH_NTH"); });
  return v;
}

bool reclaim_poison() {
  static const bool v = host::env_flag("QUORL_RECLAIM_POISON");
  return v;
}

bool reclaim_leak() {
  static const bool v = host::env_flag("QUORL_RECLAIM_LEAK");
  return v;
}

bool reclaim_sorted() {
  static const bool v = host::env_flag("QUORL_RECLAIM_SORTED");
  return v;
}

bool card_diag() {
  static const bool v =
      read_outside_arena([] { return read_begins_with_1(view(quorl::env::text("QUORL_CARD_DIAG"))); });
  return v;
}

bool asset_log() {
  static const bool v = quorl::env::present("QUORL_ASSET_LOG");
  return v;
}

bool asset_digest() {
  static const bool v = quorl::env::present("QUORL_ASSET_DIGEST");
  return v;
}

bool asset_sparse() {
  static const bool v =
      read_outside_arena([] { return read_asset_sparse(view(quorl::env::raw("QUORL_ASSET_SPARSE"))); });
  return v;
}

bool asset_poison() { return quorl::env::present("QUORL_ASSET_POISON"); }

std::uint64_t asset_trap() { return quorl::env::u64("QUORL_ASSET_TRAP").value_or(0); }

bool decode_prof() {
  static const bool v = quorl::env::present("QUORL_DECODE_PROF");
  return v;
}

bool css_trace() {
  static const bool v =
      read_outside_arena([] { return read_begins_with_1(view(quorl::env::text("QUORL_CSS_TRACE"))); });
  return v;
}

bool fault_watch() {
  static const bool v = quorl::env::present("QUORL_FAULT_WATCH") && fault_counters_readable();
  return v;
}

bool skip_memcard_switch() {
  return read_outside_arena([] { return read_begins_with_1(view(quorl::env::text("QUORL_SKIP_MEMCARD"))); });
}

bool engine_log() { return quorl::env::present("QUORL_ENGINE_LOG"); }
bool engine_headless() { return quorl::env::present("QUORL_ENGINE_HEADLESS"); }
bool engine_no_wide() { return quorl::env::present("QUORL_ENGINE_NO_WIDE"); }

std::optional<std::uint32_t> test_seed() {
  return read_outside_arena([] { return quorl::env::u32("QUORL_TEST_SEED"); });
}

std::optional<std::uint32_t> pre_draws() {
  return read_outside_arena([] { return quorl::env::u32("QUORL_ENGINE_PRE_DRAWS"); });
}

bool pre_draws_present() { return quorl::env::raw("QUORL_ENGINE_PRE_DRAWS").has_value(); }

void default_pre_draws(const std::string& value) {
  if (!pre_draws_present()) quorl_os::process::set_env("QUORL_ENGINE_PRE_DRAWS", value);
}

bool no_reclaim() { return quorl::env::present("QUORL_NO_RECLAIM"); }
bool dat_list() { return quorl::env::present("QUORL_DAT_LIST"); }
bool dat_issues() { return quorl::env::present("QUORL_DAT_ISSUES"); }
bool archive_log() { return quorl::env::present("QUORL_ARCHIVE_LOG"); }
bool reclaim_log() { return quorl::env::present("QUORL_RECLAIM_LOG"); }
bool crash_trace() { return quorl::env::present("QUORL_CRASH_TRACE"); }
bool ps_trace() { return quorl::env::present("QUORL_PS_TRACE"); }
std::optional<std::string> tag_partner() { return quorl::env::text("QUORL_TAG_PARTNER"); }
std::optional<std::string> rand_trace() { return quorl::env::raw("QUORL_RAND_TRACE"); }
bool arena_live() { return quorl::env::present("QUORL_ARENA_LIVE"); }
std::optional<std::string> snap_check() { return quorl::env::text("QUORL_SNAP_CHECK"); }
bool snap_bgcopy_off() { return quorl::env::is_exactly("QUORL_SNAP_BGCOPY", "0"); }
bool snap_dbg() { return quorl::env::present("QUORL_SNAP_DBG"); }
bool snap_static_scan() { return quorl::env::present("QUORL_SNAP_STATIC_SCAN"); }
bool snap_noinc() { return quorl::env::present("QUORL_SNAP_NOINC"); }
bool snap_check_poke() { return quorl::env::present("QUORL_SNAP_CHECK_POKE"); }
bool snap_check_nomask() { return quorl::env::present("QUORL_SNAP_CHECK_NOMASK"); }
bool hash_verify() { return quorl::env::present("QUORL_HASH_VERIFY"); }
bool snap_stats() { return quorl::env::present("QUORL_SNAP_STATS"); }

bool present_once(std::string_view name) {
  using Seen = quorl::Guarded<std::vector<std::pair<std::string, bool>>>;
  struct PresentNames;
  SuspendScope outside_arena;
  auto seen = quorl::alloc::routing::process_object<Seen, PresentNames>().lock();
  auto it = std::find_if(seen->begin(), seen->end(), [&](const auto& e) { return e.first == name; });
  if (it != seen->end()) return it->second;
  std::string key(name);
  bool on = quorl::env::present(key.c_str());
  seen->emplace_back(std::move(key), on);
  return on;
}

std::uint64_t clock_origin_ns() {
  static const std::uint64_t origin = quorl_os::time::now_ns();
  return origin;
}

namespace audio_switches {
std::optional<std::string> low_latency() { return quorl::env::text("QUORL_AUDIO_LOW_LATENCY"); }
std::optional<std::string> mode() { return quorl::env::text("QUORL_AUDIO_MODE"); }
std::optional<std::string> latency_ms() { return quorl::env::text("QUORL_AUDIO_LATENCY_MS"); }
std::optional<std::string> buffer_ms() { return quorl::env::text("QUORL_AUDIO_BUFFER_MS"); }
std::optional<std::string> volume() { return quorl::env::text("QUORL_VOLUME"); }
std::optional<std::string> dump() { return quorl::env::text("QUORL_AUDIO_DUMP"); }
std::optional<std::string> device() { return quorl::env::text("QUORL_AUDIO_DEVICE"); }
std::optional<std::string> cfg() { return quorl::env::text("QUORL_AUDIO_CFG"); }
std::optional<std::string> device_id() { return quorl::env::text("QUORL_AUDIO_DEVICE_ID"); }
bool nofx() { return quorl::env::present("QUORL_AUDIO_NOFX"); }
bool game_thread() { return quorl::env::present("QUORL_AUDIO_GAME_THREAD"); }
bool dbg() {
  static const bool on = quorl::env::present("QUORL_AUDIO_DBG");
  return on;
}
std::optional<std::string> backtrace_id() { return quorl::env::text("QUORL_AUDIO_BT"); }
bool dbg_now() { return quorl::env::present("QUORL_AUDIO_DBG"); }
std::optional<std::string> hidden_device() { return quorl::env::text("QUORL_AUDIO_HIDDEN_DEVICE"); }
std::optional<std::string> sfx_log() {
  static const std::optional<std::string> path = quorl::env::text("QUORL_SFX_LOG");
  return path;
}
}  // namespace audio_switches

namespace render_switches {
std::optional<std::string> msaa() { return quorl::env::text("QUORL_MSAA"); }
std::optional<std::string> render_scale() { return quorl::env::text("QUORL_RENDER_SCALE"); }
std::optional<std::string> aspect() { return quorl::env::text("QUORL_ASPECT"); }
}  // namespace render_switches

}  // namespace quorl_engine::host
