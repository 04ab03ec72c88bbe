#pragma once
// The host block: the memory that plays the console's main memory. Game code
// keeps 32-bit addresses into it, so it is placed below 4 GiB, at the first
// free address of a fixed search order.
#include <cstdint>

#include "quorl_core/src/result.hpp"

namespace quorl_engine::host {

inline constexpr std::uint64_t low_block_granule = 65536;
inline constexpr std::uintptr_t low_block_first = 0x81000000;
inline constexpr std::uintptr_t low_block_step = 0x1000000;  // 16 MiB
inline constexpr std::uint64_t low_limit = 0x100000000;      // 4 GiB

struct LowBlock {
  std::uintptr_t address;
  std::uint64_t size;
};

// Reserves and commits (read-write) a block of `size` rounded up to 64 KiB at
// the first of low_block_first, + low_block_step, ... where it is free and
// ends at or below 4 GiB, and starts its write watch. Errors: "no {:#x}-byte
// block below 4 GiB"; "no write watch for the {:#x}-byte block at {:#x}" (the
// block is given back).
quorl::Result<LowBlock> reserve_low_block(std::uint64_t size);

// Ends the write watch of a block that stays reserved but is no longer the
// host's: only a few ranges can be watched at a time.
void retire_low_block(std::uintptr_t address);

}  // namespace quorl_engine::host
