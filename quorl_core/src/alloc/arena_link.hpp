#pragma once
// What the tracking allocator knows of the game arena, which lives in the
// engine: its place, its operations and its misuse reporter. The engine
// installs them when it reserves the arena; until then nothing routes there.
#include <cstddef>
#include <cstdint>

namespace quorl::alloc {

// Called by the arena when it catches a misuse of its memory (a double free,
// a write after free); must not allocate.
using MisuseHook = void (*)(const char* kind, std::size_t kind_len, std::uintptr_t block, std::size_t size);
void set_misuse_hook(MisuseHook hook);
MisuseHook misuse_hook();

}  // namespace quorl::alloc
