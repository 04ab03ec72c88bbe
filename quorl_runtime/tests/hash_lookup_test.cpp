#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorl_runtime/src/tu/lbext.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;

void* as_ptr(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

std::uint32_t bucket_of(TKV_Hash* hash, void* key) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key) % hash->table_size);
}

std::uint32_t bucket_past_end(TKV_Hash* hash, void*) { return hash->table_size; }

int keys_differ(TKV_Hash*, void* entry_key, void* key) { return entry_key != key ? 1 : 0; }

// Four buckets: bucket 1 chains the keys 1, 5 and 9; bucket 2 is empty.
struct TestHash {
  TKV_HashClassInfo info{};
  TKV_HashEntry e9{nullptr, as_ptr(9), as_ptr(0x900)};
  TKV_HashEntry e5{&e9, as_ptr(5), as_ptr(0x500)};
  TKV_HashEntry e1{&e5, as_ptr(1), as_ptr(0x100)};
  TKV_HashEntry e4{nullptr, as_ptr(4), as_ptr(0x400)};
  TKV_HashEntry* buckets[4] = {&e4, &e1, nullptr, nullptr};
  TKV_Hash hash{};

  TestHash() {
    info.getidx = &bucket_of;
    info.keycheck = &keys_differ;
    hash.parent.class_info = &info.base;
    hash.table = buckets;
    hash.table_size = 4;
  }
};

TEST(TKV_HashLookup, FindsAlongTheChainAndSetsTheFlag) {
  struct Case {
    std::uintptr_t key;
    std::uintptr_t value;  // 0: absent
  };
  const Case cases[] = {
      {1, 0x100}, {5, 0x500}, {9, 0x900}, {4, 0x400}, {13, 0},  // its bucket's chain has no such key
      {2, 0},                                                   // empty chain
  };
  for (const Case& c : cases) {
    TestHash t;
    std::int32_t found = c.value ? 0 : 1;  // the opposite of the answer
    EXPECT_EQ(TKV_HashLookup(&t.hash, as_ptr(c.key), &found), as_ptr(c.value)) << c.key;
    EXPECT_EQ(found, c.value ? 1 : 0) << c.key;
    EXPECT_EQ(TKV_HashLookup(&t.hash, as_ptr(c.key), nullptr), as_ptr(c.value)) << c.key;
  }
}

TEST(TKV_HashLookup, StopsOnBrokenClassRecords) {
  TestHash missing_getidx;
  missing_getidx.info.getidx = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_HashLookup(&missing_getidx.hash, as_ptr(1), nullptr); }), "TKV_HashClassInfo.getidx");

  TestHash bad_index;
  bad_index.info.getidx = &bucket_past_end;
  EXPECT_EQ(panic_text([&] { TKV_HashLookup(&bad_index.hash, as_ptr(1), nullptr); }),
            "TKV_ASSERT(113, idx < hash->table_size)");

  TestHash missing_keycheck;
  missing_keycheck.info.keycheck = nullptr;
  EXPECT_EQ(panic_text([&] { TKV_HashLookup(&missing_keycheck.hash, as_ptr(5), nullptr); }),
            "TKV_HashClassInfo.keycheck");
}

}  // namespace
