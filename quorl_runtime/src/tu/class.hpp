#pragma once
// The class registry: class records initialised parent first, objects made
// through their class's operations, lookup by class name and ancestry.
#include <cstdint>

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
std::int32_t tkvIsDescendantOf(quorl_types::gen::_TKV_ClassInfo* info, quorl_types::gen::_TKV_ClassInfo* ancestor);
quorl_types::gen::_TKV_ClassInfo* tkvSearchClassInfo(const char* class_name);

// Classes initialised without a parent, linked through head.next; the
// search walks them and everything below them.
extern quorl_types::gen::_TKV_ClassInfo* tkvClassRoots;
