#pragma once
// Test helpers for joints: a small class registry behind the joint unit's
// class imports (the base object class, tkvInitClassInfo, tkvNew and
// tkvIsDescendantOf as the class system does them), recording stand-ins for
// the other units the joints call, and named joints linked into trees.
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/tests/class_env.hpp"

namespace quorl_runtime_test {

namespace gen = quorl_types::gen;

struct JObjEnv : ClassEnv {
  gen::_TKV_ClassInfo obj_class{};  // the base object class ("tkv_obj")
  std::vector<std::string> events;
  std::map<const void*, std::string> names;
  std::set<void*> live;
  std::map<std::uintptr_t, void*> ids;  // the global ID table
  std::int32_t init_result = 0;

  static JObjEnv*& active() {
    static JObjEnv* env = nullptr;
    return env;
  }
  static JObjEnv& env() { return *active(); }

  JObjEnv() {
    active() = this;
    tkvJObj = TKV_JObjInfo{};
    tkvJObj.parent.head.info_init = reinterpret_cast<void*>(&JObjInfoInit);
    TKV_JObjLib = TKV_JObjState{};
    obj_class.head.flags = 1;
    obj_class.head.obj_size = sizeof(quorl_types::gen::TKV_Obj);
    obj_class.head.info_size = sizeof(gen::_TKV_ClassInfo);
    obj_class.alloc = reinterpret_cast<void*>(+[](gen::_TKV_ClassInfo* info) -> gen::_TKV_Class* {
      void* p = std::calloc(1, static_cast<std::size_t>(info->head.obj_size));
      env().live.insert(p);
      ++info->head.nb_exist;
      return static_cast<gen::_TKV_Class*>(p);
    });
    obj_class.init = reinterpret_cast<void*>(+[](gen::_TKV_Class*) { return env().init_result; });
    obj_class.release = reinterpret_cast<void*>(
        +[](gen::_TKV_Class* object) { env().events.push_back("obj release " + env().name(object)); });
    obj_class.destroy = reinterpret_cast<void*>(+[](gen::_TKV_Class* object) {
      env().events.push_back("destroy " + env().name(object));
      --object->class_info->head.nb_exist;
      env().live.erase(object);
      std::free(object);
    });
    obj_class.amnesia = reinterpret_cast<void*>(+[](gen::_TKV_ClassInfo* info) {
      env().events.push_back(fmt::format("obj amnesia {}", reinterpret_cast<const char*>(info->head.class_name)));
    });
    jobj::tkvObj.set(&obj_class);
    jobj::tkvInitClassInfo.fn = &init_class_info;
    jobj::tkvNew.fn = &tkv_new;
    jobj::tkvIsDescendantOf.fn = &is_descendant;
    jobj::TKV_IDGetDataFromTable.fn = [](void*, std::uintptr_t id, std::int32_t*) -> void* {
      auto it = env().ids.find(id);
      return it == env().ids.end() ? nullptr : it->second;
    };
    jobj::TKV_IDRemoveByIDFromTable.fn = [](void*, std::uintptr_t id) {
      env().events.push_back(fmt::format("id remove {:#x}", id));
      env().ids.erase(id);
    };
    jobj::TKV_VecAlloc.fn = [] {
      auto* v = static_cast<Vec*>(std::calloc(1, sizeof(Vec)));
      env().live.insert(v);
      return v;
    };
    jobj::TKV_VecFree.fn = [](Vec* v) {
      env().events.push_back(fmt::format("vec free {}", v->x));
      env().live.erase(v);
      std::free(v);
    };
    jobj::TKV_MtxFree.fn = [](std::array<float, 4>* m) { env().events.push_back(fmt::format("mtx free {}", (*m)[0])); };
    jobj::TKV_DObjRemoveAll.fn = [](TKV_DObj* d) { env().events.push_back("dobj remove " + env().name(d)); };
    jobj::TKV_RObjRemoveAll.fn = [](TKV_RObj* r) { env().events.push_back("robj remove " + env().name(r)); };
    jobj::TKV_AObjRemove.fn = [](TKV_AObj* a) { env().events.push_back("aobj remove " + env().name(a)); };
  }

  ~JObjEnv() {
    for (void* p : live) std::free(p);
    jobj::tkvObj.set(nullptr);
    jobj::tkvInitClassInfo.fn = nullptr;
    jobj::tkvNew.fn = nullptr;
    jobj::tkvIsDescendantOf.fn = nullptr;
    jobj::TKV_IDGetDataFromTable.fn = nullptr;
    jobj::TKV_IDRemoveByIDFromTable.fn = nullptr;
    jobj::TKV_VecAlloc.fn = nullptr;
    jobj::TKV_VecFree.fn = nullptr;
    jobj::TKV_MtxFree.fn = nullptr;
    jobj::TKV_DObjRemoveAll.fn = nullptr;
    jobj::TKV_RObjRemoveAll.fn = nullptr;
    jobj::TKV_AObjRemove.fn = nullptr;
    tkvJObj = TKV_JObjInfo{};
    tkvJObj.parent.head.info_init = reinterpret_cast<void*>(&JObjInfoInit);
    TKV_JObjLib = TKV_JObjState{};
    active() = nullptr;
  }

  std::string name(const void* p) const {
    auto it = names.find(p);
    return it == names.end() ? fmt::format("{}", p) : it->second;
  }

  // A new joint of the current default class, named for the events.
  TKV_JObj* joint(const std::string& n) {
    TKV_JObj* j = TKV_JObjAlloc();
    names[j] = n;
    return j;
  }
  bool alive(const void* p) const { return live.count(const_cast<void*>(p)) != 0; }

  static std::int32_t is_descendant(gen::_TKV_ClassInfo* info, gen::_TKV_ClassInfo* ancestor) {
    for (; info != nullptr; info = info->head.parent) {
      if (info == ancestor) return 1;
    }
    return 0;
  }
};

// Links the children under the parent in order (first child first).
inline void link_children(TKV_JObj* parent, std::initializer_list<TKV_JObj*> children) {
  TKV_JObj* prev = nullptr;
  for (TKV_JObj* c : children) {
    c->parent = parent;
    c->next = nullptr;
    if (prev == nullptr) {
      parent->child = c;
    } else {
      prev->next = c;
    }
    prev = c;
  }
}

}  // namespace quorl_runtime_test
