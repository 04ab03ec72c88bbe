#pragma once
// The environment switches of the fighter library, each read in this one
// place.
#include <cstdint>
#include <optional>

namespace quorl_fighter::switches {

// QUORL_NH_DUMP (a decimal slot number): the fighter slot whose hash inputs
// the frame digest prints. Read on every call without allocating: the digest
// runs inside the frame.
std::optional<std::int32_t> nh_dump();

// QUORL_TAG_INPLACE: in-place tag swaps when the value begins with "1".
// Read once.
bool tag_inplace();

// QUORL_ENVOY_WAVE_OLD: the older wave swap when set to anything. Read once.
bool envoy_wave_old();

// QUORL_LOG_MOTION: the motion log, on when set and not beginning with "0"
// (an empty value counts as set). Read once.
bool log_motion();

}  // namespace quorl_fighter::switches
