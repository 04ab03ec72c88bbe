#pragma once
// Test helpers for cameras: a stand-in class registry (classes are set up
// on first use, objects are zeroed blocks held by the environment),
// world-position objects and matrices from the environment, a 640 x 480
// video mode, the render pass and the view's projection scale as the test
// sets them, and camera descriptions by projection.
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/video.hpp"

namespace quorl_runtime_test {

namespace gen = quorl_types::gen;

struct CObjEnv {
  // The base class: no operations.
  static inline gen::_TKV_ClassInfo base_class{};
  static inline CObjEnv* active = nullptr;

  std::deque<std::vector<std::uint64_t>> blocks;
  std::deque<TKV_WObj> wobjs;
  std::deque<Mtx> matrices;
  std::vector<std::string> calls;
  // Reference-object and display-queue calls, apart.
  std::vector<std::string> robj_calls;
  std::vector<std::string> queue_calls;
  std::uint32_t pass = TKV_RP_SCREEN;
  float scale = 1.0f;
  bool fail_new = false;
  bool fail_wobj = false;
  gen::_TKV_ClassInfo* named = nullptr;

  CObjEnv() {
    active = this;
    TKV_CObjLib = {};
    cobj::tkvObj.set(&base_class);
    cobj::tkvInitClassInfo.fn = [](gen::_TKV_ClassInfo* info, gen::_TKV_ClassInfo* parent, const char*,
                                   const char* class_name, std::int16_t info_size, std::int16_t obj_size) {
      info->head.flags |= 1;
      info->head.class_name = reinterpret_cast<std::uint8_t*>(const_cast<char*>(class_name));
      info->head.info_size = info_size;
      info->head.obj_size = obj_size;
      info->head.parent = parent;
      info->alloc = parent->alloc;
      info->init = parent->init;
      info->release = parent->release;
      info->destroy = parent->destroy;
      info->amnesia = parent->amnesia;
    };
    cobj::tkvNew.fn = [](gen::_TKV_ClassInfo* info) -> gen::_TKV_Class* {
      CObjEnv& env = *active;
      if ((info->head.flags & 1) == 0) reinterpret_cast<void (*)()>(info->head.info_init)();
      if (env.fail_new) return nullptr;
      auto words = (static_cast<std::size_t>(info->head.obj_size) + 7) / 8;
      auto* object = reinterpret_cast<gen::_TKV_Class*>(env.blocks.emplace_back(words, 0).data());
      object->class_info = info;
      if (info->init != nullptr && reinterpret_cast<int (*)(gen::_TKV_Class*)>(info->init)(object) < 0) return nullptr;
      env.calls.push_back("new " + std::string(reinterpret_cast<const char*>(info->head.class_name)));
      return object;
    };
    cobj::tkvSearchClassInfo.fn = [](const char* name) {
      active->calls.push_back("search " + std::string(name));
      return active->named;
    };
    cobj::TKV_WObjAlloc.fn = []() -> TKV_WObj* {
      if (active->fail_wobj) return nullptr;
      return &active->wobjs.emplace_back();
    };
    cobj::TKV_WObjUnref.fn = [](TKV_WObj* w) { active->calls.push_back("unref " + active->wobj_name(w)); };
    cobj::TKV_MtxAlloc.fn = [] { return reinterpret_cast<std::array<float, 4>*>(active->matrices.emplace_back()); };
    cobj::TKV_MtxFree.fn = [](std::array<float, 4>*) { active->calls.push_back("mtx free"); };
    cobj::TKV_GetCurrentRenderPass.fn = [] { return active->pass; };
    quorl_runtime::view::View_ProjectionScaleBits.fn = [] { return std::bit_cast<std::uint32_t>(active->scale); };
    wobj::TKV_RObjLoadDesc.fn = [](TKV_RObjDesc* d) {
      active->robj_calls.push_back("load");
      return reinterpret_cast<TKV_RObj*>(d);
    };
    wobj::TKV_RObjRemoveAll.fn = [](TKV_RObj*) { active->robj_calls.push_back("remove all"); };
    wobj::TKV_RObjResolveRefsAll.fn = [](TKV_RObj*, TKV_RObjDesc*) { active->robj_calls.push_back("resolve"); };
    wobj::TKV_RObjAddAnimAll.fn = [](TKV_RObj*, TKV_RObjAnimJoint*) { active->robj_calls.push_back("add anim"); };
    wobj::TKV_RObjReqAnimAll.fn = [](TKV_RObj*, float f) {
      active->robj_calls.push_back("req anim " + std::to_string(static_cast<int>(f)));
    };
    wobj::TKV_RObjRemoveAnimAll.fn = [](TKV_RObj*) { active->robj_calls.push_back("remove anim"); };
    wobj::TKV_RObjAnimAll.fn = [](TKV_RObj*) { active->robj_calls.push_back("anim"); };
    cobj::_TKV_ZListClear.fn = [] { active->queue_calls.push_back("clear"); };
    cobj::_TKV_ZListSort.fn = [] { active->queue_calls.push_back("sort"); };
    cobj::TKV_JObjDispFlushQueues.fn = [] { active->queue_calls.push_back("flush"); };
    GXRenderModeObj& r = TKV_VIData.current.vi.rmode;
    r = {};
    r.fbWidth = 640;
    r.efbHeight = 480;
    r.xfbHeight = 480;
    r.viWidth = 640;
    r.viHeight = 480;
  }
  ~CObjEnv() {
    cobj::tkvObj.set(nullptr);
    for (auto* s : {&cobj::TKV_MtxFree}) s->fn = nullptr;
    cobj::tkvInitClassInfo.fn = nullptr;
    cobj::tkvNew.fn = nullptr;
    cobj::tkvSearchClassInfo.fn = nullptr;
    cobj::TKV_WObjAlloc.fn = nullptr;
    cobj::TKV_WObjUnref.fn = nullptr;
    cobj::TKV_MtxAlloc.fn = nullptr;
    cobj::TKV_GetCurrentRenderPass.fn = nullptr;
    quorl_runtime::view::View_ProjectionScaleBits.fn = nullptr;
    for (auto* s : {&wobj::TKV_RObjRemoveAll, &wobj::TKV_RObjRemoveAnimAll, &wobj::TKV_RObjAnimAll}) s->fn = nullptr;
    wobj::TKV_RObjLoadDesc.fn = nullptr;
    wobj::TKV_RObjResolveRefsAll.fn = nullptr;
    wobj::TKV_RObjAddAnimAll.fn = nullptr;
    wobj::TKV_RObjReqAnimAll.fn = nullptr;
    for (auto* s : {&cobj::_TKV_ZListClear, &cobj::_TKV_ZListSort, &cobj::TKV_JObjDispFlushQueues}) s->fn = nullptr;
    TKV_CObjLib = {};
    TKV_VIData = {};
    active = nullptr;
  }
  CObjEnv(const CObjEnv&) = delete;
  CObjEnv& operator=(const CObjEnv&) = delete;

  std::string wobj_name(const TKV_WObj* w) const {
    for (std::size_t i = 0; i < wobjs.size(); ++i) {
      if (&wobjs[i] == w) return "w" + std::to_string(i);
    }
    return w == nullptr ? "null" : "elsewhere";
  }
};

// World-position descriptions of an eye and an interest.
struct PointDescs {
  gen::TKV_WObjDesc eye{nullptr, {0.0f, 0.0f, 10.0f}, nullptr};
  gen::TKV_WObjDesc interest{nullptr, {0.0f, 0.0f, 0.0f}, nullptr};
};

// A camera description: viewport and scissor (left, right, top, bottom),
// the projection's parameters after near and far.
inline TKV_CObjDesc camera_desc(PointDescs& points, std::uint16_t type, std::initializer_list<float> params,
                                std::int16_t left = 0, std::int16_t right = 640, std::int16_t top = 0,
                                std::int16_t bottom = 480) {
  TKV_CObjDesc d{};
  d.frustum.projection_type = type;
  d.frustum.viewport = {left, right, top, bottom};
  d.frustum.scissor = {static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(right),
                       static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(bottom)};
  d.frustum.eyepos = &points.eye;
  d.frustum.interest = &points.interest;
  d.frustum.nnear = 1.0f;
  d.frustum.ffar = 100.0f;
  float* tail[4] = {&d.frustum.top, &d.frustum.bottom, &d.frustum.left, &d.frustum.right};
  int i = 0;
  for (float p : params) *tail[i++] = p;
  return d;
}

}  // namespace quorl_runtime_test
