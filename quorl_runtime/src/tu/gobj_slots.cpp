#include "quorl_runtime/src/tu/gobj_slots.hpp"

using quorl_runtime::CallSlot;

constinit CallSlot<void(TKV_ObjAllocData*, void*, std::int32_t)> Snap_NoteObj{"Snap_NoteObj"};
constinit CallSlot<std::int32_t()> Snap_InRender{"Snap_InRender"};
constinit CallSlot<void(TKV_ObjAllocData*, void*, std::uint32_t, void*)> Snap_NoteArena{"Snap_NoteArena"};
constinit CallSlot<std::int32_t()> Snap_RenderPoolCount{"Snap_RenderPoolCount"};
constinit CallSlot<TKV_ObjAllocData*(std::int32_t)> Snap_RenderPoolAt{"Snap_RenderPoolAt"};
constinit CallSlot<std::int32_t()> Snap_Resimulating{"Snap_Resimulating"};
constinit CallSlot<void(void*, std::uint32_t)> heaptrace_on_alloc{"heaptrace::on_alloc"};
constinit CallSlot<void(void*)> heaptrace_on_free{"heaptrace::on_free"};
constinit CallSlot<void()> TKV_AObjInitAllocData{"TKV_AObjInitAllocData"};
constinit CallSlot<TKV_ObjAllocData*()> TKV_AObjGetAllocData{"TKV_AObjGetAllocData"};
constinit CallSlot<void()> TKV_RObjInitAllocData{"TKV_RObjInitAllocData"};
constinit CallSlot<TKV_ObjAllocData*()> TKV_RObjGetAllocData{"TKV_RObjGetAllocData"};
constinit CallSlot<TKV_ObjAllocData*()> TKV_RValGetAllocData{"TKV_RValGetAllocData"};
constinit CallSlot<void()> TKV_RenderInitAllocData{"TKV_RenderInitAllocData"};
constinit CallSlot<TKV_ObjAllocData*()> TKV_RenderGetAllocData{"TKV_RenderGetAllocData"};
constinit CallSlot<TKV_ObjAllocData*()> TKV_ChanGetAllocData{"TKV_ChanGetAllocData"};
constinit CallSlot<TKV_ObjAllocData*()> TKV_TevRegGetAllocData{"TKV_TevRegGetAllocData"};
constinit CallSlot<void()> TKV_ZListInitAllocData{"TKV_ZListInitAllocData"};
constinit CallSlot<void(void*)> TKV_JObjRemoveAll{"TKV_JObjRemoveAll"};
constinit CallSlot<void(void*)> TKV_CObjRemove{"TKV_CObjRemove"};
constinit CallSlot<void(void*)> TKV_LObjRemoveAll{"TKV_LObjRemoveAll"};
constinit CallSlot<void(void*)> TKV_FogRemove{"TKV_FogRemove"};
