#pragma once
// The static write watch: protects the game statics' sections read-only and
// marks each page's first write in a per-range bitmap, which the snapshot
// machinery takes and clears at every refresh.
#include <cstddef>
#include <cstdint>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/snapshot/page_bits.hpp"

namespace quorl_engine::snapshot::pagewatch {

inline constexpr std::size_t max_ranges = 8;

struct Range {
  std::uintptr_t start = 0;
  std::size_t len = 0;
};

// "a static write watch is already active", "too many static ranges",
// "VirtualProtect failed on a static section".
quorl::Result<void> watch(const Range* ranges, std::size_t n);
bool active();
std::size_t count();
Range range(std::size_t i);
// Take-and-clear of range i's faulted pages into `bits`.
void take_faulted(std::size_t i, PageBits& bits);
// Makes pages [first, first + n) of range i read-only again; false when the
// system refuses or i is not watched.
bool protect_again(std::size_t i, std::size_t first, std::size_t n);
void unwatch();

}  // namespace quorl_engine::snapshot::pagewatch
