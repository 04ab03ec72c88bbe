#include "quorl/src/heap_sample.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "quorl/src/heap_trace.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_os/src/file.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace hp = quorl::heapprof;

namespace heap_sample_test {

// One call site for every block, so all of them share one stack.
__attribute__((noinline)) void hold_sampled_blocks(char *(&blocks)[3]) {
  for (char *&b : blocks) b = new char[10000];
  asm volatile("" ::: "memory");
}

}  // namespace heap_sample_test

namespace {

// Fake block addresses whose probe starts at `home` (the table never
// touches the blocks themselves).
std::vector<std::uint64_t> blocks_with_home(std::size_t home, std::size_t count) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 1; out.size() < count; ++i) {
    if (hp::home_slot(i << 4) == home) out.push_back(i << 4);
  }
  return out;
}

hp::Entry entry_for(std::uint64_t block, std::uint64_t weight = 4096, std::vector<std::uintptr_t> frames = {}) {
  hp::Entry e{};
  for (std::size_t i = 0; i < frames.size() && i < hp::trace_frames; ++i) e.frames[i] = frames[i];
  e.block = block;
  e.weight = weight;
  return e;
}

struct TableMemory {
  TableMemory() : slots(static_cast<hp::Entry *>(std::calloc(hp::table_slots, sizeof(hp::Entry)))) {}
  ~TableMemory() { std::free(slots); }
  hp::Entry *slots;
};

// Sampling follows the allocator's traffic with the sampler's own checks
// around it: an allocation made inside the hooks ends the child at once.
void install_checked_hooks() {
  static constexpr quorl::alloc::HeapTraceOps ops{[](void *block, std::size_t size) {
                                                    if (quorl::alloc::no_alloc_depth() != 0) {
                                                      static constexpr char msg[] =
                                                          "allocation inside the heap trace\n";
                                                      quorl_os::file::write_stderr({msg, sizeof msg - 1});
                                                      std::abort();
                                                    }
                                                    quorl::alloc::NoAllocScope scope;
                                                    hp::heap_trace_insert(block, size);
                                                  },
                                                  [](void *block) {
                                                    quorl::alloc::NoAllocScope scope;
                                                    hp::heap_trace_remove(block);
                                                  }};
  quorl::alloc::heap_trace.set(&ops);
}

// The report's line for the stack through hold_sampled_blocks, if any.
std::optional<std::string> held_line(const std::string &report) {
  std::size_t at = report.find("heap_sample_test::hold_sampled_blocks");
  if (at == std::string::npos) return std::nullopt;
  std::size_t start = report.rfind('\n', at) + 1;
  return report.substr(start, report.find('\n', at) - start);
}

}  // namespace

TEST(HeapSample, SamplingDecisionAndWeight) {
  struct Case {
    std::uint64_t tally, size;
    bool sampled;
    std::uint64_t weight;
  };
  const Case cases[] = {
      {0, 10000, true, 10000},  // a big block is always sampled and weighs its size
      {100, 16, false, 4096},   // no multiple of 4096 crossed
      {4090, 16, true, 4096},   // crosses 4096: a small block weighs the interval
      {4096, 16, false, 4096},  // starting on a multiple is not crossing it
      {3 * 4096 - 1, 1, true, 4096},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hp::crosses_interval(c.tally, c.size, 4096), c.sampled) << c.tally << " + " << c.size;
    EXPECT_EQ(hp::sample_weight(c.size, 4096), c.weight) << c.size;
  }
}

TEST(HeapSample, RemovalKeepsTheRestOfTheClusterFindable) {
  struct Case {
    const char *name;
    std::size_t home;
    std::size_t removed;  // index of the block taken out first
  };
  const Case cases[] = {
      {"middle of three", 1000, 1},
      {"first of three", 1000, 0},
      {"last of three", 1000, 2},
      {"middle of three across the wrap", hp::table_slots - 1, 1},
  };
  for (const Case &c : cases) {
    TableMemory memory;
    hp::Table table(memory.slots);
    auto blocks = blocks_with_home(c.home, 3);
    for (auto b : blocks) ASSERT_TRUE(table.insert(entry_for(b))) << c.name;
    EXPECT_TRUE(table.remove(blocks[c.removed])) << c.name;
    EXPECT_FALSE(table.remove(blocks[c.removed])) << c.name;
    EXPECT_EQ(table.live_count(), 2u) << c.name;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i != c.removed) {
        EXPECT_TRUE(table.remove(blocks[i])) << c.name << ": block " << i;
      }
    }
    EXPECT_EQ(table.live_count(), 0u) << c.name;
  }
}

TEST(HeapSample, EntryAtItsOwnHomeStaysWhenTheClusterCloses) {
  TableMemory memory;
  hp::Table table(memory.slots);
  auto first = blocks_with_home(500, 2);
  auto own = blocks_with_home(502, 1)[0];
  for (auto b : {first[0], first[1], own}) ASSERT_TRUE(table.insert(entry_for(b)));
  ASSERT_TRUE(table.remove(first[0]));
  std::vector<hp::Entry> live;
  live.reserve(8);
  table.copy_live(live);
  ASSERT_EQ(live.size(), 2u);
  // Slot order: the moved block now sits at 500, the other stayed at 502.
  EXPECT_EQ(live[0].block, first[1]);
  EXPECT_EQ(live[1].block, own);
  EXPECT_TRUE(table.remove(own));
}

TEST(HeapSample, FullNeighbourhoodDropsTheSample) {
  TableMemory memory;
  hp::Table table(memory.slots);
  auto blocks = blocks_with_home(7, hp::probe_limit + 1);
  for (std::size_t i = 0; i < hp::probe_limit; ++i) ASSERT_TRUE(table.insert(entry_for(blocks[i])));
  EXPECT_FALSE(table.insert(entry_for(blocks.back())));
  EXPECT_FALSE(table.remove(blocks.back()));
  ASSERT_TRUE(table.remove(blocks[3]));
  EXPECT_TRUE(table.insert(entry_for(blocks.back())));
  EXPECT_TRUE(table.remove(blocks.back()));
}

TEST(HeapSample, CopyNeverGrowsTheList) {
  TableMemory memory;
  hp::Table table(memory.slots);
  for (std::uint64_t b = 16; b <= 16 * 5; b += 16) ASSERT_TRUE(table.insert(entry_for(b)));
  std::vector<hp::Entry> live;
  live.reserve(3);
  std::size_t capacity = live.capacity();
  table.copy_live(live);
  EXPECT_EQ(live.size(), capacity);
  EXPECT_EQ(live.capacity(), capacity);
}

TEST(HeapSample, InterestingFrames) {
  struct Case {
    const char *name;
    bool interesting;
  };
  const Case cases[] = {
      {"quorl::play::run_match(int)", true},
      {"main", true},
      {"x", true},
      {"std::vector<int, std::allocator<int> >::reserve(unsigned long)", false},
      {"void std::vector<int, std::allocator<int> >::_M_realloc_insert<int "
       "const&>(int const&)",
       false},
      {"__gnu_cxx::new_allocator<char>::allocate(unsigned long, void const*)", false},
      {"operator new(unsigned long)", false},
      {"operator delete[](void*)", false},
      {"quorl::alloc::traced_alloc(unsigned long, unsigned long)", false},
      {"quorl::heapprof::heap_trace_insert(void*, unsigned long)", false},
      {"(anonymous namespace)::allocate_or_throw(unsigned long, unsigned long)", false},
      {"malloc", false},
      {"0x55d1c0ffee", false},
      {"void quorl::engine::load<int>(int)", true},
  };
  for (const Case &c : cases) EXPECT_EQ(hp::is_interesting_frame(c.name), c.interesting) << c.name;
}

TEST(HeapSample, FrameNamesSkipZerosAndPlumbingUpToTheLimit) {
  std::map<std::uint64_t, std::string> names{{1, "operator new(unsigned long)"},
                                             {2, "a()"},
                                             {3, "std::string::reserve(unsigned long)"},
                                             {4, "b()"},
                                             {6, "c()"},
                                             {7, "d()"}};
  std::vector<std::uintptr_t> frames{1, 0, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(hp::trace_frame_names(frames, names, 4), (std::vector<std::string>{"a()", "b()", "?", "c()"}));
  EXPECT_EQ(hp::trace_frame_names(frames, names, 1), (std::vector<std::string>{"a()"}));
}

TEST(HeapSample, ReportWithNothingLiveIsTheHeaderOnly) {
  EXPECT_EQ(hp::report_text("idle", {}, {}, 4096), "== idle: ~0 KB live in sampled blocks (x4096) ==\n");
}

TEST(HeapSample, ReportGroupsByKeyHeaviestFirst) {
  std::map<std::uint64_t, std::string> names{
      {1, "std::vector<int>::push_back(int)"}, {2, "quorl::small()"}, {3, "quorl::big()"}, {4, "main"}};
  std::vector<hp::Entry> entries{
      entry_for(16, 4096, {1, 2, 4}), entry_for(32, 4096, {2, 4}),  // one key: small < main
      entry_for(48, 20480, {3, 4}),                                 // big < main
      entry_for(64, 4096, {1}),       entry_for(80, 8192, {1, 0}),  // only library frames: the empty key
  };
  EXPECT_EQ(hp::report_text("r", entries, names, 4096),
            "== r: ~40 KB live in sampled blocks (x4096) ==\n"
            "       20 KB      1 blocks  quorl::big() < main\n"
            "       12 KB      2 blocks  \n"
            "        8 KB      2 blocks  quorl::small() < main\n");
}

TEST(HeapSample, ReportListsFortyGroups) {
  std::map<std::uint64_t, std::string> names;
  std::vector<hp::Entry> entries;
  for (std::uint64_t i = 1; i <= 41; ++i) {
    names[i] = "site" + std::to_string(i);
    entries.push_back(entry_for(16 * i, 4096 * i, {i}));
  }
  std::string text = hp::report_text("many", entries, names, 4096);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 41);
  EXPECT_NE(text.find("  site41\n"), std::string::npos);
  EXPECT_EQ(text.find("  site1\n"), std::string::npos);  // the lightest is cut
}

TEST(HeapSample, IntervalFromTheEnvironment) {
  struct Case {
    const char *value;  // null: unset
    std::uint64_t interval;
  };
  const Case cases[] = {{nullptr, 0}, {"0", 0}, {"abc", 0}, {"-5", 0}, {"+4096", 4096}, {"65536", 65536}};
  for (const Case &c : cases) {
    EXPECT_CHILD_PASSES([&] {
      if (c.value)
        ::setenv("QUORL_HEAP_SAMPLE", c.value, 1);
      else
        ::unsetenv("QUORL_HEAP_SAMPLE");
      quorl::heap_sample_init();
      EXPECT_EQ(hp::interval(), c.interval) << (c.value ? c.value : "unset");
    });
  }
}

TEST(HeapSample, NoReportWhileSamplingIsOff) {
  quorl::test::TempDir dir("quorl-heap");
  fs::path out = dir.path / "heap.txt";
  EXPECT_CHILD_PASSES([&] {
    ::setenv("QUORL_HEAP_OUT", out.c_str(), 1);
    hp::heap_sample_report("off");
  });
  EXPECT_FALSE(fs::exists(out));
}

// Sampled blocks appear under their allocation site and leave the report when
// freed; the hooks never allocate on the way.
TEST(HeapSample, LiveBlocksAppearWithTheirStackAndLeaveWhenFreed) {
  quorl::test::TempDir dir("quorl-heap");
  fs::path out = dir.path / "heap.txt";
  EXPECT_CHILD_PASSES([&] {
    ::setenv("QUORL_HEAP_SAMPLE", "+4096", 1);
    ::setenv("QUORL_HEAP_OUT", out.c_str(), 1);
    quorl::heap_sample_init();
    ASSERT_EQ(hp::interval(), 4096u);
    install_checked_hooks();

    char *blocks[3];
    heap_sample_test::hold_sampled_blocks(blocks);
    hp::heap_sample_report("three");
    std::string report = quorl::test::read_file(out);
    EXPECT_TRUE(report.starts_with("== three: ~")) << report;
    EXPECT_NE(report.find(" KB live in sampled blocks (x4096) ==\n"), std::string::npos) << report;
    // Each block is 10000 bytes behind a 16-byte size header.
    EXPECT_EQ(held_line(report).value_or(report).substr(0, 28), "       29 KB      3 blocks  ");
    EXPECT_FALSE(fs::exists(out.string() + ".tmp"));

    delete[] blocks[0];
    delete[] blocks[2];
    hp::heap_sample_report("one");
    report = quorl::test::read_file(out);
    EXPECT_EQ(held_line(report).value_or(report).substr(0, 28), "        9 KB      1 blocks  ");

    delete[] blocks[1];
    hp::heap_sample_report("none");
    EXPECT_EQ(held_line(quorl::test::read_file(out)), std::nullopt);
  });
}

TEST(HeapSample, ProcessMemoryFromStatus) {
  auto m = hp::parse_process_memory("Name:\tquorl\nVmData:\t  20480 kB\nVmRSS:\t    1536 kB\nVmRSSx: 9 kB\n");
  EXPECT_EQ(m.working_set_bytes, 1536u * 1024);
  EXPECT_EQ(m.private_bytes, 20480u * 1024);
  auto none = hp::parse_process_memory("Name:\tquorl\n");
  EXPECT_EQ(none.working_set_bytes, 0u);
  EXPECT_EQ(none.private_bytes, 0u);
}

TEST(HeapSample, MemoryLineTexts) {
  hp::MemoryFigures f;
  f.process = {2048 * 1024 + 1023, 4096 * 1024};
  f.arena_used_bytes = 8192;
  f.arena_live_bytes = 3 * 1024;
  f.arena_allocations = 17;
  f.system_heap_bytes = -1536;  // rounds toward zero
  f.gx = {5, 3 * 1048576 + 1};
  f.archives = {4, 1, 10 * 1024, 2 * 1024};
  EXPECT_EQ(hp::memory_text(2, "vs cpu", f),
            "mem after 2 matches (vs cpu): working set 2048 KB, private 4096 "
            "KB, arena used 8 KB (live 3 KB, 17 "
            "allocations so far), system heap -1 KB, gx data cache (5, 3), "
            "archives (live, retired, raw KB, arena KB) "
            "(4, 1, 10, 2)");
  EXPECT_EQ(hp::arena_stats_text({4096 * 3, 2048, {{64, 12}, {16, 2}}}),
            "arena: bumped 12 KB, on free lists 2 KB, top free classes (size, "
            "blocks) [(64, 12), (16, 2)]");
  EXPECT_EQ(hp::arena_stats_text({0, 0, {}}),
            "arena: bumped 0 KB, on free lists 0 KB, top free classes (size, "
            "blocks) []");
}

TEST(HeapSample, MemoryReportWritesTheHeapReportAndPlayLines) {
  quorl::test::TempDir dir("quorl-heap");
  fs::path out = dir.path / "heap.txt";
  EXPECT_CHILD_PASSES([&] {
    ::setenv("QUORL_HEAP_SAMPLE", "4096", 1);
    ::setenv("QUORL_HEAP_OUT", out.c_str(), 1);
    ::unsetenv("QUORL_ARENA_STATS");
    quorl::heap_sample_init();
    std::string err = quorl::test::capture_stderr([] { hp::memory_report(3, "solo"); });
    EXPECT_TRUE(err.starts_with("play: mem after 3 matches (solo): working set ")) << err;
    EXPECT_TRUE(
        err.ends_with(", gx data cache (0, 0), archives (live, "
                      "retired, raw KB, arena KB) (0, 0, 0, 0)\n"))
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("working set 0 KB"), std::string::npos) << err;
    EXPECT_TRUE(quorl::test::read_file(out).starts_with("== after 3 matches (solo): ~"));

    ::setenv("QUORL_ARENA_STATS", "", 1);
    err = quorl::test::capture_stderr([] { hp::memory_report(4, "solo"); });
    EXPECT_TRUE(err.starts_with("play: arena: bumped ")) << err;
    EXPECT_NE(err.find("\nplay: mem after 4 matches (solo): "), std::string::npos) << err;
  });
}
