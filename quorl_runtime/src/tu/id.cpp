#include "quorl_runtime/src/tu/id.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"

static_assert(sizeof(TKV_IDEntry) <= 24, "the id pool's objects hold one entry");

QUORL_GBSS TKV_IDTable TKV_IDGlobalTable;

namespace {

TKV_IDEntry** bucket_of(void* table, TKV_IDKey id) {
  TKV_IDTable* t = table != nullptr ? static_cast<TKV_IDTable*>(table) : &TKV_IDGlobalTable;
  return &t->bucket[id % TKV_ID_TABLE_SIZE];
}

}  // namespace

TKV_IDEntry* TKV_IDInsertToTable(void* table, TKV_IDKey id, void* data) {
  TKV_IDEntry** head = bucket_of(table, id);
  for (TKV_IDEntry* entry = *head; entry != nullptr; entry = entry->next) {
    if (entry->id == id) {
      entry->data = data;
      return entry;
    }
  }
  auto* entry = static_cast<TKV_IDEntry*>(TKV_ObjAlloc(TKV_IDGetAllocData()));
  if (entry == nullptr) quorl::panic("id.c:67 entry");
  entry->id = id;
  entry->data = data;
  entry->next = *head;
  *head = entry;
  return entry;
}

void* TKV_IDGetDataFromTable(void* table, TKV_IDKey id, std::int32_t* found) {
  for (TKV_IDEntry* entry = *bucket_of(table, id); entry != nullptr; entry = entry->next) {
    if (entry->id == id) {
      if (found != nullptr) *found = 1;
      return entry->data;
    }
  }
  if (found != nullptr) *found = 0;
  return nullptr;
}

void TKV_IDRemoveByIDFromTable(void* table, TKV_IDKey id) {
  for (TKV_IDEntry** link = bucket_of(table, id); *link != nullptr; link = &(*link)->next) {
    TKV_IDEntry* entry = *link;
    if (entry->id == id) {
      *link = entry->next;
      TKV_ObjFree(TKV_IDGetAllocData(), entry);
      return;
    }
  }
}

void _TKV_IDForgetMemory() { TKV_IDGlobalTable = {}; }
