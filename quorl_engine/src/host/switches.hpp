#pragma once
// The engine's environment switches, each variable read in this one place,
// and the engine's clock origin. The first group is read once per process on
// first use (concurrent first readers wait for the one reading); the second
// is read on every call, and its users read it where they need it.
//
// The read_* functions are the readers behind the getters, as pure functions
// of the variable's value (absent: unset, or not valid UTF-8 where the switch
// reads text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorl_engine::host {

// Valid text beginning with "1".
bool read_begins_with_1(std::optional<std::string_view> text);
// On unless the raw value is exactly "off".
bool read_asset_sparse(std::optional<std::string_view> raw);

// QUORL_TICK_SPIKE (see host::parse_tick_spike): the frame step's slow-tick
// threshold in milliseconds, unless a tool or a test fills the frame step's
// slot with its own.
std::optional<double> tick_spike_ms();
// QUORL_RECLAIM_POISON, QUORL_RECLAIM_LEAK, QUORL_RECLAIM_SORTED (the flag
// rule): the archive module's handling of freed archive blocks.
bool reclaim_poison();
bool reclaim_leak();
bool reclaim_sorted();
// QUORL_HWWATCH_ISSUE (presence) and QUORL_HWWATCH_NTH (unsigned decimal,
// optional "+"; other text: unset): the hardware watch of decoder issue
// texts, and the one matching issue it watches.
bool hwwatch_issue();
std::optional<std::uint64_t> hwwatch_nth();
// QUORL_CARD_DIAG (begins with "1"): the card emulation's diagnostics.
bool card_diag();
// QUORL_ASSET_LOG, QUORL_ASSET_DIGEST (presence): the asset service's log
// lines and content digests.
bool asset_log();
bool asset_digest();
// QUORL_ASSET_SPARSE: the asset service's sparse mode; only "off" turns it off.
bool asset_sparse();
// QUORL_DECODE_PROF (presence): decode profiling.
bool decode_prof();
// QUORL_CSS_TRACE (begins with "1"): the machine-code mod host's
// character-select trace.
bool css_trace();
// QUORL_FAULT_WATCH (presence): on only when the thread's page-fault counters
// can be read, which the asset service then samples around its operations.
bool fault_watch();

// Read on every call.
// QUORL_SKIP_MEMCARD (begins with "1").
bool skip_memcard_switch();
// QUORL_ENGINE_LOG (presence): the disc service's request and path lines.
bool engine_log();
// QUORL_ENGINE_HEADLESS (presence): boot without a display.
bool engine_headless();
// QUORL_ENGINE_NO_WIDE (presence): no fixed wide view without a display.
bool engine_no_wide();
// QUORL_TEST_SEED, QUORL_ENGINE_PRE_DRAWS (unsigned decimal, optional "+"):
// the random seed at boot and the draws taken before the first frame.
std::optional<std::uint32_t> test_seed();
std::optional<std::uint32_t> pre_draws();
// Sets QUORL_ENGINE_PRE_DRAWS to `value` unless it is set already (a value
// the user set wins).
void default_pre_draws(const std::string& value);
bool pre_draws_present();

// QUORL_ASSET_POISON (presence): the reclaim heap fills freed blocks with
// 0xDB. QUORL_ASSET_TRAP (unsigned decimal, optional "+"; 0 or other text:
// off): the allocation size whose call stacks the reclaim heap prints.
bool asset_poison();
std::uint64_t asset_trap();
// QUORL_NO_RECLAIM (presence): archive blocks are not reclaimed.
bool no_reclaim();
// QUORL_DAT_LIST, QUORL_DAT_ISSUES, QUORL_ARCHIVE_LOG, QUORL_RECLAIM_LOG
// (presence): the archive parse's lines (publics, decode problems, cost,
// reclaims).
bool dat_list();
bool dat_issues();
bool archive_log();
bool reclaim_log();
// QUORL_CRASH_TRACE, QUORL_PS_TRACE (presence): the game's crash trace and
// particle trace.
bool crash_trace();
bool ps_trace();
// QUORL_TAG_PARTNER (text): the tag partners, one name per port.
std::optional<std::string> tag_partner();
// QUORL_RAND_TRACE (raw): the file the random draws are traced to.
std::optional<std::string> rand_trace();
// QUORL_ARENA_LIVE (presence): the arena statistics list live classes.
bool arena_live();
// Snapshots: QUORL_SNAP_CHECK (text; see snapshot), QUORL_SNAP_BGCOPY ("0":
// the base copy is made in place), and by presence QUORL_SNAP_DBG (ranges
// listed), QUORL_SNAP_STATIC_SCAN, QUORL_SNAP_NOINC, QUORL_SNAP_CHECK_POKE,
// QUORL_SNAP_CHECK_NOMASK (no host-only mask), QUORL_HASH_VERIFY and
// QUORL_SNAP_STATS.
std::optional<std::string> snap_check();
bool snap_bgcopy_off();
bool snap_dbg();
bool snap_static_scan();
bool snap_noinc();
bool snap_check_poke();
bool snap_check_nomask();
bool hash_verify();
bool snap_stats();

// Presence of a variable the caller names, read once per name.
bool present_once(std::string_view name);

// Monotonic nanoseconds at the first call; the disc and asset services log
// durations relative to it.
std::uint64_t clock_origin_ns();

// Audio output, read on every call (the output reads them once when it builds
// its configuration): QUORL_AUDIO_LOW_LATENCY (text), QUORL_AUDIO_MODE (text),
// QUORL_AUDIO_LATENCY_MS and QUORL_AUDIO_BUFFER_MS (raw), QUORL_VOLUME (text),
// QUORL_AUDIO_DUMP, QUORL_AUDIO_DEVICE, QUORL_AUDIO_CFG and
// QUORL_AUDIO_DEVICE_ID (text), and by presence QUORL_AUDIO_NOFX and
// QUORL_AUDIO_GAME_THREAD. QUORL_AUDIO_DBG (presence) is read once.
namespace audio_switches {
std::optional<std::string> low_latency();
std::optional<std::string> mode();
std::optional<std::string> latency_ms();
std::optional<std::string> buffer_ms();
std::optional<std::string> volume();
std::optional<std::string> dump();
std::optional<std::string> device();
std::optional<std::string> cfg();
std::optional<std::string> device_id();
bool nofx();
bool game_thread();
bool dbg();
// QUORL_AUDIO_BT (text) and QUORL_AUDIO_DBG (presence), read on every call
// by the game's audio hooks.
std::optional<std::string> backtrace_id();
bool dbg_now();
// QUORL_AUDIO_HIDDEN_DEVICE (text), read on every call.
std::optional<std::string> hidden_device();
// QUORL_SFX_LOG (text): the sound-effect log's file, read once.
std::optional<std::string> sfx_log();
}  // namespace audio_switches

// The renderer's settings, read on every call: QUORL_MSAA,
// QUORL_RENDER_SCALE and QUORL_ASPECT (text; see render/settings).
namespace render_switches {
std::optional<std::string> msaa();
std::optional<std::string> render_scale();
std::optional<std::string> aspect();
}  // namespace render_switches

}  // namespace quorl_engine::host
