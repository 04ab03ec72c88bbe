// Menu functions the oracle may answer first: the records screen's distance
// display, the roster's unlock query and the translation getters.
#include "quorl_modes/src/tu/mndiagram.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_types/gen/records_save.hpp"

namespace {

using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

struct Language : Forwarders {
  static inline quorl_types::gen::GamePrefs prefs{};
  Language() {
    prefs = {};
    gmMainLib_GetGamePrefs.fn = [] { return &prefs; };
  }
  ~Language() override { gmMainLib_GetGamePrefs.fn = nullptr; }
  static void english(bool on) { prefs.saved_language = on ? 1 : 0; }
};

struct DistanceCase {
  std::uint32_t cm;
  bool us;
  std::uint32_t shown;
  std::uint32_t overflow;
};

TEST_F(Language, DistancesInTheSavedLanguagesUnits) {
  const DistanceCase cases[] = {
      {250000, false, 2, 1},   {250000, true, 1, 1},          {99999, false, 999, 0}, {100, true, 3, 0},
      {100000, false, 1, 1},   {100000, true, 3280, 0},       {160934, false, 1, 1},  {160934, true, 1, 1},
      {160933, true, 5280, 0}, {0x80000000u, true, 13343, 1},
  };
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.cm) + (c.us ? " us" : ""));
    english(c.us);
    EXPECT_EQ(mndiagram::mnDiagram_ConvertDistanceForDisplay(c.cm), c.shown);
    EXPECT_EQ(mndiagram::mnDiagram_IsDistanceOverflow(c.cm), c.overflow);
  }
}

TEST_F(Forwarders, RosterIndexToKindToUnlock) {
  static std::vector<std::int32_t> asked;
  asked.clear();
  mndiagram::native::gm_IsCKindUnlocked.fn = [](std::int32_t kind) {
    asked.push_back(kind);
    return kind != 20;
  };
  EXPECT_EQ(mndiagram::mn_IsFighterUnlocked(19), 0u);
  EXPECT_EQ(mndiagram::mn_IsFighterUnlocked(25), 1u);
  EXPECT_EQ(mndiagram::mn_IsFighterUnlocked(0x11B), 1u);  // the low byte: 27
  EXPECT_EQ(asked, (std::vector<std::int32_t>{20, 0, 0}));
}

TEST_F(Forwarders, RosterIndexPastTheTableStops) {
  mndiagram::native::gm_IsCKindUnlocked.fn = [](std::int32_t) { return true; };
  EXPECT_EQ(stop_text([] { mndiagram::mn_IsFighterUnlocked(28); }),
            "index out of bounds: the len is 28 but the index is 28");
  // The slot's answer is taken as it comes.
  mndiagram::native::gm_IsCKindUnlocked_override.fn = [](std::int32_t) { return std::uint32_t{0x100}; };
  EXPECT_EQ(mndiagram::mn_IsFighterUnlocked(3), 0x100u);
  mndiagram::native::gm_IsCKindUnlocked_override.fn = nullptr;
  // An answering oracle consults nothing else.
  mndiagram::native::gm_IsCKindUnlocked.fn = nullptr;
  quorl_link_abi::oracle::install({});
  mndiagram::mn_IsFighterUnlocked(28);
  EXPECT_EQ(quorl_link_abi::oracle::remove()->call_count, 1u);
}

TEST_F(Forwarders, TranslationGetters) {
  TKV_JObj j{};
  j.translate = {1, 2, 3};
  EXPECT_EQ(mndiagram::TKV_JObjGetTranslationX(&j), 1.0f);
  EXPECT_EQ(mndiagram::TKV_JObjGetTranslationY(&j), 2.0f);
  EXPECT_EQ(mndiagram::TKV_JObjGetTranslationZ(&j), 3.0f);
  EXPECT_EQ(stop_text([] { mndiagram::TKV_JObjGetTranslationX(nullptr); }), "TODO: __assert is not ported");
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  mndiagram::TKV_JObjGetTranslationY(nullptr);
  mndiagram::TKV_JObjGetTranslationZ(nullptr);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].words[1], 588u);
  EXPECT_EQ(calls()[1].words[1], 594u);
}

}  // namespace
