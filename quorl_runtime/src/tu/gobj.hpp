#pragma once
// Game objects: the records, the library's limits and lists, and its
// initialisation. Creation and the process-link lists are in gobjplink,
// render lists in gobjgxlink, processes in gobjproc, user data in
// gobjuserdata and attached scene objects in gobjobject.
#include <cstdint>

#include "quorl_runtime/src/tu/objalloc.hpp"

struct GObj;
struct GObjProc;

using GObj_RenderFunc = void (*)(GObj* gobj, std::int32_t pass);
using TKV_GObjEvent = void (*)(GObj* gobj);
using GObjFunc = void (*)(void* object);
using GObj_UserDataRemoveFunc = void (*)(void* data);

inline constexpr std::uint8_t TKV_GOBJ_GXLINK_NONE = 255;
inline constexpr std::uint8_t TKV_GOBJ_OBJ_NONE = 255;
inline constexpr std::uint8_t TKV_GOBJ_USER_DATA_NONE = 255;

struct GObj {
  std::uint16_t classifier;
  std::uint8_t p_link;
  std::uint8_t gx_link;
  std::uint8_t p_priority;
  std::uint8_t render_priority;
  std::uint8_t obj_kind;
  std::uint8_t user_data_kind;
  GObj* next;
  GObj* prev;
  GObj* next_gx;
  GObj* prev_gx;
  GObjProc* proc;
  GObj_RenderFunc render_cb;
  std::uint64_t gxlink_prios;
  void* tkv_obj;
  void* user_data;
  GObj_UserDataRemoveFunc user_data_remove_func;
  void* x34_unk;
};

// Process flag byte: flags_1 and flags_2 (either one keeps the process from
// running), the two-bit pass stamp flags_3, and flags_4.
inline constexpr std::uint8_t GOBJPROC_FLAGS_1 = 0x80;
inline constexpr std::uint8_t GOBJPROC_FLAGS_2 = 0x40;
inline constexpr std::uint8_t GOBJPROC_STAMP_MASK = 0x30;
inline constexpr int GOBJPROC_STAMP_SHIFT = 4;

struct GObjProc {
  GObjProc* child;  // next process of the same object
  GObjProc* next;   // neighbours in the priority list
  GObjProc* prev;
  std::uint8_t s_link;  // process priority
  std::uint8_t flags;
  GObj* gobj;
  TKV_GObjEvent on_invoke;
};

inline std::uint8_t GObjProc_Stamp(const GObjProc* proc) {
  return static_cast<std::uint8_t>((proc->flags & GOBJPROC_STAMP_MASK) >> GOBJPROC_STAMP_SHIFT);
}
inline void GObjProc_SetStamp(GObjProc* proc, std::uint8_t stamp) {
  proc->flags = static_cast<std::uint8_t>((proc->flags & ~GOBJPROC_STAMP_MASK) | (stamp << GOBJPROC_STAMP_SHIFT));
}

// One link of the chain of object-kind remove functions.
struct GObjFuncs {
  GObjFuncs* next;
  std::uint8_t size;
  GObjFunc* funcs;
};

struct TKV_GObjLibInitDataType {
  std::uint8_t p_link_max;
  std::uint8_t gx_link_max;
  std::uint8_t gproc_pri_max;
  GObjFuncs* funcs;
  std::uint64_t* unk_2;  // bit i: skip the processes of list i (lists 0-63)
};

// Pass flags shared with the process pass.
inline constexpr std::uint8_t TKV_GOBJ_PASS_AFTER_CALLBACK = 0x01;
inline constexpr std::uint8_t TKV_GOBJ_PASS_FREE_PENDING = 0x02;
inline constexpr std::uint8_t TKV_GOBJ_PASS_PROC_FREE_PENDING = 0x04;
inline constexpr std::uint8_t TKV_GOBJ_PASS_MOVE_PENDING = 0x08;

struct TKV_GObjPassState {
  GObj* cur_gobj;
  GObjProc* cur_proc;
  GObjProc* next_proc;
  std::uint8_t cur_pri;
  std::uint8_t phase;  // cycles 0, 1, 2
  std::uint8_t flags;
  // The saved arguments of a pending move.
  std::uint8_t move_p_link;
  std::uint8_t move_p_priority;
  std::uint32_t move_mode;
  GObj* move_target;
};

struct TKV_GObjLibState {
  GObj** plink_head;  // p_link_max + 1 entries each
  GObj** plink_tail;
  GObj** gxlink_head;  // gx_link_max + 2 entries each
  GObj** gxlink_tail;
  GObjProc** proc_head;  // per process priority
  GObjProc** proc_last;  // per (priority, process-link list)
  GObjFunc* remove_funcs;
  std::uint32_t remove_count;
  TKV_ObjAllocData gobj_alloc;
  TKV_ObjAllocData proc_alloc;
  TKV_GObjPassState pass;
  GObj* cur_render;       // published while its render callback runs
  GObj* cur_camera;       // the camera object whose render callback runs
  std::uint8_t kinds[4];  // the built-in kinds: joint, camera, light, fog
};

extern TKV_GObjLibInitDataType TKV_GObjLibInitData;
extern TKV_GObjLibState TKV_GObjLib;

void TKV_GObjInit(const TKV_GObjLibInitDataType* init);

// Links `gobj` into one of its lists right after `after` (at the head when
// `after` is null); `Next`/`Prev` pick the process or the render links.
template <GObj* GObj::*Next, GObj* GObj::*Prev>
inline void GObj_InsertAfter(GObj* gobj, GObj* after, GObj*& head, GObj*& tail) {
  gobj->*Prev = after;
  GObj*& link = after != nullptr ? after->*Next : head;
  gobj->*Next = link;
  link = gobj;
  if (gobj->*Next != nullptr) {
    gobj->*Next->*Prev = gobj;
  } else {
    tail = gobj;
  }
}

std::uint8_t tkv_gobj_jobj_kind();
std::uint8_t tkv_gobj_camera_kind();
std::uint8_t tkv_gobj_lobj_kind();
std::uint8_t tkv_gobj_fog_kind();

// The last-process table entry of (priority, list).
inline GObjProc*& TKV_GObjProc_Last(std::uint8_t pri, std::uint8_t p_link) {
  return TKV_GObjLib.proc_last[pri * (TKV_GObjLibInitData.p_link_max + 1) + p_link];
}
