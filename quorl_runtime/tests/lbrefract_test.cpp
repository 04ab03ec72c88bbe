#include "quorl_runtime/src/tu/lbrefract.hpp"

#include <gtest/gtest.h>

#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::panic_text;

TEST(RefractWrappers, EmptySlotsStopWithTheirNames) {
  EXPECT_EQ(panic_text([] { lbrefract::GXSetDither(0); }), "TODO: GXSetDither is not ported");
  EXPECT_EQ(panic_text([] { lbrefract::GXSetTevDirect(0); }), "TODO: GXSetTevDirect is not ported");
  EXPECT_EQ(panic_text([] { lbrefract::GXGetTexBufferSize(320, 240, 4, 0, 0); }),
            "TODO: GXGetTexBufferSize is not ported");
}

TEST(RefractWrappers, FilledSlotsCarryArgumentsAndResults) {
  static std::uint32_t seen[3];
  lbrefract::GXGetTexBufferSize.fn = [](std::uint16_t w, std::uint16_t h, std::uint32_t f, std::uint8_t,
                                        std::uint8_t) -> std::uint32_t {
    seen[0] = w;
    seen[1] = h;
    seen[2] = f;
    return 153600;
  };
  EXPECT_EQ(lbrefract::GXGetTexBufferSize(320, 240, 4, 0, 0), 153600u);
  EXPECT_EQ(seen[0], 320u);
  EXPECT_EQ(seen[1], 240u);
  EXPECT_EQ(seen[2], 4u);
  lbrefract::GXGetTexBufferSize.fn = nullptr;
  static void* flushed;
  static std::uint32_t length;
  lbrefract::DCFlushRange.fn = [](void* p, std::uint32_t n) {
    flushed = p;
    length = n;
  };
  int data = 0;
  lbrefract::DCFlushRange(&data, 4);
  EXPECT_EQ(flushed, &data);
  EXPECT_EQ(length, 4u);
  lbrefract::DCFlushRange.fn = nullptr;
}

}  // namespace
