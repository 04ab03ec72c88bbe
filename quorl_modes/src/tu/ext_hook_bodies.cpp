#include "quorl_modes/src/tu/ext_hook_bodies.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"

namespace ext_hook::by_name {

namespace {

template <const AnimLoopSettings& loop>
void animate_in_loop(GObj* gobj) {
  forward_resolver<void, void*, const AnimLoopSettings*>("mn_8022ED6C", gobj->tkv_obj, &loop);
}

}  // namespace

void gmTitle_801A146C(GObj* gobj) { animate_in_loop<gmTitle_BackgroundLoop>(gobj); }
void gmTitle_801A1630(GObj* gobj) { animate_in_loop<gmTitle_LogoLoop>(gobj); }
void gmTitle_801A1A18(GObj* gobj) { forward_resolver<void, void*>("TKV_FogInterpretAnim", gobj->tkv_obj); }

std::uint64_t lbArchive_LoadSymbols(const char* file, void* first, std::span<const std::uint64_t> further) {
  return call_listed_with<std::uint64_t, const char*, void*>(quorl_link_abi::CallSite::two_slot,
                                                             "lbArchive_LoadSymbols", further, file, first);
}

}  // namespace ext_hook::by_name

namespace ext_hook::direct {

QUORL_GBSS void* lb_RumbleData;

bool TKV_PadGetResetSwitch() { return TKV_PadLibData.reset_switch != 0; }

void tkvDumpClassStat(void*, std::uint32_t, std::uint32_t) {}
void TKV_Init_803755A8() {}

std::uint64_t OSGetTime() {
  static const std::uint64_t origin = quorl_runtime::console::host_time_ns();
  return bodies::os_ticks(quorl_runtime::console::host_time_ns() - origin);
}

void OSReport(const char*, const TypedCell*, std::uint64_t) {
  quorl::link::stop(quorl::link::missing_text(quorl::link::todo_tagged_colon("group6"), "OSReport"));
}

void* lb_80014534() {
  own_slot::lbArchive_80017040(nullptr, "LbRb.dat", &lb_RumbleData, "lbRumbleData", nullptr);
  return lb_RumbleData;
}

void gm_SetGameSpeed(float factor) {
  QUORL_OVERRIDE(gm_SetGameSpeed, factor);
  bodies::gm_SetGameSpeed(factor);
}

}  // namespace ext_hook::direct

namespace ext_hook::bodies {

std::uint64_t os_ticks(std::uint64_t ns) {
  // ns × 81 / 2000 without overflowing the product.
  return ns / 2000 * 81 + ns % 2000 * 81 / 2000;
}

std::uint64_t game_speed_ticks(std::uint32_t bus_clock, float factor) {
  float ticks = static_cast<float>(bus_clock / 4) * (0.016666668f / factor);
  return quorl::fmath::to_u64(static_cast<double>(ticks));
}

void gm_SetGameSpeed(float factor) { lb_0195::lb_80019880(game_speed_ticks(lb_0195::lb_BusClock, factor)); }

std::uint8_t gm_AddClampedByte(std::uint8_t a, std::int32_t b) {
  if (b > 0) return b < 255 - a ? static_cast<std::uint8_t>(a + b) : 255;
  return a > -static_cast<std::int64_t>(b) ? static_cast<std::uint8_t>(a + b) : 0;
}

void memzero(void* memory, std::uint32_t count) {
  if (count != 0) std::memset(memory, 0, count);
}

}  // namespace ext_hook::bodies

namespace ext_hook::lists {

void TKV_GObjFree(GObj* gobj) {
  if (auto f = TKV_GObjFree_override.fn) return f(gobj);
  quorl_link_abi::call_by_name_as<void>(quorl_link_abi::CallSite::one_slot, "TKV_GObjFree", gobj);
}

void TKV_GObj_80390CD4(GObj* gobj) {
  if (auto f = TKV_GObj_80390CD4_override.fn) return f(gobj);
  quorl_link_abi::call_by_name_as<void>(quorl_link_abi::CallSite::one_slot, "TKV_GObj_80390CD4", gobj);
}

namespace {

// Each object of a list; the successor is read first, as the action may
// unlink the object. Lists past the last one (or before the object library
// is up) hold nothing.
template <class Action>
void each_in_lists(std::uint32_t first, std::uint32_t last, Action action) {
  for (std::uint32_t i = first; i <= last; ++i) {
    std::uint8_t list = static_cast<std::uint8_t>(i);
    if (TKV_GObjLib.plink_head == nullptr || list > TKV_GObjLibInitData.p_link_max) continue;
    for (GObj* gobj = TKV_GObjLib.plink_head[list]; gobj != nullptr;) {
      GObj* next = gobj->next;
      action(gobj);
      gobj = next;
    }
  }
}

}  // namespace

void mn_FreeGObjList(std::uint32_t index) { each_in_lists(index & 0xFF, index & 0xFF, TKV_GObjFree); }

void mn_8022F0F0(std::uint32_t index) {
  if (offer<void>("mn_8022F0F0", index)) return;
  mn_FreeGObjList(index);
}

void mn_FreeGObjLists(std::uint16_t first, std::uint16_t last) { each_in_lists(first, last, TKV_GObjFree); }

void mn_8022F138(std::uint16_t first, std::uint16_t last) {
  if (offer<void>("mn_8022F138", first, last)) return;
  mn_FreeGObjLists(first, last);
}

void mn_StampGObjLists(std::uint16_t first, std::uint16_t last) { each_in_lists(first, last, TKV_GObj_80390CD4); }

}  // namespace ext_hook::lists

namespace ext_hook::joints {

namespace {

// The joint header's null check: offered to the oracle, else sent on by name.
bool joint_missing(TKV_JObj* jobj, std::uint32_t line) {
  if (jobj != nullptr) return false;
  const char* file = "jobj.h";
  const char* condition = "jobj";
  if (!offer<void>("__assert", file, line, condition))
    quorl_link_abi::call_by_name_as<void>(quorl_link_abi::CallSite::one_slot, "__assert", file, line, condition);
  return true;
}

void set_component(TKV_JObj* jobj, float& component, float value) {
  component = value;
  if ((jobj->flags & JOBJ_MTX_INDEP_SRT) != 0) return;
  if (offer<void>("TKV_JObjSetMtxDirty", jobj)) return;
  if ((jobj->flags & (JOBJ_USER_DEF_MTX | JOBJ_MTX_DIRTY)) != JOBJ_MTX_DIRTY) TKV_JObjSetMtxDirtySub(jobj);
}

}  // namespace

// A joint that came back from the assertion is left alone.
void TKV_JObjSetScaleX(TKV_JObj* jobj, float value) {
  if (!joint_missing(jobj, 411)) set_component(jobj, jobj->scale.x, value);
}
void TKV_JObjSetScaleY(TKV_JObj* jobj, float value) {
  if (!joint_missing(jobj, 429)) set_component(jobj, jobj->scale.y, value);
}
void TKV_JObjSetScaleZ(TKV_JObj* jobj, float value) {
  if (!joint_missing(jobj, 447)) set_component(jobj, jobj->scale.z, value);
}
void TKV_JObjSetTranslateX(TKV_JObj* jobj, float value) {
  if (!joint_missing(jobj, 522)) set_component(jobj, jobj->translate.x, value);
}
void TKV_JObjSetTranslateY(TKV_JObj* jobj, float value) {
  if (!joint_missing(jobj, 540)) set_component(jobj, jobj->translate.y, value);
}
void TKV_JObjSetTranslateZ(TKV_JObj* jobj, float value) {
  if (!joint_missing(jobj, 558)) set_component(jobj, jobj->translate.z, value);
}
float TKV_JObjGetScaleX(TKV_JObj* jobj) { return joint_missing(jobj, 463) ? 0.0f : jobj->scale.x; }
float TKV_JObjGetScaleY(TKV_JObj* jobj) { return joint_missing(jobj, 469) ? 0.0f : jobj->scale.y; }

}  // namespace ext_hook::joints

namespace ext_hook::status {

QUORL_GBSS StatusCounters status_counters;
QUORL_GBSS TextLine status_lines[3];

std::uint32_t status_a() {
  if (auto f = status_a_override.fn) return f();
  return status_counters.a;
}
std::uint32_t status_b() {
  if (auto f = status_b_override.fn) return f();
  return status_counters.b;
}
std::uint32_t status_ticks() {
  if (auto f = status_ticks_override.fn) return f();
  return status_counters.ticks;
}

namespace {

void set_line(TextLine& line, TextLine* next, std::uint32_t value, int width) {
  line.flags = 0;
  std::string text = fmt::format("\\cffff00{:>{}}", value, width);
  std::size_t n = std::min(text.size(), sizeof line.text - 1);
  std::memcpy(line.text, text.data(), n);
  line.text[n] = '\0';
  line.next = next;
}

// Ticks in milliseconds in single precision: a zero divisor gives the
// largest count (NaN for 0/0 gives 0).
std::uint32_t milliseconds(std::uint32_t ticks, std::uint32_t per_ms) {
  double ms = static_cast<double>(static_cast<float>(ticks) / static_cast<float>(per_ms));
  if (!(ms > 0.0)) return 0;
  if (ms >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

TextLine* gm_StatusTextLines() {
  set_line(status_lines[0], &status_lines[1], status_a(), 2);
  set_line(status_lines[1], &status_lines[2], status_b(), 2);
  std::uint32_t per_ms = quorl_runtime::os::bus_clock() / 4000;
  set_line(status_lines[2], nullptr, milliseconds(status_ticks(), per_ms), 3);
  return &status_lines[0];
}

}  // namespace ext_hook::status

namespace boss_scripts {

void Camera_SetModeToFixed() {
  ext_hook::guarded([] {
    if (auto f = Camera_SetModeToFixed_override.fn) return f();
    if (auto f = Camera_SetModeToFixed_shared.fn) return f();
    quorl::panic("not yet implemented: TODO(port) Camera_SetModeToFixed (camera.c)");
  });
}

}  // namespace boss_scripts
