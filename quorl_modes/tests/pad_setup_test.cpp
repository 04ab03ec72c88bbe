#include <gtest/gtest.h>

#include <vector>

#include "quorl_modes/src/tu/gmmain.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace {

std::vector<std::uint32_t> models;

TEST(PadSetup, SetsUpTheControllerLibraryWithTheGamesClampsAndScales) {
  gmmain::PADSetSpec.fn = [](std::uint32_t model) { models.push_back(model); };
  PADInit.fn = [] { return std::int32_t{1}; };
  TKV_PadRumbleIdleStopHard.fn = [](std::uint8_t) {};
  TKV_PadRumbleRemoveAll.fn = [] {};
  TKV_PadLibData = {};
  gmmain::gmMain_PadSetup();
  EXPECT_EQ(models, std::vector<std::uint32_t>{5});
  const PadLibData& d = TKV_PadLibData;
  EXPECT_EQ(d.qnum, gmmain::pad_queue_entries);
  EXPECT_EQ(d.queue, gmmain::gmMain_PadQueue);
  // The clamps and scales the game sets over the library's defaults.
  struct Field {
    const char* name;
    int got, want;
  } fields[] = {
      {"clamp_stickType", d.clamp_stickType, 0},
      {"clamp_stickShift", d.clamp_stickShift, 1},
      {"clamp_stickMax", d.clamp_stickMax, 80},
      {"clamp_stickMin", d.clamp_stickMin, 0},
      {"clamp_analogLRShift", d.clamp_analogLRShift, 1},
      {"clamp_analogLRMax", d.clamp_analogLRMax, 140},
      {"clamp_analogLRMin", d.clamp_analogLRMin, 0},
      {"scale_stick", d.scale_stick, 80},
      {"scale_analogLR", d.scale_analogLR, 140},
      {"scale_analogAB", d.scale_analogAB, 255},
      {"repeat_start", d.repeat_start, 45},
  };
  for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.name;
  gmmain::PADSetSpec.fn = nullptr;
  PADInit.fn = nullptr;
  TKV_PadRumbleIdleStopHard.fn = nullptr;
  TKV_PadRumbleRemoveAll.fn = nullptr;
}

}  // namespace
