#include "quorl_core/src/alloc/reclaim_link.hpp"

#include <atomic>

namespace quorl::alloc {
namespace {
constinit std::atomic<const ReclaimOps*> ops{nullptr};
constinit std::atomic<std::uintptr_t> base{0};
constinit thread_local void* current = nullptr;
}  // namespace

void install_reclaim(const ReclaimOps* o) { ops.store(o, std::memory_order_release); }
const ReclaimOps* reclaim_ops() { return ops.load(std::memory_order_acquire); }

void set_reclaim_base(std::uintptr_t b) { base.store(b, std::memory_order_release); }
std::uintptr_t reclaim_base() { return base.load(std::memory_order_acquire); }

bool in_reclaim(const void* block) {
  std::uintptr_t b = reclaim_base();
  auto p = reinterpret_cast<std::uintptr_t>(block);
  return b != 0 && p >= b && p - b < reclaim_span;
}

void* current_reclaim_heap() { return current; }
void set_current_reclaim_heap(void* heap) { current = heap; }

}  // namespace quorl::alloc
