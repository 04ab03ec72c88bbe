#include "quorl_engine/src/snap_host/snap_host.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/hash_constants.hpp"
#include "quorl_engine/src/console/seam_entries.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorl_engine::snapshot_testing {
std::uintptr_t boot_host_block(std::size_t bytes);
}  // namespace quorl_engine::snapshot_testing

namespace {

namespace fs = std::filesystem;
namespace sh = quorl_engine::snap_host;
using quorl_engine::snapshot::page_bytes;

constexpr std::size_t block_pages = 16;

struct HostStatics {
  std::uint32_t words[2 * page_bytes / 4];
};
QUORL_GDATA HostStatics host_statics = {{7}};

unsigned char* boot() {
  return reinterpret_cast<unsigned char*>(quorl_engine::snapshot_testing::boot_host_block(block_pages * page_bytes));
}

// The run's state as a test reads it: a word of the statics and a byte of
// the host block.
struct Marks {
  std::uint32_t word;
  unsigned char byte;
  bool operator==(const Marks&) const = default;
};
Marks marks(const unsigned char* block) { return {host_statics.words[100], block[5 * page_bytes + 3]}; }
void set_marks(unsigned char* block, Marks m) {
  host_statics.words[100] = m.word;
  block[5 * page_bytes + 3] = m.byte;
}

sh::Blob blob_of(std::string_view text) {
  sh::Blob b{};
  std::memcpy(b.data(), text.data(), std::min(text.size(), b.size()));
  return b;
}

TEST(SnapHost, NamedStates) {
  EXPECT_CHILD_PASSES([] {
    unsigned char* block = boot();
    EXPECT_EQ(sh::load_named(1), -1);  // no snapshotter yet
    EXPECT_EQ(sh::open(), 0);
    set_marks(block, {1, 1});
    sh::save_named(1);
    set_marks(block, {2, 2});
    sh::save_named(7);
    set_marks(block, {3, 3});
    sh::save_named(1);  // replaces the first save
    set_marks(block, {4, 4});
    EXPECT_EQ(sh::load_named(1), 0);
    EXPECT_EQ(marks(block), (Marks{3, 3}));
    EXPECT_EQ(sh::load_named(7), 0);
    EXPECT_EQ(marks(block), (Marks{2, 2}));
    EXPECT_EQ(sh::load_named(2), -1);
    EXPECT_EQ(marks(block), (Marks{2, 2}));
    ASSERT_EQ(sh::host().named.size(), 2u);
    EXPECT_EQ(sh::host().named[0].id, 7);
    EXPECT_EQ(sh::host().named[1].id, 1);
    EXPECT_GT(sh::total_bytes(), block_pages * page_bytes);
  });
}

TEST(SnapHost, Slots) {
  EXPECT_CHILD_PASSES([] {
    unsigned char* block = boot();
    EXPECT_EQ(sh::total_bytes(), 0u);
    sh::save_slot(0, 1);  // no snapshotter: nothing happens
    EXPECT_EQ(sh::load_slot(0), -1);
    EXPECT_EQ(sh::set_slot_count(60), 48u);
    EXPECT_EQ(sh::set_slot_count(10), 48u);
    EXPECT_EQ(sh::set_slot_count(-3), 48u);
    set_marks(block, {5, 5});
    sh::save_slot(-1, 0);
    sh::save_slot(48, 0);
    sh::save_slot(3, 99);
    EXPECT_EQ(sh::host().slots[3].tag, 99);
    set_marks(block, {6, 6});
    for (std::int32_t bad : {-1, 48, 2}) EXPECT_EQ(sh::load_slot(bad), -1) << bad;
    EXPECT_EQ(marks(block), (Marks{6, 6}));
    EXPECT_EQ(sh::load_slot(3), 0);
    EXPECT_EQ(marks(block), (Marks{5, 5}));
  });
}

TEST(SnapHost, HistoryPushRewindAndRefusals) {
  EXPECT_CHILD_PASSES([] {
    unsigned char* block = boot();
    EXPECT_EQ(sh::history_push(1, nullptr, 0), -1);  // not armed
    EXPECT_EQ(sh::history_rewind(0), std::nullopt);
    EXPECT_EQ(sh::history_count(), 0u);
    set_marks(block, {10, 10});
    std::string long_blob(200, 'x');
    EXPECT_EQ(sh::history_begin(10, long_blob.data(), long_blob.size()), 0);
    for (std::int32_t f = 11; f <= 14; ++f) {
      set_marks(block, {static_cast<std::uint32_t>(f), static_cast<unsigned char>(f)});
      std::string b = "frame " + std::to_string(f);
      EXPECT_EQ(sh::history_push(f * 2, b.data(), b.size()), 0);
    }
    // Frames 22, 24, 26, 28 after base 10.
    EXPECT_EQ(sh::history_push(28, "x", 1), -1);
    EXPECT_EQ(sh::history_push(27, "x", 1), -1);
    EXPECT_EQ(sh::history_count(), 5u);
    EXPECT_EQ(sh::history_base_frame(), 10);
    EXPECT_EQ(sh::history_newest_frame(), 28);
    EXPECT_EQ(sh::history_push_time().count, 4u);
    EXPECT_GT(sh::history_held_bytes(), 0);
    std::size_t base_pages = 0;
    for (const auto& r : sh::host().base_state->ranges) base_pages += r.pages.size();
    EXPECT_EQ(sh::history_total_bytes(), base_pages * page_bytes + sh::history_held_bytes());

    set_marks(block, {99, 99});
    std::optional<sh::Blob> b = sh::history_rewind(24);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, blob_of("frame 12"));
    EXPECT_EQ(marks(block), (Marks{12, 12}));
    EXPECT_GT(sh::history_last_rewind_pages(), 0u);
    b = sh::history_rewind(10);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, blob_of(std::string(128, 'x')));
    EXPECT_EQ(marks(block), (Marks{10, 10}));
    EXPECT_EQ(sh::history_rewind(23), std::nullopt);
    EXPECT_EQ(sh::history_nearest(23), 22);
    EXPECT_EQ(sh::history_nearest(21), 10);
    EXPECT_EQ(sh::history_nearest(100), 28);
    EXPECT_EQ(sh::history_nearest(9), std::nullopt);
  });
}

TEST(SnapHost, TheHistoryHoldsAtMost512States) {
  EXPECT_CHILD_PASSES([] {
    unsigned char* block = boot();
    sh::history_begin(0, nullptr, 0);
    for (std::int32_t f = 1; f <= 512; ++f) {
      block[f % (block_pages * page_bytes)] = static_cast<unsigned char>(f);
      ASSERT_EQ(sh::history_push(f, nullptr, 0), 0) << f;
    }
    EXPECT_EQ(sh::history_push(513, nullptr, 0), -1);
    EXPECT_EQ(sh::history_count(), 513u);
  });
}

TEST(SnapHost, TruncateRebaseAndClear) {
  EXPECT_CHILD_PASSES([] {
    unsigned char* block = boot();
    auto fill = [&] {
      sh::history_begin(10, "base", 4);
      for (std::int32_t f : {20, 30, 40}) {
        set_marks(block, {static_cast<std::uint32_t>(f), static_cast<unsigned char>(f)});
        std::string b = std::to_string(f);
        ASSERT_EQ(sh::history_push(f, b.data(), b.size()), 0);
      }
    };
    fill();
    const double all = sh::history_held_bytes();
    EXPECT_EQ(sh::history_truncate(10), -1);
    EXPECT_EQ(sh::history_truncate(30), 0);  // removes 30 itself
    EXPECT_EQ(sh::history_count(), 2u);
    EXPECT_EQ(sh::history_newest_frame(), 20);
    EXPECT_LT(sh::history_held_bytes(), all);

    fill();
    sh::history_rebase(5);  // before the oldest entry: nothing changes
    EXPECT_EQ(sh::history_count(), 4u);
    EXPECT_EQ(sh::history_base_frame(), 10);
    sh::history_rebase(35);
    EXPECT_EQ(sh::history_base_frame(), 30);
    EXPECT_EQ(sh::history_count(), 2u);
    std::optional<sh::Blob> b = sh::history_rewind(30);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, blob_of("30"));
    EXPECT_EQ(marks(block), (Marks{30, 30}));
    sh::history_rebase(1000);  // the newest entry becomes the base
    EXPECT_EQ(sh::history_base_frame(), 40);
    EXPECT_EQ(sh::history_count(), 1u);
    EXPECT_EQ(sh::history_held_bytes(), 0);

    sh::history_clear();
    EXPECT_EQ(sh::history_count(), 0u);
    EXPECT_EQ(sh::history_base_frame(), 0);
    EXPECT_EQ(sh::history_truncate(50), -1);
    EXPECT_EQ(sh::history_nearest(50), std::nullopt);
  });
}

TEST(SnapHost, RewindTestComparesWithTheMarkOnce) {
  EXPECT_CHILD_PASSES([] {
    unsigned char* block = boot();
    EXPECT_EQ(sh::mark_rewind_test(), -1);  // no snapshotter
    EXPECT_EQ(sh::rewind_test(), std::nullopt);
    sh::open();
    EXPECT_EQ(sh::mark_rewind_test(), 0);
    std::optional<sh::RewindTestResult> same = sh::rewind_test();
    ASSERT_TRUE(same);
    EXPECT_EQ(same->differing_bytes, 0);
    EXPECT_EQ(same->mark_block_digest, same->now_block_digest);
    EXPECT_EQ(sh::rewind_test(), std::nullopt);  // the mark is used once

    EXPECT_EQ(sh::mark_rewind_test(), 0);
    block[3 * page_bytes + 9] ^= 0x5a;
    host_statics.words[3] += 1;
    std::optional<sh::RewindTestResult> r;
    std::string log = quorl::test::capture_stderr([&] { r = sh::rewind_test(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->differing_block_bytes, 1);
    EXPECT_GE(r->differing_bytes, 2);
    EXPECT_NE(r->mark_block_digest, r->now_block_digest);
    EXPECT_EQ(log.rfind("rewind test: ", 0), 0u) << log;
  });
}

// --- state files

// The run's words that must come back: an FNV-1a digest over the host block
// and the test's statics.
std::uint64_t run_words(const unsigned char* block) {
  std::uint64_t h = quorl::fnv::fold64(quorl::fnv::offset64, block, block_pages * page_bytes);
  return quorl::fnv::fold64(h, reinterpret_cast<const unsigned char*>(&host_statics), sizeof host_statics);
}

void scribble(unsigned char* block, unsigned seed) {
  for (std::size_t i = 0; i < block_pages * page_bytes; i += 97) block[i] = static_cast<unsigned char>(i * seed);
  for (std::size_t i = 0; i < std::size(host_statics.words); i += 13) host_statics.words[i] = seed * 1000 + i;
}

std::uint64_t le(std::string_view b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

class StateFile : public testing::Test {
 protected:
  // Writes a state file in one child; answers the run's words at the save.
  std::uint64_t write_in_child(std::string_view header) {
    fs::path words_file = dir_.path / "words";
    fs::path path = path_;
    std::string h(header);
    EXPECT_CHILD_PASSES([&] {
      unsigned char* block = boot();
      sh::open();
      scribble(block, 3);
      ASSERT_EQ(sh::save_state_file(path.string(), h), 0);
      EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
      quorl::test::write_file(words_file, std::to_string(run_words(block)));
    });
    return std::stoull(quorl::test::read_file(words_file));
  }
  quorl::test::TempDir dir_{"quorl-state-file"};
  fs::path path_ = dir_.path / "run.state";
};

TEST_F(StateFile, WrittenInOneProcessLoadedInAnother) {
  const std::uint64_t words = write_in_child("caller header");
  const std::string file = quorl::test::read_file(path_);
  ASSERT_GE(file.size(), 12u + 13 + 4 + 8);
  EXPECT_EQ(file.substr(0, 8), "ZQSTATE1");
  EXPECT_EQ(le(file, 8, 4), 13u);
  EXPECT_EQ(file.substr(12, 13), "caller header");
  const std::size_t count = le(file, 25, 4);
  std::size_t pages = 0;
  for (std::size_t r = 0; r < count; ++r) pages += le(file, 29 + 20 * r + 16, 4);
  EXPECT_EQ(file.size(), 29 + 20 * count + pages * (4 + page_bytes) + 8);
  const std::uint64_t digest = quorl::fnv::fold64(
      quorl::fnv::offset64, reinterpret_cast<const unsigned char*>(file.data()) + 25, file.size() - 8 - 25);
  EXPECT_EQ(le(file, file.size() - 8, 8), digest);

  const fs::path path = path_;
  EXPECT_CHILD_PASSES([&] {
    unsigned char* block = boot();
    sh::open();
    scribble(block, 5);
    EXPECT_NE(run_words(block), words);
    ASSERT_EQ(sh::load_state_file(path.string()), 0);
    EXPECT_EQ(run_words(block), words);
    EXPECT_EQ(sh::read_state_header(path.string(), 100), "caller header");
    EXPECT_EQ(sh::read_state_header(path.string(), 12), std::nullopt);
  });
}

TEST_F(StateFile, RefusalsLoadNothing) {
  write_in_child("hdr");
  const std::string good = quorl::test::read_file(path_);
  const std::size_t count = le(good, 15, 4);
  // A statics record (the last range) of another length: another build.
  std::string other_build = good;
  other_build[19 + 20 * (count - 1) + 8] ^= 0x10;
  std::string other_count = good;
  other_count[15] = static_cast<char>(count + 1);
  std::string flipped = good;
  flipped[flipped.size() - 100] ^= 1;
  std::string bad_magic = good;
  bad_magic[0] = 'Y';
  std::string long_header = good;
  long_header[8] = static_cast<char>(0xff);
  long_header[9] = static_cast<char>(0xff);
  long_header[10] = static_cast<char>(0xff);
  struct Case {
    std::string name;
    std::optional<std::string> bytes;  // none: no file
    std::int32_t result;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, -1},
      {"short", good.substr(0, 11), -1},
      {"magic", bad_magic, -1},
      {"header past the end", long_header, -1},
      {"no range count", good.substr(0, 12 + 3 + 2), -1},
      {"range records cut", good.substr(0, 19 + 10), -3},
      {"other build", other_build, -2},
      {"other range count", other_count, -2},
      {"page cut", good.substr(0, good.size() - 8 - 100), -3},
      {"no digest", good.substr(0, good.size() - 8), -3},
      {"digest mismatch", flipped, -3},
      {"trailing byte", good + "x", -3},
  };
  fs::path path = path_;
  EXPECT_CHILD_PASSES([&] {
    unsigned char* block = boot();
    sh::open();
    scribble(block, 9);
    const std::uint64_t before = run_words(block);
    for (const Case& c : cases) {
      fs::remove(path);
      if (c.bytes) quorl::test::write_file(path, *c.bytes);
      EXPECT_EQ(sh::load_state_file(path.string()), c.result) << c.name;
      EXPECT_EQ(run_words(block), before) << c.name;
    }
    quorl::test::write_file(path, good);
    EXPECT_EQ(sh::load_state_file(path.string()), 0);
    EXPECT_NE(run_words(block), before);
  });
}

TEST_F(StateFile, HeadersAreReadAndRewrittenInPlace) {
  write_in_child("abcd");
  const std::string before = quorl::test::read_file(path_);
  EXPECT_EQ(sh::read_state_header(path_.string(), 4), "abcd");
  EXPECT_EQ(sh::read_state_header(path_.string(), 3), std::nullopt);
  EXPECT_EQ(sh::rewrite_state_header(path_.string(), "wxyz"), 0);
  EXPECT_EQ(sh::read_state_header(path_.string(), 4), "wxyz");
  EXPECT_EQ(sh::rewrite_state_header(path_.string(), "toolong"), -1);
  const std::string after = quorl::test::read_file(path_);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(16), before.substr(16));
  const fs::path missing = dir_.path / "missing.state";
  EXPECT_EQ(sh::rewrite_state_header(missing.string(), "abcd"), -1);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(sh::read_state_header(missing.string(), 100), std::nullopt);
}

TEST(SnapHost, FrameDataIsEmptyUntilWritten) {
  EXPECT_CHILD_PASSES([] {
    EXPECT_EQ(sh::frame_record_count(), 0u);
    EXPECT_EQ(sh::frame_record(0), std::nullopt);
    // Records put in the ring are found newest first; a tag of 2 is none.
    sh::FrameData& f = sh::host().frames;
    for (std::uint32_t k = 0; k < 605; ++k) {
      f.ring[k % sh::frame_ring] = {{}, k, 0, 1};
      f.count = k + 1;
    }
    f.ring[603 % sh::frame_ring].tag = 2;
    EXPECT_EQ(sh::frame_record_count(), 605u);
    EXPECT_EQ(sh::frame_record(0)->word, 604u);
    EXPECT_EQ(sh::frame_record(1), std::nullopt);
    EXPECT_EQ(sh::frame_record(599)->word, 5u);
    EXPECT_EQ(sh::frame_record(600), std::nullopt);
    f.text = "lab";
    f.marker = 4;
    f.after_marker.fill(9);
    EXPECT_EQ(sh::frame_text().text, "lab");
    sh::reset_frame_data();
    EXPECT_EQ(sh::frame_record_count(), 0u);
    EXPECT_EQ(sh::frame_text().text, "");
    EXPECT_EQ(sh::frame_text().marker, -1);
    EXPECT_EQ(sh::frame_text().after_marker, (std::array<std::uint8_t, 12>{}));
    EXPECT_EQ(sh::frame_record(0), std::nullopt);
  });
}

TEST(SnapHost, RumbleFlagNeedsASnapshotter) {
  EXPECT_CHILD_PASSES([] {
    boot();
    sh::set_rumble_off(true);
    EXPECT_EQ(sh::rumble_off(), 0);
    sh::open();
    sh::set_rumble_off(true);
    EXPECT_EQ(sh::rumble_off(), 1);
    // The pad-rumble entry hands the order on to the pad reader.
    struct Pads : quorl_engine::host::PadReader {
      std::uint32_t poll(PADStatus*) override { return 0; }
      void rumble(std::int32_t, std::uint32_t, bool suppressed) override { seen.push_back(suppressed); }
      std::vector<bool> seen;
    };
    auto pads = std::make_unique<Pads>();
    Pads* reader = pads.get();
    quorl_engine::host::set_pad_reader(std::move(pads));
    quorl_engine::console::PADControlMotor(0, 1);
    sh::set_rumble_off(false);
    quorl_engine::console::PADControlMotor(0, 1);
    EXPECT_EQ(reader->seen, (std::vector<bool>{true, false}));
    quorl_engine::host::set_pad_reader(nullptr);
  });
}

}  // namespace
