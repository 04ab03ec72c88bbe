#pragma once
// The match scenario text: items "key=value" separated by ";", turned into
// the launch record the boot operations take.
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/host/launch_record.hpp"

namespace quorl_engine::scenario {

// The record, or the failing item's error text. Fighter names are first
// looked up among the mounted fighter definitions.
quorl::Result<host::LaunchRecord> parse(std::string_view text);

// The same with the definitions' lookup given (none: no definitions).
using DefinitionLookup = std::optional<std::int32_t> (*)(std::string_view name);
quorl::Result<host::LaunchRecord> parse_with(std::string_view text, DefinitionLookup definitions);

// The number after `prefix` when the token is the prefix followed by one or
// more decimal digits and nothing else (and the number fits 32 bits).
std::optional<std::int32_t> prefixed_int(std::string_view token, std::string_view prefix);

}  // namespace quorl_engine::scenario
