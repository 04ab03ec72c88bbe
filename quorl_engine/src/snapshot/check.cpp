// Verification and diagnostics of snapshots: the full comparison of live
// memory with a state, the counter line, comparisons of two states, and the
// page images that state files are made of.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quorl_core/src/hash_constants.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/snapshot/cow.hpp"
#include "quorl_engine/src/snapshot/internal.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl_engine::snapshot {

namespace {

using detail::live_page;
using detail::same_page;

constexpr std::size_t detailed_pages = 8;
constexpr std::size_t diff_line_offsets = 6;

// "[0a, ff]"
std::string hex_list(const unsigned char* bytes, std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    fmt::format_to(std::back_inserter(out), "{:02x}", bytes[i]);
  }
  out += "]";
  return out;
}

template <class T>
std::string number_list(const std::vector<T>& items) {
  return fmt::format("[{}]", fmt::join(items, ", "));
}

bool all_zero(const unsigned char* page) { return same_page(page, zero_page()); }

double per(std::uint64_t total, std::uint64_t count) {
  return static_cast<double>(total) / static_cast<double>(std::max<std::uint64_t>(count, 1));
}

}  // namespace

std::vector<std::uint32_t> differing_offsets(const unsigned char* a, const unsigned char* b,
                                             std::optional<std::size_t> limit) {
  std::vector<std::uint32_t> out;
  const std::size_t cap = limit.value_or(page_bytes);
  if (cap == 0) return out;
  for (std::size_t w = 0; w < page_bytes; w += 8) {
    if (std::memcmp(a + w, b + w, 8) == 0) continue;  // most of a page is equal
    for (std::size_t i = w; i < w + 8; ++i) {
      if (a[i] != b[i]) {
        out.push_back(static_cast<std::uint32_t>(i));
        if (out.size() == cap) return out;
      }
    }
  }
  return out;
}

std::string stats_line(const Counters& c, bool statics_watched, std::optional<std::uint64_t> base_copy_faults) {
  std::string line = fmt::format(
      "{} saves ({} full): {:.1f} pages looked at, {:.1f} copied, {:.1f} shared each; {} loads ({} full): {:.1f} "
      "looked at, {:.1f} copied each; statics {}: {} faults, {} made read-only again; {} checks ({} pages); {} "
      "hashes ({} unchanged), {:.1f} pages digested each",
      c.saves, c.full_saves, per(c.save_pages_looked, c.saves), per(c.save_pages_copied, c.saves),
      per(c.save_pages_shared, c.saves), c.loads, c.full_loads, per(c.load_pages_looked, c.loads),
      per(c.load_pages_copied, c.loads), statics_watched ? "watched" : "scanned", c.statics_faults,
      c.statics_reprotected, c.checks, c.pages_checked, c.hashes, c.hashes_unchanged, per(c.pages_digested, c.hashes));
  if (base_copy_faults) line += fmt::format("; host base copy: {} write faults", *base_copy_faults);
  return line;
}

std::string Snapshotter::stats_text() const {
  std::uint64_t faults = cow::base_copy_write_faults();
  std::optional<std::uint64_t> base_copy;
  if (cow::base_copy_active() || faults != 0) base_copy = faults;
  return stats_line(stats, statics_watched, base_copy);
}

const unsigned char* Snapshotter::state_page(const SavedState& state, std::size_t range, std::size_t page) const {
  if (range >= state.ranges.size()) return zero_page();
  const RangeCopy& rc = state.ranges[range];
  auto it = std::lower_bound(rc.pages.begin(), rc.pages.end(), page,
                             [](const std::pair<std::uint32_t, PagePtr>& e, std::size_t p) { return e.first < p; });
  if (it != rc.pages.end() && it->first == page) return it->second->bytes;
  if (std::uint64_t{page} * page_bytes < rc.length) return base_page(range, page);
  return zero_page();
}

std::vector<unsigned char> Snapshotter::page_copy(const SavedState& state, std::size_t range, std::size_t page) const {
  const unsigned char* bytes = state_page(state, range, page);
  return std::vector<unsigned char>(bytes, bytes + page_bytes);
}

void Snapshotter::check(const SavedState& state, const char* name, const std::vector<PageBits>* skip) {
  std::vector<std::pair<std::size_t, std::size_t>> differing;
  std::uint64_t checked = 0;
  for (std::size_t r = 0; r < state.ranges.size(); ++r) {
    const RangeCopy& rc = state.ranges[r];
    const std::size_t pages = rc.length / page_bytes;
    auto compare = [&](std::size_t p) {
      if (skip && r < skip->size() && (*skip)[r].test(p)) return;
      checked += 1;
      if (!same_page(live_page(rc.start, p), state_page(state, r, p))) differing.emplace_back(r, p);
    };
    if (r != arena_range_) {
      for (std::size_t p = 0; p < pages; ++p) compare(p);
    } else {
      // Untouched arena pages still hold their base content; only touched
      // ones and the state's own can differ.
      if (r < touched.size()) touched[r].for_each_below(pages, compare);
      for (const auto& entry : rc.pages) compare(entry.first);
    }
  }
  stats.checks += 1;
  stats.pages_checked += checked;
  if (differing.empty()) return;

  const std::uintptr_t image_base = quorl_os::process::image_base();
  const std::size_t shown = std::min(differing.size(), detailed_pages);
  for (std::size_t i = 0; i < shown; ++i) {
    auto [r, p] = differing[i];
    const RangeCopy& rc = state.ranges[r];
    const unsigned char* live = live_page(rc.start, p);
    const unsigned char* want = state_page(state, r, p);
    const std::vector<std::uint32_t> o = differing_offsets(live, want, std::nullopt);
    if (o.empty()) continue;  // changed back while we looked
    const std::uint64_t at = rc.start + std::uint64_t{p} * page_bytes;
    const std::uint32_t first = o.front(), last = o.back();
    const std::size_t n = std::min<std::size_t>(last, first + 31) - first + 1;
    std::fputs(fmt::format("QUORL_SNAP_CHECK: first differing byte at rva {:#x} (image base {:#x})\n",
                           at + first - image_base, image_base)
                   .c_str(),
               stderr);
    std::fputs(fmt::format("QUORL_SNAP_CHECK: range {} page {}: {} bytes differ in {:#x}..={:#x} (range offset "
                           "{:#x}); live {} want {}\n",
                           r, p, o.size(), at + first, at + last, std::uint64_t{p} * page_bytes + first,
                           hex_list(live + first, n), hex_list(want + first, n))
                   .c_str(),
               stderr);
  }
  std::string pairs = "[";
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) pairs += ", ";
    fmt::format_to(std::back_inserter(pairs), "({}, {})", differing[i].first, differing[i].second);
  }
  pairs += "]";
  quorl::panicf(
      "QUORL_SNAP_CHECK: after {} of snapshot {} the live state differs from it in {} pages, first "
      "(range, page) {}",
      name, state.generation, differing.size(), pairs);
}

std::array<std::uint64_t, 4> Snapshotter::diff_summary(const SavedState& a, const SavedState& b) const {
  std::uint64_t total = 0, host = 0, digest_a = quorl::fnv::offset64, digest_b = quorl::fnv::offset64;
  const std::size_t range_count = std::min(a.ranges.size(), b.ranges.size());
  for (std::size_t r = 0; r < range_count; ++r) {
    const std::size_t pages = std::max(a.ranges[r].length, b.ranges[r].length) / page_bytes;
    for (std::size_t p = 0; p < pages; ++p) {
      const unsigned char* x = state_page(a, r, p);
      const unsigned char* y = state_page(b, r, p);
      if (r == block_range_) {
        digest_a = quorl::fnv::fold64(digest_a, x, page_bytes);
        digest_b = quorl::fnv::fold64(digest_b, y, page_bytes);
      }
      if (x == y || same_page(x, y)) continue;
      const std::uint64_t n = differing_offsets(x, y, std::nullopt).size();
      total += n;
      if (r == block_range_) host += n;
    }
  }
  return {total, host, digest_a, digest_b};
}

std::vector<std::string> Snapshotter::diff_lines(const SavedState& a, const SavedState& b, std::size_t limit) const {
  std::vector<std::string> lines;
  const std::size_t range_count = std::min(a.ranges.size(), b.ranges.size());
  for (std::size_t r = 0; r < range_count; ++r) {
    const std::size_t pages = std::max(a.ranges[r].length, b.ranges[r].length) / page_bytes;
    for (std::size_t p = 0; p < pages; ++p) {
      const std::vector<unsigned char> x = page_copy(a, r, p);
      const std::vector<unsigned char> y = page_copy(b, r, p);
      if (x == y) continue;
      const std::vector<std::uint32_t> all = differing_offsets(x.data(), y.data(), std::nullopt);
      const std::vector<std::uint32_t> first(
          all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), diff_line_offsets)));
      lines.push_back(fmt::format("range {} addr {:#x} page {}: {} bytes differ, first at {}", r,
                                  a.ranges[r].start + std::uint64_t{p} * page_bytes, p, all.size(),
                                  number_list(first)));
      if (!first.empty()) {
        const std::size_t u = first.front() / 8 * 8;
        const std::size_t n = std::min<std::size_t>(32, page_bytes - u);
        lines.push_back(fmt::format("    a {}\n    b {}", hex_list(x.data() + u, n), hex_list(y.data() + u, n)));
      }
      if (lines.size() >= limit) return lines;
    }
  }
  return lines;
}

std::vector<PageImages> Snapshotter::export_pages(const SavedState& state, std::size_t first, std::size_t end) const {
  std::vector<PageImages> out;
  end = std::min(end, state.ranges.size());
  for (std::size_t r = first; r < end; ++r) {
    const RangeCopy& rc = state.ranges[r];
    PageImages images;
    images.start = rc.start;
    images.length = rc.length;
    const std::size_t pages = rc.length / page_bytes;
    for (std::size_t p = 0; p < pages; ++p) {
      const unsigned char* bytes = state_page(state, r, p);
      if (all_zero(bytes)) continue;
      images.pages.emplace_back(static_cast<std::uint32_t>(p), std::vector<unsigned char>(bytes, bytes + page_bytes));
    }
    out.push_back(std::move(images));
  }
  return out;
}

StatePtr Snapshotter::import_pages(const std::vector<PageImages>& images) {
  if (images.size() != ranges.size()) return nullptr;
  // Per range, the supplied page of each index (null: zeros).
  std::vector<std::vector<const unsigned char*>> supplied(images.size());
  for (std::size_t r = 0; r < images.size(); ++r) {
    const PageImages& im = images[r];
    if (im.start != ranges[r].start || im.length % page_bytes != 0) return nullptr;
    if (r != arena_range_ && im.length != ranges[r].length) return nullptr;
    supplied[r].assign(im.length / page_bytes, nullptr);
    for (const auto& [p, data] : im.pages) {
      // A page given twice is as malformed as one out of range.
      if (data.size() != page_bytes || p >= supplied[r].size() || supplied[r][p]) return nullptr;
      supplied[r][p] = data.data();
    }
  }
  auto state = std::make_shared<SavedState>();
  state->ranges.resize(images.size());
  for (std::size_t r = 0; r < images.size(); ++r) {
    RangeCopy& rc = state->ranges[r];
    rc.start = images[r].start;
    rc.length = images[r].length;
    for (std::size_t p = 0; p < supplied[r].size(); ++p) {
      const unsigned char* content = supplied[r][p] ? supplied[r][p] : zero_page();
      if (same_page(content, base_page(r, p))) continue;
      auto page = std::make_shared<Page>();
      std::memcpy(page->bytes, content, page_bytes);
      rc.pages.emplace_back(static_cast<std::uint32_t>(p), std::move(page));
    }
  }
  state->pool = pool;
  state->generation = next_generation++;
  state->epoch = 0;
  return state;
}

std::uint64_t Snapshotter::total_bytes() const {
  std::uint64_t total = arena_length();
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    if (r != arena_range_) total += ranges[r].length;
  }
  return total;
}

}  // namespace quorl_engine::snapshot
