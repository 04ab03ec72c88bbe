// `quorl dat-dump` over synthetic discs: the symbol listing, the joint tree,
// the usage text and the refusals with their exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/fixtures/archive_builder.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fx = quorl::fixtures;
using quorl::test::Args;
using quorl::test::Env;
using quorl::test::Outcome;
using quorl::test::TempDir;

constexpr std::string_view usage = "usage: quorl dat-dump [--iso DISC] FILE [JOINT_SYMBOL]\n";

struct Joint {
  std::uint32_t flags = 0;
  float r[3] = {0, 0, 0};
  float s[3] = {1, 1, 1};
  float t[3] = {0, 0, 0};
};

// Joints of 0x38 bytes; links are relocated pointers holding data offsets.
struct JointArchive {
  fx::ArchiveBuilder a;
  std::uint32_t joint(const Joint& j) {
    std::uint32_t at = a.add_zeros(0x38);
    fx::put_u32(a.data(), at + 0x04, j.flags);
    for (int i = 0; i < 3; ++i) {
      fx::put_f32(a.data(), at + 0x14 + 4 * i, j.r[i]);
      fx::put_f32(a.data(), at + 0x20 + 4 * i, j.s[i]);
      fx::put_f32(a.data(), at + 0x2C + 4 * i, j.t[i]);
    }
    return at;
  }
  void child(std::uint32_t parent, std::uint32_t c) { a.set_pointer(parent + 0x08, c); }
  void next(std::uint32_t j, std::uint32_t n) { a.set_pointer(j + 0x0C, n); }
  // A display-object list of `dobjs`, the first with a material of `tobjs`
  // textures.
  void dobjs(std::uint32_t j, int dobjs, int tobjs) {
    std::uint32_t prev = 0;
    for (int i = 0; i < dobjs; ++i) {
      std::uint32_t d = a.add_zeros(0x10);
      if (i == 0) {
        a.set_pointer(j + 0x10, d);
        std::uint32_t m = a.add_zeros(0x10);
        a.set_pointer(d + 0x08, m);
        std::uint32_t tprev = 0;
        for (int k = 0; k < tobjs; ++k) {
          std::uint32_t t = a.add_zeros(0x08);
          a.set_pointer(k == 0 ? m + 0x08 : tprev + 0x04, t);
          tprev = t;
        }
      } else {
        a.set_pointer(prev + 0x04, d);
      }
      prev = d;
    }
  }
};

fx::Bytes listing_archive() {
  fx::ArchiveBuilder a;
  std::uint32_t first = a.add_words({1, 2});
  std::uint32_t big = a.add_zeros(0x123456);
  a.add_public("zero_based", first);
  a.add_public("Later", big);
  a.add_public("zero_based", big);
  return a.build();
}

fx::Bytes tree_archive() {
  JointArchive j;
  j.a.add_words({0});  // nothing at offset 0
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::uint32_t root = j.joint({0, {0, 0, 0}, {1, 1, 1}, {1.5f, -2.25f, 1000.125f}});
  std::uint32_t kid = j.joint({0x1000, {nan, inf, -inf}, {2, 2, 2}, {0, 0, 0}});
  std::uint32_t hidden = j.joint({});  // below an instance joint
  std::uint32_t sibling = j.joint({0x4020, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}});
  std::uint32_t next = j.joint({8, {0.5f, 0, 0}, {1, 1, 1}, {0, 0, 0}});
  j.child(root, kid);
  j.child(kid, hidden);
  j.next(kid, sibling);
  j.next(root, next);
  j.dobjs(root, 2, 3);
  j.dobjs(sibling, 1, 1);  // not counted: the flags say +0x10 is no list
  j.dobjs(next, 70, 300);
  j.a.add_public("root", root);
  j.a.add_public("at_zero", 0);
  // 70 levels of children below "deep"; a sibling of each level from 64 on.
  std::uint32_t deep = j.joint({});
  std::uint32_t parent = deep;
  for (int level = 1; level < 70; ++level) {
    std::uint32_t c = j.joint({std::uint32_t(level)});
    j.child(parent, c);
    if (level >= 64) j.next(c, j.joint({0xFFFF}));
    parent = c;
  }
  j.a.add_public("deep", deep);
  // Siblings that link back to the first: printed once each.
  std::uint32_t l1 = j.joint({0xA});
  std::uint32_t l2 = j.joint({0xB});
  j.next(l1, l2);
  j.next(l2, l1);
  j.a.add_public("loop", l1);
  return j.a.build();
}

class DatDump : public testing::Test {
 protected:
  DatDump() {
    fx::ArchiveBuilder empty;
    empty.add_words({7});
    fx::DiscBuilder b;
    b.file("Sym.dat", listing_archive())
        .file("Tree.dat", tree_archive())
        .file("Empty.dat", empty.build())
        .file("Tiny.dat", fx::Bytes(12, 0));
    b.write(disc());
  }
  std::string disc() const { return (dir_.path / "game.iso").string(); }
  Outcome run(Args args, Env env = {}) {
    args.insert(args.begin(), "dat-dump");
    return quorl::test::run(QUORL_EXE, args, env, dir_.path);
  }
  void expect(const Outcome& o, int code, std::string_view out, std::string_view err) {
    EXPECT_EQ(o.exit_code, code);
    EXPECT_EQ(o.out, out);
    EXPECT_EQ(o.err, err);
  }
  TempDir dir_{"quorl-dat-dump"};
};

TEST_F(DatDump, ListsPublicSymbolsInTableOrder) {
  expect(run({"--iso", disc(), "Sym.dat"}), 0, "0x000000 zero_based\n0x000008 Later\n0x000008 zero_based\n", "");
  expect(run({"--iso", disc(), "Empty.dat"}), 0, "", "");
}

TEST_F(DatDump, CommandLines) {
  const std::string env_disc = "JX_ISO_VANILLA=" + disc();
  struct Case {
    Args args;
    Env env;
    int code;
    std::string out, err;
  } cases[] = {
      {{}, {}, 2, "", std::string(usage)},
      {{}, {env_disc}, 2, "", std::string(usage)},
      {{"--iso", disc()}, {}, 2, "", std::string(usage)},
      {{"Sym.dat"}, {}, 2, "", "dat-dump: no disc (--iso or JX_ISO_VANILLA)\n"},
      {{"Sym.dat", "--iso"}, {}, 2, "", "dat-dump: no disc (--iso or JX_ISO_VANILLA)\n"},
      {{"Empty.dat", "--iso"}, {env_disc}, 0, "", ""},
      {{"--iso=" + disc(), "Empty.dat"}, {env_disc}, 0, "", ""},
      {{disc(), "--iso", disc(), "Empty.dat"}, {}, 0, "", ""},
      {{"--iso", disc(), "-x"}, {}, 1, "", "dat-dump: -x: not on the disc\n"},
      {{"--iso", "missing.iso", "Sym.dat"}, {}, 1, "", "dat-dump: missing.iso: No such file or directory\n"},
      {{"--iso", disc(), "Nope.dat"}, {}, 1, "", "dat-dump: Nope.dat: not on the disc\n"},
      {{"--iso", disc(), "Tiny.dat"}, {}, 1, "", "dat-dump: Tiny.dat: Truncated { need: 32, have: 12 }\n"},
      {{"--iso", disc(), "Tree.dat", "ROOT"}, {}, 1, "", "dat-dump: no symbol ROOT\n"},
      {{"--iso", disc(), "Tree.dat", "at_zero"}, {}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    expect(run(c.args, c.env), c.code, c.out, c.err);
  }
}

TEST_F(DatDump, PrintsTheJointTree) {
  expect(
      run({"--iso", disc(), "Tree.dat", "root"}), 0,
      "  0 flags 0x00000000 T    1.500   -2.250 1000.125 S  1.000  1.000  1.000 R  0.000  0.000  0.000 dobj 2 tobj 3\n"
      "  1   flags 0x00001000 T    0.000    0.000    0.000 S  2.000  2.000  2.000 R    NaN    inf   -inf dobj 0 tobj "
      "0\n"
      "  2   flags 0x00004020 T    0.000    0.000    0.000 S  1.000  1.000  1.000 R  0.000  0.000  0.000 dobj 0 tobj "
      "0\n"
      "  3 flags 0x00000008 T    0.000    0.000    0.000 S  1.000  1.000  1.000 R  0.500  0.000  0.000 dobj 64 tobj "
      "256\n",
      "");
  expect(
      run({"--iso", disc(), "Tree.dat", "loop"}), 0,
      "  0 flags 0x0000000a T    0.000    0.000    0.000 S  1.000  1.000  1.000 R  0.000  0.000  0.000 dobj 0 tobj 0\n"
      "  1 flags 0x0000000b T    0.000    0.000    0.000 S  1.000  1.000  1.000 R  0.000  0.000  0.000 dobj 0 tobj 0\n",
      "");
}

TEST_F(DatDump, JointsBelowDepth64AreNotPrinted) {
  Outcome o = run({"--iso", disc(), "Tree.dat", "deep"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = o.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(o.out.substr(at, nl - at));
  }
  // Levels 0-64 and the sibling at level 64.
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[64].substr(0, 4 + 128 + 16), " 64 " + std::string(128, ' ') + "flags 0x00000040");
  EXPECT_EQ(lines[65].substr(0, 4 + 128 + 16), " 65 " + std::string(128, ' ') + "flags 0x0000ffff");
}

}  // namespace
