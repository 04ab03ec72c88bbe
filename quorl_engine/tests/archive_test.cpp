#include "quorl_engine/src/disc/archive.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/fixtures/archive_builder.hpp"

namespace {

namespace archive = quorl_engine::disc::archive;
namespace fx = quorl::fixtures;
using fx::Corruption;

// Three publics, two externs and two relocations: every corruption finds
// what it damages.
//   0x00 "name" text (5 bytes, padded)       0x08 record {ptr name, 7, ptr array}
//   0x14 pointer array [0x00, 0x08, null]    0x20 extern slots x3
struct Sample {
  fx::ArchiveBuilder b;
  std::uint32_t text, record, array, slots;
  Sample() {
    text = b.add_text("name");
    record = b.add_words({0, 7, 0});
    b.set_pointer(record, text);
    array = b.add_pointer_array(std::vector<std::uint32_t>{text, record});
    b.set_pointer(record + 8, array);
    slots = b.add_zeros(12);
    b.add_public("first", record);
    b.add_public("list", array);
    b.add_public("first", text);  // same name: the lookup gives the first
    b.add_extern("ext_a", {slots, slots + 8});
    b.add_extern("ext_b", {slots + 4});
  }
};

std::string parse_error(const fx::Bytes& bytes) {
  auto r = archive::parse(bytes);
  return r ? "parsed" : archive::debug_text(r.error());
}

TEST(Archive, ParsesTheSample) {
  Sample s;
  fx::Bytes bytes = s.b.build();
  auto r = archive::parse(bytes);
  ASSERT_TRUE(r) << archive::debug_text(r.error());
  const archive::Archive& a = r.value();
  EXPECT_EQ(a.file_size, bytes.size());
  EXPECT_EQ(a.data_size, s.b.data_size());
  EXPECT_EQ(a.data, s.b.data());
  EXPECT_EQ(a.relocs, (std::vector<std::uint32_t>{s.record, s.array, s.array + 4, s.record + 8}));
  EXPECT_TRUE(a.is_pointer(s.array + 4));
  EXPECT_FALSE(a.is_pointer(s.array + 8));  // the terminator
  ASSERT_EQ(a.publics.size(), 3u);
  EXPECT_EQ(a.publics[1].name, "list");
  ASSERT_EQ(a.externs.size(), 2u);
  EXPECT_EQ(a.externs[1].name, "ext_b");
  EXPECT_EQ(a.externs[1].offset, s.slots + 4);
  EXPECT_EQ(a.version, (std::array<std::uint8_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(a.find_public("first")->offset, s.record);
  EXPECT_EQ(a.find_public("First"), nullptr);  // names are exact
  auto missing = archive::require_public(a, "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(archive::debug_text(missing.error()), "NoSuchSymbol(\"gone\")");
  EXPECT_EQ(archive::require_public(a, "list").value(), s.array);
}

TEST(Archive, EveryCorruptionGivesItsError) {
  Sample s;
  fx::ArchiveLayout l = s.b.layout();
  ASSERT_EQ(l.data_size, 0x2Cu);
  ASSERT_EQ(l.file_size, 161u);
  // need = 32 + 0x2c + 4*4 + 8*(3 + 0xffffffff)
  const std::map<Corruption, std::string> expected{
      {Corruption::short_header, "Truncated { need: 32, have: 31 }"},
      {Corruption::file_size_swapped, "SizeMismatch { header: 2701131776, actual: 161 }"},
      {Corruption::tables_past_end, "Truncated { need: 34359738476, have: 161 }"},
      {Corruption::reloc_slot_past_end, "BadReloc { at: 41, value: 0 }"},
      {Corruption::reloc_target_past_end, "BadReloc { at: 8, value: 45 }"},
      {Corruption::public_name_past_end, "BadSymbol { index: 0 }"},
      {Corruption::extern_name_past_end, "BadSymbol { index: 1 }"},
      {Corruption::last_name_unterminated, "BadSymbol { index: 1 }"},
      {Corruption::third_public_and_extern_bad, "BadSymbol { index: 2 }"},
  };
  for (const auto& c : fx::all_corruptions) {
    SCOPED_TRACE(std::string(c.name));
    ASSERT_TRUE(expected.contains(c.kind)) << "no expected error for this corruption";
    fx::Bytes bytes = s.b.build(c.kind);
    fx::Bytes before = bytes;
    EXPECT_EQ(parse_error(bytes), expected.at(c.kind));
    EXPECT_EQ(bytes, before);
    // The in-place relocation refuses the same images without writing.
    EXPECT_EQ(archive::relocate_in_place(bytes, 0x80000000).error(), expected.at(c.kind));
    EXPECT_EQ(bytes, before);
  }
}

TEST(Archive, Boundaries) {
  EXPECT_EQ(parse_error(fx::ArchiveBuilder().build()), "parsed");  // 32 bytes, all counts 0

  fx::ArchiveBuilder at_end;
  std::uint32_t slot = at_end.add_zeros(8);
  at_end.set_pointer(slot, 8);  // exactly the end of the data block
  EXPECT_EQ(parse_error(at_end.build()), "parsed");

  fx::ArchiveBuilder empty_name;
  empty_name.add_public("", 0);
  auto r = archive::parse(empty_name.build());
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().publics.at(0).name, "");

  fx::ArchiveBuilder not_utf8;
  not_utf8.add_public("a\xff", 0);
  EXPECT_EQ(archive::parse(not_utf8.build()).value().publics.at(0).name, "a\xEF\xBF\xBD");
}

TEST(Archive, TimingsSurviveAFailedParse) {
  Sample s;
  ASSERT_TRUE(archive::parse(s.b.build()));
  archive::ParseTimings good = archive::last_parse_timings();
  EXPECT_GE(good.copy, 0);
  ASSERT_FALSE(archive::parse(s.b.build(Corruption::reloc_target_past_end)));
  archive::ParseTimings after = archive::last_parse_timings();
  EXPECT_EQ(after.copy, good.copy);
  EXPECT_EQ(after.relocs, good.relocs);
  EXPECT_EQ(after.symbols, good.symbols);
  EXPECT_EQ(after.set, good.set);
}

std::uint32_t data_word(const fx::Bytes& image, std::uint32_t at) { return fx::get_u32(image, 32 + at); }

TEST(Archive, RelocatesInPlaceAndResolvesExterns) {
  Sample s;
  fx::Bytes image = s.b.build();
  ASSERT_TRUE(archive::relocate_in_place(image, 0x80001000));
  EXPECT_EQ(data_word(image, s.record), 0x80001000 + s.text);
  EXPECT_EQ(data_word(image, s.record + 4), 7u);
  EXPECT_EQ(data_word(image, s.record + 8), 0x80001000 + s.array);
  EXPECT_EQ(data_word(image, s.array + 4), 0x80001000 + s.record);
  EXPECT_EQ(data_word(image, s.array + 8), 0u);

  EXPECT_EQ(archive::public_offset(image, "first"), s.record);
  EXPECT_EQ(archive::public_offset(image, "firs"), std::nullopt);
  EXPECT_EQ(archive::extern_name(image, 1), "ext_b");
  EXPECT_EQ(archive::extern_name(image, 2), std::nullopt);
  EXPECT_EQ(archive::extern_name(image, -1), std::nullopt);

  archive::locate_extern(image, "ext_a", 0x80123450);
  EXPECT_EQ(data_word(image, s.slots), 0x80123450u);
  EXPECT_EQ(data_word(image, s.slots + 8), 0x80123450u);
  EXPECT_EQ(data_word(image, s.slots + 4), fx::chain_end);  // ext_b's untouched

  // The loader's clearing pass: address 0 clears every slot of a chain.
  fx::Bytes fresh = s.b.build();
  archive::locate_extern(fresh, "ext_a", 0);
  EXPECT_EQ(data_word(fresh, s.slots), 0u);
  EXPECT_EQ(data_word(fresh, s.slots + 8), 0u);
}

TEST(Archive, ExternChainsThatEndAtOnceOrLoop) {
  fx::ArchiveBuilder b;
  std::uint32_t a = b.add_words({0xFFFFFFFF, 8, 4});  // slot 4 -> 8 -> 4 -> ...
  b.add_extern("none", std::span<const std::uint32_t>{});
  b.add_extern("loop", {a + 4});
  fx::Bytes image = b.build();
  fx::Bytes before = image;
  archive::locate_extern(image, "none", 0x1234);
  EXPECT_EQ(image, before);
  // With an address that is itself a slot offset the walk would never leave
  // the loop; it must still end.
  archive::locate_extern(image, "loop", 4);
  EXPECT_EQ(data_word(image, a + 4), 4u);
  EXPECT_EQ(data_word(image, a + 8), 4u);
  EXPECT_EQ(data_word(image, a), 0xFFFFFFFFu);
}

}  // namespace
