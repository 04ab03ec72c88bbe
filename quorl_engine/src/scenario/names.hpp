#pragma once
// The short words of scenario texts: fighters and stages by name, the
// "skipmemcard" item, and name handles for fighters only the disc or a mod
// can answer.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorl_engine::scenario {

// Exact, case-sensitive whole words; the character kind or none.
std::optional<std::int32_t> fighter_from_name(std::string_view word);
// Exact words; the external stage id (the numbering of "ext:<n>") or none.
std::optional<std::int32_t> stage_from_name(std::string_view word);

// The last "skipmemcard" item of a text: 1 when its value begins with "1",
// 0 for any other value, -1 when the text has none.
std::int32_t skip_memcard(std::string_view text);

// A name handle for a fighter resolved later (-1000, -1001, ...). Any kind
// below -999 is a handle.
std::int32_t register_name(std::string_view name);
inline bool is_name_handle(std::int32_t kind) { return kind < -999; }

// The reader of a fighter's special-attribute record chosen by the
// fighter's internal name (the fighter data decoders ask it for the
// "ext_attr" field): the reader is named by the first name that uses it;
// for some readers the decoded-object store is asked first for the decode
// slot of the index (without one: known, but no record). Unknown names: none.
struct AttributeReader {
  std::string_view reader;
  bool slot_first = false;
  bool operator==(const AttributeReader&) const = default;
};
std::optional<AttributeReader> attribute_reader(std::string_view internal_name);

}  // namespace quorl_engine::scenario
