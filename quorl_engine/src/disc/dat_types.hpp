#pragma once
// The type table of archive publics: a public symbol's name says which record
// type lives at it (data/archive/dat_symbols.tsv, generated into
// dat_types_table.cpp), and the decode dispatch turns (type, offset) into a
// native object through the generated decoders or a custom decoder.
#include <cstdint>
#include <span>
#include <string_view>

#include "quorl_core/src/decode/decoder.hpp"

namespace quorl_engine::disc::dat_types {

enum class Kind : std::uint8_t { record, pointer, array, none, custom, unknown };

// The kind and the type name (a generated record's name or a custom tag;
// empty for none and unknown).
struct TypeRef {
  Kind kind = Kind::unknown;
  std::string_view type;
  friend bool operator==(const TypeRef&, const TypeRef&) = default;
};

// "record", "pointer", "array", "none", "custom", "unknown".
std::string_view kind_name(Kind kind);

// The type reference of a public's name: names of fewer than 3 characters
// are unknown; then the exact names; then, for names of 4 characters or
// more, the prefix and suffix rules in order (a rule only for names that can
// hold its text); the first match wins; nothing matches: unknown.
TypeRef type_of(std::string_view name);

// The custom decoder of a tag; null for a tag that names none.
const quorl::tcdecode::Product* custom_product(std::string_view tag);

// The native object of a typed public at `offset` whose object may take
// `size_limit` bytes (to the next public or the data block's end): the
// record, the pointer cell, the array of size_limit / record size elements,
// null for none, the custom decoder's native result (null for a tag without
// a decoder).
// Records, cells and arrays are zero until the decoder's pending fills run;
// a custom object is filled before the call returns. A type without
// a decoder stops with "dat_types: no decoder for record <type>" (pointer to,
// array of).
void* decode(quorl::tcdecode::Decoder& d, const TypeRef& type, std::uint32_t offset, std::uint32_t size_limit);

namespace detail {

enum class Side : std::uint8_t { prefix, suffix };
struct ExactName {
  std::string_view name;
  TypeRef type;
};
struct NameRule {
  Side side;
  std::string_view text;
  TypeRef type;
};
struct RecordDecoder {
  std::string_view type;
  void* (*decode)(quorl::tcdecode::Decoder& d, std::uint32_t offset);
};
struct ArrayDecoder {
  std::string_view type;
  std::uint32_t stride;
  void* (*decode)(quorl::tcdecode::Decoder& d, std::uint32_t offset, std::uint64_t count);
};

// The generated tables: exact names and decoders in byte order, rules in the
// order they are tried.
std::span<const ExactName> exact_table();
std::span<const NameRule> rule_table();
std::span<const RecordDecoder> record_table();
std::span<const RecordDecoder> pointer_table();
std::span<const ArrayDecoder> array_table();

}  // namespace detail
}  // namespace quorl_engine::disc::dat_types
