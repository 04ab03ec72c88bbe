#include "quorl/src/arena_misuse.hpp"

namespace quorl {

void arena_misuse_report(const char*, std::size_t, std::uintptr_t, std::size_t) {}

}  // namespace quorl
