#pragma once
// The id table: data registered under a key (a description's address), in
// 101 buckets of entries from the id entry pool. A null table is the global
// one.
#include <cstdint>

inline constexpr std::uint32_t TKV_ID_TABLE_SIZE = 101;

struct TKV_IDEntry {
  TKV_IDEntry* next;
  std::uintptr_t id;
  void* data;
};

struct TKV_IDTable {
  TKV_IDEntry* bucket[TKV_ID_TABLE_SIZE];
};

extern TKV_IDTable TKV_IDGlobalTable;

void TKV_IDInsertToTable(void* table, std::uintptr_t id, void* data);
void* TKV_IDGetDataFromTable(void* table, std::uintptr_t id, std::int32_t* found);
void TKV_IDRemoveByIDFromTable(void* table, std::uintptr_t id);
