// The debug span callbacks: the graphics calls they make, in order.
#include "quorl_modes/src/tu/lb_debugspan.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

std::uint64_t f(float v) { return std::bit_cast<std::uint32_t>(v); }

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const Call& c : calls()) out.push_back(c.name);
  return out;
}

// (x, y) and the colour of each vertex.
std::vector<std::vector<std::uint64_t>> vertices() {
  std::vector<std::vector<std::uint64_t>> out;
  for (std::size_t i = 0; i < calls().size(); ++i) {
    if (calls()[i].name != "GXPosition3f32") continue;
    std::vector<std::uint64_t> v = calls()[i].words;
    v.insert(v.end(), calls()[i + 1].words.begin(), calls()[i + 1].words.end());
    out.push_back(v);
  }
  return out;
}

TEST_F(Forwarders, SpanQuadSetsTheStateThenFiveVertices) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  const lb_debugspan::SpanPair spans{{1, 2, 5}, {3, 4, 9}};
  EXPECT_FALSE(lb_debugspan::lb_DebugDrawSpanQuad(&spans, 0));
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(lb_debugspan::lb_DebugDrawSpanQuad(&spans, 2));
  const std::vector<std::string> state = {
      "GXSetColorUpdate", "GXSetAlphaUpdate", "GXSetBlendMode",    "GXSetAlphaCompare", "GXSetZMode",
      "GXSetZCompLoc",    "GXSetNumTexGens",  "GXSetTevClampMode", "GXSetNumTevStages", "GXSetTevOrder",
      "GXSetTevOp",       "GXSetNumChans",    "GXSetChanCtrl",     "GXSetCullMode",     "GXClearVtxDesc",
      "GXSetVtxAttrFmt",  "GXSetVtxAttrFmt",  "GXSetVtxDesc",      "GXSetVtxDesc",      "GXLoadPosMtxImm",
      "GXSetCurrentMtx",  "GXBegin"};
  std::vector<std::string> seen = names();
  ASSERT_EQ(seen.size(), state.size() + 10);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + state.size()), state);
  EXPECT_EQ(calls()[2].words, (std::vector<std::uint64_t>{1, 4, 5, 5}));
  EXPECT_EQ(calls()[21].words, (std::vector<std::uint64_t>{0x98, 0, 5}));
  // The second span is the high one: its corners are red and opaque.
  const std::uint64_t hi = f(9), lo = f(5);
  EXPECT_EQ(vertices(), (std::vector<std::vector<std::uint64_t>>{{f(4), hi, 0, 0xFF, 0, 0, 0xFF},
                                                                 {f(3), hi, 0, 0xFF, 0, 0, 0xFF},
                                                                 {f(2), lo, 0, 0xFF, 0, 0, 0x40},
                                                                 {f(3), hi, 0, 0xFF, 0, 0, 0xFF},
                                                                 {f(1), lo, 0, 0xFF, 0, 0, 0x40}}));
}

TEST_F(Forwarders, SpanQuadTieTakesTheFirstSpanAsHigh) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  const lb_debugspan::SpanPair spans{{1, 2, 5}, {3, 4, 5}};
  lb_debugspan::lb_DebugDrawSpanQuad(&spans, 2);
  EXPECT_EQ(vertices()[0][0], f(2));
  EXPECT_EQ(vertices()[0][6], 0x40u);
}

TEST_F(Forwarders, SpanLineInPassZero) {
  EXPECT_EQ(stop_text([] {
              const lb_debugspan::SpanLine line{{}, {1, 2, 3}};
              lb_debugspan::lb_DebugDrawSpanLine(&line, 0);
            }),
            "TODO: TKV_StateInitDirect is not ported");
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  const lb_debugspan::SpanLine line{{}, {1, 2, 3}};
  EXPECT_FALSE(lb_debugspan::lb_DebugDrawSpanLine(&line, 2));
  EXPECT_TRUE(lb_debugspan::lb_DebugDrawSpanLine(&line, 0));
  EXPECT_EQ(names(), (std::vector<std::string>{"TKV_StateInitDirect", "GXLoadPosMtxImm", "GXSetLineWidth", "GXBegin",
                                               "GXPosition3f32", "GXColor4u8", "GXPosition3f32", "GXColor4u8"}));
  EXPECT_EQ(calls()[2].words, (std::vector<std::uint64_t>{12, 5}));
  EXPECT_EQ(calls()[3].words, (std::vector<std::uint64_t>{0xB0, 0, 2}));
  EXPECT_EQ(vertices()[1], (std::vector<std::uint64_t>{f(2), f(3), 0, 0xFF, 0xFF, 0, 0xFF}));
  // An own slot takes its call.
  static int widths = 0;
  lb_debugspan::GXSetLineWidth_override.fn = [](std::uint8_t, std::uint32_t) { ++widths; };
  calls().clear();
  lb_debugspan::lb_DebugDrawSpanLine(&line, 0);
  lb_debugspan::GXSetLineWidth_override.fn = nullptr;
  EXPECT_EQ(widths, 1);
  EXPECT_EQ(calls().size(), 7u);
}

}  // namespace
