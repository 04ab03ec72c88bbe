// The link groups' walk, later re-pointing of slots, and the build report.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quorl_link/src/build_report.hpp"
#include "quorl_link/src/link_groups.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::link::Slot;
using namespace quorl_link;

std::int32_t one() { return 1; }
std::int32_t two() { return 2; }
std::int32_t body() { return 7; }

constinit Slot<std::int32_t()> slot_a{"lb_A"};
constinit Slot<std::int32_t()> slot_b{"lb_B"};
constinit Slot<std::int32_t()> slot_c{"lb_C", nullptr, &body};

// Rows that record their turn, to see the walk's order.
std::vector<int>& order() {
  static std::vector<int> v;
  return v;
}
template <int N>
void note() {
  order().push_back(N);
}

TEST(LinkGroups, GroupsRunFromG6ToG1EachInRowOrder) {
  static constexpr LinkRow g1[] = {{nullptr, &note<10>}, {nullptr, &note<11>}};
  static constexpr LinkRow g3[] = {{nullptr, &note<30>}};
  static constexpr LinkRow g6[] = {{nullptr, &note<60>}, {nullptr, &note<61>}, {nullptr, &note<62>}};
  LinkGroups groups{};
  groups[0] = g1;
  groups[2] = g3;
  groups[5] = g6;
  order().clear();
  run_link_groups(groups);
  EXPECT_EQ(order(), (std::vector<int>{60, 61, 62, 30, 10, 11}));
}

TEST(LinkGroups, RowsWriteSlotsAndALaterWriteWins) {
  static constexpr LinkRow g6[] = {link_row<slot_a, &one>, link_row<slot_b, &one>};
  static constexpr LinkRow g1[] = {link_row<slot_a, &two>};
  LinkGroups groups{};
  groups[5] = g6;
  groups[0] = g1;
  slot_a.fn = slot_b.fn = nullptr;
  run_link_groups(groups);
  EXPECT_EQ(slot_a(), 2);
  EXPECT_EQ(slot_b(), 1);
  // The build check finds the slot linked twice.
  EXPECT_EQ(slots_linked_twice(groups), (std::vector<const void*>{&slot_a}));
  groups[0] = {};
  EXPECT_TRUE(slots_linked_twice(groups).empty());
}

TEST(LinkGroups, FillRowsWriteOnlyEmptySlots) {
  static constexpr LinkRow later[] = {fill_row<slot_a, &two>, fill_row<slot_b, &two>};
  slot_a.fn = &one;
  slot_b.fn = nullptr;
  apply(later);
  EXPECT_EQ(slot_a(), 1);
  EXPECT_EQ(slot_b(), 2);
}

TEST(LinkGroups, RepointingAfterBoot) {
  slot_c.fn = &one;
  repoint(slot_c, &two);
  EXPECT_EQ(slot_c(), 2);
  EXPECT_FALSE(fill_if_empty(slot_c, &one));
  EXPECT_EQ(slot_c(), 2);
  clear(slot_c);
  EXPECT_EQ(slot_c(), 7);  // the call site takes its fallback again
  EXPECT_TRUE(fill_if_empty(slot_c, &one));
  EXPECT_EQ(slot_c(), 1);
  slot_c.fn = nullptr;
}

int manual_runs;
TEST(LinkGroups, LinkRootRunsTheManualLinksAfterTheGroups) {
  manual_runs = 0;
  install_link_groups([] { ++manual_runs; });
  EXPECT_EQ(manual_runs, 1);
  EXPECT_TRUE(slots_linked_twice(game_link_groups()).empty());
}

}  // namespace

// Declared game functions without a body, imported by a unit.
std::int32_t Report_NotBuiltA();
std::int32_t Report_NotBuiltB(std::int32_t);

namespace report_unit {
QUORL_IMPORT_MISSING(Report_NotBuiltA);
QUORL_IMPORT_MISSING(Report_NotBuiltB, quorl::link::installed_by_link());
}  // namespace report_unit

namespace {

std::int32_t fake_b(std::int32_t v) { return v; }

std::string report_text() {
  return quorl::test::capture_stderr([] { print_build_report(stderr); });
}

// This unit's entries of the list (the game libraries linked into the test
// binary have their own).
std::vector<UnbuiltFunction> report_entries() {
  std::vector<UnbuiltFunction> mine;
  for (const UnbuiltFunction& f : unbuilt_functions()) {
    if (f.name.starts_with("Report_")) mine.push_back(f);
  }
  return mine;
}

TEST(BuildReport, ListsImportsWhoseSlotIsStillEmpty) {
  report_unit::Report_NotBuiltB.fn = nullptr;
  auto list = report_entries();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Report_NotBuiltA");
  EXPECT_EQ(list[0].text, "TODO: Report_NotBuiltA is not ported");
  EXPECT_EQ(list[1].text, "not yet implemented: Report_NotBuiltB: installed by quorl_link");
  ASSERT_EQ(list[1].files.size(), 1u);
  EXPECT_NE(list[1].files[0].find("link_groups_test.cpp"), std::string::npos);
  const std::string text = report_text();
  EXPECT_NE(text.find("not built: Report_NotBuiltA (1 imports): TODO: Report_NotBuiltA is not ported\n"
                      "not built: Report_NotBuiltB (1 imports): not yet implemented: Report_NotBuiltB: installed by "
                      "quorl_link\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(fmt::format("{} game functions are not built yet\n", unbuilt_functions().size())),
            std::string::npos)
      << text;
  // Once linked, a function is no longer reported.
  report_unit::Report_NotBuiltB.fn = &fake_b;
  list = report_entries();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Report_NotBuiltA");
  report_unit::Report_NotBuiltB.fn = nullptr;
}

}  // namespace
