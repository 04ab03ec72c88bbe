#include "quorl_engine/src/snapshot/memwatch.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/guarded.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_engine::snapshot::memwatch {
namespace {

namespace ww = quorl_os::write_watch;
namespace vm = quorl_os::vm;

// The arena, the host block and a few more for tests.
constexpr std::size_t max_watched = 8;

struct Entry {
  std::uintptr_t start = 0;
  std::size_t len = 0;
  ww::Watch watch;
};

using Entries = std::array<Entry, max_watched>;

struct Table {
  quorl::Guarded<Entries> entries;
  std::atomic<ww::Backend> backend{ww::Backend::automatic};
};

Table& table() {
  static Table t;
  return t;
}

// The arena calls in with its lock held: nothing here may allocate in it.
using OffArena = quorl::alloc::routing::SuspendScope;

bool start_watch(std::uintptr_t start, std::size_t len, bool armed) {
  OffArena off;
  Table& t = table();
  auto entries = t.entries.lock();
  for (Entry& e : *entries) {
    if (e.len != 0 && start < e.start + e.len && e.start < start + len) return false;
  }
  for (Entry& e : *entries) {
    if (e.len != 0) continue;
    auto* at = reinterpret_cast<void*>(start);
    ww::Backend b = t.backend.load(std::memory_order_relaxed);
    e.watch = armed ? ww::Watch::start(at, len, b) : ww::Watch::start_unarmed(at, len, b);
    if (!e.watch) return false;
    e.start = start;
    e.len = len;
    return true;
  }
  return false;
}

// The entry that holds all of [start, start + len), or null.
Entry* holding(Entries& entries, std::uintptr_t start, std::size_t len) {
  for (Entry& e : entries) {
    if (e.len != 0 && start >= e.start && start - e.start <= e.len && len <= e.len - (start - e.start)) return &e;
  }
  return nullptr;
}

}  // namespace

void use_backend(ww::Backend backend) { table().backend.store(backend, std::memory_order_relaxed); }

bool protection_free() {
  ww::Backend b = table().backend.load(std::memory_order_relaxed);
  if (b == ww::Backend::automatic) b = ww::preferred_backend();
  return b == ww::Backend::userfaultfd;
}

bool watch_range(std::uintptr_t start, std::size_t len) { return start_watch(start, len, true); }

bool watch_reservation(std::uintptr_t start, std::size_t len) { return start_watch(start, len, false); }

bool arm(std::uintptr_t start, std::size_t len) {
  auto entries = table().entries.lock();
  Entry* e = holding(*entries, start, len);
  return e && e->watch.arm(reinterpret_cast<void*>(start), len);
}

bool unprotect(std::uintptr_t start, std::size_t len) {
  if (len == 0) return true;
  auto entries = table().entries.lock();
  // Whole pages: a partly covered page is opened all the same.
  std::uintptr_t at = start / vm::page_size * vm::page_size;
  const std::uintptr_t end = vm::round_up(start + len);
  bool ok = true;
  while (at < end) {
    // The watch that holds `at`, else the nearest one above it.
    Entry* next = nullptr;
    for (Entry& e : *entries) {
      if (e.len == 0 || e.start + e.len <= at || e.start >= end) continue;
      if (!next || e.start < next->start) next = &e;
    }
    std::uintptr_t to = next ? std::max(next->start, at) : end;
    if (to > at) {
      ok = vm::protect(reinterpret_cast<void*>(at), to - at, vm::Access::read_write) && ok;
      at = to;
      continue;
    }
    to = std::min(end, next->start + next->len);
    ok = next->watch.release(reinterpret_cast<void*>(at), to - at) && ok;
    at = to;
  }
  return ok;
}

void unwatch_range(std::uintptr_t start) {
  OffArena off;
  auto entries = table().entries.lock();
  for (Entry& e : *entries) {
    if (e.len == 0 || e.start != start) continue;
    e.watch.unwatch();
    e.start = 0;
    e.len = 0;
  }
}

namespace {

bool query(std::uintptr_t span_start, std::size_t span_len, std::vector<std::uintptr_t>& pages, bool reset) {
  OffArena off;
  auto entries = table().entries.lock();
  Entry* e = holding(*entries, span_start, span_len);
  if (!e) return false;
  std::vector<std::uintptr_t> found;
  auto* at = reinterpret_cast<void*>(span_start);
  if (!(reset ? e->watch.get_and_reset(at, span_len, found) : e->watch.peek(at, span_len, found))) return false;
  pages.insert(pages.end(), found.begin(), found.end());
  return true;
}

}  // namespace

bool get_and_reset(std::uintptr_t span_start, std::size_t span_len, std::vector<std::uintptr_t>& pages) {
  return query(span_start, span_len, pages, true);
}

bool peek(std::uintptr_t span_start, std::size_t span_len, std::vector<std::uintptr_t>& pages) {
  return query(span_start, span_len, pages, false);
}

}  // namespace quorl_engine::snapshot::memwatch
