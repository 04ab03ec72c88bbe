#include "quorl_engine/src/disc/tcm.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace tcm = quorl_engine::disc::tcm;
namespace fx = quorl::fixtures;

// Root: PlCo.dat, audio/{us/x.ssm, PlFx.dat}, menu/PlCo.dat (a second PlCo),
// Map.dat + Map.usd, and an executable with a code and a data section.
fx::DiscBuilder sample_disc() {
  fx::DiscBuilder b;
  b.file("PlCo.dat", "root plco")
      .file("audio/us/x.ssm", "sound")
      .file("audio/PlFx.dat", "fox")
      .file("menu/PlCo.dat", "second plco")
      .language_file("Map", fx::bytes_of("dat!"), fx::bytes_of("usd!"))
      .dir("empty");
  fx::Bytes code(0x100);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = std::uint8_t(i);
  b.section(0, 0x80003100, code).section(7, 0x80400000, fx::bytes_of("DATA"));
  return b;
}

struct OpenedDisc {
  quorl::test::TempDir dir{"quorl-tcm"};
  tcm::Disc disc;
  explicit OpenedDisc(const fx::DiscBuilder& b) : disc(open(dir, b)) {}
  static tcm::Disc open(const quorl::test::TempDir& dir, const fx::DiscBuilder& b) {
    b.write(dir.path / "game.iso");
    auto d = tcm::open((dir.path / "game.iso").string());
    if (!d) throw std::runtime_error(d.error());
    return std::move(d).value();
  }
};

std::string text_of(const quorl::Result<tcm::Bytes>& r) {
  return r ? std::string(r->begin(), r->end()) : "error: " + r.error();
}

TEST(TcmLookup, PathsAreCaseInsensitiveWithTheBareNameFallback) {
  OpenedDisc d(sample_disc());
  const tcm::Disc& disc = d.disc;
  std::int32_t root_plco = disc.entry_num("PlCo.dat");
  ASSERT_GT(root_plco, 0);
  EXPECT_EQ(disc.entry_name(root_plco), "PlCo.dat");
  struct Case {
    const char* path;
    const char* name;  // nullptr: not found
  } cases[] = {
      {"/PlCo.dat", "PlCo.dat"},
      {"plco.DAT", "PlCo.dat"},
      {"/audio/us/x.ssm", "x.ssm"},
      {"audio//US/X.SSM", "x.ssm"},
      {"x.ssm", "x.ssm"},
      {"plfx.dat", "PlFx.dat"},
      {"audio", "audio"},
      {"audio/us", "us"},
      {"PlCo.dat/x", nullptr},
      {"audio/PlFx.dat/x", nullptr},
      {"", nullptr},
      {"///", nullptr},
      {"audio/nope", nullptr},
      {"us/x.ssm", nullptr},
      {"audio\\us\\x.ssm", nullptr},
      {"us", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::int32_t e = disc.entry_num(c.path);
    if (!c.name) {
      EXPECT_EQ(e, -1);
      continue;
    }
    ASSERT_GE(e, 0);
    EXPECT_EQ(disc.entry_name(e), c.name);
  }
  // The first bare-name match in table order wins; the full path finds the other.
  EXPECT_EQ(disc.entry_num("PLCO.DAT"), root_plco);
  EXPECT_EQ(text_of(disc.read_disc_file("menu/plco.dat")), "second plco");
}

TEST(TcmLookup, LengthsAndExtents) {
  OpenedDisc d(sample_disc());
  tcm::Disc& disc = d.disc;
  std::int32_t dir = disc.entry_num("audio");
  EXPECT_EQ(disc.file_len(dir), std::nullopt);
  EXPECT_EQ(disc.file_len(0), std::nullopt);
  EXPECT_EQ(disc.file_len(-1), std::nullopt);
  EXPECT_EQ(disc.file_len(std::int32_t(disc.table().count())), std::nullopt);
  EXPECT_EQ(disc.file_len(disc.entry_num("Map.usd")), 4u);
  EXPECT_EQ(disc.read_entry(dir, 0, 0).error(), fmt::format("DVD entry {}: not a file", dir));
  EXPECT_EQ(disc.read_file("audio").error(), fmt::format("DVD entry {}: not a file", dir));
  EXPECT_EQ(disc.read_file("nope.dat").error(), "nope.dat: not on the disc");
  EXPECT_EQ(disc.read_disc_file("audio").error(), "audio: not on the disc");

  std::int32_t fox = disc.entry_num("PlFx.dat");
  EXPECT_EQ(text_of(disc.read_entry(fox, 1, 2)), "ox");
  EXPECT_EQ(text_of(disc.read_entry(fox, 0, 3)), "fox");  // ends exactly at the end
  EXPECT_EQ(disc.read_entry(fox, 1, 3).error(), fmt::format("DVD entry {}: read 0x1+0x3 past the end (0x3)", fox));

  auto extents = disc.files_with_suffix(std::vector<std::string_view>{".DAT", ".ssm"});
  ASSERT_EQ(extents.size(), 5u);
  for (std::size_t i = 1; i < extents.size(); ++i) EXPECT_LT(extents[i - 1].offset, extents[i].offset);
  auto fox_extent = disc.file_extent(fox);
  ASSERT_TRUE(fox_extent);
  EXPECT_EQ(fox_extent->length, 3u);
  EXPECT_NE(std::find(extents.begin(), extents.end(), *fox_extent), extents.end());

  disc.replace_callback([](std::string_view) { return std::optional<tcm::Bytes>(); });
  EXPECT_EQ(disc.file_extent(fox), std::nullopt);
}

TEST(TcmOverlay, ModFilesOverrideAndExtendTheDisc) {
  OpenedDisc d(sample_disc());
  tcm::Disc& disc = d.disc;
  int asked = 0;
  disc.replace_callback([&](std::string_view path) -> std::optional<tcm::Bytes> {
    ++asked;
    std::string p(path);
    if (p == "PlCo.dat") return fx::bytes_of("modded plco!");
    if (p == "/Foo.DAT") return fx::bytes_of("foo");
    return std::nullopt;
  });
  std::int32_t plco = disc.resolve("PlCo.dat");
  EXPECT_EQ(plco, disc.entry_num("PlCo.dat"));
  EXPECT_EQ(disc.file_len(plco), 12u);
  EXPECT_EQ(text_of(disc.read_file("PlCo.dat")), "modded plco!");
  EXPECT_EQ(disc.read_entry(plco, 10, 3).error(),
            fmt::format("DVD entry {}: read 0xa+0x3 past the end of the mod file", plco));
  EXPECT_EQ(text_of(disc.read_disc_file("PlCo.dat")), "root plco");

  const auto n = std::int32_t(disc.table().count());
  EXPECT_EQ(disc.resolve("/Foo.DAT"), n);
  int asked_before = asked;
  EXPECT_EQ(disc.resolve("\\foo.dat"), n);  // same normalised name: no new question
  EXPECT_EQ(asked, asked_before);
  EXPECT_EQ(text_of(disc.read_entry(n, 0, 3)), "foo");
  EXPECT_EQ(disc.resolve("bar.dat"), -1);

  EXPECT_EQ(disc.drop_override("PlCo.dat"), plco);
  disc.replace_callback(nullptr);
  EXPECT_EQ(text_of(disc.read_file("PlCo.dat")), "root plco");
  EXPECT_EQ(disc.drop_override("nope"), -1);
}

TEST(TcmExecutable, ReadsByConsoleAddress) {
  OpenedDisc d(sample_disc());
  auto r = tcm::read_pvx_memory(d.disc, 0x800031FE, 2);  // ends at the section's end
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (tcm::Bytes{0xFE, 0xFF}));
  EXPECT_EQ(text_of(tcm::read_pvx_memory(d.disc, 0x80400000, 4)), "DATA");
  EXPECT_EQ(tcm::read_pvx_memory(d.disc, 0x800031FE, 3).error(), "PVX: 0x800031fe+0x3 is not in any section");
  EXPECT_EQ(tcm::read_pvx_memory(d.disc, 0x80000000, 4).error(), "PVX: 0x80000000+0x4 is not in any section");
}

TEST(TcmOpen, Failures) {
  quorl::test::TempDir dir("quorl-tcm");
  std::string missing = (dir.path / "missing.iso").string();
  EXPECT_EQ(tcm::open(missing).error(), missing + ": No such file or directory");

  struct Case {
    const char* name;
    std::function<void(fx::Bytes&)> damage;
    std::string error;  // "" when the disc opens
  } cases[] = {
      {"header cut short", [](fx::Bytes& b) { b.resize(0x426); }, "disc read @0x424: short read (2 of 8 bytes)"},
      {"table past the end",
       [](fx::Bytes& b) {
         fx::put_u32(b, 0x424, 0x000FFF00);
         fx::put_u32(b, 0x428, 0x200);
       },
       "disc read @0xfff00: short read (256 of 512 bytes)"},
      // A table too short for its root entry opens and finds nothing.
      {"empty table", [](fx::Bytes& b) { fx::put_u32(b, 0x428, 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::Bytes image = sample_disc().build();
    c.damage(image);
    auto path = dir.path / "damaged.iso";
    quorl::test::write_file(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    auto disc = tcm::open(path.string());
    if (c.error.empty()) {
      ASSERT_TRUE(disc) << disc.error();
      EXPECT_EQ(disc->entry_num("PlCo.dat"), -1);
    } else {
      EXPECT_EQ(disc ? "opened" : disc.error(), c.error);
    }
  }
}

TEST(TcmTable, DamagedDirectoryLinksStillEnd) {
  fx::DiscBuilder b;
  b.file("a/x.dat", "x").file("y.dat", "y");
  fx::Bytes image = b.build();
  fx::DiscLayout l = b.layout();
  fx::put_u32(image, l.table + 12 * 1 + 8, 1);  // directory "a" whose next points at itself
  fx::Bytes table(image.begin() + l.table, image.begin() + l.table + l.table_size);
  tcm::FileTable t(table);
  EXPECT_EQ(t.entry_num("y.dat"), 3);
  EXPECT_EQ(t.entry_num("nothing"), -1);
}

TEST(TcmCheck, DiscImageTexts) {
  quorl::test::TempDir dir("quorl-tcm-check");
  const std::string need(tcm::expected_disc);
  auto header = [](std::function<void(fx::DiscHeader&)> edit) {
    return [edit](fx::DiscBuilder& b) { edit(b.header()); };
  };
  struct Case {
    const char* name;
    std::function<void(fx::DiscBuilder&)> edit;
    std::function<void(fx::Bytes&)> damage;
    std::string reason;  // "" when playable
  } cases[] = {
      {"playable", nullptr, nullptr, ""},
      {"exactly 1 MiB", [](fx::DiscBuilder& b) { b.min_size(1 << 20); }, [](fx::Bytes& b) { b.resize(1 << 20); }, ""},
      {"31 bytes", nullptr, [](fx::Bytes& b) { b.resize(31); }, "the disc image is empty or cut short"},
      {"empty", nullptr, [](fx::Bytes& b) { b.clear(); }, "the disc image is empty or cut short"},
      {"32 bytes", nullptr, [](fx::Bytes& b) { b.resize(32); },
       "the disc image is cut short: the game needs a full copy of " + need},
      {"TCZ", nullptr, [](fx::Bytes& b) { fx::put_u32(b, 0, 0x01C00BB1); },
       "this is a compressed TCZ disc image: the game needs the plain .iso of " + need},
      {"CISO", nullptr, [](fx::Bytes& b) { fx::put_bytes(b, 0, fx::bytes_of("CISO")); },
       "this is a compressed CISO disc image: the game needs the plain .iso of " + need},
      {"RVZ", nullptr, [](fx::Bytes& b) { fx::put_bytes(b, 0, fx::bytes_of(std::string_view("RVZ\x01", 4))); },
       "this is a compressed RVZ disc image: the game needs the plain .iso of " + need},
      {"WBFS", nullptr, [](fx::Bytes& b) { fx::put_bytes(b, 0, fx::bytes_of("WBFS")); },
       "this is a compressed WBFS disc image: the game needs the plain .iso of " + need},
      {"WIA", nullptr, [](fx::Bytes& b) { fx::put_bytes(b, 0, fx::bytes_of(std::string_view("WIA\x01", 4))); },
       "this is a compressed WIA disc image: the game needs the plain .iso of " + need},
      {"WIA 2 is no container", header([](fx::DiscHeader& h) {
         h.magic = {0, 0, 0, 0};
       }),
       [](fx::Bytes& b) { fx::put_bytes(b, 0, fx::bytes_of(std::string_view("WIA\x02", 4))); },
       "this file is not a Tarncast disc image: the game needs " + need},
      {"other game", header([](fx::DiscHeader& h) { h.game_code = "TQ E"; }), nullptr,
       "this is a different Tarncast game (id TQ?E01): the game needs " + need},
      {"control byte in id", nullptr,
       [](fx::Bytes& b) {
         b[1] = 0x07;
         b[5] = '\n';
       },
       "this is a different Tarncast game (id T?XE0?): the game needs " + need},
      {"other maker", header([](fx::DiscHeader& h) { h.maker = "8P"; }), nullptr,
       "this disc is not the original Brevosta release (maker 8P): the game needs " + need},
      {"maker not text", nullptr, [](fx::Bytes& b) { b[4] = 0xFF; },
       "this disc is not the original Brevosta release (maker \xEF\xBF\xBD"
       "1): the game needs " +
           need},
      {"disc 2", header([](fx::DiscHeader& h) { h.disc_number = 1; }), nullptr,
       "this is not disc 1: the game needs " + need},
      {"revision 1", header([](fx::DiscHeader& h) { h.revision = 1; }), nullptr,
       "this is Quorl NTSC 1.01 (revision 1): the game plays only revision 2, " + need},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::DiscBuilder b;
    b.file("PlCo.dat", "x");
    if (c.edit) c.edit(b);
    fx::Bytes image = b.build();
    if (c.damage) c.damage(image);
    auto path = dir.path / "disc.iso";
    quorl::test::write_file(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    EXPECT_EQ(tcm::check_disc_image(path.string()).value_or(""), c.reason);
  }
  EXPECT_EQ(tcm::check_disc_image((dir.path / "none.iso").string()),
            "the disc image could not be opened (entity not found)");
}

}  // namespace
