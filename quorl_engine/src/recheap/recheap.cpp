#include "quorl_engine/src/recheap/recheap.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/symbols.hpp"
#include "quorl_os/src/vm.hpp"
#include "quorl_os/src/write_watch.hpp"

namespace quorl_engine::recheap {

namespace os = console::os;
namespace vm = quorl_os::vm;

namespace {

std::atomic<State*> the_state{nullptr};
std::once_flag init_once;
// The region's write watch (unarmed until pages are committed).
quorl_os::write_watch::Watch* region_watch = nullptr;

void* ptr(std::uintptr_t a) { return reinterpret_cast<void*>(a); }
std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

std::uintptr_t slot_start(State& s, unsigned u) { return s.base + std::uint64_t{u} * slot_bytes; }
unsigned slot_of(State& s, const Heap& h) { return static_cast<unsigned>((h.base - s.base) / slot_bytes); }

// Newly committed pages start clean in the watch.
void arm(std::uintptr_t from, std::uintptr_t to) {
  if (region_watch == nullptr || to <= from) return;
  std::uintptr_t page = from & ~std::uintptr_t{vm::page_size - 1};
  region_watch->arm(ptr(page), vm::round_up(to - page));
}

void make_current(Heap* h) {
  quorl::alloc::set_current_reclaim_heap(h);
  os::set_current_recording_heap(h);
}

// Index of the last block whose address is at most `p`; -1 when none.
std::int64_t last_at_or_below(const Heap& h, std::uintptr_t p) {
  const Block* first = h.blocks;
  const Block* last = h.blocks + h.block_count;
  const Block* it = std::upper_bound(first, last, p, [](std::uintptr_t v, const Block& b) { return v < b.address; });
  return static_cast<std::int64_t>(it - first) - 1;
}

void mark_freed(State& s, Block& b) {
  b.live = 0;
  if (s.poison.load(std::memory_order_relaxed)) std::memset(ptr(b.address), poison_byte, b.size);
}

void note_trap(std::size_t size) {
  Heap* h = current();
  make_current(nullptr);  // printing allocates elsewhere
  std::string line = fmt::format("asset trap: recorded alloc of {}:\n{}", size, quorl_os::symbols::format_backtrace(2));
  if (line.empty() || line.back() != '\n') line += '\n';
  quorl::streams::to_stderr(line);
  make_current(h);
}

void* bump(std::size_t alignment, std::size_t size) {
  Heap* h = current();
  if (h == nullptr) return nullptr;
  std::uintptr_t committed = h->area_committed;
  void* p = os::recording_alloc(alignment, size);
  arm(committed, h->area_committed);
  return p;
}

const quorl::alloc::ReclaimOps ops_table{&alloc, &free, &realloc};

}  // namespace

bool init() {
  bool poison = host::asset_poison();
  std::call_once(init_once, [] {
    quorl::alloc::routing::SuspendScope outside_arena;
    void* at = vm::place_fixed(preferred_address, region_bytes, vm::Access::none);
    if (at == nullptr) at = vm::reserve(region_bytes);
    if (at == nullptr) return;
    auto* s = new State;
    for (auto& k : s->kept) k.store(0);
    s->base = vm::round_up(addr(at), slot_bytes);
    s->trap_size = host::asset_trap();
    auto watch = quorl_os::write_watch::Watch::start_unarmed(at, region_bytes);
    if (watch) region_watch = new quorl_os::write_watch::Watch(std::move(watch));
    the_state.store(s, std::memory_order_release);
    quorl::alloc::reclaim_base.set(s->base);
    quorl::alloc::reclaim_ops.set(&ops_table);
  });
  State* s = global();
  if (s == nullptr) return false;
  s->poison.store(poison);
  return true;
}

State* global() { return the_state.load(std::memory_order_acquire); }

Heap* current() { return static_cast<Heap*>(quorl::alloc::current_reclaim_heap()); }

void* alloc(std::size_t alignment, std::size_t size) {
  State* s = global();
  Heap* h = current();
  if (s == nullptr || h == nullptr) return nullptr;
  if (s->trap_size != 0 && s->trap_size == size) note_trap(size);
  void* p = bump(alignment, size);
  if (p == nullptr) return nullptr;
  if (!os::recording_log_push(event_alloc(h->block_count - 1))) return nullptr;
  return p;
}

void free(void* block) {
  State* s = global();
  Heap* h = current();
  std::uintptr_t p = addr(block);
  if (s == nullptr || h == nullptr || p < h->base || p >= h->cursor) return;
  std::int64_t k = last_at_or_below(*h, p);
  if (k < 0) return;
  Block& b = h->blocks[k];
  if (b.address != p || b.live != 1) return;
  mark_freed(*s, b);
  os::recording_log_push(event_free(static_cast<std::uint64_t>(k)));
}

void* realloc(void* block, std::size_t alignment, std::size_t old_size, std::size_t new_size) {
  State* s = global();
  Heap* h = current();
  if (s == nullptr || h == nullptr) return nullptr;
  std::int64_t k = last_at_or_below(*h, addr(block));
  if (k < 0 || h->blocks[k].address != addr(block)) return nullptr;
  void* fresh = bump(alignment, new_size);
  if (fresh == nullptr) return nullptr;
  std::uint64_t n = h->block_count - 1;
  std::memcpy(fresh, block, std::min(old_size, new_size));
  Block& old = h->blocks[k];
  old.live = 0;
  if (s->poison.load(std::memory_order_relaxed)) std::memset(block, poison_byte, old_size);
  if (!os::recording_log_push(event_realloc(static_cast<std::uint64_t>(k), n))) return nullptr;
  return fresh;
}

Heap* claim(std::span<const std::uint8_t> input) {
  State* s = global();
  if (s == nullptr || input.size() > os::recording_area_limit - 2 * input_offset) return nullptr;
  std::uint64_t mask = s->in_use.load();
  unsigned u = 0;
  for (;;) {
    if (mask == ~std::uint64_t{0}) return nullptr;
    u = static_cast<unsigned>(__builtin_ctzll(~mask));
    if (s->in_use.compare_exchange_weak(mask, mask | (std::uint64_t{1} << u))) break;
  }
  std::uintptr_t slot = slot_start(*s, u);
  if (std::uint64_t kept = s->kept[u].exchange(0); kept != 0) std::memset(ptr(slot), 0, kept);
  (void)written_pages(slot, os::recording_area_limit);
  std::uintptr_t in = slot + input_offset;
  std::uintptr_t from = in / input_commit_step * input_commit_step;
  std::uintptr_t to = vm::round_up(in + input.size(), input_commit_step);
  if (!vm::commit(ptr(from), to - from)) {
    s->in_use.fetch_and(~(std::uint64_t{1} << u));
    return nullptr;
  }
  arm(from, to);
  if (!input.empty()) std::memcpy(ptr(in), input.data(), input.size());
  Heap* h;
  {
    quorl::alloc::routing::SuspendScope outside_arena;
    h = new Heap;
  }
  std::uintptr_t area = (in + input.size() + 8191) / 4096 * 4096;
  h->base = slot;
  h->cursor = area;
  h->area_committed = area;
  h->blocks = reinterpret_cast<Block*>(slot + os::recording_area_limit);
  h->blocks_committed = slot + os::recording_area_limit;
  h->log = reinterpret_cast<std::uint64_t*>(slot + os::recording_blocks_limit);
  h->log_committed = slot + os::recording_blocks_limit;
  make_current(h);
  return h;
}

void attach(Heap* heap) { make_current(heap); }

Heap* detach() {
  Heap* h = current();
  make_current(nullptr);
  State* s = global();
  if (h == nullptr || s == nullptr) return h;
  std::uint64_t want = h->area_committed - h->base;
  std::atomic<std::uint64_t>& kept = s->kept[slot_of(*s, *h)];
  std::uint64_t have = kept.load();
  while (have < want && !kept.compare_exchange_weak(have, want)) {
  }
  return h;
}

std::vector<Finding> check(const Heap& heap) {
  std::vector<Finding> found;
  for (std::uint64_t k = 0; k < heap.block_count; ++k) {
    const Block& b = heap.blocks[k];
    std::uintptr_t gap = b.address + std::max<std::uint64_t>(b.size, 1);
    std::uintptr_t end = gap + 16;
    if (k + 1 < heap.block_count) end = std::min<std::uintptr_t>(end, heap.blocks[k + 1].address);
    for (std::uintptr_t q = gap; q < end; ++q) {
      if (*reinterpret_cast<const std::uint8_t*>(q) == 0) continue;
      std::uint64_t data = 0;
      for (std::uintptr_t i = 0; i < 8 && q + i < end; ++i) {
        data |= std::uint64_t{*reinterpret_cast<const std::uint8_t*>(q + i)} << (8 * i);
      }
      found.push_back(Finding{k, b.size, (q - b.address) | overrun_mark, data});
      break;
    }
  }
  for (std::uint64_t k = 0; k < heap.block_count; ++k) {
    const Block& b = heap.blocks[k];
    if (b.live != 0) continue;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.address);
    for (std::uint64_t g = 0; g < b.size; g += 8) {
      std::uint64_t data = 0;
      bool dirty = false;
      for (std::uint64_t i = 0; i < 8 && g + i < b.size; ++i) {
        dirty |= bytes[g + i] != poison_byte;
        data |= std::uint64_t{bytes[g + i]} << (8 * i);
      }
      if (dirty) found.push_back(Finding{k, b.size, g, data});
    }
  }
  return found;
}

void release_slot(unsigned u) {
  State* s = global();
  if (s == nullptr || u >= slot_count) return;
  std::uint64_t free_mask = ~s->in_use.load();
  std::uint64_t sum = 0;
  for (unsigned i = 0; i < slot_count; ++i) {
    if (i != u && (free_mask >> i & 1)) sum += s->kept[i].load();
  }
  std::uint64_t bit = std::uint64_t{1} << u;
  if (sum + std::min(s->kept[u].load(), kept_cap) > keep_limit) {
    if (s->deferral.load()) {
      s->pending_release.fetch_or(bit);
      return;
    }
    vm::decommit(ptr(slot_start(*s, u)), slot_bytes);
    s->kept[u].store(0);
  }
  s->in_use.fetch_and(~bit);
}

void release_pending() {
  State* s = global();
  if (s == nullptr) return;
  std::uint64_t pending = s->pending_release.exchange(0);
  for (unsigned u = 0; u < slot_count; ++u) {
    std::uint64_t bit = std::uint64_t{1} << u;
    if ((pending & bit) == 0) continue;
    vm::decommit(ptr(slot_start(*s, u)), slot_bytes);
    s->kept[u].store(0);
    s->in_use.fetch_and(~bit);
  }
}

quorl::Result<std::vector<std::uintptr_t>> written_pages(std::uintptr_t start, std::uint64_t length) {
  if (region_watch == nullptr) return quorl::err(std::string("the reclaim heap has no write watch"));
  std::vector<std::uintptr_t> pages;
  if (!region_watch->get_and_reset(ptr(start), length, pages)) {
    return quorl::err(
        fmt::format("cannot read the reclaim heap's written pages: {}", quorl_os::process::error_text(errno)));
  }
  return pages;
}

}  // namespace quorl_engine::recheap
