// The booted engine's archive parse: the record it fills, the native records
// its decode pass makes, the public and extern lookups answered from them,
// the registry's retiring and reclaiming, its log lines and its stops.
#include "quorl_engine/src/host/archives.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quorl_engine/src/console/files.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_scene.hpp"
#include "tests/fixtures/archive_builder.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace files = quorl_engine::console::files;
namespace fx = quorl::fixtures;
namespace gen = quorl_types::gen;
using quorl::test::capture_stderr;
using quorl_runtime_test::captured_reports;
using quorl_runtime_test::panic_text;

std::uint32_t be32(const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::uintptr_t w(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Switches of the archive parse, unset for the test and put back after it.
class Switches {
 public:
  Switches() {
    for (const char* name : names) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~Switches() {
    for (std::size_t i = 0; i < std::size(names); ++i) {
      if (saved_[i]) {
        setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }

 private:
  static constexpr const char* names[] = {"QUORL_DAT_LIST", "QUORL_DAT_ISSUES", "QUORL_ARCHIVE_LOG",
                                          "QUORL_RECLAIM_LOG", "QUORL_NO_RECLAIM"};
  std::vector<std::optional<std::string>> saved_;
};

// A booted host whose block (below 4 GiB) holds the images the tests parse.
class HostArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    fx::DiscBuilder b;
    b.file("usa.ini", "ini");
    b.write(dir_.path / "game.iso");
    auto disc = quorl_engine::disc::tcm::open((dir_.path / "game.iso").string());
    ASSERT_TRUE(disc) << disc.error();
    auto booted = host::Host::boot(std::move(disc).value(), 1 << 20);
    ASSERT_TRUE(booted) << booted.error();
    low_ = reinterpret_cast<std::uint8_t*>(host::Host::get().block_start());
  }

  // A copy of `bytes` at `offset` in the host block.
  std::uint8_t* place(const fx::Bytes& bytes, std::size_t offset) {
    std::memcpy(low_ + offset, bytes.data(), bytes.size());
    return low_ + offset;
  }
  std::int32_t parse(TKV_Archive* record, const fx::Bytes& bytes, std::size_t offset) {
    return files::host_parse(record, place(bytes, offset), static_cast<std::uint32_t>(bytes.size()));
  }

  quorl::test::TempDir dir_{"quorl-archives"};
  std::uint8_t* low_ = nullptr;
  Switches switches_;
  quorl_runtime_test::CaptureReports reports_;
};

// An archive of a joint tree ("stage_joint", two joints), a sort table of
// three records ("tyModelSortTbl"), an untyped public, a public the table
// knows and does not decode ("qelMapData"), a relocation whose target lies
// past the data, and an extern whose chain runs through two slots.
struct Sample {
  fx::ArchiveBuilder b;
  std::uint32_t root = 0, child = 0, table = 0, plain = 0, slot0 = 0, slot1 = 0, stray = 0;
};

Sample sample() {
  Sample s;
  fx::RecordWriter w(s.b, fx::record_layouts());
  s.root = w.add("TKV_Joint").set_f32("position.y", 16.0f).set_f32("scale.x", 1.0f).offset();
  s.child = w.add("TKV_Joint").set_f32("position.z", 4.0f).offset();
  w.at("TKV_Joint", s.root).point("child", s.child);
  s.table = w.add_array("ToyNameData", 3).offset();
  for (std::uint32_t i = 0; i < 3; ++i) {
    w.at("ToyNameData", s.table + 12 * i).set("x0", 100 + i);
  }
  s.plain = s.b.add_words({0xA1B2C3D4, 7});
  s.slot0 = s.b.add_words({0});
  s.slot1 = s.b.add_words({0});
  s.stray = s.b.add_words({0});
  s.b.add_public("stage_joint", s.root);
  s.b.add_public("tyModelSortTbl", s.table);
  s.b.add_public("jtUntyped", s.plain);
  s.b.add_public("qelMapData", s.plain + 4);
  s.b.add_extern("outside", {s.slot0, s.slot1});
  return s;
}

TEST_F(HostArchives, TheRecordGetsNativeWordsTablesAndARelocatedImage) {
  Sample s = sample();
  fx::Bytes bytes = s.b.build();
  fx::ArchiveLayout l = s.b.layout();
  TKV_Archive record{};
  ASSERT_EQ(parse(&record, bytes, 0), 0);
  const std::uint8_t* raw = low_;
  EXPECT_EQ(record.flags, TKV_ARCHIVE_DONT_FREE);
  EXPECT_EQ(record.header.file_size, bytes.size());
  EXPECT_EQ(record.header.data_size, l.data_size);
  EXPECT_EQ(record.header.nb_reloc, 1u);
  EXPECT_EQ(record.header.nb_public, 4u);
  EXPECT_EQ(record.header.nb_extern, 1u);
  EXPECT_EQ(record.top_ptr, raw);
  EXPECT_EQ(record.data, raw + 32);
  EXPECT_EQ(record.symbols, reinterpret_cast<const char*>(raw + l.strings));
  // The tables in native order, read from the raw tables in order.
  ASSERT_NE(record.reloc_info, nullptr);
  EXPECT_EQ(record.reloc_info[0].offset, s.root + 8u);  // the root's child field
  ASSERT_NE(record.public_info, nullptr);
  EXPECT_EQ(record.public_info[1].offset, s.table);
  EXPECT_EQ(std::string(record.symbols + record.public_info[1].symbol), "tyModelSortTbl");
  ASSERT_NE(record.extern_info, nullptr);
  EXPECT_EQ(record.extern_info[0].offset, s.slot0);
  // The data block is relocated in place and stays big-endian.
  EXPECT_EQ(be32(raw + 32 + s.root + 8), static_cast<std::uint32_t>(w(raw + 32)) + s.child);
  EXPECT_EQ(be32(raw + 32 + s.plain), 0xA1B2C3D4u);
}

TEST_F(HostArchives, PublicsAnswerTheirNativeRecordsWithTheFixturesValues) {
  Sample s = sample();
  TKV_Archive record{};
  ASSERT_EQ(parse(&record, s.b.build(), 0), 0);
  auto* joint = static_cast<gen::TKV_Joint*>(files::host_public_address(&record, "stage_joint"));
  ASSERT_NE(joint, nullptr);
  EXPECT_FALSE(w(joint) - w(low_) < (1u << 20));  // a native copy, not the image
  EXPECT_EQ(joint->position.y, 16.0f);
  EXPECT_EQ(joint->scale.x, 1.0f);
  ASSERT_NE(joint->child, nullptr);
  EXPECT_EQ(joint->child->position.z, 4.0f);
  EXPECT_EQ(joint->child->child, nullptr);
  // Asked again: the same record.
  EXPECT_EQ(files::host_public_address(&record, "stage_joint"), joint);
  // The array runs to the next public: three records.
  auto* table = static_cast<gen::ToyNameData*>(files::host_public_address(&record, "tyModelSortTbl"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0].x0, 100);
  EXPECT_EQ(table[2].x0, 102);
  // Known and not decoded, and no public at all: null.
  EXPECT_EQ(files::host_public_address(&record, "qelMapData"), nullptr);
  EXPECT_EQ(files::host_public_address(&record, "nothing"), nullptr);
}

TEST_F(HostArchives, AnUntypedPublicAnswersNullAndIsLoggedOnce) {
  Sample s = sample();
  TKV_Archive record{};
  ASSERT_EQ(parse(&record, s.b.build(), 0), 0);
  std::string log = capture_stderr([&] {
    EXPECT_EQ(files::host_public_address(&record, "jtUntyped"), nullptr);
    EXPECT_EQ(files::host_public_address(&record, "jtUntyped"), nullptr);
  });
  // Once per process: a name another test logged first stays silent here.
  if (!log.empty()) {
    EXPECT_EQ(log,
              "quorl_engine: archive symbol `jtUntyped` has no type in data/archive/dat_symbols.tsv (add the C type "
              "its call site casts it to, then run gen_dat_types.py); treated as absent\n");
  }
  EXPECT_EQ(capture_stderr([&] { files::host_public_address(&record, "jtUntyped"); }), "");
}

TEST_F(HostArchives, TheExtentListHoldsPublicsTheDataSizeAndInnerTargets) {
  Sample s = sample();
  // A second relocation whose target lies past the data block adds no bound.
  s.b.set_pointer(s.stray, s.b.data_size());
  fx::Bytes bytes = s.b.build();
  TKV_Archive record{};
  ASSERT_EQ(parse(&record, bytes, 0), 0);
  const host::NativeImage* img = host::registered_image(&record);
  ASSERT_NE(img, nullptr);
  std::vector<std::uint32_t> want{s.root, s.child, s.table, s.plain, s.plain + 4, s.b.data_size()};
  EXPECT_EQ(img->extents, want);
  EXPECT_EQ(img->raw_length, bytes.size());
  EXPECT_EQ(img->copied_bytes, s.b.data_size());
}

TEST_F(HostArchives, ExternChainsAreResolvedFromTheImage) {
  Sample s = sample();
  TKV_Archive record{};
  ASSERT_EQ(parse(&record, s.b.build(), 0), 0);
  const std::uint8_t* data = low_ + 32;
  files::host_locate_extern(&record, "outside", reinterpret_cast<void*>(0x81234560));
  EXPECT_EQ(be32(data + s.slot0), 0x81234560u);
  EXPECT_EQ(be32(data + s.slot1), 0x81234560u);
  // An unknown extern writes nothing and is still answered.
  EXPECT_TRUE(host::archive_set_extern(&record, "elsewhere", 5));
  EXPECT_EQ(be32(data + s.slot0), 0x81234560u);
  // A record that is not registered is not answered.
  TKV_Archive other{};
  EXPECT_FALSE(host::archive_set_extern(&other, "outside", 5));
  EXPECT_EQ(host::archive_symbol_typed(&other, "stage_joint"), (std::pair<bool, void*>{false, nullptr}));
}

TEST_F(HostArchives, AChainThatStartsAtItsEndWritesNothing) {
  fx::ArchiveBuilder b;
  std::uint32_t word = b.add_words({0x12345678});
  b.add_extern("none", std::span<const std::uint32_t>{});
  TKV_Archive record{};
  ASSERT_EQ(parse(&record, b.build(), 0), 0);
  EXPECT_TRUE(host::archive_set_extern(&record, "none", 0));
  EXPECT_EQ(be32(low_ + 32 + word), 0x12345678u);
}

TEST_F(HostArchives, ASizeMismatchLogsTheByteOrderTextAndAnswersMinusOne) {
  Sample s = sample();
  fx::Bytes bytes = s.b.build();
  struct Case {
    std::uint32_t length;
    std::uint32_t header;
  } cases[] = {
      {std::uint32_t(bytes.size()) - 4, std::uint32_t(bytes.size())}, {31, std::uint32_t(bytes.size())}, {3, 0}};
  for (const Case& c : cases) {
    captured_reports().clear();
    TKV_Archive record{};
    std::uint8_t* raw = place(bytes, 0);
    std::string log = capture_stderr([&] { EXPECT_EQ(files::host_parse(&record, raw, c.length), -1); });
    EXPECT_EQ(log, fmt::format("engine: host_parse: header says {:#x} bytes, buffer {:#x} is {:#x}\n", c.header, w(raw),
                               c.length));
    EXPECT_EQ(captured_reports(),
              fmt::format("host_parse: byte-order mismatch! Please check data format {:x} {:x}\n", c.header, c.length));
    EXPECT_EQ(host::registered_image(&record), nullptr);
  }
  EXPECT_EQ(files::host_parse(nullptr, low_, std::uint32_t(bytes.size())), -1);
}

TEST_F(HostArchives, ArchivesThatParseRejectsStop) {
  Sample s = sample();
  struct Case {
    fx::Corruption kind;
    std::string text;
  } cases[] = {
      {fx::Corruption::tables_past_end, "host_parse: Truncated { need: "},
      {fx::Corruption::reloc_slot_past_end, "host_parse: BadReloc { at: "},
      {fx::Corruption::reloc_target_past_end, "host_parse: BadReloc { at: "},
      {fx::Corruption::public_name_past_end, "host_parse: BadSymbol { index: 0 }"},
      {fx::Corruption::extern_name_past_end, "host_parse: BadSymbol { index: "},
  };
  s.b.add_extern("second", {s.stray});
  for (const Case& c : cases) {
    TKV_Archive record{};
    std::string text = panic_text([&] { parse(&record, s.b.build(c.kind), 0); });
    EXPECT_TRUE(text.starts_with(c.text)) << text;
    EXPECT_EQ(host::registered_image(&record), nullptr);
  }
}

TEST_F(HostArchives, AnImageAbove4GiBStops) {
  Sample s = sample();
  fx::Bytes bytes = s.b.build();
  std::vector<std::uint8_t> high(bytes.begin(), bytes.end());
  if (w(high.data()) + high.size() <= (std::uint64_t{1} << 32)) GTEST_SKIP() << "the heap lies below 4 GiB";
  TKV_Archive record{};
  EXPECT_EQ(panic_text([&] { files::host_parse(&record, high.data(), std::uint32_t(high.size())); }),
            fmt::format("host_parse: the raw image must be below 4 GiB ({:#x})", w(high.data())));
}

TEST_F(HostArchives, TheSwitchesAddTheirLines) {
  Sample s = sample();
  fx::Bytes bytes = s.b.build();
  setenv("QUORL_DAT_LIST", "", 1);
  setenv("QUORL_ARCHIVE_LOG", "1", 1);
  TKV_Archive record{};
  std::string log = capture_stderr([&] { ASSERT_EQ(parse(&record, bytes, 0), 0); });
  EXPECT_EQ(log, fmt::format("dat publics: stage_joint tyModelSortTbl jtUntyped qelMapData\n"
                             "engine: parsed stage_joint,tyModelSortTbl,jtUntyped raw {} KB, data copy {} KB, arena "
                             "cost 0 KB\n",
                             bytes.size() / 1024, s.b.data_size() / 1024));
}

TEST_F(HostArchives, DecodeProblemsAreListedOnRequest) {
  // A joint whose child points at the data block's last word: reading the
  // child runs past the data, which the decoder notes.
  fx::ArchiveBuilder b;
  fx::RecordWriter w(b, fx::record_layouts());
  std::uint32_t root = w.add("TKV_Joint").offset();
  std::uint32_t tail = b.add_words({0});
  w.at("TKV_Joint", root).point("child", tail);
  b.add_public("a_joint", root);
  fx::Bytes bytes = b.build();
  setenv("QUORL_DAT_ISSUES", "1", 1);
  TKV_Archive record{};
  std::string log = capture_stderr([&] { ASSERT_EQ(parse(&record, bytes, 0), 0); });
  const host::NativeImage* img = host::registered_image(&record);
  ASSERT_NE(img, nullptr);
  ASSERT_FALSE(img->problems.empty());
  std::string want;
  for (std::size_t i = 0; i < img->problems.size() && i < 40; ++i) {
    want += fmt::format("dat issue (1 public(s), {} bytes): {}\n", b.data_size(), img->problems[i]);
  }
  EXPECT_EQ(log, want);
}

TEST_F(HostArchives, AReParseRetiresAndAnOverlappingParseReclaims) {
  Sample s = sample();
  fx::Bytes bytes = s.b.build();
  const std::uint32_t len = std::uint32_t(bytes.size());
  setenv("QUORL_RECLAIM_LOG", "1", 1);
  TKV_Archive record{};
  TKV_Archive other{};
  const std::size_t a = 0, b = 0x10000, c = 0x20000;
  // First parse: nothing to reclaim, nothing logged.
  EXPECT_EQ(capture_stderr([&] { parse(&record, bytes, a); }), "");
  const host::NativeImage* first = host::registered_image(&record);
  // The same record again elsewhere: the first image is retired, logged once
  // per record.
  EXPECT_EQ(capture_stderr([&] { parse(&record, bytes, b); }),
            fmt::format("engine: archive record {:#x} re-parsed; keeping the previous native image alive (logged "
                        "once per record)\n",
                        w(&record)));
  EXPECT_NE(host::registered_image(&record), first);
  EXPECT_EQ(host::archive_stats().registered, 1u);
  EXPECT_EQ(host::archive_stats().retired, 1u);
  EXPECT_EQ(capture_stderr([&] { parse(&record, bytes, c); }), "");
  EXPECT_EQ(host::archive_stats().retired, 2u);
  // Another record over the first image's memory reclaims the retired image.
  EXPECT_EQ(capture_stderr([&] { parse(&other, bytes, a + 8); }),
            fmt::format("engine: reclaimed 1 archive image(s) under {:#x}+{:#x}\n", w(low_ + a + 8), len));
  host::ArchiveStats st = host::archive_stats();
  EXPECT_EQ(st.registered, 2u);
  EXPECT_EQ(st.retired, 1u);
  EXPECT_EQ(st.raw_bytes, 3u * len);
  // The very same bytes at the same place: the registered image is reclaimed
  // by the overlap, so nothing is retired.
  EXPECT_EQ(capture_stderr([&] { parse(&other, bytes, a + 8); }),
            fmt::format("engine: reclaimed 1 archive image(s) under {:#x}+{:#x}\n", w(low_ + a + 8), len));
  EXPECT_EQ(host::archive_stats().retired, 1u);
  // Without reclaiming, overlapping images stay.
  setenv("QUORL_NO_RECLAIM", "", 1);
  EXPECT_EQ(capture_stderr([&] { parse(&record, bytes, b); }), "");
  EXPECT_EQ(host::archive_stats().retired, 2u);
}

TEST_F(HostArchives, ParsesCountTheirTime) {
  Sample s = sample();
  host::ParseCounters before = host::file_parse_counters();
  TKV_Archive record{};
  parse(&record, s.b.build(), 0);
  files::host_parse(nullptr, low_, 0);
  host::ParseCounters after = host::file_parse_counters();
  EXPECT_EQ(after.count, before.count + 2);
  EXPECT_GT(after.nanoseconds, before.nanoseconds);
}

TEST_F(HostArchives, ThePoisonCheckLogsAWrittenRegionOnce) {
  std::uint8_t* region = low_ + 0x40000;
  std::memset(region, 0xDD, 64);
  host::Host::get().poison_watch.push_back({w(region), 64, "quorl_types::gen::TKV_Joint"});
  EXPECT_EQ(capture_stderr([] { host::poison_check(3); }), "");
  region[5] = 0x01;
  region[6] = 0x02;
  EXPECT_EQ(
      capture_stderr([] { host::poison_check(4); }),
      fmt::format("engine: POISON WRITTEN at frame 4: quorl_types::gen::TKV_Joint at {:#x} (+0x5 of 64 bytes) now "
                  "[01, 02, dd, dd, dd, dd, dd, dd, dd, dd, dd, dd, dd, dd, dd, dd]\n",
                  w(region)));
  EXPECT_EQ(host::poison_watch_count(), 0u);
}

// Run by the test below with QUORL_RECLAIM_POISON set.
TEST_F(HostArchives, PoisonChild) {
  if (std::getenv("QUORL_RECLAIM_POISON") == nullptr) GTEST_SKIP() << "run by HostArchives.ReclaimedImagesArePoisoned";
  Sample s = sample();
  fx::Bytes bytes = s.b.build();
  TKV_Archive record{};
  TKV_Archive other{};
  parse(&record, bytes, 0);
  auto* joint = static_cast<const std::uint8_t*>(files::host_public_address(&record, "stage_joint"));
  ASSERT_NE(joint, nullptr);
  parse(&other, bytes, 0);
  // The reclaimed image's records are filled with the poison byte, kept and
  // watched.
  EXPECT_EQ(joint[0], 0xDD);
  EXPECT_EQ(joint[sizeof(gen::TKV_Joint) - 1], 0xDD);
  EXPECT_GT(host::poison_watch_count(), 2u);
  std::size_t watched = host::poison_watch_count();
  const_cast<std::uint8_t*>(joint)[0] = 0;
  std::string log = capture_stderr([] { host::poison_check(9); });
  EXPECT_TRUE(log.starts_with("engine: POISON WRITTEN at frame 9: quorl_types::gen::TKV_Joint at ")) << log;
  EXPECT_EQ(host::poison_watch_count(), watched - 1);
}

// Run by the test below with QUORL_RECLAIM_LEAK set.
TEST_F(HostArchives, LeakChild) {
  if (std::getenv("QUORL_RECLAIM_LEAK") == nullptr) GTEST_SKIP() << "run by HostArchives.ReclaimedImagesAreLeaked";
  Sample s = sample();
  fx::Bytes bytes = s.b.build();
  TKV_Archive record{};
  TKV_Archive other{};
  parse(&record, bytes, 0);
  auto* joint = static_cast<const gen::TKV_Joint*>(files::host_public_address(&record, "stage_joint"));
  ASSERT_NE(joint, nullptr);
  parse(&other, bytes, 0);
  // Forgotten by the registry, its records left as they were.
  EXPECT_EQ(host::registered_image(&record), nullptr);
  EXPECT_EQ(host::archive_stats().registered, 1u);
  EXPECT_EQ(joint->position.y, 16.0f);
  EXPECT_EQ(host::poison_watch_count(), 0u);
}

TEST(HostArchivesPoison, ReclaimedImagesAreLeaked) {
  quorl::test::TempDir dir{"quorl-leak"};
  quorl::test::Outcome o =
      quorl::test::run("/proc/self/exe", {"--gtest_filter=HostArchives.LeakChild"}, {"QUORL_RECLAIM_LEAK=1"}, dir.path);
  EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("[  PASSED  ] 1 test"), std::string::npos) << o.out;
}

// Run by the test below with QUORL_DECODE_PROF set.
TEST_F(HostArchives, ProfileChild) {
  if (std::getenv("QUORL_DECODE_PROF") == nullptr) GTEST_SKIP() << "run by HostArchives.TheDecodePassIsProfiled";
  Sample s = sample();
  TKV_Archive record{};
  std::string log = capture_stderr([&] { parse(&record, s.b.build(), 0); });
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(log.substr(at, nl - at));
  }
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_TRUE(lines[0].starts_with("decode prof [?]: 0 KB (1 relocs): total ")) << lines[0];
  EXPECT_NE(lines[0].find(" ms = parse "), std::string::npos) << lines[0];
  // Times with two decimals.
  std::size_t total = lines[0].find("total ") + 6;
  std::size_t dot = lines[0].find('.', total);
  EXPECT_EQ(lines[0].substr(dot + 3, 4), " ms ") << lines[0];
  EXPECT_NE(lines[0].find("; 3 blocks "), std::string::npos) << lines[0];  // two joints and the table
  EXPECT_NE(lines[0].find("top roots: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("stage_joint "), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("decode prof alloc: ")) << lines[1];
  EXPECT_NE(lines[1].find("quorl_types::gen::TKV_Joint x2"), std::string::npos) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("decode prof loops: ")) << lines[2];
  EXPECT_NE(lines[2].find(" [page faults "), std::string::npos) << lines[2];
}

TEST(HostArchivesPoison, TheDecodePassIsProfiled) {
  quorl::test::TempDir dir{"quorl-prof"};
  quorl::test::Outcome o = quorl::test::run("/proc/self/exe", {"--gtest_filter=HostArchives.ProfileChild"},
                                            {"QUORL_DECODE_PROF=1"}, dir.path);
  EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("[  PASSED  ] 1 test"), std::string::npos) << o.out;
}

TEST(HostArchivesPoison, ReclaimedImagesArePoisoned) {
  quorl::test::TempDir dir{"quorl-poison"};
  quorl::test::Outcome o = quorl::test::run("/proc/self/exe", {"--gtest_filter=HostArchives.PoisonChild"},
                                            {"QUORL_RECLAIM_POISON=1"}, dir.path);
  EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("[  PASSED  ] 1 test"), std::string::npos) << o.out;
}

}  // namespace
