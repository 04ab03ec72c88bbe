#pragma once
// The console-style picture pipeline: up to three external frame buffers
// that the embedded frame buffer is copied into, their states from free
// through drawn to displayed at vertical retrace, the current video mode,
// and the render passes (whole screen, or the top or bottom half of a frame
// drawn in two halves). Every graphics and video-interface call goes through
// the imports of quorl_runtime::video.
#include <cstdint>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_runtime/src/types.hpp"

// Render passes.
inline constexpr std::uint32_t TKV_RP_SCREEN = 0;
inline constexpr std::uint32_t TKV_RP_TOPHALF = 1;
inline constexpr std::uint32_t TKV_RP_BOTTOMHALF = 2;
inline constexpr std::uint32_t TKV_RP_OFFSCREEN = 3;  // cameras only; nothing is copied

// States of an external frame buffer.
inline constexpr std::int32_t TKV_VI_XFB_NONE = 0;
inline constexpr std::int32_t TKV_VI_XFB_FREE = 2;
inline constexpr std::int32_t TKV_VI_XFB_DRAWING = 3;   // chosen for the next copy
inline constexpr std::int32_t TKV_VI_XFB_WAITDONE = 4;  // copied; draw-done awaited
inline constexpr std::int32_t TKV_VI_XFB_DRAWN = 5;
inline constexpr std::int32_t TKV_VI_XFB_NEXT = 6;     // shown from the coming retrace
inline constexpr std::int32_t TKV_VI_XFB_DISPLAY = 7;  // on screen
inline constexpr std::int32_t TKV_VI_XFB_EFB = 8;      // one-buffer mode: receives the EFB
// The EFB's state: a frame waits in it.
inline constexpr std::int32_t TKV_VI_EFB_WAITING = 1;

// The current video mode.
struct TKV_VIStatus {
  GXRenderModeObj rmode;
  std::int32_t black;
  std::uint8_t vf;
  std::uint32_t gamma;
  quorl_runtime::gx::GXColor clear_clr;
  std::uint32_t clear_z;
  std::uint8_t update_clr;
  std::uint8_t update_alpha;
  std::uint8_t update_z;
};

// A video mode with its change flag: the mode changed and must be
// configured when a buffer drawn with it is shown.
struct TKV_VIModeSnapshot {
  TKV_VIStatus vi;
  std::uint8_t chg_flag;
};

struct TKV_VIXfb {
  void* buffer;
  std::int32_t status;
  TKV_VIModeSnapshot vi_all;  // the mode the buffer was drawn with
};

struct TKV_VIEfb {
  std::int32_t status;
  TKV_VIModeSnapshot vi_all;
};

struct TKV_VIDrawDone {
  std::int32_t waiting;  // a copy's draw-done is awaited
  std::int32_t arg;      // the index of that copy's buffer
  void (*cb)(std::int32_t arg);
};

struct TKV_VIPerf {
  std::uint32_t frame_period;  // retraces per second
  std::uint32_t frame_renew;   // buffer switches in the last period
};

struct TKV_VIInfo {
  TKV_VIModeSnapshot current;  // what drawing uses now
  TKV_VIXfb xfb[3];
  TKV_VIEfb efb;  // drawing straight from the EFB with one buffer
  std::int32_t nb_xfb;
  VIRetraceCallback pre_cb;
  VIRetraceCallback post_cb;
  TKV_VIDrawDone drawdone;
  TKV_VIPerf perf;
  std::uint32_t retraces;  // in the current period
  std::uint32_t switches;  // in the current period
};

extern TKV_VIInfo TKV_VIData;

// Takes the video mode and up to three buffers (null for none), installs
// the retrace and draw-done handlers, configures the mode and copies the
// EFB into the first buffer.
void TKV_VIInit(TKV_VIStatus* status, void* xfb0, void* xfb1, void* xfb2);
inline constinit quorl::link::OverrideSlot<decltype(TKV_VIInit)> TKV_VIInit_override{"TKV_VIInit"};

// Copies the EFB into `buffer` for a render pass, with the snapshot's mode.
void TKV_VICopyEFB2XFBPtr(const TKV_VIModeSnapshot* snapshot, void* buffer, std::uint32_t pass);

// Copies the finished EFB into a free buffer for a render pass; answers the
// buffer's index, or -1 (doing nothing) with fewer than two buffers.
std::int32_t TKV_VICopyXFBAsync(std::uint32_t pass);

// With two or more buffers, waits retrace by retrace until every copied
// buffer has been shown.
void TKV_VIWaitXFBFlush();

// The video interface's retrace handlers and the draw-done handler.
void TKV_VIPreRetraceCB(std::uint32_t retrace_count);
void TKV_VIPostRetraceCB(std::uint32_t retrace_count);
void TKV_VIGXDrawDoneCB();

// Starts drawing a render pass: the EFB format and field mode for the
// current video mode.
void TKV_StartRender(std::uint32_t pass);
// The pass last given to TKV_StartRender (0 before any).
std::uint32_t TKV_GetCurrentRenderPass();
