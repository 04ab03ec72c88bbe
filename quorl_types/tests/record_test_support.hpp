#pragma once
// Helpers of the record tests: console images written by hand, word by word,
// decodes of them, and questions about what a decode registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/record_info.hpp"
#include "tests/fixtures/be_writer.hpp"

namespace quorl::record_tests {

using quorl::fixtures::Bytes;

// Big-endian, as the console stores them; a write past the end throws.
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) { fixtures::put_u32(b, at, v); }
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) { fixtures::put_u16(b, at, v); }
inline void putf(Bytes& b, std::size_t at, float f) { fixtures::put_f32(b, at, f); }
inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A relocated pointer word.
inline void ptr(Bytes& b, std::vector<std::uint32_t>& relocs, std::uint32_t at, std::uint32_t target) {
  put32(b, at, target);
  relocs.push_back(at);
}

// A signed field's 32 bits.
inline std::uint32_t u(std::int32_t v) { return std::uint32_t(v); }

// A native field's 32 bits and the console offset of its word in a record.
struct WordCase {
  const char* name;
  std::uint32_t word;
  std::uint32_t at;
};

// Words that carry their own console offset (`tag` plus the offset), so a
// field read from the wrong place reads a wrong number. Each test file
// takes a tag of its own.
struct TaggedWords {
  std::uint32_t tag;

  constexpr std::uint32_t at(std::uint32_t offset) const { return tag + offset; }
  // The words of the `size` bytes from `from` on.
  void fill(Bytes& img, std::uint32_t from, std::uint32_t size) const {
    for (std::uint32_t a = from; a < from + size; a += 4) put32(img, a, at(a));
  }
  // Each field holds the word written at its offset from `base`.
  void expect(const std::vector<WordCase>& cases, std::uint32_t base) const {
    for (const WordCase& c : cases) EXPECT_EQ(c.word, at(base + c.at)) << c.name;
  }
};

// Callback words from `from` to `to` (every fourth byte) of the `type`
// record at `record`, each `code` plus its offset: writes them and answers
// the messages a decode gives for them, in order.
inline std::vector<std::string> put_callbacks(Bytes& img, std::string_view type, std::uint32_t record,
                                              std::uint32_t from, std::uint32_t to, std::uint32_t code) {
  std::vector<std::string> issues;
  for (std::uint32_t at = from; at <= to; at += 4) {
    put32(img, at, code + at);
    char line[128];
    std::snprintf(line, sizeof line, "function pointer word 0x%x at 0x%x: read as None (in %.*s @ 0x%x)", code + at, at,
                  int(type.size()), type.data(), record);
    issues.push_back(line);
  }
  return issues;
}

inline bool all_zero(const void* p, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::all_of(b, b + size, [](std::uint8_t v) { return v == 0; });
}

template <class... T, std::size_t... I>
std::tuple<T*...> records_at(tcdecode::Decoder& d, const std::array<std::uint32_t, sizeof...(T)>& at,
                             std::index_sequence<I...>) {
  return {tcdecode::cached_record<T>(d, at[I])...};  // braces ask for them in order
}

// Records of the given types at the given addresses, decoded together in
// that order, then what the decode handed over (which owns them):
//   auto [a, b, done] = decode<A, B>(img, {0, 0x40}, relocs);
// Nothing is read in place, so the image need not outlive the records.
template <class... T>
std::tuple<T*..., tcdecode::Finished> decode(const Bytes& img, const std::array<std::uint32_t, sizeof...(T)>& at,
                                             std::span<const std::uint32_t> relocs = {}) {
  tcdecode::Decoder d(img, relocs);
  std::tuple<T*...> records = records_at<T...>(d, at, std::index_sequence_for<T...>{});
  return std::tuple_cat(std::move(records), std::make_tuple(tcdecode::finish(std::move(d))));
}

template <class T>
std::tuple<T*, tcdecode::Finished> decode_one(const Bytes& img, std::uint32_t at = 0,
                                              std::span<const std::uint32_t> relocs = {}) {
  return decode<T>(img, {at}, relocs);
}

// The record at 0 decoded by value into a record of the caller's whose
// every byte was `fill`, as the dump tools decode into one of their own.
template <class T>
std::unique_ptr<T> decode_by_value(const Bytes& img, std::uint8_t fill) {
  auto r = std::make_unique<T>();
  std::memset(static_cast<void*>(r.get()), fill, sizeof(T));
  tcdecode::Decoder d(img, {});
  tcdecode::Record<T>::decode(d, 0, *r);
  return r;
}

// Runs `check(decoder, in_place)` on a decoder over the image twice: byte
// data copied, then read in place from the image.
template <class Check>
void for_both_readings(Bytes& img, std::span<const std::uint32_t> relocs, Check check) {
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place);
    tcdecode::Decoder d(img, relocs);
    if (in_place) d.set_in_place_base(img.data());
    check(d, in_place);
  }
}

// The element count registered for the object at `p`; 0 when there is none.
inline std::uint64_t count_of(const tcdecode::Registry& r, const void* p) {
  for (const tcdecode::DecodedObject& o : r.objects())
    if (o.ptr == p) return o.count;
  return 0;
}

inline std::size_t entries_of(const tcdecode::Registry& r, std::string_view type) {
  return std::size_t(std::count_if(r.objects().begin(), r.objects().end(),
                                   [&](const tcdecode::DecodedObject& o) { return o.type_name == type; }));
}

// Every byte a hash of its offset: a field read from the wrong offset reads
// another value (always for words, but for one case in 256 for single
// bytes), and no aligned word is a NaN, so floats keep their bits.
inline std::uint8_t mixed_byte(std::uint32_t at) {
  std::uint32_t h = at * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return std::uint8_t(at % 4 == 0 ? h & 0xBF : h);
}

inline Bytes mixed_image(std::size_t size) {
  Bytes img(size);
  for (std::size_t i = 0; i < size; ++i) img[i] = mixed_byte(std::uint32_t(i));
  return img;
}

// The big-endian value of `width` console bytes at `at`.
inline std::uint64_t console_value(const Bytes& img, std::uint32_t at, std::uint32_t width) {
  std::uint64_t v = 0;
  for (std::uint32_t i = 0; i < width; ++i) v = v << 8 | img.at(at + i);
  return v;
}

// The native bits of the scalar at `path` of a decoded `type` record, found
// through the generated field tables alone: "coll_data.floor.normal.y",
// "x914[3].state", "cmd_vars[2]". Throws when the path names no scalar.
inline std::uint64_t native_value(const void* record, std::string_view type, std::string_view path) {
  using quorl_types::gen::FieldInfo;
  const auto* at = static_cast<const std::uint8_t*>(record);
  const quorl_types::gen::RecordInfo* r = quorl_types::gen::find_record(type);
  for (;;) {
    if (!r) throw std::invalid_argument("no record " + std::string(type));
    std::string_view step = path.substr(0, path.find('.'));
    std::string_view name = step.substr(0, step.find('['));
    std::size_t index = 0;
    if (name.size() != step.size()) index = std::stoul(std::string(step.substr(name.size() + 1)));
    const FieldInfo* f = nullptr;
    for (const FieldInfo& g : r->fields)
      if (g.name == name) f = &g;
    if (!f) throw std::invalid_argument(std::string(r->name) + " has no field " + std::string(name));
    at += f->native_offset;
    std::string_view kind = f->decoded_as.substr(0, f->decoded_as.find_first_of(" ["));
    if (kind == "inline") {
      std::string_view t = f->decoded_as.substr(7);
      r = quorl_types::gen::find_record(t.substr(0, t.find_first_of(" [")));
      if (!r) throw std::invalid_argument("no record " + std::string(t));
      at += index * r->native_size;
      if (step.size() == path.size()) throw std::invalid_argument(std::string(path) + " is a record");
      path.remove_prefix(step.size() + 1);
      continue;
    }
    std::size_t width = kind == "u8" || kind == "i8" || kind == "bits"      ? 1
                        : kind == "u16" || kind == "i16"                    ? 2
                        : kind == "u32" || kind == "i32" || kind == "f32"   ? 4
                        : kind == "u64" || kind == "i64" || kind == "usize" ? 8
                                                                            : 0;
    if (width == 0 || step.size() != path.size())
      throw std::invalid_argument(std::string(path) + " is not a scalar (" + std::string(f->decoded_as) + ")");
    std::uint64_t v = 0;
    std::memcpy(&v, at + index * width, width);  // the host is little-endian
    return v;
  }
}

// One scalar of a record: its path and where its console bytes lie.
struct FieldAt {
  std::string_view path;
  std::uint32_t offset;  // from the start of the record
  std::uint32_t width;   // console bytes
};

// Each field of `table` holds the console bytes at base + offset.
inline void expect_fields_at(const void* record, std::string_view type, const Bytes& img, std::uint32_t base,
                             std::span<const FieldAt> table) {
  for (const FieldAt& f : table)
    EXPECT_EQ(native_value(record, type, f.path), console_value(img, base + f.offset, f.width))
        << type << "." << f.path;
}

// A record getter that forgets the type, for tables of record types.
using Getter = const void* (*)(tcdecode::Decoder&, std::uint32_t);

template <class T>
const void* get_record(tcdecode::Decoder& d, std::uint32_t address) {
  return tcdecode::cached_record<T>(d, address);
}

// One record type of a family and the scalars it must hold.
struct Block {
  std::string_view type;
  Getter get;
  std::span<const FieldAt> fields;
};

enum class Issues { any, none };

// Each block, decoded from an image of mixed bytes at an address other than
// 0, holds the console bytes its table names; with Issues::none the decode
// must also raise no issue (blocks without pointers).
inline void expect_blocks(std::span<const Block> blocks, Issues issues = Issues::any) {
  constexpr std::uint32_t base = 0x40;
  for (const Block& b : blocks) {
    const quorl_types::gen::RecordInfo* r = quorl_types::gen::find_record(b.type);
    ASSERT_NE(r, nullptr) << b.type;
    Bytes img = mixed_image(base + r->console_size);
    tcdecode::Decoder d(img, {});
    const void* record = b.get(d, base);
    tcdecode::Finished f = tcdecode::finish(std::move(d));
    expect_fields_at(record, b.type, img, base, b.fields);
    if (issues == Issues::none) {
      EXPECT_TRUE(f.issues.empty()) << b.type << ": " << f.issues.front();
    }
  }
}

// Whether the records `get` decodes at 0 from the two images (without
// relocations) hold the same native bytes.
inline bool decodes_alike(Getter get, std::size_t native_size, const Bytes& plain, const Bytes& marked) {
  tcdecode::Decoder a(plain, {});
  tcdecode::Decoder b(marked, {});
  const void* ra = get(a, 0);
  const void* rb = get(b, 0);
  tcdecode::Finished fa = tcdecode::finish(std::move(a));
  tcdecode::Finished fb = tcdecode::finish(std::move(b));
  return std::memcmp(ra, rb, native_size) == 0;
}

// Console bytes of a record that the decoder must never read (padding, the
// unused byte of a flag word).
struct Unread {
  std::string_view type;
  Getter get;
  std::uint32_t from, to;  // both included
};

// What the bytes around an unread run hold: mixed bytes with the run's
// bits flipped, or zeros with the run set to 0x5A.
enum class Background { mixed, zeros };

// Changing each run leaves the decoded record as it was.
inline void expect_unread(std::span<const Unread> runs, Background background = Background::mixed) {
  for (const Unread& run : runs) {
    const quorl_types::gen::RecordInfo* r = quorl_types::gen::find_record(run.type);
    ASSERT_NE(r, nullptr) << run.type;
    const bool mixed = background == Background::mixed;
    const Bytes plain = mixed ? mixed_image(r->console_size) : Bytes(r->console_size, 0);
    Bytes marked = plain;
    for (std::uint32_t at = run.from; at <= run.to; ++at) marked[at] ^= mixed ? 0xFF : 0x5A;
    EXPECT_TRUE(decodes_alike(run.get, r->native_size, plain, marked))
        << run.type << " reads its bytes 0x" << std::hex << run.from << "..0x" << run.to;
  }
}

}  // namespace quorl::record_tests
