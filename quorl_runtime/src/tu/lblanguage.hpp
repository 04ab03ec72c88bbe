#pragma once
// File names by language: a plain name gets ".usd" when the saved language
// is English and ".dat" otherwise; a name ending in "." follows the current
// setting instead.
#include <cstdint>

bool lbLang_SavedIsUS();
bool lbLang_SettingIsUS();

// The language-variant name, in the file unit's name buffer (overwritten by
// the next call).
const char* lbFileGetFullName(const char* name);
