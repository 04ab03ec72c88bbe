#pragma once
// Virtual memory: reservations, commits and protections of page ranges.
#include <cstddef>
#include <cstdint>

namespace quorl_os::vm {

inline constexpr std::size_t page_size = 4096;

enum class Access { none, read, read_write };

// Reserves an address range without backing it: every page is inaccessible
// until committed. nullptr on failure (errno holds the reason).
void* reserve(std::size_t bytes);

// Reserves exactly [address, address + bytes) and commits it with `access`;
// never replaces an existing mapping. nullptr when the range is taken or the
// system refuses.
void* place_fixed(std::uintptr_t address, std::size_t bytes, Access access);

// Maps a fresh read-write range anywhere (zero-filled).
void* map(std::size_t bytes);

// Makes pages of a reservation usable (read-write).
bool commit(void* address, std::size_t bytes);

// Gives the pages' memory back and makes them inaccessible again; the range
// stays reserved. Committing them later yields zero pages.
bool decommit(void* address, std::size_t bytes);

bool protect(void* address, std::size_t bytes, Access access);

// Unmaps a reservation or mapping.
bool release(void* address, std::size_t bytes);

inline std::size_t round_up(std::size_t n, std::size_t to = page_size) { return (n + to - 1) / to * to; }

}  // namespace quorl_os::vm
