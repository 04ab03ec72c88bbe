#pragma once
// Test helpers shared by the object units' environments: the class
// registry steps (tkvInitClassInfo and tkvNew) as the class system does
// them, for the tests to install behind a unit's class imports.
#include <cstdint>
#include <cstring>

#include "quorl_types/gen/records_runtime.hpp"

namespace quorl_runtime_test {

struct ClassEnv {
  static std::uint8_t* text(const char* s) { return reinterpret_cast<std::uint8_t*>(const_cast<char*>(s)); }

  static void init_class_info(quorl_types::gen::_TKV_ClassInfo* info, quorl_types::gen::_TKV_ClassInfo* parent,
                              const char* library, const char* name, std::int16_t info_size, std::int16_t obj_size) {
    namespace gen = quorl_types::gen;
    info->head.flags = 1;
    info->head.library_name = text(library);
    info->head.class_name = text(name);
    info->head.info_size = info_size;
    info->head.obj_size = obj_size;
    info->head.parent = parent;
    info->head.next = nullptr;
    info->head.child = nullptr;
    if (parent == nullptr) return;
    if ((parent->head.flags & 1) == 0) reinterpret_cast<void (*)()>(parent->head.info_init)();
    std::memcpy(reinterpret_cast<char*>(info) + sizeof(gen::_TKV_ClassInfoHead),
                reinterpret_cast<char*>(parent) + sizeof(gen::_TKV_ClassInfoHead),
                static_cast<std::size_t>(parent->head.info_size) - sizeof(gen::_TKV_ClassInfoHead));
    info->head.next = parent->head.child;
    parent->head.child = info;
  }

  static quorl_types::gen::_TKV_Class* tkv_new(quorl_types::gen::_TKV_ClassInfo* info) {
    namespace gen = quorl_types::gen;
    if ((info->head.flags & 1) == 0) reinterpret_cast<void (*)()>(info->head.info_init)();
    auto* object = reinterpret_cast<gen::_TKV_Class* (*)(gen::_TKV_ClassInfo*)>(info->alloc)(info);
    if (object == nullptr) return nullptr;
    std::memset(static_cast<void*>(object), 0, static_cast<std::size_t>(info->head.obj_size));
    object->class_info = info;
    if (reinterpret_cast<std::int32_t (*)(gen::_TKV_Class*)>(info->init)(object) < 0) {
      reinterpret_cast<void (*)(gen::_TKV_Class*)>(info->destroy)(object);
      return nullptr;
    }
    return object;
  }
};

}  // namespace quorl_runtime_test
