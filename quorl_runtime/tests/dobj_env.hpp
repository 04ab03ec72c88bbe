#pragma once
// Test helpers for display objects: a small class registry behind the unit's
// class imports (the base class, tkvInitClassInfo, tkvNew and the lookup by
// class name, as the class system does them), and recording stand-ins for
// the display pipeline: materials and polygon objects made from their
// descriptions and named by their class-name texts, their class operations,
// and every call the unit makes into them, as text.
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_runtime/tests/class_env.hpp"

namespace quorl_runtime_test {

namespace gen = quorl_types::gen;

struct DObjEnv : ClassEnv {
  gen::_TKV_ClassInfo base{};  // the base class ("tkv_class")
  std::vector<std::string> events;
  std::map<const void*, std::string> names;
  std::map<std::string, gen::_TKV_ClassInfo*> classes;  // what tkvSearchClassInfo finds
  std::set<void*> live;
  std::deque<TKV_MObj> mobjs;
  std::deque<TKV_PObj> pobjs;
  bool fail_alloc = false;
  // The material and polygon class operations the accessors answer.
  TKV_MObjRenderOp setup = &record_setup;
  TKV_MObjRenderOp unset = &record_unset;
  TKV_PObjDispOp disp = &record_disp;

  static DObjEnv*& active() {
    static DObjEnv* env = nullptr;
    return env;
  }
  static DObjEnv& env() { return *active(); }

  DObjEnv() {
    active() = this;
    reset_unit();
    base.head.flags = 1;
    base.head.library_name = text("syspelquin_base_library");
    base.head.class_name = text("tkv_class");
    base.head.obj_size = sizeof(gen::_TKV_Class);
    base.head.info_size = sizeof(gen::_TKV_ClassInfo);
    base.alloc = reinterpret_cast<void*>(+[](gen::_TKV_ClassInfo* info) -> gen::_TKV_Class* {
      if (env().fail_alloc) return nullptr;
      void* p = std::calloc(1, static_cast<std::size_t>(info->head.obj_size));
      env().live.insert(p);
      ++info->head.nb_exist;
      return static_cast<gen::_TKV_Class*>(p);
    });
    base.init = reinterpret_cast<void*>(+[](gen::_TKV_Class*) { return 0; });
    base.release = reinterpret_cast<void*>(
        +[](gen::_TKV_Class* object) { env().events.push_back("base release " + env().name(object)); });
    base.destroy = reinterpret_cast<void*>(+[](gen::_TKV_Class* object) {
      env().events.push_back("destroy " + env().name(object));
      --object->class_info->head.nb_exist;
      env().live.erase(object);
      std::free(object);
    });
    base.amnesia = reinterpret_cast<void*>(+[](gen::_TKV_ClassInfo* info) {
      env().events.push_back(fmt::format("base amnesia {}", reinterpret_cast<const char*>(info->head.class_name)));
    });
    dobj::tkvClass.set(&base);
    dobj::tkvInitClassInfo.fn = &init_class_info;
    dobj::tkvNew.fn = &tkv_new;
    dobj::tkvSearchClassInfo.fn = [](const char* name) -> gen::_TKV_ClassInfo* {
      env().events.push_back(fmt::format("search {}", name));
      auto it = env().classes.find(name);
      return it == env().classes.end() ? nullptr : it->second;
    };
    dobj::TKV_AObjRemove.fn = [](::TKV_AObj* a) { env().note("aobj remove", a); };

    dobj::TKV_MObjLoadDesc.fn = [](_TKV_MObjDesc* desc) -> TKV_MObj* {
      if (desc == nullptr) return nullptr;
      TKV_MObj& m = env().mobjs.emplace_back();
      m.rendermode = desc->rendermode;
      env().names[&m] = reinterpret_cast<const char*>(desc->class_name);
      env().note("mobj load", &m);
      return &m;
    };
    dobj::TKV_PObjLoadDesc.fn = [](TKV_PObjDesc* desc) -> TKV_PObj* {
      TKV_PObj* head = nullptr;
      TKV_PObj** at = &head;
      for (; desc != nullptr; desc = desc->next) {
        TKV_PObj& p = env().pobjs.emplace_back();
        env().names[&p] = reinterpret_cast<const char*>(desc->class_name);
        env().note("pobj load", &p);
        *at = &p;
        at = &p.next;
      }
      return head;
    };
    dobj::TKV_MObjRemove.fn = [](TKV_MObj* m) { env().note("mobj remove", m); };
    dobj::TKV_PObjRemoveAll.fn = [](TKV_PObj* p) { env().note("pobj remove", p); };
    dobj::TKV_MObjSetCurrent.fn = [](TKV_MObj* m) { env().note("current", m); };
    dobj::TKV_StateInvalidate.fn = [](std::int32_t s) { env().events.push_back(fmt::format("invalidate {}", s)); };
    dobj::TKV_PObjAnimAll.fn = [](TKV_PObj* p) { env().note("pobj anim", p); };
    dobj::TKV_MObjAnim.fn = [](TKV_MObj* m) { env().note("mobj anim", m); };
    dobj::TKV_PObjAddAnimAll.fn = [](TKV_PObj* p, TKV_ShapeAnim* a) {
      env().events.push_back(fmt::format("pobj add {} {}", env().name(p), env().name(a)));
    };
    dobj::TKV_MObjAddAnim.fn = [](TKV_MObj* m, _TKV_MatAnim* a) {
      env().events.push_back(fmt::format("mobj add {} {}", env().name(m), env().name(a)));
    };
    dobj::TKV_PObjReqAnimAllByFlags.fn = [](TKV_PObj* p, float frame, std::uint32_t flags) {
      env().events.push_back(fmt::format("pobj req {} {} {:#x}", env().name(p), frame, flags));
    };
    dobj::TKV_MObjReqAnimByFlags.fn = [](TKV_MObj* m, float frame, std::uint32_t flags) {
      env().events.push_back(fmt::format("mobj req {} {} {:#x}", env().name(m), frame, flags));
    };
    dobj::TKV_PObjRemoveAnimAllByFlags.fn = [](TKV_PObj* p, std::uint32_t flags) {
      env().events.push_back(fmt::format("pobj unanim {} {:#x}", env().name(p), flags));
    };
    dobj::TKV_MObjRemoveAnimByFlags.fn = [](TKV_MObj* m, std::uint32_t flags) {
      env().events.push_back(fmt::format("mobj unanim {} {:#x}", env().name(m), flags));
    };
    dobj::TKV_PObjResolveRefsAll.fn = [](TKV_PObj* p, TKV_PObjDesc* d) {
      env().events.push_back(fmt::format("pobj resolve {} {}", env().name(p), env().name(d)));
    };
    dobj::mobj_class_setup.fn = [](TKV_MObj*) { return env().setup; };
    dobj::mobj_class_unset.fn = [](TKV_MObj*) { return env().unset; };
    dobj::pobj_class_disp.fn = [](TKV_PObj*) { return env().disp; };
  }

  ~DObjEnv() {
    for (void* p : live) std::free(p);
    dobj::tkvClass.set(nullptr);
    dobj::tkvInitClassInfo.fn = nullptr;
    dobj::tkvNew.fn = nullptr;
    dobj::tkvSearchClassInfo.fn = nullptr;
    dobj::TKV_AObjRemove.fn = nullptr;
    for (auto* s : {&dobj::TKV_MObjRemove, &dobj::TKV_MObjSetCurrent, &dobj::TKV_MObjAnim}) s->fn = nullptr;
    for (auto* s : {&dobj::TKV_PObjRemoveAll, &dobj::TKV_PObjAnimAll}) s->fn = nullptr;
    dobj::TKV_MObjLoadDesc.fn = nullptr;
    dobj::TKV_PObjLoadDesc.fn = nullptr;
    dobj::TKV_StateInvalidate.fn = nullptr;
    dobj::TKV_PObjAddAnimAll.fn = nullptr;
    dobj::TKV_MObjAddAnim.fn = nullptr;
    dobj::TKV_PObjReqAnimAllByFlags.fn = nullptr;
    dobj::TKV_MObjReqAnimByFlags.fn = nullptr;
    dobj::TKV_PObjRemoveAnimAllByFlags.fn = nullptr;
    dobj::TKV_MObjRemoveAnimByFlags.fn = nullptr;
    dobj::TKV_PObjResolveRefsAll.fn = nullptr;
    dobj::mobj_class_setup.fn = nullptr;
    dobj::mobj_class_unset.fn = nullptr;
    dobj::pobj_class_disp.fn = nullptr;
    TKV_DObjDispOverride.fn = nullptr;
    TKV_DObjPostMObjHook.fn = nullptr;
    TKV_DObjReleaseHook.fn = nullptr;
    TKV_DObjTintHook.fn = nullptr;
    TKV_PObjTintHook.fn = nullptr;
    reset_unit();
    active() = nullptr;
  }

  // The unit as at load: the built-in class not yet initialised, no default.
  static void reset_unit() {
    tkvDObj = TKV_DObjInfo{};
    tkvDObj.parent.head.info_init = reinterpret_cast<void*>(&DObjInfoInit);
    TKV_DObjLib = TKV_DObjState{};
  }

  std::string name(const void* p) const {
    if (p == nullptr) return "null";
    auto it = names.find(p);
    return it == names.end() ? fmt::format("{}", p) : it->second;
  }
  void note(const char* what, const void* p) { events.push_back(fmt::format("{} {}", what, name(p))); }
  std::vector<std::string> take() { return std::exchange(events, {}); }

  // A display object of the built-in class, named, with its material and
  // polygon objects (named too; null names give none).
  TKV_DObj* dobj(const std::string& n, const char* mobj_name = nullptr,
                 std::initializer_list<const char*> pobj_names = {}) {
    auto* d = reinterpret_cast<TKV_DObj*>(tkv_new(&tkvDObj.parent));
    names[d] = n;
    if (mobj_name != nullptr) {
      d->mobj = &mobjs.emplace_back();
      names[d->mobj] = mobj_name;
    }
    TKV_PObj** at = &d->pobj;
    for (const char* pn : pobj_names) {
      TKV_PObj& p = pobjs.emplace_back();
      names[&p] = pn;
      *at = &p;
      at = &p.next;
    }
    return d;
  }
  bool alive(const void* p) const { return live.count(const_cast<void*>(p)) != 0; }

  static void record_setup(TKV_MObj* m, std::uint32_t rendermode) {
    env().events.push_back(fmt::format("setup {} {:#x}", env().name(m), rendermode));
  }
  static void record_unset(TKV_MObj* m, std::uint32_t rendermode) {
    env().events.push_back(fmt::format("unset {} {:#x}", env().name(m), rendermode));
  }
  static void record_disp(TKV_PObj* p, float* vmtx, float* pmtx, std::uint32_t rendermode) {
    env().events.push_back(fmt::format("disp {} {} {} {:#x}", env().name(p), vmtx[0], pmtx[0], rendermode));
  }
};

}  // namespace quorl_runtime_test
