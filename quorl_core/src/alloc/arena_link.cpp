#include "quorl_core/src/alloc/arena_link.hpp"

#include <atomic>

namespace quorl::alloc {
namespace {
constinit std::atomic<MisuseHook> hook{nullptr};
}

void set_misuse_hook(MisuseHook h) { hook.store(h, std::memory_order_release); }
MisuseHook misuse_hook() { return hook.load(std::memory_order_acquire); }

}  // namespace quorl::alloc
