#include "quorl_runtime/src/tu/video.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"

QUORL_GBSS TKV_VIInfo TKV_VIData;

namespace {

QUORL_GBSS std::uint32_t current_render_pass;

namespace vi = quorl_runtime::video;

// The EFB formats at the start of a pass: the pixel format without
// anti-aliasing (its depth format linear) and the depth format with it.
constexpr std::uint32_t kPixelFormat = 0;
constexpr std::uint32_t kLinearDepth = 0;
constexpr std::uint32_t kAAPixelFormat = 2;
constexpr std::uint32_t kAADepthFormat = 2;

constexpr std::uint32_t kCompareLessEqual = 3;
constexpr std::uint32_t kClampTop = 1;
constexpr std::uint32_t kClampBottom = 2;
// Every copy clears what it copied.
constexpr std::uint8_t kClear = 1;
// The half passes each copy all but this many EFB lines.
constexpr std::uint16_t kHalfOverlap = 4;
constexpr std::uint32_t kBytesPerPixel = 2;
// The EFB is at most 640 pixels wide; the bottom-half pass copies its top
// lines here to clear them.
constexpr std::uint32_t kMaxEfbWidth = 640;

alignas(32) std::uint8_t efb_scratch[kMaxEfbWidth * kHalfOverlap * kBytesPerPixel];

std::int32_t find_xfb(std::int32_t status) {
  for (std::int32_t i = 0; i < 3; ++i) {
    if (TKV_VIData.xfb[i].status == status) return i;
  }
  return -1;
}

void configure(const TKV_VIModeSnapshot& snapshot) {
  vi::VIConfigure(&snapshot.vi.rmode);
  vi::VISetBlack(snapshot.vi.black);
}

std::uint32_t padded_width(std::uint16_t width) { return (std::uint32_t{width} + 15) & ~std::uint32_t{15}; }

}  // namespace

void TKV_VIInit(TKV_VIStatus* status, void* xfb0, void* xfb1, void* xfb2) {
  if (auto f = TKV_VIInit_override.fn) return f(status, xfb0, xfb1, xfb2);
  TKV_VIInfo& d = TKV_VIData;
  vi::VIInit();
  d.current.vi = *status;
  d.current.chg_flag = 0;
  void* const buffers[3] = {xfb0, xfb1, xfb2};
  d.nb_xfb = 0;
  for (int i = 0; i < 3; ++i) {
    d.xfb[i].buffer = buffers[i];
    d.xfb[i].vi_all = d.current;
    d.xfb[i].status = buffers[i] != nullptr ? TKV_VI_XFB_FREE : TKV_VI_XFB_NONE;
    if (buffers[i] != nullptr) ++d.nb_xfb;
  }
  d.efb.status = 0;
  d.efb.vi_all = d.current;
  vi::VISetPreRetraceCallback(&TKV_VIPreRetraceCB);
  vi::VISetPostRetraceCallback(&TKV_VIPostRetraceCB);
  d.pre_cb = nullptr;
  d.post_cb = nullptr;
  d.drawdone.waiting = 0;
  d.drawdone.arg = 0;
  vi::GXSetDrawDoneCallback(&TKV_VIGXDrawDoneCB);
  d.drawdone.cb = nullptr;
  d.perf.frame_period = vi::VIGetTvFormat() != 0 ? 50 : 60;
  d.perf.frame_renew = 0;
  d.retraces = 0;
  d.switches = 0;
  configure(d.current);
  vi::VIFlush();
  // Without any buffer there is nothing to copy into.
  if (std::int32_t first = find_xfb(TKV_VI_XFB_FREE); first >= 0) {
    TKV_VICopyEFB2XFBPtr(&d.current, d.xfb[first].buffer, TKV_RP_SCREEN);
  }
}

void TKV_VICopyEFB2XFBPtr(const TKV_VIModeSnapshot* snapshot, void* buffer, std::uint32_t pass) {
  const TKV_VIStatus& s = snapshot->vi;
  const GXRenderModeObj& r = s.rmode;
  vi::GXSetCopyFilter(r.aa, r.sample_pattern, s.vf, r.vfilter);
  vi::GXSetDispCopyGamma(s.gamma);
  vi::TKV_StateSetColorUpdate(s.update_clr);
  vi::TKV_StateSetAlphaUpdate(s.update_alpha);
  vi::TKV_StateSetZMode(s.update_z, kCompareLessEqual, 1);
  vi::GXSetCopyClear(s.clear_clr, s.clear_z);
  const auto half = static_cast<std::uint16_t>(r.efbHeight - kHalfOverlap);
  switch (pass) {
    case TKV_RP_SCREEN: {
      vi::GXSetCopyClamp(kClampTop | kClampBottom);
      vi::GXSetDispCopySrc(0, 0, r.fbWidth, r.efbHeight);
      std::uint32_t lines = vi::GXSetDispCopyYScale(static_cast<float>(r.xfbHeight) / static_cast<float>(r.efbHeight));
      vi::GXSetDispCopyDst(r.fbWidth, static_cast<std::uint16_t>(lines));
      vi::GXCopyDisp(buffer, kClear);
      break;
    }
    case TKV_RP_TOPHALF: {
      vi::GXSetDispCopySrc(0, 0, r.fbWidth, half);
      std::uint32_t lines = vi::GXSetDispCopyYScale(1.0f);
      vi::GXSetDispCopyDst(r.fbWidth, static_cast<std::uint16_t>(lines));
      vi::GXSetCopyClamp(kClampTop);
      vi::GXSetDispCopySrc(0, 0, r.fbWidth, half);
      vi::GXCopyDisp(buffer, kClear);
      break;
    }
    case TKV_RP_BOTTOMHALF: {
      vi::GXSetDispCopySrc(0, 0, r.fbWidth, half);
      std::uint32_t lines = vi::GXSetDispCopyYScale(1.0f);
      vi::GXSetDispCopyDst(r.fbWidth, static_cast<std::uint16_t>(lines));
      vi::GXSetCopyClamp(kClampBottom);
      // The lower half lands `half` lines down the buffer.
      vi::GXSetDispCopySrc(0, kHalfOverlap, r.fbWidth, half);
      vi::GXCopyDisp(
          static_cast<std::uint8_t*>(buffer) + std::uint64_t{half} * padded_width(r.fbWidth) * kBytesPerPixel, kClear);
      vi::GXSetDispCopySrc(0, 0, r.fbWidth, kHalfOverlap);
      vi::GXSetCopyClamp(kClampTop | kClampBottom);
      vi::GXCopyDisp(efb_scratch, kClear);
      break;
    }
    default: quorl::panic("video.c:0x207: unexpected type of render pass");
  }
  vi::GXPixModeSync();
}

std::int32_t TKV_VICopyXFBAsync(std::uint32_t pass) {
  TKV_VIInfo& d = TKV_VIData;
  if (d.nb_xfb < 2) return -1;
  std::int32_t idx;
  for (;;) {
    std::int32_t level = OSDisableInterrupts();
    idx = find_xfb(TKV_VI_XFB_DRAWING);
    if (idx < 0) {
      idx = find_xfb(TKV_VI_XFB_FREE);
      if (idx >= 0) d.xfb[idx].status = TKV_VI_XFB_DRAWING;
    }
    OSRestoreInterrupts(level);
    if (idx >= 0) break;
    vi::VIWaitForRetrace();
  }
  TKV_VICopyEFB2XFBPtr(&d.current, d.xfb[idx].buffer, pass);
  std::int32_t level = OSDisableInterrupts();
  if (d.xfb[idx].status != TKV_VI_XFB_DRAWING) quorl::panic("TKV_ASSERT(590)");
  d.xfb[idx].status = TKV_VI_XFB_WAITDONE;
  d.xfb[idx].vi_all = d.current;
  d.current.chg_flag = 0;
  OSRestoreInterrupts(level);
  while (d.drawdone.waiting != 0) vi::GXWaitDrawDone();
  d.drawdone.waiting = 1;
  d.drawdone.arg = idx;
  vi::GXSetDrawDone();
  return idx;
}

void TKV_VIWaitXFBFlush() {
  if (TKV_VIData.nb_xfb < 2) return;
  for (;;) {
    std::int32_t level = OSDisableInterrupts();
    bool pending =
        find_xfb(TKV_VI_XFB_WAITDONE) >= 0 || find_xfb(TKV_VI_XFB_DRAWN) >= 0 || find_xfb(TKV_VI_XFB_NEXT) >= 0;
    OSRestoreInterrupts(level);
    if (!pending) return;
    vi::VIWaitForRetrace();
  }
}

void TKV_VIPreRetraceCB(std::uint32_t retrace_count) {
  TKV_VIInfo& d = TKV_VIData;
  if (std::int32_t next = find_xfb(TKV_VI_XFB_NEXT); next >= 0) {
    TKV_VIXfb& x = d.xfb[next];
    vi::VISetNextFrameBuffer(x.buffer);
    if (x.vi_all.chg_flag != 0) configure(x.vi_all);
    vi::VIFlush();
    ++d.switches;
  } else if (d.nb_xfb == 1 && d.efb.status == TKV_VI_EFB_WAITING) {
    if (std::int32_t shown = find_xfb(TKV_VI_XFB_DISPLAY); shown >= 0) {
      d.xfb[shown].status = TKV_VI_XFB_EFB;
      if (d.efb.vi_all.chg_flag != 0) {
        configure(d.efb.vi_all);
        vi::VIFlush();
      }
    } else {
      std::int32_t free = find_xfb(TKV_VI_XFB_FREE);
      if (free < 0) quorl::panic("TKV_ASSERT(252)");
      vi::VISetNextFrameBuffer(d.xfb[free].buffer);
      d.xfb[free].status = TKV_VI_XFB_EFB;
      if (d.efb.vi_all.chg_flag != 0) configure(d.efb.vi_all);
      vi::VIFlush();
    }
    ++d.switches;
  }
  if (++d.retraces >= d.perf.frame_period) {
    d.perf.frame_renew = d.switches;
    d.retraces = 0;
    d.switches = 0;
  }
  if (d.pre_cb != nullptr) d.pre_cb(retrace_count);
}

void TKV_VIPostRetraceCB(std::uint32_t retrace_count) {
  TKV_VIInfo& d = TKV_VIData;
  if (std::int32_t next = find_xfb(TKV_VI_XFB_NEXT); next >= 0) {
    if (std::int32_t shown = find_xfb(TKV_VI_XFB_DISPLAY); shown >= 0) d.xfb[shown].status = TKV_VI_XFB_FREE;
    d.xfb[next].status = TKV_VI_XFB_DISPLAY;
    if (std::int32_t drawn = find_xfb(TKV_VI_XFB_DRAWN); drawn >= 0) d.xfb[drawn].status = TKV_VI_XFB_NEXT;
  } else if (std::int32_t target = find_xfb(TKV_VI_XFB_EFB); target >= 0) {
    TKV_VICopyEFB2XFBPtr(&d.efb.vi_all, d.xfb[target].buffer, TKV_RP_SCREEN);
    d.xfb[target].status = TKV_VI_XFB_DISPLAY;
    d.efb.status = 0;
  }
  if (d.post_cb != nullptr) d.post_cb(retrace_count);
}

void TKV_VIGXDrawDoneCB() {
  TKV_VIInfo& d = TKV_VIData;
  d.drawdone.waiting = 0;
  if (d.drawdone.cb != nullptr) d.drawdone.cb(d.drawdone.arg);
}

void TKV_StartRender(std::uint32_t pass) {
  current_render_pass = pass;
  const GXRenderModeObj& r = TKV_VIData.current.vi.rmode;
  if (r.aa != 0) {
    vi::GXSetPixelFmt(kAAPixelFormat, kAADepthFormat);
  } else {
    vi::GXSetPixelFmt(kPixelFormat, kLinearDepth);
  }
  vi::GXSetFieldMode(r.field_rendering, r.xfbHeight < r.viHeight ? 1 : 0);
}

std::uint32_t TKV_GetCurrentRenderPass() { return current_render_pass; }
