#include "quorl_runtime/src/tu/gobj.hpp"

#include "quorl_core/src/gstatic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/memory.hpp"

namespace gobj {
QUORL_IMPORT(TKV_JObjRemoveAll);
QUORL_IMPORT_SLOT(TKV_LObjRemoveAll, decltype(::TKV_LObjRemoveAll), nullptr, &::TKV_LObjRemoveAll);
}  // namespace gobj

QUORL_GBSS TKV_GObjLibInitDataType TKV_GObjLibInitData;
QUORL_GBSS TKV_GObjLibState TKV_GObjLib;

namespace {

void remove_jobj(void* object) { gobj::TKV_JObjRemoveAll(static_cast<TKV_JObj*>(object)); }
void remove_cobj(void* object) { TKV_CObjRemove(object); }
void remove_lobj(void* object) { gobj::TKV_LObjRemoveAll(static_cast<TKV_LObj*>(object)); }
void remove_fog(void* object) { TKV_FogRemove(object); }

}  // namespace

// The library's own kinds, appended behind the caller's.
QUORL_GDATA GObjFunc TKV_GObj_BuiltinFuncs[4] = {remove_jobj, remove_cobj, remove_lobj, remove_fog};
QUORL_GDATA GObjFuncs TKV_GObj_BuiltinLink = {nullptr, 4, TKV_GObj_BuiltinFuncs};

namespace {

template <class T>
T** alloc_table(std::uint32_t entries) {
  auto** table = static_cast<T**>(TKV_MemAlloc(static_cast<std::int32_t>(entries * sizeof(T*))));
  for (std::uint32_t i = 0; i < entries; ++i) table[i] = nullptr;
  return table;
}

}  // namespace

void TKV_GObjInit(const TKV_GObjLibInitDataType* init) {
  TKV_GObjLibInitData = *init;
  TKV_GObjLibState& lib = TKV_GObjLib;
  std::uint32_t plinks = init->p_link_max + 1u;
  std::uint32_t gxlinks = init->gx_link_max + 2u;
  std::uint32_t pris = init->gproc_pri_max + 1u;
  lib.plink_head = alloc_table<GObj>(plinks);
  lib.plink_tail = alloc_table<GObj>(plinks);
  lib.gxlink_head = alloc_table<GObj>(gxlinks);
  lib.gxlink_tail = alloc_table<GObj>(gxlinks);
  lib.proc_head = alloc_table<GObjProc>(pris);
  lib.proc_last = alloc_table<GObjProc>(pris * plinks);
  TKV_ObjAllocInit(&lib.gobj_alloc, sizeof(GObj), alignof(GObj));
  TKV_ObjAllocInit(&lib.proc_alloc, sizeof(GObjProc), alignof(GObjProc));

  // A second initialisation with the same chain must not link the built-in
  // kinds twice (that would close the chain into a ring).
  GObjFuncs** end = &TKV_GObjLibInitData.funcs;
  std::uint32_t caller_kinds = 0;
  while (*end != nullptr && *end != &TKV_GObj_BuiltinLink) {
    caller_kinds += (*end)->size;
    end = &(*end)->next;
  }
  TKV_GObj_BuiltinLink.next = nullptr;
  *end = &TKV_GObj_BuiltinLink;
  lib.remove_count = caller_kinds + TKV_GObj_BuiltinLink.size;
  lib.remove_funcs =
      static_cast<GObjFunc*>(TKV_MemAlloc(static_cast<std::int32_t>(lib.remove_count * sizeof(GObjFunc))));
  std::uint32_t n = 0;
  for (GObjFuncs* link = TKV_GObjLibInitData.funcs; link != nullptr; link = link->next) {
    for (std::uint8_t i = 0; i < link->size; ++i) lib.remove_funcs[n++] = link->funcs[i];
  }
  for (std::uint8_t i = 0; i < 4; ++i) lib.kinds[i] = static_cast<std::uint8_t>(caller_kinds + i);

  lib.pass = {};
  lib.cur_render = nullptr;
}

std::uint8_t tkv_gobj_jobj_kind() { return TKV_GObjLib.kinds[0]; }
std::uint8_t tkv_gobj_camera_kind() { return TKV_GObjLib.kinds[1]; }
std::uint8_t tkv_gobj_lobj_kind() { return TKV_GObjLib.kinds[2]; }
std::uint8_t tkv_gobj_fog_kind() { return TKV_GObjLib.kinds[3]; }
