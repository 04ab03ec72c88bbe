#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_core/src/decode/records.hpp"

namespace {

using namespace quorl::tcdecode;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// A small record of two pointers and a word, hand-described as the
// generator would describe it.
struct Node {
  Node* a;
  Node* b;
  std::uint32_t value;
};
int node_fills = 0;

}  // namespace

template <>
struct quorl::tcdecode::Record<Node> {
  static constexpr std::string_view name = "quorl_types::gen::Node";
  static constexpr std::uint32_t console_size = 12;
  static void decode(Decoder& d, std::uint32_t a, Node& out) {
    ++node_fills;
    out.a = record_ref_at<Node>(d, a);
    out.b = record_ref_at<Node>(d, a + 4);
    out.value = d.read_u32(a + 8);
  }
};

namespace {

TEST(DecodeReaders, ReadsBigEndianAndReportsReadsPastTheEnd) {
  Bytes img{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
  Decoder d(img, {});
  EXPECT_EQ(d.read_u8(0), 0x12);
  EXPECT_EQ(d.read_u16(1), 0x3456);
  EXPECT_EQ(d.read_u32(4), 0x9abcdef0u);
  EXPECT_EQ(d.read_u64(0), 0x123456789abcdef0ull);
  EXPECT_TRUE(d.issues().empty());
  EXPECT_EQ(d.read_u32(5), 0u);  // len - 3
  EXPECT_EQ(d.read_u8(8), 0);
  EXPECT_EQ(d.read_u64(1), 0u);
  EXPECT_EQ(d.read_u16(0xFFFFFFFF), 0);  // no wrap in the bounds test
  ASSERT_EQ(d.issues().size(), 4u);
  EXPECT_EQ(d.issues()[0], "read of 4 bytes at 0x5 past the data block (in (root) @ 0x0)");
  EXPECT_EQ(d.issues()[1], "read of 1 bytes at 0x8 past the data block (in (root) @ 0x0)");
  EXPECT_EQ(d.issues()[2], "read of 8 bytes at 0x1 past the data block (in (root) @ 0x0)");
  EXPECT_EQ(d.issues()[3], "read of 2 bytes at 0xffffffff past the data block (in (root) @ 0x0)");
}

TEST(DecodeReaders, PointerRules) {
  Bytes img(32, 0);
  put32(img, 0, 0);     // relocated zero: valid pointer to 0
  put32(img, 4, 32);    // relocated, target == len
  put32(img, 8, 0x10);  // not relocated, non-zero
  put32(img, 12, 0);    // not relocated, zero: silent null
  put32(img, 16, 0x1c);
  std::vector<std::uint32_t> relocs{0, 4, 16};
  Decoder d(img, relocs);
  d.set_current("quorl_types::gen::TKV_Joint", 0x1f0);
  EXPECT_TRUE(d.read_ptr(0).valid);
  EXPECT_FALSE(d.read_ptr(4).valid);
  EXPECT_FALSE(d.read_ptr(8).valid);
  EXPECT_FALSE(d.read_ptr(12).valid);
  PtrRead ok = d.read_ptr(16);
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(ok.word, 0x1cu);
  ASSERT_EQ(d.issues().size(), 2u);
  EXPECT_EQ(d.issues()[0], "pointer at 0x4 targets 0x20, past the data block (in TKV_Joint @ 0x1f0)");
  EXPECT_EQ(d.issues()[1], "non-zero word 0x10 at 0x8 is not relocated; read as null (in TKV_Joint @ 0x1f0)");
}

TEST(DecodeReaders, KeepsAtMost256IssuesAndCountsTheRest) {
  Bytes img(4, 0);
  Decoder d(img, {});
  for (int i = 0; i < 300; ++i) (void)d.read_u32(100);
  EXPECT_EQ(d.issues().size(), 256u);
  EXPECT_EQ(d.dropped_issues(), 44u);
  Finished f = finish(std::move(d));
  ASSERT_EQ(f.issues.size(), 257u);
  EXPECT_EQ(f.issues.back(), "... and 44 more issues (not kept)");
}

TEST(DecodeCache, SameAddressAndTypeIsOneRecordFilledOnce) {
  // Two nodes pointing at each other, the first also at itself.
  Bytes img(24, 0);
  put32(img, 0, 0);
  put32(img, 4, 12);
  put32(img, 8, 7);
  put32(img, 12, 0);
  put32(img, 20, 9);
  std::vector<std::uint32_t> relocs{0, 4, 12};
  Decoder d(img, relocs);
  node_fills = 0;
  Node* root = cached_record<Node>(d, 0);
  EXPECT_EQ(root, cached_record<Node>(d, 0));
  EXPECT_EQ(root->value, 0u);  // zero until the fills run
  EXPECT_EQ(d.registry().size(), 1u);
  EXPECT_EQ(d.pending(), 1u);
  d.run_pending();
  EXPECT_EQ(node_fills, 2);
  EXPECT_EQ(root->a, root);
  ASSERT_NE(root->b, nullptr);
  EXPECT_EQ(root->b->a, root);
  EXPECT_EQ(root->b->b, nullptr);
  EXPECT_EQ(root->value, 7u);
  EXPECT_EQ(root->b->value, 9u);
  EXPECT_EQ(d.registry().objects()[0].type_name, "quorl_types::gen::Node");
  EXPECT_EQ(d.registry().objects()[0].bytes, sizeof(Node));
  EXPECT_TRUE(d.issues().empty());
}

TEST(DecodeCache, RegistryOrderAndDepthFirstFillOrder) {
  // R at 0 points at X (24) and Y (36); both point nowhere.
  Bytes img(48, 0);
  put32(img, 0, 24);
  put32(img, 4, 36);
  std::vector<std::uint32_t> relocs{0, 4};
  Decoder d(img, relocs);
  Node* r = cached_record<Node>(d, 0);
  d.run_pending();
  const auto& objs = d.registry().objects();
  ASSERT_EQ(objs.size(), 3u);
  EXPECT_EQ(objs[0].ptr, r);
  EXPECT_EQ(objs[1].ptr, r->a);
  EXPECT_EQ(objs[2].ptr, r->b);
  // The last fill run is X's (Y's was queued later, so ran first).
  EXPECT_EQ(d.current_offset(), 24u);
}

TEST(DecodeCache, TwoTypesAtOneAddressAreTwoBlocks) {
  Bytes img(16, 0);
  Decoder d(img, {});
  void* node = cached_record<Node>(d, 0);
  void* text = text_at(d, 0);
  EXPECT_NE(node, text);
  EXPECT_EQ(d.registry().size(), 2u);
}

TEST(DecodeText, CopiesOnceOrPointsInPlace) {
  Bytes img{'a', 'b', 'c', 0, 'x', 'y'};
  Decoder d(img, {});
  std::uint8_t* t = text_at(d, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(t), "abc");
  EXPECT_EQ(text_at(d, 0), t);
  EXPECT_EQ(d.registry().objects()[0].type_name, "u8");
  EXPECT_EQ(d.registry().objects()[0].count, 4u);
  EXPECT_EQ(d.registry().objects()[0].bytes, 4u);
  std::uint8_t* open = text_at(d, 4);
  EXPECT_STREQ(reinterpret_cast<char*>(open), "xy");
  EXPECT_STREQ(reinterpret_cast<char*>(text_at(d, 6)), "");
  ASSERT_EQ(d.issues().size(), 2u);
  EXPECT_EQ(d.issues()[0], "string at 0x4 has no NUL before the end of data (in (root) @ 0x0)");
  EXPECT_EQ(void_pointer_at(d, 4), nullptr);
  EXPECT_EQ(d.issues().back(), "void* to 0x4: untyped, read as null (in (root) @ 0x0)");

  Bytes copy = img;
  Decoder in_place(img, {});
  in_place.set_in_place_base(copy.data());
  EXPECT_EQ(byte_pointer_at(in_place, 4), copy.data() + 4);
  EXPECT_EQ(void_pointer_at(in_place, 2), copy.data() + 2);
  EXPECT_EQ(in_place.registry().size(), 0u);
}

TEST(DecodeRules, FunctionWordIsNeverFollowed) {
  Bytes img(8, 0);
  put32(img, 4, 0x80001234);
  Decoder d(img, {});
  EXPECT_EQ(function_word_at(d, 0), nullptr);
  EXPECT_EQ(function_word_at(d, 4), nullptr);
  ASSERT_EQ(d.issues().size(), 1u);
  EXPECT_EQ(d.issues()[0], "function pointer word 0x80001234 at 0x4: read as None (in (root) @ 0x0)");
}

TEST(DecodeExtents, ObjectAndRootExtents) {
  Bytes img(100, 0);
  Decoder d(img, {});
  EXPECT_EQ(d.object_extent(8), 1u);
  d.set_object_starts({24, 8, 24, 60});
  d.set_root_starts({40, 0});
  EXPECT_EQ(d.object_extent(8), 16u);
  EXPECT_EQ(d.object_extent(9), 15u);
  EXPECT_EQ(d.object_extent(60), 1u);
  EXPECT_EQ(d.root_extent(10), 30u);
  EXPECT_EQ(d.root_extent(40), 60u);
  EXPECT_EQ(d.root_extent(500), 1u);
}

TEST(DecodeLists, RecordListEndsAfterTheRelocatedRun) {
  // List at 16: three relocated slots then a zero word.
  Bytes img(64, 0);
  put32(img, 0, 16);
  put32(img, 16, 40);
  put32(img, 20, 52);
  put32(img, 24, 40);
  std::vector<std::uint32_t> relocs{0, 16, 20, 24};
  Decoder d(img, relocs);
  Node** list = record_list_ref_at<Node>(d, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, record_list_ref_at<Node>(d, 0));
  EXPECT_EQ(list[0], list[2]);
  EXPECT_NE(list[0], list[1]);
  EXPECT_EQ(list[3], nullptr);
  const DecodedObject& entry = d.registry().objects().back();
  EXPECT_EQ(entry.type_name, "*mut quorl_types::gen::Node");
  EXPECT_EQ(entry.count, 4u);
  EXPECT_EQ(entry.bytes, 4 * sizeof(void*));
  EXPECT_TRUE(d.issues().empty());
}

TEST(DecodeLists, UnrelocatedFirstSlotGivesOneNullElement) {
  Bytes img(16, 0);
  put32(img, 0, 8);
  put32(img, 8, 5);  // non-zero, not relocated
  std::vector<std::uint32_t> relocs{0};
  Decoder d(img, relocs);
  Node** list = record_list_ref_at<Node>(d, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(d.registry().objects().back().count, 1u);
  ASSERT_EQ(d.issues().size(), 1u);
  EXPECT_EQ(d.issues()[0], "non-zero word 0x5 at 0x8 is not relocated; read as null (in (root) @ 0x0)");
}

TEST(DecodeLists, GuessedArrayLengthsAreClamped) {
  struct Case {
    std::uint32_t root_after;
    std::uint64_t expect;
  };
  for (Case c : {Case{19, 1}, Case{40, 3}, Case{6000, 256}}) {
    Bytes img(8 + 6000, 0);
    put32(img, 0, 4);
    put32(img, 4, 8);
    std::vector<std::uint32_t> relocs{0, 4};
    Decoder d(img, relocs);
    d.set_root_starts({8 + c.root_after});
    // Node's console size is 12.
    Node** list = array_list_ref_at<Node>(d, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(d.registry().objects()[0].count, c.expect) << c.root_after;
  }
}

TEST(DecodeArrays, CountZeroIsOneAndCountsAreSeparateEntries) {
  Bytes img(64, 0);
  put32(img, 0, 8);
  put32(img, 8, 0x3f800000);
  std::vector<std::uint32_t> relocs{0};
  Decoder d(img, relocs);
  float* one = array_ref_at<float>(d, 0, 0);
  EXPECT_EQ(one, array_ref_at<float>(d, 0, 1));
  EXPECT_EQ(one[0], 1.0f);
  float* ten = array_ref_at<float>(d, 0, 10);
  EXPECT_NE(ten, one);
  EXPECT_EQ(d.registry().objects().back().count, 10u);
  EXPECT_EQ(d.registry().objects().back().type_name, "f32");
  auto* rows = array_ref_at<std::array<float, 4>>(d, 0, 3);
  EXPECT_EQ(rows[0][0], 1.0f);
  EXPECT_EQ(d.registry().objects().back().type_name, "[f32; 4]");
  EXPECT_EQ(array_ref_at<float>(d, 4, 3), nullptr);  // null pointer field
}

TEST(DecodeArrays, TerminatedListsAndTheirSpans) {
  // 100 elements of stride 4 whose word is 1, then the terminator 0.
  Bytes img(4 + 404, 0);
  put32(img, 0, 4);
  for (int i = 0; i < 100; ++i) put32(img, 4 + 4 * i, 1);
  std::vector<std::uint32_t> relocs{0};
  Decoder d(img, relocs);
  const TypeIdentity id = identity_of("terminated", "test");
  EXPECT_EQ(terminated_count(d, 4, 4, 0, id), 101u);
  // Ten elements further on: taken from the span, not scanned.
  img[44] = 0xAA;  // would stop a scan early if one ran
  EXPECT_EQ(terminated_count(d, 44, 4, 0, id), 91u);
  EXPECT_EQ(terminated_count(d, 406, 4, 0, identity_of("terminated", "other")), 1u);
}

TEST(DecodeRegistry, SummaryPoisonAndNames) {
  Bytes img{'a', 'b', 'c', 0, 'a', 'b', 'c', 'd', 0, 'a', 'b', 'c', 'd', 'e', 0};
  Decoder d(img, {});
  text_at(d, 0);
  text_at(d, 4);
  text_at(d, 9);
  Node* n = cached_record<Node>(d, 0);
  Finished f = finish(std::move(d));
  auto summary = f.registry.type_summary();
  ASSERT_EQ(summary.size(), 2u);
  // Largest total first: the native node outweighs three short texts.
  EXPECT_EQ(summary[0].type_name, "quorl_types::gen::Node");
  EXPECT_EQ(summary[0].bytes, sizeof(Node));
  EXPECT_EQ(summary[1].type_name, "u8");
  EXPECT_EQ(summary[1].entries, 3u);
  EXPECT_EQ(summary[1].bytes, 15u);
  EXPECT_EQ(f.registry.name_of(n), "quorl_types::gen::Node");
  EXPECT_EQ(f.registry.name_of(reinterpret_cast<char*>(n) + 1), "");
  auto released = f.registry.release_poisoned(0xDD);
  ASSERT_EQ(released.size(), 4u);
  EXPECT_EQ(released[3].type_name, "quorl_types::gen::Node");
  EXPECT_EQ(f.registry.size(), 0u);
}

TEST(DecodeIdentity, DiffersByKindAndName) {
  EXPECT_EQ(identity_of("record", "A"), identity_of("record", "A"));
  EXPECT_FALSE(identity_of("record", "A") == identity_of("array", "A"));
  EXPECT_FALSE(identity_of("ab", "c") == identity_of("a", "bc"));
}

}  // namespace

namespace {

TEST(DecodeCells, PointerAndNumberCellsFillLater) {
  Bytes img(32, 0);
  put32(img, 0, 8);
  put32(img, 4, 0x3fc00000);  // 1.5
  put32(img, 8, 0xFFFFFFFE);
  std::vector<std::uint32_t> relocs{0};
  Decoder d(img, relocs);
  Node** cell = cached_pointer_cell<Node>(d, 0);
  EXPECT_EQ(cell, cached_pointer_cell<Node>(d, 0));
  float* f = cached_number<float>(d, 4);
  std::int32_t* i = cached_number<std::int32_t>(d, 8);
  std::uint16_t* h = cached_number<std::uint16_t>(d, 31);  // past the end
  EXPECT_EQ(*f, 0.0f);
  EXPECT_EQ(*cell, nullptr);
  d.run_pending();
  EXPECT_EQ(*f, 1.5f);
  EXPECT_EQ(*i, -2);
  EXPECT_EQ(*h, 0);
  ASSERT_NE(*cell, nullptr);
  EXPECT_EQ(*cell, cached_record<Node>(d, 8));
  EXPECT_EQ(d.registry().name_of(cell), "*mut quorl_types::gen::Node");
  EXPECT_EQ(d.registry().name_of(f), "f32");
  // Fills run last queued first: the number past the end, then the node
  // behind the cell, whose first word is not relocated.
  ASSERT_EQ(d.issues().size(), 2u);
  EXPECT_EQ(d.issues()[0], "read of 2 bytes at 0x1f past the data block (in u16 @ 0x1f)");
  EXPECT_EQ(d.issues()[1], "non-zero word 0xfffffffe at 0x8 is not relocated; read as null (in Node @ 0x8)");
}

}  // namespace
