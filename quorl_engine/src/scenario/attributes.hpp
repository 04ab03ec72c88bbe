#pragma once
// The typed readers of fighters' special-attribute records, chosen by the
// fighter's internal name through the scenario's name table.
#include <cstdint>
#include <string_view>

#include "quorl_core/src/decode/decoder.hpp"

namespace quorl_engine::scenario {

// The record type the reader of `reader` decodes ("jusk" ->
// "ftJusk_DatAttrs"); empty for a reader without a record type.
std::string_view attribute_record_type(std::string_view reader);

// The special attributes of the fighter of that internal name decoded at
// `offset`; null for a name without a reader or a reader without a record
// type (the generated value stays).
void* read_fighter_attributes(std::string_view internal_name, quorl::tcdecode::Decoder& d, std::uint32_t offset);

}  // namespace quorl_engine::scenario
