#pragma once
// Bodies of the name dispatch's own rows that reach into the engine. Each
// takes the row's argument words and answers the dispatch's value word.
#include <cstdint>

namespace quorl_link::dispatch_native {

// The disc file table's entry number of the NUL-terminated path whose
// address is `path`, sign-extended (negative when the disc has no such
// file). A null path names no file. Stops with "quorl_engine::Host::boot has
// not run" before the engine has a disc.
std::uint64_t disc_entry(std::uint64_t path);

}  // namespace quorl_link::dispatch_native
