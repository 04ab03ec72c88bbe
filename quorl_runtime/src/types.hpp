#pragma once
// Console records the runtime's units share with what fills their imports:
// the alarm record, a device command's completion, what DVDFastOpen tells of
// a file, and the in-memory archive with its header tables. Addresses of the
// console's auxiliary memory (ARAM) are plain 32-bit values.
#include <cstdint>

#include "quorl_runtime/src/gx_types.hpp"

struct OSAlarm;
using OSAlarmHandler = void (*)(OSAlarm* alarm, void* context);

// The console's alarm record; the engine keeps at most one pending one-shot
// alarm and runs it from its frame.
struct OSAlarm {
  OSAlarmHandler handler;
  std::uint32_t tag;
  std::int64_t fire;
  OSAlarm* prev;
  OSAlarm* next;
  std::int64_t period;
  std::int64_t start;
};

// Completion of a device command: (request id, argument, destination or null,
// cancel flag).
using TKV_DevComCallback = void (*)(std::uint32_t id, std::uint32_t arg, void* dest, std::int32_t cancel);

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

// The console's render mode: TV mode, the sizes of the embedded and external
// frame buffers, where the picture lies on the screen, field rendering,
// anti-aliasing sample pattern and the vertical copy filter.
struct GXRenderModeObj {
  std::uint32_t viTVmode;
  std::uint16_t fbWidth;
  std::uint16_t efbHeight;
  std::uint16_t xfbHeight;
  std::uint16_t viXOrigin;
  std::uint16_t viYOrigin;
  std::uint16_t viWidth;
  std::uint16_t viHeight;
  std::uint32_t xFBmode;
  std::uint8_t field_rendering;
  std::uint8_t aa;
  std::uint8_t sample_pattern[12][2];
  std::uint8_t vfilter[7];
};

// The video interface's retrace handlers and the graphics library's
// draw-done handler.
using VIRetraceCallback = void (*)(std::uint32_t retrace_count);
using GXDrawDoneCallback = void (*)();

struct ARQRequest;
using ARQCallback = void (*)(ARQRequest* request);

// The auxiliary-memory request record of the console.
struct ARQRequest {
  ARQRequest* next;
  std::uint32_t owner;
  std::uint32_t type;
  std::uint32_t priority;
  std::uint32_t source;
  std::uint32_t dest;
  std::uint32_t length;
  ARQCallback callback;
};
