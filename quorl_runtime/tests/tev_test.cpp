#include "quorl_runtime/src/tu/tev.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gx_record.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime::gx::GXColor;
using quorl_runtime_test::GxRecord;
using Calls = std::vector<std::string>;

// A fresh unit state (as at load) with the graphics calls recorded.
struct TevEnv {
  GxRecord gx;
  TevEnv() { TKV_TevStateData = {}; }
  ~TevEnv() { TKV_TevStateData = {}; }
};

TKV_TevDesc full_stage(std::uint32_t stage) {
  TKV_TevDesc d{};
  d.flags = 1;
  d.stage = stage;
  d.coord = 2;
  d.map = 3;
  d.color = 4;
  d.u.tevconf = {1, 2, 3, 4, 5, 6, 7, 1, 8, 9, 10, 11, 12, 13, 14, 15, 0, 16, 17, 18, 19, 20, 21};
  return d;
}

TKV_TevDesc simple_stage(std::uint32_t stage, std::uint32_t mode) {
  TKV_TevDesc d{};
  d.stage = stage;
  d.coord = 255;
  d.map = 255;
  d.color = 4;
  d.u.tevop.tevmode = mode;
  return d;
}

TEST(TKV_SetupTevStage, FullFormSendsEveryPartInOrder) {
  TevEnv env;
  TKV_TevDesc d = full_stage(5);
  TKV_SetupTevStage(&d);
  EXPECT_EQ(env.gx.take(), (Calls{
                               "GXSetTevOrder(5, 2, 3, 4)",
                               "GXSetTevColorOp(5, 1, 7, 6, 1, 8)",
                               "GXSetTevColorIn(5, 2, 3, 4, 5)",
                               "GXSetTevAlphaOp(5, 9, 15, 14, 0, 16)",
                               "GXSetTevAlphaIn(5, 10, 11, 12, 13)",
                               "GXSetTevSwapMode(5, 18, 19)",
                               "GXSetTevKColorSel(5, 20)",
                               "GXSetTevKAlphaSel(5, 21)",
                           }));
}

TEST(TKV_SetupTevStage, SimpleFormSendsTheModeAndTheDefaultSwap) {
  TevEnv env;
  TKV_TevDesc d = simple_stage(1, 4);
  TKV_SetupTevStage(&d);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetTevOrder(1, 255, 255, 4)", "GXSetTevOp(1, 4)", "GXSetTevSwapMode(1, 0, 0)"}));
}

std::int32_t counter_seen = -1;

TEST(TKV_SetupTevStageAll, ListOrderThenOnePastTheHighestStage) {
  TevEnv env;
  TKV_TevDesc a = simple_stage(2, 0);
  TKV_TevDesc b = simple_stage(0, 3);
  a.next = &b;
  TKV_SetupTevStageAll(&a);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetTevOrder(2, 255, 255, 4)", "GXSetTevOp(2, 0)", "GXSetTevSwapMode(2, 0, 0)",
                                  "GXSetTevOrder(0, 255, 255, 4)", "GXSetTevOp(0, 3)", "GXSetTevSwapMode(0, 0, 0)",
                                  "GXSetNumTevStages(3)"}));
}

TEST(TKV_SetupTevStageAll, CounterHoldsTheCountOnlyWhileItIsSent) {
  TevEnv env;
  GXSetNumTevStages.fn = [](std::uint8_t) { counter_seen = TKV_TevStateData.tev_stage; };
  TKV_TevStateData.tev_stage = 7;
  TKV_TevStateData.num_tevstages = 9;
  TKV_TevDesc a = simple_stage(15, 0);
  TKV_SetupTevStageAll(&a);
  EXPECT_EQ(counter_seen, 16);
  EXPECT_EQ(TKV_TevStateData.tev_stage, 0);
  EXPECT_EQ(TKV_TevStateData.num_tevstages, 9);
  TKV_SetupTevStageAll(nullptr);
  EXPECT_EQ(counter_seen, 0);
}

TEST(TKV_SetupTevStageAll, EmptyListSendsZeroStages) {
  TevEnv env;
  TKV_SetupTevStageAll(nullptr);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetNumTevStages(0)"}));
}

TEST(TKV_SetupTevStageAll, StageAboveFifteenStops) {
  TevEnv env;
  TKV_TevDesc a = simple_stage(0, 0);
  TKV_TevDesc b = simple_stage(16, 0);
  a.next = &b;
  EXPECT_EQ(panic_text([&] { TKV_SetupTevStageAll(&a); }), "TKV_ASSERT tev.c:793");
  // Stages before the bad one were set up, no count was sent.
  EXPECT_EQ(env.gx.take().size(), 3u);
}

TEST(TKV_StateAssignTev, SixteenStagesThenTheSeventeenthStops) {
  TevEnv env;
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(TKV_StateAssignTev(), i);
  EXPECT_EQ(panic_text([] { TKV_StateAssignTev(); }), "TKV_ASSERT tev.c:709");
  EXPECT_EQ(TKV_TevStateData.tev_stage, 16);
}

TEST(TKV_StateSetNumTevStages, CommitsTheStagesHandedOutAndStartsAgain) {
  TevEnv env;
  TKV_StateAssignTev();
  TKV_StateAssignTev();
  TKV_StateAssignTev();
  TKV_StateSetNumTevStages();
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetNumTevStages(3)"}));
  EXPECT_EQ(TKV_TevStateData.num_tevstages, 3);
  EXPECT_EQ(TKV_StateAssignTev(), 0u);
  TKV_StateInitTev();
  EXPECT_EQ(TKV_StateAssignTev(), 0u);
  EXPECT_EQ(TKV_TevStateData.num_tevstages, 3);
}

TKV_Chan chan(std::uint32_t id, GXColor amb, GXColor mat) {
  TKV_Chan c{};
  c.chan = id;
  c.amb_color = amb;
  c.mat_color = mat;
  c.enable = 1;
  c.light_mask = 1;
  c.diff_fn = 2;
  c.attn_fn = 1;
  return c;
}

constexpr GXColor kAmb{0x10, 0x20, 0x30, 0x40};
constexpr GXColor kMat{0x50, 0x60, 0x70, 0x80};

TEST(_TKV_StateInvalidateColorChannel, CacheDefaults) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  const TKV_TevState& s = TKV_TevStateData;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const TKV_Chan& c = s.chan_cache[i];
    EXPECT_EQ(c.chan, i);
    EXPECT_EQ(GxRecord::color(c.amb_color) + GxRecord::color(c.mat_color), "#00000000#00000000");
    EXPECT_EQ(c.enable + c.amb_src + c.mat_src + c.light_mask, 0u);
    EXPECT_EQ(c.diff_fn, 2u);
    EXPECT_EQ(c.attn_fn, i % 2 == 0 ? 0u : 2u) << i;
  }
  EXPECT_EQ(s.amb_force[0] + s.amb_force[1] + s.mat_force[0] + s.mat_force[1], 4);
  EXPECT_EQ(s.num_chans, -1);
}

TEST(TKV_SetupChannel, EqualSetupsSendEachCommandOnce) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan c = chan(4, kAmb, kMat);
  TKV_SetupChannel(&c);
  TKV_SetupChannel(&c);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetChanAmbColor(4, #10203040)", "GXSetChanMatColor(4, #50607080)",
                                  "GXSetChanCtrl(4, 1, 0, 0, 1, 2, 1)"}));
}

TEST(TKV_SetupChannel, RegisterAmbientWithLightingOffSendsOnlyTheMaterial) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan c = chan(0, kAmb, kMat);
  c.enable = 0;
  TKV_SetupChannel(&c);
  // The forced colour goes to the pair's colour-and-alpha channel.
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetChanMatColor(4, #50607080)", "GXSetChanCtrl(0, 0, 0, 0, 1, 2, 1)"}));
  // The ambient force flag is still set for the next channel with lighting.
  EXPECT_EQ(TKV_TevStateData.amb_force[0], 1);
  EXPECT_EQ(TKV_TevStateData.mat_force[0], 0);
}

TEST(TKV_SetupChannel, VertexSourcesSendNoColours) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan c = chan(5, kAmb, kMat);
  c.amb_src = 1;
  c.mat_src = 1;
  TKV_SetupChannel(&c);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetChanCtrl(5, 1, 1, 1, 1, 2, 1)"}));
}

TEST(TKV_SetupChannel, EachChannelKindComparesItsOwnComponents) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan first = chan(4, kAmb, kMat);
  TKV_SetupChannel(&first);
  env.gx.take();
  struct Case {
    std::uint32_t id;
    GXColor amb;
    bool sent;
  };
  // Each case starts from the cache the first setup left (#10203040).
  const Case cases[] = {
      {0, {0x10, 0x20, 0x30, 0x99}, false}, {0, {0x11, 0x20, 0x30, 0x40}, true}, {2, {0x11, 0x22, 0x33, 0x40}, false},
      {2, {0x10, 0x20, 0x30, 0x41}, true},  {4, {0x10, 0x20, 0x30, 0x41}, true}, {4, {0x10, 0x20, 0x30, 0x40}, false},
  };
  for (const Case& k : cases) {
    TKV_TevStateData.chan_cache[0].amb_color = kAmb;
    TKV_Chan c = chan(k.id, k.amb, kMat);
    TKV_SetupChannel(&c);
    Calls calls = env.gx.take();
    bool sent =
        !calls.empty() && calls[0] == "GXSetChanAmbColor(" + std::to_string(k.id) + ", " + GxRecord::color(k.amb) + ")";
    EXPECT_EQ(sent, k.sent) << k.id << " " << GxRecord::color(k.amb);
  }
}

TEST(TKV_SetupChannel, ColourOnlyChannelsKeepTheCachedRest) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan first = chan(5, kAmb, kMat);
  TKV_SetupChannel(&first);
  TKV_Chan c = chan(1, {1, 2, 3, 4}, kMat);
  TKV_SetupChannel(&c);
  EXPECT_EQ(GxRecord::color(TKV_TevStateData.chan_cache[1].amb_color), "#01020340");
  TKV_Chan a = chan(3, {9, 9, 9, 5}, kMat);
  TKV_SetupChannel(&a);
  EXPECT_EQ(GxRecord::color(TKV_TevStateData.chan_cache[1].amb_color), "#01020305");
}

TEST(TKV_SetupChannel, ColourAndAlphaControlCoversThePairsAlphaChannel) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan both = chan(4, kAmb, kMat);
  TKV_Chan alpha = chan(2, kAmb, kMat);
  TKV_Chan colour = chan(0, kAmb, kMat);
  TKV_SetupChannel(&both);
  env.gx.take();
  TKV_SetupChannel(&alpha);
  TKV_SetupChannel(&colour);
  EXPECT_EQ(env.gx.take(), Calls{});
  TKV_Chan other = chan(1, kAmb, kMat);
  TKV_SetupChannel(&other);
  TKV_Chan other_alpha = chan(3, kAmb, kMat);
  TKV_SetupChannel(&other_alpha);
  // Channel 1 does not cover alpha 1: its control is sent again.
  Calls calls = env.gx.take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "GXSetChanCtrl(3, 1, 0, 0, 1, 2, 1)");
}

TEST(TKV_SetupChannel, ControlsEqualToTheDefaultsAreNotSent) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  // Lighting off, register sources, no lights, diffuse 2, attenuation 2:
  // the defaults of entries 1 and 3, not of entry 0 (attenuation 0).
  TKV_Chan c{};
  c.diff_fn = 2;
  c.attn_fn = 2;
  c.mat_color = kMat;
  c.chan = 1;
  TKV_SetupChannel(&c);
  c.chan = 0;
  TKV_SetupChannel(&c);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetChanMatColor(5, #50607080)", "GXSetChanMatColor(4, #50607080)",
                                  "GXSetChanCtrl(0, 0, 0, 0, 0, 2, 2)"}));
}

TEST(TKV_SetupChannel, NullAndNoChannelDoNothing) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan none = chan(TKV_CHANNEL_NULL, kAmb, kMat);
  TKV_SetupChannel(nullptr);
  TKV_SetupChannel(&none);
  EXPECT_EQ(env.gx.take(), Calls{});
  EXPECT_EQ(TKV_TevStateData.amb_force[1], 1);
}

TEST(TKV_SetupChannelAll, EmptyListRequestsZeroChannels) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_SetupChannelAll(nullptr);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetNumChans(0)"}));
}

TEST(TKV_SetupChannelAll, TheLargestCountOfTheList) {
  struct Case {
    std::vector<std::uint32_t> ids;
    const char* want;
  };
  const Case cases[] = {
      {{0, 2, 4}, "GXSetNumChans(1)"},
      {{4, 3}, "GXSetNumChans(2)"},
      {{TKV_CHANNEL_NULL}, "GXSetNumChans(0)"},
      {{5, TKV_CHANNEL_NULL}, "GXSetNumChans(2)"},
  };
  for (const Case& k : cases) {
    TevEnv env;
    _TKV_StateInvalidateColorChannel();
    std::vector<TKV_Chan> list;
    for (std::uint32_t id : k.ids) list.push_back(chan(id, kAmb, kMat));
    for (std::size_t i = 0; i + 1 < list.size(); ++i) list[i].next = &list[i + 1];
    TKV_SetupChannelAll(list.data());
    EXPECT_EQ(env.gx.take().back(), k.want);
  }
}

TEST(TKV_SetupChannelAll, EveryRequestIsSentAfterAnInvalidation) {
  TevEnv env;
  TKV_Chan a = chan(0, kAmb, kMat);
  TKV_Chan b = chan(2, kAmb, kMat);
  _TKV_StateInvalidateColorChannel();
  TKV_SetupChannelAll(&a);
  TKV_SetupChannelAll(&b);
  Calls calls = env.gx.take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GXSetNumChans(1)"), 2);
}

TEST(TKV_StateSetNumChans, BeforeTheFirstInvalidationZeroIsInForce) {
  TevEnv env;
  TKV_StateSetNumChans(0);
  TKV_StateSetNumChans(2);
  TKV_StateSetNumChans(2);
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetNumChans(2)", "GXSetNumChans(2)"}));
  EXPECT_EQ(TKV_TevStateData.num_chans, 0);
}

TEST(TKV_SetupChannelAll, UnknownChannelIdStops) {
  TevEnv env;
  _TKV_StateInvalidateColorChannel();
  TKV_Chan a = chan(1, kAmb, kMat);
  TKV_Chan b = chan(6, kAmb, kMat);
  a.next = &b;
  EXPECT_EQ(panic_text([&] { TKV_SetupChannelAll(&a); }), "TKV_ASSERT tev.c:656");
}

TEST(TKV_StateRegisterTexGen, CountsByCoordinateId) {
  struct Case {
    std::uint32_t coord;
    std::int32_t count;
  };
  const Case cases[] = {{0, 1}, {3, 4}, {7, 8}, {255, 0}};
  for (const Case& k : cases) {
    TevEnv env;
    EXPECT_EQ(TKV_StateRegisterTexGen(k.coord), k.count) << k.coord;
    EXPECT_EQ(TKV_TevStateData.num_texgens, k.count) << k.coord;
  }
  for (std::uint32_t bad : {8u, 254u, 256u}) {
    TevEnv env;
    EXPECT_EQ(panic_text([&] { TKV_StateRegisterTexGen(bad); }), "TKV_ASSERT tev.c:1010") << bad;
  }
}

TEST(TKV_StateSetNumTexGens, SendsTheHighestAndStartsAgain) {
  TevEnv env;
  TKV_StateRegisterTexGen(3);
  TKV_StateRegisterTexGen(1);
  EXPECT_EQ(TKV_TevStateData.num_texgens, 4);
  TKV_StateSetNumTexGens();
  TKV_StateSetNumTexGens();
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetNumTexGens(4)", "GXSetNumTexGens(0)"}));
  TKV_StateRegisterTexGen(5);
  _TKV_StateInvalidateTexCoordGen();
  EXPECT_EQ(TKV_TevStateData.num_texgens, 0);
}

TEST(TKV_SetTevRegAll, PendingRegistersOneTwoThreeThenZero) {
  TevEnv env;
  for (std::uint32_t reg : {0u, 2u, 3u}) {
    auto v = static_cast<std::int16_t>(reg * 100 - 50);
    TKV_TevStateData.tevreg[reg] = {{v, 1, -1, 1023}, 1};
  }
  TKV_SetTevRegAll();
  TKV_SetTevRegAll();
  EXPECT_EQ(env.gx.take(), (Calls{"GXSetTevColorS10(2, 150 1 -1 1023)", "GXSetTevColorS10(3, 250 1 -1 1023)",
                                  "GXSetTevColorS10(0, -50 1 -1 1023)"}));
}

TEST(_TKV_StateInvalidateTevRegister, DropsPendingRegisters) {
  TevEnv env;
  for (TKV_TevReg& r : TKV_TevStateData.tevreg) r.pending = 1;
  _TKV_StateInvalidateTevRegister();
  TKV_SetTevRegAll();
  EXPECT_EQ(env.gx.take(), Calls{});
}

TEST(TKV_RenderInitAllocData, TheUnitsThreePoolsBehindTheirSlots) {
  TevEnv env;
  TKV_ObjAllocData* before = TKV_ObjAllocList;
  TKV_RenderInitAllocData();
  struct Case {
    TKV_ObjAllocData* pool;
    std::uint32_t size;
  } cases[] = {{TKV_RenderGetAllocData(), 28}, {TKV_TevRegGetAllocData(), 20}, {TKV_ChanGetAllocData(), 48}};
  for (const Case& k : cases) {
    EXPECT_EQ(k.pool->size, k.size);
    EXPECT_EQ(k.pool->used + k.pool->free + k.pool->peak, 0u);
  }
  EXPECT_EQ(TKV_ObjAllocList, &TKV_TevStateData.chan_alloc);
  EXPECT_EQ(TKV_TevStateData.chan_alloc.next, &TKV_TevStateData.tevreg_alloc);
  EXPECT_EQ(TKV_TevStateData.tevreg_alloc.next, &TKV_TevStateData.render_alloc);
  EXPECT_EQ(TKV_TevStateData.render_alloc.next, before);
  TKV_ObjAllocList = before;
}

}  // namespace
