#include "quorl_engine/src/snapshot/cow.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_os/src/fault_dispatch.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_engine::snapshot::cow {
namespace {

namespace vm = quorl_os::vm;
namespace fd = quorl_os::fault_dispatch;
using Word = std::atomic<std::uint64_t>;

constexpr std::size_t pages_per_word = 64;
constexpr std::size_t copy_chunk_pages = 64;

std::size_t words_for(std::size_t pages) { return (pages + pages_per_word - 1) / pages_per_word; }
std::uint64_t bit_of(std::size_t page) { return std::uint64_t{1} << (page % pages_per_word); }

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The bookkeeping of both mechanisms is heap memory of the process, never
// the arena's: the arena is what they protect.
using OffArena = quorl::alloc::routing::SuspendScope;

bool make_writable(std::uintptr_t page_start) {
  return vm::protect(reinterpret_cast<void*>(page_start), page_bytes, vm::Access::read_write);
}

// The copy-on-write store. The handler reads only what begin() published
// before the registration and end() keeps until it is gone.
struct Store {
  bool active = false;
  std::uintptr_t start = 0;
  std::size_t len = 0;
  std::size_t pages = 0;
  std::unique_ptr<Word[]> written;
  // Claims of first copies, so that two threads' first writes to one page
  // copy it once and both wait for the copy.
  std::unique_ptr<Word[]> copying;
  unsigned char* shadow = nullptr;
  bool bulk_unprotect = false;
  fd::Registration registration;
};

Store& store() {
  static Store s;
  return s;
}

// The first write to a page copies the page's whole chunk of 64 pages (one
// bitmap word). Under a write watch that needs no page protection the chunk
// is unprotected with one protection change: unprotecting single pages would
// split the mapping at every scattered write, until the system's limit on
// mappings is reached, and slow every write-watch query. Under the protection
// fallback only the faulting page is unprotected, so that the watch still
// sees the first write to each of the others.
bool on_store_fault(void* context, std::uintptr_t address, bool is_write) {
  auto& s = *static_cast<Store*>(context);
  if (!is_write || address < s.start || address - s.start >= s.pages * page_bytes) return false;
  std::size_t page = (address - s.start) / page_bytes;
  std::size_t chunk = page / pages_per_word;
  std::size_t first = chunk * pages_per_word;
  std::size_t count = std::min(pages_per_word, s.pages - first);
  Word& written = s.written[chunk];
  Word& copying = s.copying[chunk];
  while (written.load(std::memory_order_acquire) == 0) {
    if (copying.exchange(1, std::memory_order_acq_rel) != 0) {
      pause();
      continue;
    }
    // The shadow is mapped read-write up front and backed on first touch,
    // so the copy is its commit.
    std::memcpy(s.shadow + first * page_bytes, reinterpret_cast<const void*>(s.start + first * page_bytes),
                count * page_bytes);
    written.store(count == pages_per_word ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1,
                  std::memory_order_release);
  }
  if (!s.bulk_unprotect) return make_writable(s.start + page * page_bytes);
  return vm::protect(reinterpret_cast<void*>(s.start + first * page_bytes), count * page_bytes, vm::Access::read_write);
}

// The background base copy.
struct BaseCopy {
  bool active = false;
  std::uintptr_t start = 0;
  std::size_t len = 0;
  std::size_t pages = 0;
  unsigned char* buffer = nullptr;
  std::unique_ptr<std::atomic<std::uint8_t>[]> page_state;
  std::atomic<std::uint64_t> write_faults{0};
  std::thread worker;
  fd::Registration registration;
};

// Never destroyed: a Snapshotter that lives until exit (the hosted snapshot
// service's) leaves its worker thread behind, and destroying a joinable
// thread at exit would end the process.
BaseCopy& base_copy() { return quorl::alloc::routing::process_object<BaseCopy>(); }

// `opened`: copied and no longer protected by the base copy (the write
// watch's fallback may still keep it read-only for itself).
enum : std::uint8_t { not_copied = 0, being_copied = 1, copied = 2, opened = 3 };

void claim(BaseCopy& b, std::size_t p) {
  std::atomic<std::uint8_t>& st = b.page_state[p];
  for (;;) {
    std::uint8_t expected = not_copied;
    if (st.compare_exchange_strong(expected, being_copied, std::memory_order_acquire)) {
      std::memcpy(b.buffer + p * page_bytes, reinterpret_cast<const void*>(b.start + p * page_bytes), page_bytes);
      st.store(copied, std::memory_order_release);
      return;
    }
    if (expected >= copied) return;
    pause();
  }
}

bool on_base_copy_fault(void* context, std::uintptr_t address, bool is_write) {
  auto& b = *static_cast<BaseCopy*>(context);
  if (!is_write || address < b.start || address - b.start >= b.pages * page_bytes) return false;
  std::size_t p = (address - b.start) / page_bytes;
  // A page the copy has let go of faults only for the write watch's sake or
  // in a race with its opening: not a write the copy caught.
  if (b.page_state[p].load(std::memory_order_acquire) != opened) {
    claim(b, p);
    b.write_faults.fetch_add(1, std::memory_order_relaxed);
  }
  return make_writable(b.start + p * page_bytes);
}

// Lets go of [start, start + len) wholesale; the write watch decides which
// pages it keeps read-only for itself.
void open_range(std::uintptr_t start, std::size_t len) { memwatch::unprotect(start, len); }

void copy_in_background(BaseCopy& b) {
  for (std::size_t first = 0; first < b.pages; first += copy_chunk_pages) {
    std::size_t n = std::min(copy_chunk_pages, b.pages - first);
    for (std::size_t p = first; p < first + n; ++p) claim(b, p);
    open_range(b.start + first * page_bytes, n * page_bytes);
    for (std::size_t p = first; p < first + n; ++p) b.page_state[p].store(opened, std::memory_order_release);
  }
}

}  // namespace

quorl::Result<void> begin(std::uintptr_t start, std::size_t len) {
  Store& s = store();
  if (s.active) return quorl::err("a copy-on-write range is already active");
  OffArena off;
  std::size_t pages = len / page_bytes;
  unsigned char* shadow = nullptr;
  if (pages != 0) {
    shadow = static_cast<unsigned char*>(vm::map(pages * page_bytes));
    if (!shadow) return quorl::err("cannot reserve the copy-on-write store");
  }
  s.written = std::make_unique<Word[]>(words_for(pages));
  s.copying = std::make_unique<Word[]>(words_for(pages));
  s.shadow = shadow;
  s.bulk_unprotect = memwatch::protection_free();
  s.start = start;
  s.len = len;
  s.pages = pages;
  s.active = true;
  quorl::alloc::cow_active_start.set(start);
  if (pages == 0) return {};
  s.registration = fd::Registration::add(start, start + pages * page_bytes, on_store_fault, &s);
  // Without its handler the protection would turn every write into a crash.
  if (!s.registration || !vm::protect(reinterpret_cast<void*>(start), pages * page_bytes, vm::Access::read)) {
    return quorl::err("VirtualProtect failed");
  }
  return {};
}

bool active() { return store().active; }
std::uintptr_t start() { return store().start; }
std::size_t length() { return store().len; }

void collect_written(PageBits& bits) {
  Store& s = store();
  if (!s.active) return;
  std::size_t words = words_for(s.pages);
  bits.grow_words(words);
  for (std::size_t w = 0; w < words; ++w) bits.words()[w] |= s.written[w].load(std::memory_order_acquire);
}

const unsigned char* pre_write_page(std::size_t page) {
  Store& s = store();
  if (s.active && page < s.pages && (s.written[page / pages_per_word].load(std::memory_order_acquire) & bit_of(page)))
    return s.shadow + page * page_bytes;
  return reinterpret_cast<const unsigned char*>(s.start + page * page_bytes);
}

void end() {
  Store& s = store();
  if (!s.active) return;
  OffArena off;
  // Writable before the handler goes, so no write faults unhandled.
  open_range(s.start, s.pages * page_bytes);
  s.registration.reset();
  if (s.shadow) vm::release(s.shadow, s.pages * page_bytes);
  s.shadow = nullptr;
  s.written.reset();
  s.copying.reset();
  s.start = 0;
  s.len = 0;
  s.pages = 0;
  s.active = false;
  quorl::alloc::cow_active_start.set(0);
}

quorl::Result<void> start_base_copy(std::uintptr_t start, std::size_t len, unsigned char* buffer) {
  BaseCopy& b = base_copy();
  if (b.active) return quorl::err("a background base copy is already active");
  OffArena off;
  std::size_t pages = len / page_bytes;
  b.page_state = std::make_unique<std::atomic<std::uint8_t>[]>(pages);
  b.buffer = buffer;
  b.len = len;
  b.pages = pages;
  b.write_faults.store(0, std::memory_order_relaxed);
  b.start = start;
  b.active = true;
  if (pages == 0) return {};
  b.registration = fd::Registration::add(start, start + pages * page_bytes, on_base_copy_fault, &b);
  if (!b.registration || !vm::protect(reinterpret_cast<void*>(start), pages * page_bytes, vm::Access::read)) {
    finish_base_copy();
    return quorl::err("VirtualProtect failed");
  }
  if (b.worker.joinable()) b.worker.join();
  try {
    b.worker = quorl_os::thread::spawn("snapshot-base-copy", [&b] { copy_in_background(b); });
  } catch (const std::system_error&) {
    // Write faults and finish_base_copy complete the copy without it.
  }
  return {};
}

bool base_copy_active() { return base_copy().active; }
std::size_t base_copy_pages() { return base_copy().pages; }

bool base_copy_page_valid(std::size_t page) {
  BaseCopy& b = base_copy();
  // Once the copy has finished, the whole buffer holds it.
  if (!b.active) return true;
  return page < b.pages && b.page_state[page].load(std::memory_order_acquire) >= copied;
}

std::uint64_t base_copy_write_faults() { return base_copy().write_faults.load(std::memory_order_relaxed); }

void finish_base_copy() {
  BaseCopy& b = base_copy();
  if (!b.active) return;
  OffArena off;
  if (b.worker.joinable()) b.worker.join();
  for (std::size_t p = 0; p < b.pages; ++p) claim(b, p);
  open_range(b.start, b.pages * page_bytes);
  b.registration.reset();
  b.page_state.reset();
  b.buffer = nullptr;
  b.start = 0;
  b.len = 0;
  b.pages = 0;
  b.active = false;
}

}  // namespace quorl_engine::snapshot::cow

namespace quorl_engine::snapshot::recycled {
namespace {

quorl::Guarded<std::vector<ByteBuffer>>& pool() {
  static quorl::Guarded<std::vector<ByteBuffer>> p;
  return p;
}

// The pool's mutex is held with the thread's arena suspension mark set: the
// buffers are the process's, never the arena's.
template <class F>
auto with_pool(F body) {
  quorl::alloc::routing::SuspendScope off_arena;
  return pool().with(body);
}

}  // namespace

std::vector<ByteBuffer> take() {
  return with_pool([](std::vector<ByteBuffer>& held) { return std::exchange(held, {}); });
}

bool matches(const std::vector<std::size_t>& sizes) {
  return with_pool([&](std::vector<ByteBuffer>& held) {
    if (held.size() != sizes.size()) return false;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
      if (held[i].size != sizes[i]) return false;
    }
    return true;
  });
}

void replace(std::vector<ByteBuffer> buffers) {
  with_pool([&](std::vector<ByteBuffer>& held) {
    // The old buffers are freed under the mark too.
    std::vector<ByteBuffer> old = std::exchange(held, std::move(buffers));
    old.clear();
    return 0;
  });
}

}  // namespace quorl_engine::snapshot::recycled
