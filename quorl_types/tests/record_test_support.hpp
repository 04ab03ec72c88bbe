#pragma once
// Helpers of the record tests: console images written by hand, word by word,
// and questions about what a decode registered.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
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

}  // namespace quorl::record_tests
