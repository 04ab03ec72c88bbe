#pragma once
// Screen objects: 2D textured quads for interface pictures, backgrounds and
// movie frames, kept per game object in a chain ordered by priority and drawn
// by a pixel-exact orthographic camera.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"

struct SObjColor {
  std::uint8_t r, g, b, a;
};

struct TKV_SObjImageDesc {
  void* data;
  std::uint16_t width, height;
  std::uint32_t format;
  std::uint32_t mipmap;
};

struct TKV_SObjTlutDesc {
  void* data;
  std::uint32_t format;
  std::uint16_t entries;
  std::uint32_t name;
};

struct TKV_SObjDesc {
  TKV_SObjImageDesc* image;
  TKV_SObjTlutDesc* tlut;
};

struct TKV_SObjDesc2 {
  TKV_SObjDesc desc;
  TKV_SObjImageDesc* image2;
};

struct TKV_SObj {
  void* x0;
  TKV_SObj* next;
  TKV_SObj* prev;
  GObj* gobj;
  float x10, x14;
  float x18;
  float x1C, x20;
  float x24, x28;
  float x2C, x30;
  std::uint16_t x34, x36;
  SObjColor x38_color;
  SObjColor x3C_color;
  std::uint32_t x40;
  std::uint8_t x44;
  std::uint32_t x48;
  void (*x4C_callback)(TKV_SObj*);
  quorl_runtime::sis::GXTexObj x50_texobj;
  quorl_runtime::sis::GXTlutObj x70_tlutobj;
  quorl_runtime::sis::GXTexObj x7C_texobj;
};

inline constexpr std::uint32_t SOBJ_HIDDEN = 0x01;
inline constexpr std::uint32_t SOBJ_CENTRED = 0x02;
inline constexpr std::uint32_t SOBJ_DEPTH_TEXTURE = 0x04;
inline constexpr std::uint32_t SOBJ_DEPTH_NO_UPDATE = 0x08;
inline constexpr std::uint32_t SOBJ_YUV = 0x10;

// The library's state: the screen-object pool and the object kind under
// which a chain's head is attached to its owner.
struct TKV_SObjLibState {
  TKV_ObjAllocData pool;
  std::uint8_t kind;
};
extern TKV_SObjLibState TKV_SObjLib;

TKV_SObj* TKV_SObjCreate(GObj* owner, TKV_SObjDesc2* desc, std::uint32_t wrap_s, std::uint32_t wrap_t,
                         std::uint8_t priority, std::int32_t has_second);
void TKV_SObjLib_803A44D4(GObj* owner, TKV_SObj* sobj, std::uint8_t priority);
void TKV_SObjLib_803A466C(TKV_SObj* sobj);
void TKV_SObjLib_803A4740(TKV_SObj* sobj);
void TKV_SObjLib_803A49E0(GObj* owner, std::int32_t pass);
void TKV_SObjLib_803A4A68(TKV_SObj* sobj);
void TKV_SObjLib_803A55DC(GObj* gobj, std::uint16_t width, std::uint16_t height, std::uint32_t priority);
void TKV_SObjLib_803A54EC(GObj* camera, std::int32_t pass);

namespace sobjlib {
QUORL_IMPORT_SLOT(sobj_alloc, void*());
QUORL_IMPORT_SLOT(sobj_free, void(void*));
QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(TKV_ObjFree);
QUORL_IMPORT(TKV_GObjObject_80390A70);
// Releases the attached object without its remove function.
QUORL_IMPORT_SLOT(TKV_GObjObject_80390ADC, void(GObj*), ::quorl::link::Missing{});
QUORL_IMPORT(GObj_SetupGXLinkMax);
QUORL_IMPORT(TKV_CObjAlloc);
QUORL_IMPORT(TKV_CObjSetEyePosition);
QUORL_IMPORT(TKV_CObjSetInterest);
QUORL_IMPORT(TKV_CObjSetRoll);
QUORL_IMPORT(TKV_CObjSetCurrent);
QUORL_IMPORT(TKV_CObjEndCurrent);
QUORL_IMPORT(TKV_CObjGetCurrent);
QUORL_IMPORT(TKV_CObjGetViewingMtxPtr);
QUORL_IMPORT(TKV_GObj_80390ED0);
}  // namespace sobjlib
