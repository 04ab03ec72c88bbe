#pragma once
// The class registry: class records initialised parent first, objects made
// through their class's operations, lookup by class name and ancestry.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_types/gen/records_runtime.hpp"

// The class record keeps its operations as plain words; these are their
// types, and the turns between a word and its typed function.
using InfoInitOp = void (*)();
using InitOp = std::int32_t (*)(quorl_types::gen::_TKV_Class* object);
using ReleaseOp = void (*)(quorl_types::gen::_TKV_Class* object);
using DestroyOp = void (*)(quorl_types::gen::_TKV_Class* object);
using AmnesiaOp = void (*)(quorl_types::gen::_TKV_ClassInfo* info);

template <class F>
F class_op(void* word) {
  return reinterpret_cast<F>(word);
}
template <class F>
void* op_word(F f) {
  return reinterpret_cast<void*>(f);
}

// A built-in class record as it stands at load: uninitialised, so the class
// registry runs its info_init on first use.
template <class Info>
Info uninitialised_class(InfoInitOp info_init) {
  Info info{};
  info.parent.head.info_init = op_word(info_init);
  return info;
}

// Head flag: the class record has been initialised.
inline constexpr std::uint32_t TKV_CLASS_INITIALIZED = 1;

void tkvInitClassInfo(quorl_types::gen::_TKV_ClassInfo* info, quorl_types::gen::_TKV_ClassInfo* parent,
                      const char* library_name, const char* class_name, std::int16_t info_size, std::int16_t obj_size);
quorl_types::gen::_TKV_Class* tkvNew(quorl_types::gen::_TKV_ClassInfo* info);
std::int32_t tkvChangeClass(quorl_types::gen::_TKV_Class* object, quorl_types::gen::_TKV_ClassInfo* info);
std::int32_t tkvIsDescendantOf(quorl_types::gen::_TKV_ClassInfo* info, quorl_types::gen::_TKV_ClassInfo* ancestor);
quorl_types::gen::_TKV_ClassInfo* tkvSearchClassInfo(const char* class_name);
// Forgets every class of a library (null: the base library, which also
// forgets the memory pieces' table and the class hash).
void tkvForgetClassLibrary(const char* library_name);
QUORL_OVERRIDE_SLOT(tkvForgetClassLibrary);
void ForgetClassLibraryReal(quorl_types::gen::_TKV_ClassInfo* info);

// The base class record ("tkv_class") and its operations.
extern quorl_types::gen::_TKV_ClassInfo tkvClass;
void _tkvClassInfoInit();
quorl_types::gen::_TKV_Class* _tkvClassAlloc(quorl_types::gen::_TKV_ClassInfo* info);
std::int32_t _tkvClassInit(quorl_types::gen::_TKV_Class* object);
void _tkvClassRelease(quorl_types::gen::_TKV_Class* object);
void _tkvClassDestroy(quorl_types::gen::_TKV_Class* object);
void _tkvClassAmnesia(quorl_types::gen::_TKV_ClassInfo* info);

// The class hash the lookup by name searches; the runtime builds none.
struct TKV_Hash;
extern TKV_Hash* tkvClassHash;

// Memory pieces: objects of 32-byte size classes carved from the runtime
// heap and never given back to it.
struct _TKV_FreeList {
  _TKV_FreeList* next;
};

struct _TKV_MemoryEntry {
  std::uint32_t size;      // (index + 1) x 32 bytes
  std::uint32_t nb_alloc;  // pieces of this class carved so far
  std::uint32_t nb_free;   // pieces on the free list
  _TKV_FreeList* free_list;
  _TKV_MemoryEntry* next;  // the next larger existing class
};

struct TKV_MemPieces {
  _TKV_MemoryEntry** memory_list;
  std::int32_t nb_memory_list;
};
extern TKV_MemPieces tkvMemPieces;

_TKV_MemoryEntry* GetMemoryEntry(std::int32_t idx);
void* tkvAllocMemPiece(std::int32_t size);
void tkvFreeMemPiece(void* piece, std::int32_t size);
