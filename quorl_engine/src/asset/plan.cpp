#include "quorl_engine/src/asset/plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/alloc/tracking.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/recheap/recheap.hpp"
#include "quorl_engine/src/workers/workers.hpp"

namespace quorl_engine::asset {

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr std::uint64_t page = 4096;
constexpr std::uint64_t split_bytes = 8388607;
constexpr std::uint64_t split_fixups = 99999;
constexpr std::uint64_t arena_limit = 8589934592;  // 8 GiB

void log(const std::string& line) {
  if (host::asset_log()) quorl::streams::to_stderr(line + "\n");
}

std::uint64_t word_at(std::uintptr_t a) {
  std::uint64_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(a), 8);
  return v;
}

// Block containing address m (at most one past its end); -1 when none.
std::int64_t block_of(const std::vector<PlanBlock>& blocks, std::uintptr_t m) {
  auto it = std::upper_bound(blocks.begin(), blocks.end(), m,
                             [](std::uintptr_t v, const PlanBlock& b) { return v < b.address; });
  if (it == blocks.begin()) return -1;
  --it;
  if (m > it->address + it->size) return -1;
  return it - blocks.begin();
}

void give_back(recheap::Heap* h) {
  unsigned u = static_cast<unsigned>((h->base - recheap::global()->base) / recheap::slot_bytes);
  delete h;
  recheap::release_slot(u);
}

std::uint64_t fixup_value(const Fixup& f, const std::vector<std::uint8_t*>& live, std::uint8_t* data,
                          std::uint8_t* dst) {
  switch (f.kind) {
    case 0: return reinterpret_cast<std::uint64_t>(live[f.value & 0xFFFFFFFF] + (f.value >> 32));
    case 1: return reinterpret_cast<std::uint64_t>(data + f.value);
    case 3: return reinterpret_cast<std::uint64_t>(data + f.value) - reinterpret_cast<std::uint64_t>(dst);
    default: return 0;
  }
}

void* game_alloc(const PlanBlock& b) {
  void* p = quorl::alloc::global_alloc(b.alignment, b.size);
  if (p == nullptr) quorl::fatal("asset: replay out of memory");
  return p;
}

}  // namespace

Plan::~Plan() {
  if (recheap::global() != nullptr && region < recheap::slot_count) {
    recheap::release_slot(static_cast<unsigned>(region));
  }
}

Recorded record(const std::uint8_t* bytes, std::uint32_t length, std::int32_t fighter, std::int32_t stage,
                const Decode& decode) {
  quorl::alloc::routing::SuspendScope outside_arena;
  auto start = Clock::now();
  recheap::Heap* h = recheap::claim({bytes, length});
  if (h == nullptr) return RecordOutcome::NoSlot;
  const std::uintptr_t bump_start = h->cursor;
  auto* copy = reinterpret_cast<std::uint8_t*>(recheap::input_start(*h));
  void* probe = ::operator new(8);
  bool routed = quorl::alloc::in_reclaim(probe);
  ::operator delete(probe);
  if (!routed) {
    give_back(recheap::detach());
    return RecordOutcome::NotRouted;
  }
  h->log_count = 0;
  DecodeUse use;
  try {
    use = decode(copy, length);
  } catch (...) {
    give_back(recheap::detach());
    throw;
  }
  recheap::detach();
  double decode_ms = ms_since(start);
  auto scan_at = Clock::now();
  recheap::State* s = recheap::global();
  if (s->poison.load()) {
    std::uint64_t words = 0;
    for (const recheap::Finding& f : recheap::check(*h)) words += (f.where & recheap::overrun_mark) == 0;
    if (words != 0)
      log(fmt::format("asset poison: {} bytes: {} word(s) written after their block's free", length, words));
  }
  auto plan = std::make_shared<Plan>();
  plan->region = (h->base - s->base) / recheap::slot_bytes;
  plan->blocks.reserve(h->block_count);
  for (std::uint64_t i = 0; i < h->block_count; ++i) {
    plan->blocks.push_back({h->blocks[i].address, h->blocks[i].size, h->blocks[i].alignment});
    plan->live.push_back(static_cast<std::uint8_t>(h->blocks[i].live));
  }
  const std::vector<PlanBlock>& blocks = plan->blocks;
  std::int64_t root = block_of(blocks, reinterpret_cast<std::uintptr_t>(use.root));
  if (root < 0 || reinterpret_cast<std::uintptr_t>(use.root) >= blocks[root].address + blocks[root].size) {
    quorl::fatal("asset: the result is not a recorded block");
  }
  // One flag per page of the bump area.
  const std::uintptr_t area_lo = bump_start / page * page;
  const std::uintptr_t area_hi = (h->cursor + page - 1) / page * page;
  std::vector<std::uint8_t> written((area_hi - area_lo) / page, 1);
  if (auto pages = recheap::written_pages(area_lo, area_hi - area_lo)) {
    std::fill(written.begin(), written.end(), 0);
    for (std::uintptr_t p : *pages) written[(p - area_lo) / page] = 1;
  }
  auto page_written = [&](std::uintptr_t a) {
    return a < area_lo || a >= area_hi || written[(a - area_lo) / page] != 0;
  };
  const std::uintptr_t copy_lo = reinterpret_cast<std::uintptr_t>(copy);
  const std::uintptr_t copy_hi = copy_lo + length;
  const std::uintptr_t slot_lo = h->base;
  const std::uintptr_t slot_hi = h->base + recheap::slot_bytes;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    plan->fixup_start.push_back(static_cast<std::uint32_t>(plan->fixups.size()));
    const PlanBlock& b = blocks[i];
    for (std::uint64_t off = 0; off + 8 <= b.size; off += 8) {
      std::uintptr_t at = b.address + off;
      if ((off == 0 || at % page == 0) && !page_written(at)) {
        std::uint64_t skip_to = (at / page + 1) * page - b.address;
        off = (skip_to + 7) / 8 * 8 - 8;
        continue;
      }
      std::uint64_t m = word_at(at);
      Fixup f{0, 0, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(off)};
      if (m >= copy_lo && m <= copy_hi) {
        f.kind = 1;
        f.value = m - copy_lo;
      } else if (m >= bump_start && m <= h->cursor) {
        // A block freed before the end has no address after the replay.
        std::int64_t k = block_of(blocks, m);
        if (k >= 0 && plan->live[k]) {
          f.value = ((m - blocks[k].address) << 32) | static_cast<std::uint64_t>(k);
        } else {
          f.kind = 2;
          ++plan->dead_references;
        }
      } else if (m >= slot_lo && m < slot_hi) {
        f.kind = 2;
      } else {
        continue;
      }
      plan->fixups.push_back(f);
    }
  }
  plan->fixup_start.push_back(static_cast<std::uint32_t>(plan->fixups.size()));
  // Writes into the archive buffer; the copy goes back to the input.
  for (std::uint32_t off = 0; off < length; off += 8) {
    std::uint32_t width = std::min<std::uint32_t>(8, length - off);
    if (std::memcmp(copy + off, bytes + off, width) == 0) continue;
    std::uint64_t v = 0;
    std::memcpy(&v, copy + off, width);
    OutsideWrite w{v, off | (width << 28), -1, 0, 0};
    if (width == 8 && v >= copy_lo && v <= copy_hi) {
      w.kind = 1;
      w.target = static_cast<std::uint32_t>(v - copy_lo);
    } else if (width == 8 && v >= bump_start && v <= h->cursor) {
      if (std::int64_t k = block_of(blocks, v); k >= 0 && plan->live[k]) {
        w.kind = 0;
        w.target = static_cast<std::uint32_t>(k);
        w.extra = static_cast<std::uint32_t>(v - blocks[k].address);
      }
    }
    plan->outside_writes.push_back(w);
    std::memcpy(copy + off, bytes + off, width);
  }
  double scan_ms = ms_since(scan_at);
  auto build_at = Clock::now();
  // Reachability from the root and from blocks the archive buffer names.
  std::vector<std::uint8_t> reached(blocks.size(), 0);
  std::vector<std::uint32_t> stack{static_cast<std::uint32_t>(root)};
  for (const OutsideWrite& w : plan->outside_writes) {
    if (w.kind == 0) stack.push_back(w.target);
  }
  while (!stack.empty()) {
    std::uint32_t b = stack.back();
    stack.pop_back();
    if (reached[b]) continue;
    reached[b] = 1;
    for (std::uint32_t f = plan->fixup_start[b]; f < plan->fixup_start[b + 1]; ++f) {
      if (plan->fixups[f].kind == 0) stack.push_back(static_cast<std::uint32_t>(plan->fixups[f].value & 0xFFFFFFFF));
    }
  }
  std::vector<std::size_t> unreached;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (plan->live[i] && !reached[i]) unreached.push_back(i);
  }
  if (!unreached.empty()) {
    if (!use.side_lists_empty) {
      std::string described;
      for (std::size_t n = 0; n < unreached.size() && n < 4; ++n) {
        const PlanBlock& b = blocks[unreached[n]];
        std::string words;
        for (std::uint64_t w = 0; w < std::min<std::uint64_t>(b.size / 8, 4); ++w) {
          words += fmt::format("{}{:x}", w ? ", " : "", word_at(b.address + 8 * w));
        }
        described += fmt::format("{}#{}/{} size {} align {} words [{}]", n ? "; " : "", unreached[n], blocks.size(),
                                 b.size, b.alignment, words);
      }
      log(
          fmt::format("asset: {} live block(s) the decode result does not reach and a side list is not empty: plan "
                      "dropped (the load decodes in place): {}",
                      unreached.size(), described));
      plan->region = recheap::slot_count;  // given back below, not by the plan
      give_back(h);
      return RecordOutcome::Unsafe;
    }
    log(fmt::format("asset: {} live block(s) leaked by the decode (no outside holder): kept in the plan",
                    unreached.size()));
  }
  plan->events.assign(h->log, h->log + h->log_count);
  plan->realloc_target.assign(blocks.size(), 0);
  for (std::uint64_t e : plan->events) {
    if (e >> 63) plan->realloc_target[e & 0x7FFFFFFF] = 1;
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const PlanBlock& b = blocks[i];
    if (b.size < big_block) continue;
    for (std::uint64_t off = 0; off < b.size; off += page) {
      std::uint64_t len = std::min<std::uint64_t>(page, b.size - off);
      std::uintptr_t first = b.address + off;
      if (!page_written(first) && !page_written(first + len - 1)) continue;
      const auto* p = reinterpret_cast<const std::uint8_t*>(first);
      if (std::all_of(p, p + len, [](std::uint8_t c) { return c == 0; })) continue;
      if (!plan->sparse.empty() && plan->sparse.back().block == i &&
          plan->sparse.back().offset + plan->sparse.back().length == off) {
        plan->sparse.back().length += static_cast<std::uint32_t>(len);
      } else {
        plan->sparse.push_back(
            {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(len)});
      }
    }
  }
  plan->fighter_read = use.fighter_read;
  plan->fighter_value = use.fighter_value;
  plan->stage_read = use.stage_read;
  plan->stage_context = stage;
  plan->fighter_context = fighter;
  plan->archive_copy = copy_lo;
  plan->archive_size = length;
  plan->held_bytes = length;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    plan->held_bytes += blocks[i].size;
    if (plan->live[i]) plan->live_bytes += blocks[i].size;
  }
  plan->root = static_cast<std::uint32_t>(root);
  plan->root_offset = reinterpret_cast<std::uintptr_t>(use.root) - blocks[root].address;
  plan->decode_ms = decode_ms;
  plan->scan_ms = scan_ms;
  plan->build_ms = ms_since(build_at);
  plan->total_ms = ms_since(start);
  delete h;  // the slot stays claimed by the plan
  return std::shared_ptr<const Plan>(std::move(plan));
}

void apply_block(const Plan& plan, std::size_t i, const std::vector<std::uint8_t*>& live, std::uint8_t* data) {
  const PlanBlock& b = plan.blocks[i];
  std::uint8_t* dst = live[i];
  const auto* src = reinterpret_cast<const std::uint8_t*>(b.address);
  if (b.size < big_block || plan.realloc_target[i] || !host::asset_sparse()) {
    std::memcpy(dst, src, b.size);
  } else {
    auto first = std::lower_bound(plan.sparse.begin(), plan.sparse.end(), i,
                                  [](const SparseRange& r, std::size_t k) { return r.block < k; });
    for (auto r = first; r != plan.sparse.end() && r->block == i; ++r) {
      std::memcpy(dst + r->offset, src + r->offset, r->length);
    }
  }
  for (std::uint32_t f = plan.fixup_start[i]; f < plan.fixup_start[i + 1]; ++f) {
    const Fixup& x = plan.fixups[f];
    std::uint64_t v = fixup_value(x, live, data, dst + x.offset);
    std::memcpy(dst + x.offset, &v, 8);
  }
}

void apply_block_before_free(const Plan& plan, std::size_t i, const std::vector<std::uint8_t*>& live,
                             std::uint8_t* data) {
  // Until the arena trims big free blocks, a freed block keeps every byte.
  apply_block(plan, i, live, data);
}

void* replay(const Plan& plan, std::uint8_t* data) {
  std::vector<std::uint8_t*>* live_ptr;
  {
    quorl::alloc::routing::SuspendScope outside_arena;
    live_ptr = new std::vector<std::uint8_t*>(plan.blocks.size(), nullptr);
  }
  std::vector<std::uint8_t*>& live = *live_ptr;
  for (std::uint64_t e : plan.events) {
    std::uint64_t kind = e >> 62;
    std::size_t i = static_cast<std::size_t>((e >> 31) & 0x7FFFFFFF);
    const PlanBlock& b = plan.blocks[i];
    if (kind == 0) {
      live[i] = static_cast<std::uint8_t*>(game_alloc(b));
    } else if (kind == 1) {
      apply_block_before_free(plan, i, live, data);
      quorl::alloc::global_dealloc(live[i], b.alignment, b.size);
    } else {
      std::size_t j = static_cast<std::size_t>(e & 0x7FFFFFFF);
      const PlanBlock& n = plan.blocks[j];
      if (quorl::alloc::in_arena(live[i])) {
        bool same = (b.size <= arena_limit && n.size <= arena_limit && arena::same_class(b.size, n.size)) ||
                    (b.size > arena_limit && n.size > arena_limit);
        if (same) {
          if (n.size < b.size) apply_block(plan, i, live, data);
          live[j] = live[i];
        } else {
          live[j] = static_cast<std::uint8_t*>(game_alloc({0, n.size, b.alignment}));
          apply_block_before_free(plan, i, live, data);
          quorl::alloc::global_dealloc(live[i], b.alignment, b.size);
        }
      } else {
        apply_block(plan, i, live, data);
        void* p = quorl::alloc::global_realloc(live[i], b.size, b.alignment, n.size);
        if (p == nullptr) quorl::fatal("asset: replay out of memory");
        live[j] = static_cast<std::uint8_t*>(p);
      }
    }
  }
  if (plan.live_bytes > split_bytes || plan.fixups.size() > split_fixups) {
    // Up to four ranges of about equal live bytes, on the worker pool.
    std::size_t bounds[5] = {0, plan.blocks.size(), plan.blocks.size(), plan.blocks.size(), plan.blocks.size()};
    std::uint64_t sum = 0;
    unsigned k = 1;
    for (std::size_t i = 0; i < plan.blocks.size() && k < 4; ++i) {
      if (!plan.live[i]) continue;
      sum += plan.blocks[i].size + 64;
      if (sum >= k * (plan.live_bytes / 4 + 1)) bounds[k++] = i + 1;
    }
    auto body = [&](std::uint64_t r) {
      for (std::size_t i = bounds[r]; i < bounds[r + 1]; ++i) {
        if (plan.live[i]) apply_block(plan, i, live, data);
      }
    };
    workers::run_parts(4, body);
  } else {
    for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
      if (plan.live[i]) apply_block(plan, i, live, data);
    }
  }
  for (const OutsideWrite& w : plan.outside_writes) {
    std::uint64_t v = w.value;
    if (w.kind == 1) v = reinterpret_cast<std::uint64_t>(data + w.target);
    if (w.kind == 0) v = reinterpret_cast<std::uint64_t>(live[w.target] + w.extra);
    std::memcpy(data + (w.place & 0x0FFFFFFF), &v, w.place >> 28);
  }
  void* root = live[plan.root] + plan.root_offset;
  {
    quorl::alloc::routing::SuspendScope outside_arena;
    delete live_ptr;
  }
  return root;
}

}  // namespace quorl_engine::asset
