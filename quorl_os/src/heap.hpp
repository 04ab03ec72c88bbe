#pragma once
// The process heap: the C library's allocator, used directly by the tracking
// allocator (never by other code: everything else allocates through new).
#include <cstddef>
#include <cstdlib>

namespace quorl_os::heap {

inline void* alloc(std::size_t n) { return std::malloc(n); }
inline void* alloc_zeroed(std::size_t n) { return std::calloc(1, n); }
inline void* realloc(void* p, std::size_t n) { return std::realloc(p, n); }
inline void free(void* p) { std::free(p); }

}  // namespace quorl_os::heap
