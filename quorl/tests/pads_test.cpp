#include "quorl/src/pads.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

namespace pads = quorl::pads;
using pads::ActionRecord;
using pads::PadEntry;
using pads::Row;
using pads::SeqRecord;

std::vector<Row> table(std::string_view text) { return pads::read_pad_table(text, 0); }

TEST(PadTable, RowsCommentsAndNestedBraces) {
  EXPECT_EQ(table("{ {10, 'A', 0, 0}, {5, B, 127, -128} }"),
            (std::vector<Row>{{"10", "'A'", "0", "0"}, {"5", "B", "127", "-128"}}));
  EXPECT_EQ(table("local seq = {\n  {1, A, 0, 0},\n  -- {2, B, 0, 0},\n  {3, X, 0, 0}, -- three\n}"),
            (std::vector<Row>{{"1", "A", "0", "0"}, {"3", "X", "0", "0"}}));
  EXPECT_EQ(table("{ {4, A, {1,2}, 0} }"), (std::vector<Row>{{"4", "A", "", "0"}}));
  EXPECT_EQ(table("{ {1, A,} }"), (std::vector<Row>{{"1", "A", ""}}));  // the empty last piece is kept
  EXPECT_EQ(table("{ }"), std::vector<Row>{});
  EXPECT_EQ(table("no table"), std::vector<Row>{});
  EXPECT_EQ(table("{ {1, A, 0, 0}, {2, B"), (std::vector<Row>{{"1", "A", "0", "0"}}));  // unclosed
  EXPECT_EQ(table("{ {1} } { {2} }"), (std::vector<Row>{{"1"}}));                       // ends at its brace
  // The start offset is the marker's position.
  std::string text = "{ {9} }\nlocal seq = { {7} }";
  EXPECT_EQ(pads::read_pad_table(text, text.find("local seq")), (std::vector<Row>{{"7"}}));
}

TEST(PadTable, ButtonLetters) {
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"0", 0u},          {"A", 0x100u},        {"B", 0x200u},        {"X", 0x400u},
      {"Y", 0x800u},      {"Z", 0x10u},         {"R", 0x20u},         {"L", 0x40u},
      {"'A'", 0x100u},    {" 'Z' ", 0x10u},     {"AB", std::nullopt}, {"a", std::nullopt},
      {"", std::nullopt}, {"''", std::nullopt}, {"S", std::nullopt},
  };
  for (const auto& [field, mask] : cases) EXPECT_EQ(pads::pad_button_mask(field), mask) << field;
}

TEST(PadTable, SequenceRows) {
  auto rows = pads::pad_seq_table(table("{ {10, 'A', 0, 0}, {5, B, 127, -128} }"));
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, (std::vector<SeqRecord>{{10, 0x100, 0, 0}, {5, 0x200, 127, -128}}));
  struct Case {
    Row row;
    std::optional<SeqRecord> record;
    std::string error;
  };
  const Case cases[] = {
      {{"+7", "L", "200", "-1"}, SeqRecord{7, 0x40, -56, -1}, ""},
      {{"1", "AB", "0", "0"}, std::nullopt, "button"},
      {{"- 1", "A", "0", "0"}, std::nullopt, "seq: bad number \"- 1\""},
      {{"", "A", "0", "0"}, std::nullopt, "seq: bad number \"\""},
      {{"1", "A", "0x10", "0"}, std::nullopt, "seq: bad number \"0x10\""},
      {{"9223372036854775808", "A", "0", "0"}, std::nullopt, "seq: bad number \"9223372036854775808\""},
      {{"-9223372036854775808", "A", "0", "0"}, SeqRecord{INT64_MIN, 0x100, 0, 0}, ""},
      {{"1", "A", "0"}, std::nullopt, "seq: a row needs 4 fields, has 3"},
  };
  for (const Case& c : cases) {
    auto r = pads::pad_seq_row(c.row, "seq");
    if (c.record) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, *c.record);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  auto bad = pads::pad_seq_table(table("{ {1, A, 0, 0}, {x, A, 0, 0}, {1, QQ, 0, 0} }"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "seq: bad number \"x\"");
}

TEST(PadTable, ActionRows) {
  auto rows = pads::pad_action_table(table("{ {A, 10, -10, 2, 6}, {'0', 0, 0, 1, 1} }"));
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, (std::vector<ActionRecord>{{2, 0x100, 10, -10, 6}, {1, 0, 0, 0, 1}}));
  auto few = pads::pad_action_row({"A", "0", "0", "1"}, "ACTIONS");
  ASSERT_FALSE(few);
  EXPECT_EQ(few.error(), "ACTIONS: a row needs 5 fields, has 4");
  auto bad = pads::pad_action_row({"A", "0", "0", "1", "z"}, "ACTIONS");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "ACTIONS: bad number \"z\"");
}

TEST(PadEntries, SequenceCyclesByDuration) {
  const std::vector<SeqRecord> rows = {{10, 0x100, 1, 2}, {5, 0x200, -3, 4}};
  auto e = pads::seq_entries(rows, 30);
  ASSERT_TRUE(e);
  ASSERT_EQ(e->size(), 30u);
  const PadEntry a{0x100, 1, 2}, b{0x200, -3, 4};
  for (std::uint64_t k = 1; k <= 30; ++k) {
    EXPECT_EQ((*e)[k - 1], k % 15 < 10 ? a : b) << k;
  }
  EXPECT_EQ((*e)[8], a);   // k = 9
  EXPECT_EQ((*e)[9], b);   // k = 10
  EXPECT_EQ((*e)[13], b);  // k = 14
  EXPECT_EQ((*e)[14], a);  // k = 15
  EXPECT_FALSE(pads::seq_entries({{0, 0, 0, 0}}, 3));
  EXPECT_FALSE(pads::seq_entries({}, 3));
}

// The generator by its definition, step by step.
TEST(PadEntries, ActionPicksFollowTheSeededGenerator) {
  EXPECT_EQ(pads::next_seed(1), 48271);
  EXPECT_EQ(pads::next_seed(48271), 182605794);
  EXPECT_EQ(pads::next_seed(2147483646), 2147483647 - 48271);
  const std::vector<ActionRecord> rows = {{1, 0x100, 0, 0, 3}, {2, 0x200, 50, -50, 2}, {1, 0x400, -1, 1, 5}};
  auto e = pads::action_entries(rows, 7, 40);
  ASSERT_TRUE(e);
  ASSERT_EQ(e->size(), 40u);
  std::int64_t s = 7, hold = 0;
  PadEntry cur;
  for (std::size_t f = 0; f < 40; ++f) {
    if (hold < 1) {
      s = s * 48271 % 2147483647;
      const ActionRecord& r = rows[(s / 64) % 3];
      s = s * 48271 % 2147483647;
      hold = r.min_frames + (s / 64) % (r.max_frames - r.min_frames + 1);
      cur = {static_cast<std::uint16_t>(r.buttons), r.stick_x, r.stick_y};
    }
    EXPECT_EQ((*e)[f], cur) << f;
    --hold;
  }
  // Two seeds, two different streams.
  EXPECT_NE(*pads::action_entries(rows, 8, 40), *e);
  EXPECT_FALSE(pads::action_entries({{3, 0, 0, 0, 2}}, 1, 4));  // maximum below minimum
  EXPECT_FALSE(pads::action_entries({}, 1, 4));
}

TEST(PadScripts, VersusTables) {
  auto seq = pads::versus_pad_tables("local FRAMES = 6\nlocal seq = {\n {2, A, 0, 0},\n {1, B, 5, 5},\n}\n", "p.lua");
  ASSERT_TRUE(seq) << seq.error();
  EXPECT_EQ(seq->port1.size(), 6u);
  EXPECT_TRUE(seq->port2.empty());
  EXPECT_EQ(seq->port1[1], (PadEntry{0x200, 5, 5}));  // k = 2: position 2

  const std::string actions =
      "local FRAMES = 12\nlocal ACTIONS = {new_player(0),\n {A, 0, 0, 1, 2},\n {B, 9, 9, 2, 3},\n}\n"
      "local p1, p2 = new_player(11), new_player(23)\n";
  auto act = pads::versus_pad_tables(actions, "a.lua");
  ASSERT_TRUE(act) << act.error();
  const std::vector<ActionRecord> rows = {{1, 0x100, 0, 0, 2}, {2, 0x200, 9, 9, 3}};
  EXPECT_EQ(act->port1, *pads::action_entries(rows, 11, 12));
  EXPECT_EQ(act->port2, *pads::action_entries(rows, 23, 12));

  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"local seq = { {1, A, 0, 0} }", "x.lua: no FRAMES"},
      {"local FRAMES = -3\nlocal seq = { {1, A, 0, 0} }", "x.lua: no FRAMES"},
      {"local FRAMES = 3\n", "x.lua: not a pad shape the engine reads"},
      {"local FRAMES = 3\nlocal ACTIONS = {new_player(0), {A, 0, 0, 1, 2} }\n", "x.lua: no seeds"},
      {"local FRAMES = 3\nlocal seq = { {1, AA, 0, 0} }", "button"},
  };
  for (const Case& c : cases) {
    auto r = pads::versus_pad_tables(c.text, "x.lua");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(PadScripts, OnePlayerCoverageScripts) {
  const std::string good = "-- coverage absolute-frame rand pad\nlocal FRAMES = 600 \nlocal p1 = new_player( 42 )\n";
  EXPECT_EQ(pads::parse_coverage_1p_pad(good), (pads::OnePlayerPad{600, 42}));
  EXPECT_EQ(pads::parse_coverage_1p_pad("local FRAMES = 600\nlocal p1 = new_player(42)\n"), std::nullopt);
  EXPECT_EQ(pads::parse_coverage_1p_pad("-- coverage absolute-frame rand pad\nlocal p1 = new_player(42)"),
            std::nullopt);
  EXPECT_EQ(
      pads::parse_coverage_1p_pad("-- coverage absolute-frame rand pad\nlocal FRAMES = 6\nlocal p1 = new_player(x)"),
      std::nullopt);
  quorl::test::TempDir dir{"quorl-pads"};
  quorl::test::write_file(dir.path / "p.lua", good);
  EXPECT_EQ(pads::read_coverage_1p_pad((dir.path / "p.lua").string()), (pads::OnePlayerPad{600, 42}));
  EXPECT_EQ(pads::read_coverage_1p_pad((dir.path / "missing.lua").string()), std::nullopt);
}

}  // namespace
