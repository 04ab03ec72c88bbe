#pragma once
// The environment switches of the link layer, each read in this one place.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorl_link::switches {

// Presence (any value), read on every installation of the hand-written
// links: the fighter slot 800895E0 keeps its group's pass-through shim
// instead of the byte-swapping one (see ManualLinks).
inline constexpr const char* no_byte_swap_switch = "QUORL_NO_800895E0";
bool no_byte_swap();

// QUORL_PLOVIT_FROZEN_WZ (see read_frozen_stadium), read once.
std::int32_t frozen_stadium();

// QUORL_QEL_OFF as valid text (absent otherwise), read at each use.
std::optional<std::string> qel_off();
// QUORL_UNLOCK_ALL as valid text (absent otherwise), read at each use.
std::optional<std::string> unlock_all();
// QUORL_RAND_TRACE_DEPTH: an unsigned decimal with an optional "+"; 6 when
// absent, empty or not a number. Read at each use.
std::size_t rand_trace_depth();

}  // namespace quorl_link::switches
