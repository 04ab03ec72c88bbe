#include "quorl_runtime/src/tu/lblanguage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/switches.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_types/gen/records_save.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;

// The main library's two records, and how often each was asked for.
struct Records {
  static inline quorl_types::gen::GamePrefs prefs{};
  static inline std::uint8_t setting = 0;
  static inline int prefs_asked = 0;
  static inline int setting_asked = 0;

  Records() {
    prefs = {};
    setting = 0;
    prefs_asked = 0;
    setting_asked = 0;
    gmMainLib_GetGamePrefs.fn = [] {
      ++prefs_asked;
      return &prefs;
    };
    gmMainLib_804D3EE0.fn = [] {
      ++setting_asked;
      return &setting;
    };
  }
  ~Records() {
    gmMainLib_GetGamePrefs.fn = nullptr;
    gmMainLib_804D3EE0.fn = nullptr;
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
};

TEST(lbLang, ReadsEachValueAndItsTwoTests) {
  Records r;
  struct Case {
    std::uint8_t value;
    bool jp;
    bool us;
  };
  for (Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}, Case{0xFF, false, false}}) {
    Records::setting = c.value;
    Records::prefs.saved_language = c.value;
    EXPECT_EQ(lbLang_GetLanguageSetting(), c.value);
    EXPECT_EQ(lbLang_IsSettingJP(), c.jp) << int(c.value);
    EXPECT_EQ(lbLang_IsSettingUS(), c.us) << int(c.value);
    EXPECT_EQ(lbLang_GetSavedLanguage(), c.value);
    EXPECT_EQ(lbLang_IsSavedLanguageJP(), c.jp) << int(c.value);
    EXPECT_EQ(lbLang_IsSavedLanguageUS(), c.us) << int(c.value);
  }
  // Nothing is cached: every call asks for the address.
  EXPECT_EQ(Records::setting_asked, 12);
  EXPECT_EQ(Records::prefs_asked, 12);
}

TEST(lbLang, SettersStoreOnlyTheTwoLanguages) {
  Records r;
  struct Case {
    std::uint32_t language;
    bool stored;
  };
  for (Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{5, false}, Case{0x100, false}, Case{0x101, false},
                 Case{0xFFFFFFFF, false}}) {
    for (std::uint8_t before : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{7}}) {
      Records::setting = before;
      Records::prefs.saved_language = before;
      Records::setting_asked = 0;
      Records::prefs_asked = 0;
      EXPECT_EQ(lbLang_SetLanguageSetting(c.language), c.language);
      lbLang_SetSavedLanguage(c.language);
      const std::uint8_t want = c.stored ? static_cast<std::uint8_t>(c.language) : before;
      EXPECT_EQ(Records::setting, want) << c.language;
      EXPECT_EQ(Records::prefs.saved_language, want) << c.language;
      // An invalid value needs no accessor at all.
      EXPECT_EQ(Records::setting_asked, c.stored ? 1 : 0) << c.language;
      EXPECT_EQ(Records::prefs_asked, c.stored ? 1 : 0) << c.language;
    }
  }
}

TEST(lbLang, TheTwoValuesAreIndependent) {
  Records r;
  Records::prefs.deflicker = 0x5A;
  Records::prefs.stage_mask = 0x12345678;
  lbLang_SetLanguageSetting(1);
  EXPECT_EQ(Records::prefs.saved_language, 0);
  EXPECT_TRUE(lbLang_IsSavedLanguageJP());
  lbLang_SetSavedLanguage(1);
  lbLang_SetLanguageSetting(0);
  EXPECT_EQ(Records::prefs.saved_language, 1);
  EXPECT_TRUE(lbLang_IsSettingJP());
  EXPECT_TRUE(lbLang_IsSavedLanguageUS());
  // Only the language byte of the preferences changes.
  EXPECT_EQ(Records::prefs.deflicker, 0x5A);
  EXPECT_EQ(Records::prefs.stage_mask, 0x12345678u);
}

TEST(lbLang, FollowsTheAddressEachCallGives) {
  Records r;
  static std::uint8_t cells[2] = {0, 1};
  static int call = 0;
  call = 0;
  gmMainLib_804D3EE0.fn = [] { return &cells[call++ % 2]; };
  EXPECT_TRUE(lbLang_IsSettingJP());
  EXPECT_TRUE(lbLang_IsSettingUS());
  EXPECT_EQ(lbLang_GetLanguageSetting(), 0);
}

TEST(lbLang, AMissingAccessorStopsAlsoUnderTheLenientSwitches) {
  Records r;
  gmMainLib_804D3EE0.fn = nullptr;
  gmMainLib_GetGamePrefs.fn = nullptr;
  const std::string setting_text = "TODO: gmMainLib_804D3EE0 is not ported";
  const std::string prefs_text = "TODO: gmMainLib_GetGamePrefs is not ported";
  EXPECT_EQ(panic_text([] { lbLang_GetLanguageSetting(); }), setting_text);
  EXPECT_EQ(panic_text([] { lbLang_SetLanguageSetting(1); }), setting_text);
  EXPECT_EQ(panic_text([] { lbLang_IsSettingUS(); }), setting_text);
  EXPECT_EQ(panic_text([] { lbLang_GetSavedLanguage(); }), prefs_text);
  EXPECT_EQ(panic_text([] { lbLang_SetSavedLanguage(0); }), prefs_text);
  EXPECT_EQ(panic_text([] { lbLang_IsSavedLanguageJP(); }), prefs_text);
  // Invalid values ask for nothing, so nothing stops.
  EXPECT_EQ(lbLang_SetLanguageSetting(9), 9u);
  lbLang_SetSavedLanguage(9);

  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  std::string stopped;
  const std::string err =
      quorl::test::capture_stderr([&] { stopped = panic_text([] { lbLang_IsSavedLanguageUS(); }); });
  EXPECT_EQ(stopped, prefs_text);
  if (quorl::switches::log_stubs()) {
    EXPECT_NE(err.find(prefs_text), std::string::npos) << err;
  }
  EXPECT_EQ(panic_text([] { lbLang_IsSettingJP(); }), setting_text);
}

}  // namespace
