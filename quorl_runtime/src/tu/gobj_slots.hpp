#pragma once
// What the object pools and the game-object library call in units that are
// not here: the snapshot tracker, the leak tracer, the pools that other
// units own, and the remove functions of the built-in object kinds. The
// engine and those units fill the slots.
#include <cstdint>

#include "quorl_runtime/src/call_slots.hpp"

struct TKV_ObjAllocData;

// Snapshot tracker: (pool, object, 0 taken / 1 returned), the render
// question (answer unused), (pool, block, bytes, block), the render pools it
// lists, and the number the top-up report prints.
extern constinit quorl_runtime::CallSlot<void(TKV_ObjAllocData*, void*, std::int32_t)> Snap_NoteObj;
extern constinit quorl_runtime::CallSlot<std::int32_t()> Snap_InRender;
extern constinit quorl_runtime::CallSlot<void(TKV_ObjAllocData*, void*, std::uint32_t, void*)> Snap_NoteArena;
extern constinit quorl_runtime::CallSlot<std::int32_t()> Snap_RenderPoolCount;
extern constinit quorl_runtime::CallSlot<TKV_ObjAllocData*(std::int32_t)> Snap_RenderPoolAt;
extern constinit quorl_runtime::CallSlot<std::int32_t()> Snap_Resimulating;

// Leak tracing by allocation site: (object, size) and (object).
extern constinit quorl_runtime::CallSlot<void(void*, std::uint32_t)> heaptrace_on_alloc;
extern constinit quorl_runtime::CallSlot<void(void*)> heaptrace_on_free;

// Pools of the animation, reference, display-state and display-list units.
extern constinit quorl_runtime::CallSlot<void()> TKV_AObjInitAllocData;
extern constinit quorl_runtime::CallSlot<TKV_ObjAllocData*()> TKV_AObjGetAllocData;
extern constinit quorl_runtime::CallSlot<void()> TKV_RObjInitAllocData;
extern constinit quorl_runtime::CallSlot<TKV_ObjAllocData*()> TKV_RObjGetAllocData;
extern constinit quorl_runtime::CallSlot<TKV_ObjAllocData*()> TKV_RValGetAllocData;
extern constinit quorl_runtime::CallSlot<void()> TKV_RenderInitAllocData;
extern constinit quorl_runtime::CallSlot<TKV_ObjAllocData*()> TKV_RenderGetAllocData;
extern constinit quorl_runtime::CallSlot<TKV_ObjAllocData*()> TKV_ChanGetAllocData;
extern constinit quorl_runtime::CallSlot<TKV_ObjAllocData*()> TKV_TevRegGetAllocData;
extern constinit quorl_runtime::CallSlot<void()> TKV_ZListInitAllocData;

// Remove functions of the library's four built-in object kinds.
extern constinit quorl_runtime::CallSlot<void(void*)> TKV_JObjRemoveAll;
extern constinit quorl_runtime::CallSlot<void(void*)> TKV_CObjRemove;
extern constinit quorl_runtime::CallSlot<void(void*)> TKV_LObjRemoveAll;
extern constinit quorl_runtime::CallSlot<void(void*)> TKV_FogRemove;
