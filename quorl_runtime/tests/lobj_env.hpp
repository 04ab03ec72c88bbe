#pragma once
// Test helpers for lights and world-position objects: a small class registry
// behind the class slots (objects from the process heap, releases and
// destructions logged), recording stand-ins for the reference objects and
// joints, the pools of list entries and animations, and a camera.
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/src/tu/wobj.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/gx_record.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "tests/fixtures/curve_writer.hpp"

namespace quorl_runtime_test {

// The test camera: only its viewing matrix is read.
struct Camera {
  Mtx view_mtx;
  TKV_CObj* cobj() { return reinterpret_cast<TKV_CObj*>(this); }
};

namespace fx = quorl::fixtures;

// Everything the units ask of units not built yet, as text.
inline std::vector<std::string>& unit_calls() {
  static std::vector<std::string> calls;
  return calls;
}

template <class... A>
void note(fmt::format_string<A...> f, A&&... args) {
  unit_calls().push_back(fmt::format(f, std::forward<A>(args)...));
}

namespace gen = quorl_types::gen;

// The class records keep texts as bytes and operations as plain words.
inline std::uint8_t* text(const char* s) { return reinterpret_cast<std::uint8_t*>(const_cast<char*>(s)); }
inline const char* str(const std::uint8_t* s) { return reinterpret_cast<const char*>(s); }
template <class F>
void* op(F f) {
  return reinterpret_cast<void*>(f);
}
template <class F>
F call(void* word) {
  return reinterpret_cast<F>(word);
}

// The registry of the runtime's classes as Part of the class system
// describes it, over plain heap memory.
struct ClassRegistry {
  using Info = gen::_TKV_ClassInfo;
  using Object = gen::_TKV_Class;
  static inline std::map<std::string, Info*> by_name;
  static inline std::uint32_t live = 0;
  static inline bool fail_new = false;

  // The object class every class derives from.
  static Info& base() {
    static Info info = [] {
      Info i{};
      i.head.flags = 1;
      i.head.obj_size = sizeof(Object);
      i.head.info_size = sizeof(Info);
      i.alloc = op(+[](Info* c) -> Object* {
        ++live;
        return static_cast<Object*>(::operator new(static_cast<std::size_t>(c->head.obj_size)));
      });
      i.init = op(+[](Object*) { return 0; });
      i.release = op(+[](Object* o) { note("release {}", str(o->class_info->head.class_name)); });
      i.destroy = op(+[](Object* o) {
        note("destroy {}", str(o->class_info->head.class_name));
        --live;
        ::operator delete(o);
      });
      i.amnesia = op(+[](Info* c) { note("amnesia {}", str(c->head.class_name)); });
      return i;
    }();
    return info;
  }

  static void init_class(Info* info, Info* parent, const char* library, const char* name, std::int16_t info_size,
                         std::int16_t obj_size) {
    info->head.flags = 1;
    info->head.library_name = text(library);
    info->head.class_name = text(name);
    info->head.obj_size = obj_size;
    info->head.info_size = info_size;
    info->head.parent = parent;
    info->head.next = info->head.child = nullptr;
    if (parent == nullptr) return;
    if ((parent->head.flags & 1) == 0) call<void (*)()>(parent->head.info_init)();
    info->alloc = parent->alloc;
    info->init = parent->init;
    info->release = parent->release;
    info->destroy = parent->destroy;
    info->amnesia = parent->amnesia;
    info->head.next = parent->head.child;
    parent->head.child = info;
  }

  static Object* make(Info* info) {
    if ((info->head.flags & 1) == 0) call<void (*)()>(info->head.info_init)();
    if (fail_new) return nullptr;
    Object* object = call<Object* (*)(Info*)>(info->alloc)(info);
    std::memset(object, 0, static_cast<std::size_t>(info->head.obj_size));
    object->class_info = info;
    return object;
  }

  static Info* search(const char* name) {
    auto it = by_name.find(name);
    return it != by_name.end() ? it->second : nullptr;
  }

  ClassRegistry() {
    by_name.clear();
    live = 0;
    fail_new = false;
    for (auto* s : {&lobj::tkvInitClassInfo, &wobj::tkvInitClassInfo}) s->fn = &init_class;
    for (auto* s : {&lobj::tkvNew, &wobj::tkvNew}) s->fn = &make;
    for (auto* s : {&lobj::tkvSearchClassInfo, &wobj::tkvSearchClassInfo}) s->fn = &search;
    lobj::tkvObj.set(&base());
    wobj::tkvObj.set(&base());
    // Both built-in classes start uninitialised, as at load.
    tkvLObj = {};
    tkvLObj.parent.head.info_init = op(&LObjInfoInit);
    tkvWObj = {};
    tkvWObj.parent.head.info_init = op(&WObjInfoInit);
    base().head.child = nullptr;
    TKV_LObjLib = {};
    TKV_WObjLib = {};
  }
  ~ClassRegistry() {
    for (auto* s : {&lobj::tkvInitClassInfo, &wobj::tkvInitClassInfo}) s->fn = nullptr;
    for (auto* s : {&lobj::tkvNew, &wobj::tkvNew}) s->fn = nullptr;
    for (auto* s : {&lobj::tkvSearchClassInfo, &wobj::tkvSearchClassInfo}) s->fn = nullptr;
    lobj::tkvObj.set(nullptr);
    wobj::tkvObj.set(nullptr);
  }
};

// A reference-object list as the stand-ins hand it out.
inline TKV_RObj* fake_robj(std::uintptr_t n) { return reinterpret_cast<TKV_RObj*>(n); }

// The reference objects and joints, recorded.
struct UnitStandIns {
  UnitStandIns() {
    unit_calls().clear();
    wobj::TKV_RObjLoadDesc.fn = [](TKV_RObjDesc* d) {
      note("RObjLoadDesc {}", static_cast<void*>(d));
      return d != nullptr ? fake_robj(0x700) : nullptr;
    };
    wobj::TKV_RObjRemoveAll.fn = [](TKV_RObj* r) { note("RObjRemoveAll {}", static_cast<void*>(r)); };
    wobj::TKV_RObjResolveRefsAll.fn = [](TKV_RObj* r, TKV_RObjDesc* d) {
      note("RObjResolveRefsAll {} {}", static_cast<void*>(r), static_cast<void*>(d));
    };
    wobj::TKV_RObjAddAnimAll.fn = [](TKV_RObj* r, TKV_RObjAnimJoint* a) {
      note("RObjAddAnimAll {} {}", static_cast<void*>(r), static_cast<void*>(a));
    };
    wobj::TKV_RObjReqAnimAll.fn = [](TKV_RObj* r, float f) { note("RObjReqAnimAll {} {}", static_cast<void*>(r), f); };
    wobj::TKV_RObjRemoveAnimAll.fn = [](TKV_RObj* r) { note("RObjRemoveAnimAll {}", static_cast<void*>(r)); };
    wobj::TKV_RObjAnimAll.fn = [](TKV_RObj* r) { note("RObjAnimAll {}", static_cast<void*>(r)); };
    wobj::TKV_JObjSetupMatrixSub.fn = [](TKV_JObj* j) { note("JObjSetupMatrixSub {}", static_cast<void*>(j)); };
    lobj::cobj_view_mtx.fn = [](TKV_CObj* c) -> CMtxPtr { return reinterpret_cast<Camera*>(c)->view_mtx; };
  }
  ~UnitStandIns() {
    for (auto* s : {&wobj::TKV_RObjRemoveAll, &wobj::TKV_RObjRemoveAnimAll, &wobj::TKV_RObjAnimAll}) s->fn = nullptr;
    wobj::TKV_RObjLoadDesc.fn = nullptr;
    wobj::TKV_RObjResolveRefsAll.fn = nullptr;
    wobj::TKV_RObjAddAnimAll.fn = nullptr;
    wobj::TKV_RObjReqAnimAll.fn = nullptr;
    wobj::TKV_JObjSetupMatrixSub.fn = nullptr;
    lobj::cobj_view_mtx.fn = nullptr;
    for (auto* s : {&wobj::jobj_flags}) s->fn = nullptr;
    wobj::jobj_mtx.fn = nullptr;
    wobj::jobj_spline.fn = nullptr;
    wobj::splArcLengthPoint.fn = nullptr;
    lobj::TKV_ObjAlloc.fn = nullptr;
  }
};

// A curve of one track from `from` to `to` over `frames` frames (linear),
// holding `to` afterwards.
struct Track {
  fx::Bytes bytes;
  TKV_FObjDesc desc;
  Track(std::uint8_t type, double from, double to, std::uint32_t frames)
      : bytes(fx::write_curve(std::vector<fx::CurveKey>{{fx::kCurveLinear, from, 0, frames}, {fx::kCurveLinear, to}})),
        desc{nullptr, static_cast<std::uint32_t>(bytes.size()), 0.0f, type, 0, 0, 0, bytes.data()} {}
};

// Everything lights and points need: pools, the class registry, the stand-
// ins and a recorder of the graphics calls.
struct LightEnv : PoolEnv, ClassRegistry, UnitStandIns {
  GxRecord gx;

  LightEnv() {
    TKV_ListInitAllocData();
    TKV_AObjInitAllocData();
    TKV_FObjInitAllocData();
    TKV_AObjInitEndCallBack();
  }
  ~LightEnv() { TKV_AObjEnd = {}; }

  // A light of the built-in class, with its flags, colour and priority.
  static TKV_LObj* light(std::uint16_t flags, quorl_runtime::gx::GXColor color = {255, 255, 255, 255},
                         std::uint16_t priority = 0) {
    TKV_LightDesc desc{};
    desc.flags = flags;
    desc.color = {color.r, color.g, color.b, color.a};
    TKV_LObj* l = TKV_LObjLoadDesc(&desc);
    l->priority = priority;
    return l;
  }

  // A point of the built-in class at a position.
  static TKV_WObj* point(Vec3 pos) {
    TKV_WObj* w = TKV_WObjAlloc();
    TKV_WObjSetPosition(w, &pos);
    return w;
  }

  // The current lights in list order.
  static std::vector<TKV_LObj*> current() {
    std::vector<TKV_LObj*> out;
    for (TKV_SList* e = TKV_LObjLib.current; e != nullptr; e = e->next) out.push_back(static_cast<TKV_LObj*>(e->data));
    return out;
  }
};

}  // namespace quorl_runtime_test
