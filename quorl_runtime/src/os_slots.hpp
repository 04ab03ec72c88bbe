#pragma once
// The console system calls the runtime's units make, as call slots the engine
// fills at boot (game code calls them by the console's names). Addresses of
// the console's auxiliary memory (ARAM) are plain 32-bit values.
#include <cstdint>

#include "quorl_runtime/src/call_slots.hpp"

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

using quorl_runtime::CallSlot;

// Arena and heaps.
extern constinit CallSlot<void*()> OSGetArenaLo;
extern constinit CallSlot<void*()> OSGetArenaHi;
extern constinit CallSlot<void(void*)> OSSetArenaLo;
extern constinit CallSlot<std::uint32_t()> OSGetPhysicalMemSize;
extern constinit CallSlot<void*(void*, void*, std::int32_t)> OSInitAlloc;
extern constinit CallSlot<std::int32_t(void*, void*)> OSCreateHeap;
extern constinit CallSlot<void(std::int32_t)> OSDestroyHeap;
extern constinit CallSlot<std::int32_t(std::int32_t)> OSSetCurrentHeap;
extern constinit CallSlot<void*(std::int32_t, std::uint32_t)> OSAllocFromHeap;
extern constinit CallSlot<void(std::int32_t, void*)> OSFreeToHeap;
extern constinit CallSlot<std::int32_t(std::int32_t)> OSCheckHeap;
extern constinit CallSlot<std::int32_t()> TKV_GetHeap;
extern constinit CallSlot<std::int32_t(std::int32_t)> TKV_SetHeap;

// Interrupt bracket (both answers do nothing under the engine).
extern constinit CallSlot<std::int32_t()> OSDisableInterrupts;
extern constinit CallSlot<std::int32_t(std::int32_t)> OSRestoreInterrupts;

// Alarms.
extern constinit CallSlot<void(OSAlarm*)> OSCreateAlarm;
extern constinit CallSlot<void(OSAlarm*, std::int64_t, OSAlarmHandler)> OSSetAlarm;

// Auxiliary memory.
extern constinit CallSlot<std::uint32_t(std::uint32_t)> ARAlloc;
extern constinit CallSlot<std::uint32_t(std::uint32_t*)> ARFree;
extern constinit CallSlot<std::uint32_t()> ARGetSize;

// Device commands: (entry, source, destination, size, type, priority,
// completion, argument) -> request id.
extern constinit CallSlot<std::uint32_t(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t,
                                        std::int32_t, TKV_DevComCallback, std::uint32_t)>
    TKV_DevComRequest;

// Snapshot tracker note of a runtime-heap block: (size, block, site, is_free).
extern constinit CallSlot<void(std::int32_t, void*, std::uint32_t, std::int32_t)> Snap_NoteMem;
// Non-zero while heap tracing is on.
extern constinit CallSlot<std::int32_t()> PcTraceHeapEnabled;
// The environment reader: non-zero when the variable is set.
extern constinit CallSlot<std::int32_t(const char*)> Env1;
