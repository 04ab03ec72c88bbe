#include "quorl_runtime/src/tu/aobj.hpp"

#include <fmt/format.h>

#include <cstring>

#include "quorl_core/src/console_arith.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

QUORL_GBSS TKV_ObjAllocData TKV_AObjAllocData;
QUORL_GBSS TKV_AObjEndState TKV_AObjEnd;

namespace {

constexpr std::uint32_t kInstance = 0x1000;                   // joint flag: an instance draws another tree
constexpr std::uint32_t kJointNoDisplayList = 0x4000 | 0x20;  // spline or particle joint
constexpr std::uint16_t kNoRef = 0xFFFF;

// The object header every referenced object begins with.
struct ObjHead {
  void* class_info;
  std::uint16_t ref_count;
  std::uint16_t ref_count_individual;
};

// Addresses below one page are no object (the console's null page).
bool is_absent(const void* p) { return reinterpret_cast<std::uintptr_t>(p) < 4096; }

// The runtime's fatal report of the walk.
[[noreturn]] void fatal(std::uint32_t line, const char* message) {
  if (quorl_runtime::report::OSReport.installed()) OSReport("%s in %s on line %d.\n", message, "aobj.c", line);
  quorl::panic(fmt::format("OSPanic: aobj.c:{}: {}", line, message));
}

void visit(TKV_AObj* aobj, void* owner, std::uint32_t type, std::uint32_t mask, TKV_ForeachFunc func,
           std::uint32_t format, TKV_ForeachArg arg) {
  if ((mask & TKV_AnimMask(type)) != 0 && aobj != nullptr) callbackForeachFunc(aobj, owner, type, func, format, arg);
}

void WObjForeachAnim(void* wobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg) {
  if (wobj == nullptr) return;
  visit(aobj::wobj_aobj(wobj), wobj, TKV_ANIM_WOBJ, mask, func, format, arg);
  RObjForeachAnim(aobj::wobj_robj(wobj), mask, func, format, arg);
}

void MObjForeachAnim(void* mobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg) {
  if (mobj == nullptr) return;
  visit(aobj::mobj_aobj(mobj), mobj, TKV_ANIM_MOBJ, mask, func, format, arg);
  TObjForeachAnim(aobj::mobj_tobj(mobj), mask, func, format, arg);
}

void PObjForeachAnim(void* pobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg) {
  if (pobj == nullptr) return;
  if ((aobj::pobj_flags(pobj) & 0x3000) != 0x1000) return;
  visit(aobj::pobj_shape_set_aobj(pobj), pobj, TKV_ANIM_POBJ, mask, func, format, arg);
}

}  // namespace

void TKV_AObjInitAllocData() {
  QUORL_OVERRIDE(TKV_AObjInitAllocData);
  TKV_ObjAllocInit(&TKV_AObjAllocData, sizeof(TKV_AObj), 4);
}

TKV_ObjAllocData* TKV_AObjGetAllocData() { return &TKV_AObjAllocData; }

TKV_AObj* TKV_AObjAlloc() {
  auto* aobj = static_cast<TKV_AObj*>(aobj::TKV_ObjAlloc(&TKV_AObjAllocData));
  if (aobj == nullptr) quorl::panic("TKV_ASSERT aobj.c:489");
  std::memset(aobj, 0, sizeof *aobj);
  aobj->flags = AOBJ_STOPPED;
  aobj->framerate = 1.0f;
  return aobj;
}

void TKV_AObjFree(TKV_AObj* aobj) {
  if (aobj == nullptr) return;
  aobj::TKV_ObjFree(&TKV_AObjAllocData, aobj);
}

void TKV_AObjRemove(TKV_AObj* aobj) {
  if (aobj == nullptr) return;
  aobj::TKV_FObjRemoveAll(aobj->fobj);
  aobj->fobj = nullptr;
  // Releasing no object does nothing, so an absent one is not handed on.
  if (aobj->jobj != nullptr) aobj::TKV_JObjUnref(aobj->jobj);
  aobj->jobj = nullptr;
  TKV_AObjFree(aobj);
}

TKV_AObj* TKV_AObjLoadDesc(const TKV_AObjDesc* desc) {
  if (desc == nullptr) return nullptr;
  TKV_AObj* aobj = TKV_AObjAlloc();
  TKV_AObjSetFlags(aobj, desc->flags);
  TKV_AObjSetRewindFrame(aobj, 0.0f);
  TKV_AObjSetEndFrame(aobj, desc->end_frame);
  TKV_AObjSetFObj(aobj, aobj::TKV_FObjLoadDesc(desc->fobjdesc));
  if (desc->obj_id != nullptr) {
    auto key = reinterpret_cast<std::uintptr_t>(desc->obj_id);
    auto* jobj = static_cast<TKV_JObj*>(aobj::TKV_IDGetDataFromTable(nullptr, key, nullptr));
    if (jobj != nullptr) {
      auto* head = reinterpret_cast<ObjHead*>(jobj);
      ++head->ref_count;
      if (head->ref_count == kNoRef) quorl::panic("TKV_ASSERT aobj.c:93");
    } else {
      jobj = aobj::TKV_JObjLoadJoint(desc->obj_id);
      aobj::TKV_JObjResolveRefsAll(jobj, desc->obj_id);
    }
    if (aobj->jobj != nullptr) aobj::TKV_JObjUnref(aobj->jobj);
    aobj->jobj = jobj;
  }
  return aobj;
}

void TKV_AObjSetFObj(TKV_AObj* aobj, TKV_FObj* fobj) {
  if (aobj == nullptr) return;
  if (aobj->fobj != nullptr) aobj::TKV_FObjRemoveAll(aobj->fobj);
  aobj->fobj = fobj;
}

std::uint32_t TKV_AObjGetFlags(const TKV_AObj* aobj) { return aobj != nullptr ? aobj->flags : 0; }

void TKV_AObjSetFlags(TKV_AObj* aobj, std::uint32_t flags) {
  if (is_absent(aobj)) return;
  aobj->flags |= flags & AOBJ_MODE_MASK;
}

void TKV_AObjClearFlags(TKV_AObj* aobj, std::uint32_t flags) {
  if (aobj == nullptr) return;
  aobj->flags &= ~(flags & AOBJ_MODE_MASK);
}

void TKV_AObjSetRate(TKV_AObj* aobj, float rate) {
  if (aobj == nullptr) return;
  aobj->framerate = rate;
}

void TKV_AObjSetRewindFrame(TKV_AObj* aobj, float frame) {
  if (is_absent(aobj)) return;
  aobj->rewind_frame = frame;
}

void TKV_AObjSetEndFrame(TKV_AObj* aobj, float frame) {
  if (is_absent(aobj)) return;
  aobj->end_frame = frame;
}

float TKV_AObjGetEndFrame(const TKV_AObj* aobj) {
  if (aobj == nullptr) quorl::panic("aobj.h:0xAA aobj");
  return aobj->end_frame;
}

void TKV_AObjReqAnim(TKV_AObj* aobj, float frame) {
  if (aobj == nullptr) return;
  aobj->curr_frame = frame;
  aobj->flags = (aobj->flags & ~AOBJ_STOPPED) | AOBJ_JUST_SET;
  aobj::TKV_FObjReqAnimAll(aobj->fobj, frame);
}

void TKV_AObjSetCurrentFrame(TKV_AObj* aobj, float frame) {
  if (aobj == nullptr || (aobj->flags & AOBJ_STOPPED) != 0) return;
  aobj->curr_frame = frame;
  aobj->flags |= AOBJ_JUST_SET;
  aobj::TKV_FObjReqAnimAll(aobj->fobj, frame);
}

void TKV_AObjStopAnim(TKV_AObj* aobj, void* obj, TKV_ObjUpdateFunc update) {
  if (aobj == nullptr) return;
  aobj::TKV_FObjStopAnimAll(aobj->fobj, obj, update, aobj->framerate);
  aobj->flags |= AOBJ_STOPPED;
}

void TKV_AObjInterpretAnim(TKV_AObj* aobj, void* obj, TKV_ObjUpdateFunc update) {
  if (aobj == nullptr || (aobj->flags & AOBJ_STOPPED) != 0) return;
  float advance;
  if ((aobj->flags & AOBJ_JUST_SET) != 0) {
    aobj->flags &= ~(AOBJ_JUST_SET | AOBJ_STOPPED);
    advance = 0.0f;
  } else {
    advance = aobj->framerate;
    aobj->curr_frame += aobj->framerate;
  }
  if ((aobj->flags & AOBJ_LOOPING) != 0 && aobj->curr_frame >= aobj->end_frame) {
    if (aobj->end_frame > aobj->rewind_frame) {
      aobj::TKV_FObjStopAnimAll(aobj->fobj, obj, update, advance);
      float len = aobj->end_frame - aobj->rewind_frame;
      float over = aobj->curr_frame - aobj->rewind_frame;
      aobj->curr_frame = aobj->rewind_frame + quorl::fmath::console_fmodf(over, len);
      aobj::TKV_FObjReqAnimAll(aobj->fobj, aobj->curr_frame);
    } else {
      aobj->curr_frame = aobj->end_frame;
    }
    aobj->flags |= AOBJ_WRAPPED;
    advance = 0.0f;
  } else {
    aobj->flags &= ~AOBJ_WRAPPED;
  }
  aobj::TKV_FObjInterpretAnimAll(aobj->fobj, obj, (aobj->flags & AOBJ_NO_APPLY) != 0 ? nullptr : update, advance);
  if ((aobj->flags & AOBJ_LOOPING) == 0 && aobj->curr_frame >= aobj->end_frame) {
    aobj::TKV_FObjStopAnimAll(aobj->fobj, obj, update, aobj->framerate);
    aobj->flags |= AOBJ_STOPPED;
  }
  if ((aobj->flags & AOBJ_STOPPED) != 0) {
    ++TKV_AObjEnd.stopped;
  } else {
    ++TKV_AObjEnd.running;
  }
}

void TKV_AObjInitEndCallBack() {
  TKV_AObjEnd.stopped = 0;
  TKV_AObjEnd.running = 0;
}

void TKV_AObjInvokeCallBacks() {
  if (TKV_AObjEnd.stopped == 0 || TKV_AObjEnd.running != 0) return;
  for (TKV_AObjEndCallBack* cb = TKV_AObjEnd.callbacks; cb != nullptr; cb = cb->next) cb->func();
}

void _TKV_AObjForgetMemory() { TKV_AObjEnd.callbacks = nullptr; }

void callbackForeachFunc(TKV_AObj* aobj, void* owner, std::uint32_t type, TKV_ForeachFunc func, std::uint32_t format,
                         TKV_ForeachArg arg) {
  switch (format) {
    case AOBJ_ARG_A: reinterpret_cast<void (*)(TKV_AObj*)>(func)(aobj); break;
    case AOBJ_ARG_AF: reinterpret_cast<void (*)(TKV_AObj*, float)>(func)(aobj, arg.f); break;
    case AOBJ_ARG_AV: reinterpret_cast<void (*)(TKV_AObj*, void*)>(func)(aobj, arg.p); break;
    case AOBJ_ARG_AU: reinterpret_cast<void (*)(TKV_AObj*, std::uint32_t)>(func)(aobj, arg.u); break;
    case AOBJ_ARG_AO: reinterpret_cast<void (*)(TKV_AObj*, void*)>(func)(aobj, owner); break;
    case AOBJ_ARG_AOF: reinterpret_cast<void (*)(TKV_AObj*, void*, float)>(func)(aobj, owner, arg.f); break;
    case AOBJ_ARG_AOV: reinterpret_cast<void (*)(TKV_AObj*, void*, void*)>(func)(aobj, owner, arg.p); break;
    case AOBJ_ARG_AOU: reinterpret_cast<void (*)(TKV_AObj*, void*, std::uint32_t)>(func)(aobj, owner, arg.u); break;
    case AOBJ_ARG_AOT: reinterpret_cast<void (*)(TKV_AObj*, void*, std::uint32_t)>(func)(aobj, owner, type); break;
    case AOBJ_ARG_AOTF:
      reinterpret_cast<void (*)(TKV_AObj*, void*, std::uint32_t, float)>(func)(aobj, owner, type, arg.f);
      break;
    case AOBJ_ARG_AOTV:
      reinterpret_cast<void (*)(TKV_AObj*, void*, std::uint32_t, void*)>(func)(aobj, owner, type, arg.p);
      break;
    case AOBJ_ARG_AOTU:
      reinterpret_cast<void (*)(TKV_AObj*, void*, std::uint32_t, std::uint32_t)>(func)(aobj, owner, type, arg.u);
      break;
    default: fatal(826, "unexpected argument format.\n");
  }
}

void RObjForeachAnim(void* robj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg) {
  for (; robj != nullptr; robj = aobj::robj_next(robj)) {
    visit(aobj::robj_aobj(robj), robj, TKV_ANIM_ROBJ, mask, func, format, arg);
  }
}

void TObjForeachAnim(void* tobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg) {
  for (; tobj != nullptr; tobj = aobj::tobj_next(tobj)) {
    visit(aobj::tobj_aobj(tobj), tobj, TKV_ANIM_TOBJ, mask, func, format, arg);
  }
}

void DObjForeachAnim(void* dobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format, TKV_ForeachArg arg) {
  for (; dobj != nullptr; dobj = aobj::dobj_next(dobj)) {
    visit(aobj::dobj_aobj(dobj), dobj, TKV_ANIM_DOBJ, mask, func, format, arg);
    MObjForeachAnim(aobj::dobj_mobj(dobj), mask, func, format, arg);
    PObjForeachAnim(aobj::dobj_pobj(dobj), mask, func, format, arg);
  }
}

void JObjForeachAnim(TKV_JObj* jobj, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format,
                     TKV_ForeachArg arg) {
  if (jobj == nullptr) return;
  visit(aobj::jobj_aobj(jobj), jobj, TKV_ANIM_JOBJ, mask, func, format, arg);
  std::uint32_t flags = aobj::jobj_flags(jobj);
  if ((flags & kJointNoDisplayList) == 0) DObjForeachAnim(aobj::jobj_dobj(jobj), mask, func, format, arg);
  RObjForeachAnim(aobj::jobj_robj(jobj), mask, func, format, arg);
  if ((flags & kInstance) != 0) return;
  for (TKV_JObj* child = aobj::jobj_child(jobj); child != nullptr; child = aobj::jobj_next(child)) {
    JObjForeachAnim(child, mask, func, format, arg);
  }
}

void TKV_ForeachAnim(void* obj, std::uint32_t type, std::uint32_t mask, TKV_ForeachFunc func, std::uint32_t format,
                     TKV_ForeachArg arg) {
  if (obj == nullptr) return;
  if (format > AOBJ_ARG_AOTU) fatal(826, "unexpected argument format.\n");
  switch (type) {
    case TKV_ANIM_COBJ:
      visit(aobj::cobj_aobj(obj), obj, TKV_ANIM_COBJ, mask, func, format, arg);
      WObjForeachAnim(aobj::cobj_eye_position(obj), mask, func, format, arg);
      WObjForeachAnim(aobj::cobj_interest(obj), mask, func, format, arg);
      break;
    case TKV_ANIM_DOBJ: DObjForeachAnim(obj, mask, func, format, arg); break;
    case TKV_ANIM_FOG: visit(aobj::fog_aobj(obj), obj, TKV_ANIM_FOG, mask, func, format, arg); break;
    case TKV_ANIM_JOBJ: JObjForeachAnim(static_cast<TKV_JObj*>(obj), mask, func, format, arg); break;
    case TKV_ANIM_LOBJ:
      for (void* lobj = obj; lobj != nullptr; lobj = aobj::lobj_next(lobj)) {
        visit(aobj::lobj_aobj(lobj), lobj, TKV_ANIM_LOBJ, mask, func, format, arg);
        WObjForeachAnim(aobj::lobj_position(lobj), mask, func, format, arg);
        WObjForeachAnim(aobj::lobj_interest(lobj), mask, func, format, arg);
      }
      break;
    case TKV_ANIM_MOBJ: MObjForeachAnim(obj, mask, func, format, arg); break;
    case TKV_ANIM_POBJ: PObjForeachAnim(obj, mask, func, format, arg); break;
    case TKV_ANIM_ROBJ: RObjForeachAnim(obj, mask, func, format, arg); break;
    case TKV_ANIM_TOBJ: TObjForeachAnim(obj, mask, func, format, arg); break;
    case TKV_ANIM_WOBJ: WObjForeachAnim(obj, mask, func, format, arg); break;
    default: fatal(862, "unexpected type of object.\n");
  }
}

void JObjAnimAll(TKV_JObj* jobj) {
  if (jobj == nullptr) return;
  aobj::TKV_JObjAnim(jobj);
  if ((aobj::jobj_flags(jobj) & kInstance) != 0) return;
  for (TKV_JObj* child = aobj::jobj_child(jobj); child != nullptr; child = aobj::jobj_next(child)) JObjAnimAll(child);
}
