#include "quorl_runtime/src/tu/lbwind.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The list as the per-scene set-up leaves it: every entry free, in order.
struct WindList {
  WindList() {
    lbWind_Sources = {};
    for (std::uint32_t i = 0; i + 1 < LBWIND_SOURCES; ++i) {
      lbWind_Sources.entries[i].next = &lbWind_Sources.entries[i + 1];
    }
    lbWind_Sources.free = &lbWind_Sources.entries[0];
  }
  ~WindList() { lbWind_Sources = {}; }

  static lbWind_Source* entry(int i) { return &lbWind_Sources.entries[i]; }
  static std::vector<lbWind_Source*> used() {
    std::vector<lbWind_Source*> out;
    for (lbWind_Source* e = lbWind_Sources.used; e != nullptr; e = e->next) out.push_back(e);
    return out;
  }
  static std::vector<lbWind_Source*> free_entries() {
    std::vector<lbWind_Source*> out;
    for (lbWind_Source* e = lbWind_Sources.free; e != nullptr; e = e->next) out.push_back(e);
    return out;
  }
  // Fills every entry with point sources, then gives them their ages
  // (entries[i] gets ages[i]).
  static void fill_with_ages(const std::vector<std::uint8_t>& ages) {
    const Vec3 at{};
    for (std::uint32_t i = 0; i < LBWIND_SOURCES; ++i) lbWind_AddPointSource(&at, -1, 1.0f, 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < LBWIND_SOURCES; ++i) entry(static_cast<int>(i))->age = ages[i];
  }
};

TEST(lbWind_AddPointSource, TakesTheFirstFreeEntryToTheFrontOfTheUsedList) {
  WindList list;
  const Vec3 at{1, 2, 3};
  lbWind_Source* a = lbWind_AddPointSource(&at, 120, 1.0f, 0.02f, 1.0471976f);
  EXPECT_EQ(a, WindList::entry(0));
  EXPECT_EQ(a->kind, LBWIND_KIND_POINT);
  EXPECT_EQ(a->age, 100);
  EXPECT_EQ(a->vector.x, 1.0f);
  EXPECT_EQ(a->vector.y, 2.0f);
  EXPECT_EQ(a->vector.z, 3.0f);
  EXPECT_EQ(a->left, -10000.0f);
  EXPECT_EQ(a->top, 10000.0f);
  EXPECT_EQ(a->right, 10000.0f);
  EXPECT_EQ(a->bottom, -10000.0f);
  EXPECT_EQ(a->strength, 1.0f);
  EXPECT_EQ(a->extra, 0.02f);
  EXPECT_EQ(a->lifetime, 120u);
  EXPECT_EQ(a->frequency, 1.0471976f);
  EXPECT_EQ(a->timer, 0u);
  a->timer = 9;

  lbWind_Source* b = lbWind_AddPointSource(&at, -1, 80.0f, 1.0f, 0.003f);
  EXPECT_EQ(b, WindList::entry(1));
  EXPECT_EQ(b->lifetime, 0xFFFFFFFFu);
  EXPECT_EQ(WindList::used(), (std::vector<lbWind_Source*>{b, a}));
  EXPECT_EQ(WindList::free_entries().size(), LBWIND_SOURCES - 2);
  EXPECT_EQ(a->timer, 9u);
}

TEST(lbWind_AddPointSource, WithEveryEntryUsedOnlyAnOldEntryIsReplaced) {
  WindList list;
  // The used list runs from entries[7] (newest) to entries[0].
  WindList::fill_with_ages({10, 99, 40, 99, 0, 5, 20, 30});
  const Vec3 at{4, 5, 6};
  // Ages of at most 99: nothing changes, the oldest nearest the front comes back.
  lbWind_Source* got = lbWind_AddPointSource(&at, 7, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(got, WindList::entry(3));
  EXPECT_EQ(got->age, 99);
  EXPECT_EQ(got->vector.x, 0.0f);
  EXPECT_EQ(got->strength, 1.0f);

  // An entry past 99 is refilled where it stands.
  WindList::entry(2)->age = 150;
  WindList::entry(6)->age = 150;
  got = lbWind_AddPointSource(&at, 7, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(got, WindList::entry(6));  // nearer the front than entries[2]
  EXPECT_EQ(got->age, 100);
  EXPECT_EQ(got->vector.x, 4.0f);
  EXPECT_EQ(got->strength, 2.0f);
  EXPECT_EQ(got->lifetime, 7u);
  EXPECT_EQ(WindList::used().front(), WindList::entry(7));
  EXPECT_EQ(WindList::used().size(), LBWIND_SOURCES);
}

TEST(lbWind_AddBoxSource, AlwaysPlacesTheSourceReplacingTheOldest) {
  WindList list;
  const Vec3 push{1, 0, 0};
  lbWind_Source* box = lbWind_AddBoxSource(&push, -1, 0.5f, 0.1f, 0.2f, -50.0f, 40.0f, 50.0f, -40.0f);
  EXPECT_EQ(box, WindList::entry(0));
  EXPECT_EQ(box->kind, LBWIND_KIND_BOX);
  EXPECT_EQ(box->age, 0);
  EXPECT_EQ(box->left, -50.0f);
  EXPECT_EQ(box->top, 40.0f);
  EXPECT_EQ(box->right, 50.0f);
  EXPECT_EQ(box->bottom, -40.0f);
  EXPECT_EQ(box->strength, 0.5f);
  EXPECT_EQ(box->extra, 0.1f);
  EXPECT_EQ(box->frequency, 0.2f);
  EXPECT_EQ(box->timer, 0u);

  WindList::fill_with_ages({3, 3, 1, 0, 2, 3, 0, 1});
  lbWind_Source* got = lbWind_AddBoxSource(&push, 30, 9.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f, -1.0f);
  EXPECT_EQ(got, WindList::entry(5));  // age 3, nearest the front
  EXPECT_EQ(got->kind, LBWIND_KIND_BOX);
  EXPECT_EQ(got->age, 0);
  EXPECT_EQ(got->strength, 9.0f);
  EXPECT_EQ(got->lifetime, 30u);
}

TEST(lbWind_AddSource, NoEntriesAtAllGiveNone) {
  lbWind_Sources = {};
  const Vec3 at{};
  EXPECT_EQ(lbWind_AddPointSource(&at, 1, 1.0f, 1.0f, 1.0f), nullptr);
  EXPECT_EQ(lbWind_AddBoxSource(&at, 1, 1.0f, 1.0f, 1.0f, 0, 0, 0, 0), nullptr);
}

}  // namespace
