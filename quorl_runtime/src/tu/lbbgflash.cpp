#include "quorl_runtime/src/tu/lbbgflash.hpp"

#include "quorl_core/src/gstatic.hpp"

QUORL_GBSS lbBgFlash_ColorState lbBgFlash_Color;

void lbBgFlash_StepColor() {
  QUORL_OVERRIDE(lbBgFlash_StepColor);
  lbBgFlash_ColorState& s = lbBgFlash_Color;
  const std::uint8_t target[4] = {s.target.r, s.target.g, s.target.b, s.target.a};
  for (int i = 0; i < 4; ++i) {
    const auto t = static_cast<float>(target[i]);
    const float n = s.working[i] + s.step[i];
    // Never past the target: a NaN step lands on it.
    if (s.step[i] > 0.0f) {
      s.working[i] = n < t ? n : t;
    } else {
      s.working[i] = t < n ? n : t;
    }
  }
}
