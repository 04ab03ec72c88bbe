#pragma once
// The class registry: class records initialised parent first, objects made
// through their class's operations, lookup by class name and ancestry.
#include <cstdint>

#include "quorl_types/gen/records_runtime.hpp"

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
