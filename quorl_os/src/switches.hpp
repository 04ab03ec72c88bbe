#pragma once
// The environment variables quorl_os reads, each in this one place. Values
// as the system holds them (null: unset), read on every call.
namespace quorl_os::switches {

// QUORL_WRITE_WATCH_FALLBACK: forces write watching onto the protection
// fallback (see write_watch::read_fallback_switch).
const char* write_watch_fallback();
// LD_PRELOAD: shows valgrind's preloads (see write_watch::under_valgrind).
const char* ld_preload();

}  // namespace quorl_os::switches
