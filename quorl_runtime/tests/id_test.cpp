#include <gtest/gtest.h>

#include <cstdint>

#include "quorl_runtime/src/tu/id.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;
using quorl_runtime_test::PoolEnv;

struct IdEnv : PoolEnv {
  IdEnv() {
    TKV_IDGlobalTable = TKV_IDTable{};
    TKV_IDInitAllocData();
    TKV_Mem.obj_heap.free_size = 100000;
  }
  ~IdEnv() { TKV_IDGlobalTable = TKV_IDTable{}; }
};

int a, b, c, d;

TEST(TKV_IDTable, InsertsLooksUpAndReplaces) {
  IdEnv env;
  std::int32_t found = -1;
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 0x80001000, &found), nullptr);
  EXPECT_EQ(found, 0);
  TKV_IDInsertToTable(nullptr, 0x80001000, &a);
  TKV_IDInsertToTable(nullptr, 0x80002000, &b);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 0x80001000, &found), &a);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 0x80002000, nullptr), &b);
  EXPECT_EQ(TKV_IDGetAllocData()->used, 2u);
  // A second insert under the same key replaces the data, no new entry.
  TKV_IDInsertToTable(nullptr, 0x80001000, &c);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 0x80001000, nullptr), &c);
  EXPECT_EQ(TKV_IDGetAllocData()->used, 2u);
  // Null data is data: found, but null.
  TKV_IDInsertToTable(nullptr, 0x80002000, nullptr);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 0x80002000, &found), nullptr);
  EXPECT_EQ(found, 1);
}

TEST(TKV_IDTable, KeysAreBucketedByTheRemainderOf101) {
  IdEnv env;
  TKV_IDInsertToTable(nullptr, 7, &a);
  TKV_IDInsertToTable(nullptr, 7 + 101, &b);
  TKV_IDInsertToTable(nullptr, 7 + 202, &c);
  TKV_IDInsertToTable(nullptr, 8, &d);
  // The newest entry heads its bucket.
  ASSERT_NE(TKV_IDGlobalTable.bucket[7], nullptr);
  EXPECT_EQ(TKV_IDGlobalTable.bucket[7]->id, 7u + 202);
  EXPECT_EQ(TKV_IDGlobalTable.bucket[8]->id, 8u);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 7, nullptr), &a);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 7 + 101, nullptr), &b);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 7 + 202, nullptr), &c);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 7 + 303, nullptr), nullptr);
  TKV_IDRemoveByIDFromTable(nullptr, 7 + 101);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 7 + 101, nullptr), nullptr);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 7, nullptr), &a);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 7 + 202, nullptr), &c);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 8, nullptr), &d);
}

TEST(TKV_IDTable, RemoveReturnsTheEntryToThePool) {
  IdEnv env;
  TKV_IDInsertToTable(nullptr, 0x1234, &a);
  TKV_IDEntry* entry = TKV_IDGlobalTable.bucket[0x1234 % 101];
  TKV_IDRemoveByIDFromTable(nullptr, 0x1234);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 0x1234, nullptr), nullptr);
  EXPECT_EQ(TKV_IDGetAllocData()->used, 0u);
  EXPECT_EQ(TKV_IDGetAllocData()->free, 1u);
  // An absent key does nothing.
  TKV_IDRemoveByIDFromTable(nullptr, 0x1234);
  TKV_IDRemoveByIDFromTable(nullptr, 0x1234 + 101);
  EXPECT_EQ(TKV_IDGetAllocData()->free, 1u);
  // The returned entry is the next one handed out.
  TKV_IDInsertToTable(nullptr, 0x99, &b);
  EXPECT_EQ(TKV_IDGlobalTable.bucket[0x99 % 101], entry);
}

TEST(TKV_IDTable, AGivenTableIsSeparateFromTheGlobalOne) {
  IdEnv env;
  TKV_IDTable local{};
  TKV_IDInsertToTable(&local, 42, &a);
  TKV_IDInsertToTable(nullptr, 42, &b);
  EXPECT_EQ(TKV_IDGetDataFromTable(&local, 42, nullptr), &a);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 42, nullptr), &b);
  TKV_IDRemoveByIDFromTable(&local, 42);
  EXPECT_EQ(TKV_IDGetDataFromTable(&local, 42, nullptr), nullptr);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 42, nullptr), &b);
}

TEST(TKV_IDTable, AnEmptyEntryPoolStops) {
  IdEnv env;
  TKV_ObjAllocData* pool = TKV_IDGetAllocData();
  pool->flags = TKV_OBJALLOC_NUM_LIMIT;
  pool->num_limit = 1;
  TKV_IDInsertToTable(nullptr, 1, &a);
  TKV_IDInsertToTable(nullptr, 1, &b);  // a replacement needs no entry
  EXPECT_EQ(panic_text([] { TKV_IDInsertToTable(nullptr, 2, &c); }), "id.c:67 entry");
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 2, nullptr), nullptr);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 1, nullptr), &b);
}

TEST(TKV_IDTable, Ids5And106ShareABucketAndEitherLeavesTheOther) {
  struct Case {
    TKV_IDKey first, second;
  } cases[] = {{5, 106}, {106, 5}};
  for (const Case& c : cases) {
    IdEnv env;
    TKV_IDEntry* e1 = TKV_IDInsertToTable(nullptr, c.first, &a);
    TKV_IDEntry* e2 = TKV_IDInsertToTable(nullptr, c.second, &b);
    ASSERT_NE(e1, e2);
    EXPECT_EQ(TKV_IDGlobalTable.bucket[5], e2);
    EXPECT_EQ(e2->next, e1);
    TKV_IDRemoveByIDFromTable(nullptr, 106);
    EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 106, nullptr), nullptr) << c.first;
    EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 5, nullptr), c.first == 5 ? &a : &b) << c.first;
    ASSERT_NE(TKV_IDGlobalTable.bucket[5], nullptr);
    EXPECT_EQ(TKV_IDGlobalTable.bucket[5]->id, 5u);
    EXPECT_EQ(TKV_IDGlobalTable.bucket[5]->next, nullptr);
  }
}

TEST(TKV_IDTable, InsertAnswersTheEntryHoldingTheId) {
  IdEnv env;
  TKV_IDEntry* e = TKV_IDInsertToTable(nullptr, 0x80003000, &a);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, 0x80003000u);
  EXPECT_EQ(e->data, &a);
  // Inserting the id again keeps the entry and takes the second data.
  EXPECT_EQ(TKV_IDInsertToTable(nullptr, 0x80003000, &b), e);
  EXPECT_EQ(e->data, &b);
  // The full 64-bit key is kept and bucketed by its remainder.
  const TKV_IDKey wide = 0x1'0000'0005ull;
  TKV_IDEntry* w = TKV_IDInsertToTable(nullptr, wide, &c);
  EXPECT_EQ(TKV_IDGlobalTable.bucket[wide % 101], w);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 5, nullptr), nullptr);
}

TEST(TKV_IDTable, TheNullTableIsTheGlobalTable) {
  IdEnv env;
  TKV_IDInsertToTable(&TKV_IDGlobalTable, 9, &a);
  EXPECT_EQ(TKV_IDGetDataFromTable(nullptr, 9, nullptr), &a);
  TKV_IDRemoveByIDFromTable(nullptr, 9);
  EXPECT_EQ(TKV_IDGetDataFromTable(&TKV_IDGlobalTable, 9, nullptr), nullptr);
}

TEST(_TKV_IDForgetMemory, EmptiesTheGlobalTableWithoutFreeing) {
  IdEnv env;
  TKV_IDInsertToTable(nullptr, 1, &a);
  TKV_IDInsertToTable(nullptr, 2, &b);
  _TKV_IDForgetMemory();
  for (TKV_IDEntry* head : TKV_IDGlobalTable.bucket) EXPECT_EQ(head, nullptr);
  EXPECT_EQ(TKV_IDGetAllocData()->used, 2u);
}

}  // namespace
