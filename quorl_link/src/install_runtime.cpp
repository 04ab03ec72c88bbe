#include "quorl_link/src/install_runtime.hpp"

#include <cstdint>
#include <cstring>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_engine/src/console/files.hpp"
#include "quorl_engine/src/console/os.hpp"
#include "quorl_engine/src/console/overrides.hpp"
#include "quorl_engine/src/console/seam_entries.hpp"
#include "quorl_engine/src/console/services.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/fighter_controls.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lbaudio_ax.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/object.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"
#include "quorl_runtime/src/tu/wobj.hpp"
#include "quorl_world/src/tu/mplib.hpp"

namespace quorl_link {
namespace {

namespace console = quorl_engine::console;
namespace dvd = quorl_engine::disc::dvd;

// A slot into an engine service not built yet: until the service fills it,
// a call answers zero after noting once that the service is not built.
template <class Sig>
void fill_not_built(quorl::link::Slot<Sig>& slot, const char* what) {
  if (!slot.installed()) slot.missing = quorl::link::not_built(what);
}

// The graphics layer is not built yet: the calls with which a render pass
// starts answer through their seams.
const quorl_link_abi::SeamSite pixel_format_seam{quorl_link_abi::seam_tag<quorl_runtime::video::GXSetPixelFmt>,
                                                 __FILE__};
const quorl_link_abi::SeamSite field_mode_seam{quorl_link_abi::seam_tag<quorl_runtime::video::GXSetFieldMode>,
                                               __FILE__};
// Until the engine's view layer answers, cameras see a picture that is not
// widened.
const quorl_link_abi::SeamSite projection_scale_seam{
    quorl_link_abi::seam_tag<quorl_runtime::view::View_ProjectionScaleBits>, __FILE__};
// The console clock counts the engine's frames.
const quorl_link_abi::SeamSite os_time_seam{quorl_link_abi::seam_tag<quorl_runtime::os::OSGetTime>, __FILE__};

inline constexpr char snapshot_service[] = "hosted snapshot service";
inline constexpr char heap_trace[] = "heap trace";
inline constexpr char preload_cache[] = "disc preload cache";

// PADRead through the pad reader; without one every port reads "no
// controller".
std::uint32_t pad_read(PADStatus* status) {
  if (quorl_engine::host::PadReader* reader = quorl_engine::host::pad_reader()) return reader->poll(status);
  for (int port = 0; port < TKV_PAD_PORTS; ++port) {
    status[port] = PADStatus{};
    status[port].err = PAD_ERR_NO_CONTROLLER;
  }
  return 0;
}

// Lights are set up every frame before the graphics layer is built: those
// calls answer through their seams.
template <auto& S>
using Seam = quorl_link_abi::SeamTag<S>;
using quorl_link_abi::SeamSite;
namespace gx = quorl_runtime::gx;
const SeamSite light_seams[] = {
    {Seam<gx::GXInitLightColor>{}, __FILE__},  {Seam<gx::GXInitLightPos>{}, __FILE__},
    {Seam<gx::GXInitLightDir>{}, __FILE__},    {Seam<gx::GXInitLightAttn>{}, __FILE__},
    {Seam<gx::GXInitLightSpot>{}, __FILE__},   {Seam<gx::GXInitLightDistAttn>{}, __FILE__},
    {Seam<gx::GXLoadLightObjImm>{}, __FILE__},
};

}  // namespace

void install_runtime() {
  // The runtime's notes to the snapshot service's tracker and to the heap
  // trace.
  fill_not_built(Snap_NoteMem, snapshot_service);
  fill_not_built(Snap_NoteObj, snapshot_service);
  fill_not_built(Snap_InRender, snapshot_service);
  fill_not_built(Snap_NoteArena, snapshot_service);
  fill_not_built(Snap_RenderPoolCount, snapshot_service);
  fill_not_built(Snap_RenderPoolAt, snapshot_service);
  fill_not_built(Snap_Resimulating, snapshot_service);
  // Harmless defaults where no provider is installed.
  fill_if_empty(PcTraceHeapEnabled, [] { return std::int32_t{0}; });
  // No preloaded copy of any file: every load reads the disc.
  fill_not_built(lbDvd_8001819C, preload_cache);
  fill_not_built(heaptrace_on_alloc, heap_trace);
  fill_not_built(heaptrace_on_free, heap_trace);
  fill_if_empty(OSCreateAlarm, [](OSAlarm* alarm) { *alarm = {}; });
  // The object units' classes derive from the base object class.
  for (auto* cell : {&jobj::tkvObj, &cobj::tkvObj, &lobj::tkvObj, &wobj::tkvObj}) cell->set(&::tkvObj);
  // The console time base: the bus clock the boot writes, the calendar of
  // the engine's console services.
  quorl_runtime::os::bus_clock.fn = [] { return lb_0195::lb_BusClock; };
  quorl_runtime::os::OSTicksToCalendarTime.fn = &quorl_engine::console::OSTicksToCalendarTime;
  // Bone dynamics lie down on the stage's floor lines.
  quorl_runtime::ground::mpCheckFloor.fn = &::mpCheckFloor;
  install_sound_library();
}

void install_sound_library() {
  namespace ax = lbaudio_ax;
  using quorl::link::fill_if_empty;
  // At boot no synth voice starts; the running-sound calls do nothing.
  fill_if_empty(ax::cells::start,
                [](std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return std::int32_t{-1}; });
  fill_if_empty(ax::cells::keyed, [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {});
  fill_if_empty(ax::cells::after_compaction, [] {});
  fill_if_empty(ax::cells::idle, [] {});
  fill_if_empty(ax::cells::language_changed, [] {});
  fill_if_empty(ax::TKV_AudioSFXCheck, [](std::int32_t) { return std::int32_t{0}; });
  fill_if_empty(ax::TKV_AudioSFXSetPan, [](std::int32_t, std::int32_t) {});
  fill_if_empty(ax::TKV_AudioSFXSetPitchFid, [](std::int32_t, std::int32_t) { return std::int32_t{0}; });
  fill_if_empty(ax::TKV_AudioSFXSetVolumeEx, [](std::int32_t, std::int32_t) {});
  // No defined fighters and no added banks until their runtimes install theirs.
  fill_if_empty(ax::Vuru_DefineBaseCK, [](std::int32_t) { return std::int32_t{-1}; });
  fill_if_empty(ax::Qel_SsmForPortCKind, [](std::int32_t) { return std::int32_t{0}; });
  fill_if_empty(ax::OSReport,
                [](const char* text) { OSReportText(text, static_cast<std::uint32_t>(std::strlen(text))); });
}

void install_heap_services() {
  OSInitAlloc.fn = &console::OSInitAlloc;
  OSCreateHeap.fn = &console::OSCreateHeap;
  OSDestroyHeap.fn = &console::OSDestroyHeap;
  OSSetCurrentHeap.fn = &console::OSSetCurrentHeap;
  OSAllocFromHeap.fn = &console::OSAllocFromHeap;
  OSFreeToHeap.fn = &console::OSFreeToHeap;
  OSCheckHeap.fn = &console::OSCheckHeap;
  TKV_GetHeap.fn = &console::TKV_GetHeap;
  TKV_SetHeap.fn = &console::TKV_SetHeap;
  OSDisableInterrupts.fn = &console::OSDisableInterrupts;
  OSRestoreInterrupts.fn = &console::OSRestoreInterrupts;
}

void install_file_services(dvd::Device& device) {
  dvd::set_device(&device);
  DVDConvertPathToEntrynum.fn = &dvd::convert_path;
  DVDFastOpen.fn = &dvd::fast_open;
  DVDClose.fn = &dvd::close;
  TKV_DevComRequestAt.fn = &console::files::dev_com_request_at;
  TKV_DevComRequest.fn = &console::files::dev_com_request;
  lb_800195D0.fn = &console::files::wait_step;
  ARAlloc.fn = &console::files::ar_alloc;
  ARFree.fn = &console::files::ar_free;
  ARGetSize.fn = &console::files::ar_get_size;
  // The host's memory needs no cache upkeep.
  DCInvalidateRange.fn = [](void*, std::uint32_t) {};
  ARQPostRequest.fn = &console::arq_post_request;
  wait_idle.fn = &console::files::wait_step;
  TKV_ArchiveParse.fn = &console::files::parse_in_place;
  TKV_ArchiveGetExtern.fn = &console::files::archive_extern;
  TKV_ArchiveLocateExtern.fn = &console::files::archive_locate_extern;
  TKV_ArchiveGetPublicAddress.fn = &console::files::archive_public;
}

void uninstall_file_services() {
  DVDConvertPathToEntrynum.fn = nullptr;
  DVDFastOpen.fn = nullptr;
  DVDClose.fn = nullptr;
  TKV_DevComRequestAt.fn = nullptr;
  TKV_DevComRequest.fn = nullptr;
  lb_800195D0.fn = nullptr;
  ARAlloc.fn = nullptr;
  ARFree.fn = nullptr;
  ARGetSize.fn = nullptr;
  DCInvalidateRange.fn = nullptr;
  ARQPostRequest.fn = nullptr;
  wait_idle.fn = nullptr;
  TKV_ArchiveParse.fn = nullptr;
  TKV_ArchiveGetExtern.fn = nullptr;
  TKV_ArchiveLocateExtern.fn = nullptr;
  TKV_ArchiveGetPublicAddress.fn = nullptr;
  dvd::set_device(nullptr);
}

void install_console_services() {
  quorl_engine::host::Host& host = quorl_engine::host::Host::get();
  install_heap_services();
  OSGetArenaLo.fn = &console::os_get_arena_lo;
  OSGetArenaHi.fn = &console::os_get_arena_hi;
  OSSetArenaLo.fn = &console::os_set_arena_lo;
  OSGetPhysicalMemSize.fn = &console::os_get_physical_mem_size;
  install_file_services(host.device);
  // The game's own device requests hand their completion to the next frame
  // step, and its path lookups log what the disc lacks.
  TKV_DevComRequest.fn = &console::dev_com_request_deferred;
  DVDConvertPathToEntrynum.fn = &console::path_to_entry;
  // The engine's archive host: archives decode into native records.
  TKV_ArchiveParse.fn = &console::files::host_parse;
  TKV_ArchiveGetPublicAddress.fn = &console::files::host_public_address;
  TKV_ArchiveLocateExtern.fn = &console::files::host_locate_extern;
  quorl_runtime::report::OSReport.fn = &os_report_tagged;
  Env1.fn = &console::env_present;
}

void install_engine_overrides() {
  OSSetAlarm.fn = &console::set_alarm;
  // Random draws inside a camera's render passes advance the render seed
  // only.
  TKV_GObj_RenderBeginHook.fn = [] { console::render_random_enter(nullptr, 0); };
  TKV_GObj_RenderEndHook.fn = [] { console::render_random_leave(nullptr, 0); };
}

void install_pad_entries() {
  PADRead.fn = &pad_read;
  PADInit.fn = [] { return std::int32_t{1}; };
  PADReset.fn = [](std::uint32_t) { return std::int32_t{1}; };
  PADRecalibrate.fn = [](std::uint32_t) { return std::int32_t{1}; };
  OSGetResetSwitchState.fn = [] { return std::int32_t{0}; };
  PADControlMotor.fn = &console::PADControlMotor;
  fill_if_empty(TKV_PadRumbleInterpret, [] {});
  fill_if_empty(TKV_PadRumbleRemoveAll, [] {});
  fill_if_empty(TKV_PadRumbleIdleStopHard, [](std::uint8_t) {});
  fill_if_empty(RB_PadLatch, [](std::int32_t, std::uint16_t, std::int8_t, std::int8_t, std::int8_t, std::int8_t,
                                std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::int8_t) {});
  fill_if_empty(Qjw_PadLatch, [](std::int32_t, std::int8_t, std::int8_t, std::int8_t, std::int8_t) {});
  fill_if_empty(RB_PadGoverned, [](std::int32_t) { return std::int32_t{0}; });
  fill_if_empty(LabPad_Replay, [](PADStatus*, std::uint32_t) { return std::int32_t{0}; });
  fill_if_empty(LabPad_Record, [](const PADStatus*, std::uint32_t) {});
  fill_if_empty(Qel_Enabled, [](const char*) { return std::int32_t{0}; });
  fill_if_empty(Replay_ControlsRaw, [](std::uint32_t) { return std::int32_t{console::Replay_ControlsRaw() ? 1 : 0}; });
  // Unfrozen ports pass their buttons through.
  fill_if_empty(FighterControls_Apply, &quorl_engine::host::fighter_controls::apply);
}

}  // namespace quorl_link
