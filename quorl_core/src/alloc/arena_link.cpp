#include "quorl_core/src/alloc/arena_link.hpp"

#include <atomic>

namespace quorl::alloc {
namespace {
constinit std::atomic<MisuseHook> hook{nullptr};
constinit std::atomic<const ArenaOps*> ops{nullptr};
constinit std::atomic<std::uintptr_t> base{0};
constinit std::atomic<std::uintptr_t> cow_start{0};
}

void set_misuse_hook(MisuseHook h) { hook.store(h, std::memory_order_release); }
MisuseHook misuse_hook() { return hook.load(std::memory_order_acquire); }

void install_arena(const ArenaOps* o) { ops.store(o, std::memory_order_release); }
const ArenaOps* arena_ops() { return ops.load(std::memory_order_acquire); }

void set_arena_base(std::uintptr_t b) { base.store(b, std::memory_order_release); }
std::uintptr_t arena_base() { return base.load(std::memory_order_acquire); }

bool in_arena(const void* block) {
  std::uintptr_t b = arena_base();
  auto p = reinterpret_cast<std::uintptr_t>(block);
  return b != 0 && p >= b && p - b < arena_span;
}

void set_cow_active_start(std::uintptr_t start) { cow_start.store(start, std::memory_order_release); }
std::uintptr_t cow_active_start() { return cow_start.load(std::memory_order_acquire); }

}  // namespace quorl::alloc
