#pragma once
// The environment switches of quorl_core's own modules, each read in this one
// place (quorl_core/src/env.hpp holds the forms they are read in).
namespace quorl::switches {

// QUORL_LOG_STUBS (anything but exactly "0", see link::read_log_stubs), read
// once per process: the once-per-text logs of tolerated missing calls and
// stub answers.
bool log_stubs();

}  // namespace quorl::switches
