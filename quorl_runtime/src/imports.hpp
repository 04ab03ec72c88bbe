#pragma once
// The runtime's calls upward: every function its units call that lives in a
// library above it (the console's system calls, the disc and archive
// answers, the snapshot tracker and the leak tracer, the pools and remove
// functions of units not here, the pad hooks of later subsystems, the
// report outputs). One import slot per call, declared with
// QUORL_IMPORT_SLOT; quorl_link's install_runtime.cpp points them at the
// engine's console services and the game units' functions. Game code calls
// them by the console's names. An empty slot without a body follows the
// missing-function rule ("TODO: <name> is not ported", or logged once and
// answered with zero inside the render pass).
#include <cstdint>

#include "quorl_core/src/console_math.hpp"
#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/cformat.hpp"
#include "quorl_runtime/src/console_services.hpp"
#include "quorl_runtime/src/gx_types.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"
#include "quorl_runtime/src/tu/tev.hpp"
#include "quorl_runtime/src/types.hpp"

struct GObj;

// --- Arena and heaps ---
QUORL_IMPORT_SLOT(OSGetArenaLo, void*());
QUORL_IMPORT_SLOT(OSGetArenaHi, void*());
QUORL_IMPORT_SLOT(OSSetArenaLo, void(void*));
QUORL_IMPORT_SLOT(OSGetPhysicalMemSize, std::uint32_t());
QUORL_IMPORT_SLOT(OSInitAlloc, void*(void*, void*, std::int32_t));
QUORL_IMPORT_SLOT(OSCreateHeap, std::int32_t(void*, void*));
QUORL_IMPORT_SLOT(OSDestroyHeap, void(std::int32_t));
QUORL_IMPORT_SLOT(OSSetCurrentHeap, std::int32_t(std::int32_t));
QUORL_IMPORT_SLOT(OSAllocFromHeap, void*(std::int32_t, std::uint32_t));
QUORL_IMPORT_SLOT(OSFreeToHeap, void(std::int32_t, void*));
QUORL_IMPORT_SLOT(OSCheckHeap, std::int32_t(std::int32_t));
QUORL_IMPORT_SLOT(TKV_GetHeap, std::int32_t());
QUORL_IMPORT_SLOT(TKV_SetHeap, std::int32_t(std::int32_t));
// The arena range of the game heaps; without it, the runtime's main heap
// range.
QUORL_IMPORT_SLOT(lbHeap_ArenaRange, void(std::uintptr_t*, std::uintptr_t*));
// Steps of the main heap's replacement that belong to other units (the
// object pools' set-up is the runtime's own until something replaces it).
QUORL_IMPORT_SLOT(TKV_ObjInit, void(), &TKV_ObjInitPools);
QUORL_IMPORT_SLOT(_TKV_DispForgetMemory, void(void*, void*));
QUORL_IMPORT_SLOT(_TKV_RObjForgetMemory, void(void*, void*));
// The allocation site of a runtime-heap block; empty: sites are 0.
QUORL_IMPORT_SLOT(TKV_MemSiteHook, std::uint32_t());

// --- Interrupt bracket (both answers do nothing under the engine) ---
QUORL_IMPORT_SLOT(OSDisableInterrupts, std::int32_t());
QUORL_IMPORT_SLOT(OSRestoreInterrupts, std::int32_t(std::int32_t));

// --- Alarms ---
QUORL_IMPORT_SLOT(OSCreateAlarm, void(OSAlarm*));
QUORL_IMPORT_SLOT(OSSetAlarm, void(OSAlarm*, std::int64_t, OSAlarmHandler));

// --- Auxiliary memory ---
QUORL_IMPORT_SLOT(ARAlloc, std::uint32_t(std::uint32_t));
QUORL_IMPORT_SLOT(ARFree, std::uint32_t(std::uint32_t*));
QUORL_IMPORT_SLOT(ARGetSize, std::uint32_t());

// --- Disc files and device commands ---
// Device commands: (entry, source, destination, size, type, priority,
// completion, argument) -> request id.
QUORL_IMPORT_SLOT(TKV_DevComRequest, std::uint32_t(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                                   std::uint16_t, std::int32_t, TKV_DevComCallback, std::uint32_t));
// The same request with a whole destination address (game memory lies above
// what the console's 32-bit form can carry).
QUORL_IMPORT_SLOT(TKV_DevComRequestAt, std::uint32_t(std::int32_t, std::uint32_t, std::uintptr_t, std::uint32_t,
                                                     std::uint16_t, std::int32_t, TKV_DevComCallback, std::uint32_t));
// Entry number of a path, -1 when absent.
QUORL_IMPORT_SLOT(DVDConvertPathToEntrynum, std::int32_t(const char*));
// Non-zero, with the length filled in, when the entry is a file.
QUORL_IMPORT_SLOT(DVDFastOpen, std::int32_t(std::int32_t, DVDFileInfo*));
QUORL_IMPORT_SLOT(DVDClose, std::int32_t(DVDFileInfo*));
// One step of a wait loop.
QUORL_IMPORT_SLOT(lb_800195D0, void());
// The preload cache's entry for a file name, or null.
QUORL_IMPORT_SLOT(lbDvd_8001819C, void*(const char*));
// The game preferences record (the saved language among them) and the byte
// of the current language setting, both in the game's persistent data.
namespace quorl_types::gen {
struct GamePrefs;
}  // namespace quorl_types::gen
QUORL_IMPORT_SLOT(gmMainLib_GetGamePrefs, quorl_types::gen::GamePrefs*());
QUORL_IMPORT_SLOT(gmMainLib_804D3EE0, std::uint8_t*());
// The archive parser and its symbol operations: 0 or -1; the extern's name
// or null; fills an extern's chain; a public's address or null.
QUORL_IMPORT_SLOT(TKV_ArchiveParse, std::int32_t(TKV_Archive*, void*, std::uint32_t));
QUORL_IMPORT_SLOT(TKV_ArchiveGetExtern, const char*(TKV_Archive*, std::int32_t));
QUORL_IMPORT_SLOT(TKV_ArchiveLocateExtern, void(TKV_Archive*, const char*, void*));
QUORL_IMPORT_SLOT(TKV_ArchiveGetPublicAddress, void*(TKV_Archive*, const char*));

// --- Snapshot tracker and leak tracer ---
// Note of a runtime-heap block: (size, block, site, is_free).
QUORL_IMPORT_SLOT(Snap_NoteMem, void(std::int32_t, void*, std::uint32_t, std::int32_t));
// (pool, object, 0 taken / 1 returned), the render question (answer unused),
// (pool, block, bytes, block), the render pools it lists, and the number the
// top-up report prints.
QUORL_IMPORT_SLOT(Snap_NoteObj, void(TKV_ObjAllocData*, void*, std::int32_t));
QUORL_IMPORT_SLOT(Snap_InRender, std::int32_t());
QUORL_IMPORT_SLOT(Snap_NoteArena, void(TKV_ObjAllocData*, void*, std::uint32_t, void*));
QUORL_IMPORT_SLOT(Snap_RenderPoolCount, std::int32_t());
QUORL_IMPORT_SLOT(Snap_RenderPoolAt, TKV_ObjAllocData*(std::int32_t));
QUORL_IMPORT_SLOT(Snap_Resimulating, std::int32_t());
// Non-zero while heap tracing is on.
QUORL_IMPORT_SLOT(PcTraceHeapEnabled, std::int32_t());
// Leak tracing by allocation site: (object, size) and (object).
QUORL_IMPORT_SLOT(heaptrace_on_alloc, void(void*, std::uint32_t));
QUORL_IMPORT_SLOT(heaptrace_on_free, void(void*));
// The environment reader: non-zero when the variable is set.
QUORL_IMPORT_SLOT(Env1, std::int32_t(const char*));

// --- Game objects ---
// Pools of the reference, display-state and display-list units.
namespace robj {
void TKV_RObjInitAllocData();
TKV_ObjAllocData* TKV_RObjGetAllocData();
TKV_ObjAllocData* TKV_RvalueGetAllocData();
}  // namespace robj
QUORL_IMPORT_SLOT(TKV_RObjInitAllocData, void(), nullptr, &robj::TKV_RObjInitAllocData);
QUORL_IMPORT_SLOT(TKV_RObjGetAllocData, TKV_ObjAllocData*(), nullptr, &robj::TKV_RObjGetAllocData);
QUORL_IMPORT_SLOT(TKV_RValGetAllocData, TKV_ObjAllocData*(), nullptr, &robj::TKV_RvalueGetAllocData);
QUORL_IMPORT_SLOT(TKV_RenderInitAllocData, void(), nullptr, &tev::TKV_RenderInitAllocData);
QUORL_IMPORT_SLOT(TKV_RenderGetAllocData, TKV_ObjAllocData*(), nullptr, &tev::TKV_RenderGetAllocData);
QUORL_IMPORT_SLOT(TKV_ChanGetAllocData, TKV_ObjAllocData*(), nullptr, &tev::TKV_ChanGetAllocData);
QUORL_IMPORT_SLOT(TKV_TevRegGetAllocData, TKV_ObjAllocData*(), nullptr, &tev::TKV_TevRegGetAllocData);
namespace displayfunc {
void TKV_ZListInitAllocData();
}  // namespace displayfunc
QUORL_IMPORT_SLOT(TKV_ZListInitAllocData, void(), nullptr, &displayfunc::TKV_ZListInitAllocData);
// Remove functions of the library's built-in object kinds (joints and
// lights are the runtime's own, see gobj.cpp).
namespace cobj {
void TKV_CObjRemove(void* cobj);
}  // namespace cobj
QUORL_IMPORT_SLOT(TKV_CObjRemove, void(void*), nullptr, &cobj::TKV_CObjRemove);
QUORL_IMPORT_SLOT(TKV_FogRemove, void(void*));
// Creation gate (mode, classifier, list, priority): zero refuses. Then the
// hooks after an object is created and before one is freed.
QUORL_IMPORT_SLOT(GObj_CreateGate, std::int32_t(std::uint32_t, std::uint16_t, std::uint8_t, std::uint8_t));
QUORL_IMPORT_SLOT(GObj_AfterCreateHook, void(GObj*));
QUORL_IMPORT_SLOT(GObj_BeforeFreeHook, void(GObj*));
// The scripted-content host's process filter (non-zero lets a class-3
// object run while processes are frozen, and asks for the after-process
// hook) and its after-process hook. Empty slots are skipped.
QUORL_IMPORT_SLOT(TKV_GObj_ProcFilter, std::int32_t(GObj*));
QUORL_IMPORT_SLOT(TKV_GObj_AfterProcHook, void());
// Around each render pass; the engine puts the random override's begin and
// end here so that drawing never advances the game's random sequence.
QUORL_IMPORT_SLOT(TKV_GObj_RenderBeginHook, void());
QUORL_IMPORT_SLOT(TKV_GObj_RenderEndHook, void());

// --- Pads ---
// Console pad calls. PADRead fills the four records.
QUORL_IMPORT_SLOT(PADInit, std::int32_t());
QUORL_IMPORT_SLOT(PADRead, std::uint32_t(PADStatus* status));
QUORL_IMPORT_SLOT(PADReset, std::int32_t(std::uint32_t mask));
QUORL_IMPORT_SLOT(PADRecalibrate, std::int32_t(std::uint32_t mask));
// The rumble unit's motor command of one channel.
QUORL_IMPORT_SLOT(PADControlMotor, void(std::int32_t channel, std::uint32_t command));
// Non-zero while the reset switch is held.
QUORL_IMPORT_SLOT(OSGetResetSwitchState, std::int32_t());
// Rumble: the pool set-up (the library's own free list when empty), the
// per-frame step, removing every entry, and one port's motor to stop hard.
QUORL_IMPORT_SLOT(TKV_PadRumbleInit, void(std::uint8_t count, TKV_PadRumbleEntry* entries), nullptr,
                  &quorl_runtime::pad::build_rumble_free_list);
QUORL_IMPORT_SLOT(TKV_PadRumbleInterpret, void());
QUORL_IMPORT_SLOT(TKV_PadRumbleRemoveAll, void());
QUORL_IMPORT_SLOT(TKV_PadRumbleIdleStopHard, void(std::uint8_t port));
// The stick angle of the direction bits (the console's atan2f when empty).
QUORL_IMPORT_SLOT(TKV_PadAtan2, float(float y, float x), nullptr, &quorl::fmath::console_atan2f);
// Each port's raw read as it arrives: rollback's latch and the controller
// fix's stick history.
QUORL_IMPORT_SLOT(RB_PadLatch,
                  void(std::int32_t port, std::uint16_t button, std::int8_t stickX, std::int8_t stickY,
                       std::int8_t substickX, std::int8_t substickY, std::uint8_t triggerLeft,
                       std::uint8_t triggerRight, std::uint8_t analogA, std::uint8_t analogB, std::int8_t err));
QUORL_IMPORT_SLOT(Qjw_PadLatch, void(std::int32_t port, std::int8_t stickX, std::int8_t stickY, std::int8_t substickX,
                                     std::int8_t substickY));
// Non-zero while the rollback session supplies the pads; then each port's
// fields 0-9 (button, sticks, triggers, analog A and B, error) come from it.
QUORL_IMPORT_SLOT(RB_PadGoverned, std::int32_t(std::int32_t zero));
QUORL_IMPORT_SLOT(RB_PadField, std::int32_t(std::int32_t port, std::int32_t field));
// The training lab: a replayed frame (0 nothing, 1 the buffer holds the four
// records, 2 skip this frame), and the records used (null: none).
QUORL_IMPORT_SLOT(LabPad_Replay, std::int32_t(PADStatus* buffer, std::uint32_t size));
QUORL_IMPORT_SLOT(LabPad_Record, void(const PADStatus* used, std::uint32_t size));
// Non-zero when the named mod option is on.
QUORL_IMPORT_SLOT(Qel_Enabled, std::int32_t(const char* option));
// Non-zero: the port's buttons go through the per-port remap.
QUORL_IMPORT_SLOT(Replay_ControlsRaw, std::int32_t(std::uint32_t buttons));
QUORL_IMPORT_SLOT(FighterControls_Apply, std::uint32_t(std::int32_t port, std::uint32_t buttons));

// --- Report outputs ---
// Named as the console's calls they stand behind (OSReport and OSReportText
// are the runtime's own functions, which call these).
namespace quorl_runtime::report {

// The installed report: (format, length, tagged arguments, count).
QUORL_IMPORT_SLOT(OSReport, void(const char*, std::uint32_t, const cformat::Arg*, std::uint32_t));
// Takes finished report texts instead of standard error when installed.
QUORL_IMPORT_SLOT(os_report_output, void(const char*, std::uint32_t));
// Takes OSReportText's texts instead of standard output when installed.
QUORL_IMPORT_SLOT(OSReportText, void(const char*, std::uint32_t));
// Sees (file, line, message) before OSPanic stops.
QUORL_IMPORT_SLOT(OSPanic, void(const char*, std::uint32_t, const char*));

}  // namespace quorl_runtime::report

// What game units read from the machine: the host clock (profiling, the
// console timer's clock form), the executable's base (code offsets in
// diagnostics), whether an address is readable (watch checks). Game units
// never ask the operating system themselves, so the engine can answer these
// instead (a fixed clock in a deterministic run); until it does, each body
// asks quorl_os.
namespace quorl_runtime::console {

// Monotonic nanoseconds.
QUORL_IMPORT_SLOT(host_time_ns, std::uint64_t(), nullptr, &os_now_ns);
// Where the executable was loaded.
QUORL_IMPORT_SLOT(image_base, std::uintptr_t(), nullptr, &os_image_base);
// The byte at the address can be read.
QUORL_IMPORT_SLOT(readable, bool(std::uintptr_t address), nullptr, &os_readable);

}  // namespace quorl_runtime::console

// --- Graphics calls of the TEV and colour-channel state ---
// The console graphics API's combiner, channel and texture-coordinate
// calls, with its ids and enumeration values. The graphics layer fills
// them; until it does, an empty one takes the missing-function rule.
QUORL_IMPORT_SLOT(GXSetTevOrder,
                  void(std::uint32_t stage, std::uint32_t coord, std::uint32_t map, std::uint32_t color));
QUORL_IMPORT_SLOT(GXSetTevColorOp, void(std::uint32_t stage, std::uint32_t op, std::uint32_t bias, std::uint32_t scale,
                                        std::uint8_t clamp, std::uint32_t out_reg));
QUORL_IMPORT_SLOT(GXSetTevColorIn,
                  void(std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d));
QUORL_IMPORT_SLOT(GXSetTevAlphaOp, void(std::uint32_t stage, std::uint32_t op, std::uint32_t bias, std::uint32_t scale,
                                        std::uint8_t clamp, std::uint32_t out_reg));
QUORL_IMPORT_SLOT(GXSetTevAlphaIn,
                  void(std::uint32_t stage, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d));
QUORL_IMPORT_SLOT(GXSetTevSwapMode, void(std::uint32_t stage, std::uint32_t ras_sel, std::uint32_t tex_sel));
QUORL_IMPORT_SLOT(GXSetTevKColorSel, void(std::uint32_t stage, std::uint32_t sel));
QUORL_IMPORT_SLOT(GXSetTevKAlphaSel, void(std::uint32_t stage, std::uint32_t sel));
QUORL_IMPORT_SLOT(GXSetTevOp, void(std::uint32_t stage, std::uint32_t mode));
QUORL_IMPORT_SLOT(GXSetNumTevStages, void(std::uint8_t count));
QUORL_IMPORT_SLOT(GXSetTevColorS10, void(std::uint32_t reg, quorl_runtime::gx::GXColorS10 color));
QUORL_IMPORT_SLOT(GXSetChanAmbColor, void(std::uint32_t chan, quorl_runtime::gx::GXColor color));
QUORL_IMPORT_SLOT(GXSetChanMatColor, void(std::uint32_t chan, quorl_runtime::gx::GXColor color));
QUORL_IMPORT_SLOT(GXSetChanCtrl,
                  void(std::uint32_t chan, std::uint8_t enable, std::uint32_t amb_src, std::uint32_t mat_src,
                       std::uint32_t light_mask, std::uint32_t diff_fn, std::uint32_t attn_fn));
QUORL_IMPORT_SLOT(GXSetNumChans, void(std::uint8_t count));
QUORL_IMPORT_SLOT(GXSetNumTexGens, void(std::uint8_t count));

// --- Graphics matrix loads ---
// The graphics command API's loads behind the matrix library's entries of
// the same names: (matrix rows, slot id) and, for texture matrices, the type
// (0: 3 x 4, 1: 2 x 4). Empty: the missing-function rule.
namespace quorl_runtime::gx {

QUORL_IMPORT_SLOT(GXLoadPosMtxImm, void(const float (*)[4], std::uint32_t));
QUORL_IMPORT_SLOT(GXLoadNrmMtxImm, void(const float (*)[4], std::uint32_t));
QUORL_IMPORT_SLOT(GXLoadTexMtxImm, void(const float (*)[4], std::uint32_t, std::uint32_t));

}  // namespace quorl_runtime::gx

// --- Command scripts and video output ---
// The background flash that command 9 of the common script commands starts:
// (entry index, value).
namespace quorl_runtime::lbcommand {

QUORL_IMPORT_SLOT(lbBgFlash_80021C48, void(std::int32_t index, std::int32_t value));

}  // namespace quorl_runtime::lbcommand

// The video unit's graphics, video-interface and render-state calls. The
// interrupt bracket around its buffer states is the one above.
namespace quorl_runtime::video {

QUORL_IMPORT_SLOT(VIInit, void());
QUORL_IMPORT_SLOT(VIConfigure, void(const GXRenderModeObj* rmode));
QUORL_IMPORT_SLOT(VISetBlack, void(std::int32_t black));
QUORL_IMPORT_SLOT(VIFlush, void());
// 0 for a 60 Hz format, non-zero for 50 Hz.
QUORL_IMPORT_SLOT(VIGetTvFormat, std::uint32_t());
QUORL_IMPORT_SLOT(VISetNextFrameBuffer, void(void* buffer));
// Returns after a retrace.
QUORL_IMPORT_SLOT(VIWaitForRetrace, void());
// Both answer the handler they replace.
QUORL_IMPORT_SLOT(VISetPreRetraceCallback, VIRetraceCallback(VIRetraceCallback handler));
QUORL_IMPORT_SLOT(VISetPostRetraceCallback, VIRetraceCallback(VIRetraceCallback handler));
QUORL_IMPORT_SLOT(GXCopyDisp, void(void* dest, std::uint8_t clear));
QUORL_IMPORT_SLOT(GXPixModeSync, void());
QUORL_IMPORT_SLOT(GXSetDrawDone, void());
// Returns after a draw-done.
QUORL_IMPORT_SLOT(GXWaitDrawDone, void());
// Answers the handler it replaces.
QUORL_IMPORT_SLOT(GXSetDrawDoneCallback, GXDrawDoneCallback(GXDrawDoneCallback handler));
// Clamp bits: 1 top, 2 bottom.
QUORL_IMPORT_SLOT(GXSetCopyClamp, void(std::uint32_t clamp));
QUORL_IMPORT_SLOT(GXSetCopyClear, void(gx::GXColor colour, std::uint32_t z));
QUORL_IMPORT_SLOT(GXSetCopyFilter, void(std::uint8_t aa, const std::uint8_t (*sample_pattern)[2], std::uint8_t vf,
                                        const std::uint8_t* vfilter));
QUORL_IMPORT_SLOT(GXSetDispCopyDst, void(std::uint16_t width, std::uint16_t height));
QUORL_IMPORT_SLOT(GXSetDispCopySrc,
                  void(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height));
QUORL_IMPORT_SLOT(GXSetDispCopyGamma, void(std::uint32_t gamma));
// Answers the number of destination lines.
QUORL_IMPORT_SLOT(GXSetDispCopyYScale, std::uint32_t(float scale));
QUORL_IMPORT_SLOT(GXSetPixelFmt, void(std::uint32_t pixel_format, std::uint32_t depth_format));
QUORL_IMPORT_SLOT(GXSetFieldMode, void(std::uint8_t field_rendering, std::uint8_t half_height));
// The display pipeline's cached render-state setters.
QUORL_IMPORT_SLOT(TKV_StateSetZMode, void(std::uint8_t enable, std::uint32_t compare, std::uint8_t update));
QUORL_IMPORT_SLOT(TKV_StateSetColorUpdate, void(std::uint8_t enable));
QUORL_IMPORT_SLOT(TKV_StateSetAlphaUpdate, void(std::uint8_t enable));

}  // namespace quorl_runtime::video

// --- Display-object hooks ---
// Installed by the scripted-content host: the display override (2 hides the
// display object, another non-zero answer means the hook drew it), the hook
// after the material's setup (non-zero claims the object), and the observer
// of a display object's release. Then the body tint pair, installed while
// any player tint is set: the display-object hook (true turns the polygon
// hook on for that object) and the hook each of its polygon objects meets
// before it is drawn. Empty slots are skipped.
namespace quorl_types::gen {
struct TKV_DObj;
struct TKV_PObj;
}  // namespace quorl_types::gen
QUORL_IMPORT_SLOT(TKV_DObjDispOverride,
                  std::int32_t(quorl_types::gen::TKV_DObj* dobj, float* vmtx, float* pmtx, std::uint32_t rendermode));
QUORL_IMPORT_SLOT(TKV_DObjPostMObjHook, std::int32_t(quorl_types::gen::TKV_DObj* dobj));
QUORL_IMPORT_SLOT(TKV_DObjReleaseHook, void(quorl_types::gen::TKV_DObj* dobj));
QUORL_IMPORT_SLOT(TKV_DObjTintHook, bool(quorl_types::gen::TKV_DObj* dobj));
QUORL_IMPORT_SLOT(TKV_PObjTintHook, void(quorl_types::gen::TKV_PObj* pobj));

// --- Graphics calls of the light objects ---
// The console graphics API's light-object calls: set-up of a light object
// (colour, view-space position or direction, attenuation coefficients, or
// the angular and distance attenuation from their function codes) and its
// load into the hardware slot of a single-bit light id.
namespace quorl_runtime::gx {

QUORL_IMPORT_SLOT(GXInitLightColor, void(GXLightObj* light, GXColor color));
QUORL_IMPORT_SLOT(GXInitLightPos, void(GXLightObj* light, float x, float y, float z));
QUORL_IMPORT_SLOT(GXInitLightDir, void(GXLightObj* light, float nx, float ny, float nz));
QUORL_IMPORT_SLOT(GXInitLightAttn, void(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2));
QUORL_IMPORT_SLOT(GXInitLightSpot, void(GXLightObj* light, float cutoff, std::uint32_t spot_func));
QUORL_IMPORT_SLOT(GXInitLightDistAttn, void(GXLightObj* light, float ref_dist, float ref_br, std::uint32_t dist_func));
QUORL_IMPORT_SLOT(GXLoadLightObjImm, void(const GXLightObj* light, GXLightID id));

}  // namespace quorl_runtime::gx
// --- Cameras and the screen fade layer ---
// Drawing through camera objects: the viewport, scissor and projection of a
// render pass, the video interface's next field for the viewport jitter, and
// the direct vertex calls of the fade layer's quad. The graphics layer fills
// them; until it does, an empty one takes the missing-function rule. Then
// what cameras read from above: the engine's projection scale, the gameplay
// codes' widescreen aspect correction, and the observers of a camera's view.
namespace quorl_types::gen {
struct TKV_CObj;
struct Vec3;
}  // namespace quorl_types::gen

namespace quorl_runtime::view {

QUORL_IMPORT_SLOT(GXSetViewport, void(float left, float top, float width, float height, float near_z, float far_z));
QUORL_IMPORT_SLOT(GXSetViewportJitter, void(float left, float top, float width, float height, float near_z, float far_z,
                                            std::uint32_t field));
QUORL_IMPORT_SLOT(GXSetScissor, void(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height));
// A 4 x 4 projection; type 0 perspective, 1 orthographic.
QUORL_IMPORT_SLOT(GXSetProjection, void(const float (*mtx)[4], std::uint32_t type));
// The field the next retrace shows.
QUORL_IMPORT_SLOT(VIGetNextField, std::uint32_t());
// (primitive, vertex format, vertex count), then each vertex's data.
QUORL_IMPORT_SLOT(GXBegin, void(std::uint8_t primitive, std::uint8_t format, std::uint16_t count));
QUORL_IMPORT_SLOT(GXPosition2f32, void(float x, float y));
QUORL_IMPORT_SLOT(GXColor4u8, void(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a));

// The horizontal projection scale of the current view as the bits of an
// f32: 1.0 for a picture that is not widened.
QUORL_IMPORT_SLOT(View_ProjectionScaleBits, std::uint32_t());
// The widescreen aspect correction of the gameplay codes: while enabled, a
// perspective camera loaded from a description multiplies its aspect by
// numerator / denominator.
QUORL_IMPORT_SLOT(wide_aspect_enabled, bool);
QUORL_IMPORT_SLOT(wide_aspect_numerator, float);
QUORL_IMPORT_SLOT(wide_aspect_denominator, float);
// Each recomputed viewing matrix with its eye, up vector and target, and
// each camera made current (pose capture). Empty slots are skipped.
QUORL_IMPORT_SLOT(view_observer, void(const float (*view)[4], const quorl_types::gen::Vec3* eye,
                                      const quorl_types::gen::Vec3* up, const quorl_types::gen::Vec3* target));
QUORL_IMPORT_SLOT(pose_capture_camera, void(quorl_types::gen::TKV_CObj* cobj));

}  // namespace quorl_runtime::view

// --- Vector helpers ---
// The graphics command API's projection of a point: (x, y, z, viewing
// matrix rows, projection vector of seven floats, viewport of six floats,
// out x, y, z). Empty: the missing-function rule.
namespace quorl_runtime::gx {

QUORL_IMPORT_SLOT(GXProject, void(float x, float y, float z, const float (*view)[4], const float* projection,
                                  const float* viewport, float* sx, float* sy, float* sz));

}  // namespace quorl_runtime::gx

// --- Console time ---
// The OS layer's calendar record, passed through untouched.
struct OSCalendarTime;
namespace quorl_runtime::os {

// The console time base: ticks at a quarter of the bus clock.
QUORL_IMPORT_SLOT(OSGetTime, std::int64_t());
QUORL_IMPORT_SLOT(OSTicksToCalendarTime, void(std::int64_t ticks, OSCalendarTime* out));
// The bus clock in hertz, as the engine host set it at boot.
QUORL_IMPORT_SLOT(bus_clock, std::uint32_t());

}  // namespace quorl_runtime::os

// --- Bone dynamics ---
// The stage collision map's floor test (the world library's mpCheckFloor:
// the nearest floor line the movement (x0, y0) -> (x1, y1) crosses, 1 when
// found), and the graphics calls of a chain's debug drawing: the line width
// (width, texture offset) and the three-float vertex position.
namespace quorl_types::gen {
struct Vec3;
}  // namespace quorl_types::gen

namespace quorl_runtime::ground {

QUORL_IMPORT_SLOT(mpCheckFloor,
                  std::int32_t(float x0, float y0, float x1, float y1, float floor_offset, quorl_types::gen::Vec3* pos,
                               std::int32_t* line, std::uint32_t* flags, quorl_types::gen::Vec3* normal,
                               std::int32_t skip_line, std::int32_t skip_joint, std::int32_t require_joint,
                               std::uint8_t (*filter)(void* user, std::int64_t line), void* user));

}  // namespace quorl_runtime::ground

namespace quorl_runtime::gx {

QUORL_IMPORT_SLOT(GXSetLineWidth, void(std::uint8_t width, std::uint32_t tex_offsets));
QUORL_IMPORT_SLOT(GXPosition3f32, void(float x, float y, float z));

}  // namespace quorl_runtime::gx

// --- Text library drawing ---
// The graphics calls of the text drawer, and the render-state cache of the
// display pipeline it resets after each text.
namespace quorl_runtime::sis {

// A texture's parameters as the graphics API keeps them.
struct GXTexObj {
  std::uint32_t dummy[8];
};

QUORL_IMPORT_SLOT(TKV_StateSetZMode, void(std::uint8_t enable, std::uint32_t compare, std::uint8_t update));
QUORL_IMPORT_SLOT(TKV_StateInvalidate, void(std::int32_t mask));
QUORL_IMPORT_SLOT(GXSetZMode, void(std::uint8_t enable, std::uint32_t compare, std::uint8_t update));
QUORL_IMPORT_SLOT(GXSetCurrentMtx, void(std::uint32_t id));
QUORL_IMPORT_SLOT(GXSetTexCoordGen2, void(std::uint32_t coord, std::uint32_t func, std::uint32_t src, std::uint32_t mtx,
                                          std::uint8_t normalize, std::uint32_t post_mtx));
QUORL_IMPORT_SLOT(GXClearVtxDesc, void());
QUORL_IMPORT_SLOT(GXSetCullMode, void(std::uint32_t mode));
QUORL_IMPORT_SLOT(GXSetVtxAttrFmt, void(std::uint32_t fmt, std::uint32_t attr, std::uint32_t count, std::uint32_t type,
                                        std::uint8_t frac));
QUORL_IMPORT_SLOT(GXSetVtxDesc, void(std::uint32_t attr, std::uint32_t type));
QUORL_IMPORT_SLOT(GXSetBlendMode, void(std::uint32_t mode, std::uint32_t src, std::uint32_t dst, std::uint32_t op));
QUORL_IMPORT_SLOT(GXSetAlphaCompare, void(std::uint32_t comp0, std::uint8_t ref0, std::uint32_t op, std::uint32_t comp1,
                                          std::uint8_t ref1));
QUORL_IMPORT_SLOT(GXSetColorUpdate, void(std::uint8_t enable));
QUORL_IMPORT_SLOT(GXSetAlphaUpdate, void(std::uint8_t enable));
QUORL_IMPORT_SLOT(GXSetTevColor, void(std::uint32_t reg, gx::GXColor color));
QUORL_IMPORT_SLOT(GXInitTexObj,
                  void(GXTexObj* obj, const void* image, std::uint16_t width, std::uint16_t height,
                       std::uint32_t format, std::uint32_t wrap_s, std::uint32_t wrap_t, std::uint8_t mipmap));
QUORL_IMPORT_SLOT(GXLoadTexObj, void(GXTexObj* obj, std::uint32_t map));
QUORL_IMPORT_SLOT(GXTexCoord2f32, void(float s, float t));

}  // namespace quorl_runtime::sis

// --- Screen objects ---
// The screen objects' graphics calls beyond the text drawer's.
namespace quorl_runtime::sis {

struct GXTlutObj {
  std::uint32_t dummy[3];
};

QUORL_IMPORT_SLOT(GXInitTlutObj, void(GXTlutObj* obj, const void* data, std::uint32_t format, std::uint16_t entries));
QUORL_IMPORT_SLOT(GXInitTexObjCI, void(GXTexObj* obj, const void* image, std::uint16_t width, std::uint16_t height,
                                       std::uint32_t format, std::uint32_t wrap_s, std::uint32_t wrap_t,
                                       std::uint8_t mipmap, std::uint32_t tlut_name));
QUORL_IMPORT_SLOT(GXLoadTlut, void(GXTlutObj* obj, std::uint32_t name));
QUORL_IMPORT_SLOT(GXGetTexObjFmt, std::uint32_t(const GXTexObj* obj));
QUORL_IMPORT_SLOT(GXGetTexObjWidth, std::uint16_t(const GXTexObj* obj));
QUORL_IMPORT_SLOT(GXGetTexObjHeight, std::uint16_t(const GXTexObj* obj));
QUORL_IMPORT_SLOT(GXSetZTexture, void(std::uint32_t op, std::uint32_t format, std::uint32_t bias));
QUORL_IMPORT_SLOT(GXSetTevKColor, void(std::uint32_t reg, gx::GXColor color));
QUORL_IMPORT_SLOT(GXSetTevSwapModeTable,
                  void(std::uint32_t table, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a));
QUORL_IMPORT_SLOT(TKV_StateSetZCompLoc, void(std::uint8_t before_tex));
QUORL_IMPORT_SLOT(TKV_StateSetNumChans, void(std::int32_t count));
// Applies one of the screen objects' colour-channel descriptions (0 or 1).
QUORL_IMPORT_SLOT(TKV_SetupChannel, void(std::int32_t which));
// Resets the display pipeline's render-state record.
QUORL_IMPORT_SLOT(TKV_StateReset, void());

}  // namespace quorl_runtime::sis

// --- Shadow objects ---
// The texture copy of a shadow's off-screen render.
namespace quorl_runtime::shadowgx {

QUORL_IMPORT_SLOT(GXGetTexBufferSize, std::uint32_t(std::uint16_t width, std::uint16_t height, std::uint32_t format,
                                                    std::uint8_t mipmap, std::uint8_t max_lod));
QUORL_IMPORT_SLOT(GXSetTexCopySrc,
                  void(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height));
QUORL_IMPORT_SLOT(GXSetTexCopyDst,
                  void(std::uint16_t width, std::uint16_t height, std::uint32_t format, std::uint8_t mipmap));
QUORL_IMPORT_SLOT(GXCopyTex, void(void* dest, std::uint8_t clear));
QUORL_IMPORT_SLOT(GXInvalidateTexAll, void());

}  // namespace quorl_runtime::shadowgx

// --- Auxiliary-memory transfer requests (lbarq) ---
// The console's cache invalidation, its auxiliary-memory queue and one step
// of a wait loop.
QUORL_IMPORT_SLOT(DCInvalidateRange, void(void*, std::uint32_t));
QUORL_IMPORT_SLOT(ARQPostRequest,
                  void(ARQRequest*, std::uint32_t owner, std::uint32_t type, std::uint32_t priority,
                       std::uint32_t source, std::uint32_t dest, std::uint32_t length, ARQCallback callback));
QUORL_IMPORT_SLOT(wait_idle, void());
