#include "quorl_engine/src/asset/plan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "quorl_core/src/alloc/tracking.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/disc/archive.hpp"
#include "quorl_engine/src/recheap/recheap.hpp"
#include "tests/fixtures/archive_builder.hpp"
#include "tests/support/child.hpp"

namespace {

namespace asset = quorl_engine::asset;

struct Node {
  Node* next;
  std::uint8_t* archive;  // into the archive buffer
  std::uint64_t value;
  std::uint8_t* end_of;  // one past the end of `tail`
  std::uint8_t* past;    // one past the archive's end
  std::uint8_t* freed;   // a block freed before the end
  std::uint8_t* big;     // a block of 128 KiB, mostly zero
  std::uint64_t* grown;  // grown by reallocation
};

constexpr std::uint32_t archive_length = 4096;
constexpr std::size_t big_size = 128 * 1024;

std::vector<std::uint8_t> archive_bytes() {
  std::vector<std::uint8_t> a(archive_length);
  for (std::uint32_t i = 0; i < archive_length; ++i) a[i] = static_cast<std::uint8_t>(i * 7 + 3);
  a[0] = 0, a[1] = 0, a[2] = 0x10, a[3] = 0;  // the length, big-endian
  return a;
}

// A decode with temporaries, a reallocation, pointers of every kind and
// writes into the archive buffer.
asset::DecodeUse decode(std::uint8_t* data, std::uint32_t length) {
  auto* temporary = new std::uint8_t[3000];
  std::memset(temporary, 0x5A, 3000);
  asm volatile("" : : "r"(temporary) : "memory");  // keeps the temporary from being elided
  auto* root = new Node{};
  auto* tail = new Node{};
  root->next = tail;
  root->archive = data + 100;
  root->value = 0x1122334455667788;
  root->end_of = reinterpret_cast<std::uint8_t*>(tail) + sizeof(Node);
  root->past = data + length;
  auto* gone = new std::uint64_t[4]{1, 2, 3, 4};
  root->freed = reinterpret_cast<std::uint8_t*>(gone);
  delete[] gone;
  delete[] temporary;
  root->big = new std::uint8_t[big_size]();
  root->big[5] = 9;
  root->big[70000] = 8;
  auto* g = static_cast<std::uint64_t*>(quorl::alloc::global_alloc(16, 32));
  for (int i = 0; i < 4; ++i) g[i] = 40 + i;
  g = static_cast<std::uint64_t*>(quorl::alloc::global_realloc(g, 32, 16, 400));
  g[49] = 77;
  root->grown = g;
  tail->value = 99;
  tail->archive = data + 8;
  // Writes into the archive buffer: a block pointer, an archive pointer and
  // a plain value of a short tail chunk.
  std::memcpy(data + 16, &root, 8);
  std::uint8_t* self = data + 200;
  std::memcpy(data + 48, &self, 8);
  data[length - 3] ^= 0xFF;
  return asset::DecodeUse{root, false, 0, false, true};
}

void leak() {
  auto* p = static_cast<std::uint64_t*>(quorl::alloc::global_alloc(16, 24));
  p[0] = 5;
}

struct Plans : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(quorl_engine::recheap::init()); }
};

std::shared_ptr<const asset::Plan> recorded() {
  std::vector<std::uint8_t> bytes = archive_bytes();
  asset::Recorded r = asset::record(bytes.data(), archive_length, -1, 3, decode);
  if (!std::holds_alternative<std::shared_ptr<const asset::Plan>>(r)) return nullptr;
  return std::get<std::shared_ptr<const asset::Plan>>(r);
}

TEST_F(Plans, RecordingListsBlocksFixupsAndWrites) {
  auto plan = recorded();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->archive_size, archive_length);
  EXPECT_EQ(plan->dead_references, 1u);
  EXPECT_EQ(plan->stage_context, 3);
  // The plan's copy equals the input again.
  std::vector<std::uint8_t> bytes = archive_bytes();
  EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(plan->archive_copy), bytes.data(), archive_length), 0);
  ASSERT_EQ(plan->outside_writes.size(), 3u);
  EXPECT_EQ(plan->outside_writes[0].kind, 0);
  EXPECT_EQ(plan->outside_writes[0].target, plan->root);
  EXPECT_EQ(plan->outside_writes[0].place, 16u | (8u << 28));
  EXPECT_EQ(plan->outside_writes[1].kind, 1);
  EXPECT_EQ(plan->outside_writes[1].target, 200u);
  EXPECT_EQ(plan->outside_writes[2].kind, -1);
  EXPECT_EQ(plan->outside_writes[2].place, (archive_length - 8) | (8u << 28));
  // The big block copies only its non-zero pages.
  std::vector<asset::SparseRange> big;
  for (const asset::SparseRange& r : plan->sparse) big.push_back(r);
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big[0].offset, 0u);
  EXPECT_EQ(big[0].length, 4096u);
  EXPECT_EQ(big[1].offset, 69632u);
  // Kinds of the root's words.
  const asset::Plan& p = *plan;
  std::vector<std::uint32_t> kinds(sizeof(Node) / 8, 99);
  for (std::uint32_t f = p.fixup_start[p.root]; f < p.fixup_start[p.root + 1]; ++f) {
    kinds[(p.fixups[f].offset - p.root_offset) / 8] = p.fixups[f].kind;
  }
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{0, 1, 99, 0, 1, 2, 0, 0}));
}

TEST_F(Plans, ReplayBuildsWhatTheDecodeBuilt) {
  auto plan = recorded();
  ASSERT_NE(plan, nullptr);
  std::vector<std::uint8_t> direct = archive_bytes();
  std::vector<std::uint8_t> replayed = archive_bytes();
  auto* a = static_cast<Node*>(decode(direct.data(), archive_length).root);
  auto* b = static_cast<Node*>(asset::replay(*plan, replayed.data()));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->value, a->value);
  EXPECT_EQ(b->archive - replayed.data(), a->archive - direct.data());
  EXPECT_EQ(b->past, replayed.data() + archive_length);
  EXPECT_EQ(b->end_of, reinterpret_cast<std::uint8_t*>(b->next) + sizeof(Node));
  EXPECT_EQ(b->freed, nullptr);
  EXPECT_EQ(b->next->value, 99u);
  EXPECT_EQ(b->next->archive, replayed.data() + 8);
  EXPECT_EQ(std::memcmp(b->big, a->big, big_size), 0);
  // What the reallocation kept, and what the decode wrote after it.
  for (int i : {0, 1, 2, 3, 49}) EXPECT_EQ(b->grown[i], a->grown[i]) << i;
  // The archive buffer ends the same, pointers translated.
  Node* in_buffer;
  std::memcpy(&in_buffer, replayed.data() + 16, 8);
  EXPECT_EQ(in_buffer, b);
  std::uint8_t* self;
  std::memcpy(&self, replayed.data() + 48, 8);
  EXPECT_EQ(self, replayed.data() + 200);
  for (std::uint32_t i = 0; i < archive_length; ++i) {
    if (i >= 16 && i < 24) continue;
    if (i >= 48 && i < 56) continue;
    ASSERT_EQ(replayed[i], direct[i]) << i;
  }
}

TEST_F(Plans, ThePlanKeepsItsSlotUntilItGoes) {
  auto* s = quorl_engine::recheap::global();
  std::uint64_t before = s->in_use.load();
  auto plan = recorded();
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(s->in_use.load() >> plan->region & 1);
  std::uint64_t region = plan->region;
  plan.reset();
  EXPECT_FALSE(s->in_use.load() >> region & 1);
  EXPECT_EQ(s->in_use.load(), before);
}

TEST_F(Plans, UnreachedBlocksWithSideListsDropThePlan) {
  std::vector<std::uint8_t> bytes = archive_bytes();
  auto leaky = [](std::uint8_t* data, std::uint32_t length) {
    asset::DecodeUse use = decode(data, length);
    leak();  // held by nothing
    use.side_lists_empty = false;
    return use;
  };
  asset::Recorded r = asset::record(bytes.data(), archive_length, -1, 0, leaky);
  ASSERT_TRUE(std::holds_alternative<asset::RecordOutcome>(r));
  EXPECT_EQ(std::get<asset::RecordOutcome>(r), asset::RecordOutcome::Unsafe);
  auto kept = [](std::uint8_t* data, std::uint32_t length) {
    asset::DecodeUse use = decode(data, length);
    leak();
    return use;
  };
  asset::Recorded k = asset::record(bytes.data(), archive_length, -1, 0, kept);
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const asset::Plan>>(k));
}

// In the game arena a replayed temporary is freed holding what the decode's
// temporary held when it was freed, as after a direct decode.
TEST_F(Plans, ReplayedTemporariesLeaveTheirBytesInTheArena) {
  auto plan = recorded();
  ASSERT_NE(plan, nullptr);
  EXPECT_CHILD_PASSES([&] {
    std::vector<std::uint8_t> game = archive_bytes();
    bool saved = quorl_engine::arena::enable_routing();
    auto* root = static_cast<Node*>(asset::replay(*plan, game.data()));
    EXPECT_TRUE(quorl::alloc::in_arena(root));
    EXPECT_TRUE(quorl::alloc::in_arena(root->big));
    EXPECT_EQ(root->next->value, 99u);
    EXPECT_EQ(root->grown[49], 77u);
    // The next block of the temporary's size is the temporary's.
    auto* again = static_cast<std::uint8_t*>(quorl::alloc::global_alloc(16, 3016));
    quorl_engine::arena::set_routing(saved);
    EXPECT_TRUE(quorl::alloc::in_arena(again));
    for (int i = 16; i < 3016; ++i) ASSERT_EQ(again[i], 0x5A) << i;
  });
}

// An archive of `bytes` bytes of eight-word records, each pointing at the
// next and at a shared text, with a public per 1,024 records.
quorl::fixtures::Bytes record_archive(std::uint32_t bytes) {
  namespace fx = quorl::fixtures;
  const std::uint32_t records = bytes / 40;
  fx::ArchiveBuilder b;
  std::uint32_t text = b.add_text("shared");
  b.add_zeros(32 * records, 4);
  std::uint32_t first = (text + 7 + 3) / 4 * 4;
  for (std::uint32_t i = 0; i < records; ++i) {
    std::uint32_t at = first + 32 * i;
    b.set_pointer(at, i + 1 < records ? at + 32 : first);
    b.set_pointer(at + 4, text);
    fx::put_u32(b.data(), at + 8, i);
    if (i % 1024 == 0) b.add_public("rec" + std::to_string(i), at);
  }
  return b.build();
}

asset::DecodeUse parse_archive(std::uint8_t* data, std::uint32_t length) {
  auto parsed = quorl_engine::disc::archive::parse({data, length});
  if (!parsed) return {};
  return asset::DecodeUse{new quorl_engine::disc::archive::Archive(std::move(parsed.value()))};
}

TEST_F(Plans, AnArchiveParseReplaysAsItDecodes) {
  namespace archive = quorl_engine::disc::archive;
  quorl::fixtures::Bytes bytes = record_archive(1u << 20);
  ASSERT_GE(bytes.size(), 1u << 20);
  auto length = static_cast<std::uint32_t>(bytes.size());
  asset::Recorded r = asset::record(bytes.data(), length, -1, 0, parse_archive);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const asset::Plan>>(r));
  const asset::Plan& plan = *std::get<std::shared_ptr<const asset::Plan>>(r);
  EXPECT_GT(plan.fixups.size(), 0u);
  quorl::fixtures::Bytes game = bytes;
  std::unique_ptr<archive::Archive> direct(static_cast<archive::Archive*>(parse_archive(game.data(), length).root));
  std::unique_ptr<archive::Archive> replayed(static_cast<archive::Archive*>(asset::replay(plan, game.data())));
  EXPECT_EQ(replayed->data, direct->data);
  EXPECT_EQ(replayed->relocs, direct->relocs);
  EXPECT_EQ(replayed->reloc_set, direct->reloc_set);
  ASSERT_EQ(replayed->publics.size(), direct->publics.size());
  for (std::size_t i = 0; i < direct->publics.size(); ++i) {
    EXPECT_EQ(replayed->publics[i].name, direct->publics[i].name);
    EXPECT_EQ(replayed->publics[i].offset, direct->publics[i].offset);
  }
  EXPECT_EQ(replayed->file_size, direct->file_size);
  EXPECT_EQ(replayed->nb_public, direct->nb_public);
  EXPECT_EQ(game, bytes);
}

// Plans of more than 8 MiB of live blocks are applied on the worker pool.
TEST_F(Plans, BigPlansSplitOverTheWorkers) {
  std::vector<std::uint8_t> bytes = archive_bytes();
  auto big = [](std::uint8_t* data, std::uint32_t) {
    auto** table = new std::uint64_t*[6];
    for (int i = 0; i < 6; ++i) {
      table[i] = new std::uint64_t[(2u << 20) / 8];
      for (std::uint64_t w = 0; w < (2u << 20) / 8; w += 512) table[i][w] = w * 3 + i + 1;
      table[i][7] = reinterpret_cast<std::uint64_t>(data + i);
      if (i > 0) table[i][9] = reinterpret_cast<std::uint64_t>(table[i - 1]);
    }
    return asset::DecodeUse{table};
  };
  asset::Recorded r = asset::record(bytes.data(), archive_length, -1, 0, big);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const asset::Plan>>(r));
  const asset::Plan& plan = *std::get<std::shared_ptr<const asset::Plan>>(r);
  EXPECT_GT(plan.live_bytes, 8388607u);
  auto** table = static_cast<std::uint64_t**>(asset::replay(plan, bytes.data()));
  for (int i = 0; i < 6; ++i) {
    for (std::uint64_t w = 0; w < (2u << 20) / 8; w += 512) ASSERT_EQ(table[i][w], w * 3 + i + 1) << i << " " << w;
    EXPECT_EQ(table[i][7], reinterpret_cast<std::uint64_t>(bytes.data() + i));
    if (i > 0) EXPECT_EQ(table[i][9], reinterpret_cast<std::uint64_t>(table[i - 1]));
    EXPECT_EQ(table[i][8], 0u);
  }
}

}  // namespace
