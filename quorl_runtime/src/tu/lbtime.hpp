#pragma once
// The runtime library's time services: the console clock in whole seconds
// and the calendar fields of a count of seconds, both on the console's time
// base (ticks at a quarter of the bus clock).
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"

struct OSCalendarTime;

// Seconds since the counter's origin, saturated at 0xFFFFFFFF (a negative
// count saturates too).
std::uint32_t lbTime_GetTimeInSeconds();
QUORL_OVERRIDE_SLOT(lbTime_GetTimeInSeconds);
// Fills the record for that many seconds after the counter's origin.
void lbTime_SecondsToCalendarTime(OSCalendarTime* out, std::uint32_t seconds);
QUORL_OVERRIDE_SLOT(lbTime_SecondsToCalendarTime);
