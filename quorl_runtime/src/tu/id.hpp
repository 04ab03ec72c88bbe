#pragma once
// The id table: data registered under a key (a description's address), in
// 101 buckets of entries from the id entry pool. A null table is the global
// one.
#include <cstdint>

inline constexpr std::uint32_t TKV_ID_TABLE_SIZE = 101;

using TKV_IDKey = std::uint64_t;

struct TKV_IDEntry {
  TKV_IDEntry* next;
  TKV_IDKey id;
  void* data;
};

struct TKV_IDTable {
  TKV_IDEntry* bucket[TKV_ID_TABLE_SIZE];
};

extern TKV_IDTable TKV_IDGlobalTable;

// The entry that holds the id afterwards.
TKV_IDEntry* TKV_IDInsertToTable(void* table, TKV_IDKey id, void* data);
void* TKV_IDGetDataFromTable(void* table, TKV_IDKey id, std::int32_t* found);
void TKV_IDRemoveByIDFromTable(void* table, TKV_IDKey id);
// The runtime's re-initialisation forgets the global table's entries
// without freeing them.
void _TKV_IDForgetMemory();
