#pragma once
// The memory-card task unit's call stubs for the card, disc and interrupt
// operations it does not implement itself. The card emulation, the table
// shims and the engine's seams fill the slots; an empty slot takes the rule
// for calls that are not ported (answering 0 under the lenient switches).
#include <cstdint>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_link_abi/src/game_link.hpp"

namespace lbcardnew {
using s32 = std::int32_t;
using u32 = std::uint32_t;
// A completion callback: (channel or entry index, result code).
using CardCallback = void (*)(s32 index, s32 result);
inline constexpr quorl::link::Missing kStub{};
QUORL_IMPORT_SLOT(CARDProbeEx, s32(s32 chan, s32* mem_size, s32* sector_size), kStub);
QUORL_IMPORT_SLOT(CARDMountAsync, s32(s32 chan, void* work, CardCallback detach, CardCallback done), kStub);
QUORL_IMPORT_SLOT(CARDUnmount, s32(s32 chan), kStub);
QUORL_IMPORT_SLOT(CARDCheckAsync, s32(s32 chan, CardCallback done), kStub);
QUORL_IMPORT_SLOT(CARDFreeBlocks, s32(s32 chan, s32* bytes, s32* files), kStub);
QUORL_IMPORT_SLOT(CARDGetStatus, s32(s32 chan, s32 file, void* status), kStub);
QUORL_IMPORT_SLOT(CARDOpen, s32(s32 chan, const char* name, void* info), kStub);
QUORL_IMPORT_SLOT(CARDClose, s32(void* info), kStub);
QUORL_IMPORT_SLOT(CARDDeleteAsync, s32(s32 chan, const char* name, CardCallback done), kStub);
QUORL_IMPORT_SLOT(CARDFormatAsync, s32(s32 chan, CardCallback done), kStub);
QUORL_IMPORT_SLOT(CARDRenameAsync, s32(s32 chan, const char* from, const char* to, CardCallback done), kStub);
QUORL_IMPORT_SLOT(tkv_803B2550, s32(void* file, const char* name, CardCallback done), kStub);
QUORL_IMPORT_SLOT(tkv_803B27F4, s32(void* file, u32 a, u32 b, u32 c, CardCallback done), kStub);
QUORL_IMPORT_SLOT(tkv_803B286C, s32(void* file, void* data, u32 a, u32 b, u32 c, CardCallback done), kStub);
QUORL_IMPORT_SLOT(tkv_803B2928, s32(void* file, u32 a, u32 b, u32 c, CardCallback done), kStub);
QUORL_IMPORT_SLOT(tkv_803B29D8, s32(void* file, s32 index, void* buffer, CardCallback done), kStub);
QUORL_IMPORT_SLOT(tkv_803B2A4C, s32(void* file, s32 index, void* buffer, CardCallback done), kStub);
QUORL_IMPORT_SLOT(DVDGetCurrentDiskID, void*(), kStub);
QUORL_IMPORT_SLOT(OSDisableInterrupts, u32(), kStub);
QUORL_IMPORT_SLOT(OSRestoreInterrupts, s32(u32 state), kStub);
QUORL_IMPORT_SLOT(wait_idle, void(), kStub);
}  // namespace lbcardnew
