#pragma once
// Small helpers the snapshot sources share; not part of the snapshot
// interface.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quorl_engine/src/snapshot/page_bits.hpp"

namespace quorl_engine::snapshot::detail {

inline bool same_page(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, page_bytes) == 0; }

// Page `page` of the live range that starts at `start`.
inline const unsigned char* live_page(std::uintptr_t start, std::size_t page) {
  return reinterpret_cast<const unsigned char*>(start + std::uint64_t{page} * page_bytes);
}

}  // namespace quorl_engine::snapshot::detail
