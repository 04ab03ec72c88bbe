#pragma once
// What the file and archive units ask of the engine: the disc's path lookup
// and file table, device reads into memory, the wait step, the preload cache,
// the language queries and the archive parser with its symbol operations.
// The engine fills these at boot; an empty slot is a function not ported yet.
#include <cstdint>

#include "quorl_runtime/src/call_slots.hpp"
#include "quorl_runtime/src/os_slots.hpp"

// What DVDFastOpen tells of a file.
struct DVDFileInfo {
  std::int32_t entry;
  std::uint32_t length;
};

// The console's archive header, in native byte order once parsed.
struct TKV_ArchiveHeader {
  std::uint32_t file_size;
  std::uint32_t data_size;
  std::uint32_t nb_reloc;
  std::uint32_t nb_public;
  std::uint32_t nb_extern;
  std::uint8_t version[4];
  std::uint32_t pad[2];
};

struct TKV_ArchiveRelocationInfo {
  std::uint32_t offset;
};

struct TKV_ArchivePublicInfo {
  std::uint32_t offset;
  std::uint32_t symbol;
};

struct TKV_ArchiveExternInfo {
  std::uint32_t offset;
  std::uint32_t symbol;
};

inline constexpr std::uint32_t TKV_ARCHIVE_DONT_FREE = 1;

// The game's in-memory archive: pointers into the loaded file.
struct TKV_Archive {
  TKV_ArchiveHeader header;
  std::uint8_t* data;
  TKV_ArchiveRelocationInfo* reloc_info;
  TKV_ArchivePublicInfo* public_info;
  TKV_ArchiveExternInfo* extern_info;
  char* symbols;
  TKV_Archive* next;
  const char* name;
  std::uint32_t flags;
  void* top_ptr;
};

using quorl_runtime::CallSlot;

// Entry number of a path, -1 when absent.
extern constinit CallSlot<std::int32_t(const char*)> DVDConvertPathToEntrynum;
// Non-zero, with the length filled in, when the entry is a file.
extern constinit CallSlot<std::int32_t(std::int32_t, DVDFileInfo*)> DVDFastOpen;
extern constinit CallSlot<std::int32_t(DVDFileInfo*)> DVDClose;
// The device request with a whole destination address (game memory lies
// above what the console's 32-bit form can carry): (entry, source,
// destination, size, type, priority, completion, argument) -> request id.
extern constinit CallSlot<std::uint32_t(std::int32_t, std::uint32_t, std::uintptr_t, std::uint32_t, std::uint16_t,
                                        std::int32_t, TKV_DevComCallback, std::uint32_t)>
    TKV_DevComRequestAt;
// One step of a wait loop.
extern constinit CallSlot<void()> lb_800195D0;
// The preload cache's entry for a file name, or null.
extern constinit CallSlot<void*(const char*)> lbDvd_8001819C;

// Language: non-zero when the saved language, or the current setting, is 1.
extern constinit CallSlot<std::int32_t()> lbLang_IsSavedLanguageUS;
extern constinit CallSlot<std::int32_t()> lbLang_IsSettingUS;
// The preferences record and the language-setting record, read when the two
// queries above are not installed.
extern constinit CallSlot<std::uint8_t*()> gmMainLib_GetGamePrefs;
extern constinit CallSlot<std::uint8_t*()> gmMainLib_804D3EE0;

// The archive parser and its symbol operations: 0 or -1; the extern's name
// or null; fills an extern's chain; a public's address or null.
extern constinit CallSlot<std::int32_t(TKV_Archive*, void*, std::uint32_t)> TKV_ArchiveParse;
extern constinit CallSlot<const char*(TKV_Archive*, std::int32_t)> TKV_ArchiveGetExtern;
extern constinit CallSlot<void(TKV_Archive*, const char*, void*)> TKV_ArchiveLocateExtern;
extern constinit CallSlot<void*(TKV_Archive*, const char*)> TKV_ArchiveGetPublicAddress;
