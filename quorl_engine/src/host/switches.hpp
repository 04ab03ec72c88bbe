#pragma once
// The engine's own environment switches, each read once per process on first
// use (concurrent first readers wait for the one reading), and the engine's
// clock origin.
//
// The read_* functions are the readers behind the getters, as pure functions
// of the variable's value (absent: unset, or not valid UTF-8 where the switch
// reads text).
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorl_engine::host {

// Valid text beginning with "1".
bool read_begins_with_1(std::optional<std::string_view> text);
// On unless the raw value is exactly "off".
bool read_asset_sparse(std::optional<std::string_view> raw);

// QUORL_TICK_SPIKE: the frame step's slow-tick threshold in milliseconds (the
// frame step reads it).
std::optional<double> tick_spike_ms();
// QUORL_RECLAIM_POISON, QUORL_RECLAIM_LEAK, QUORL_RECLAIM_SORTED (the flag
// rule): the archive module's handling of freed archive blocks.
bool reclaim_poison();
bool reclaim_leak();
bool reclaim_sorted();
// QUORL_CARD_DIAG (begins with "1"): the card emulation's diagnostics.
bool card_diag();
// QUORL_ASSET_LOG, QUORL_ASSET_DIGEST (presence): the asset service's log
// lines and content digests.
bool asset_log();
bool asset_digest();
// QUORL_ASSET_SPARSE: the asset service's sparse mode; only "off" turns it off.
bool asset_sparse();
// QUORL_LOG_STUBS (anything but "0"): the once-per-name log of unported names.
bool log_stubs();
// QUORL_DECODE_PROF (presence): decode profiling.
bool decode_prof();
// QUORL_CSS_TRACE (begins with "1"): the machine-code mod host's
// character-select trace.
bool css_trace();
// QUORL_FAULT_WATCH (presence): on only when the thread's page-fault counters
// can be read, which the asset service then samples around its operations.
bool fault_watch();

// QUORL_SKIP_MEMCARD (begins with "1"), read on every call.
bool skip_memcard_switch();

// Presence of a variable the caller names, read once per name.
bool present_once(std::string_view name);

// Monotonic nanoseconds at the first call; the disc and asset services log
// durations relative to it.
std::uint64_t clock_origin_ns();

}  // namespace quorl_engine::host
