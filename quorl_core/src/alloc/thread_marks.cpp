#include "quorl_core/src/alloc/thread_marks.hpp"

namespace quorl::alloc {
namespace {
constinit thread_local void* current_reclaim = nullptr;
constinit thread_local bool suppressed = false;
constinit thread_local int no_alloc = 0;
}  // namespace

void* current_reclaim_heap() { return current_reclaim; }
void set_current_reclaim_heap(void* heap) { current_reclaim = heap; }

void set_profiler_suppressed(bool on) { suppressed = on; }
bool profiler_suppressed() { return suppressed; }

int no_alloc_depth() { return no_alloc; }
NoAllocScope::NoAllocScope() { ++no_alloc; }
NoAllocScope::~NoAllocScope() { --no_alloc; }

}  // namespace quorl::alloc
