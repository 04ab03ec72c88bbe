#include "quorl_modes/src/tu/gmscene.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_modes/src/scene/profile.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"

namespace gmscene {

QUORL_GBSS gm_80479D58_t gm_80479D58;
QUORL_GBSS std::int32_t gm_SceneBarrier;
QUORL_GBSS TKV_GObjLibInitDataType gm_SceneInitData;
QUORL_GBSS GObj* gm_SceneDriverGObj;
QUORL_GBSS DevTextWindow* gm_OverlayBoxes[3];
QUORL_GBSS std::int32_t gm_TickFlag;
QUORL_GBSS char gm_OverlayText[3][48 * 20];

const std::uint64_t gm_PauseMasks[8] = {0, 0x82FFFA, 0, 0x8EFFFA, 0x800FFA, 0x808FFA, 0x800FFA, 0x82FFFA};
const std::uint64_t gm_MaskRows[2] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};

QUORL_IMPORT_NS(lb_0195, lb_80019880);
QUORL_IMPORT_NS(lb_0195, lb_80019894);
QUORL_IMPORT_NS(lb_0195, lb_800195D0);
QUORL_IMPORT_NS(lb_0195, lb_800198E0);
QUORL_IMPORT_NS(lb_0195, lb_80019900);
QUORL_IMPORT_NS(lb_0195, lb_80019A30);
QUORL_IMPORT_NS(lb_0195, lb_SixtiethTicks);
QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(TKV_GObj_SetupProc);
QUORL_IMPORT(TKV_GObjInit);

namespace {

using quorl_modes::scene::profile::Scope;

using quorl_modes::scene::profile::Threshold;

constexpr Threshold render_threshold{300};

void empty_proc(GObj*) {}

void bump(std::uint32_t& counter) {
  if (counter != GM_COUNTER_CAP) ++counter;
}

// The render pass with the render switch on, so an unported call made while
// drawing is logged and skipped.
void render(bool timed) {
  lb_800195D0();
  quorl::link::set_stub_switch(quorl::link::StubSwitch::render, true);
  struct Off {
    ~Off() { quorl::link::set_stub_switch(quorl::link::StubSwitch::render, false); }
  } off;
  TKV_StartRender(0);
  if (timed) {
    Scope scope("frame: render pass (display lists)", render_threshold);
    TKV_GObj_80390FC0();
  } else {
    TKV_GObj_80390FC0();
  }
}

std::uint64_t mask_row(std::int32_t row) {
  if (row < 0 || row > 1) quorl::panicf("index out of bounds: the len is 2 but the index is {}", row);
  return gm_MaskRows[row];
}

void run_tick(void (*frame)()) {
  gm_801677C0_s& p = gm_80479D58.unk_10;
  TKV_PerfSetStartTime();
  lb_800198E0();
  if ((p.x2 & 1) != 0 || (p.x0 & 1) == 0) {
    p.unk_38 |= GM_PAUSE_RUNNING;
    lb_80019900();
    if (lb_80019A30(0) != 0) gm_EvaluateAllControllerInputs();
    if (frame != nullptr && lb_80019A30(0) != 0) frame();
  } else {
    p.unk_38 &= static_cast<std::uint8_t>(~GM_PAUSE_RUNNING);
  }
  if (p.x0 != p.x1 || p.x2 != p.x3) {
    std::uint64_t mask = 0;
    if ((p.unk_38 & GM_PAUSE_RUNNING) != 0) {
      for (int bit = 0; bit < 8; ++bit) {
        if ((p.x0 & (1u << bit)) != 0) mask |= gm_PauseMasks[bit];
      }
    } else {
      mask = ~std::uint64_t{0};
    }
    p.unk_20 = mask;
    p.x1 = p.x0;
    p.x3 = p.x2;
    p.x2 = 0;
  }
  p.unk_28 = p.unk_20;
  if (lb_80019A30(0) == 0) p.unk_28 |= mask_row(p.unk_34);
  if (lb_80019A30(1) == 0) p.unk_28 |= ~mask_row(p.unk_34);
  if (gm_FrameBeginHook_slot.installed()) gm_FrameBeginHook_slot.fn();
  if (p.pre_gobj_proc != nullptr) p.pre_gobj_proc();
  if (gm_ModFrameHook_slot.installed()) gm_ModFrameHook_slot.fn(0);
  {
    Scope scope("frame: gobj procs", render_threshold);
    TKV_GObj_RunProcs();
  }
  if (gm_ModFrameHook_slot.installed()) {
    gm_ModFrameHook_slot.fn(1);
  } else if (BossSlot_State() != 0xFFFFFFFFu) {
    BossSlot_Update();
  }
  if (gm_FrameEndHook_slot.installed()) gm_FrameEndHook_slot.fn();
  Camera_RefreshViewingMtx();
  ifMagnify_UpdateLogicOffscreen();
  TKV_ObjAllocTopUp();
  if (gm_ScriptFrameHook_slot.installed()) gm_ScriptFrameHook_slot.fn();
  bump(gm_80479D58.unk_0);
  if ((p.unk_38 & GM_PAUSE_RUNNING) != 0 && lb_80019A30(0) != 0) bump(gm_80479D58.unk_8);
}

}  // namespace

bool SceneFrameStep(void (*frame)(), GameSceneInfo* info) {
  gm_80479D58_t& s = gm_80479D58;
  if (s.unk_C != 0) return false;
  gm_OverlayUpdate();
  gm_TickFlag = 0;
  std::uint32_t v = lb_80019894() & 0xFF;
  while (v == 0) {
    lb_800195D0();
    v = lb_80019894() & 0xFF;
  }
  lb_800195D0();
  std::uint32_t n = v;
  bool stepping = Netplay_OnlineStepping_slot.installed() && Netplay_OnlineStepping_slot.fn();
  if (gm_SceneBarrier != 0 || stepping) n = 0;
  if (TKV_PadGetResetSwitch() != 0) {
    gm_1A3F::set_gmMainLib_8046B0F0_resetting(1);
    return false;
  }
  if (info != nullptr && n > 0 && info->scene_kind == 9 && s.unk_0 > 1) lbDvd_PreloadCompletionStep();
  for (std::uint32_t i = 1; i <= n; ++i) {
    run_tick(frame);
    if (i < n && s.unk_C == 0) render(false);
    TKV_PerfSetCPUTime();
    gm_TickFlag = 0;
    if (s.unk_C != 0) break;
  }
  if (gm_FrameDigestHook.installed()) gm_FrameDigestHook.fn();
  if (s.unk_C == 2) return false;
  render(true);
  TKV_PerfSetDrawTime();
  TKV_VICopyXFBAsync(0);
  bump(s.unk_4);
  TKV_PerfSetTotalTime();
  TKV_PerfInitStat();
  return true;
}

void gm_SceneCommonSetup() {
  ifMagnify_LogicDisarm();
  Camera_ForgetGameCamera();
  Player_ForgetEntities();
  gm_801677C0_s& p = gm_80479D58.unk_10;
  p.db_input = {&gm_DefaultCheckPause, &gm_DefaultCheckFrameStep};
  p.pre_gobj_proc = nullptr;
  p.unk_34 = 0;
  lb_80019880(lb_SixtiethTicks(lb_0195::lb_BusClock));
  gm_SceneInitData = {};
  gm_SceneInitData.p_link_max = 63;
  gm_SceneInitData.gx_link_max = 63;
  gm_SceneInitData.gproc_pri_max = 24;
  TKV_SObjLib_803A44A4();
  gm_SceneInitData.unk_2 = &p.unk_28;
  TKV_GObjInit(&gm_SceneInitData);
  un_802FF78C();
  gm_SceneDriverGObj = GObj_Create(14, 0, 0);
  if (gm_SceneDriverGObj != nullptr) TKV_GObj_SetupProc(gm_SceneDriverGObj, &empty_proc, 0);
  gm_ControllerMapInit();
  lb_80014534();
}

namespace {

void begin_steps() {
  gm_80479D58_t& s = gm_80479D58;
  gm_801677C0_s& p = s.unk_10;
  p.x0 = p.x1 = p.x2 = p.x3 = 0;
  p.unk_20 = 0;
  p.unk_28 = 0;
  s.unk_0 = s.unk_4 = s.unk_8 = 0;
  s.unk_C = 0;
  TKV_PadFlushQueue(2);
  if (gm_SceneBarrier == 0) lbCardGame_InitScene();
}

}  // namespace

void gm_SceneBegin(GameSceneInfo*) {
  begin_steps();
  gm_OverlayCreate();
}

void gm_SceneEnded() {
  if (gm_SceneBarrier == 0) ScriptGame_StageEnd();
  TKV_VIWaitXFBFlush();
}

void gm_SceneRun(void (*frame)(), GameSceneInfo* info) {
  gm_SceneBegin(info);
  while (SceneFrameStep(frame, info)) {
  }
  gm_SceneEnded();
}

void gm_SceneBarrierLoop() {
  gm_SceneBarrier = 1;
  begin_steps();
  gm_OverlayCreate();
  while (SceneFrameStep(nullptr, nullptr)) {
  }
  TKV_VIWaitXFBFlush();
  gm_SceneBarrier = 0;
}

void gm_OverlayCreate() {
  struct Box {
    std::uint8_t id;
    std::int32_t x, y, width, height;
    std::uint32_t background;
  };
  static constexpr Box boxes[3] = {
      {76, 8, 6, 48, 1, 0xB4281814}, {77, 160, 28, 48, 1, 0xB4281814}, {78, 16, 28, 44, 20, 0xDC100A0A}};
  for (auto& box : gm_OverlayBoxes) box = nullptr;
  GObj* owner = DevText_GetGObj();
  if (owner == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    const Box& b = boxes[i];
    DevTextWindow* w = DevText_Create(b.id, b.x, b.y, b.width, b.height, gm_OverlayText[i]);
    if (w != nullptr) {
      DevText_Show(owner, w);
      DevText_HideCursor(w);
      DevText_SetScale(w, 8.0f, 12.0f);
      DevText_SetBGColor(w, b.background);
      DevText_StoreColorIndex(w, 3);
      DevText_SetTextColor(w, 0xFFA09696);
      DevText_StoreColorIndex(w, 0);
      DevText_HideText(w);
    }
    gm_OverlayBoxes[i] = w;
  }
}

void gm_OverlayUpdate() {
  for (DevTextWindow* w : gm_OverlayBoxes) {
    if (w == nullptr) continue;
    DevText_HideText(w);
    DevText_HideBackground(w);
  }
}

void gm_801A4B60() { gm_80479D58.unk_C = 1; }

namespace {

bool some_pad(std::uint32_t trigger, std::uint32_t held) {
  const TKV_PadStatus* pads = TKV_PadCopyStatus();
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    const TKV_PadStatus& p = pads[i];
    if (p.err == 0 && (p.trigger & trigger) != 0 && (p.button & held) == held) return true;
  }
  return false;
}

}  // namespace

bool gm_DefaultCheckPause() { return some_pad(PAD_BUTTON_UP, PAD_BUTTON_X); }
bool gm_DefaultCheckFrameStep() { return some_pad(PAD_TRIGGER_Z, 0); }

}  // namespace gmscene
