#pragma once
// Whole files from the disc by name: the language variant, then the entry
// number, the size and device reads into a buffer, blocking on the
// completion flag or handing the completion to the caller.
#include <cstdint>

#include "quorl_runtime/src/imports.hpp"

// The name buffer holds a stem of up to 29 characters with its extension,
// or a name that already has one of up to 47.
struct lbFile_State {
  char name[48];
  std::uint8_t done;  // 0 while a blocking read is outstanding
};

extern lbFile_State lbFile;

struct lbFile_LoadResult {
  bool loaded;
  std::uint32_t needed;
};

std::uint32_t lbFileGetSize(const char* name);
std::uint32_t lbFile_8001634C(std::int32_t entry);
void lbFile_800164A4(std::int32_t entry, void* buffer, std::uint32_t* size, std::int32_t priority,
                     TKV_DevComCallback done, std::uint32_t arg);
void lbFile_80016580(const char* name, void* buffer, std::uint32_t* size, TKV_DevComCallback done, std::uint32_t arg);
void lbFile_RequestSync(std::int32_t entry, std::uint32_t src, void* dst, std::uint32_t size, std::uint16_t type,
                        std::int32_t priority);
void lbFile_8001668C(const char* name, void* buffer, std::uint32_t* size);
lbFile_LoadResult lbFile_LoadInto(const char* name, void* buffer, std::uint32_t capacity, std::uint32_t* size);
void lbFile_LoadNew(std::int32_t heap, const char* name, void** block, std::uint32_t* size);
void lbFile_LoadNewDefault(const char* name, void** block, std::uint32_t* size);
bool lbFile_800168A0(std::int32_t heap, const char* name, void** block, std::uint32_t* size);
void lbFile_ReadDone(std::uint32_t id, std::uint32_t arg, void* data, std::int32_t cancel);

// The device request type for a destination: auxiliary memory below
// 0x80000000, main memory above.
inline constexpr std::uint16_t lbFile_TypeAram = 0x23;
inline constexpr std::uint16_t lbFile_TypeMain = 0x21;
std::uint16_t lbFile_RequestType(const void* dst);
