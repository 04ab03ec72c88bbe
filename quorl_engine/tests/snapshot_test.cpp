#include "quorl_engine/src/snapshot/snapshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/block.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/cow.hpp"
#include "quorl_engine/src/snapshot/pagewatch.hpp"
#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/write_watch.hpp"
#include "tests/support/panic_text.hpp"

// Exact ends of the game statics' sections (their ranges are page-rounded).
extern "C" {
extern unsigned char __stop_quorl_gdata[] __attribute__((weak));
extern unsigned char __stop_quorl_gbss[] __attribute__((weak));
}

namespace {

namespace snapshot = quorl_engine::snapshot;
namespace host = quorl_engine::host;
namespace arena = quorl_engine::arena;
namespace cow = quorl_engine::snapshot::cow;
using quorl_engine::snapshot::page_bytes;

// Game statics of the test: a few pages of each kind.
struct TestStatics {
  unsigned char bytes[3 * page_bytes + 300];
};
QUORL_GDATA TestStatics test_data = {{1, 2, 3, 4, 5}};
QUORL_GBSS TestStatics test_bss;

const char* const snapshot_switches[] = {"QUORL_SNAP_STATIC_SCAN", "QUORL_SNAP_CHECK",      "QUORL_SNAP_CHECK_NOMASK",
                                         "QUORL_SNAP_NOINC",       "QUORL_SNAP_CHECK_POKE", "QUORL_HASH_VERIFY",
                                         "QUORL_SNAP_BGCOPY",      "QUORL_SNAP_DBG",        "QUORL_SNAP_STATS"};

// Clears the snapshot switches, sets the given ones, and restores all.
class SnapEnv {
 public:
  explicit SnapEnv(std::vector<std::pair<const char*, const char*>> set = {}) {
    for (const char* name : snapshot_switches) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
      unsetenv(name);
    }
    for (auto [name, value] : set) setenv(name, value, 1);
  }
  ~SnapEnv() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct HostBlock {
  unsigned char* p;
  std::size_t len;
};

// One host block per process (the write watch keeps only a few ranges),
// recorded with the given length.
HostBlock place_host_block(std::size_t len) {
  static const HostBlock block = [] {
    quorl_os::signals::ensure_alt_stack();
    auto b = host::reserve_low_block(4 << 20);
    if (!b) quorl::panic(b.error());
    return HostBlock{reinterpret_cast<unsigned char*>(b->address), b->size};
  }();
  host::set_host_block(reinterpret_cast<std::uintptr_t>(block.p), len);
  return {block.p, len};
}

// Runs the body in a re-executed child process: a capture wants a pristine
// process (one Snapshotter at a time, protected statics, one write-watch
// backend per process).
void in_child(void (*body)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::fflush(stdout);
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// A block of the game arena, allocated the way game code does: through the
// tracking allocator with routing on.
unsigned char* routed_block(std::size_t n) {
  bool was = arena::enable_routing();
  auto* p = new unsigned char[n];
  arena::set_routing(was);
  return p;
}

unsigned char* arena_block(std::size_t n) { return static_cast<unsigned char*>(arena::alloc(16, n)); }

std::size_t range_of(const snapshot::Snapshotter& s, const void* at) {
  auto a = reinterpret_cast<std::uintptr_t>(at);
  for (std::size_t i = 0; i < s.ranges.size(); ++i) {
    if (a >= s.ranges[i].start && a < s.ranges[i].start + s.ranges[i].length) return i;
  }
  return SIZE_MAX;
}

std::size_t page_in(const snapshot::Snapshotter& s, std::size_t range, const void* at) {
  return (reinterpret_cast<std::uintptr_t>(at) - s.ranges[range].start) / page_bytes;
}

std::vector<std::size_t> bits_of(const quorl_engine::snapshot::PageBits& b) {
  std::vector<std::size_t> out;
  b.for_each_below(b.words().size() * 64, [&](std::size_t i) { out.push_back(i); });
  return out;
}

std::vector<std::size_t> first_n(std::size_t n) {
  std::vector<std::size_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

// --- edge cases (in this process, one Snapshotter at a time)

TEST(Snapshot, ARefreshRightAfterCaptureFindsOnlyScannedStatics) {
  in_child([] {
    for (bool scanned : {false, true}) {
      SnapEnv env(scanned ? std::vector<std::pair<const char*, const char*>>{{"QUORL_SNAP_STATIC_SCAN", ""}}
                          : std::vector<std::pair<const char*, const char*>>{});
      place_host_block(65536);
      arena_block(64);
      auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
      EXPECT_EQ(s->statics_watched, !scanned);
      s->refresh();
      EXPECT_FALSE(s->dirty[0].any()) << scanned;
      EXPECT_FALSE(s->dirty[1].any()) << scanned;
      for (std::size_t i = 2; i < s->ranges.size(); ++i) {
        EXPECT_EQ(bits_of(s->dirty[i]),
                  scanned ? first_n(s->ranges[i].length / page_bytes) : std::vector<std::size_t>{})
            << "range " << i << " scanned " << scanned;
      }
    }
  });
}

TEST(Snapshot, AnArenaPageWrittenOnceKeepsItsOldContentAsBase) {
  in_child([] {
    SnapEnv env;
    place_host_block(65536);
    unsigned char* block = arena_block(3 * page_bytes);
    unsigned char* page = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(block) + page_bytes - 1) /
                                                           page_bytes * page_bytes);
    std::memset(page, 0x5A, page_bytes);
    auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
    page[100] = 0x77;
    s->refresh();
    std::size_t p = page_in(*s, 0, page);
    EXPECT_TRUE(s->touched[0].test(p));
    EXPECT_TRUE(s->dirty[0].test(p));
    std::vector<unsigned char> old(page_bytes, 0x5A);
    EXPECT_EQ(std::memcmp(s->base_page(0, p), old.data(), page_bytes), 0);
    EXPECT_EQ(page[100], 0x77);
  });
}

TEST(Snapshot, ArenaGrowthMarksTheNewPageDirtyWithAZeroBase) {
  in_child([] {
    SnapEnv env;
    place_host_block(65536);
    arena_block(100);
    auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
    unsigned char* block = arena_block(2 * page_bytes);
    unsigned char* last = block + 2 * page_bytes - 1;
    *last = 9;
    std::size_t p = page_in(*s, 0, last);
    ASSERT_GE(std::uint64_t{p} * page_bytes, s->arena_length_at_capture);
    s->refresh();
    EXPECT_TRUE(s->dirty[0].test(p));
    EXPECT_EQ(s->base_page(0, p), snapshot::zero_page());
  });
}

TEST(Snapshot, ASecondRefreshAddsOnlyUnprotectedStatics) {
  in_child([] {
    SnapEnv env;
    HostBlock hb = place_host_block(65536);
    unsigned char* block = arena_block(page_bytes);
    auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
    block[0] ^= 1;
    hb.p[5 * page_bytes] ^= 1;
    test_bss.bytes[page_bytes] ^= 1;
    s->refresh();
    std::size_t sr = range_of(*s, &test_bss.bytes[page_bytes]);
    ASSERT_NE(sr, SIZE_MAX);
    std::size_t sp = page_in(*s, sr, &test_bss.bytes[page_bytes]);
    EXPECT_TRUE(s->dirty[0].test(page_in(*s, 0, block)));
    EXPECT_EQ(bits_of(s->dirty[1]), std::vector<std::size_t>{5});
    EXPECT_TRUE(s->dirty[sr].test(sp));
    for (auto& d : s->dirty) d.clear();
    s->refresh();
    EXPECT_FALSE(s->dirty[0].any());
    EXPECT_FALSE(s->dirty[1].any());
    EXPECT_EQ(bits_of(s->dirty[sr]), bits_of(s->watch[sr - 2].unprotected));
    EXPECT_TRUE(s->dirty[sr].test(sp));
  });
}

TEST(Snapshot, AStaticsPageIsProtectedAgainAfter32QuietSavesAndFaultsAnew) {
  in_child([] {
    SnapEnv env;
    place_host_block(65536);
    auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
    ASSERT_TRUE(s->statics_watched);
    unsigned char* byte = &test_data.bytes[2 * page_bytes];
    std::size_t sr = range_of(*s, byte);
    ASSERT_NE(sr, SIZE_MAX);
    std::size_t sp = page_in(*s, sr, byte);
    *byte ^= 0x40;
    std::vector<snapshot::StatePtr> keep;
    keep.push_back(s->save());
    std::uint64_t faults = s->stats.statics_faults;
    EXPECT_GE(faults, 1u);
    for (int i = 0; i < 30; ++i) keep.push_back(s->save());
    EXPECT_TRUE(s->watch[sr - 2].unprotected.test(sp)) << "after 31 quiet saves";
    std::uint64_t reprotected = s->stats.statics_reprotected;
    s->load(keep.back(), true);  // the 32nd
    EXPECT_FALSE(s->watch[sr - 2].unprotected.test(sp));
    EXPECT_GT(s->stats.statics_reprotected, reprotected);
    *byte ^= 0x40;
    s->save();
    EXPECT_EQ(s->stats.statics_faults, faults + 1);
    EXPECT_TRUE(s->watch[sr - 2].unprotected.test(sp));
  });
}

TEST(Snapshot, ASecondCaptureWhileOneIsAliveStops) {
  in_child([] {
    SnapEnv env;
    place_host_block(65536);
    arena_block(64);
    auto first = snapshot::capture(quorl_engine::host::snapshot_ranges());
    try {
      snapshot::capture(quorl_engine::host::snapshot_ranges());
      ADD_FAILURE() << "a second capture went through";
    } catch (const quorl::Panic& p) {
      EXPECT_THAT(p.message(), testing::HasSubstr("arena copy-on-write"));
    }
    EXPECT_TRUE(cow::active()) << "the refused capture ended the first one's store";
    first.reset();
    EXPECT_FALSE(cow::active());
    EXPECT_NE(snapshot::capture(quorl_engine::host::snapshot_ranges()), nullptr);
  });
}

TEST(Snapshot, TheHostBlockIsCopiedInPlaceWhenAskedOrNotWholePages) {
  in_child([] {
    struct Case {
      const char* bgcopy;
      std::size_t length;  // recorded host block length
      bool background;
    };
    for (Case c : {Case{nullptr, 65536, true}, Case{"1", 65536, true}, Case{"0", 65536, false},
                   Case{nullptr, 3 * page_bytes + 100, false}}) {
      SnapEnv env(c.bgcopy ? std::vector<std::pair<const char*, const char*>>{{"QUORL_SNAP_BGCOPY", c.bgcopy}}
                           : std::vector<std::pair<const char*, const char*>>{});
      HostBlock hb = place_host_block(65536);
      for (std::size_t i = 0; i < hb.len; ++i) hb.p[i] = static_cast<unsigned char>(i * 7 + 3);
      host::set_host_block(reinterpret_cast<std::uintptr_t>(hb.p), c.length);
      std::vector<unsigned char> before(hb.p, hb.p + c.length);
      auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
      EXPECT_EQ(cow::base_copy_active(), c.background) << c.length;
      hb.p[page_bytes + 1] ^= 0xFF;
      EXPECT_EQ(std::memcmp(s->base_page(1, 1), before.data() + page_bytes, page_bytes), 0) << c.length;
      EXPECT_EQ(s->base_copies[1].size, c.length);
      s.reset();
      EXPECT_FALSE(cow::base_copy_active());
    }
  });
}

TEST(Snapshot, AHostBlockOfLengthZeroHasNoPages) {
  in_child([] {
    SnapEnv env;
    HostBlock hb = place_host_block(65536);
    host::set_host_block(reinterpret_cast<std::uintptr_t>(hb.p), 0);
    auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
    EXPECT_EQ(s->base_copies[1].size, 0u);
    hb.p[0] ^= 1;
    auto state = s->save();
    EXPECT_TRUE(s->touched_pages(1, 0).empty());
    EXPECT_TRUE(state->ranges[1].pages.empty());
    s->load(state, false);
    EXPECT_EQ(s->stats.loads, 1u);
  });
}

// The snapshotter finds each range by its role, wherever the caller lists it.
TEST(Snapshot, RangesAreFoundByRoleInAnyOrder) {
  in_child([] {
    SnapEnv env;
    HostBlock hb = place_host_block(65536);
    unsigned char* block = arena_block(3 * page_bytes);
    std::vector<snapshot::MemRange> ranges = host::snapshot_ranges();
    std::reverse(ranges.begin(), ranges.end());
    auto s = snapshot::capture(ranges);
    const std::size_t a = ranges.size() - 1, b = ranges.size() - 2;
    EXPECT_EQ(s->arena_range(), a);
    EXPECT_EQ(s->block_range(), b);
    EXPECT_EQ(s->statics_ranges().size(), ranges.size() - 2);
    hb.p[page_bytes + 5] ^= 1;
    block[page_bytes + 5] ^= 1;
    s->refresh();
    EXPECT_EQ(bits_of(s->dirty[b]), std::vector<std::size_t>{1});
    EXPECT_TRUE(s->dirty[a].test(page_in(*s, a, block + page_bytes + 5)));
    auto state = s->save();
    const unsigned char saved = hb.p[page_bytes + 5];
    hb.p[page_bytes + 5] ^= 1;
    s->load(state, false);
    EXPECT_EQ(hb.p[page_bytes + 5], saved);
  });
}

TEST(Snapshot, AListWithoutArenaOrHostBlockStops) {
  std::vector<snapshot::MemRange> statics_only{{0x1000, 0, snapshot::RangeRole::statics}};
  EXPECT_EQ(quorl::test::panic_text([&] { snapshot::capture(statics_only); }),
            "snapshot ranges: no arena or no host-block range");
}

// --- the randomized test over real memory, in re-executed child processes

struct RandomCase {
  const char* name;
  bool fallback;  // QUORL_WRITE_WATCH_FALLBACK
  std::vector<std::pair<const char*, const char*>> switches;
  std::uint64_t seed;
};

struct Region {
  unsigned char* p;
  std::size_t len;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

struct Reference {
  snapshot::StatePtr state;
  std::uintptr_t arena_top;
  std::vector<Region> blocks;
  std::vector<unsigned char> arena, host, data, bss;
};

std::size_t statics_bytes(const quorl::gstatic::Section& s, unsigned char* stop) {
  return s.size() == 0 ? 0 : static_cast<std::size_t>(stop - reinterpret_cast<unsigned char*>(s.start));
}

// Runs the case; answers the first mismatch, or nothing.
std::string run_random(const RandomCase& c) {
  if (c.fallback) {
    setenv("QUORL_WRITE_WATCH_FALLBACK", "1", 1);
  } else {
    unsetenv("QUORL_WRITE_WATCH_FALLBACK");
  }
  SnapEnv env(c.switches);
  namespace ww = quorl_os::write_watch;
  if (c.fallback ? ww::preferred_backend() != ww::Backend::protect
                 : ww::userfaultfd_available() && ww::preferred_backend() != ww::Backend::userfaultfd) {
    return "the write watch runs on the other backend";
  }
  std::mt19937_64 rng(c.seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  HostBlock hb = place_host_block(4 << 20);
  for (std::size_t i = 0; i < hb.len; i += 97) hb.p[i] = static_cast<unsigned char>(rng());
  for (auto& b : test_data.bytes) b = static_cast<unsigned char>(rng());

  std::vector<Region> blocks;
  auto grow = [&] {
    static const std::size_t sizes[] = {24, 200, 1000, page_bytes, 3 * page_bytes + 17, 70000};
    std::size_t n = sizes[pick(std::size(sizes))];
    unsigned char* p = pick(2) ? routed_block(n) : arena_block(n);
    if (pick(2)) {
      for (std::size_t i = 0; i < n; i += 1 + pick(64)) p[i] = static_cast<unsigned char>(rng());
    }
    blocks.push_back({p, n});
  };
  for (int i = 0; i < 40; ++i) grow();

  auto data = quorl::gstatic::data_section();
  auto bss = quorl::gstatic::bss_section();
  Region data_bytes{reinterpret_cast<unsigned char*>(data.start), statics_bytes(data, __stop_quorl_gdata)};
  Region bss_bytes{reinterpret_cast<unsigned char*>(bss.start), statics_bytes(bss, __stop_quorl_gbss)};
  auto arena_now = [] { return Region{reinterpret_cast<unsigned char*>(arena::base()), snapshot::arena_length()}; };
  auto copy = [](Region r) { return std::vector<unsigned char>(r.p, r.p + r.len); };

  auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
  std::vector<Reference> saved;
  std::uint64_t loads = 0;
  const int steps = 1500;
  for (int step = 0; step < steps; ++step) {
    auto where = [&] { return fmt::format("seed {:#x} step {}: ", c.seed, step); };
    std::size_t op = pick(100);
    if (op < 45) {
      // A write somewhere in the game's memory.
      Region targets[] = {blocks[pick(blocks.size())], Region{hb.p, hb.len}, Region{test_data.bytes, sizeof test_data},
                          Region{test_bss.bytes, sizeof test_bss}};
      Region t = targets[pick(std::size(targets))];
      std::size_t at = pick(t.len);
      std::size_t n = std::min(t.len - at, 1 + pick(pick(4) == 0 ? 9000 : 16));
      switch (pick(3)) {
        case 0:
          for (std::size_t i = 0; i < n; ++i) t.p[at + i] = static_cast<unsigned char>(rng());
          break;
        case 1: std::memset(t.p + at, static_cast<int>(pick(3)), n); break;
        default: std::memmove(t.p + at, t.p + at, n);  // written, unchanged
      }
    } else if (op < 52) {
      grow();
    } else if (op < 72) {
      snapshot::StatePtr st;
      std::size_t how = pick(4);
      if (how == 0 && !saved.empty()) {
        st = s->save_from(saved[pick(saved.size())].state).first;
      } else if (how == 1) {
        st = s->save_from(nullptr).first;
      } else {
        st = s->save();
      }
      saved.push_back(
          {st, arena::top(), blocks, copy(arena_now()), copy({hb.p, hb.len}), copy(data_bytes), copy(bss_bytes)});
      if (saved.size() > 20) saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(pick(saved.size())));
    } else if (op < 95 && !saved.empty()) {
      const Reference& ref = saved[pick(saved.size())];
      Region before = arena_now();
      std::size_t how = pick(3);
      if (how == 0) {
        s->load_default(ref.state);
      } else {
        s->load(ref.state, how == 1);
      }
      ++loads;
      if (arena::top() != ref.arena_top) return where() + "the arena's top did not come back";
      blocks = ref.blocks;
      Region a = arena_now();
      if (a.len != ref.arena.size()) return where() + fmt::format("arena length {} != {}", a.len, ref.arena.size());
      struct Check {
        const char* name;
        Region live;
        const std::vector<unsigned char>& want;
      };
      for (const Check& ch : {Check{"arena", a, ref.arena}, Check{"host block", {hb.p, hb.len}, ref.host},
                              Check{"data statics", data_bytes, ref.data}, Check{"bss statics", bss_bytes, ref.bss}}) {
        if (std::memcmp(ch.live.p, ch.want.data(), ch.want.size()) == 0) continue;
        std::size_t off = 0;
        while (ch.live.p[off] == ch.want[off]) ++off;
        return where() + fmt::format("{} differs at offset {:#x} after load mode {}", ch.name, off, how);
      }
      for (std::size_t i = a.len; i < before.len; ++i) {
        if (before.p[i] != 0) return where() + fmt::format("arena not zeroed at {:#x} above the saved length", i);
      }
    } else if (!saved.empty()) {
      saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(pick(saved.size())));
    }
  }
  if (loads < 50 || s->stats.load_pages_copied == 0 || (!s->no_incremental && s->stats.save_pages_shared == 0)) {
    return fmt::format("seed {:#x}: too little exercised ({} loads)", c.seed, loads);
  }
  if (s->statics_watched && s->stats.statics_reprotected == 0) {
    return fmt::format("seed {:#x}: no statics page was protected again", c.seed);
  }
  return {};
}

class SnapshotRandom : public testing::TestWithParam<RandomCase> {};

TEST_P(SnapshotRandom, EveryLoadedStateMatchesItsReferenceByteForByte) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The write-watch backend is chosen once per process: a fresh child each.
  EXPECT_EXIT(
      {
        std::string failure = run_random(GetParam());
        if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
        std::fflush(stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, SnapshotRandom,
                         testing::Values(RandomCase{"userfaultfd", false, {}, 0x5eed0001},
                                         RandomCase{"fallback", true, {}, 0x5eed0002},
                                         RandomCase{"userfaultfd_scanned_in_place",
                                                    false,
                                                    {{"QUORL_SNAP_STATIC_SCAN", ""}, {"QUORL_SNAP_BGCOPY", "0"}},
                                                    0x5eed0003},
                                         RandomCase{"fallback_full_loads_in_place",
                                                    true,
                                                    {{"QUORL_SNAP_NOINC", ""}, {"QUORL_SNAP_BGCOPY", "0"}},
                                                    0x5eed0004}),
                         [](const testing::TestParamInfo<RandomCase>& info) { return std::string(info.param.name); });

TEST(SnapshotFresh, AnArenaWithoutABaseIsARangeOfLengthZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SnapEnv env;
        HostBlock hb = place_host_block(65536);
        bool ok = arena::base() == 0;
        auto s = snapshot::capture(quorl_engine::host::snapshot_ranges());
        ok = ok && s->ranges[0].length == 0 && s->base_page(0, 0) == snapshot::zero_page();
        hb.p[3] = 1;
        auto state = s->save();
        hb.p[3] = 2;
        s->load(state, true);
        ok = ok && hb.p[3] == 1 && state->ranges[0].pages.empty();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
