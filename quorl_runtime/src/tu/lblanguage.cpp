#include "quorl_runtime/src/tu/lblanguage.hpp"

#include <cstring>
#include <string>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_types/gen/records_save.hpp"

namespace {

// The longest stem the game's check lets through.
constexpr std::size_t max_stem = 29;

bool valid(std::uint32_t language) { return language == LANG_JP || language == LANG_US; }

// The address an accessor of the main library answers. There is no value to
// go on with when it is missing: the lenient switches only log the text
// before the stop.
template <class Slot>
auto address_from(const Slot& slot) {
  if (!slot.installed()) {
    std::string text = quorl::link::missing_text({}, slot.name);
    if (quorl::link::lenient()) quorl::link::log_stub_once(text);
    quorl::link::stop(std::move(text));
  }
  return slot.fn();
}

std::uint8_t* setting() { return address_from(gmMainLib_804D3EE0); }
std::uint8_t* saved() { return &address_from(gmMainLib_GetGamePrefs)->saved_language; }

}  // namespace

std::uint8_t lbLang_GetLanguageSetting() { return *setting(); }

std::uint32_t lbLang_SetLanguageSetting(std::uint32_t language) {
  if (valid(language)) *setting() = static_cast<std::uint8_t>(language);
  return language;
}

bool lbLang_IsSettingJP() { return *setting() == LANG_JP; }
bool lbLang_IsSettingUS() { return *setting() == LANG_US; }

std::uint8_t lbLang_GetSavedLanguage() { return *saved(); }

void lbLang_SetSavedLanguage(std::uint32_t language) {
  if (valid(language)) *saved() = static_cast<std::uint8_t>(language);
}

bool lbLang_IsSavedLanguageJP() { return *saved() == LANG_JP; }
bool lbLang_IsSavedLanguageUS() { return *saved() == LANG_US; }

const char* lbFileGetFullName(const char* name) {
  char* out = lbFile.name;
  std::size_t len = std::strlen(name);
  std::size_t k = 0;
  while (k < len && name[k] != '.') ++k;
  // A whole name (with an extension) that overflows the buffer is refused
  // like a long stem, so nothing is written past the buffer.
  if (k > max_stem || len >= sizeof lbFile.name) {
    OSReport("Error : file name too long %s.", name);
    OSPanic("lb/lbfile.c", 67, "NULL");
  }
  std::memcpy(out, name, len + 1);
  if (k == len) {
    std::memcpy(out + k, lbLang_IsSavedLanguageUS() ? ".usd" : ".dat", 5);
  } else if (k + 1 == len) {
    std::memcpy(out + len, lbLang_IsSettingUS() ? "usd" : "dat", 4);
  }
  return out;
}
