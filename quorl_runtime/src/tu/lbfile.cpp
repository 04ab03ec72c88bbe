#include "quorl_runtime/src/tu/lbfile.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_runtime/src/tu/lblanguage.hpp"

QUORL_GBSS lbFile_State lbFile;

namespace {

constexpr const char* unit_file = "lb/lbfile.c";

std::uint32_t round32(std::uint32_t v) { return (v + 31) & ~std::uint32_t{31}; }

// The entry of the name's variant; an absent file stops at `line`.
std::int32_t entry_of(const char* name, std::uint32_t line) {
  const char* full = lbFileGetFullName(name);
  std::int32_t entry = DVDConvertPathToEntrynum(full);
  if (entry == -1) {
    OSReport("file isn't exist %s = %d\n", full, entry);
    OSPanic(unit_file, line, "entry_num != -1");
  }
  return entry;
}

void request(std::int32_t entry, std::uint32_t src, void* dst, std::uint32_t size, std::uint16_t type,
             std::int32_t priority, TKV_DevComCallback done, std::uint32_t arg) {
  TKV_DevComRequestAt(entry, src, reinterpret_cast<std::uintptr_t>(dst), size, type, priority, done, arg);
}

void wait_done() {
  while (lbFile.done != 1) lb_800195D0();
}

}  // namespace

std::uint16_t lbFile_RequestType(const void* dst) {
  return reinterpret_cast<std::uintptr_t>(dst) < 0x80000000u ? lbFile_TypeAram : lbFile_TypeMain;
}

std::uint32_t lbFileGetSize(const char* name) { return lbFile_8001634C(entry_of(name, 116)); }

std::uint32_t lbFile_8001634C(std::int32_t entry) {
  std::int32_t level = OSDisableInterrupts();
  DVDFileInfo info{entry, 0};
  if (DVDFastOpen(entry, &info) != 0) {
    std::uint32_t length = info.length;
    DVDClose(&info);
    OSRestoreInterrupts(level);
    return length;
  }
  OSReport("Cannot open file no=%d.", entry);
  OSPanic(unit_file, 101, "0");
}

void lbFile_800164A4(std::int32_t entry, void* buffer, std::uint32_t* size, std::int32_t priority,
                     TKV_DevComCallback done, std::uint32_t arg) {
  *size = lbFile_8001634C(entry);
  request(entry, 0, buffer, round32(*size), lbFile_RequestType(buffer), priority, done, arg);
}

void lbFile_80016580(const char* name, void* buffer, std::uint32_t* size, TKV_DevComCallback done, std::uint32_t arg) {
  std::int32_t entry = entry_of(name, 140);
  *size = lbFile_8001634C(entry);
  request(entry, 0, buffer, round32(*size), lbFile_RequestType(buffer), 1, done, arg);
}

void lbFile_RequestSync(std::int32_t entry, std::uint32_t src, void* dst, std::uint32_t size, std::uint16_t type,
                        std::int32_t priority) {
  lbFile.done = 0;
  request(entry, src, dst, size, type, priority, &lbFile_ReadDone, 0);
  wait_done();
}

void lbFile_8001668C(const char* name, void* buffer, std::uint32_t* size) {
  lbFile.done = 0;
  lbFile_80016580(name, buffer, size, &lbFile_ReadDone, 0);
  wait_done();
}

lbFile_LoadResult lbFile_LoadInto(const char* name, void* buffer, std::uint32_t capacity, std::uint32_t* size) {
  std::uint32_t length = lbFile_8001634C(entry_of(name, 116));
  if (buffer == nullptr) return {false, 0};
  std::uint32_t needed = round32(length);
  if (capacity < needed) return {false, needed};
  *size = length;
  lbFile_8001668C(name, buffer, size);
  return {true, needed};
}

void lbFile_LoadNew(std::int32_t heap, const char* name, void** block, std::uint32_t* size) {
  *size = lbFile_8001634C(entry_of(name, 116));
  *block = lbHeap_Alloc(heap, round32(*size));
  lbFile_8001668C(name, *block, size);
}

void lbFile_LoadNewDefault(const char* name, void** block, std::uint32_t* size) {
  lbFile_LoadNew(0, name, block, size);
}

bool lbFile_800168A0(std::int32_t heap, const char* name, void** block, std::uint32_t* size) {
  void* cached = lbDvd_8001819C(name);
  *block = cached;
  if (cached == nullptr) {
    lbFile.done = 0;
    lbFile_LoadNew(heap, name, block, size);
    return false;
  }
  *size = lbFile_8001634C(entry_of(name, 116));
  return true;
}

void lbFile_ReadDone(std::uint32_t, std::uint32_t, void*, std::int32_t cancel) {
  if (cancel != 0) OSPanic(unit_file, 19, "!cancelflag");
  lbFile.done = 1;
}
