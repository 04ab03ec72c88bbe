#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quorl_runtime/src/tu/lbext.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;

TEST(UnbuiltPathStops, FixedTexts) {
  struct Case {
    std::function<void()> stop;
    const char* want;
  };
  const Case cases[] = {
      {[] { TKV_NotImplemented("fn_80392934", "baselib/tkv_392A.c"); },
       "not yet implemented: fn_80392934 (baselib/tkv_392A.c)"},
      {[] { TKV_CrossTUStop("TKV_JObjSetupMatrix"); }, "TODO cross-TU: TKV_JObjSetupMatrix"},
      {[] { TKV_ParticleAssertStop(87); }, "particle.c assertion line 87"},
      {[] { TKV_TExpAssertStop(503, "tev can't select multiple konst input.\n"); },
       "texp.c:503: tev can't select multiple konst input.\n"},
      {[] { TKV_PsDispAssertStop(2192); }, "psdisp.c __assert line 2192"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_text(c.stop), c.want);
}

}  // namespace
