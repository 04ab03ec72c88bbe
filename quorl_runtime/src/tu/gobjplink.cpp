#include "quorl_runtime/src/tu/gobjplink.hpp"

#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace {

constexpr const char* kPLinkCond = "p_link <= TKV_GObjLibInitData.p_link_max";

bool after_callback() { return (TKV_GObjLib.pass.flags & TKV_GOBJ_PASS_AFTER_CALLBACK) != 0; }

// Unknown modes and targets outside the list would leave the object in no
// list, or the list broken; they are caller errors.
void check_mode(const char* caller, std::uint32_t mode, const GObj* gobj, std::uint8_t p_link, const GObj* target) {
  if (mode > 3) quorl::panicf("{}: mode {} is not 0 to 3", caller, mode);
  if (mode == 3 && target == nullptr) quorl::panicf("{}: mode 3 needs a target", caller);
  if (mode >= 2 && target != nullptr) {
    if (target == gobj) quorl::panicf("{}: the target is the object itself", caller);
    if (target->p_link != p_link) {
      quorl::panicf("{}: the target is in list {}, not {}", caller, target->p_link, p_link);
    }
  }
}

void insert_after(GObj* gobj, GObj* at) {
  GObj_InsertAfter<&GObj::next, &GObj::prev>(gobj, at, TKV_GObjLib.plink_head[gobj->p_link],
                                             TKV_GObjLib.plink_tail[gobj->p_link]);
}

void link(GObj* gobj, std::uint32_t mode, GObj* target) {
  switch (mode) {
    case 0: {
      GObj* at = TKV_GObjLib.plink_tail[gobj->p_link];
      while (at != nullptr && at->p_priority > gobj->p_priority) at = at->prev;
      insert_after(gobj, at);
      break;
    }
    case 1: {
      GObj* at = TKV_GObjLib.plink_head[gobj->p_link];
      while (at != nullptr && at->p_priority < gobj->p_priority) at = at->next;
      insert_after(gobj, at != nullptr ? at->prev : TKV_GObjLib.plink_tail[gobj->p_link]);
      break;
    }
    case 2: insert_after(gobj, target); break;
    default: insert_after(gobj, target->prev); break;
  }
}

void unlink(GObj* gobj) {
  if (gobj->prev != nullptr) {
    gobj->prev->next = gobj->next;
  } else {
    TKV_GObjLib.plink_head[gobj->p_link] = gobj->next;
  }
  if (gobj->next != nullptr) {
    gobj->next->prev = gobj->prev;
  } else {
    TKV_GObjLib.plink_tail[gobj->p_link] = gobj->prev;
  }
  gobj->next = nullptr;
  gobj->prev = nullptr;
}

}  // namespace

GObj* GObj_CreateWithMode(std::uint32_t mode, std::uint16_t classifier, std::uint8_t p_link, std::uint8_t p_priority,
                          GObj* target) {
  if (GObj_CreateGate.installed() && GObj_CreateGate(mode, classifier, p_link, p_priority) == 0) return nullptr;
  if (p_link > TKV_GObjLibInitData.p_link_max) TKV_AssertStop("gobjplink", 168, kPLinkCond);
  check_mode("GObj_CreateWithMode", mode, nullptr, p_link, target);
  auto* gobj = static_cast<GObj*>(TKV_ObjAlloc(&TKV_GObjLib.gobj_alloc));
  if (gobj == nullptr) return nullptr;
  *gobj = {};
  gobj->classifier = classifier;
  gobj->p_link = p_link;
  gobj->gx_link = TKV_GOBJ_GXLINK_NONE;
  gobj->p_priority = p_priority;
  gobj->render_priority = 0;
  gobj->obj_kind = TKV_GOBJ_OBJ_NONE;
  gobj->user_data_kind = TKV_GOBJ_USER_DATA_NONE;
  link(gobj, mode, target);
  if (GObj_AfterCreateHook.installed()) GObj_AfterCreateHook(gobj);
  return gobj;
}

GObj* GObj_Create(std::uint16_t classifier, std::uint8_t p_link, std::uint8_t p_priority) {
  return GObj_CreateWithMode(0, classifier, p_link, p_priority, nullptr);
}

void GObj_MovePLink(std::uint32_t mode, GObj* gobj, std::uint8_t p_link, std::uint8_t p_priority, GObj* target) {
  if (p_link > TKV_GObjLibInitData.p_link_max) TKV_AssertStop("gobjplink", 419, kPLinkCond);
  check_mode("GObj_MovePLink", mode, gobj, p_link, target);
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  if (!after_callback() && gobj == pass.cur_gobj) {
    pass.flags |= TKV_GOBJ_PASS_MOVE_PENDING;
    pass.move_mode = mode;
    pass.move_p_link = p_link;
    pass.move_p_priority = p_priority;
    pass.move_target = target;
    return;
  }
  // Unqueue the processes, keeping them oldest first so that queueing them
  // again rebuilds the chain in its former order.
  GObjProc* oldest_first = nullptr;
  for (GObjProc* proc = gobj->proc; proc != nullptr;) {
    GObjProc* child = proc->child;
    TKV_GObjProc_Unqueue(proc);
    proc->child = oldest_first;
    oldest_first = proc;
    proc = child;
  }
  gobj->proc = nullptr;

  unlink(gobj);
  gobj->p_link = p_link;
  gobj->p_priority = p_priority;
  link(gobj, mode, target);

  // A process already run in this pass must not run again, and one not run
  // yet must not be taken for one run two passes ago.
  auto following = static_cast<std::uint8_t>((pass.phase + 1) % 3);
  auto preceding = static_cast<std::uint8_t>((pass.phase + 2) % 3);
  for (GObjProc* proc = oldest_first; proc != nullptr;) {
    GObjProc* child = proc->child;
    TKV_GObjProc_QueueProc(proc);
    if (GObjProc_Stamp(proc) == following) GObjProc_SetStamp(proc, preceding);
    proc = child;
  }
}

void TKV_GObjFree(GObj* gobj) {
  if (gobj == nullptr) TKV_AssertStop("gobjplink", 369, "!gobj.is_null()");
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  if (!after_callback() && gobj == pass.cur_gobj) {
    pass.flags |= TKV_GOBJ_PASS_FREE_PENDING;
    return;
  }
  if (GObj_BeforeFreeHook.installed()) GObj_BeforeFreeHook(gobj);
  GObj_RemoveUserData(gobj);
  TKV_GObjObject_80390B0C(gobj);
  TKV_GObjProc_RemoveAllProcs(gobj);
  if (gobj->gx_link != TKV_GOBJ_GXLINK_NONE) TKV_GObjGXLink_Unlink(gobj);
  unlink(gobj);
  TKV_ObjFree(&TKV_GObjLib.gobj_alloc, gobj);
}

void TKV_GObj_PassAfterCall() {
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  if (pass.flags != 0) {
    pass.flags |= TKV_GOBJ_PASS_AFTER_CALLBACK;
    if ((pass.flags & TKV_GOBJ_PASS_FREE_PENDING) != 0) {
      TKV_GObjFree(pass.cur_gobj);
    } else {
      if ((pass.flags & TKV_GOBJ_PASS_MOVE_PENDING) != 0) {
        GObj_MovePLink(pass.move_mode, pass.cur_gobj, pass.move_p_link, pass.move_p_priority, pass.move_target);
      }
      if ((pass.flags & TKV_GOBJ_PASS_PROC_FREE_PENDING) != 0) TKV_GObjProc_RemoveProc(pass.cur_proc);
    }
  }
  pass.flags = 0;
  pass.cur_gobj = nullptr;
  pass.cur_proc = nullptr;
}
