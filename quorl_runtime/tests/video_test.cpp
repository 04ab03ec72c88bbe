#include "quorl_runtime/src/tu/video.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

namespace vi = quorl_runtime::video;
using quorl_runtime_test::panic_text;
using Calls = std::vector<std::string>;

// Frame buffers are only handed on, never touched: made-up addresses do.
constexpr std::uintptr_t kBufferBase = 0x81000000;
constexpr std::uintptr_t kBufferSpan = 0x100000;
void* buffer(int i) { return reinterpret_cast<void*>(kBufferBase + i * kBufferSpan); }

std::string buffer_name(const void* p) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  if (a < kBufferBase || a >= kBufferBase + 3 * kBufferSpan) return "scratch";
  std::uintptr_t i = (a - kBufferBase) / kBufferSpan;
  std::uintptr_t off = (a - kBufferBase) % kBufferSpan;
  return off == 0 ? fmt::format("b{}", i) : fmt::format("b{}+{}", i, off);
}

// Which snapshot of the video data a mode pointer belongs to.
std::string snapshot_name(const void* p) {
  auto in = [p](const TKV_VIModeSnapshot& s) {
    auto a = reinterpret_cast<std::uintptr_t>(p);
    auto b = reinterpret_cast<std::uintptr_t>(&s);
    return a >= b && a < b + sizeof s;
  };
  TKV_VIInfo& d = TKV_VIData;
  if (in(d.current)) return "current";
  if (in(d.efb.vi_all)) return "efb";
  for (int i = 0; i < 3; ++i) {
    if (in(d.xfb[i].vi_all)) return fmt::format("xfb{}", i);
  }
  return "elsewhere";
}

// Records every graphics, video-interface and interrupt call.
struct Recorder {
  static inline Calls calls;
  static inline std::uint32_t tv_format = 0;
  static inline std::uint32_t lines = 479;
  static inline std::function<void()> on_retrace;
  static inline std::function<void()> on_wait_draw_done;
  static inline std::function<void()> on_pix_sync;

  static void add(std::string c) { calls.push_back(std::move(c)); }

  static void install() {
    calls.clear();
    tv_format = 0;
    lines = 479;
    on_retrace = nullptr;
    on_wait_draw_done = [] { TKV_VIGXDrawDoneCB(); };
    on_pix_sync = nullptr;
    vi::VIInit.fn = [] { add("VIInit"); };
    vi::VIConfigure.fn = [](const GXRenderModeObj* r) { add("VIConfigure " + snapshot_name(r)); };
    vi::VISetBlack.fn = [](std::int32_t black) { add(fmt::format("VISetBlack {}", black)); };
    vi::VIFlush.fn = [] { add("VIFlush"); };
    vi::VIGetTvFormat.fn = [] {
      add("VIGetTvFormat");
      return tv_format;
    };
    vi::VISetNextFrameBuffer.fn = [](void* b) { add("VISetNextFrameBuffer " + buffer_name(b)); };
    vi::VIWaitForRetrace.fn = [] {
      add("VIWaitForRetrace");
      if (calls.size() > 500) FAIL() << "no end to the waits";
      if (on_retrace) on_retrace();
    };
    vi::VISetPreRetraceCallback.fn = [](VIRetraceCallback cb) {
      add(cb == &TKV_VIPreRetraceCB ? "VISetPreRetraceCallback pre" : "VISetPreRetraceCallback ?");
      return VIRetraceCallback{};
    };
    vi::VISetPostRetraceCallback.fn = [](VIRetraceCallback cb) {
      add(cb == &TKV_VIPostRetraceCB ? "VISetPostRetraceCallback post" : "VISetPostRetraceCallback ?");
      return VIRetraceCallback{};
    };
    vi::GXCopyDisp.fn = [](void* dest, std::uint8_t clear) {
      add(fmt::format("GXCopyDisp {} {}", buffer_name(dest), clear));
    };
    vi::GXPixModeSync.fn = [] {
      add("GXPixModeSync");
      if (on_pix_sync) on_pix_sync();
    };
    vi::GXSetDrawDone.fn = [] { add("GXSetDrawDone"); };
    vi::GXWaitDrawDone.fn = [] {
      add("GXWaitDrawDone");
      if (calls.size() > 500) FAIL() << "no end to the waits";
      if (on_wait_draw_done) on_wait_draw_done();
    };
    vi::GXSetDrawDoneCallback.fn = [](GXDrawDoneCallback cb) {
      add(cb == &TKV_VIGXDrawDoneCB ? "GXSetDrawDoneCallback drawdone" : "GXSetDrawDoneCallback ?");
      return GXDrawDoneCallback{};
    };
    vi::GXSetCopyClamp.fn = [](std::uint32_t clamp) { add(fmt::format("GXSetCopyClamp {}", clamp)); };
    vi::GXSetCopyClear.fn = [](quorl_runtime::gx::GXColor c, std::uint32_t z) {
      add(fmt::format("GXSetCopyClear {} {} {} {} {:#x}", c.r, c.g, c.b, c.a, z));
    };
    vi::GXSetCopyFilter.fn = [](std::uint8_t aa, const std::uint8_t(*pattern)[2], std::uint8_t vf,
                                const std::uint8_t* filter) {
      add(fmt::format("GXSetCopyFilter {} {} {} {}", aa, snapshot_name(pattern), vf, snapshot_name(filter)));
    };
    vi::GXSetDispCopyDst.fn = [](std::uint16_t w, std::uint16_t h) {
      add(fmt::format("GXSetDispCopyDst {} {}", w, h));
    };
    vi::GXSetDispCopySrc.fn = [](std::uint16_t l, std::uint16_t t, std::uint16_t w, std::uint16_t h) {
      add(fmt::format("GXSetDispCopySrc {} {} {} {}", l, t, w, h));
    };
    vi::GXSetDispCopyGamma.fn = [](std::uint32_t g) { add(fmt::format("GXSetDispCopyGamma {}", g)); };
    vi::GXSetDispCopyYScale.fn = [](float scale) {
      add(fmt::format("GXSetDispCopyYScale {}", scale));
      return lines;
    };
    vi::GXSetPixelFmt.fn = [](std::uint32_t p, std::uint32_t z) { add(fmt::format("GXSetPixelFmt {} {}", p, z)); };
    vi::GXSetFieldMode.fn = [](std::uint8_t f, std::uint8_t h) { add(fmt::format("GXSetFieldMode {} {}", f, h)); };
    vi::TKV_StateSetZMode.fn = [](std::uint8_t e, std::uint32_t c, std::uint8_t u) {
      add(fmt::format("TKV_StateSetZMode {} {} {}", e, c, u));
    };
    vi::TKV_StateSetColorUpdate.fn = [](std::uint8_t e) { add(fmt::format("TKV_StateSetColorUpdate {}", e)); };
    vi::TKV_StateSetAlphaUpdate.fn = [](std::uint8_t e) { add(fmt::format("TKV_StateSetAlphaUpdate {}", e)); };
    OSDisableInterrupts.fn = [] {
      add("OSDisableInterrupts");
      return std::int32_t{7};
    };
    OSRestoreInterrupts.fn = [](std::int32_t level) {
      add(fmt::format("OSRestoreInterrupts {}", level));
      return std::int32_t{0};
    };
  }

  static void uninstall() {
    for (auto* s : {&vi::VIInit, &vi::VIFlush, &vi::VIWaitForRetrace, &vi::GXPixModeSync, &vi::GXSetDrawDone,
                    &vi::GXWaitDrawDone})
      s->fn = nullptr;
    vi::VIConfigure.fn = nullptr;
    vi::VISetBlack.fn = nullptr;
    vi::VIGetTvFormat.fn = nullptr;
    vi::VISetNextFrameBuffer.fn = nullptr;
    vi::VISetPreRetraceCallback.fn = nullptr;
    vi::VISetPostRetraceCallback.fn = nullptr;
    vi::GXCopyDisp.fn = nullptr;
    vi::GXSetDrawDoneCallback.fn = nullptr;
    vi::GXSetCopyClamp.fn = nullptr;
    vi::GXSetCopyClear.fn = nullptr;
    vi::GXSetCopyFilter.fn = nullptr;
    vi::GXSetDispCopyDst.fn = nullptr;
    vi::GXSetDispCopySrc.fn = nullptr;
    vi::GXSetDispCopyGamma.fn = nullptr;
    vi::GXSetDispCopyYScale.fn = nullptr;
    vi::GXSetPixelFmt.fn = nullptr;
    vi::GXSetFieldMode.fn = nullptr;
    vi::TKV_StateSetZMode.fn = nullptr;
    vi::TKV_StateSetColorUpdate.fn = nullptr;
    vi::TKV_StateSetAlphaUpdate.fn = nullptr;
    OSDisableInterrupts.fn = nullptr;
    OSRestoreInterrupts.fn = nullptr;
    on_retrace = nullptr;
    on_wait_draw_done = nullptr;
    on_pix_sync = nullptr;
  }

  // Takes the calls recorded so far.
  static Calls take() {
    Calls out = std::move(calls);
    calls.clear();
    return out;
  }
};

TKV_VIStatus test_mode() {
  TKV_VIStatus s{};
  GXRenderModeObj& r = s.rmode;
  r.fbWidth = 640;
  r.efbHeight = 480;
  r.xfbHeight = 480;
  r.viXOrigin = 40;
  r.viWidth = 640;
  r.viHeight = 480;
  for (auto& p : r.sample_pattern) p[0] = p[1] = 6;
  const std::uint8_t filter[7] = {0, 0, 21, 22, 21, 0, 0};
  std::copy(std::begin(filter), std::end(filter), std::begin(r.vfilter));
  s.black = 1;
  s.vf = 1;
  s.gamma = 0;
  s.clear_clr = {1, 2, 3, 4};
  s.clear_z = 0xFFFFFF;
  s.update_clr = 1;
  s.update_alpha = 0;
  s.update_z = 1;
  return s;
}

// The copy's set-up from a snapshot of test_mode().
Calls copy_setup(const std::string& snapshot) {
  return {"GXSetCopyFilter 0 " + snapshot + " 1 " + snapshot,
          "GXSetDispCopyGamma 0",
          "TKV_StateSetColorUpdate 1",
          "TKV_StateSetAlphaUpdate 0",
          "TKV_StateSetZMode 1 3 1",
          "GXSetCopyClear 1 2 3 4 0xffffff"};
}

// A whole-screen copy of test_mode() into `buffer`.
Calls screen_copy(const std::string& snapshot, const std::string& buffer) {
  Calls c = copy_setup(snapshot);
  c.insert(c.end(), {"GXSetCopyClamp 3", "GXSetDispCopySrc 0 0 640 480", "GXSetDispCopyYScale 1",
                     "GXSetDispCopyDst 640 479", "GXCopyDisp " + buffer + " 1", "GXPixModeSync"});
  return c;
}

Calls join(std::initializer_list<Calls> parts) {
  Calls out;
  for (const Calls& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Calls kLocked = {"OSDisableInterrupts", "OSRestoreInterrupts 7"};

// The draw completion a build with several buffers supplies: the copied
// buffer is next when none is, else drawn.
void draw_completion(std::int32_t idx) {
  bool next_taken = false;
  for (const TKV_VIXfb& x : TKV_VIData.xfb) next_taken |= x.status == TKV_VI_XFB_NEXT;
  TKV_VIData.xfb[idx].status = next_taken ? TKV_VI_XFB_DRAWN : TKV_VI_XFB_NEXT;
}

std::vector<std::int32_t> states() {
  std::vector<std::int32_t> out;
  for (const TKV_VIXfb& x : TKV_VIData.xfb) out.push_back(x.status);
  return out;
}

struct Video : testing::Test {
  TKV_VIStatus mode = test_mode();
  void SetUp() override {
    TKV_VIData = {};
    Recorder::install();
  }
  void TearDown() override {
    TKV_StartRender(0);
    Recorder::uninstall();
    TKV_VIInit_override.fn = nullptr;
    TKV_VIData = {};
  }
  // Init without recording it.
  void init(void* b0, void* b1, void* b2) {
    TKV_VIInit(&mode, b0, b1, b2);
    Recorder::take();
  }
};

TEST_F(Video, InitWithBuffersInSlotsZeroAndTwo) {
  TKV_VIInit(&mode, buffer(0), nullptr, buffer(2));
  EXPECT_EQ(Recorder::take(),
            join({{"VIInit", "VISetPreRetraceCallback pre", "VISetPostRetraceCallback post",
                   "GXSetDrawDoneCallback drawdone", "VIGetTvFormat", "VIConfigure current", "VISetBlack 1", "VIFlush"},
                  screen_copy("current", "b0")}));
  const TKV_VIInfo& d = TKV_VIData;
  EXPECT_EQ(d.nb_xfb, 2);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 0, 2}));
  EXPECT_EQ(d.xfb[2].buffer, buffer(2));
  EXPECT_EQ(d.xfb[1].buffer, nullptr);
  EXPECT_EQ(d.perf.frame_period, 60u);
  EXPECT_EQ(d.efb.status, 0);
  EXPECT_EQ(d.current.chg_flag, 0);
  EXPECT_EQ(d.current.vi.rmode.viXOrigin, 40);
  EXPECT_EQ(d.xfb[1].vi_all.vi.clear_z, 0xFFFFFFu);
  EXPECT_EQ(d.efb.vi_all.vi.black, 1);
  EXPECT_EQ(d.drawdone.waiting, 0);
  EXPECT_EQ(d.drawdone.cb, nullptr);
}

TEST_F(Video, InitTakesTheFirstBufferGivenAndTheTvFormat) {
  Recorder::tv_format = 1;
  TKV_VIInit(&mode, nullptr, buffer(1), nullptr);
  Calls calls = Recorder::take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[calls.size() - 2], "GXCopyDisp b1 1");
  EXPECT_EQ(TKV_VIData.nb_xfb, 1);
  EXPECT_EQ(TKV_VIData.perf.frame_period, 50u);
}

// The console indexed the buffer table with -1 here; with nothing to copy
// into, nothing is copied.
TEST_F(Video, InitWithoutBuffersCopiesNothing) {
  TKV_VIInit(&mode, nullptr, nullptr, nullptr);
  Calls calls = Recorder::take();
  EXPECT_EQ(calls.back(), "VIFlush");
  EXPECT_EQ(TKV_VIData.nb_xfb, 0);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST_F(Video, InitOverrideRunsInstead) {
  TKV_VIInit_override.fn = [](TKV_VIStatus*, void*, void*, void*) { Recorder::add("override"); };
  TKV_VIInit(&mode, buffer(0), buffer(1), nullptr);
  EXPECT_EQ(Recorder::take(), (Calls{"override"}));
  EXPECT_EQ(TKV_VIData.nb_xfb, 0);
}

TEST_F(Video, TheScreenPassScalesTheCopyToTheExternalHeight) {
  mode.rmode.xfbHeight = 240;
  Recorder::lines = 240;
  init(buffer(0), buffer(1), nullptr);
  TKV_VICopyEFB2XFBPtr(&TKV_VIData.xfb[1].vi_all, buffer(1), TKV_RP_SCREEN);
  EXPECT_EQ(Recorder::take(), join({copy_setup("xfb1"),
                                    {"GXSetCopyClamp 3", "GXSetDispCopySrc 0 0 640 480", "GXSetDispCopyYScale 0.5",
                                     "GXSetDispCopyDst 640 240", "GXCopyDisp b1 1", "GXPixModeSync"}}));
}

TEST_F(Video, TheTopHalfCopiesAllButFourLinesClampedAtTheTop) {
  init(buffer(0), buffer(1), nullptr);
  TKV_VICopyEFB2XFBPtr(&TKV_VIData.current, buffer(1), TKV_RP_TOPHALF);
  EXPECT_EQ(Recorder::take(),
            join({copy_setup("current"),
                  {"GXSetDispCopySrc 0 0 640 476", "GXSetDispCopyYScale 1", "GXSetDispCopyDst 640 479",
                   "GXSetCopyClamp 1", "GXSetDispCopySrc 0 0 640 476", "GXCopyDisp b1 1", "GXPixModeSync"}}));
}

TEST_F(Video, TheBottomHalfLandsItsLinesDownTheBufferAndClearsTheTopLines) {
  // 600 pixels pad to 608 per line of 2 bytes: 476 lines down is 578816 bytes.
  mode.rmode.fbWidth = 600;
  init(buffer(0), buffer(1), nullptr);
  TKV_VICopyEFB2XFBPtr(&TKV_VIData.current, buffer(1), TKV_RP_BOTTOMHALF);
  EXPECT_EQ(Recorder::take(),
            join({copy_setup("current"),
                  {"GXSetDispCopySrc 0 0 600 476", "GXSetDispCopyYScale 1", "GXSetDispCopyDst 600 479",
                   "GXSetCopyClamp 2", "GXSetDispCopySrc 0 4 600 476", "GXCopyDisp b1+578816 1",
                   "GXSetDispCopySrc 0 0 600 4", "GXSetCopyClamp 3", "GXCopyDisp scratch 1", "GXPixModeSync"}}));
}

TEST_F(Video, OtherPassesHaveNoCopy) {
  init(buffer(0), buffer(1), nullptr);
  for (std::uint32_t pass : {TKV_RP_OFFSCREEN, 4u, 0xFFFFFFFFu}) {
    EXPECT_EQ(panic_text([&] { TKV_VICopyEFB2XFBPtr(&TKV_VIData.current, buffer(0), pass); }),
              "video.c:0x207: unexpected type of render pass")
        << pass;
  }
}

TEST_F(Video, AsyncCopyWithOneBufferDoesNothing) {
  init(buffer(0), nullptr, nullptr);
  EXPECT_EQ(TKV_VICopyXFBAsync(TKV_RP_SCREEN), -1);
  TKV_VIWaitXFBFlush();
  EXPECT_EQ(Recorder::take(), Calls{});
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 0, 0}));
}

TEST_F(Video, AsyncCopyTakesAFreeBufferAndAsksForItsDrawDone) {
  init(buffer(0), buffer(1), nullptr);
  TKV_VIData.current.chg_flag = 1;
  TKV_VIData.current.vi.black = 0;
  EXPECT_EQ(TKV_VICopyXFBAsync(TKV_RP_SCREEN), 0);
  EXPECT_EQ(Recorder::take(), join({kLocked, screen_copy("current", "b0"), kLocked, {"GXSetDrawDone"}}));
  const TKV_VIInfo& d = TKV_VIData;
  EXPECT_EQ(states(), (std::vector<std::int32_t>{4, 2, 0}));
  EXPECT_EQ(d.xfb[0].vi_all.chg_flag, 1);
  EXPECT_EQ(d.xfb[0].vi_all.vi.black, 0);
  EXPECT_EQ(d.current.chg_flag, 0);
  EXPECT_EQ(d.drawdone.waiting, 1);
  EXPECT_EQ(d.drawdone.arg, 0);
}

TEST_F(Video, ASecondCopyWaitsForTheFirstCopysDrawDone) {
  init(buffer(0), buffer(1), buffer(2));
  static std::vector<std::int32_t> done;
  done.clear();
  TKV_VIData.drawdone.cb = [](std::int32_t arg) { done.push_back(arg); };
  EXPECT_EQ(TKV_VICopyXFBAsync(TKV_RP_SCREEN), 0);
  Recorder::take();
  EXPECT_EQ(TKV_VICopyXFBAsync(TKV_RP_SCREEN), 1);
  EXPECT_EQ(Recorder::take(),
            join({kLocked, screen_copy("current", "b1"), kLocked, {"GXWaitDrawDone", "GXSetDrawDone"}}));
  EXPECT_EQ(done, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(TKV_VIData.drawdone.waiting, 1);
  EXPECT_EQ(TKV_VIData.drawdone.arg, 1);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{4, 4, 2}));
}

TEST_F(Video, ABufferAlreadyChosenIsTakenBeforeAFreeOne) {
  init(buffer(0), buffer(1), buffer(2));
  TKV_VIData.xfb[2].status = TKV_VI_XFB_DRAWING;
  EXPECT_EQ(TKV_VICopyXFBAsync(TKV_RP_TOPHALF), 2);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 2, 4}));
}

TEST_F(Video, WithoutAFreeBufferTheCopyWaitsForARetrace) {
  init(buffer(0), buffer(1), nullptr);
  TKV_VIData.xfb[0].status = TKV_VI_XFB_NEXT;
  TKV_VIData.xfb[1].status = TKV_VI_XFB_DISPLAY;
  Recorder::on_retrace = [] {
    TKV_VIPreRetraceCB(1);
    TKV_VIPostRetraceCB(1);
  };
  EXPECT_EQ(TKV_VICopyXFBAsync(TKV_RP_SCREEN), 1);
  EXPECT_EQ(Recorder::take(), join({kLocked,
                                    {"VIWaitForRetrace", "VISetNextFrameBuffer b0", "VIFlush"},
                                    kLocked,
                                    screen_copy("current", "b1"),
                                    kLocked,
                                    {"GXSetDrawDone"}}));
  EXPECT_EQ(states(), (std::vector<std::int32_t>{7, 4, 0}));
}

TEST_F(Video, ABufferThatChangedStateDuringItsCopyStops) {
  init(buffer(0), buffer(1), nullptr);
  Recorder::on_pix_sync = [] { TKV_VIData.xfb[0].status = TKV_VI_XFB_FREE; };
  EXPECT_EQ(panic_text([] { TKV_VICopyXFBAsync(TKV_RP_SCREEN); }), "TKV_ASSERT(590)");
}

TEST_F(Video, FlushWaitsUntilNoCopiedBufferIsLeft) {
  init(buffer(0), buffer(1), nullptr);
  TKV_VIData.drawdone.cb = &draw_completion;
  TKV_VICopyXFBAsync(TKV_RP_SCREEN);
  EXPECT_EQ(TKV_VICopyXFBAsync(TKV_RP_SCREEN), 1);
  Recorder::take();
  // Each retrace first completes the last copy's drawing.
  Recorder::on_retrace = [] {
    if (TKV_VIData.drawdone.waiting != 0) TKV_VIGXDrawDoneCB();
    TKV_VIPreRetraceCB(0);
    TKV_VIPostRetraceCB(0);
  };
  EXPECT_EQ(states(), (std::vector<std::int32_t>{6, 4, 0}));
  TKV_VIWaitXFBFlush();
  EXPECT_EQ(Recorder::take(), join({kLocked,
                                    {"VIWaitForRetrace", "VISetNextFrameBuffer b0", "VIFlush"},
                                    kLocked,
                                    {"VIWaitForRetrace", "VISetNextFrameBuffer b1", "VIFlush"},
                                    kLocked}));
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 7, 0}));
  TKV_VIWaitXFBFlush();
  EXPECT_EQ(Recorder::take(), kLocked);
}

TEST_F(Video, PreRetraceShowsTheNextBufferWithItsModeWhenChanged) {
  init(buffer(0), buffer(1), buffer(2));
  TKV_VIData.xfb[0].status = TKV_VI_XFB_DRAWN;
  TKV_VIData.xfb[1].status = TKV_VI_XFB_NEXT;
  TKV_VIData.xfb[2].status = TKV_VI_XFB_NEXT;
  TKV_VIData.xfb[1].vi_all.chg_flag = 1;
  TKV_VIData.xfb[1].vi_all.vi.black = 0;
  static std::vector<std::uint32_t> seen;
  seen.clear();
  TKV_VIData.pre_cb = [](std::uint32_t count) { seen.push_back(count); };
  TKV_VIPreRetraceCB(42);
  EXPECT_EQ(Recorder::take(), (Calls{"VISetNextFrameBuffer b1", "VIConfigure xfb1", "VISetBlack 0", "VIFlush"}));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{42}));
  EXPECT_EQ(TKV_VIData.switches, 1u);
  EXPECT_EQ(TKV_VIData.retraces, 1u);
  TKV_VIData.xfb[1].status = TKV_VI_XFB_DISPLAY;
  TKV_VIPreRetraceCB(43);
  EXPECT_EQ(Recorder::take(), (Calls{"VISetNextFrameBuffer b2", "VIFlush"}));
}

TEST_F(Video, PreRetraceCountsSwitchesPerPeriod) {
  Recorder::tv_format = 1;
  init(buffer(0), buffer(1), nullptr);
  // Every third retrace shows a buffer.
  for (std::uint32_t i = 0; i < 50; ++i) {
    if (i == 49) {
      EXPECT_EQ(TKV_VIData.perf.frame_renew, 0u);
      EXPECT_EQ(TKV_VIData.retraces, 49u);
      EXPECT_EQ(TKV_VIData.switches, 17u);
    }
    TKV_VIData.xfb[0].status = i % 3 == 0 ? TKV_VI_XFB_NEXT : TKV_VI_XFB_FREE;
    TKV_VIPreRetraceCB(i);
  }
  EXPECT_EQ(TKV_VIData.perf.frame_renew, 17u);
  EXPECT_EQ(TKV_VIData.retraces, 0u);
  EXPECT_EQ(TKV_VIData.switches, 0u);
}

struct OneBufferCase {
  const char* name;
  std::int32_t status;
  std::uint8_t chg_flag;
  Calls calls;
  std::int32_t after;
};

TEST_F(Video, PreRetraceWithOneBufferTakesItForTheWaitingFrame) {
  const OneBufferCase cases[] = {
      {"displayed, same mode", TKV_VI_XFB_DISPLAY, 0, {}, TKV_VI_XFB_EFB},
      {"displayed, new mode", TKV_VI_XFB_DISPLAY, 1, {"VIConfigure efb", "VISetBlack 0", "VIFlush"}, TKV_VI_XFB_EFB},
      {"free, same mode", TKV_VI_XFB_FREE, 0, {"VISetNextFrameBuffer b0", "VIFlush"}, TKV_VI_XFB_EFB},
      {"free, new mode",
       TKV_VI_XFB_FREE,
       1,
       {"VISetNextFrameBuffer b0", "VIConfigure efb", "VISetBlack 0", "VIFlush"},
       TKV_VI_XFB_EFB},
  };
  for (const OneBufferCase& c : cases) {
    init(buffer(0), nullptr, nullptr);
    TKV_VIData.efb.status = TKV_VI_EFB_WAITING;
    TKV_VIData.efb.vi_all.chg_flag = c.chg_flag;
    TKV_VIData.efb.vi_all.vi.black = 0;
    TKV_VIData.xfb[0].status = c.status;
    TKV_VIPreRetraceCB(0);
    EXPECT_EQ(Recorder::take(), c.calls) << c.name;
    EXPECT_EQ(TKV_VIData.xfb[0].status, c.after) << c.name;
    EXPECT_EQ(TKV_VIData.switches, 1u) << c.name;
  }
}

TEST_F(Video, PreRetraceWithOneBufferNeedsAUsableOne) {
  init(buffer(0), nullptr, nullptr);
  TKV_VIData.efb.status = TKV_VI_EFB_WAITING;
  TKV_VIData.xfb[0].status = TKV_VI_XFB_WAITDONE;
  EXPECT_EQ(panic_text([] { TKV_VIPreRetraceCB(0); }), "TKV_ASSERT(252)");
}

TEST_F(Video, PreRetraceLeavesTheEfbToTheOneBufferMode) {
  // Two buffers: the EFB's frame is not theirs.
  init(buffer(0), buffer(1), nullptr);
  TKV_VIData.efb.status = TKV_VI_EFB_WAITING;
  TKV_VIPreRetraceCB(0);
  EXPECT_EQ(Recorder::take(), Calls{});
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 2, 0}));
  EXPECT_EQ(TKV_VIData.switches, 0u);
  // One buffer, but no frame waits in the EFB.
  init(buffer(0), nullptr, nullptr);
  TKV_VIPreRetraceCB(0);
  EXPECT_EQ(Recorder::take(), Calls{});
  EXPECT_EQ(states(), (std::vector<std::int32_t>{2, 0, 0}));
  EXPECT_EQ(TKV_VIData.switches, 0u);
}

TEST_F(Video, PostRetraceMovesTheChainOn) {
  init(buffer(0), buffer(1), buffer(2));
  TKV_VIData.xfb[0].status = TKV_VI_XFB_DRAWN;
  TKV_VIData.xfb[1].status = TKV_VI_XFB_DISPLAY;
  TKV_VIData.xfb[2].status = TKV_VI_XFB_NEXT;
  static std::vector<std::uint32_t> seen;
  seen.clear();
  TKV_VIData.post_cb = [](std::uint32_t count) { seen.push_back(count); };
  TKV_VIPostRetraceCB(9);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{6, 2, 7}));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{9}));
  EXPECT_EQ(Recorder::take(), Calls{});
  // Without a next buffer nothing moves.
  TKV_VIData.xfb[0].status = TKV_VI_XFB_DRAWN;
  TKV_VIPostRetraceCB(10);
  EXPECT_EQ(states(), (std::vector<std::int32_t>{5, 2, 7}));
}

TEST_F(Video, PostRetraceCopiesTheWaitingFrameIntoTheOneBuffer) {
  init(buffer(0), nullptr, nullptr);
  TKV_VIData.efb.status = TKV_VI_EFB_WAITING;
  TKV_VIData.xfb[0].status = TKV_VI_XFB_EFB;
  TKV_VIPostRetraceCB(0);
  EXPECT_EQ(Recorder::take(), screen_copy("efb", "b0"));
  EXPECT_EQ(TKV_VIData.xfb[0].status, TKV_VI_XFB_DISPLAY);
  EXPECT_EQ(TKV_VIData.efb.status, 0);
}

TEST_F(Video, DrawDoneClearsTheWaitAndTellsTheBuffer) {
  TKV_VIData.drawdone.waiting = 1;
  TKV_VIData.drawdone.arg = 2;
  TKV_VIGXDrawDoneCB();
  EXPECT_EQ(TKV_VIData.drawdone.waiting, 0);
  static std::int32_t told = -1;
  TKV_VIData.drawdone.waiting = 1;
  TKV_VIData.drawdone.cb = [](std::int32_t arg) { told = arg; };
  TKV_VIGXDrawDoneCB();
  EXPECT_EQ(told, 2);
  EXPECT_EQ(TKV_VIData.drawdone.waiting, 0);
}

// Three buffers over many frames: each copied frame is shown once, in order.
TEST_F(Video, FramesAreShownInTheOrderTheyWereCopied) {
  init(buffer(0), buffer(1), buffer(2));
  TKV_VIData.drawdone.cb = &draw_completion;
  Recorder::on_retrace = [] {
    TKV_VIPreRetraceCB(0);
    TKV_VIPostRetraceCB(0);
  };
  Recorder::on_wait_draw_done = [] {
    TKV_VIGXDrawDoneCB();
    TKV_VIPreRetraceCB(0);
    TKV_VIPostRetraceCB(0);
  };
  std::vector<std::int32_t> copied;
  for (int frame = 0; frame < 9; ++frame) copied.push_back(TKV_VICopyXFBAsync(TKV_RP_SCREEN));
  Recorder::on_retrace = [] {
    if (TKV_VIData.drawdone.waiting != 0) TKV_VIGXDrawDoneCB();
    TKV_VIPreRetraceCB(0);
    TKV_VIPostRetraceCB(0);
  };
  TKV_VIWaitXFBFlush();
  std::vector<std::int32_t> shown;
  for (const std::string& c : Recorder::take()) {
    if (c.starts_with("VISetNextFrameBuffer b")) shown.push_back(c.back() - '0');
  }
  EXPECT_EQ(shown, copied);
  EXPECT_EQ(copied.size(), 9u);
}

struct StartCase {
  std::uint8_t aa;
  std::uint8_t field;
  std::uint16_t xfb_height, vi_height;
  std::uint32_t pass;
  Calls calls;
};

TEST_F(Video, StartRenderSetsTheEfbFormatAndFieldModeOfTheMode) {
  const StartCase cases[] = {
      {1, 0, 240, 480, TKV_RP_TOPHALF, {"GXSetPixelFmt 2 2", "GXSetFieldMode 0 1"}},
      {1, 1, 240, 480, TKV_RP_BOTTOMHALF, {"GXSetPixelFmt 2 2", "GXSetFieldMode 1 1"}},
      {0, 1, 480, 480, TKV_RP_SCREEN, {"GXSetPixelFmt 0 0", "GXSetFieldMode 1 0"}},
      {0, 0, 480, 240, TKV_RP_OFFSCREEN, {"GXSetPixelFmt 0 0", "GXSetFieldMode 0 0"}},
  };
  for (const StartCase& c : cases) {
    TKV_VIData.current.vi.rmode.aa = c.aa;
    TKV_VIData.current.vi.rmode.field_rendering = c.field;
    TKV_VIData.current.vi.rmode.xfbHeight = c.xfb_height;
    TKV_VIData.current.vi.rmode.viHeight = c.vi_height;
    TKV_StartRender(c.pass);
    EXPECT_EQ(Recorder::take(), c.calls) << "pass " << c.pass;
    EXPECT_EQ(TKV_GetCurrentRenderPass(), c.pass);
  }
}

}  // namespace
