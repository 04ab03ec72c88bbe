#include "quorl_runtime/src/tu/lblanguage.hpp"

#include <cstring>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"

namespace {

// The longest stem the game's check lets through.
constexpr std::size_t max_stem = 29;

}  // namespace

bool lbLang_SavedIsUS() {
  if (lbLang_IsSavedLanguageUS.installed()) return lbLang_IsSavedLanguageUS() != 0;
  return gmMainLib_GetGamePrefs()[22] == 1;
}

bool lbLang_SettingIsUS() {
  if (lbLang_IsSettingUS.installed()) return lbLang_IsSettingUS() != 0;
  return gmMainLib_804D3EE0()[0] == 1;
}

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
    std::memcpy(out + k, lbLang_SavedIsUS() ? ".usd" : ".dat", 5);
  } else if (k + 1 == len) {
    std::memcpy(out + len, lbLang_SettingIsUS() ? "usd" : "dat", 4);
  }
  return out;
}
