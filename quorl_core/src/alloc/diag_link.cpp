#include "quorl_core/src/alloc/diag_link.hpp"

namespace quorl::alloc {
namespace {
constinit std::atomic<bool> prof_switch{false};
constinit std::atomic<ProfilerAllocCounters*> prof_counters{nullptr};
constinit std::atomic<RecordEvent> prof_record{nullptr};
constinit thread_local bool prof_suppressed = false;
constinit std::atomic<const HeapTraceOps*> trace{nullptr};
constinit thread_local int no_alloc = 0;
}  // namespace

void set_profiler_switch(bool on) { prof_switch.store(on, std::memory_order_release); }
bool profiler_switch() { return prof_switch.load(std::memory_order_relaxed); }

void set_profiler_counters(ProfilerAllocCounters* c) { prof_counters.store(c, std::memory_order_release); }
ProfilerAllocCounters* profiler_counters() { return prof_counters.load(std::memory_order_acquire); }

void set_profiler_record_event(RecordEvent r) { prof_record.store(r, std::memory_order_release); }
RecordEvent profiler_record_event() { return prof_record.load(std::memory_order_acquire); }

void set_profiler_suppressed(bool on) { prof_suppressed = on; }
bool profiler_suppressed() { return prof_suppressed; }

void set_heap_trace(const HeapTraceOps* ops) { trace.store(ops, std::memory_order_release); }
const HeapTraceOps* heap_trace() { return trace.load(std::memory_order_acquire); }

int no_alloc_depth() { return no_alloc; }
NoAllocScope::NoAllocScope() { ++no_alloc; }
NoAllocScope::~NoAllocScope() { --no_alloc; }

}  // namespace quorl::alloc
