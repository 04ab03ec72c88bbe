#pragma once
// The match scenario text: items "key=value" separated by ";", turned into
// the launch record the boot operations take.
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/host/launch_record.hpp"

namespace quorl_engine::scenario {

// The record, or the failing item's error text.
quorl::Result<host::LaunchRecord> parse(std::string_view text);

// The number after `prefix` when the token is the prefix followed by one or
// more decimal digits and nothing else (and the number fits 32 bits).
std::optional<std::int32_t> prefixed_int(std::string_view token, std::string_view prefix);

}  // namespace quorl_engine::scenario
