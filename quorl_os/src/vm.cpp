#include "quorl_os/src/vm.hpp"

#include <sys/mman.h>

namespace quorl_os::vm {
namespace {

int prot_of(Access access) {
  switch (access) {
    case Access::none: return PROT_NONE;
    case Access::read: return PROT_READ;
    case Access::read_write: return PROT_READ | PROT_WRITE;
  }
  return PROT_NONE;
}

}  // namespace

void* reserve(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void* place_fixed(std::uintptr_t address, std::size_t bytes, Access access) {
  void* want = reinterpret_cast<void*>(address);
  void* p =
      ::mmap(want, bytes, prot_of(access), MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (p != want) {  // kernels without MAP_FIXED_NOREPLACE treat it as a hint
    ::munmap(p, bytes);
    return nullptr;
  }
  return p;
}

void* map(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool commit(void* address, std::size_t bytes) { return ::mprotect(address, bytes, PROT_READ | PROT_WRITE) == 0; }

bool decommit(void* address, std::size_t bytes) {
  if (::madvise(address, bytes, MADV_DONTNEED) != 0) return false;
  return ::mprotect(address, bytes, PROT_NONE) == 0;
}

bool protect(void* address, std::size_t bytes, Access access) {
  return ::mprotect(address, bytes, prot_of(access)) == 0;
}

bool release(void* address, std::size_t bytes) { return ::munmap(address, bytes) == 0; }

}  // namespace quorl_os::vm
