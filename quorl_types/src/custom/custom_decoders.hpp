#pragma once
// Decoders of the archive symbols that no single generated record
// describes: tables whose length is the distance to the next object,
// fighter and item data whose sub-tables carry no counts, effect and text
// banks. Each is a product of the decoder core, named by its custom type
// ("sis", "ftdata", ...).
//
// Every custom product's block is one 8-byte result cell: the fill stores
// the native result there (a block of its own size, or null), because most
// results have a size only the data gives. `custom_result` reads it.
//
// The decoder's object starts are the extent list: every public symbol's
// offset, the data block's size and every relocation target inside it.
#include <cstdint>
#include <span>
#include <string_view>

#include "quorl_core/src/decode/decoder.hpp"

namespace quorl_types::custom {

// Null for a tag that names no custom decoder.
const quorl::tcdecode::Product* find_custom_product(std::string_view tag);

// The tags `find_custom_product` answers, in table order.
std::span<const std::string_view> custom_tags();

// The native result held by a custom product's block (after the fills ran).
inline void* custom_result(const void* block) { return block == nullptr ? nullptr : *static_cast<void* const*>(block); }

// Names the public symbol at `offset`: the fighter data decoder reads the
// fighter's name from it. Without it the name comes from the kind's own
// symbol in the per-kind table.
void note_custom_symbol(quorl::tcdecode::Decoder& d, std::uint32_t offset, std::string_view name);

}  // namespace quorl_types::custom
