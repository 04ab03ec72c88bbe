#include "quorl/src/hash_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.hpp"

namespace {

namespace ht = quorl::hash_table;
namespace fs = std::filesystem;

constexpr std::string_view kHeader = "frame,hash,seed,items,itemsum,s0,s1,s2,s3,s4,s5,s6,s7,s8,s9,s10,s11\n";

using quorl::test::read_file;
using quorl::test::TempDir;
using quorl::test::write_file;

// Writes `content` to the file `name` in `dir` and returns its path.
std::string file(const TempDir& dir, std::string_view name, std::string_view content) {
  std::string p = (dir.path / name).string();
  write_file(p, content);
  return p;
}

// The hash rule written out with 64-bit arithmetic, truncating by hand.
std::uint32_t reference_hash(std::uint32_t seed, const std::array<std::uint32_t, 12>& slots, std::uint32_t items,
                             std::uint32_t itemsum) {
  const std::uint64_t p = 16777619, mask = 0xFFFFFFFF;
  auto mix = [&](std::uint64_t h) { return h ^ (h >> 15); };
  std::uint64_t h = mix(((seed ^ 0x567DBDE6ull) * p) & mask);
  for (std::uint32_t v : slots) {
    if (v != 0) h = mix(((h ^ v) * p) & mask);
  }
  h = ((h ^ 0x4954434Eull) * p) & mask;
  h = ((mix(h) ^ items) * p) & mask;
  h = ((mix(h) ^ itemsum) * p) & mask;
  return static_cast<std::uint32_t>(mix(h));
}

std::array<ht::Slot, 12> slots_of(const std::array<std::uint32_t, 12>& v) {
  std::array<ht::Slot, 12> out{};
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = {v[i] != 0 ? 1u : 0u, v[i]};
  return out;
}

TEST(HashTable, RecomputeHashFollowsTheRule) {
  struct Case {
    std::uint32_t seed;
    std::array<std::uint32_t, 12> slots;
    std::uint32_t items, itemsum;
    std::uint32_t expect;  // worked out by hand from the rule
  };
  const Case cases[] = {
      {0, {}, 0, 0, 0xDB9EBD26},
      {0x12345678, {1, 0, 0xDEADBEEF}, 3, 0xABCDEF01, 0x563B25E7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ht::recompute_hash(c.seed, slots_of(c.slots), c.items, c.itemsum), c.expect);
  }
  const std::array<std::uint32_t, 12> many = {0xFFFFFFFF, 2, 0, 4, 5, 6, 7, 8, 9, 10, 0, 0x80000000};
  for (std::uint32_t seed : {0u, 1u, 0x0BAD5EEDu, 0xFFFFFFFFu}) {
    EXPECT_EQ(ht::recompute_hash(seed, slots_of(many), 17, 0xFFFFFFFE), reference_hash(seed, many, 17, 0xFFFFFFFE));
  }
}

TEST(HashTable, AbsentSlotIsSkippedNotHashedAsZero) {
  std::array<ht::Slot, 12> absent{}, zero_present{};
  zero_present[3] = {1, 0};
  EXPECT_NE(ht::recompute_hash(5, absent, 0, 0), ht::recompute_hash(5, zero_present, 0, 0));
}

TEST(HashTable, FormatRow) {
  ht::HashWords w = {0xABCDEF01, 0x12, 7, 0xFFFFFFFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xDEADBEEF};
  EXPECT_EQ(ht::format_row(4294967296ull, w),
            "4294967296,ABCDEF01,00000012,7,FFFFFFFF,00000001,00000002,00000003,00000004,00000005,00000006,"
            "00000007,00000008,00000009,0000000A,0000000B,DEADBEEF\n");
  EXPECT_EQ(ht::header, kHeader);
  EXPECT_EQ(ht::header.size(), 68u);
}

TEST(HashTable, ParseHexWord) {
  struct Case {
    std::string_view field;
    std::optional<std::uint32_t> value;
    std::string_view error;
  };
  const Case cases[] = {
      {"00abcdef", 0x00ABCDEF, ""},
      {"  FF \t", 0xFF, ""},
      {"+10", 0x10, ""},
      {"000000001", 1, ""},
      {"FFFFFFFF", 0xFFFFFFFF, ""},
      {"100000000", std::nullopt, "f.csv: 100000000: number too large to fit in target type"},
      {"  ", std::nullopt, "f.csv: : cannot parse integer from empty string"},
      {"+", std::nullopt, "f.csv: +: invalid digit found in string"},
      {"-1", std::nullopt, "f.csv: -1: invalid digit found in string"},
      {" 0x10 ", std::nullopt, "f.csv: 0x10: invalid digit found in string"},
  };
  for (const Case& c : cases) {
    auto r = ht::parse_hex_word("f.csv", c.field);
    if (c.value) {
      ASSERT_TRUE(r) << c.field << ": " << r.error();
      EXPECT_EQ(*r, *c.value) << c.field;
    } else {
      ASSERT_FALSE(r) << c.field;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

constexpr std::string_view kRow5 =
    "5,00000000,0000002A,2,000000FF,00000001,00000000,00000003,00000000,00000000,"
    "00000000,00000000,00000000,00000000,00000000,00000000,0000000C\n";

TEST(HashTable, ReadWordsAcceptsAndRejects) {
  TempDir dir("quorl-hashtable");
  struct Case {
    std::string_view name;
    std::string content;
    std::string error;  // empty: the read succeeds with one row like kRow5
  };
  const std::string row(kRow5);
  const std::string bad_items = "5,0,2A, 2,FF,1,0,3,0,0,0,0,0,0,0,0,C";
  const std::string sixteen = "5,0,2A,2,FF,1,0,3,0,0,0,0,0,0,0,0";
  const std::string eighteen = "5,0,2A,2,FF,1,0,3,0,0,0,0,0,0,0,0,C,0";
  const Case cases[] = {
      {"plain", std::string(kHeader) + row, ""},
      {"wide header, crlf", "frame,hash,seed,items,itemsum,s0,extra\r\n" + row, ""},
      {"crlf rows and blank lines", std::string(kHeader) + "\r\n   \n" + row.substr(0, row.size() - 1) + "\r\n\n", ""},
      {"no final newline", std::string(kHeader) + row.substr(0, row.size() - 1), ""},
      {"garbage hash, spaced hex, lower case", std::string(kHeader) + "5,zz, 0000002a ,2,ff,1,0,3,0,0,0,0,0,0,0,0,c\n",
       ""},
      {"plus signs", std::string(kHeader) + "+5,0,2A,+2,FF,1,0,3,0,0,0,0,0,0,0,0,C\n", ""},
      {"empty", "", "{}: not an NHV1 CSV"},
      {"short header", "frame,hash,seed,items,itemsum,s\n" + row, "{}: not an NHV1 CSV"},
      {"sixteen fields", std::string(kHeader) + sixteen + "\n", "{}: bad row " + sixteen},
      {"eighteen fields", std::string(kHeader) + row + eighteen + "\r\n", "{}: bad row " + eighteen},
      {"space in decimal field", std::string(kHeader) + bad_items + "\n", "{}: invalid digit found in string"},
      {"negative frame", std::string(kHeader) + "-5,0,2A,2,FF,1,0,3,0,0,0,0,0,0,0,0,C\n",
       "{}: invalid digit found in string"},
      {"frame too large", std::string(kHeader) + "4294967296,0,2A,2,FF,1,0,3,0,0,0,0,0,0,0,0,C\n",
       "{}: number too large to fit in target type"},
      {"bad slot after good rows", std::string(kHeader) + row + "6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,xy\n",
       "{}: xy: invalid digit found in string"},
      {"not utf-8", std::string(kHeader) + "\xff\n", "{}: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    std::string path = file(dir, "t.csv", c.content);
    auto r = ht::read_words(path);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      ASSERT_EQ(r->size(), 1u) << c.name;
      const ht::HashRow& got = r->front();
      EXPECT_EQ(got.frame, 5u) << c.name;
      EXPECT_EQ(got.seed, 0x2Au) << c.name;
      EXPECT_EQ(got.items, 2u) << c.name;
      EXPECT_EQ(got.itemsum, 0xFFu) << c.name;
      EXPECT_EQ(got.slots[0].present, 1u) << c.name;
      EXPECT_EQ(got.slots[1].present, 0u) << c.name;  // a recorded 0 reads as absent
      EXPECT_EQ(got.slots[2].value, 3u) << c.name;
      EXPECT_EQ(got.slots[11].value, 0xCu) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      std::string want = c.error;
      want.replace(want.find("{}"), 2, path);
      EXPECT_EQ(r.error(), want) << c.name;
    }
  }
}

TEST(HashTable, ReadWordsMissingFile) {
  TempDir dir("quorl-hashtable");
  std::string missing = (dir.path / "missing.csv").string();
  auto r = ht::read_words(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), missing + ": No such file or directory");
}

std::vector<ht::HashRow> sample_rows(std::size_t n) {
  std::vector<ht::HashRow> rows;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::array<std::uint32_t, 12> s{};
    for (std::uint32_t k = 0; k < 12; ++k) s[k] = (k + i) % 3 == 0 ? 0 : 0x1000u * k + i;
    rows.push_back({slots_of(s), i * 2, 0xABC00000u + i, i, 0xFEDCBA98u - i});
  }
  return rows;
}

// Writes through a file and returns what landed in it.
std::string write_to_file(const TempDir& dir, const std::vector<ht::HashRow>& rows, std::optional<std::uint32_t> limit,
                          std::uint64_t expect_count) {
  std::string path = (dir.path / "out.csv").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  auto r = ht::write_recomputed(rows, limit, f);
  std::fclose(f);
  EXPECT_TRUE(r) << r.error();
  if (r) {
    EXPECT_EQ(*r, expect_count);
  }
  return read_file(path);
}

TEST(HashTable, WriteRecomputedLimits) {
  TempDir dir("quorl-hashtable");
  auto rows = sample_rows(3);
  EXPECT_EQ(write_to_file(dir, rows, 0u, 0), kHeader);
  std::string all = write_to_file(dir, rows, std::nullopt, 3);
  EXPECT_EQ(write_to_file(dir, rows, 5u, 3), all);
  std::string two = write_to_file(dir, rows, 2u, 2);
  EXPECT_EQ(all.substr(0, two.size()), two);
  EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 3);
}

TEST(HashTable, WriteRecomputedRowContent) {
  TempDir dir("quorl-hashtable");
  std::vector<ht::HashRow> rows = {ht::HashRow{}};
  rows[0].frame = 9;
  rows[0].seed = 0xabcdef;
  rows[0].slots[0] = {1, 0xdeadbeef};
  rows[0].slots[5] = {0, 77};  // absent: written as zero, not hashed
  std::string out = write_to_file(dir, rows, std::nullopt, 1);
  std::array<std::uint32_t, 12> s{0xDEADBEEF};
  ht::HashWords w{reference_hash(0xABCDEF, s, 0, 0), 0xABCDEF, 0, 0, 0xDEADBEEF};
  EXPECT_EQ(out, std::string(kHeader) + ht::format_row(9, w));
  EXPECT_EQ(out.substr(kHeader.size()).find_first_of("abcdef"), std::string::npos);  // upper case only
}

TEST(HashTable, RoundTripIsByteExact) {
  TempDir dir("quorl-hashtable");
  // A table as the golden run writes it: hashes by the rule, no zero words.
  std::string table(kHeader);
  for (std::uint32_t f = 0; f < 1500; ++f) {  // several 8 KiB buffers' worth
    std::array<std::uint32_t, 12> s;
    for (std::uint32_t k = 0; k < 12; ++k) s[k] = f * 12 + k + 1;
    ht::HashWords w{reference_hash(f * 7, s, f % 4, f * 3), f * 7, f % 4, f * 3};
    std::copy(s.begin(), s.end(), w.begin() + 4);
    table += ht::format_row(f, w);
  }
  auto rows = ht::read_words(file(dir, "in.csv", table));
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(write_to_file(dir, *rows, std::nullopt, 1500), table);
}

TEST(HashTable, WriteErrorIsReported) {
  std::FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);
  auto r = ht::write_recomputed(sample_rows(2), std::nullopt, f);
  std::fclose(f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No space left on device");
}

}  // namespace
