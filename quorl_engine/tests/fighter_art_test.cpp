// Fighter art from the character-select archive: the joint list's order and
// limits, the texture-animation curves, the image chosen at a joint and a
// frame, and the extraction from the disc with its log lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorl_engine/src/disc/fighter_art.hpp"
#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/imports.hpp"
#include "tests/fixtures/curve_writer.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/select_archive.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace art = quorl_engine::disc::fighter_art;
namespace fx = quorl::fixtures;
namespace imports = quorl_engine::imports;
using quorl_types::gen::_TKV_FObjDesc;
using quorl_types::gen::TKV_Joint;
using quorl_types::gen::TKV_MatAnimJoint;

std::uint16_t width(const art::Image& i) { return i.image != nullptr ? i.image->width : 0; }
std::uint32_t palette(const art::Image& i) { return i.palette != nullptr ? i.palette->n_entries : 0; }

// The table the extraction decoded, as the icon list saw it.
const quorl_types::gen::MnSelectChrDataTable* captured = nullptr;

// The select screen's icons as the test states them.
art::SelectIcons test_icons(const quorl_types::gen::MnSelectChrDataTable&) {
  art::SelectIcons s;
  s.icons = {{2, 0.0f, 1}, {9, 10.0f, 2}, {2, 20.0f, 1}, {20, 25.0f, 3}, {5, 9.5f, 99}};
  s.portrait_joint = 4;
  return s;
}

struct FighterArt : ::testing::Test {
  void SetUp() override { imports::select_icon_list.fn = &test_icons; }
  void TearDown() override { imports::select_icon_list.fn = nullptr; }
};

TEST_F(FighterArt, EntriesFromTheSelectArchive) {
  fx::SelectArchive a = fx::select_archive(fx::record_layouts());
  art::FighterArt got;
  std::string log = quorl::test::capture_stderr([&] { got = art::extract_from(a.file); });
  ASSERT_EQ(got.entries.size(), 4u);  // the second icon of kind 2 adds nothing
  struct Want {
    std::uint32_t kind;
    std::uint16_t icon, portrait;
    std::uint32_t palette;
  };
  const Want want[] = {{2, 16, 24, 256}, {9, 4, 28, 256}, {20, 4, 30, 256}, {5, 0, 24, 256}};
  for (std::size_t i = 0; i < 4; ++i) {
    const art::Entry& e = got.entries[i];
    EXPECT_EQ(e.kind, want[i].kind) << i;
    EXPECT_EQ(width(e.icon), want[i].icon) << i;
    EXPECT_EQ(width(e.portrait), want[i].portrait) << i;
    EXPECT_EQ(palette(e.portrait), want[i].palette) << i;
  }
  EXPECT_EQ(got.entries[3].icon.image, nullptr);  // joint 99 is not in the list
  EXPECT_NE(got.records, nullptr);
  EXPECT_TRUE(log.starts_with("fighter art: 4 fighters, 3 icons, 4 portraits from MnSlChr in ")) << log;
  EXPECT_TRUE(log.ends_with(" ms\n")) << log;
}

TEST_F(FighterArt, TheImageAtAJointAndAFrame) {
  fx::SelectArchive a = fx::select_archive(fx::record_layouts());
  art::FighterArt got;
  const art::JointEntry* list = nullptr;
  std::vector<art::JointEntry> joints;
  // The joint list of the decoded table, through the extraction's records.
  imports::select_icon_list.fn = [](const quorl_types::gen::MnSelectChrDataTable& t) {
    art::SelectIcons s;
    s.icons = {{0, 0.0f, 0}};
    captured = &t;
    return s;
  };
  quorl::test::capture_stderr([&] { got = art::extract_from(a.file); });
  ASSERT_NE(captured, nullptr);
  joints = art::joint_list(captured->models.menu.joint, captured->models.menu.matanim_joint);
  list = joints.data();
  ASSERT_EQ(joints.size(), 5u);
  EXPECT_EQ((std::vector<std::uint32_t>{joints[0].subtree, joints[1].subtree, joints[2].subtree, joints[3].subtree,
                                        joints[4].subtree}),
            (std::vector<std::uint32_t>{5, 1, 2, 1, 1}));
  EXPECT_EQ(list[2].joint->flags, 0x20u);
  EXPECT_EQ(list[3].joint, list[2].joint->child);
  EXPECT_NE(list[4].anim->matanim, nullptr);
  // The root's subtree holds every texture: the largest is the hidden
  // joint's 32x32, left out, so the portrait's frame image wins.
  struct Case {
    std::uint32_t joint;
    std::optional<float> frame;
    std::uint16_t width;
    std::uint32_t palette;
  };
  for (Case c : {Case{1, std::nullopt, 16, 0}, Case{2, std::nullopt, 4, 0}, Case{3, 0.0f, 4, 0},
                 Case{4, std::nullopt, 2, 0}, Case{4, 0.0f, 24, 256}, Case{4, 9.9f, 24, 256}, Case{4, 10.0f, 28, 256},
                 Case{4, 19.0f, 28, 256}, Case{4, 20.0f, 30, 256}, Case{4, 500.0f, 30, 256}, Case{4, -1.0f, 2, 0},
                 Case{0, 0.0f, 24, 256}, Case{0, 20.0f, 30, 256}, Case{5, 0.0f, 0, 0}}) {
    art::Image i = art::image_at(joints, c.joint, c.frame);
    EXPECT_EQ(width(i), c.width) << c.joint << " " << c.frame.value_or(-99);
    EXPECT_EQ(palette(i), c.palette) << c.joint << " " << c.frame.value_or(-99);
  }
  captured = nullptr;
}

TEST(FighterArtCurves, ValuesAtFrames) {
  using fx::CurveKey;
  auto eval = [](std::vector<CurveKey> keys, std::uint8_t format, float frame, float start = 0.0f) {
    fx::Bytes bytes = fx::write_curve(keys, format);
    _TKV_FObjDesc c{};
    c.ad = bytes.data();
    c.length = static_cast<std::uint32_t>(bytes.size());
    c.frac_value = format;
    c.startframe = start;
    return art::curve_value(c, frame);
  };
  const std::uint8_t u8 = fx::curve_format(4, 0);
  const std::uint8_t s16_half = fx::curve_format(1, 1);
  std::vector<CurveKey> steps = {
      {fx::kCurveConstant, 0, 0, 10}, {fx::kCurveConstant, 3, 0, 200}, {fx::kCurveConstant, 5}};
  EXPECT_EQ(eval(steps, u8, 0.0f), 0.0f);
  EXPECT_EQ(eval(steps, u8, 9.0f), 0.0f);
  EXPECT_EQ(eval(steps, u8, 10.0f), 3.0f);
  EXPECT_EQ(eval(steps, u8, 209.0f), 3.0f);  // a wait of two bytes
  EXPECT_EQ(eval(steps, u8, 210.0f), 5.0f);
  EXPECT_EQ(eval(steps, u8, -1.0f), std::nullopt);
  EXPECT_EQ(eval(steps, u8, 5.0f, 5.0f), 3.0f);  // the start frame moves the curve on
  std::vector<CurveKey> ramp = {{fx::kCurveConstant, 2, 0, 4}, {fx::kCurveLinear, -6}};
  EXPECT_EQ(eval(ramp, s16_half, 0.0f), 2.0f);
  EXPECT_EQ(eval(ramp, s16_half, 1.0f), 0.0f);
  EXPECT_EQ(eval(ramp, s16_half, 3.0f), -4.0f);
  EXPECT_EQ(eval(ramp, s16_half, 8.0f), -6.0f);
  std::vector<CurveKey> floats = {{fx::kCurveKey, 1.5}};
  EXPECT_EQ(eval(floats, 0, 7.0f), 1.5f);
  // A curve without data reaches nothing; a stream cut inside a key reads
  // zeros.
  _TKV_FObjDesc none{};
  EXPECT_EQ(art::curve_value(none, 0.0f), std::nullopt);
  const std::uint8_t cut[] = {0x01};  // one constant key whose value is missing
  _TKV_FObjDesc c{};
  c.ad = const_cast<std::uint8_t*>(cut);
  c.length = 1;
  c.frac_value = 0;
  EXPECT_EQ(art::curve_value(c, 0.0f), 0.0f);
}

TEST(FighterArtJoints, DepthAndCountLimits) {
  // A chain of 70 joints each the child of the last: 64 levels are taken.
  std::vector<TKV_Joint> chain(70);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].child = &chain[i + 1];
  std::vector<art::JointEntry> list = art::joint_list(chain.data(), nullptr);
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list[0].subtree, 64u);
  EXPECT_EQ(list[63].joint, &chain[63]);
  // 5000 siblings: 4096 are taken; a parallel tree that is shorter ends in
  // none.
  std::vector<TKV_Joint> row(5000);
  for (std::size_t i = 0; i + 1 < row.size(); ++i) row[i].next = &row[i + 1];
  TKV_MatAnimJoint first{};
  list = art::joint_list(row.data(), &first);
  EXPECT_EQ(list.size(), 4096u);
  EXPECT_EQ(list[0].anim, &first);
  EXPECT_EQ(list[1].anim, nullptr);
  // A sibling loop stops at the limit too.
  TKV_Joint loop{};
  loop.next = &loop;
  EXPECT_EQ(art::joint_list(&loop, nullptr).size(), 4096u);
}

struct FighterArtDisc : FighterArt {
  quorl::test::TempDir dir{"quorl-art"};
  void boot(const fx::DiscBuilder& b) {
    b.write(dir.path / "game.iso");
    auto disc = quorl_engine::disc::tcm::open((dir.path / "game.iso").string());
    ASSERT_TRUE(disc) << disc.error();
    auto host = quorl_engine::host::Host::boot(std::move(disc).value(), 1 << 20);
    ASSERT_TRUE(host) << host.error();
  }
};

TEST_F(FighterArtDisc, TheUsdFileComesFirstAndFailuresAreLogged) {
  fx::SelectArchive a = fx::select_archive(fx::record_layouts());
  fx::DiscBuilder both;
  both.file("MnSlChr.usd", a.file).file("MnSlChr.dat", fx::Bytes(80));
  boot(both);
  art::FighterArt got;
  std::string log = quorl::test::capture_stderr([&] { got = art::extract(); });
  EXPECT_EQ(got.entries.size(), 4u) << log;

  fx::DiscBuilder dat_only;
  dat_only.file("MnSlChr.dat", fx::Bytes(80));
  boot(dat_only);
  log = quorl::test::capture_stderr([&] { got = art::extract(); });
  EXPECT_EQ(log, "fighter art: MnSlChr has an inconsistent header\n");
  EXPECT_TRUE(got.entries.empty());

  fx::DiscBuilder none;
  none.file("Other.dat", fx::Bytes(80));
  boot(none);
  log = quorl::test::capture_stderr([&] { got = art::extract(); });
  EXPECT_EQ(log, "fighter art: no MnSlChr on the disc\n");

  // A publish hands the list to the presentation store.
  static std::size_t stored = 99;
  imports::store_fighter_art.fn = [](const art::FighterArt& list) { stored = list.entries.size(); };
  quorl::test::capture_stderr([] { art::publish(); });
  EXPECT_EQ(stored, 0u);
  imports::store_fighter_art.fn = nullptr;
}

TEST_F(FighterArt, BadFilesGiveAnEmptyList) {
  fx::ArchiveBuilder b;
  b.add_public("Other", b.add_zeros(64));
  fx::Bytes no_table = b.build();
  fx::Bytes bad_size = fx::select_archive(fx::record_layouts()).file;
  bad_size[3] ^= 1;
  struct Case {
    fx::Bytes file;
    const char* log;
  };
  for (const Case& c : {Case{fx::Bytes(63), "fighter art: MnSlChr has an inconsistent header\n"},
                        Case{bad_size, "fighter art: MnSlChr has an inconsistent header\n"},
                        Case{no_table, "fighter art: MnSlChr has no MnSelectChrDataTable\n"}}) {
    art::FighterArt got;
    EXPECT_EQ(quorl::test::capture_stderr([&] { got = art::extract_from(c.file); }), c.log);
    EXPECT_TRUE(got.entries.empty());
  }
}

}  // namespace
