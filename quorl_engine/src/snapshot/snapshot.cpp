// Capture and change tracking: the base images, the sets of touched and dirty
// pages, the stamps incremental loads rely on, and the teardown.
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_engine/src/snapshot/snapmask.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/snapshot/cow.hpp"
#include "quorl_engine/src/snapshot/internal.hpp"
#include "quorl_engine/src/snapshot/memwatch.hpp"
#include "quorl_engine/src/snapshot/pagewatch.hpp"

namespace quorl_engine::snapshot {
namespace {

namespace routing = quorl::alloc::routing;

constexpr std::uint64_t parallel_copy_threshold = 4194304;  // 4 MiB
constexpr unsigned recycled_copy_chunks = 4;
constexpr unsigned new_copy_chunks = 6;
// Saves and loads without a fault after which a statics page is protected again.
constexpr std::uint8_t quiet_limit = 32;

std::uint64_t round_up_page(std::uint64_t n) { return (n + page_bytes - 1) / page_bytes * page_bytes; }

// QUORL_SNAP_CHECK: a number n checks every n-th save and load; "0" and other
// texts mean 1; a value that is not valid text leaves the checks off.
std::uint64_t read_check_interval() {
  std::optional<std::string> text = quorl_engine::host::snap_check();
  if (!text) return 0;
  std::optional<std::uint64_t> n = quorl::text::parse_u64(*text);
  return n && *n != 0 ? *n : 1;
}

void copy_range(unsigned char* dst, std::uintptr_t src, std::uint64_t len, unsigned chunks) {
  if (len == 0) return;
  if (len >= parallel_copy_threshold) {
    parallel_copy(dst, reinterpret_cast<const unsigned char*>(src), len, chunks);
  } else {
    std::memcpy(dst, reinterpret_cast<const void*>(src), len);
  }
}

void log_text(const std::string& text) { fmt::print(stderr, "{}\n", text); }

}  // namespace

void pause_prefault_thread() {}
void resume_prefault_thread() {}

OperationScope::OperationScope() { pause_prefault_thread(); }
OperationScope::~OperationScope() { resume_prefault_thread(); }

std::uint64_t arena_length() {
  std::uintptr_t base = arena::base();
  std::uintptr_t top = arena::top();
  // The top lives in the statics: a load of a state saved before the arena
  // was placed brings back a zero top.
  if (base == 0 || top < base) return 0;
  return round_up_page(top) - base;
}

const unsigned char* zero_page() {
  alignas(page_bytes) static const unsigned char zeros[page_bytes] = {};
  return zeros;
}

void collect_write_watch(std::uintptr_t span_start, std::uint64_t span_len, std::uintptr_t range_start, PageBits& bits,
                         WatchQuery query) {
  std::vector<std::uintptr_t> pages;
  bool ok = query == WatchQuery::reset ? memwatch::get_and_reset(span_start, span_len, pages)
                                       : memwatch::peek(span_start, span_len, pages);
  if (!ok) quorl::panic("GetWriteWatch failed");
  for (std::uintptr_t a : pages) bits.set((a - range_start) / page_bytes);
}

void parallel_copy(unsigned char* dst, const unsigned char* src, std::size_t len, unsigned chunks) {
  if (chunks == 0) quorl::panic("chunk size must be non-zero");
  if (len == 0) return;
  std::size_t chunk = round_up_page((len + chunks - 1) / chunks);
  bool spawn_failed = false;
  {
    routing::SuspendScope off_arena;
    std::vector<std::thread> threads;
    threads.reserve((len + chunk - 1) / chunk);
    for (std::size_t at = 0; at < len; at += chunk) {
      std::size_t n = std::min(chunk, len - at);
      try {
        threads.emplace_back([dst, src, at, n] {
          routing::SuspendScope thread_off_arena;
          std::memcpy(dst + at, src + at, n);
        });
      } catch (const std::system_error&) {
        spawn_failed = true;
        break;
      }
    }
    for (std::thread& t : threads) t.join();
  }
  if (spawn_failed) quorl::panic("failed to spawn thread");
}

std::unique_ptr<Snapshotter> capture(std::vector<MemRange> ranges) {
  OperationScope scope;
  std::optional<std::size_t> arena_at, block_at;
  std::vector<std::size_t> statics_at;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    switch (ranges[i].role) {
      case RangeRole::arena:
        if (arena_at) quorl::panic("snapshot ranges: more than one arena range");
        arena_at = i;
        break;
      case RangeRole::host_block:
        if (block_at) quorl::panic("snapshot ranges: more than one host-block range");
        block_at = i;
        break;
      case RangeRole::statics: statics_at.push_back(i); break;
    }
  }
  if (!arena_at || !block_at) quorl::panic("snapshot ranges: no arena or no host-block range");
  const std::size_t arena_i = *arena_at;
  const std::size_t block_i = *block_at;

  bool static_scan = quorl_engine::host::snap_static_scan();
  bool copy_in_place = quorl_engine::host::snap_bgcopy_off();

  std::unique_ptr<Snapshotter> s(new Snapshotter());
  s->ranges = ranges;
  s->arena_range_ = arena_i;
  s->block_range_ = block_i;
  s->statics_ranges_ = statics_at;
  s->base_copies.resize(ranges.size());
  s->touched.resize(ranges.size());
  s->dirty.resize(ranges.size());
  s->stamps.resize(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::uint64_t pages = ranges[i].length / page_bytes;
    s->stamps[i].page.assign(pages, 0);
    s->stamps[i].block.assign((ranges[i].length + 64 * page_bytes - 1) / (64 * page_bytes), 0);
    if (ranges[i].role == RangeRole::statics) {
      StaticsWatch w;
      w.unprotected.grow_words((pages + 63) / 64);
      w.quiet.assign(pages, 0);
      w.pages = pages;
      s->watch.push_back(std::move(w));
    }
  }
  s->pool = std::make_shared<PagePool>();
  s->pool->free.reserve(PagePool::pool_limit);
  s->arena_length_at_capture = ranges[arena_i].length;
  s->check_interval = read_check_interval();
  if (s->check_interval != 0 && !quorl_engine::host::snap_check_nomask()) {
    s->mask = snapmask::load_mask(ranges, statics_at.empty() ? ranges.size() : statics_at.front());
  }
  s->no_incremental = quorl_engine::host::snap_noinc();
  s->check_poke = quorl_engine::host::snap_check_poke();
  s->hash_verify = quorl_engine::host::hash_verify();

  // Resets the host block's write watch: the sets start clean. The arena's
  // watch is reset over its whole used part too, so that a later query of any
  // span of it reports only writes made since the capture.
  s->refresh();
  if (s->arena_length_at_capture != 0) {
    PageBits stale;
    collect_write_watch(ranges[arena_i].start, s->arena_length_at_capture, ranges[arena_i].start, stale);
  }
  for (PageBits& b : s->touched) b.clear();
  for (PageBits& b : s->dirty) b.clear();

  if (quorl::Result<void> r = cow::begin(ranges[arena_i].start, s->arena_length_at_capture); !r) {
    quorl::panicf("arena copy-on-write: {}", r.error());
  }
  s->cow_started_ = true;

  if (!static_scan) {
    std::vector<pagewatch::Range> statics;
    for (std::size_t i : statics_at) statics.push_back({ranges[i].start, ranges[i].length});
    if (quorl::Result<void> r = pagewatch::watch(statics.data(), statics.size()); r) {
      s->statics_watched = true;
    } else {
      log_text(fmt::format("snapshot: statics compared in full ({})", r.error()));
    }
  }

  std::vector<ByteBuffer> recycled_buffers = recycled::take();
  auto take_recycled = [&](std::size_t i, std::uint64_t len) -> std::optional<ByteBuffer> {
    if (i < recycled_buffers.size() && recycled_buffers[i].size == len) return std::move(recycled_buffers[i]);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i == arena_i) continue;
    const MemRange& r = ranges[i];
    if (i == block_i && !copy_in_place && r.length % page_bytes == 0) {
      ByteBuffer buffer;
      if (std::optional<ByteBuffer> recycled = take_recycled(i, r.length)) {
        buffer = std::move(*recycled);
      } else {
        buffer = ByteBuffer::zeroed(r.length);
      }
      if (quorl::Result<void> started = cow::start_base_copy(r.start, r.length, buffer.data.get()); started) {
        s->base_copies[i] = std::move(buffer);
        s->base_copy_started_ = true;
        continue;
      } else {
        log_text(fmt::format("snapshot: host block copied in place ({})", started.error()));
      }
    }
    if (std::optional<ByteBuffer> recycled = take_recycled(i, r.length)) {
      copy_range(recycled->data.get(), r.start, r.length, recycled_copy_chunks);
      s->base_copies[i] = std::move(*recycled);
    } else {
      ByteBuffer buffer = ByteBuffer::uninitialised(r.length);
      copy_range(buffer.data.get(), r.start, r.length, new_copy_chunks);
      s->base_copies[i] = std::move(buffer);
    }
  }
  return s;
}

Snapshotter::~Snapshotter() {
  if (quorl_engine::host::snap_stats()) log_text("snapshot: " + stats_text());
  if (statics_watched) pagewatch::unwatch();
  if (base_copy_started_) cow::finish_base_copy();
  if (cow_started_ && cow::active()) cow::end();
}

std::uint64_t Snapshotter::arena_length_now() {
  // The range's start is fixed at the capture; an arena placed later is not
  // part of this Snapshotter.
  MemRange& r = ranges[arena_range_];
  if (r.start != 0 && r.start == arena::base()) r.length = arena_length();
  return r.length;
}

// The cost of one write-watch query, in pages walked by a query.
constexpr std::size_t pages_per_query = 256;

void Snapshotter::refresh(WatchQuery query) {
  // Game arena: pages below the capture-time top reach `touched` through the
  // copy-on-write store; only those can be dirty, so only their runs are
  // queried. Pages above it are not protected and are queried whole.
  const std::size_t a = arena_range_;
  const std::uintptr_t arena_start = ranges[a].start;
  std::uint64_t now = arena_length_now();
  std::uint64_t at_capture = arena_length_at_capture;
  if (cow_started_) cow::collect_written(touched[a]);
  std::size_t limit = std::min(at_capture, now) / page_bytes;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first, end) of touched pages
  touched[a].for_each_below(limit, [&](std::size_t page) {
    if (!runs.empty() && runs.back().second == page) {
      runs.back().second = page + 1;
    } else {
      runs.emplace_back(page, page + 1);
    }
  });
  if (!runs.empty()) {
    // A query costs about as much as walking a few hundred pages' entries:
    // scattered runs are cheaper as one query over the span that holds them.
    // Pages between the runs were not written since the capture (the capture
    // reset the whole arena), so that query reports only the runs' pages.
    std::size_t first = runs.front().first, end = runs.back().second;
    if (runs.size() * pages_per_query > end - first) {
      runs.assign(1, {first, end});
    }
    for (const auto& [from, to] : runs) {
      collect_write_watch(arena_start + from * page_bytes, (to - from) * page_bytes, arena_start, dirty[a], query);
    }
  }
  if (now > at_capture) {
    collect_write_watch(arena_start + at_capture, now - at_capture, arena_start, dirty[a], query);
  }

  refresh_host_block(query);

  for (std::size_t k = 0; k < statics_ranges_.size(); ++k) {
    const std::size_t i = statics_ranges_[k];
    std::size_t pages = ranges[i].length / page_bytes;
    if (!statics_watched) {
      dirty[i].set_first(pages);
      continue;
    }
    StaticsWatch& w = watch[k];
    PageBits faulted;
    pagewatch::take_faulted(k, faulted);
    faulted.for_each_below(pages, [&](std::size_t page) {
      if (!w.unprotected.test(page)) ++stats.statics_faults;
      w.unprotected.set(page);
      w.quiet[page] = 0;
    });
    // An unprotected page changes without faulting: it counts as changed
    // until it is protected again.
    dirty[i] |= w.unprotected;
  }

  for (std::size_t i = 0; i < ranges.size(); ++i) touched[i] |= dirty[i];
}

void Snapshotter::refresh_host_block(WatchQuery query) {
  const MemRange& r = ranges[block_range_];
  if (r.length == 0) return;
  PageBits written;
  collect_write_watch(r.start, round_up_page(std::max<std::uint64_t>(r.length, page_bytes)), r.start, written, query);
  dirty[block_range_] |= written;
  touched[block_range_] |= written;
  hash.changed |= written;
}

void Snapshotter::mark_current(std::uint64_t generation, std::weak_ptr<SavedState> state) {
  std::uint32_t e = epoch;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    Stamps& st = stamps[r];
    const std::vector<std::uint64_t>& words = dirty[r].words();
    dirty[r].for_each_below(words.size() * 64, [&](std::size_t p) {
      if (p >= st.page.size()) st.page.resize(p + 1, 0);
      if (p / 64 >= st.block.size()) st.block.resize(p / 64 + 1, 0);
      st.page[p] = e;
      st.block[p / 64] = e;
    });
    dirty[r].clear();
  }

  if (statics_watched) {
    for (std::size_t d = 0; d < watch.size(); ++d) {
      StaticsWatch& w = watch[d];
      std::vector<std::size_t> quiet_pages;
      w.unprotected.for_each_below(w.pages, [&](std::size_t p) {
        if (w.quiet[p] < 255) ++w.quiet[p];
        if (w.quiet[p] >= quiet_limit) quiet_pages.push_back(p);
      });
      if (d >= pagewatch::count()) continue;
      for (std::size_t i = 0; i < quiet_pages.size();) {
        std::size_t j = i + 1;
        while (j < quiet_pages.size() && quiet_pages[j] == quiet_pages[j - 1] + 1) ++j;
        // A run the system refuses to protect stays unprotected (and so
        // keeps counting as changed) and is tried again next time.
        if (pagewatch::protect_again(d, quiet_pages[i], j - i)) {
          for (std::size_t k = i; k < j; ++k) {
            w.unprotected.reset(quiet_pages[k]);
            dirty[statics_ranges_[d]].set(quiet_pages[k]);
          }
          stats.statics_reprotected += j - i;
        }
        i = j;
      }
    }
  }

  epoch = e + 1;
  last_generation = generation;
  last_state = std::move(state);
}

const unsigned char* Snapshotter::base_page(std::size_t range, std::size_t page) const {
  const MemRange& r = ranges[range];
  std::uint64_t offset = std::uint64_t{page} * page_bytes;
  if (range == arena_range_) {
    if (offset >= arena_length_at_capture) return zero_page();
    if (cow_started_ && offset + page_bytes <= cow::length()) return cow::pre_write_page(page);
    return detail::live_page(r.start, page);
  }
  if (range == block_range_ && base_copy_started_ && cow::base_copy_active() &&
      (page >= cow::base_copy_pages() || !cow::base_copy_page_valid(page))) {
    // Not copied yet, so not written since the capture.
    if (offset + page_bytes > r.length) return zero_page();
    return detail::live_page(r.start, page);
  }
  const ByteBuffer& copy = base_copies[range];
  if (offset + page_bytes <= copy.size) return copy.data.get() + offset;
  return zero_page();
}

std::vector<std::uint32_t> Snapshotter::touched_pages(std::size_t range, std::uint64_t length) const {
  std::vector<std::uint32_t> pages;
  touched[range].for_each_below(length / page_bytes,
                                [&](std::size_t p) { pages.push_back(static_cast<std::uint32_t>(p)); });
  return pages;
}

SavedState::~SavedState() {
  if (!pool) return;
  std::lock_guard<std::mutex> hold(pool->lock);
  for (RangeCopy& rc : ranges) {
    for (auto& [index, page] : rc.pages) {
      if (page && page.use_count() == 1 && pool->free.size() < PagePool::pool_limit) {
        pool->free.push_back(std::move(page));
      }
    }
  }
}

}  // namespace quorl_engine::snapshot
