#pragma once
// The platform layer's one log line writer and its on/off switch reader.
#include <cstdint>
#include <span>
#include <string_view>

namespace quorl_platform {

// One whole line on standard error, unless QUORL_PLATFORM_QUIET is exactly
// "1" (read on every call).
void platform_log(std::string_view text);

enum class Switch : std::uint8_t { Unset, Off, On };

// Unset when the variable is absent; off for empty, "0", "no", "off",
// "false" in any letter case (no blanks trimmed); on otherwise.
Switch env_switch(const char* name);

// QUORL_PAD_NO_PAUSE is exactly "1"; read once, on first use.
bool pad_no_pause();

// Samples in microseconds, sorted in place; the answer in milliseconds.
double percentile_ms(std::span<std::uint32_t> samples, double p);

}  // namespace quorl_platform
