#pragma once
// Helpers of the record tests: console images written by hand, word by word,
// and questions about what a decode registered.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records.hpp"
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
    std::size_t width = kind == "u8" || kind == "i8" || kind == "bits" ? 1
                        : kind == "u16" || kind == "i16"             ? 2
                        : kind == "u32" || kind == "i32" || kind == "f32" ? 4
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
    EXPECT_EQ(native_value(record, type, f.path), console_value(img, base + f.offset, f.width)) << type << "." << f.path;
}

// One record type of a family and the scalars it must hold.
struct Block {
  std::string_view type;
  const void* (*get)(tcdecode::Decoder&, std::uint32_t);
  std::span<const FieldAt> fields;
};

template <class T>
const void* get_record(tcdecode::Decoder& d, std::uint32_t address) {
  return tcdecode::cached_record<T>(d, address);
}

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

}  // namespace quorl::record_tests
