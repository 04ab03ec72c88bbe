#include "quorl_runtime/src/tu/gobjproc.hpp"

#include "quorl_runtime/src/tu/lbext.hpp"

namespace {

bool after_callback() { return (TKV_GObjLib.pass.flags & TKV_GOBJ_PASS_AFTER_CALLBACK) != 0; }

// The object's newest process of priority s, which is its last one in the
// priority list.
GObjProc* newest_of(const GObj* gobj, std::uint8_t s) {
  for (GObjProc* proc = gobj->proc; proc != nullptr; proc = proc->child) {
    if (proc->s_link == s) return proc;
  }
  return nullptr;
}

}  // namespace

void TKV_GObjProc_QueueProc(GObjProc* proc) {
  GObj* gobj = proc->gobj;
  std::uint8_t s = proc->s_link;
  std::uint8_t p = gobj->p_link;
  // Behind the processes of this object and of the objects before it in its
  // list; failing those, behind the processes of the lists below.
  GObjProc* after = nullptr;
  for (GObj* o = gobj; o != nullptr && after == nullptr; o = o->prev) after = newest_of(o, s);
  for (int q = p - 1; q >= 0 && after == nullptr; --q) after = TKV_GObjProc_Last(s, static_cast<std::uint8_t>(q));

  GObjProc*& head = TKV_GObjLib.proc_head[s];
  proc->prev = after;
  proc->next = after != nullptr ? after->next : head;
  if (proc->next != nullptr) proc->next->prev = proc;
  if (after != nullptr) {
    after->next = proc;
  } else {
    head = proc;
  }
  if (proc->next == nullptr || proc->next->gobj->p_link != p) TKV_GObjProc_Last(s, p) = proc;

  proc->child = gobj->proc;
  gobj->proc = proc;

  // Queued in the after-callback phase into the gap the pass continues
  // from: the pass visits it next. (The gap, not the place behind the
  // process that ran: a moved object takes that process elsewhere.)
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  if (after_callback() && s == pass.cur_pri && proc->next == pass.next_proc) pass.next_proc = proc;
}

void TKV_GObjProc_Unqueue(GObjProc* proc) {
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  if (after_callback() && pass.next_proc == proc) pass.next_proc = proc->next;
  std::uint8_t s = proc->s_link;
  std::uint8_t p = proc->gobj->p_link;
  GObjProc*& last = TKV_GObjProc_Last(s, p);
  if (last == proc) last = proc->prev != nullptr && proc->prev->gobj->p_link == p ? proc->prev : nullptr;
  if (proc->prev != nullptr) {
    proc->prev->next = proc->next;
  } else {
    TKV_GObjLib.proc_head[s] = proc->next;
  }
  if (proc->next != nullptr) proc->next->prev = proc->prev;
  proc->next = nullptr;
  proc->prev = nullptr;
}

GObjProc* TKV_GObj_SetupProc(GObj* gobj, TKV_GObjEvent callback, std::uint8_t pri) {
  auto* proc = static_cast<GObjProc*>(TKV_ObjAlloc(&TKV_GObjLib.proc_alloc));
  if (proc == nullptr) TKV_AssertStop("gobjproc", 31, "!gproc.is_null()");
  if (pri > TKV_GObjLibInitData.gproc_pri_max)
    TKV_AssertStop("gobjproc", 216, "pri <= TKV_GObjLibInitData.gproc_pri_max");
  *proc = {};
  proc->s_link = pri;
  GObjProc_SetStamp(proc, 3);
  proc->gobj = gobj;
  proc->on_invoke = callback;
  TKV_GObjProc_QueueProc(proc);
  return proc;
}

void TKV_GObjProc_RemoveProc(GObjProc* proc) {
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  if (!after_callback() && proc == pass.cur_proc) {
    pass.flags |= TKV_GOBJ_PASS_PROC_FREE_PENDING;
    return;
  }
  TKV_GObjProc_Unqueue(proc);
  for (GObjProc** at = &proc->gobj->proc; *at != nullptr; at = &(*at)->child) {
    if (*at == proc) {
      *at = proc->child;
      break;
    }
  }
  TKV_ObjFree(&TKV_GObjLib.proc_alloc, proc);
}

void TKV_GObjProc_RemoveAllProcs(GObj* gobj) {
  GObjProc* proc = gobj->proc;
  while (proc != nullptr) {
    GObjProc* child = proc->child;
    TKV_GObjProc_RemoveProc(proc);
    proc = child;
  }
}
