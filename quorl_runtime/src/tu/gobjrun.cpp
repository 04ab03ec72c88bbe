#include "quorl_runtime/src/tu/gobjrun.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/switches.hpp"
#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

QUORL_GBSS std::int32_t TKV_GObj_ProcFreeze;

namespace {

// The class that the freeze switch stops unless the filter lets it run.
constexpr std::uint16_t kFreezableClass = 3;

bool runnable(const GObjProc* proc, std::uint64_t held_lists) {
  if ((proc->flags & (GOBJPROC_FLAGS_1 | GOBJPROC_FLAGS_2)) != 0) return false;
  std::uint8_t p_link = proc->gobj->p_link;
  // The mask has bits for lists 0 to 63 only.
  return p_link > 63 || ((held_lists >> p_link) & 1) == 0;
}

void invoke(std::uint8_t pri, GObj* gobj, TKV_GObjEvent callback) {
  TKV_GObj_WatchProc(pri, callback, 0);
  if (quorl_runtime::switches::proc_cpu_timing()) {
    std::uint64_t start = quorl_runtime::console::host_time_ns();
    callback(gobj);
    GObj_SlowProcLog(start, pri, gobj, callback);
  } else {
    callback(gobj);
  }
  TKV_GObj_WatchProc(pri, callback, 1);
}

// One runnable process: the filter, the callback unless frozen, and the
// after-process hook when the filter asked for it.
void run_process(std::uint8_t pri, GObjProc* proc) {
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  GObj* gobj = proc->gobj;
  pass.cur_gobj = gobj;
  pass.cur_proc = proc;
  std::int32_t answer = TKV_GObj_ProcFilter.installed() ? TKV_GObj_ProcFilter(gobj) : 0;
  bool frozen = TKV_GObj_ProcFreeze != 0 && answer == 0 && gobj->classifier == kFreezableClass;
  if (!frozen && proc->on_invoke != nullptr) invoke(pri, gobj, proc->on_invoke);
  if (answer != 0 && TKV_GObj_AfterProcHook.installed()) TKV_GObj_AfterProcHook();
}

template <class F>
void for_each_proc(GObj* gobj, F f) {
  for (GObjProc* proc = gobj->proc; proc != nullptr; proc = proc->child) f(proc);
}

void render_begin() {
  if (TKV_GObj_RenderBeginHook.installed()) TKV_GObj_RenderBeginHook();
}

void render_end() {
  if (TKV_GObj_RenderEndHook.installed()) TKV_GObj_RenderEndHook();
}

// Runs the render callbacks of one render list with each object published
// in `current` during its call.
void render_list(std::uint8_t gx_link, GObj*& current, std::int32_t pass) {
  for (GObj* gobj = TKV_GObjLib.gxlink_head[gx_link]; gobj != nullptr; gobj = gobj->next_gx) {
    if (gobj->render_cb == nullptr) continue;
    GObj* previous = current;
    current = gobj;
    gobj->render_cb(gobj, pass);
    current = previous;
  }
}

}  // namespace

void TKV_GObj_RunProcs() {
  TKV_GObjPassState& pass = TKV_GObjLib.pass;
  const std::uint64_t* mask = TKV_GObjLibInitData.unk_2;
  std::uint64_t held_lists = mask != nullptr ? *mask : 0;
  pass.phase = pass.phase >= 2 ? 0 : static_cast<std::uint8_t>(pass.phase + 1);
  for (int s = 0; s <= TKV_GObjLibInitData.gproc_pri_max; ++s) {
    auto pri = static_cast<std::uint8_t>(s);
    pass.cur_pri = pri;
    for (GObjProc* proc = TKV_GObjLib.proc_head[s]; proc != nullptr; proc = pass.next_proc) {
      pass.next_proc = proc->next;
      // Met again after its object moved further on: it ran already.
      if (GObjProc_Stamp(proc) == pass.phase) continue;
      GObjProc_SetStamp(proc, pass.phase);
      if (!runnable(proc, held_lists)) continue;
      run_process(pri, proc);
      // The callback may have added or removed processes right behind it.
      pass.next_proc = proc->next;
      TKV_GObj_PassAfterCall();
    }
  }
}

void TKV_GObj_80390C5C(GObj* gobj) {
  for_each_proc(gobj, [](GObjProc* proc) { proc->flags |= GOBJPROC_FLAGS_1; });
}

void TKV_GObj_80390C84(GObj* gobj) {
  for_each_proc(gobj, [](GObjProc* proc) { proc->flags &= static_cast<std::uint8_t>(~GOBJPROC_FLAGS_1); });
}

void TKV_GObj_80390CAC(GObj* gobj) {
  for_each_proc(gobj, [](GObjProc* proc) { proc->flags &= static_cast<std::uint8_t>(~GOBJPROC_FLAGS_2); });
}

void TKV_GObj_80390CD4(GObj* gobj) {
  for_each_proc(gobj, [](GObjProc* proc) { GObjProc_SetStamp(proc, TKV_GObjLib.pass.phase); });
}

void TKV_GObj_80390ED0(GObj* camera, std::uint32_t pass_mask) {
  render_begin();
  // Bits past the camera list name render lists that do not exist.
  int lists = TKV_GObjLibInitData.gx_link_max + 2;
  for (int pass = 0; pass < 32; ++pass) {
    if (((pass_mask >> pass) & 1) == 0) continue;
    for (int j = 0; j < 64 && j < lists; ++j) {
      if (((camera->gxlink_prios >> j) & 1) == 0) continue;
      render_list(static_cast<std::uint8_t>(j), TKV_GObjLib.cur_render, pass);
    }
  }
  render_end();
}

void TKV_GObj_803910D8(GObj* gobj, std::int32_t pass) {
  QUORL_OVERRIDE(TKV_GObj_803910D8, gobj, pass);
  if (!gobjrun::TKV_CObjSetCurrent(static_cast<TKV_CObj*>(gobj->tkv_obj))) return;
  TKV_GObj_80390ED0(gobj, 7);
  gobjrun::TKV_CObjEndCurrent();
}

namespace {

// The display flags each render pass draws a joint tree with.
constexpr std::uint32_t jobj_pass_flags[4] = {1, 4, 2, 0};

}  // namespace

void TKV_GObj_JObjCallback(GObj* gobj, std::int32_t pass) {
  QUORL_OVERRIDE(TKV_GObj_JObjCallback, gobj, pass);
  if (pass < 0 || pass > 3) quorl::panicf("index out of bounds: the len is 4 but the index is {}", pass);
  gobjrun::TKV_JObjDispAll(static_cast<TKV_JObj*>(gobj->tkv_obj), nullptr, jobj_pass_flags[pass], 0);
}

void TKV_GObj_LObjCallback(GObj* gobj, std::int32_t pass) {
  QUORL_OVERRIDE(TKV_GObj_LObjCallback, gobj, pass);
  gobjrun::TKV_LObjSetCurrentAll(static_cast<TKV_LObj*>(gobj->tkv_obj));
  gobjrun::TKV_LObjSetupInit(gobjrun::TKV_CObjGetCurrent());
}

void TKV_GObj_FogCallback(GObj* gobj, std::int32_t pass) {
  QUORL_OVERRIDE(TKV_GObj_FogCallback, gobj, pass);
  gobjrun::TKV_FogSet(gobj->tkv_obj);
}

void TKV_GObj_ReleaseObj(void* object) {
  QUORL_OVERRIDE(TKV_GObj_ReleaseObj, object);
  if (object == nullptr) return;
  auto* head = static_cast<quorl_types::gen::TKV_Obj*>(object);
  if (head->ref_count != 0xFFFF && head->ref_count-- != 0) return;
  quorl_types::gen::_TKV_ClassInfo* info = head->parent.class_info;
  if (info->release == nullptr) quorl::panic("Obj release");
  class_op<ReleaseOp>(info->release)(&head->parent);
  if (info->destroy == nullptr) quorl::panic("Obj destroy");
  class_op<DestroyOp>(info->destroy)(&head->parent);
}

void TKV_GObj_ReleaseJObj(void* jobj) {
  QUORL_OVERRIDE(TKV_GObj_ReleaseJObj, jobj);
  gobjrun::TKV_JObjRemoveAll(static_cast<TKV_JObj*>(jobj));
}

void TKV_GObj_80390FC0() {
  render_begin();
  render_list(static_cast<std::uint8_t>(TKV_GObjLibInitData.gx_link_max + 1), TKV_GObjLib.cur_camera, 0);
  render_end();
}

namespace quorl_runtime::watchproc {

namespace {

bool word_readable(std::uint64_t address) {
  if (address > UINTPTR_MAX - 3) return false;
  auto first = static_cast<std::uintptr_t>(address);
  return quorl_runtime::console::readable(first) && quorl_runtime::console::readable(first + 3);
}

std::uint32_t read_word(std::uint64_t address) {
  std::uint32_t value;
  std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), sizeof value);
  return value;
}

// Configured from the environment at the first look, fixed for the run.
Watch& process_watch() {
  static Watch watch = [] {
    std::string note;
    Watch configured = configure(quorl_runtime::switches::watch_proc(), note);
    if (!note.empty()) std::fputs(note.c_str(), stderr);
    return configured;
  }();
  return watch;
}

}  // namespace

std::optional<std::uint64_t> parse_address(std::string_view value) {
  while (value.starts_with("0x")) value.remove_prefix(2);
  return quorl::text::parse_hex_u64(value);
}

Watch configure(const std::optional<std::string>& value, std::string& note) {
  if (!value) return {};
  std::optional<std::uint64_t> address = parse_address(*value);
  if (!address) return {};
  // A typo must not crash the program at its first process.
  if (!word_readable(*address)) {
    note = fmt::format("watch-proc: {:#x} is not readable memory; the watch stays off\n", *address);
    return {};
  }
  return {true, *address, read_word(*address)};
}

std::optional<std::string> look(Watch& watch, std::uint8_t pri, TKV_GObjEvent callback, std::int32_t after) {
  if (!watch.armed) return std::nullopt;
  std::uint32_t now = read_word(watch.address);
  if (now == watch.last) return std::nullopt;
  std::string line = change_line(watch.address, watch.last, now, after, pri, callback);
  watch.last = now;
  return line;
}

std::string change_line(std::uint64_t address, std::uint32_t old_value, std::uint32_t new_value, std::int32_t after,
                        std::uint8_t pri, TKV_GObjEvent callback) {
  return fmt::format("watch-proc: {:#x} {:#010x} -> {:#010x} {} proc pri {} cb {:#x}\n", address, old_value, new_value,
                     after != 0 ? "after" : "before", pri, reinterpret_cast<std::uintptr_t>(callback));
}

}  // namespace quorl_runtime::watchproc

void TKV_GObj_WatchProc(std::uint8_t pri, TKV_GObjEvent callback, std::int32_t after) {
  namespace watchproc = quorl_runtime::watchproc;
  watchproc::Watch& watch = watchproc::process_watch();
  if (!watch.armed) return;
  if (std::optional<std::string> line = watchproc::look(watch, pri, callback, after)) std::fputs(line->c_str(), stderr);
}
