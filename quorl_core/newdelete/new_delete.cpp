// Replaces every form of operator new and delete with the tracking allocator.
//
// The allocator's free decisions need the block's size (arena size class,
// guard block or heap block, the heap byte counter), but C++ often frees
// without it: deletes of arrays of trivial types, incomplete types and most
// frees made inside the C++ library are unsized. So every block carries its
// size in a header just before the object: max(16, alignment) bytes, which
// keeps the object's alignment, with the size in the last 8 of them. Sized
// and unsized deletes then free the same way, and the allocator always gets
// exactly the size it was asked for. The header sits in front, so the
// object's end still meets a guard page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "quorl_core/src/alloc/tracking.hpp"

namespace {

constexpr std::size_t default_align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

std::size_t header_size(std::size_t align) { return align > default_align ? align : default_align; }

void* allocate(std::size_t size, std::size_t align) noexcept {
  if (align < default_align) align = default_align;
  std::size_t header = header_size(align);
  if (size > std::numeric_limits<std::size_t>::max() - header) return nullptr;
  auto* block = static_cast<unsigned char*>(quorl::alloc::traced_alloc(size + header, align));
  if (!block) return nullptr;
  unsigned char* object = block + header;
  std::uint64_t total = size + header;
  std::memcpy(object - 8, &total, 8);
  return object;
}

void* allocate_or_throw(std::size_t size, std::size_t align) {
  if (void* p = allocate(size, align)) return p;
  throw std::bad_alloc();
}

void release(void* object, std::size_t align) noexcept {
  if (!object) return;
  if (align < default_align) align = default_align;
  auto* p = static_cast<unsigned char*>(object);
  std::uint64_t total;
  std::memcpy(&total, p - 8, 8);
  quorl::alloc::traced_dealloc(p - header_size(align), total, align);
}

std::size_t align_of(std::align_val_t a) { return static_cast<std::size_t>(a); }

}  // namespace

void* operator new(std::size_t n) { return allocate_or_throw(n, default_align); }
void* operator new[](std::size_t n) { return allocate_or_throw(n, default_align); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, default_align); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, default_align); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate_or_throw(n, align_of(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_or_throw(n, align_of(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, align_of(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, align_of(a));
}

// The size the sized forms pass is the one the header holds.
void operator delete(void* p) noexcept { release(p, default_align); }
void operator delete[](void* p) noexcept { release(p, default_align); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p, default_align); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p, default_align); }
void operator delete(void* p, std::size_t) noexcept { release(p, default_align); }
void operator delete[](void* p, std::size_t) noexcept { release(p, default_align); }
void operator delete(void* p, std::align_val_t a) noexcept { release(p, align_of(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { release(p, align_of(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { release(p, align_of(a)); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { release(p, align_of(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { release(p, align_of(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { release(p, align_of(a)); }
