#include "quorl_modes/src/tu/ext_hook_bodies.hpp"

#include <cstring>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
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

void memzero(void* memory, std::uint32_t count) {
  if (count != 0) std::memset(memory, 0, count);
}

}  // namespace ext_hook::bodies
