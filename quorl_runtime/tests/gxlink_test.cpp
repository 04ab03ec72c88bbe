#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

using quorl_runtime_test::GObjEnv;
using quorl_runtime_test::gxlink_list;
using quorl_runtime_test::panic_text;

using List = std::vector<GObj*>;

void draw(GObj*, std::int32_t) {}

std::vector<GObj*> make(int n) {
  std::vector<GObj*> out;
  for (int i = 0; i < n; ++i) out.push_back(GObj_Create(1, 0, 0));
  return out;
}

TEST(GObj_SetupGXLink, EqualPrioritiesDrawInCallOrderAndMovesReverseIt) {
  GObjEnv env;
  std::vector<GObj*> g = make(7);
  GObj_SetupGXLink(g[0], draw, 1, 9);
  for (int i = 1; i <= 3; ++i) GObj_SetupGXLink(g[i], draw, 1, 5);
  GObj_SetupGXLink(g[4], draw, 1, 1);
  EXPECT_EQ(gxlink_list(1), (List{g[4], g[1], g[2], g[3], g[0]}));
  EXPECT_EQ(g[2]->render_cb, &draw);
  for (int i = 1; i <= 3; ++i) GObj_MoveGXLink(g[i], 2, 5);
  GObj_SetupGXLink(g[5], draw, 2, 6);
  GObj_MoveGXLink(g[0], 2, 0);
  EXPECT_EQ(gxlink_list(1), (List{g[4]}));
  EXPECT_EQ(gxlink_list(2), (List{g[0], g[3], g[2], g[1], g[5]}));
  EXPECT_EQ(g[0]->render_cb, &draw);
}

TEST(GObj_GXLinkMax, ExtraListTieBreaks) {
  GObjEnv env;
  std::vector<GObj*> g = make(4);
  GObj_SetupGXLinkMax(g[0], draw, 5);
  GObj_SetupGXLinkMax(g[1], draw, 5);
  GObj_InsertGXLinkMax(g[2], draw, 5);
  GObj_InsertGXLinkMax(g[3], draw, 7);
  EXPECT_EQ(g[2]->gx_link, 3);
  EXPECT_EQ(gxlink_list(3), (List{g[2], g[0], g[1], g[3]}));
}

TEST(TKV_GObjGXLink_803909D8, MovesInFrontOfTheOtherTakingItsListAndPriority) {
  GObjEnv env;
  std::vector<GObj*> g = make(4);
  GObj_SetupGXLink(g[0], draw, 0, 1);
  GObj_SetupGXLink(g[1], draw, 0, 2);
  GObj_SetupGXLink(g[2], draw, 2, 8);
  GObj_SetupGXLink(g[3], draw, 0, 3);
  TKV_GObjGXLink_803909D8(g[2], g[0]);
  EXPECT_EQ(gxlink_list(0), (List{g[2], g[0], g[1], g[3]}));
  EXPECT_EQ(gxlink_list(2), List{});
  EXPECT_EQ(g[2]->render_priority, 1);
  TKV_GObjGXLink_803909D8(g[2], g[3]);
  EXPECT_EQ(gxlink_list(0), (List{g[0], g[1], g[2], g[3]}));
  EXPECT_EQ(g[2]->render_priority, 3);
}

TEST(TKV_GObjGXLink_8039084C, UnlinkingResetsTheObjectAndEmptiesTheList) {
  GObjEnv env;
  std::vector<GObj*> g = make(3);
  GObj_SetupGXLink(g[0], draw, 1, 4);
  TKV_GObjGXLink_8039084C(g[0]);
  EXPECT_EQ(TKV_GObjLib.gxlink_head[1], nullptr);
  EXPECT_EQ(TKV_GObjLib.gxlink_tail[1], nullptr);
  EXPECT_EQ(g[0]->gx_link, TKV_GOBJ_GXLINK_NONE);
  EXPECT_EQ(g[0]->render_priority, 0);
  for (GObj* o : g) GObj_SetupGXLink(o, draw, 1, 4);
  TKV_GObjGXLink_8039084C(g[1]);
  EXPECT_EQ(gxlink_list(1), (List{g[0], g[2]}));
  EXPECT_EQ(g[1]->next_gx, nullptr);
  EXPECT_EQ(g[1]->prev_gx, nullptr);
}

TEST(TKV_GObjFree, ClearsTheRenderLink) {
  GObjEnv env;
  std::vector<GObj*> g = make(3);
  for (GObj* o : g) GObj_SetupGXLink(o, draw, 0, 0);
  TKV_GObjFree(g[2]);
  TKV_GObjFree(g[0]);
  EXPECT_EQ(gxlink_list(0), (List{g[1]}));
}

TEST(GXLink, Stops) {
  GObjEnv env;
  std::vector<GObj*> g = make(2);
  GObj_SetupGXLink(g[1], draw, 0, 0);
  struct Case {
    std::function<void()> f;
    const char* want;
  } cases[] = {
      {[&] { GObj_SetupGXLink(g[0], draw, 3, 0); },
       "gobjgxlink.c:167 TKV_ASSERT(gx_link <= TKV_GObjLibInitData.gx_link_max)"},
      {[&] { GObj_MoveGXLink(g[1], 3, 0); }, "gobjgxlink.c:535 TKV_ASSERT(gx_link <= TKV_GObjLibInitData.gx_link_max)"},
      {[&] { GObj_MoveGXLink(g[0], 0, 0); }, "gobjgxlink.c:415 TKV_ASSERT((*gobj).gx_link != TKV_GOBJ_GXLINK_NONE)"},
      {[&] { TKV_GObjGXLink_8039084C(g[0]); }, "gobjgxlink.c:415 TKV_ASSERT((*gobj).gx_link != TKV_GOBJ_GXLINK_NONE)"},
      {[&] { TKV_GObjGXLink_803909D8(g[0], g[1]); },
       "gobjgxlink.c:415 TKV_ASSERT((*gobj).gx_link != TKV_GOBJ_GXLINK_NONE)"},
      {[&] { GObj_SetupGXLink(g[1], draw, 1, 0); }, "GObj_SetupGXLink: the object is in render list 0 already"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_text(c.f), c.want);
  EXPECT_EQ(gxlink_list(0), (List{g[1]}));
}

}  // namespace
