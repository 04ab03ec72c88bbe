#include "quorl_engine/src/console/os.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/imports.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_engine::console::os {

namespace {

constexpr std::uintptr_t round_down32(std::uintptr_t v) { return v & ~std::uintptr_t{31}; }
constexpr std::uintptr_t round_up32(std::uintptr_t v) { return round_down32(v + 31); }

}  // namespace

std::uintptr_t HeapTable::init_alloc(std::uintptr_t lo, std::uintptr_t, std::int32_t heaps) {
  std::int32_t n = heaps < 1 ? 0 : heaps;
  heaps_.clear();
  heaps_.resize(static_cast<std::size_t>(n));
  current_ = -1;
  // The console keeps 12 bytes of arena per heap for its table.
  return round_down32(lo + static_cast<std::uintptr_t>(n) * 12 + 31);
}

std::int32_t HeapTable::create(std::uintptr_t start, std::uintptr_t end) {
  for (std::size_t i = 0; i < heaps_.size(); ++i) {
    HeapDesc& h = heaps_[i];
    if (h.state != 0) continue;
    h.start = round_up32(start);
    h.end = round_down32(end);
    h.free_blocks.clear();
    h.live_blocks.clear();
    if (h.start < h.end) h.free_blocks.emplace(h.start, h.end - h.start);
    h.state = 1;
    return static_cast<std::int32_t>(i);
  }
  return -1;
}

void HeapTable::destroy(std::int32_t heap) {
  HeapDesc* h = active_mut(heap);
  if (h == nullptr) return;
  h->state = 0;
  h->free_blocks.clear();
  h->live_blocks.clear();
  if (current_ == heap) current_ = -1;
}

std::uintptr_t HeapTable::alloc(std::int32_t heap, std::uint32_t size) {
  HeapDesc* h = active_mut(heap);
  if (h == nullptr) return 0;
  std::uint64_t need = (std::uint64_t{size} + 63) & ~std::uint64_t{31};
  for (auto it = h->free_blocks.begin(); it != h->free_blocks.end(); ++it) {
    if (it->second < need) continue;
    auto [start, have] = *it;
    h->free_blocks.erase(it);
    std::uint64_t keep = have;
    if (have - need > 63) {
      h->free_blocks.emplace(start + need, have - need);
      keep = need;
    }
    h->live_blocks.emplace(start, keep);
    return start + block_header;
  }
  return 0;
}

void HeapTable::free(std::int32_t heap, std::uintptr_t addr) {
  if (addr == 0) return;
  std::uintptr_t block = addr - block_header;
  HeapDesc* h = active_mut(heap);
  auto live = h ? h->live_blocks.find(block) : decltype(h->live_blocks.end()){};
  if (h == nullptr || live == h->live_blocks.end()) {
    quorl::panicf("OSFreeToHeap: {:#x} is not a live block of heap {}", addr, heap);
  }
  std::uint64_t size = live->second;
  h->live_blocks.erase(live);
  std::uintptr_t start = block;
  if (auto right = h->free_blocks.find(block + size); right != h->free_blocks.end()) {
    size += right->second;
    h->free_blocks.erase(right);
  }
  if (auto left = h->free_blocks.lower_bound(block); left != h->free_blocks.begin()) {
    --left;
    if (left->first + left->second == block) {
      start = left->first;
      size += left->second;
      h->free_blocks.erase(left);
    }
  }
  h->free_blocks.emplace(start, size);
}

std::uint32_t HeapTable::free_bytes(std::int32_t heap) const {
  const HeapDesc* h = active(heap);
  if (h == nullptr) return 0xFFFFFFFF;
  std::uint64_t sum = 0;
  for (const auto& [start, size] : h->free_blocks) {
    if (size >= block_header) sum += size - block_header;
  }
  return static_cast<std::uint32_t>(sum);
}

std::int32_t HeapTable::set_current(std::int32_t heap) {
  std::int32_t previous = current_;
  current_ = heap;
  return previous;
}

const HeapDesc* HeapTable::active(std::int32_t heap) const {
  if (heap < 0 || static_cast<std::size_t>(heap) >= heaps_.size()) return nullptr;
  const HeapDesc& h = heaps_[static_cast<std::size_t>(heap)];
  return h.state == 1 ? &h : nullptr;
}

HeapDesc* HeapTable::active_mut(std::int32_t heap) { return const_cast<HeapDesc*>(active(heap)); }

namespace {

thread_local RecordingHeap* current_recording = nullptr;

void* ptr(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

// Commits [from, to) of a reservation; `from` need not be page-aligned (the
// page it lies in is already committed or about to be).
bool commit_range(std::uintptr_t from, std::uintptr_t to) {
  std::uintptr_t page = from & ~std::uintptr_t{quorl_os::vm::page_size - 1};
  return quorl_os::vm::commit(ptr(page), to - page);
}

}  // namespace

quorl::Result<RecordingHeap> reserve_recording_heap() {
  void* range = quorl_os::vm::reserve(recording_log_limit);
  if (range == nullptr) {
    return quorl::err(fmt::format("cannot reserve the recording heap: {}", quorl_os::process::error_text(errno)));
  }
  RecordingHeap h;
  h.base = reinterpret_cast<std::uintptr_t>(range);
  h.cursor = h.base;
  h.area_committed = h.base;
  h.blocks = reinterpret_cast<RecordingBlock*>(h.base + recording_area_limit);
  h.blocks_committed = h.base + recording_area_limit;
  h.log = reinterpret_cast<std::uint64_t*>(h.base + recording_blocks_limit);
  h.log_committed = h.base + recording_blocks_limit;
  return h;
}

void release_recording_heap(const RecordingHeap& heap) { quorl_os::vm::release(ptr(heap.base), recording_log_limit); }

RecordingHeap* current_recording_heap() { return current_recording; }

RecordingHeap* set_current_recording_heap(RecordingHeap* heap) {
  RecordingHeap* previous = current_recording;
  current_recording = heap;
  return previous;
}

void* recording_alloc(std::uint64_t alignment, std::uint64_t size) {
  RecordingHeap* h = current_recording;
  if (h == nullptr || size > recording_area_limit || alignment > recording_area_limit) return nullptr;
  std::uint64_t align = alignment <= 16 ? 16 : alignment;
  // Offsets from the base, so a huge size cannot wrap an address.
  std::uint64_t start = (h->cursor - h->base + align - 1) / align * align;
  std::uint64_t next = start + std::max<std::uint64_t>(size, 1) + 16;  // 16 bytes nobody is given
  if (next > recording_area_limit) return nullptr;
  if (h->base + next > h->area_committed) {
    std::uintptr_t to = h->base + (next + recording_area_step - 1) / recording_area_step * recording_area_step;
    if (!commit_range(h->area_committed, to)) return nullptr;
    h->area_committed = to;
  }
  std::uintptr_t entry_end = reinterpret_cast<std::uintptr_t>(h->blocks + h->block_count + 1);
  if (entry_end > h->blocks_committed) {
    if (entry_end > h->base + recording_blocks_limit) return nullptr;
    if (!commit_range(h->blocks_committed, h->blocks_committed + recording_list_step)) return nullptr;
    h->blocks_committed += recording_list_step;
  }
  h->blocks[h->block_count++] = RecordingBlock{h->base + start, size, alignment, 1};
  h->cursor = h->base + next;
  return ptr(h->base + start);
}

bool recording_log_push(std::uint64_t word) {
  RecordingHeap* h = current_recording;
  if (h == nullptr) return false;
  std::uintptr_t word_end = reinterpret_cast<std::uintptr_t>(h->log + h->log_count + 1);
  if (word_end > h->base + recording_log_limit) return false;
  if (word_end > h->log_committed) {
    if (!commit_range(h->log_committed, h->log_committed + recording_list_step)) return false;
    h->log_committed += recording_list_step;
  }
  h->log[h->log_count++] = word;
  return true;
}

}  // namespace quorl_engine::console::os

namespace quorl_engine::console {

namespace {

// The process's heap table (see os.hpp); null until the first OSInitAlloc.
QUORL_GBSS os::HeapTable* os_HeapTable;

os::HeapTable& table() {
  static os::HeapTable empty;  // answers "no such heap" before OSInitAlloc
  return os_HeapTable ? *os_HeapTable : empty;
}

void log_line(const std::string& line) { fmt::print(stderr, "{}\n", line); }

std::uintptr_t addr(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

void* OSInitAlloc(void* lo, void* hi, std::int32_t heaps) {
  delete os_HeapTable;
  os_HeapTable = new os::HeapTable;
  return reinterpret_cast<void*>(os_HeapTable->init_alloc(addr(lo), addr(hi), heaps));
}

std::int32_t OSCreateHeap(void* start, void* end) {
  std::int32_t id = table().create(addr(start), addr(end));
  std::uint64_t bytes = 0;
  if (const os::HeapDesc* h = table().active(id)) bytes = h->end > h->start ? h->end - h->start : 0;
  log_line(fmt::format("engine: OSCreateHeap({:#x}, {:#x}) = {} ({:#x} bytes)", addr(start), addr(end), id, bytes));
  return id;
}

void OSDestroyHeap(std::int32_t heap) { table().destroy(heap); }

std::int32_t OSSetCurrentHeap(std::int32_t heap) { return table().set_current(heap); }

void* OSAllocFromHeap(std::int32_t heap, std::uint32_t size) {
  std::uintptr_t block = table().alloc(heap, size);
  if (imports::heaptrace_on_heap_alloc.installed()) {
    imports::heaptrace_on_heap_alloc(heap, reinterpret_cast<void*>(block), size);
  }
  if (block == 0) {
    log_line(fmt::format("engine: OSAllocFromHeap(heap {}, {:#x}) failed; heap has {:#x} free", heap, size,
                         table().free_bytes(heap)));
  }
  return reinterpret_cast<void*>(block);
}

void OSFreeToHeap(std::int32_t heap, void* block) {
  if (imports::heaptrace_on_heap_free.installed()) imports::heaptrace_on_heap_free(block);
  table().free(heap, addr(block));
}

std::int32_t OSCheckHeap(std::int32_t heap) { return static_cast<std::int32_t>(table().free_bytes(heap)); }

std::int32_t TKV_GetHeap() { return table().current(); }

std::int32_t TKV_SetHeap(std::int32_t heap) { return table().set_current(heap); }

std::int32_t OSDisableInterrupts() { return 1; }

std::int32_t OSRestoreInterrupts(std::int32_t) { return 0; }

}  // namespace quorl_engine::console
