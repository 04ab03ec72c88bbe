#include "quorl_runtime/src/os_slots.hpp"

constinit CallSlot<void*()> OSGetArenaLo{"OSGetArenaLo"};
constinit CallSlot<void*()> OSGetArenaHi{"OSGetArenaHi"};
constinit CallSlot<void(void*)> OSSetArenaLo{"OSSetArenaLo"};
constinit CallSlot<std::uint32_t()> OSGetPhysicalMemSize{"OSGetPhysicalMemSize"};
constinit CallSlot<void*(void*, void*, std::int32_t)> OSInitAlloc{"OSInitAlloc"};
constinit CallSlot<std::int32_t(void*, void*)> OSCreateHeap{"OSCreateHeap"};
constinit CallSlot<void(std::int32_t)> OSDestroyHeap{"OSDestroyHeap"};
constinit CallSlot<std::int32_t(std::int32_t)> OSSetCurrentHeap{"OSSetCurrentHeap"};
constinit CallSlot<void*(std::int32_t, std::uint32_t)> OSAllocFromHeap{"OSAllocFromHeap"};
constinit CallSlot<void(std::int32_t, void*)> OSFreeToHeap{"OSFreeToHeap"};
constinit CallSlot<std::int32_t(std::int32_t)> OSCheckHeap{"OSCheckHeap"};
constinit CallSlot<std::int32_t()> TKV_GetHeap{"TKV_GetHeap"};
constinit CallSlot<std::int32_t(std::int32_t)> TKV_SetHeap{"TKV_SetHeap"};
constinit CallSlot<std::int32_t()> OSDisableInterrupts{"OSDisableInterrupts"};
constinit CallSlot<std::int32_t(std::int32_t)> OSRestoreInterrupts{"OSRestoreInterrupts"};
constinit CallSlot<void(OSAlarm*)> OSCreateAlarm{"OSCreateAlarm"};
constinit CallSlot<void(OSAlarm*, std::int64_t, OSAlarmHandler)> OSSetAlarm{"OSSetAlarm"};
constinit CallSlot<std::uint32_t(std::uint32_t)> ARAlloc{"ARAlloc"};
constinit CallSlot<std::uint32_t(std::uint32_t*)> ARFree{"ARFree"};
constinit CallSlot<std::uint32_t()> ARGetSize{"ARGetSize"};
constinit CallSlot<std::uint32_t(std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t, std::int32_t,
                                 TKV_DevComCallback, std::uint32_t)>
    TKV_DevComRequest{"TKV_DevComRequest"};
constinit CallSlot<void(std::int32_t, void*, std::uint32_t, std::int32_t)> Snap_NoteMem{"Snap_NoteMem"};
constinit CallSlot<std::int32_t()> PcTraceHeapEnabled{"PcTraceHeapEnabled"};
constinit CallSlot<std::int32_t(const char*)> Env1{"Env1"};
