#include "quorl_runtime/src/tu/class.hpp"

#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace gen = quorl_types::gen;

QUORL_GBSS gen::_TKV_ClassInfo* tkvClassRoots;

namespace {

using AllocOp = gen::_TKV_Class* (*)(gen::_TKV_ClassInfo*);

std::uint8_t* text_word(const char* text) { return reinterpret_cast<std::uint8_t*>(const_cast<char*>(text)); }

void run_info_init(gen::_TKV_ClassInfo* info) {
  if ((info->head.flags & TKV_CLASS_INITIALIZED) == 0 && info->head.info_init != nullptr) {
    class_op<InfoInitOp>(info->head.info_init)();
  }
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

gen::_TKV_ClassInfo* search_below(gen::_TKV_ClassInfo* list, const char* class_name) {
  for (; list != nullptr; list = list->head.next) {
    const auto* name = reinterpret_cast<const char*>(list->head.class_name);
    if (name != nullptr && std::strcmp(name, class_name) == 0) return list;
    if (gen::_TKV_ClassInfo* found = search_below(list->head.child, class_name)) return found;
  }
  return nullptr;
}

}  // namespace

void tkvInitClassInfo(gen::_TKV_ClassInfo* info, gen::_TKV_ClassInfo* parent, const char* library_name,
                      const char* class_name, std::int16_t info_size, std::int16_t obj_size) {
  gen::_TKV_ClassInfo** siblings = parent != nullptr ? &parent->head.child : &tkvClassRoots;
  if (parent != nullptr) run_info_init(parent);
  unlink_from(siblings, info);
  info->head.flags |= TKV_CLASS_INITIALIZED;
  info->head.library_name = text_word(library_name);
  info->head.class_name = text_word(class_name);
  info->head.info_size = info_size;
  info->head.obj_size = obj_size;
  info->head.parent = parent;
  info->head.child = nullptr;
  info->head.nb_exist = 0;
  info->head.nb_peak = 0;
  if (parent != nullptr) {
    if (info->head.obj_size < parent->head.obj_size) {
      OSPanic("class.c", 94, "class_info->head.obj_size >= parent_info->head.obj_size");
    }
    if (info->head.info_size < parent->head.info_size) {
      OSPanic("class.c", 95, "class_info->head.info_size >= parent_info->head.info_size");
    }
    std::memcpy(reinterpret_cast<char*>(info) + sizeof(gen::_TKV_ClassInfoHead),
                reinterpret_cast<const char*>(parent) + sizeof(gen::_TKV_ClassInfoHead),
                static_cast<std::size_t>(parent->head.info_size) - sizeof(gen::_TKV_ClassInfoHead));
  }
  info->head.next = *siblings;
  *siblings = info;
}

gen::_TKV_Class* tkvNew(gen::_TKV_ClassInfo* info) {
  if (info == nullptr) return nullptr;
  run_info_init(info);
  if (info->alloc == nullptr) return nullptr;
  gen::_TKV_Class* object = class_op<AllocOp>(info->alloc)(info);
  if (object == nullptr) return nullptr;
  std::memset(static_cast<void*>(object), 0, static_cast<std::size_t>(info->head.obj_size));
  object->class_info = info;
  if (info->init != nullptr && class_op<InitOp>(info->init)(object) < 0) {
    if (info->destroy != nullptr) class_op<DestroyOp>(info->destroy)(object);
    return nullptr;
  }
  return object;
}

std::int32_t tkvIsDescendantOf(gen::_TKV_ClassInfo* info, gen::_TKV_ClassInfo* ancestor) {
  for (; info != nullptr; info = info->head.parent) {
    if (info == ancestor) return 1;
  }
  return 0;
}

gen::_TKV_ClassInfo* tkvSearchClassInfo(const char* class_name) {
  if (class_name == nullptr) return nullptr;
  return search_below(tkvClassRoots, class_name);
}
