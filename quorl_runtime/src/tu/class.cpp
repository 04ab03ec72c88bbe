#include "quorl_runtime/src/tu/class.hpp"

#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/memory.hpp"

namespace gen = quorl_types::gen;

namespace {

using AllocOp = gen::_TKV_Class* (*)(gen::_TKV_ClassInfo*);

constexpr const char* base_library = "syspelquin_base_library";
constexpr std::int32_t piece_unit = 32;
constexpr std::int32_t first_table_length = 32;

std::uint8_t* text_word(const char* text) { return reinterpret_cast<std::uint8_t*>(const_cast<char*>(text)); }

bool initialised(const gen::_TKV_ClassInfo* info) { return (info->head.flags & TKV_CLASS_INITIALIZED) != 0; }

void run_info_init(gen::_TKV_ClassInfo* info) {
  if (!initialised(info) && info->head.info_init != nullptr) class_op<InfoInitOp>(info->head.info_init)();
}

template <class F>
F needed_op(void* word, const char* what) {
  if (word == nullptr) quorl::panic(what);
  return class_op<F>(word);
}

// A class initialised again must not be linked twice: a second link would
// close the sibling list into a loop.
void unlink_from(gen::_TKV_ClassInfo** list, gen::_TKV_ClassInfo* info) {
  for (; *list != nullptr; list = &(*list)->head.next) {
    if (*list == info) {
      *list = info->head.next;
      return;
    }
  }
}

void count_in(gen::_TKV_ClassInfo* info) {
  if (++info->head.nb_exist > info->head.nb_peak) info->head.nb_peak = info->head.nb_exist;
}

std::int32_t size_class(std::int32_t size) { return (size + piece_unit - 1) / piece_unit - 1; }

void push_piece(_TKV_MemoryEntry* entry, void* piece) {
  auto* link = static_cast<_TKV_FreeList*>(piece);
  link->next = entry->free_list;
  entry->free_list = link;
}

void* pop_piece(_TKV_MemoryEntry* entry) {
  _TKV_FreeList* piece = entry->free_list;
  entry->free_list = piece->next;
  return piece;
}

// Doubles the table until it holds `idx`; the old table becomes a free
// piece of its own size class.
bool grow_table(std::int32_t idx) {
  TKV_MemPieces& m = tkvMemPieces;
  std::int32_t old_length = m.nb_memory_list;
  std::int32_t length = old_length == 0 ? first_table_length : old_length * 2;
  while (length <= idx) length *= 2;
  const auto bytes = static_cast<std::int32_t>(sizeof(_TKV_MemoryEntry*)) * length;
  auto** table = static_cast<_TKV_MemoryEntry**>(TKV_MemAlloc(bytes));
  if (table == nullptr) return false;
  std::memset(static_cast<void*>(table), 0, static_cast<std::size_t>(bytes));
  _TKV_MemoryEntry** old = m.memory_list;
  if (old != nullptr) {
    std::memcpy(static_cast<void*>(table), old, sizeof(_TKV_MemoryEntry*) * static_cast<std::size_t>(old_length));
  }
  m.memory_list = table;
  m.nb_memory_list = length;
  if (old == nullptr) return true;
  _TKV_MemoryEntry* entry =
      GetMemoryEntry(size_class(static_cast<std::int32_t>(sizeof(_TKV_MemoryEntry*)) * old_length));
  if (entry == nullptr) return true;
  push_piece(entry, old);
  ++entry->nb_free;
  ++entry->nb_alloc;
  return true;
}

// A new entry goes after the nearest smaller one, else before the nearest
// larger one, so the chain stays in increasing size.
void link_entry(std::int32_t idx, _TKV_MemoryEntry* entry) {
  _TKV_MemoryEntry** list = tkvMemPieces.memory_list;
  for (std::int32_t i = idx - 1; i >= 0; --i) {
    if (list[i] != nullptr) {
      entry->next = list[i]->next;
      list[i]->next = entry;
      return;
    }
  }
  for (std::int32_t i = idx + 1; i < tkvMemPieces.nb_memory_list; ++i) {
    if (list[i] != nullptr) {
      entry->next = list[i];
      return;
    }
  }
}

void* alloc_piece(std::int32_t size) {
  std::int32_t idx = size_class(size);
  _TKV_MemoryEntry* entry = GetMemoryEntry(idx);
  if (entry == nullptr) return nullptr;
  if (entry->free_list != nullptr) {
    --entry->nb_free;
    return pop_piece(entry);
  }
  for (_TKV_MemoryEntry* larger = entry->next; larger != nullptr; larger = larger->next) {
    if (larger->free_list == nullptr) continue;
    _TKV_MemoryEntry* rest = GetMemoryEntry(size_class(static_cast<std::int32_t>(larger->size - entry->size)));
    if (rest == nullptr) return nullptr;
    auto* piece = static_cast<std::uint8_t*>(pop_piece(larger));
    --larger->nb_alloc;
    --larger->nb_free;
    push_piece(rest, piece + entry->size);
    ++rest->nb_alloc;
    ++rest->nb_free;
    ++entry->nb_alloc;
    return piece;
  }
  const std::int32_t length = tkvMemPieces.nb_memory_list;
  auto* block = static_cast<std::uint8_t*>(TKV_MemAlloc(length * piece_unit));
  if (block == nullptr) return nullptr;
  if (idx < length - 1) {
    _TKV_MemoryEntry* rest = GetMemoryEntry(length - idx - 2);
    if (rest == nullptr) return nullptr;
    push_piece(rest, block + entry->size);
    ++rest->nb_alloc;
    ++rest->nb_free;
  }
  ++entry->nb_alloc;
  return block;
}

}  // namespace

QUORL_GBSS TKV_Hash* tkvClassHash;
QUORL_GBSS TKV_MemPieces tkvMemPieces;
QUORL_GDATA gen::_TKV_ClassInfo tkvClass = [] {
  gen::_TKV_ClassInfo info{};
  info.head.info_init = op_word(&_tkvClassInfoInit);
  info.head.flags = TKV_CLASS_INITIALIZED;
  info.head.library_name = text_word(base_library);
  info.head.class_name = text_word("tkv_class");
  info.head.obj_size = sizeof(gen::_TKV_Class);
  info.head.info_size = sizeof(gen::_TKV_ClassInfo);
  info.alloc = op_word(&_tkvClassAlloc);
  info.init = op_word(&_tkvClassInit);
  info.release = op_word(&_tkvClassRelease);
  info.destroy = op_word(&_tkvClassDestroy);
  info.amnesia = op_word(&_tkvClassAmnesia);
  return info;
}();

void tkvInitClassInfo(gen::_TKV_ClassInfo* info, gen::_TKV_ClassInfo* parent, const char* library_name,
                      const char* class_name, std::int16_t info_size, std::int16_t obj_size) {
  if (parent != nullptr) {
    run_info_init(parent);
    unlink_from(&parent->head.child, info);
  }
  info->head.flags |= TKV_CLASS_INITIALIZED;
  info->head.library_name = text_word(library_name);
  info->head.class_name = text_word(class_name);
  info->head.info_size = info_size;
  info->head.obj_size = obj_size;
  info->head.parent = parent;
  info->head.next = nullptr;
  info->head.child = nullptr;
  info->head.nb_exist = 0;
  info->head.nb_peak = 0;
  if (parent == nullptr) return;
  if (info->head.obj_size < parent->head.obj_size) {
    OSPanic("class.c", 94, "class_info->head.obj_size >= parent_info->head.obj_size");
  }
  if (info->head.info_size < parent->head.info_size) {
    OSPanic("class.c", 95, "class_info->head.info_size >= parent_info->head.info_size");
  }
  std::memcpy(reinterpret_cast<char*>(info) + sizeof(gen::_TKV_ClassInfoHead),
              reinterpret_cast<const char*>(parent) + sizeof(gen::_TKV_ClassInfoHead),
              static_cast<std::size_t>(parent->head.info_size) - sizeof(gen::_TKV_ClassInfoHead));
  info->head.next = parent->head.child;
  parent->head.child = info;
}

gen::_TKV_Class* tkvNew(gen::_TKV_ClassInfo* info) {
  if (info == nullptr) return nullptr;
  run_info_init(info);
  gen::_TKV_Class* object = needed_op<AllocOp>(info->alloc, "tkvNew: alloc")(info);
  if (object == nullptr) return nullptr;
  run_info_init(info);
  std::memset(static_cast<void*>(object), 0, static_cast<std::size_t>(info->head.obj_size));
  object->class_info = info;
  if (needed_op<InitOp>(info->init, "tkvNew: init")(object) < 0) {
    needed_op<DestroyOp>(info->destroy, "tkvNew: destroy")(object);
    return nullptr;
  }
  return object;
}

std::int32_t tkvChangeClass(gen::_TKV_Class* object, gen::_TKV_ClassInfo* info) {
  if (object == nullptr) OSPanic("class.c", 585, "object");
  if (info == nullptr) OSPanic("class.c", 586, "class_info");
  run_info_init(info);
  gen::_TKV_ClassInfo* old = object->class_info;
  if (old->head.obj_size != info->head.obj_size) return 0;
  // Only siblings below one ancestor of the same object size may trade.
  auto same_size_root = [](gen::_TKV_ClassInfo* c) {
    while (c->head.parent != nullptr && c->head.parent->head.obj_size == c->head.obj_size) c = c->head.parent;
    return c;
  };
  if (same_size_root(old) != same_size_root(info)) return 0;
  --old->head.nb_exist;
  count_in(info);
  object->class_info = info;
  return 1;
}

std::int32_t tkvIsDescendantOf(gen::_TKV_ClassInfo* info, gen::_TKV_ClassInfo* ancestor) {
  if (info == nullptr || ancestor == nullptr) return 0;
  run_info_init(info);
  run_info_init(ancestor);
  for (; info != nullptr; info = info->head.parent) {
    if (info == ancestor) return 1;
  }
  return 0;
}

gen::_TKV_ClassInfo* tkvSearchClassInfo(const char* class_name) {
  if (tkvClassHash == nullptr) return nullptr;
  return static_cast<gen::_TKV_ClassInfo*>(TKV_HashLookup(tkvClassHash, const_cast<char*>(class_name), nullptr));
}

void tkvForgetClassLibrary(const char* library_name) {
  QUORL_OVERRIDE(tkvForgetClassLibrary, library_name);
  if (!initialised(&tkvClass)) return;
  const char* name = library_name != nullptr ? library_name : base_library;
  auto named = [name](const gen::_TKV_ClassInfo* info) {
    const auto* lib = reinterpret_cast<const char*>(info->head.library_name);
    return lib != nullptr && std::strcmp(lib, name) == 0;
  };
  if (named(&tkvClass)) {
    tkvClassHash = nullptr;
    ForgetClassLibraryReal(&tkvClass);
    return;
  }
  gen::_TKV_ClassInfo** link = &tkvClass.head.child;
  while (*link != nullptr) {
    gen::_TKV_ClassInfo* child = *link;
    if (!named(child)) {
      link = &child->head.next;
      continue;
    }
    *link = child->head.next;
    ForgetClassLibraryReal(child);
  }
}

void ForgetClassLibraryReal(gen::_TKV_ClassInfo* info) {
  for (gen::_TKV_ClassInfo* child = info->head.child; child != nullptr;) {
    gen::_TKV_ClassInfo* next = child->head.next;
    child->head.next = nullptr;
    ForgetClassLibraryReal(child);
    child = next;
  }
  needed_op<AmnesiaOp>(info->amnesia, "ForgetClassLibraryReal: amnesia")(info);
  info->head.child = nullptr;
  info->head.parent = nullptr;
  info->head.flags &= ~TKV_CLASS_INITIALIZED;
}

void _tkvClassInfoInit() {
  tkvInitClassInfo(&tkvClass, nullptr, base_library, "tkv_class", sizeof(gen::_TKV_ClassInfo), sizeof(gen::_TKV_Class));
  tkvClass.alloc = op_word(&_tkvClassAlloc);
  tkvClass.init = op_word(&_tkvClassInit);
  tkvClass.release = op_word(&_tkvClassRelease);
  tkvClass.destroy = op_word(&_tkvClassDestroy);
  tkvClass.amnesia = op_word(&_tkvClassAmnesia);
}

gen::_TKV_Class* _tkvClassAlloc(gen::_TKV_ClassInfo* info) {
  void* piece = tkvAllocMemPiece(info->head.obj_size);
  if (piece == nullptr) return nullptr;
  count_in(info);
  return static_cast<gen::_TKV_Class*>(piece);
}

std::int32_t _tkvClassInit(gen::_TKV_Class*) { return 0; }

void _tkvClassRelease(gen::_TKV_Class*) {}

void _tkvClassDestroy(gen::_TKV_Class* object) {
  gen::_TKV_ClassInfo* info = object->class_info;
  --info->head.nb_exist;
  tkvFreeMemPiece(object, info->head.obj_size);
}

void _tkvClassAmnesia(gen::_TKV_ClassInfo* info) {
  info->head.nb_exist = 0;
  info->head.nb_peak = 0;
  if (info != &tkvClass) return;
  // The pieces belonged to the memory being given up: forgotten, not freed.
  tkvMemPieces = {};
  tkvClassHash = nullptr;
}

_TKV_MemoryEntry* GetMemoryEntry(std::int32_t idx) {
  if (idx < 0) OSPanic("class.c", 171, "idx >= 0");
  if (idx >= tkvMemPieces.nb_memory_list && !grow_table(idx)) return nullptr;
  _TKV_MemoryEntry*& slot = tkvMemPieces.memory_list[idx];
  if (slot != nullptr) return slot;
  auto* entry = static_cast<_TKV_MemoryEntry*>(TKV_MemAlloc(sizeof(_TKV_MemoryEntry)));
  if (entry == nullptr) return nullptr;
  *entry = {};
  entry->size = static_cast<std::uint32_t>((idx + 1) * piece_unit);
  tkvMemPieces.memory_list[idx] = entry;
  link_entry(idx, entry);
  return entry;
}

void* tkvAllocMemPiece(std::int32_t size) {
  void* piece = alloc_piece(size);
  heaptrace_on_alloc(piece, static_cast<std::uint32_t>(size));
  return piece;
}

void tkvFreeMemPiece(void* piece, std::int32_t size) {
  heaptrace_on_free(piece);
  if (piece == nullptr) return;
  _TKV_MemoryEntry* entry = GetMemoryEntry(size_class(size));
  if (entry == nullptr) return;
  push_piece(entry, piece);
  ++entry->nb_free;
}
