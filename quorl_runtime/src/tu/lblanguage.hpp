#pragma once
// The two language values: the current setting the running game uses, and
// the saved language of the game preferences that goes to the memory card.
// Both live in the game's persistent data; this unit is the one place that
// reads and writes them, asking for their addresses afresh on every call.
// File names by language: a plain name gets ".usd" when the saved language
// is English and ".dat" otherwise; a name ending in "." follows the current
// setting instead.
#include <cstdint>

// The languages; the setters ignore any other value.
inline constexpr std::uint32_t LANG_JP = 0;
inline constexpr std::uint32_t LANG_US = 1;

std::uint8_t lbLang_GetLanguageSetting();
// Answers the argument, stored or not.
std::uint32_t lbLang_SetLanguageSetting(std::uint32_t language);
bool lbLang_IsSettingJP();
bool lbLang_IsSettingUS();

std::uint8_t lbLang_GetSavedLanguage();
void lbLang_SetSavedLanguage(std::uint32_t language);
bool lbLang_IsSavedLanguageJP();
bool lbLang_IsSavedLanguageUS();

// The language-variant name, in the file unit's name buffer (overwritten by
// the next call).
const char* lbFileGetFullName(const char* name);
