#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "quorl_core/src/hash_constants.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"

namespace quorl_engine::snapshot_testing {
// In snapshot_hash_test.cpp: unsets the snapshot switches (the statics are
// scanned) and records a fresh host block of `bytes` as the engine host's;
// returns its address.
std::uintptr_t boot_host_block(std::size_t bytes);
}  // namespace quorl_engine::snapshot_testing

namespace {

namespace snap = quorl_engine::snapshot;
using quorl_engine::snapshot::page_bytes;
using quorl_engine::snapshot_testing::boot_host_block;

TEST(DifferingOffsets, AllOrTheFirstFew) {
  std::vector<unsigned char> a(page_bytes, 7), b(a);
  EXPECT_TRUE(snap::differing_offsets(a.data(), b.data(), std::nullopt).empty());
  for (std::uint32_t at : {0u, 9u, 10u, 64u, 4095u}) b[at] ^= 1;
  struct Case {
    std::optional<std::size_t> limit;
    std::vector<std::uint32_t> want;
  };
  for (const Case& c : {Case{std::nullopt, {0, 9, 10, 64, 4095}}, Case{2, {0, 9}}, Case{5, {0, 9, 10, 64, 4095}},
                        Case{9, {0, 9, 10, 64, 4095}}, Case{0, {}}}) {
    EXPECT_EQ(snap::differing_offsets(a.data(), b.data(), c.limit), c.want) << c.limit.value_or(99);
  }
}

TEST(StatsLine, Format) {
  snap::Counters fresh;
  EXPECT_EQ(snap::stats_line(fresh, true, std::nullopt),
            "0 saves (0 full): 0.0 pages looked at, 0.0 copied, 0.0 shared each; 0 loads (0 full): 0.0 looked at, "
            "0.0 copied each; statics watched: 0 faults, 0 made read-only again; 0 checks (0 pages); 0 hashes (0 "
            "unchanged), 0.0 pages digested each");
  snap::Counters c;
  c.saves = 4;
  c.full_saves = 1;
  c.save_pages_looked = 10;
  c.save_pages_copied = 6;
  c.save_pages_shared = 2;
  c.loads = 3;
  c.full_loads = 2;
  c.load_pages_looked = 7;
  c.load_pages_copied = 1;
  c.statics_faults = 5;
  c.statics_reprotected = 4;
  c.checks = 2;
  c.pages_checked = 300;
  c.hashes = 8;
  c.hashes_unchanged = 3;
  c.pages_digested = 20;
  EXPECT_EQ(snap::stats_line(c, false, 12),
            "4 saves (1 full): 2.5 pages looked at, 1.5 copied, 0.5 shared each; 3 loads (2 full): 2.3 looked at, "
            "0.3 copied each; statics scanned: 5 faults, 4 made read-only again; 2 checks (300 pages); 8 hashes (3 "
            "unchanged), 2.5 pages digested each; host base copy: 12 write faults");
}

// --- with a real capture, one per forked child

constexpr std::size_t block_pages = 64;

// A state made by hand over the Snapshotter's ranges: no pages of its own, so
// every page has its base content, until the test adds some.
snap::StatePtr base_state(snap::Snapshotter& s, std::uint64_t generation) {
  auto state = std::make_shared<snap::SavedState>();
  for (const snap::MemRange& r : s.memory_ranges()) state->ranges.push_back(snap::RangeCopy{{}, r.start, r.length});
  state->ranges[0].length = snap::arena_length();
  state->pool = s.pool;
  state->generation = generation;
  return state;
}

// A page of the host block range with `content`, added to the state.
void put_host_page(snap::SavedState& state, std::uint32_t page, const unsigned char* content) {
  auto copy = std::make_shared<snap::Page>();
  std::memcpy(copy->bytes, content, page_bytes);
  auto& pages = state.ranges[1].pages;
  pages.insert(
      std::lower_bound(pages.begin(), pages.end(), page, [](const auto& e, std::uint32_t p) { return e.first < p; }),
      {page, copy});
}

// Skip sets that leave out the statics: in this binary their pages also hold
// data of the test framework, which changes while the tests run.
std::vector<quorl_engine::snapshot::PageBits> host_only(const snap::Snapshotter& s) {
  std::vector<quorl_engine::snapshot::PageBits> skip(s.memory_ranges().size());
  for (std::size_t r = 2; r < skip.size(); ++r) skip[r].set_first(s.memory_ranges()[r].length / page_bytes);
  return skip;
}

// Standard error written while `f` runs, and the text of the panic it ends
// with (empty when none).
std::pair<std::string, std::string> stderr_and_panic(const std::function<void()>& f) {
  std::string panic;
  std::string err = quorl::test::capture_stderr([&] {
    try {
      f();
    } catch (const quorl::Panic& p) {
      panic = p.message();
    }
  });
  return {err, panic};
}

TEST(SnapshotCheck, ReportsTheExactBytesOfADifferingPage) {
  EXPECT_CHILD_PASSES([] {
    auto* block = reinterpret_cast<unsigned char*>(boot_host_block(block_pages * page_bytes));
    for (std::size_t i = 0; i < block_pages * page_bytes; ++i) block[i] = static_cast<unsigned char>(i * 7);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    auto state = base_state(*s, 5);
    const auto skip = host_only(*s);
    s->check(*state, "save", &skip);  // untouched memory matches
    EXPECT_EQ(s->counters().checks, 1u);
    const std::uint64_t pages_per_check = s->counters().pages_checked;
    EXPECT_GE(pages_per_check, block_pages);

    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block) + 3 * page_bytes;
    struct Case {
      std::vector<std::size_t> offsets;  // bytes changed in page 3
      std::size_t first, last, count;
      std::size_t shown;  // bytes shown of live and want
    };
    for (const Case& c : {Case{{100}, 100, 100, 1, 1}, Case{{4090, 4093}, 4090, 4093, 2, 4},
                          Case{{4090, 4095}, 4090, 4095, 2, 6}, Case{{10, 60}, 10, 60, 2, 32}}) {
      auto shown = [&] {
        std::string out = "[";
        for (std::size_t i = 0; i < c.shown; ++i) {
          out += fmt::format("{}{:02x}", i ? ", " : "", block[3 * page_bytes + c.first + i]);
        }
        return out + "]";
      };
      const std::string want = shown();
      for (std::size_t o : c.offsets) block[3 * page_bytes + o] ^= 0xff;
      const std::string live = shown();
      auto [err, panic] = stderr_and_panic([&] { s->check(*state, "load", &skip); });
      EXPECT_EQ(panic,
                "QUORL_SNAP_CHECK: after load of snapshot 5 the live state differs from it in 1 pages, first (range, "
                "page) [(1, 3)]");
      const std::string detail = fmt::format(
          "QUORL_SNAP_CHECK: range 1 page 3: {} bytes differ in {:#x}..={:#x} (range offset {:#x}); live {} want {}\n",
          c.count, at + c.first, at + c.last, 3 * page_bytes + c.first, live, want);
      EXPECT_NE(err.find(detail), std::string::npos) << err << "\nwanted: " << detail;
      EXPECT_NE(err.find("QUORL_SNAP_CHECK: first differing byte at rva "), std::string::npos) << err;
      for (std::size_t o : c.offsets) block[3 * page_bytes + o] ^= 0xff;
    }
    EXPECT_EQ(s->counters().checks, 5u);
    EXPECT_EQ(s->counters().pages_checked, 5 * pages_per_check);

    // Skipped pages are neither compared nor counted; at most 8 pages are
    // named, all are counted.
    for (std::size_t p = 0; p < 10; ++p) block[p * page_bytes] ^= 1;
    auto skip_first = skip;
    skip_first[1].set(0);
    auto [err, panic] = stderr_and_panic([&] { s->check(*state, "save", &skip_first); });
    EXPECT_EQ(panic,
              "QUORL_SNAP_CHECK: after save of snapshot 5 the live state differs from it in 9 pages, first (range, "
              "page) [(1, 1), (1, 2), (1, 3), (1, 4), (1, 5), (1, 6), (1, 7), (1, 8)]");
    EXPECT_EQ(s->counters().pages_checked, 6 * pages_per_check - 1);
  });
}

TEST(SnapshotCheck, TheStateOwnPagesAreWhatIsCompared) {
  EXPECT_CHILD_PASSES([] {
    auto* block = reinterpret_cast<unsigned char*>(boot_host_block(block_pages * page_bytes));
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    std::vector<unsigned char> page(page_bytes, 0x5a);
    auto state = base_state(*s, 1);
    put_host_page(*state, 7, page.data());
    const auto skip = host_only(*s);
    EXPECT_FALSE(stderr_and_panic([&] { s->check(*state, "load", &skip); }).second.empty());
    std::memcpy(block + 7 * page_bytes, page.data(), page_bytes);
    EXPECT_EQ(stderr_and_panic([&] { s->check(*state, "load", &skip); }).second, "");
  });
}

TEST(SnapshotCheck, RunsAfterEverySaveAndLoadWithTheSwitch) {
  EXPECT_CHILD_PASSES([] {
    auto* block = reinterpret_cast<unsigned char*>(boot_host_block(block_pages * page_bytes));
    ::setenv("QUORL_SNAP_CHECK", "1", 1);
    ::setenv("QUORL_SNAP_CHECK_NOMASK", "", 1);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    block[2 * page_bytes + 1] = 3;
    auto state = s->save();
    EXPECT_EQ(s->counters().checks, 1u);
    block[2 * page_bytes + 1] = 4;
    block[9 * page_bytes] = 5;
    s->load_default(state);
    EXPECT_EQ(s->counters().checks, 2u);
    EXPECT_EQ(block[2 * page_bytes + 1], 3);
    EXPECT_EQ(block[9 * page_bytes], 0);
  });
}

TEST(SnapshotCheck, APokedStaticFailsTheCheckAfterALoad) {
  EXPECT_CHILD_PASSES([] {
    boot_host_block(block_pages * page_bytes);
    ::setenv("QUORL_SNAP_CHECK", "1", 1);
    ::setenv("QUORL_SNAP_CHECK_NOMASK", "", 1);
    ::setenv("QUORL_SNAP_CHECK_POKE", "", 1);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    auto state = s->save();
    auto [err, panic] = stderr_and_panic([&] { s->load_default(state); });
    EXPECT_EQ(panic.rfind(fmt::format("QUORL_SNAP_CHECK: after load of snapshot {} the live state differs from it in ",
                                      state->generation),
                          0),
              0u)
        << panic;
    // The first differing page is a statics page (range 2 or later).
    unsigned range = 0, page = 0;
    const std::size_t list = panic.find("[(");
    ASSERT_NE(list, std::string::npos) << panic;
    ASSERT_EQ(std::sscanf(panic.c_str() + list, "[(%u, %u)", &range, &page), 2) << panic;
    EXPECT_GE(range, 2u);
    EXPECT_NE(err.find(fmt::format("QUORL_SNAP_CHECK: range {} page {}: 1 bytes differ", range, page)),
              std::string::npos)
        << err;
  });
}

TEST(SnapshotCheck, StatsTextOfAFreshSnapshotter) {
  EXPECT_CHILD_PASSES([] {
    boot_host_block(block_pages * page_bytes);
    // The write-fault count is that of the process's last base copy, which
    // may be an earlier test's: a copy that sees no write leaves none.
    {
      auto with_copy = snap::capture(quorl_engine::host::snapshot_ranges());
      EXPECT_EQ(with_copy->stats_text(), snap::stats_line(snap::Counters{}, with_copy->statics_watched, 0));
    }
    ::setenv("QUORL_SNAP_BGCOPY", "0", 1);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    EXPECT_EQ(s->stats_text(), snap::stats_line(snap::Counters{}, s->statics_watched, std::nullopt));
  });
}

TEST(SnapshotCompare, SummaryAndLines) {
  EXPECT_CHILD_PASSES([] {
    auto* block = reinterpret_cast<unsigned char*>(boot_host_block(block_pages * page_bytes));
    for (std::size_t i = 0; i < block_pages * page_bytes; ++i) block[i] = static_cast<unsigned char>(i >> 5);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    auto a = base_state(*s, 1);
    auto b = base_state(*s, 2);
    std::uint64_t changed_bytes = 0;
    for (std::uint32_t p = 0; p < 30; ++p) {
      auto content = s->page_copy(*a, 1, p + 2);
      for (std::size_t i = 0; i <= p; ++i) content[17 + i * 3] ^= 0x80;
      changed_bytes += p + 1;
      put_host_page(*b, p + 2, content.data());
    }
    auto fnv = [](const snap::Snapshotter& s, const snap::SavedState& st) {
      std::uint64_t h = quorl::fnv::offset64;
      for (std::size_t p = 0; p < block_pages; ++p) {
        auto bytes = s.page_copy(st, 1, p);
        for (unsigned char c : bytes) h = (h ^ c) * quorl::fnv::prime64;
      }
      return h;
    };
    auto summary = s->diff_summary(*a, *b);
    EXPECT_EQ(summary[0], changed_bytes);
    EXPECT_EQ(summary[1], changed_bytes);
    EXPECT_EQ(summary[2], fnv(*s, *a));
    EXPECT_EQ(summary[3], fnv(*s, *b));
    EXPECT_NE(summary[2], summary[3]);
    EXPECT_EQ(s->diff_summary(*a, *a)[0], 0u);

    auto lines = s->diff_lines(*a, *b, 41);
    ASSERT_EQ(lines.size(), 42u);  // the limit is tested after each page's two lines
    EXPECT_EQ(s->diff_lines(*a, *b, 1000).size(), 60u);
    const std::uintptr_t page3 = reinterpret_cast<std::uintptr_t>(block) + 3 * page_bytes;
    EXPECT_EQ(lines[2], fmt::format("range 1 addr {:#x} page 3: 2 bytes differ, first at [17, 20]", page3));
    // Page 3 holds (offset >> 5) + 3 * 128; the shown bytes start at 16.
    EXPECT_EQ(lines[3],
              "    a [80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 81, 81, 81, 81, 81, 81, 81, 81, "
              "81, 81, 81, 81, 81, 81, 81, 81]\n"
              "    b [80, 00, 80, 80, 00, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 81, 81, 81, 81, 81, 81, 81, 81, "
              "81, 81, 81, 81, 81, 81, 81, 81]");
    EXPECT_EQ(lines[40].rfind("range 1 addr", 0), 0u);
    EXPECT_NE(lines[40].find("page 22: 21 bytes differ, first at [17, 20, 23, 26, 29, 32]"), std::string::npos)
        << lines[40];
  });
}

TEST(SnapshotImages, ExportThenImportKeepsEveryPage) {
  EXPECT_CHILD_PASSES([] {
    auto* block = reinterpret_cast<unsigned char*>(boot_host_block(block_pages * page_bytes));
    for (std::size_t p = 0; p < block_pages; p += 3) block[p * page_bytes + p] = static_cast<unsigned char>(p + 1);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    auto state = base_state(*s, 1);
    std::vector<unsigned char> page(page_bytes, 0);
    page[1] = 9;
    put_host_page(*state, 4, page.data());  // differs from its base
    std::vector<unsigned char> zeros(page_bytes, 0);
    put_host_page(*state, 6, zeros.data());  // the base has a byte set here

    const std::size_t n = s->memory_ranges().size();
    auto images = s->export_pages(*state, 0, n);
    ASSERT_EQ(images.size(), n);
    std::vector<std::uint32_t> host_pages;
    for (const auto& [p, data] : images[1].pages) {
      host_pages.push_back(p);
      EXPECT_EQ(data.size(), page_bytes);
    }
    // All-zero pages are left out: page 6 and the pages never written.
    std::vector<std::uint32_t> want;
    for (std::uint32_t p = 0; p < block_pages; p += 3) want.push_back(p);
    want.insert(std::lower_bound(want.begin(), want.end(), 4u), 4u);
    want.erase(std::find(want.begin(), want.end(), 6u));
    EXPECT_EQ(host_pages, want);
    EXPECT_EQ(s->export_pages(*state, 1, 2).size(), 1u);

    const std::uint64_t next = s->next_generation;
    auto imported = s->import_pages(images);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->generation, next);
    EXPECT_EQ(imported->epoch, 0u);
    EXPECT_EQ(s->next_generation, next + 1);
    for (std::size_t r = 0; r < n; ++r) {
      EXPECT_EQ(imported->ranges[r].length, state->ranges[r].length);
      for (std::size_t p = 0; p < state->ranges[r].length / page_bytes; ++p) {
        EXPECT_EQ(s->page_copy(*imported, r, p), s->page_copy(*state, r, p)) << r << " " << p;
      }
    }
    EXPECT_EQ(imported->ranges[1].pages.size(), 2u);  // only pages unlike their base are kept

    auto changed = [&](auto edit) {
      auto copy = images;
      edit(copy);
      return s->import_pages(copy) != nullptr;
    };
    EXPECT_TRUE(changed([](auto& im) { im[0].length += 2 * page_bytes; }));
    EXPECT_FALSE(changed([](auto& im) { im[1].length -= page_bytes; }));
    EXPECT_FALSE(changed([](auto& im) { im[1].start += page_bytes; }));
    EXPECT_FALSE(changed([](auto& im) { im[0].length += 100; }));
    EXPECT_FALSE(changed([](auto& im) { im.pop_back(); }));
    EXPECT_FALSE(changed([](auto& im) { im[1].pages[0].second.pop_back(); }));
    EXPECT_FALSE(changed([](auto& im) { im[1].pages[0].first = block_pages; }));
    EXPECT_FALSE(changed([](auto& im) { im[1].pages.push_back(im[1].pages[0]); }));
  });
}

TEST(SnapshotSize, TotalBytesAddsTheRanges) {
  EXPECT_CHILD_PASSES([] {
    boot_host_block(block_pages * page_bytes);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    std::uint64_t sum = snap::arena_length();
    for (std::size_t r = 1; r < s->memory_ranges().size(); ++r) sum += s->memory_ranges()[r].length;
    EXPECT_EQ(s->total_bytes(), sum);
    EXPECT_GE(s->total_bytes(), block_pages * page_bytes);
  });
}

}  // namespace
