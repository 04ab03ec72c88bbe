#include "quorl_core/src/alloc/tracking.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/fixed_text.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/heap.hpp"
#include "quorl_os/src/symbols.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl::alloc {
namespace {

namespace heap = quorl_os::heap;
namespace vm = quorl_os::vm;

// malloc's own alignment; larger alignments get the over-aligned layout.
constexpr std::size_t heap_align = 16;
constexpr std::size_t big_note_size = 4194304;  // 4 MiB
constexpr std::uint8_t big_note_event_kind = 6;

constinit std::atomic<bool> bypass_switch{false};
constinit std::atomic<bool> leak_switch{false};
constinit std::atomic<bool> guard_switch{false};
constinit std::atomic<std::uint64_t> guard_threshold{4096};
constinit std::atomic<std::uint64_t> report_size{std::numeric_limits<std::uint64_t>::max()};
constinit std::atomic<std::uint64_t> report_interval{0};
constinit std::atomic<std::uint64_t> report_counter{0};
constinit std::atomic<bool> report_busy{false};
constinit std::atomic<std::atomic<std::int64_t>*> heap_counter{nullptr};

bool bypass() { return bypass_switch.load(std::memory_order_acquire); }
bool leak() { return leak_switch.load(std::memory_order_relaxed); }

// Guard blocks need an alignment the page layout can give; larger
// alignments stay on the process heap, for both the allocation and the free.
bool guard_applies(std::size_t size, std::size_t align) {
  return guard_switch.load(std::memory_order_relaxed) && size >= guard_threshold.load(std::memory_order_relaxed) &&
         align <= vm::page_size;
}

void store_word(std::uintptr_t at, std::uintptr_t value) { std::memcpy(reinterpret_cast<void*>(at), &value, 8); }
std::uintptr_t load_word(std::uintptr_t at) {
  std::uintptr_t value;
  std::memcpy(&value, reinterpret_cast<const void*>(at), 8);
  return value;
}

// Process-heap block. Above malloc's alignment: size + align bytes, the block
// at the first multiple of align strictly above the start, the start kept in
// the 8 bytes before the block.
void* heap_alloc(std::size_t align, std::size_t size, bool zeroed) {
  if (align <= heap_align) return zeroed ? heap::alloc_zeroed(size) : heap::alloc(size);
  if (size > std::numeric_limits<std::size_t>::max() - align) return nullptr;
  void* raw = zeroed ? heap::alloc_zeroed(size + align) : heap::alloc(size + align);
  if (!raw) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t block = (start / align + 1) * align;
  store_word(block - 8, start);
  return reinterpret_cast<void*>(block);
}

void heap_free(void* block, std::size_t align) {
  if (align <= heap_align) {
    heap::free(block);
  } else {
    heap::free(reinterpret_cast<void*>(load_word(reinterpret_cast<std::uintptr_t>(block) - 8)));
  }
}

std::size_t guard_span(std::size_t size) { return vm::round_up(size) + 2 * vm::page_size; }

// Marks a guard block: the 8 bytes before its start word hold its address
// mixed with this. Those bytes are readable before every block this allocator
// hands out (a heap block's chunk header, an over-aligned block's slack), so a
// free can tell a guard block from a heap block of the same size that was
// allocated before guard mode was switched on.
constexpr std::uintptr_t guard_mark = 0x6775617264706167;

bool is_guard_block(const void* block) {
  auto b = reinterpret_cast<std::uintptr_t>(block);
  return load_word(b - 16) == (b ^ guard_mark);
}

// Guard block: one reservation of R + 8192 bytes (R = size rounded up to a
// page): a header page, R usable bytes, then an inaccessible guard page. The
// block ends as close to the guard page as the alignment allows; the
// reservation's start is kept in the 8 bytes before it. Fresh pages are zero.
void* guard_alloc(std::size_t align, std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - 3 * vm::page_size) return nullptr;
  std::size_t span = guard_span(size);
  void* reservation = vm::reserve(span);
  if (!reservation) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(reservation);
  // Everything but the last page becomes usable; the last stays no-access.
  if (!vm::commit(reservation, span - vm::page_size)) {
    vm::release(reservation, span);
    return nullptr;
  }
  std::uintptr_t guard_page = start + span - vm::page_size;
  std::uintptr_t block = (guard_page - size) & ~(std::uintptr_t{align ? align : 1} - 1);
  store_word(block - 8, start);
  store_word(block - 16, block ^ guard_mark);
  return reinterpret_cast<void*>(block);
}

void guard_free(void* block, std::size_t size) {
  std::uintptr_t start = load_word(reinterpret_cast<std::uintptr_t>(block) - 8);
  vm::release(reinterpret_cast<void*>(start), guard_span(size));
}

void counter_add(std::int64_t delta) { system_heap_counter().fetch_add(delta, std::memory_order_relaxed); }

// "big alloc" report: one at a time; a thread that finds one printing skips
// its own. Printing allocates: the busy flag keeps those allocations from
// being reported in turn, and the suspension mark keeps them out of the game
// arena and out of the every-N-th count, which is the game's alone.
__attribute__((noinline)) void print_big_alloc(std::size_t size) {
  if (report_busy.exchange(true, std::memory_order_acquire)) return;
  {
    routing::SuspendScope off_arena;
    try {
      std::string text = fmt::format("big alloc {} bytes:\n{}\n", size, quorl_os::symbols::format_backtrace());
      quorl_os::file::write_stderr(text);
    } catch (...) {
      // Out of memory while reporting: the report is dropped, the request goes on.
    }
  }
  report_busy.store(false, std::memory_order_release);
}

void arena_report_check(std::size_t size) {
  bool due = size >= report_size.load(std::memory_order_relaxed);
  std::uint64_t every = report_interval.load(std::memory_order_relaxed);
  if (every != 0) {
    std::uint64_t before = report_counter.fetch_add(1, std::memory_order_relaxed);
    if (before % every == every - 1) due = true;
  }
  if (due) print_big_alloc(size);
}

void* move_block(void* block, std::size_t old_size, std::size_t align, std::size_t new_size) {
  void* moved = global_alloc(align, new_size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(old_size, new_size));
  global_dealloc(block, align, old_size);
  return moved;
}

void* realloc_untraced(void* block, std::size_t old_size, std::size_t align, std::size_t new_size) {
  if (bypass()) {
    void* fresh = heap_alloc(align, new_size, false);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, std::min(old_size, new_size));
    return fresh;  // the old block is never freed
  }
  const ReclaimOps* reclaim = reclaim_ops.get();
  bool has_heap = reclaim && current_reclaim_heap() != nullptr;
  bool in_region = reclaim && in_reclaim(block);
  if (has_heap && in_region) return reclaim->realloc(block, align, old_size, new_size);
  if (has_heap || in_region) return move_block(block, old_size, align, new_size);

  const ArenaOps* arena = arena_ops.get();
  if (arena && in_arena(block)) {
    if (!arena->same_class(old_size, new_size)) return move_block(block, old_size, align, new_size);
    // Recorded arena blocks are handed out zero-filled; growing one in place
    // must keep that promise.
    if (new_size > old_size && routing::recording_mark()) {
      std::memset(static_cast<unsigned char*>(block) + old_size, 0, new_size - old_size);
    }
    return block;
  }
  if (routing::routing_applies() && cow_active_start.get() != 0) return move_block(block, old_size, align, new_size);
  if (leak()) return move_block(block, old_size, align, new_size);
  if (guard_switch.load(std::memory_order_relaxed)) {
    std::uint64_t threshold = guard_threshold.load(std::memory_order_relaxed);
    if (old_size >= threshold || new_size >= threshold) return move_block(block, old_size, align, new_size);
  }
  void* out = system_realloc(block, align, old_size, new_size);
  if (!out) return nullptr;
  counter_add(static_cast<std::int64_t>(new_size) - static_cast<std::int64_t>(old_size));
  return out;
}

}  // namespace

void* global_alloc(std::size_t align, std::size_t size) {
  if (bypass()) return heap_alloc(align, size, false);
  if (const ReclaimOps* reclaim = reclaim_ops.get(); reclaim && current_reclaim_heap()) {
    return reclaim->alloc(align, size);
  }
  if (const ArenaOps* arena = arena_ops.get(); arena && routing::routing_applies()) {
    arena_report_check(size);
    if (void* block = arena->alloc(align, size)) {
      if (profiler_switch.get()) note_big_allocation(size, true);
      return block;
    }
    arena->note_failure(align, size);
  }
  if (guard_applies(size, align)) return guard_alloc(align, size);
  if (profiler_switch.get()) note_big_allocation(size, false);
  void* block = heap_alloc(align, size, false);
  // Counted only once it exists, so a failed request leaves the count right.
  if (block) counter_add(static_cast<std::int64_t>(size));
  return block;
}

void* global_alloc_zeroed(std::size_t align, std::size_t size) {
  if (bypass()) return heap_alloc(align, size, true);
  // Reclaim-heap blocks are always fresh memory.
  if (const ReclaimOps* reclaim = reclaim_ops.get(); reclaim && current_reclaim_heap()) {
    return reclaim->alloc(align, size);
  }
  if (const ArenaOps* arena = arena_ops.get(); arena && routing::routing_applies()) {
    if (void* block = arena->alloc_zeroed(align, size)) return block;
  }
  if (guard_applies(size, align)) return guard_alloc(align, size);
  void* block = heap_alloc(align, size, true);
  if (block) counter_add(static_cast<std::int64_t>(size));
  return block;
}

void global_dealloc(void* block, std::size_t align, std::size_t size) {
  if (!block || bypass()) return;
  if (const ArenaOps* arena = arena_ops.get(); arena && in_arena(block)) {
    arena->free(block, align, size);
    return;
  }
  if (const ReclaimOps* reclaim = reclaim_ops.get(); reclaim && in_reclaim(block)) {
    reclaim->free(block);
    return;
  }
  // While a copy-on-write store is active the game's heap blocks stay put.
  if (routing::routing_applies() && cow_active_start.get() != 0) return;
  if (leak()) return;
  if (guard_applies(size, align) && is_guard_block(block)) {
    guard_free(block, size);
    return;
  }
  counter_add(-static_cast<std::int64_t>(size));
  heap_free(block, align);
}

void* system_realloc(void* block, std::size_t align, std::size_t old_size, std::size_t new_size) {
  // realloc(p, 0) may free p and answer null, which would read as a failure.
  if (align <= heap_align) return heap::realloc(block, new_size ? new_size : 1);
  void* fresh = heap_alloc(align, new_size, false);
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, std::min(old_size, new_size));
  heap_free(block, align);
  return fresh;
}

void* traced_alloc(std::size_t size, std::size_t align) {
  void* block = global_alloc(align, size);
  if (block) {
    if (const HeapTraceOps* trace = heap_trace.get()) trace->sample(block, size);
  }
  return block;
}

void* traced_alloc_zeroed(std::size_t size, std::size_t align) {
  void* block = global_alloc_zeroed(align, size);
  if (block) {
    if (const HeapTraceOps* trace = heap_trace.get()) trace->sample(block, size);
  }
  return block;
}

void traced_dealloc(void* block, std::size_t size, std::size_t align) {
  if (!block) return;
  if (const HeapTraceOps* trace = heap_trace.get()) trace->remove(block);
  global_dealloc(block, align, size);
}

void* global_realloc(void* block, std::size_t old_size, std::size_t align, std::size_t new_size) {
  if (!block) return traced_alloc(new_size, align);
  void* out = realloc_untraced(block, old_size, align, new_size);
  if (out) {
    if (const HeapTraceOps* trace = heap_trace.get()) {
      trace->remove(block);
      trace->sample(out, new_size);
    }
  }
  return out;
}

std::atomic<std::int64_t>& system_heap_counter() {
  std::atomic<std::int64_t>* current = heap_counter.load(std::memory_order_acquire);
  if (current) return *current;
  // Straight from the process heap: creating it must not re-enter here.
  void* memory = heap::alloc(sizeof(std::atomic<std::int64_t>));
  if (!memory) fatal("system heap counter");
  auto* fresh = new (memory) std::atomic<std::int64_t>(0);
  if (heap_counter.compare_exchange_strong(current, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *fresh;
  }
  heap::free(memory);
  return *current;
}

void note_big_allocation(std::size_t size, bool in_arena) {
  ProfilerAllocCounters* record = profiler_counters.get();
  if (in_arena && record) record->arena_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size < big_note_size || profiler_suppressed()) return;
  if (record) {
    record->big_allocations.fetch_add(1, std::memory_order_relaxed);
    record->big_allocation_bytes.fetch_add(size, std::memory_order_relaxed);
  }
  FixedText<56> label;
  label.append("allocation ");
  label.appendf("{}", size / 1024);
  label.append(" KB");
  label.append(in_arena ? " (game arena)" : " (system heap)");
  if (RecordEvent record_event = profiler_record_event.get()) record_event(big_note_event_kind, label.view(), 0, size);
}

void set_leak(bool on) { leak_switch.store(on, std::memory_order_relaxed); }

void set_guard(bool on, std::uint64_t threshold) {
  guard_threshold.store(threshold, std::memory_order_relaxed);
  guard_switch.store(on, std::memory_order_relaxed);
}

void set_arena_report_size(std::uint64_t bytes) { report_size.store(bytes, std::memory_order_relaxed); }
void set_arena_report_interval(std::uint64_t every) { report_interval.store(every, std::memory_order_relaxed); }

Modes modes() {
  return Modes{
      .bypass = bypass(),
      .leak = leak(),
      .guard = guard_switch.load(std::memory_order_relaxed),
      .guard_threshold = guard_threshold.load(std::memory_order_relaxed),
      .arena_report_size = report_size.load(std::memory_order_relaxed),
      .arena_report_interval = report_interval.load(std::memory_order_relaxed),
  };
}

void enter_bypass() { bypass_switch.exchange(true, std::memory_order_acq_rel); }

}  // namespace quorl::alloc
