#include "quorl_modes/src/tu/gm_1A36.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"

namespace gm_1A36 {

QUORL_GBSS gm_ControllerMap controller_map;

namespace {

struct Derived {
  std::uint32_t buttons;
  std::uint64_t bit;
};

// Set on a word that has any of the buttons.
constexpr Derived any_of[] = {
    {PAD_BUTTON_A | PAD_BUTTON_START, GM_BUTTON_ACCEPT},
    {PAD_BUTTON_B, GM_BUTTON_BACK},
    {0x10000 | PAD_BUTTON_UP, GM_BUTTON_UP},
    {0x20000 | PAD_BUTTON_DOWN, GM_BUTTON_DOWN},
    {0x40000 | PAD_BUTTON_LEFT, GM_BUTTON_LEFT},
    {0x80000 | PAD_BUTTON_RIGHT, GM_BUTTON_RIGHT},
};

// Held together; a press or release of one of them while all are held counts.
constexpr Derived all_of[] = {
    {PAD_BUTTON_START | PAD_TRIGGER_L | PAD_TRIGGER_R, GM_BUTTON_LR_START},
    {PAD_BUTTON_START | PAD_BUTTON_A | PAD_TRIGGER_L | PAD_TRIGGER_R, GM_BUTTON_LRA_START},
};

void read_pad(gm_ControllerEntry& e, const TKV_PadStatus& pad) {
  std::uint64_t* words[] = {&e.button, &e.trigger, &e.repeat, &e.release};
  const std::uint32_t raw[] = {pad.button, pad.trigger, pad.repeat, pad.release};
  for (int i = 0; i < 4; ++i) {
    *words[i] = raw[i];
    for (const Derived& d : any_of) {
      if ((raw[i] & d.buttons) != 0) *words[i] |= d.bit;
    }
  }
  for (const Derived& d : all_of) {
    bool held = (pad.button & d.buttons) == d.buttons;
    if (held) {
      e.button |= d.bit;
      if ((pad.trigger & d.buttons) != 0) e.trigger |= d.bit;
      if ((pad.release & d.buttons) != 0) e.release |= d.bit;
    }
    if ((pad.repeat & d.buttons) == d.buttons) e.repeat |= d.bit;
  }
}

}  // namespace

void gm_ControllerMapInit() {
  gm_ControllerMap& m = controller_map;
  for (gm_ControllerEntry& e : m.pads) {
    e = {};
    e.timer = 20;
  }
  m.xF0 = &gm_ControllerRepeat;
  m.initial_delay = 20;
  m.first_interval = 8;
  m.second_threshold = 40;
  m.second_interval = 4;
  m.count_cap = 100;
  m.third_interval = 2;
}

void gm_ControllerRepeat(std::int32_t pad) {
  gm_ControllerMap& m = controller_map;
  if (pad < 0 || pad >= GM_CONTROLLER_ENTRIES) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", GM_CONTROLLER_ENTRIES, pad);
  }
  gm_ControllerEntry& e = m.pads[pad];
  if (e.trigger != 0 || e.release != 0) {
    e.out = e.trigger;
    e.timer = m.initial_delay;
    e.count = 0;
    return;
  }
  if (e.count < m.count_cap) ++e.count;
  if (e.timer > 0) {
    --e.timer;
    e.out = 0;
    return;
  }
  e.out = e.button;
  e.timer = e.count < m.second_threshold ? m.first_interval
            : e.count < m.count_cap      ? m.second_interval
                                         : m.third_interval;
}

void gm_EvaluateAllControllerInputs() {
  gm_ControllerMap& m = controller_map;
  const TKV_PadStatus* pads = TKV_PadCopyStatus();
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    read_pad(m.pads[i], pads[i]);
    if (m.xF0 == nullptr) quorl::panic("controller_map.xF0 is NULL");
    m.xF0(i);
  }
  gm_ControllerEntry& any = m.pads[GM_CONTROLLER_ANY];
  any.button = any.trigger = any.repeat = any.release = any.out = 0;
  for (int i = 0; i < TKV_PAD_PORTS; ++i) {
    const gm_ControllerEntry& e = m.pads[i];
    any.button |= e.button;
    any.trigger |= e.trigger;
    any.repeat |= e.repeat;
    any.release |= e.release;
    any.out |= e.out;
  }
}

}  // namespace gm_1A36
