#pragma once
#include <cstddef>
#include <cstdint>

namespace quorl {

// The game arena's misuse report: one line naming the misuse, the block and
// whether the thread was in the game scope, then the call stack. Never
// allocates.
void arena_misuse_report(const char* kind, std::size_t kind_len, std::uintptr_t address, std::size_t size);

}  // namespace quorl
