#pragma once
// Small process-wide lists several engine parts share, each behind its own
// mutex: the name handles that stand where a character kind is expected,
// the change detector of a 52-word record, and the two input-word lists a
// script operation lends the game for one call. Every operation keeps its
// allocations out of the game arena. Entries are never removed, so handles
// stay valid.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorl_engine::lists {

inline constexpr std::int32_t first_name_handle = -1000;

// Appends a copy of the bytes; the new entry's handle (-1000 - index).
std::int32_t register_name(std::string_view bytes);
// The bytes of a handle's entry, or an empty text when there is none.
std::string lookup_name(std::int32_t handle);

inline constexpr std::size_t watched_words = 52;
// False (changed) when the stored list is not exactly these words, which
// are then stored; true when they are the same.
bool note_unchanged(std::span<const std::uint32_t, watched_words> words);

enum class InputWords : std::uint8_t { echo, hit_rules };
void set_input_words(InputWords which, std::span<const std::uint32_t> words);
void clear_input_words(InputWords which);
// 0 past the list's end.
std::uint32_t input_word(InputWords which, std::uint64_t index);

}  // namespace quorl_engine::lists
