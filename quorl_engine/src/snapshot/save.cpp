// Saving the live game memory as a state and writing a state back. Both look
// only at the pages the change tracking reports, keep only pages that differ
// from the capture-time base, and write back only pages that differ.
#include <algorithm>
#include <cstring>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/gxbridge/bridge.hpp"
#include "quorl_engine/src/snapshot/internal.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"

namespace quorl_engine::snapshot {
namespace {

using detail::live_page;
using detail::same_page;

// A statics byte nothing else uses: the checker test after loads bumps it so
// that the check must report it.
QUORL_GBSS volatile unsigned char check_poke_byte;

PagePtr take_page(PagePool& pool) {
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    if (!pool.free.empty()) {
      PagePtr page = std::move(pool.free.back());
      pool.free.pop_back();
      if (page.use_count() != 1) quorl::panic("pooled page is unshared");
      return page;
    }
  }
  return std::make_shared_for_overwrite<Page>();
}

// The page list entry of `page`, or null.
const Page* find_page(const RangeCopy& rc, std::uint32_t page) {
  auto it = std::lower_bound(rc.pages.begin(), rc.pages.end(), page,
                             [](const auto& entry, std::uint32_t p) { return entry.first < p; });
  return it != rc.pages.end() && it->first == page ? it->second.get() : nullptr;
}

}  // namespace

std::pair<StatePtr, std::uint64_t> Snapshotter::save_from(const StatePtr& base) {
  OperationScope scope;
  refresh();

  StatePtr implicit_base;
  const SavedState* from = nullptr;
  bool incremental = false;
  bool implicit = false;
  if (base) {
    from = base.get();
    incremental = last_generation != 0 && last_generation == base->generation && !no_incremental;
  } else if (!no_incremental) {
    implicit_base = last_state.lock();
    from = implicit_base.get();
    incremental = from && last_generation != 0 && last_generation == from->generation;
    implicit = incremental;
  }

  ++stats.saves;
  if (!incremental) ++stats.full_saves;

  std::uint64_t bytes_copied = 0;
  auto state = std::make_shared<SavedState>();
  state->ranges.resize(ranges.size());
  arena_length_now();
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const std::uintptr_t start = ranges[r].start;
    const std::uint64_t length = ranges[r].length;
    const std::size_t page_count = length / page_bytes;

    std::vector<std::uint32_t> candidates;
    if (incremental) {
      dirty[r].for_each_below(page_count, [&](std::size_t p) { candidates.push_back(static_cast<std::uint32_t>(p)); });
    } else {
      candidates = touched_pages(r, length);
    }
    stats.save_pages_looked += candidates.size();

    static const std::vector<std::pair<std::uint32_t, PagePtr>> no_pages;
    const auto& b = from && r < from->ranges.size() ? from->ranges[r].pages : no_pages;
    std::vector<std::pair<std::uint32_t, PagePtr>> pages;
    pages.reserve(b.size() + 16);
    std::size_t bi = 0;
    auto pass_base_pages_below = [&](std::uint64_t limit) {
      for (; bi < b.size() && b[bi].first < limit; ++bi) {
        // Not a candidate: unchanged since an incremental base; a full save
        // leaves it out, as an untouched page equals its base page.
        if (incremental) {
          pages.push_back(b[bi]);
          ++stats.save_pages_shared;
        }
      }
    };
    for (std::uint32_t p : candidates) {
      pass_base_pages_below(p);
      const Page* in_base = bi < b.size() && b[bi].first == p ? b[bi].second.get() : nullptr;
      const unsigned char* now = live_page(start, p);
      if (!implicit && in_base && same_page(in_base->bytes, now)) {
        pages.push_back(b[bi]);
      } else if (!implicit && same_page(now, base_page(r, p))) {
        // Equal to the capture-time content: no entry needed.
      } else {
        PagePtr page = take_page(*pool);
        std::memcpy(page->bytes, now, page_bytes);
        pages.emplace_back(p, std::move(page));
        ++stats.save_pages_copied;
        bytes_copied += page_bytes;
      }
      if (in_base) ++bi;
    }
    pass_base_pages_below(UINT64_MAX);
    state->ranges[r] = RangeCopy{std::move(pages), start, length};
  }

  state->pool = pool;
  state->generation = next_generation++;
  state->epoch = epoch;

  if (check_interval != 0 && stats.saves % check_interval == 0) {
    refresh();
    check(*state, "save", &dirty);
  }
  mark_current(state->generation, state->weak_from_this());
  return {std::move(state), bytes_copied};
}

void Snapshotter::load(const StatePtr& state, bool incremental) {
  OperationScope scope;
  // The load may rewrite the memory of the graphics bridge's recent copies.
  gxbridge::release_recent_copies();
  refresh(WatchQuery::keep);

  // The routing switch keeps its value across the load.
  const bool routing_switch = quorl::alloc::routing::switch_on();
  const std::uint64_t arena_now = arena_length_now();

  ++stats.loads;
  if (!incremental) ++stats.full_loads;

  for (std::size_t r = 0; r < state->ranges.size() && r < ranges.size(); ++r) {
    const RangeCopy& rc = state->ranges[r];
    const std::uintptr_t start = ranges[r].start;
    const std::size_t page_count = rc.length / page_bytes;

    std::vector<std::uint32_t> restore;
    if (incremental) {
      // Every page written since the state was saved carries a later stamp
      // or is still dirty.
      const Stamps& st = stamps[r];
      std::size_t limit = std::min(page_count, st.page.size());
      for (std::size_t blk = 0; blk * 64 < limit; ++blk) {
        if (blk >= st.block.size() || st.block[blk] <= state->epoch) continue;
        for (std::size_t p = blk * 64; p < std::min(limit, blk * 64 + 64); ++p) {
          if (st.page[p] > state->epoch) restore.push_back(static_cast<std::uint32_t>(p));
        }
      }
      std::vector<std::uint32_t> also;
      dirty[r].for_each_below(page_count, [&](std::size_t p) { also.push_back(static_cast<std::uint32_t>(p)); });
      std::vector<std::uint32_t> merged;
      merged.reserve(restore.size() + also.size());
      std::set_union(restore.begin(), restore.end(), also.begin(), also.end(), std::back_inserter(merged));
      restore = std::move(merged);
    } else {
      std::vector<std::uint32_t> touched_now = touched_pages(r, rc.length);
      std::vector<std::uint32_t> own;
      own.reserve(rc.pages.size());
      for (const auto& entry : rc.pages) {
        if (entry.first < page_count) own.push_back(entry.first);
      }
      std::set_union(touched_now.begin(), touched_now.end(), own.begin(), own.end(), std::back_inserter(restore));
    }
    stats.load_pages_looked += restore.size();

    for (std::uint32_t p : restore) {
      const Page* own = find_page(rc, p);
      const unsigned char* source = own ? own->bytes : base_page(r, p);
      auto* target = reinterpret_cast<unsigned char*>(start + std::uint64_t{p} * page_bytes);
      if (!same_page(target, source)) {
        std::memcpy(target, source, page_bytes);
        ++stats.load_pages_copied;
      }
    }
  }

  // The arena grew after the save: what lies above the saved length was not
  // there then.
  const std::size_t a = arena_range_;
  const std::uint64_t saved_arena = a < state->ranges.size() ? state->ranges[a].length : 0;
  const bool zeroed = saved_arena < arena_now;
  if (zeroed) std::memset(reinterpret_cast<void*>(ranges[a].start + saved_arena), 0, arena_now - saved_arena);

  quorl::alloc::routing::set_switch(routing_switch);

  if (check_interval != 0 && stats.loads % check_interval == 0) {
    if (check_poke) check_poke_byte = static_cast<unsigned char>(check_poke_byte + 1);
    check(*state, "load", mask ? &*mask : nullptr);
  }
  mark_current(state->generation, std::weak_ptr<SavedState>(state));
  if (zeroed) {
    for (std::uint64_t p = saved_arena / page_bytes; p < arena_now / page_bytes; ++p) dirty[a].set(p);
  }
}

}  // namespace quorl_engine::snapshot
