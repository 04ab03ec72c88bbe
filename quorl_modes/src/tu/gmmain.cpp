#include "quorl_modes/src/tu/gmmain.hpp"

#include "quorl_core/src/gstatic.hpp"

namespace gmmain {

QUORL_GBSS TKV_PadData gmMain_PadQueue[pad_queue_entries];
QUORL_GBSS TKV_PadRumbleEntry gmMain_PadRumbleList[pad_rumble_entries];

void gmMain_PadSetup() {
  PADSetSpec(5);
  TKV_PadInit(pad_queue_entries, gmMain_PadQueue, pad_rumble_entries, gmMain_PadRumbleList);
  PadLibData& d = TKV_PadLibData;
  d.clamp_stickType = 0;
  d.clamp_stickShift = 1;
  d.clamp_stickMax = 80;
  d.clamp_stickMin = 0;
  d.clamp_analogLRShift = 1;
  d.clamp_analogLRMax = 140;
  d.clamp_analogLRMin = 0;
  d.scale_stick = 80;
  d.scale_analogLR = 140;
}

}  // namespace gmmain
