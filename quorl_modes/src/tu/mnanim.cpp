#include "quorl_modes/src/tu/mnanim.hpp"

#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"

namespace mnanim {
namespace {

using quorl_link_abi::call_by_name_as;
using quorl_link_abi::CallSite;

constexpr float no_frame = -1.0f;

float aobj_frame(const TKV_AObj* aobj) { return aobj->curr_frame; }

// The joint tree or the joint alone, with or without stopping its tracks.
struct Steps {
  bool tree;
  bool stop;
  std::uint32_t kinds;
  void request(TKV_JObj* jobj, float frame) const {
    if (tree) {
      TKV_JObjReqAnimAll(jobj, frame);
    } else {
      TKV_JObjReqAnim(jobj, frame);
    }
    if (stop) TKV_ForeachAnim(jobj, 6, kinds, reinterpret_cast<void*>(&mn_StopFObjByTrack), 7, 255);
  }
  void advance(TKV_JObj* jobj) const {
    if (tree) {
      TKV_JObjAnimAll(jobj);
    } else {
      TKV_JObjAnim(jobj);
    }
  }
};

float window_step(TKV_JObj* jobj, const FrameWindow* w, Steps steps) {
  float cur = mn_8022F298(jobj);
  if (!(cur >= w->start && w->end >= cur)) steps.request(jobj, w->start);
  float v;
  if (w->loop == hold_at_end) {
    cur = mn_8022F298(jobj);
    if (!(w->end > cur)) return cur;
    steps.advance(jobj);
    cur = mn_8022F298(jobj);
    if (!(cur > w->end)) return cur;
    v = w->end;
  } else {
    steps.advance(jobj);
    cur = mn_8022F298(jobj);
    if (!(cur >= w->end)) return cur;
    v = (cur - w->end) + w->loop;
  }
  steps.request(jobj, v);
  steps.advance(jobj);
  return v;
}

}  // namespace

float mn_8022F298(TKV_JObj* jobj) {
  if (jobj->aobj != nullptr) return aobj_frame(jobj->aobj);
  if (jobj_has_dobjs(jobj->flags) && jobj->u.dobj != nullptr && jobj->u.dobj->mobj != nullptr) {
    TKV_MObj* mobj = jobj->u.dobj->mobj;
    if (mobj->aobj != nullptr) return aobj_frame(mobj->aobj);
    if (mobj->tobj != nullptr && mobj->tobj->aobj != nullptr) return aobj_frame(mobj->tobj->aobj);
  }
  if ((jobj->flags & JOBJ_INSTANCE) != 0 || jobj->child == nullptr) return no_frame;
  for (TKV_JObj* child = jobj->child; child != nullptr; child = child->next) {
    float f = mn_8022F298(child);
    if (f != no_frame) return f;
  }
  return no_frame;
}

float mn_8022ED6C(TKV_JObj* jobj, const FrameWindow* window) { return window_step(jobj, window, {true, false, 0}); }
float mn_8022EC18(TKV_JObj* jobj, const FrameWindow* window, std::uint32_t kinds) {
  return window_step(jobj, window, {true, true, kinds});
}
float mn_8022EFD8(TKV_JObj* jobj, const FrameWindow* window) { return window_step(jobj, window, {false, false, 0}); }
float mn_8022EE84(TKV_JObj* jobj, const FrameWindow* window, std::uint32_t kinds) {
  return window_step(jobj, window, {false, true, kinds});
}

void mn_StopFObjByTrack(TKV_AObj* aobj, void* owner, std::uint32_t track) {
  for (TKV_FObj* node = aobj->fobj; node != nullptr;) {
    TKV_FObj* next = node->next;
    if (track == 255 || node->obj_type == track) TKV_FObjStopAnim(node, owner, nullptr, 0.0f);
    node = next;
  }
}

void mn_8022F3D8(void* obj, std::uint8_t track, std::uint32_t kinds) {
  TKV_ForeachAnim(obj, 6, kinds, reinterpret_cast<void*>(&mn_StopFObjByTrack), 7, track);
}

void TKV_AObjReqAnim(TKV_AObj* aobj, float frame) {
  if (ext_hook::offer<void>("TKV_AObjReqAnim", aobj, frame)) return;
  ::TKV_AObjReqAnim(aobj, frame);
}

void TKV_JObjReqAnimAll(TKV_JObj* jobj, float frame) {
  if (auto f = TKV_JObjReqAnimAll_override.fn) return f(jobj, frame);
  call_by_name_as<void>(CallSite::one_slot, "TKV_JObjReqAnimAll", jobj, frame);
}

void TKV_JObjAnimAll(TKV_JObj* jobj) {
  if (auto f = TKV_JObjAnimAll_override.fn) return f(jobj);
  call_by_name_as<void>(CallSite::one_slot, "TKV_JObjAnimAll", jobj);
}

void TKV_JObjReqAnim(TKV_JObj* jobj, float frame) {
  if (auto f = TKV_JObjReqAnim_override.fn) return f(jobj, frame);
  call_by_name_as<void>(CallSite::one_slot, "TKV_JObjReqAnim", jobj, frame);
}

void TKV_JObjAnim(TKV_JObj* jobj) {
  if (auto f = TKV_JObjAnim_override.fn) return f(jobj);
  call_by_name_as<void>(CallSite::one_slot, "TKV_JObjAnim", jobj);
}

void TKV_ForeachAnim(void* obj, std::uint32_t type, std::uint32_t kinds, void* callback, std::uint32_t format,
                     std::uint32_t arg) {
  if (auto f = TKV_ForeachAnim_override.fn) return f(obj, type, kinds, callback, format, arg);
  call_by_name_as<void>(CallSite::one_slot, "TKV_ForeachAnim", obj, type, kinds, callback, format, arg);
}

void TKV_FObjStopAnim(TKV_FObj* fobj, void* owner, void* update, float advance) {
  if (auto f = TKV_FObjStopAnim_override.fn) return f(fobj, owner, update, advance);
  call_by_name_as<void>(CallSite::one_slot, "TKV_FObjStopAnim", fobj, owner, update, advance);
}

}  // namespace mnanim
