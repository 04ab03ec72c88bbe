#pragma once
// What the tracking allocator knows of the game arena, which lives in the
// engine: its place, its operations and its misuse reporter, and the start
// of the copy-on-write store's active range over it. The engine installs
// them; until then nothing routes there. Every read is one atomic load.
#include <cstddef>
#include <cstdint>

namespace quorl::alloc {

// The arena's reservation: [base, base + arena_span).
inline constexpr std::uint64_t arena_span = 17179869184;  // 16 GiB

// The arena's operations. The table must live until exit; none of its
// functions may call back into the tracking allocator for the same request.
struct ArenaOps {
  void* (*alloc)(std::size_t align, std::size_t size);
  void* (*alloc_zeroed)(std::size_t align, std::size_t size);
  void (*free)(void* block, std::size_t align, std::size_t size);
  // Old and new size fall into the same size class (a reallocation keeps
  // the block).
  bool (*same_class)(std::size_t old_size, std::size_t new_size);
  // Counts a failed request and keeps the first few.
  void (*note_failure)(std::size_t align, std::size_t size);
};

// Installed once by the engine (null: no arena).
void install_arena(const ArenaOps* ops);
const ArenaOps* arena_ops();

// Published by the arena when it has reserved its range; 0 until then.
void set_arena_base(std::uintptr_t base);
std::uintptr_t arena_base();

// The block lies in the arena's reservation.
bool in_arena(const void* block);

// Start of the copy-on-write store's active range; 0 while none is active.
void set_cow_active_start(std::uintptr_t start);
std::uintptr_t cow_active_start();

// Called by the arena when it catches a misuse of its memory (a double free,
// a write after free); must not allocate.
using MisuseHook = void (*)(const char* kind, std::size_t kind_len, std::uintptr_t block, std::size_t size);
void set_misuse_hook(MisuseHook hook);
MisuseHook misuse_hook();

}  // namespace quorl::alloc
