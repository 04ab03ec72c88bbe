#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_items/src/tables_item.hpp"
#include "quorl_link_abi/src/callbacks.hpp"

using namespace quorl_items;

namespace {

constexpr std::size_t logic_fields = 15;

// The callback fields (states not counted) each kind's full entry sets.
constexpr std::array<int, game_item_kinds> callbacks_per_kind = {
    // common 0-42
    12, 12, 10, 11, 10, 10, 12, 12, 6, 6, 3, 11, 11, 11, 12, 12, 11, 13, 4, 12, 12, 11, 11, 11, 11, 11, 3, 3, 5, 5, 11,
    5, 6, 5, 12, 7, 7, 7, 7, 7, 10, 5, 12,
    // articles 43-160
    6, 6, 7, 7, 8, 7, 8, 7, 3, 1, 1, 7, 7, 3, 3, 10, 10, 11, 11, 3, 2, 7, 7, 7, 2, 5, 8, 0, 0, 0, 0, 2, 2, 3, 3, 6, 8,
    2, 6, 6, 3, 3, 2, 7, 2, 7, 8, 7, 8, 7, 7, 9, 6, 3, 2, 2, 10, 7, 2, 2, 3, 3, 7, 8, 7, 5, 6, 8, 7, 9, 2, 3, 3, 3, 3,
    3, 3, 3, 3, 7, 2, 1, 1, 7, 1, 1, 3, 7, 7, 7, 8, 3, 2, 7, 7, 2, 2, 7, 7, 3, 3, 9, 5, 6, 8, 7, 8, 7, 9, 8, 2, 7, 7, 3,
    2, 2, 8, 3,
    // creatures 161-207
    3, 2, 3, 2, 2, 2, 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 6, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 3, 3, 2, 7, 4, 2, 2, 5, 5, 5, 5, 2,
    2, 2, 2, 2, 7, 5, 7, 0,
    // enemies 208-236
    4, 3, 4, 7, 7, 7, 0, 0, 2, 7, 4, 13, 13, 4, 0, 0, 0, 10, 10, 0, 0, 0, 8, 0, 0, 4, 7, 6, 10};

// Fields set per range (rows: field 0-14; columns: common, articles,
// creatures, enemies).
constexpr int fields_per_range[logic_fields][4] = {
    {43, 118, 46, 19}, {38, 8, 45, 14}, {7, 55, 2, 12},  {35, 53, 2, 9}, {35, 10, 2, 9},
    {26, 10, 1, 9},    {34, 61, 6, 9},  {15, 13, 4, 15}, {29, 4, 1, 4},  {31, 55, 7, 8},
    {31, 57, 2, 8},    {6, 47, 7, 3},   {24, 50, 2, 7},  {31, 56, 8, 7}, {43, 112, 46, 16}};

constexpr int empty_entries[] = {207, 214, 215, 222, 223, 224, 227, 228, 229, 231, 232};

void* const* fields_of(const ItemLogicTable& e) { return reinterpret_cast<void* const*>(&e); }

// Stands in for the two-object link name table's entries.
void linked_entry() {}
LinkedEntry find_linked(std::string_view) { return &linked_entry; }

struct ItemTables : ::testing::Test {
  static void SetUpTestSuite() { install_item_tables(&find_linked); }
};

TEST(ItemTableData, TotalsAgree) {
  static_assert(sizeof(ItemLogicTable) == logic_fields * sizeof(void*));
  // 1,704 pointers: 237 draw callbacks, 226 state tables, 1,241 callbacks.
  EXPECT_EQ(std::accumulate(callbacks_per_kind.begin(), callbacks_per_kind.end(), 0), 1241);
  int states = 0, callbacks[4] = {};
  std::size_t at = 0;
  for (std::size_t r = 0; r < 4; ++r) {
    const ItemKindRange& range = item_kind_ranges()[r];
    EXPECT_EQ(range.first, static_cast<ItemKind>(at));
    for (std::size_t i = 0; i < range.count; ++i) callbacks[r] += callbacks_per_kind[at + i];
    int range_fields = 0;
    for (std::size_t f = 1; f < logic_fields; ++f) range_fields += fields_per_range[f][r];
    EXPECT_EQ(callbacks[r], range_fields) << r;
    states += fields_per_range[0][r];
    at += range.count;
  }
  EXPECT_EQ(at, static_cast<std::size_t>(game_item_kinds));
  EXPECT_EQ(states, game_item_kinds - static_cast<int>(std::size(empty_entries)));
  for (int k : empty_entries) EXPECT_EQ(callbacks_per_kind[k], 0) << k;
}

TEST_F(ItemTables, LookupByRange) {
  struct Case {
    ItemKind kind;
    ItemLogicTable* logic;
    GObj_RenderFunc* draw;
  };
  const Case cases[] = {
      {0, &it_CommonLogicTable[0], &it_CommonDrawFuncs[0]},
      {42, &it_CommonLogicTable[42], &it_CommonDrawFuncs[42]},
      {43, &it_ArticleLogicTable[0], &it_ArticleDrawFuncs[0]},
      {160, &it_ArticleLogicTable[117], &it_ArticleDrawFuncs[117]},
      {161, &it_CreatureLogicTable[0], &it_CreatureDrawFuncs[0]},
      {208, &it_EnemyLogicTable[0], &it_EnemyDrawFuncs[0]},
      {236, &it_EnemyLogicTable[28], &it_EnemyDrawFuncs[28]},
      {237, nullptr, nullptr},
      {-1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(item_logic_entry(c.kind), c.logic) << c.kind;
    EXPECT_EQ(item_draw_slot(c.kind), c.draw) << c.kind;
  }
}

TEST_F(ItemTables, DrawCallbacks) {
  GObj_RenderFunc common = *item_draw_slot(0);
  ASSERT_NE(common, nullptr);
  int defaults = 0;
  for (ItemKind k = 0; k < game_item_kinds; ++k) {
    ASSERT_NE(*item_draw_slot(k), nullptr) << k;
    defaults += *item_draw_slot(k) == common;
  }
  EXPECT_EQ(defaults, 227);
  // Kinds drawing with their module's routine, one routine per group.
  const std::vector<std::vector<ItemKind>> groups = {{11}, {56, 57}, {60, 61}, {64, 65, 140, 141}, {159}};
  std::vector<GObj_RenderFunc> seen{common};
  for (const auto& g : groups) {
    GObj_RenderFunc own = *item_draw_slot(g.front());
    for (GObj_RenderFunc other : seen) EXPECT_NE(own, other) << g.front();
    for (ItemKind k : g) EXPECT_EQ(*item_draw_slot(k), own) << k;
    seen.push_back(own);
  }
}

TEST_F(ItemTables, UnbuiltDrawFollowsTheMissingRule) {
  GObj_RenderFunc draw = *item_draw_slot(236);
  {
    quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
    quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
    draw(nullptr, 0);  // tolerated during the render pass
  }
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, false);
  EXPECT_DEATH(draw(nullptr, 0), "itDraw_DrawItem is not ported");
}

TEST_F(ItemTables, EmptyEntriesStayNull) {
  for (int k : empty_entries) {
    const ItemLogicTable& e = *item_logic_entry(k);
    for (std::size_t f = 0; f < logic_fields; ++f) EXPECT_EQ(fields_of(e)[f], nullptr) << k << " field " << f;
    EXPECT_EQ(*item_draw_slot(k), *item_draw_slot(0)) << k;
  }
}

TEST_F(ItemTables, GemmowHammerHasOneZeroRow) {
  const ItemLogicTable& e = *item_logic_entry(51);
  ASSERT_EQ(e.states, itGemmowHammer_States);
  EXPECT_EQ(e.states[0].anim_id, 0);
  EXPECT_EQ(e.states[0].animated, nullptr);
  EXPECT_EQ(e.states[0].physics_updated, nullptr);
  EXPECT_EQ(e.states[0].collided, nullptr);
}

TEST_F(ItemTables, AlwaysTruePredicates) {
  using F = TKV_GObjPredicate ItemLogicTable::*;
  struct Case {
    ItemKind kind;
    std::vector<F> fields;
  };
  const std::vector<Case> cases = {
      {37,
       {&ItemLogicTable::dmg_dealt, &ItemLogicTable::clanked, &ItemLogicTable::absorbed, &ItemLogicTable::hit_shield}},
      {109,
       {&ItemLogicTable::clanked, &ItemLogicTable::absorbed, &ItemLogicTable::shield_bounced,
        &ItemLogicTable::hit_shield}},
      {195, {&ItemLogicTable::absorbed, &ItemLogicTable::hit_shield}},
      {196, {&ItemLogicTable::absorbed, &ItemLogicTable::hit_shield}},
      {197, {&ItemLogicTable::absorbed, &ItemLogicTable::hit_shield}},
      {198, {&ItemLogicTable::absorbed, &ItemLogicTable::hit_shield}},
  };
  std::size_t listed = 0;
  for (const Case& c : cases) {
    for (F f : c.fields) {
      TKV_GObjPredicate p = item_logic_entry(c.kind)->*f;
      ASSERT_EQ(p, &item_always_true) << c.kind;
      EXPECT_EQ(p(nullptr), 1);
      ++listed;
    }
  }
  int holders = 0;
  for (ItemKind k = 0; k < game_item_kinds; ++k) {
    for (std::size_t f = 0; f < logic_fields; ++f) {
      holders += fields_of(*item_logic_entry(k))[f] == reinterpret_cast<void*>(&item_always_true);
    }
  }
  EXPECT_EQ(listed, 16u);
  EXPECT_EQ(holders, 16);
}

TEST_F(ItemTables, BoomerangDropsWithTheSharedEmptyEvent) {
  constexpr TKV_GObjEvent shared_empty = &quorl_link_abi::Callback<TKV_GObjEvent>::empty;
  int holders = 0;
  for (ItemKind k = 0; k < game_item_kinds; ++k) holders += item_logic_entry(k)->dropped == shared_empty;
  EXPECT_EQ(holders, 2);
  EXPECT_EQ(item_logic_entry(60)->dropped, shared_empty);
  EXPECT_EQ(item_logic_entry(61)->dropped, shared_empty);
}

TEST_F(ItemTables, NamedCallbacks) {
  TKV_GObjEvent destroyed = item_logic_entry(43)->destroyed;
  ASSERT_NE(destroyed, nullptr);
  int holders = 0;
  for (ItemKind k = 0; k < game_item_kinds; ++k) holders += item_logic_entry(k)->destroyed == destroyed;
  EXPECT_EQ(holders, 8);
  for (ItemKind k : {45, 208, 209, 210, 211, 212, 217}) EXPECT_EQ(item_logic_entry(k)->destroyed, destroyed) << k;
  EXPECT_NE(item_logic_entry(7)->spawned, nullptr);
  EXPECT_NE(item_logic_entry(1)->dmg_dealt, nullptr);
  EXPECT_NE(item_logic_entry(1)->dmg_dealt, item_logic_entry(14)->dmg_dealt);
  // Not built yet: tolerated only during the render pass, answering false.
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  {
    quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
    EXPECT_EQ(item_logic_entry(1)->dmg_dealt(nullptr), 0);
  }
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, false);
  EXPECT_DEATH(destroyed(nullptr), "it_2725_Logic9_Destroyed is not ported");
}

TEST_F(ItemTables, LinkedEvtUnk) {
  // The kinds whose field holds a linked entry (the link layer's tests check
  // which name each one asks for).
  for (ItemKind k : {7, 49, 131, 106, 133, 113, 159, 124}) {
    EXPECT_EQ(reinterpret_cast<void*>(item_logic_entry(k)->evt_unk), reinterpret_cast<void*>(&linked_entry)) << k;
  }
  int linked = 0;
  for (ItemKind k = 0; k < game_item_kinds; ++k) linked += item_logic_entry(k)->evt_unk != nullptr;
  EXPECT_EQ(linked, 23);
}

TEST_F(ItemTables, ALinkedNameWithoutAnEntryStopsTheBoot) {
  try {
    install_item_tables([](std::string_view) -> LinkedEntry { return nullptr; });
    ADD_FAILURE() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_STREQ(p.what(), "item tables: itPobbinet_Logic7_EvtUnk is not in the link name table");
  }
  install_item_tables(&find_linked);
}

TEST_F(ItemTables, NeverMoreThanTheFullTables) {
  int per_range[logic_fields][4] = {};
  for (std::size_t r = 0; r < 4; ++r) {
    const ItemKindRange& range = item_kind_ranges()[r];
    for (std::size_t i = 0; i < range.count; ++i) {
      const ItemKind k = range.first + static_cast<ItemKind>(i);
      int callbacks = 0;
      for (std::size_t f = 0; f < logic_fields; ++f) {
        bool set = fields_of(range.logic[i])[f] != nullptr;
        per_range[f][r] += set;
        callbacks += set && f > 0;
      }
      EXPECT_LE(callbacks, callbacks_per_kind[static_cast<std::size_t>(k)]) << k;
    }
  }
  for (std::size_t f = 0; f < logic_fields; ++f) {
    for (std::size_t r = 0; r < 4; ++r) EXPECT_LE(per_range[f][r], fields_per_range[f][r]) << f << " " << r;
  }
}

TEST_F(ItemTables, SecondInstallationChangesNothing) {
  auto snapshot = [] {
    std::vector<unsigned char> bytes;
    for (const ItemKindRange& r : item_kind_ranges()) {
      auto* logic = reinterpret_cast<const unsigned char*>(r.logic);
      auto* draw = reinterpret_cast<const unsigned char*>(r.draw);
      bytes.insert(bytes.end(), logic, logic + r.count * sizeof(ItemLogicTable));
      bytes.insert(bytes.end(), draw, draw + r.count * sizeof(GObj_RenderFunc));
    }
    return bytes;
  };
  auto before = snapshot();
  install_item_tables(&find_linked);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
