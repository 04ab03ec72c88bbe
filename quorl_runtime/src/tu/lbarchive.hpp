#pragma once
// Archives by file name: the whole file into a block of game heap 0, parsed
// and relocated in place, every extern reference cleared, and lists of
// (out-pointer, symbol name) word pairs filled from the public symbols.
// A list ends at its first null out-pointer or when its length is used up.
#include <cstdint>

#include "quorl_runtime/src/imports.hpp"

TKV_Archive* lbArchive_LoadArchive(const char* name);
void lbArchive_InitializeDAT(TKV_Archive* archive, void* image, std::uint32_t size);
// A missing symbol stops.
TKV_Archive* lbArchive_LoadSymbols(const char* name, const std::uintptr_t* list, std::int32_t length);
// A missing symbol is reported and its out-pointer stays null.
TKV_Archive* lbArchive_80016DBC(const char* name, const std::uintptr_t* list, std::int32_t length);
void lbArchive_LoadSections(TKV_Archive* archive, const std::uintptr_t* list, std::int32_t length);
// The preload-aware loads answer true when the archive came from the preload
// cache (the caller must not free it then).
bool lbArchive_80016F80(TKV_Archive** out, const char* name);
bool lbArchive_80017040(TKV_Archive** out, const char* name, const std::uintptr_t* list, std::int32_t length);
bool lbArchive_800171CC(TKV_Archive** out, const char* name, const std::uintptr_t* list, std::int32_t length);
void lbArchive_80016EFC(TKV_Archive* archive);
