#include "quorl_engine/src/arena/arena.hpp"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <string_view>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_os/src/time.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_engine::arena {
namespace {

namespace routing = quorl::alloc::routing;
namespace vm = quorl_os::vm;

static_assert(reservation_bytes == quorl::alloc::arena_span);

constexpr std::string_view write_after_free_text =
    "a free block was written after it was freed (its free-list mark is gone)";
constexpr std::string_view double_free_text = "a block that is already free was freed again (double free)";
// Only the first few misuses are reported; the count is shared by both checks.
constexpr std::uint64_t last_reported_misuse = 3;
constexpr std::uint64_t big_class_size = 65536;

// Process-wide arena state, zero at load. Everything but the atomics marked
// "unlocked" is guarded by the spin lock.
struct State {
  std::atomic<bool> lock;
  // unlocked reads: published positions and counters
  std::atomic<std::uintptr_t> base;
  // The mapping, not the contents: a snapshot load must not move it back,
  // or pages committed since would be committed (and armed) again.
  std::atomic<std::uintptr_t> committed_end;
  std::atomic<std::uint64_t> misuse_count;
  std::atomic<std::uint64_t> failure_count;
  std::array<std::array<std::atomic<std::uint64_t>, 2>, failure_slots> failures;
  std::uintptr_t reservation_end;
};
constinit State state{};

// What describes the arena's contents lives with the game statics, so a
// snapshot load restores it together with the arena's memory. Guarded by the
// spin lock; top and the allocation count are also read unlocked (through
// atomic_ref).
struct Contents {
  std::uintptr_t top;
  std::uint64_t allocation_count;
  std::int64_t live[class_count];
  std::uintptr_t heads[align_class_count][class_count];
  bool fresh;
};
QUORL_GBSS constinit Contents contents{};

std::uintptr_t load_top() { return std::atomic_ref<std::uintptr_t>(contents.top).load(std::memory_order_relaxed); }
void store_top(std::uintptr_t v) { std::atomic_ref<std::uintptr_t>(contents.top).store(v, std::memory_order_relaxed); }

constinit std::atomic<const TrimOps*> trim_ops{nullptr};
constinit std::atomic<bool> zeroed_timing_switch{false};

constinit thread_local ZeroedTiming thread_timing{};
// Created on the thread's first record and kept until exit: the allocator may
// record at any point of the thread's life, destructors included.
constinit thread_local std::vector<Record>* thread_records = nullptr;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void lock_arena() {
  bool expected = false;
  while (!state.lock.compare_exchange_weak(expected, true, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = false;
    pause();
  }
}
void unlock_arena() { state.lock.store(false, std::memory_order_release); }

std::uint64_t load_word(std::uintptr_t at) {
  std::uint64_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(at), 8);
  return v;
}
void store_word(std::uintptr_t at, std::uint64_t v) { std::memcpy(reinterpret_cast<void*>(at), &v, 8); }

bool carries_mark(std::uintptr_t block) { return load_word(block + 8) == free_mark; }

const TrimOps* trim_mode() {
  const TrimOps* ops = trim_ops.load(std::memory_order_acquire);
  return ops && ops->active() ? ops : nullptr;
}

void report_misuse(std::string_view text, std::uintptr_t block, std::uint64_t size) {
  std::uint64_t before = state.misuse_count.fetch_add(1, std::memory_order_relaxed);
  if (before > last_reported_misuse) return;
  if (quorl::alloc::MisuseHook hook = quorl::alloc::misuse_hook.get()) hook(text.data(), text.size(), block, size);
}

// Only committed pages can be written: each commit step is armed as it
// comes (write-protecting all 16 GiB up front would fill page tables for it).
void watch_writes(std::uintptr_t start, std::uint64_t length) { snapshot::memwatch::watch_reservation(start, length); }

bool reserve_range() {
  void* reservation = vm::reserve(reservation_bytes);
  if (!reservation) return false;
  auto start = reinterpret_cast<std::uintptr_t>(reservation);
  std::uintptr_t b = (start + base_alignment - 1) / base_alignment * base_alignment;
  state.reservation_end = start + reservation_bytes;
  store_top(b);
  state.committed_end.store(b, std::memory_order_relaxed);
  state.base.store(b, std::memory_order_release);
  watch_writes(b, reservation_bytes - (b - start));
  quorl::alloc::arena_base.set(b);
  return true;
}

bool commit_up_to(std::uintptr_t end) {
  std::uintptr_t committed = state.committed_end.load(std::memory_order_relaxed);
  while (committed < end) {
    // The last step stops at the reservation's end: base was rounded up
    // inside it, so a full step could reach past it.
    std::uint64_t step = std::min<std::uint64_t>(commit_step, state.reservation_end - committed);
    if (step == 0 || !vm::commit(reinterpret_cast<void*>(committed), step)) return false;
    // Armed before anything is placed there: the lock keeps writers out.
    snapshot::memwatch::arm(committed, step);
    committed += step;
    state.committed_end.store(committed, std::memory_order_relaxed);
  }
  return true;
}

// Pops the head of a free list. A block whose mark is gone is reported and
// still handed out; its next pointer is trusted only when it leads to
// another marked block inside the used range, otherwise the rest of the list
// is dropped.
std::uintptr_t pop_free(std::uintptr_t& head, std::uint64_t class_bytes) {
  std::uintptr_t b = head;
  std::uintptr_t next = load_word(b);
  if (!carries_mark(b)) {
    report_misuse(write_after_free_text, b, class_bytes);
    std::uintptr_t lo = state.base.load(std::memory_order_relaxed);
    std::uintptr_t hi = load_top();
    bool plausible = next == 0 || (next >= lo && next + 16 <= hi && next % 16 == 0 && carries_mark(next));
    if (!plausible) next = 0;
  }
  store_word(b + 8, 0);
  head = next;
  return b;
}

struct Served {
  void* block;
  bool fresh;
};

// The allocator proper; the arena lock is held.
Served allocate_locked(std::uint64_t align, std::uint64_t size) {
  contents.fresh = false;
  unsigned ac = align_class(align);
  if (ac >= align_class_count || size > max_request) return {nullptr, false};
  unsigned i = size_class(size);
  std::uint64_t f = class_size(i);
  if (state.base.load(std::memory_order_relaxed) == 0 && !reserve_range()) return {nullptr, false};
  std::atomic_ref<std::uint64_t>(contents.allocation_count).fetch_add(1, std::memory_order_relaxed);
  ++contents.live[i];

  const TrimOps* trim = trim_mode();
  std::uintptr_t& head = contents.heads[ac][i];
  if (head != 0) {
    std::uintptr_t b = pop_free(head, f);
    if (trim && f >= big_class_size && !trim->reuse(b, f)) return {nullptr, false};
    return {reinterpret_cast<void*>(b), false};
  }
  if (trim && f >= big_class_size) {
    if (std::uintptr_t b = trim->take_larger(ac, i, f)) return {reinterpret_cast<void*>(b), false};
  }

  std::uint64_t a = std::uint64_t{16} << ac;
  std::uintptr_t b = (load_top() + a - 1) & ~(a - 1);
  std::uintptr_t end = b + f;
  if (end > state.base.load(std::memory_order_relaxed) + usable_bytes) return {nullptr, false};
  if (!commit_up_to(end)) return {nullptr, false};
  store_top(end);
  contents.fresh = true;
  return {reinterpret_cast<void*>(b), true};
}

Served allocate(std::uint64_t align, std::uint64_t size) {
  lock_arena();
  Served s = allocate_locked(align, size);
  unlock_arena();
  return s;
}

// The list grows on the process heap: the suspension mark keeps its own
// allocations out of the arena and out of the record.
void record(std::uintptr_t block, std::uint64_t size) {
  routing::SuspendScope off_arena;
  if (!thread_records) thread_records = new std::vector<Record>();
  thread_records->push_back(Record{block, size});
}

void* alloc_zeroed_untimed(std::size_t align, std::size_t size) {
  Served s = allocate(align, size);
  if (routing::recording_mark()) {
    if (!s.block) return nullptr;
    record(reinterpret_cast<std::uintptr_t>(s.block), size);
  }
  if (!s.block || s.fresh) return s.block;
  auto b = reinterpret_cast<std::uintptr_t>(s.block);
  bool big = size >= 129 && size <= max_request && class_size(size_class(size)) >= big_class_size;
  if (big && trim_mode()) {
    // The pages between head and tail are zero already.
    std::uintptr_t end = b + size;
    std::uintptr_t head_end = std::min((b + 16 + vm::page_size - 1) & ~std::uintptr_t{vm::page_size - 1}, end);
    std::uintptr_t tail_start = std::max(head_end, end & ~std::uintptr_t{vm::page_size - 1});
    std::memset(s.block, 0, head_end - b);
    std::memset(reinterpret_cast<void*>(tail_start), 0, end - tail_start);
  } else {
    std::memset(s.block, 0, size);
  }
  return s.block;
}

constexpr quorl::alloc::ArenaOps ops_table{
    .alloc = &alloc,
    .alloc_zeroed = &alloc_zeroed,
    .free = &free,
    .same_class = &same_class,
    .note_failure = &note_failure,
};

// (bytes, class size) pairs, largest bytes first, then larger class first.
void sort_by_bytes(std::vector<std::pair<std::uint64_t, std::uint64_t>>& list) {
  std::sort(list.begin(), list.end(),
            [](const auto& x, const auto& y) { return x.first != y.first ? x.first > y.first : x.second > y.second; });
}

}  // namespace

unsigned size_class(std::uint64_t size) {
  std::uint64_t s = std::max<std::uint64_t>(size, 16);
  if (s <= 128) return static_cast<unsigned>((s + 15) / 16 - 1);
  // 2^k < s <= 2^(k+1)
  unsigned k = static_cast<unsigned>(std::bit_width(s - 1)) - 1;
  std::uint64_t step = std::uint64_t{1} << (k - 3);
  std::uint64_t rounded = (s + step - 1) / step * step;
  return 8 * (k - 7) + 7 + static_cast<unsigned>((rounded - (std::uint64_t{1} << k)) / step);
}

std::uint64_t class_size(unsigned i) {
  if (i < 8) return 16 * (std::uint64_t{i} + 1);
  unsigned m = i >> 3;
  std::uint64_t r = i & 7;
  return (std::uint64_t{1} << (m + 6)) + (r + 1) * (std::uint64_t{1} << (m + 3));
}

unsigned align_class(std::uint64_t align) {
  std::uint64_t a = std::max<std::uint64_t>(align, 16);
  // A non-power of two counts as the next power of two.
  return static_cast<unsigned>(std::bit_width(a - 1)) - 4;
}

void install() {
  if (quorl::alloc::arena_ops.get() != &ops_table) quorl::alloc::arena_ops.set(&ops_table);
}

void* alloc(std::size_t align, std::size_t size) {
  if (routing::recording_mark()) return alloc_zeroed(align, size);
  return allocate(align, size).block;
}

void* alloc_zeroed(std::size_t align, std::size_t size) {
  if (!zeroed_timing_switch.load(std::memory_order_relaxed)) return alloc_zeroed_untimed(align, size);
  std::uint64_t start = quorl_os::time::now_ns();
  void* block = alloc_zeroed_untimed(align, size);
  thread_timing.nanoseconds += quorl_os::time::now_ns() - start;
  thread_timing.count += 1;
  thread_timing.bytes += size;
  return block;
}

void free(void* block, std::size_t align, std::size_t size) {
  auto b = reinterpret_cast<std::uintptr_t>(block);
  if (routing::recording_mark() && b != 0) record(b, std::uint64_t{size} | record_free_bit);
  if (b == 0 || size > max_request || align_class(align) >= align_class_count) return;
  unsigned ac = align_class(align);
  unsigned i = size_class(size);
  lock_arena();
  if (carries_mark(b)) {
    // Pushing it again would put it on its list twice; the first free stands.
    report_misuse(double_free_text, b, size);
    unlock_arena();
    return;
  }
  --contents.live[i];
  std::uintptr_t& head = contents.heads[ac][i];
  store_word(b, head);
  store_word(b + 8, free_mark);
  head = b;
  std::uint64_t f = class_size(i);
  if (const TrimOps* trim = trim_mode(); trim && i >= 8 && f >= big_class_size) trim->release(b, f);
  unlock_arena();
}

bool same_class(std::size_t old_size, std::size_t new_size) {
  if (old_size > max_request) return new_size > max_request;
  if (new_size > max_request) return false;
  return size_class(old_size) == size_class(new_size);
}

void note_failure(std::size_t align, std::size_t size) {
  std::uint64_t at = state.failure_count.fetch_add(1, std::memory_order_relaxed);
  if (at < failure_slots) {
    state.failures[at][0].store(size, std::memory_order_relaxed);
    state.failures[at][1].store(align, std::memory_order_relaxed);
  }
}

bool enable_routing() {
  install();
  routing::mark_game_thread();
  return routing::exchange_switch(true);
}
void set_routing(bool on) { routing::set_switch(on); }
bool suspend_routing() { return routing::set_suspension_mark(true); }
void restore_routing(bool saved) { routing::set_suspension_mark(saved); }
void leave_game_scope() { routing::leave_game_scope(); }

void set_recording(bool on, bool clear) {
  if (on && clear && thread_records) thread_records->clear();
  routing::set_recording_mark(on);
}

const std::vector<Record>& records() {
  static const std::vector<Record> none;
  return thread_records ? *thread_records : none;
}

void set_zeroed_timing(bool on) { zeroed_timing_switch.store(on, std::memory_order_relaxed); }
ZeroedTiming zeroed_timing() { return thread_timing; }

std::uintptr_t base() { return state.base.load(std::memory_order_acquire); }
std::uintptr_t top() { return load_top(); }
std::uintptr_t committed_end() { return state.committed_end.load(std::memory_order_relaxed); }
std::uint64_t allocation_count() {
  return std::atomic_ref<std::uint64_t>(contents.allocation_count).load(std::memory_order_relaxed);
}
std::uint64_t failure_count() { return state.failure_count.load(std::memory_order_relaxed); }
std::uint64_t misuse_count() { return state.misuse_count.load(std::memory_order_relaxed); }

std::vector<Failure> failures() {
  std::uint64_t n = std::min<std::uint64_t>(failure_count(), failure_slots);
  std::vector<Failure> out;
  for (std::uint64_t k = 0; k < n; ++k) {
    out.push_back(Failure{state.failures[k][0].load(std::memory_order_relaxed),
                          state.failures[k][1].load(std::memory_order_relaxed)});
  }
  return out;
}

std::uint64_t live_bytes() {
  std::uint64_t sum = 0;
  Lock guard;
  for (unsigned i = 0; i < class_count; ++i) {
    if (contents.live[i] > 0) sum += static_cast<std::uint64_t>(contents.live[i]) * class_size(i);
  }
  return sum;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> live_classes(unsigned first, unsigned end) {
  std::array<std::int64_t, class_count> live;
  {
    Lock guard;
    std::copy(std::begin(contents.live), std::end(contents.live), live.begin());
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (unsigned i = first; i < std::min(end, class_count); ++i) {
    if (live[i] > 0) out.emplace_back(static_cast<std::uint64_t>(live[i]) * class_size(i), class_size(i));
  }
  return out;
}

Stats stats() {
  std::array<std::uint64_t, class_count> counts{};
  std::uint64_t bumped;
  {
    Lock guard;
    bumped = top() - base();
    for (const auto& lists : contents.heads) {
      for (unsigned i = 0; i < class_count; ++i) {
        for (std::uintptr_t b = lists[i]; b != 0; b = load_word(b)) ++counts[i];
      }
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> by_bytes;
  std::uint64_t free_total = 0;
  for (unsigned i = 0; i < class_count; ++i) {
    if (counts[i] == 0) continue;
    by_bytes.emplace_back(counts[i] * class_size(i), class_size(i));
    free_total += counts[i] * class_size(i);
  }
  std::size_t keep = 6;
  if (quorl_engine::host::arena_live()) {
    by_bytes = live_classes(0, class_count);
    keep = 8;
  }
  sort_by_bytes(by_bytes);
  Stats out{bumped, free_total, {}};
  for (std::size_t k = 0; k < std::min(keep, by_bytes.size()); ++k) {
    out.classes.emplace_back(by_bytes[k].second, by_bytes[k].first / by_bytes[k].second);
  }
  return out;
}

std::vector<Section> image_writable_sections() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&image_writable_sections), &info) == 0 || !info.dli_fname) return {};
  auto file = quorl::fileio::read_file(info.dli_fname);
  if (!file) return {};
  const std::string& bytes = *file;
  Elf64_Ehdr eh;
  if (bytes.size() < sizeof eh) return {};
  std::memcpy(&eh, bytes.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > bytes.size() ||
      (bytes.size() - eh.e_shoff) / sizeof(Elf64_Shdr) < eh.e_shnum || eh.e_shstrndx >= eh.e_shnum) {
    return {};
  }
  auto header = [&](unsigned k) {
    Elf64_Shdr sh;
    std::memcpy(&sh, bytes.data() + eh.e_shoff + std::size_t{k} * sizeof sh, sizeof sh);
    return sh;
  };
  Elf64_Shdr names = header(eh.e_shstrndx);
  auto name_of = [&](const Elf64_Shdr& sh) -> std::string_view {
    if (names.sh_offset > bytes.size() ||
        sh.sh_name >= std::min<std::uint64_t>(names.sh_size, bytes.size() - names.sh_offset))
      return {};
    const char* p = bytes.data() + names.sh_offset + sh.sh_name;
    return std::string_view(p, strnlen(p, bytes.size() - names.sh_offset - sh.sh_name));
  };
  // Position-independent images are loaded at a bias; fixed ones where linked.
  std::uintptr_t bias = eh.e_type == ET_DYN ? reinterpret_cast<std::uintptr_t>(info.dli_fbase) : 0;
  std::vector<Section> out;
  for (unsigned k = 0; k < eh.e_shnum; ++k) {
    Elf64_Shdr sh = header(k);
    bool loaded_writable = (sh.sh_flags & SHF_ALLOC) && (sh.sh_flags & SHF_WRITE);
    if (!loaded_writable || (sh.sh_flags & SHF_TLS) || sh.sh_size == 0 || name_of(sh) == ".tls") continue;
    out.push_back(Section{bias + sh.sh_addr, vm::round_up(sh.sh_size)});
  }
  return out;
}

void corrupt_free_lists() {
  Lock guard;
  for (auto& lists : contents.heads) std::fill(std::begin(lists), std::end(lists), 16);
}

void install_trim(const TrimOps* ops) { trim_ops.store(ops, std::memory_order_release); }

Lock::Lock() { lock_arena(); }
Lock::~Lock() { unlock_arena(); }

std::uintptr_t& free_list_head_locked(unsigned ac, unsigned i) { return contents.heads[ac][i]; }
bool commit_up_to_locked(std::uintptr_t end) { return commit_up_to(end); }

}  // namespace quorl_engine::arena
