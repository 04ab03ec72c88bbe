#include "quorl_engine/src/snapshot/snapmask.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_os/src/process.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorl_engine::snapshot_testing {
std::uintptr_t boot_host_block(std::size_t bytes);
}  // namespace quorl_engine::snapshot_testing

namespace {

namespace fs = std::filesystem;
namespace sm = quorl_engine::snapshot::snapmask;
namespace snap = quorl_engine::snapshot;
using snap::page_bytes;
using Span = sm::Span;

void put(std::string& b, std::size_t at, std::uint64_t v, std::size_t n) {
  if (b.size() < at + n) b.resize(at + n, '\0');
  for (std::size_t i = 0; i < n; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

struct Section {
  std::string name;
  std::uint64_t flags = 0;
  std::uint64_t addr = 0;
  std::uint64_t size = 0;
};

// A 64-bit little-endian image with just a header and section headers.
std::string elf_image(const std::vector<Section>& sections) {
  std::string names(1, '\0');
  std::vector<std::uint32_t> name_at;
  for (const Section& s : sections) {
    name_at.push_back(static_cast<std::uint32_t>(names.size()));
    names += s.name + '\0';
  }
  const std::uint32_t strtab_name = static_cast<std::uint32_t>(names.size());
  names += std::string(".shstrtab") + '\0';
  std::string b(64, '\0');
  b.replace(0, 4,
            "\x7f"
            "ELF");
  b[4] = 2;
  b[5] = 1;
  const std::uint64_t names_at = 64;
  b += names;
  const std::uint64_t shoff = (b.size() + 7) / 8 * 8;
  const std::uint16_t shnum = static_cast<std::uint16_t>(sections.size() + 2);
  put(b, 0x28, shoff, 8);
  put(b, 0x3a, 64, 2);
  put(b, 0x3c, shnum, 2);
  put(b, 0x3e, shnum - 1, 2);
  b.resize(shoff + 64 * shnum, '\0');  // header 0 is the null section
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::size_t at = shoff + 64 * (i + 1);
    put(b, at, name_at[i], 4);
    put(b, at + 8, sections[i].flags, 8);
    put(b, at + 16, sections[i].addr, 8);
    put(b, at + 32, sections[i].size, 8);
  }
  std::size_t at = shoff + 64 * (shnum - 1);
  put(b, at, strtab_name, 4);
  put(b, at + 24, names_at, 8);
  put(b, at + 32, names.size(), 8);
  return b;
}

TEST(Snapmask, GameSpansAreTheWritableGameStaticsSections) {
  std::string image = elf_image({{".data", 3, 0x1000, 0x100},
                                 {"quorl_gdata", 3, 0x5000, 0x3000},
                                 {"quorl_gbss", 3, 0x9000, 0x2000},
                                 {"quorl_gbss", 2, 0xc000, 0x1000},      // not writable
                                 {"quorl_gdata", 3, 0xd000, 0},          // empty
                                 {"quorl_gdatax", 3, 0xe000, 0x1000}});  // another name
  EXPECT_EQ(sm::game_spans(image), (std::vector<Span>{{0x5000, 0x8000}, {0x9000, 0xb000}}));
}

TEST(Snapmask, MalformedImagesGiveNone) {
  std::string good = elf_image({{"quorl_gdata", 3, 0x5000, 0x3000}});
  std::vector<std::string> bad = {"", std::string(63, '\0'),
                                  "not an image at all, not an image at all, not an image!!!!!!!!!!"};
  std::string big_endian = good;
  big_endian[5] = 2;
  bad.push_back(big_endian);
  std::string short_headers = good.substr(0, good.size() - 10);
  bad.push_back(short_headers);
  std::string far_table = good;
  put(far_table, 0x28, 0xffffffffffff0000ull, 8);
  bad.push_back(far_table);
  std::string zero_entry = good;
  put(zero_entry, 0x3a, 0, 2);
  bad.push_back(zero_entry);
  for (const std::string& b : bad) EXPECT_EQ(sm::game_spans(b), std::nullopt) << b.size();
  EXPECT_TRUE(sm::game_spans(good));
}

TEST(Snapmask, TheRunningExecutableListsItsOwnStatics) {
  auto image = quorl::fileio::read_file(*quorl_os::process::executable_path());
  ASSERT_TRUE(image);
  std::optional<std::vector<Span>> spans = sm::game_spans(*image);
  ASSERT_TRUE(spans);
  const std::uintptr_t base = quorl_os::process::image_base();
  std::vector<Span> want;
  for (quorl::gstatic::Section s : {quorl::gstatic::data_section(), quorl::gstatic::bss_section()}) {
    if (s.size() != 0) want.push_back({s.start - base, s.start - base + s.size()});
  }
  EXPECT_EQ(*spans, want);
  // Read from the file, only its headers and tables: the same spans.
  EXPECT_EQ(sm::game_spans_of_file(*quorl_os::process::executable_path()), spans);
}

TEST(Snapmask, SpansOfAFileReadOnlyWhatTheyNeed) {
  quorl::test::TempDir dir{"quorl-snapmask-file"};
  std::string image = elf_image({{"quorl_gdata", 3, 0x5000, 0x3000}, {"quorl_gbss", 3, 0x9000, 0x2000}});
  quorl::test::write_file(dir.path / "exe", image);
  EXPECT_EQ(sm::game_spans_of_file((dir.path / "exe").string()), sm::game_spans(image));
  quorl::test::write_file(dir.path / "cut", image.substr(0, image.size() - 1));
  EXPECT_EQ(sm::game_spans_of_file((dir.path / "cut").string()), std::nullopt);
  EXPECT_EQ(sm::game_spans_of_file((dir.path / "none").string()), std::nullopt);
}

TEST(Snapmask, FileBytesAndSpans) {
  std::string file =
      sm::mask_file_bytes(0x1122334455667788ull, {{0x1000, 0x2001}, {0x1'0000'3000ull, 0x1'0000'4000ull}});
  ASSERT_EQ(file.size(), 32u);
  EXPECT_EQ(file.substr(0, 8), "QSNPMSK1");
  EXPECT_EQ(file.substr(8, 8), std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8));
  EXPECT_EQ(file.substr(16, 8), std::string("\x00\x10\x00\x00\x01\x20\x00\x00", 8));
  // Starts and ends are written as their low 32 bits.
  EXPECT_EQ(sm::parse_spans(file), (std::vector<Span>{{0x1000, 0x2001}, {0x3000, 0x4000}}));
  EXPECT_EQ(sm::parse_spans(file.substr(0, 16)), std::vector<Span>{});
  EXPECT_EQ(sm::parse_spans(file.substr(0, 10)), std::vector<Span>{});
  EXPECT_EQ(sm::parse_spans(file + "12345"), sm::parse_spans(file));
  EXPECT_EQ(sm::parse_spans(file.substr(0, 16 + 8 + 5)).size(), 1u);
  EXPECT_EQ(sm::mask_path("/a/b/quorl"), "/a/b/quorl.snapmask");
  EXPECT_EQ(sm::mask_path("/a/b/x.exe"), "/a/b/x.snapmask");
}

// Ranges 0 and 1 stand for the arena and the host block (never masked).
std::vector<snap::MemRange> mask_ranges() {
  return {{0x100000, 8 * page_bytes, snap::RangeRole::arena},
          {0x200000, 8 * page_bytes, snap::RangeRole::host_block},
          {0x405000, 4 * page_bytes, snap::RangeRole::statics},
          {0x500000, 3 * page_bytes + 100, snap::RangeRole::statics},
          {0x600000, 100, snap::RangeRole::statics}};
}

std::vector<bool> bits_of(const snap::PageBits& b, std::size_t n) {
  std::vector<bool> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(b.test(i));
  return out;
}

TEST(Snapmask, PagesWithoutGameDataAreMasked) {
  const std::uintptr_t base = 0x400000;
  struct Case {
    std::vector<Span> spans;
    std::vector<bool> range2, range3;
  };
  const Case cases[] = {
      // No spans: every statics page is masked.
      {{}, {1, 1, 1, 1}, {1, 1, 1}},
      // Starts before the range, ends inside its second page.
      {{{0x4000, 0x6800}}, {0, 0, 1, 1}, {1, 1, 1}},
      // Ends exactly on a page boundary: the next page stays masked.
      {{{0x6000, 0x7000}}, {1, 0, 1, 1}, {1, 1, 1}},
      // One byte marks its page.
      {{{0x101001, 0x101002}}, {1, 1, 1, 1}, {1, 0, 1}},
      // Past both ranges, and an empty span: nothing.
      {{{0x300000, 0x300100}, {0x5000, 0x5000}}, {1, 1, 1, 1}, {1, 1, 1}},
      // Reaches past the range's end.
      {{{0x102000, 0x200000}}, {1, 1, 1, 1}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    sm::HostOnlyMask m = sm::build_mask(mask_ranges(), 2, base, c.spans);
    ASSERT_EQ(m.bits.size(), 5u);
    EXPECT_FALSE(m.bits[0].any());
    EXPECT_FALSE(m.bits[1].any());
    EXPECT_FALSE(m.bits[4].any());  // shorter than a page: no pages
    EXPECT_EQ(bits_of(m.bits[2], 4), c.range2);
    EXPECT_EQ(bits_of(m.bits[3], 3), c.range3);
    EXPECT_EQ(m.total, 7u);
    std::uint64_t masked = 0;
    for (bool b : c.range2) masked += b;
    for (bool b : c.range3) masked += b;
    EXPECT_EQ(m.masked, masked);
  }
  EXPECT_EQ(sm::build_mask(mask_ranges(), 5, base, {}).total, 0u);
}

class SnapmaskFiles : public testing::Test {
 protected:
  void SetUp() override { quorl::test::write_file(exe_, elf_image({{"quorl_gdata", 3, 0x6000, 0x7000}})); }
  std::optional<std::vector<snap::PageBits>> load(std::string* log = nullptr) {
    std::optional<std::vector<snap::PageBits>> out;
    std::string err =
        quorl::test::capture_stderr([&] { out = sm::load_mask_for(exe_.string(), 0x400000, mask_ranges(), 2); });
    if (log) *log = err;
    return out;
  }
  std::uint64_t exe_size() { return fs::file_size(exe_); }
  quorl::test::TempDir dir_{"quorl-snapmask"};
  fs::path exe_ = dir_.path / "quorl";
  fs::path mask_ = dir_.path / "quorl.snapmask";
};

TEST_F(SnapmaskFiles, WithoutAFileTheExecutableIsRead) {
  std::string log;
  auto m = load(&log);
  ASSERT_TRUE(m);
  EXPECT_EQ(bits_of((*m)[2], 4), (std::vector<bool>{1, 0, 0, 0}));
  EXPECT_EQ(log, "QUORL_SNAP_CHECK: host-only mask 4 of 7 statics pages (1 game contributions)\n");
}

TEST_F(SnapmaskFiles, AMatchingFileIsUsed) {
  quorl::test::write_file(mask_, sm::mask_file_bytes(exe_size(), {{0x5000, 0x6000}, {0x100000, 0x101000}}));
  std::string log;
  auto m = load(&log);
  ASSERT_TRUE(m);
  EXPECT_EQ(bits_of((*m)[2], 4), (std::vector<bool>{0, 1, 1, 1}));
  EXPECT_EQ(bits_of((*m)[3], 3), (std::vector<bool>{0, 1, 1}));
  EXPECT_EQ(log, "QUORL_SNAP_CHECK: host-only mask 5 of 7 statics pages (2 game contributions)\n");
  // Exactly 16 bytes: no spans, every statics page masked.
  quorl::test::write_file(mask_, sm::mask_file_bytes(exe_size(), {}));
  EXPECT_EQ(bits_of((*load())[2], 4), (std::vector<bool>{1, 1, 1, 1}));
}

TEST_F(SnapmaskFiles, AFileOfAnotherBuildIsIgnored) {
  const std::string spans_file = sm::mask_file_bytes(exe_size(), {{0x5000, 0x6000}});
  std::string other_size = sm::mask_file_bytes(exe_size() + 1, {{0x5000, 0x6000}});
  std::string other_magic = spans_file;
  other_magic[7] = '2';
  for (const std::string& bad : {other_size, other_magic, spans_file.substr(0, 15)}) {
    quorl::test::write_file(mask_, bad);
    auto m = load();
    ASSERT_TRUE(m);
    EXPECT_EQ(bits_of((*m)[2], 4), (std::vector<bool>{1, 0, 0, 0})) << bad.size();  // the executable's span
  }
}

TEST_F(SnapmaskFiles, NoMaskWithoutAReadableSource) {
  quorl::test::write_file(exe_, "not an executable");
  std::string log;
  EXPECT_EQ(load(&log), std::nullopt);
  EXPECT_EQ(log, "");
  EXPECT_EQ(sm::load_mask_for((dir_.path / "missing").string(), 0x400000, mask_ranges(), 2), std::nullopt);
  quorl::test::write_file(exe_, elf_image({}));
  EXPECT_EQ(sm::load_mask_for(exe_.string(), 0, mask_ranges(), 2), std::nullopt);  // no image base
}

TEST_F(SnapmaskFiles, WriteThenLoad) {
  auto n = sm::write_snapmask(exe_.string());
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 1u);
  std::string file = quorl::test::read_file(mask_);
  EXPECT_EQ(file, sm::mask_file_bytes(exe_size(), {{0x6000, 0xd000}}));
  EXPECT_FALSE(fs::exists(dir_.path / "quorl.snapmask.tmp"));

  quorl::test::write_file(exe_, "not an executable");
  auto bad = sm::write_snapmask(exe_.string());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "the executable has no readable section headers");
  auto missing = sm::write_snapmask((dir_.path / "gone").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            fmt::format("cannot read the executable {}: No such file or directory", (dir_.path / "gone").string()));
}

// The capture reads the mask file beside the running executable when the
// verification mode is on, unless the mask is switched off.
TEST(SnapmaskCapture, ACheckedCaptureReadsTheMaskFile) {
  EXPECT_CHILD_PASSES([] {
    quorl_engine::snapshot_testing::boot_host_block(4 * page_bytes);
    ::setenv("QUORL_SNAP_CHECK", "1", 1);
    std::string log;
    {
      std::unique_ptr<snap::Snapshotter> s;
      log = quorl::test::capture_stderr([&] { s = snap::capture(quorl_engine::host::snapshot_ranges()); });
      ASSERT_TRUE(s->mask);
      ASSERT_EQ(s->mask->size(), s->memory_ranges().size());
      // The statics ranges are the game statics' own sections: nothing masked.
      for (std::size_t r : s->statics_ranges()) EXPECT_FALSE((*s->mask)[r].any());
    }
    EXPECT_NE(log.find("QUORL_SNAP_CHECK: host-only mask 0 of "), std::string::npos) << log;
    {
      // A mask file of this build without spans masks every statics page; it
      // lives only for the capture.
      const std::string exe = *quorl_os::process::executable_path();
      quorl::test::write_file(sm::mask_path(exe), sm::mask_file_bytes(fs::file_size(exe), {}));
      std::unique_ptr<snap::Snapshotter> s;
      log = quorl::test::capture_stderr([&] { s = snap::capture(quorl_engine::host::snapshot_ranges()); });
      fs::remove(sm::mask_path(exe));
      ASSERT_TRUE(s->mask);
      std::uint64_t pages = 0;
      for (std::size_t r : s->statics_ranges()) {
        std::uint64_t n = s->memory_ranges()[r].length / page_bytes;
        pages += n;
        for (std::uint64_t p = 0; p < n; ++p) EXPECT_TRUE((*s->mask)[r].test(p));
      }
      EXPECT_EQ(log, fmt::format("QUORL_SNAP_CHECK: host-only mask {0} of {0} statics pages (0 game contributions)\n",
                                 pages));
    }
    ::setenv("QUORL_SNAP_CHECK_NOMASK", "", 1);
    auto s = snap::capture(quorl_engine::host::snapshot_ranges());
    EXPECT_FALSE(s->mask);
  });
}

}  // namespace
