#pragma once
// What the custom decoders share: the extent rule, raw addresses, native
// blocks owned by the decoder, and the word, run, kind and pointer tables.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_core/src/decode/records.hpp"

namespace quorl_types::custom {

namespace td = quorl::tcdecode;

// The native address of the data block's first byte.
inline std::uint8_t* image_base(td::Decoder& d) {
  if (d.in_place_base()) return d.in_place_base();
  return const_cast<std::uint8_t*>(d.image().data());
}
// A native pointer into the data block itself (its bytes stay big-endian).
inline void* raw_address(td::Decoder& d, std::uint32_t target) { return image_base(d) + target; }

// Bytes from `offset` to the next extent-list entry above it; 0 when there
// is none.
inline std::uint32_t extent_of(const td::Decoder& d, std::uint32_t offset) {
  std::span<const std::uint32_t> s = d.object_starts();
  auto it = std::upper_bound(s.begin(), s.end(), offset);
  return it == s.end() ? 0 : *it - offset;
}
inline bool has_extent(const td::Decoder& d, std::uint32_t offset) {
  std::span<const std::uint32_t> s = d.object_starts();
  return std::upper_bound(s.begin(), s.end(), offset) != s.end();
}
// Element counts by the extent rule: 1 without an extent, at least 1.
inline std::uint64_t extent_count(const td::Decoder& d, std::uint32_t offset, std::uint32_t size) {
  return std::max<std::uint64_t>(extent_of(d, offset) / size, 1);
}
inline std::uint64_t extent_words(const td::Decoder& d, std::uint32_t offset) { return extent_count(d, offset, 4); }

// A zero-filled native block of `bytes` (rounded up to 8), owned by the
// decoder under `type_name`.
void* new_block(td::Decoder& d, std::string_view type_name, std::uint64_t bytes);
template <class T>
T* new_array(td::Decoder& d, std::string_view type_name, std::uint64_t count) {
  return static_cast<T*>(new_block(d, type_name, sizeof(T) * count));
}

inline void put_ptr(void* block, std::uint64_t byte_offset, const void* p) {
  std::memcpy(static_cast<std::uint8_t*>(block) + byte_offset, &p, sizeof p);
}
inline void* get_ptr(const void* block, std::uint64_t byte_offset) {
  void* p;
  std::memcpy(&p, static_cast<const std::uint8_t*>(block) + byte_offset, sizeof p);
  return p;
}

// A generated record array at a known address, by the extent rule
// (at least `minimum`); cached per address.
template <class T>
T* extent_array_at(td::Decoder& d, std::uint32_t target, std::uint64_t minimum = 1) {
  std::uint64_t n = std::max<std::uint64_t>(extent_count(d, target, td::Element<T>::stride), minimum);
  return td::cached_array_at<T>(d, target, n);
}
template <class T>
T* extent_array_ref_at(td::Decoder& d, std::uint32_t field, std::uint64_t minimum = 1) {
  td::PtrRead p = d.read_ptr(field);
  return p.valid ? extent_array_at<T>(d, p.word, minimum) : nullptr;
}
// The record of the relocated word at `field`, or null.
template <class T>
T* ref_at(td::Decoder& d, std::uint32_t field) {
  return td::record_ref_at<T>(d, field);
}

// u32 words read from the target of `slot`: max(minimum, extent words).
std::uint32_t* decode_word_table(td::Decoder& d, std::uint32_t slot, std::uint64_t minimum);
// Runs of nine-word records from `target`, up to and including the first
// whose first word is 0 (at most 256 records).
std::uint32_t* decode_record_run(td::Decoder& d, std::uint32_t target);
// max(minimum, extent words) 8-byte slots: record runs below the extent
// count, 0 beyond.
void** decode_kind_table(td::Decoder& d, std::uint32_t slot, std::uint64_t minimum);
// Count by the extent rule on the target of `slot`; slot i the element at
// the pointer in word i, or 0.
template <class Element>
void** decode_pointer_table(td::Decoder& d, std::uint32_t slot, Element element) {
  td::PtrRead p = d.read_ptr(slot);
  if (!p.valid) return nullptr;
  const std::uint64_t n = extent_words(d, p.word);
  auto** out = new_array<void*>(d, "custom pointer table", n);
  for (std::uint64_t i = 0; i < n; ++i) {
    td::PtrRead e = d.read_ptr(std::uint32_t(p.word + 4 * i));
    out[i] = e.valid ? element(e.word) : nullptr;
  }
  return out;
}
// The same over a table that starts at `table` itself.
template <class Element>
void** decode_pointer_table_at(td::Decoder& d, std::uint32_t table, Element element) {
  const std::uint64_t n = extent_words(d, table);
  auto** out = new_array<void*>(d, "custom pointer table", n);
  for (std::uint64_t i = 0; i < n; ++i) {
    td::PtrRead e = d.read_ptr(std::uint32_t(table + 4 * i));
    out[i] = e.valid ? element(e.word) : nullptr;
  }
  return out;
}

// The fills of the custom products, each storing its native result.
using ResultFn = void* (*)(td::Decoder& d, std::uint32_t offset);
void* decode_sis(td::Decoder& d, std::uint32_t offset);
void* decode_efbhv(td::Decoder& d, std::uint32_t offset);
void* decode_efdat(td::Decoder& d, std::uint32_t offset);
void* decode_ptclcmd(td::Decoder& d, std::uint32_t offset);
void* decode_ptcltex(td::Decoder& d, std::uint32_t offset);
void* decode_dyntemplate(td::Decoder& d, std::uint32_t offset);
void* decode_rawptrs(td::Decoder& d, std::uint32_t offset);
void* decode_rawhalves(td::Decoder& d, std::uint32_t offset);
void* decode_stcicns(td::Decoder& d, std::uint32_t offset);
void* decode_lbrefdata(td::Decoder& d, std::uint32_t offset);
void* decode_qelselchr(td::Decoder& d, std::uint32_t offset);
void* decode_kumitetable(td::Decoder& d, std::uint32_t offset);
void* decode_eventlevels(td::Decoder& d, std::uint32_t offset);
void* decode_dynmodel(td::Decoder& d, std::uint32_t offset);
void* decode_lightlist(td::Decoder& d, std::uint32_t offset);
void* decode_rawwords(td::Decoder& d, std::uint32_t offset);
void* decode_plco(td::Decoder& d, std::uint32_t offset);
void* decode_itco(td::Decoder& d, std::uint32_t offset);
void* decode_itemdata(td::Decoder& d, std::uint32_t offset);
void* decode_ftdata(td::Decoder& d, std::uint32_t offset);

// Shared by the fighter and item decoders.
void register_article_sides(td::Decoder& d, std::uint32_t article);
void** decode_article_table(td::Decoder& d, std::uint32_t slot);
void typed_attributes_for_kind(td::Decoder& d, std::uint32_t kind, std::uint32_t article);
void choose_article_layout(td::Decoder& d, std::string_view name, std::span<const std::uint32_t> articles);

// The symbol name noted at `offset`, or empty.
std::string_view noted_symbol(td::Decoder& d, std::uint32_t offset);

}  // namespace quorl_types::custom
