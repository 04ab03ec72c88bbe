#pragma once
// Test helpers for pools and game objects: the fake console heaps, recording
// stand-ins for the snapshot tracker and the leak tracer, a game-object
// library over them, and the process pass that drives "each tick".
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/tests/fake_os.hpp"

namespace quorl_runtime_test {

inline std::string hex32(const void* p) {
  return fmt::format("{:#x}", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)));
}

struct PoolEnv : FakeOs {
  struct Note {
    TKV_ObjAllocData* pool;
    void* object;
    std::int32_t returned;
  };
  std::vector<Note> notes;
  std::vector<std::uint32_t> arena_bytes;
  std::vector<TKV_ObjAllocData*> render_pools;
  std::int32_t resim = 0;
  std::uint32_t leak_allocs = 0;
  std::uint32_t leak_frees = 0;

  static PoolEnv& env() { return static_cast<PoolEnv&>(*active()); }

  PoolEnv() {
    TKV_ObjAllocList = nullptr;
    TKV_ObjRefill = {-1, 0, {}};
    Snap_NoteObj.fn = [](TKV_ObjAllocData* pool, void* object, std::int32_t returned) {
      env().notes.push_back({pool, object, returned});
    };
    Snap_InRender.fn = [] { return 0; };
    Snap_NoteArena.fn = [](TKV_ObjAllocData*, void*, std::uint32_t bytes, void*) {
      env().arena_bytes.push_back(bytes);
    };
    Snap_RenderPoolCount.fn = [] { return static_cast<std::int32_t>(env().render_pools.size()); };
    Snap_RenderPoolAt.fn = [](std::int32_t i) { return env().render_pools[static_cast<std::size_t>(i)]; };
    Snap_Resimulating.fn = [] { return env().resim; };
    heaptrace_on_alloc.fn = [](void* object, std::uint32_t) { env().leak_allocs += object != nullptr; };
    heaptrace_on_free.fn = [](void*) { ++env().leak_frees; };
  }
  ~PoolEnv() {
    for (auto* slot : {&Snap_InRender, &Snap_RenderPoolCount, &Snap_Resimulating}) slot->fn = nullptr;
    Snap_NoteObj.fn = nullptr;
    Snap_NoteArena.fn = nullptr;
    Snap_RenderPoolAt.fn = nullptr;
    heaptrace_on_alloc.fn = nullptr;
    heaptrace_on_free.fn = nullptr;
    TKV_ObjAllocList = nullptr;
  }
};

// A library of 4 process-link lists (0-3), render lists 0-2 plus the extra
// list 3, and process priorities 0-2, with one caller kind.
struct GObjEnv : PoolEnv {
  static inline std::vector<std::string> kind_removes;
  GObjFunc caller_funcs[1] = {[](void* object) { kind_removes.push_back(fmt::format("kind0 {}", object)); }};
  GObjFuncs caller_link = {nullptr, 1, caller_funcs};
  TKV_GObjLibInitDataType init = {3, 2, 2, &caller_link, nullptr};

  GObjEnv() {
    kind_removes.clear();
    TKV_GObjInit(&init);
  }
  ~GObjEnv() {
    GObj_CreateGate.fn = nullptr;
    GObj_AfterCreateHook.fn = nullptr;
    GObj_BeforeFreeHook.fn = nullptr;
  }
};

// The objects of process-link list `p_link`, first to last, checked against
// the backward links.
inline std::vector<GObj*> plink_list(std::uint8_t p_link) {
  std::vector<GObj*> out;
  for (GObj* g = TKV_GObjLib.plink_head[p_link]; g != nullptr; g = g->next) out.push_back(g);
  std::vector<GObj*> back;
  for (GObj* g = TKV_GObjLib.plink_tail[p_link]; g != nullptr; g = g->prev) back.insert(back.begin(), g);
  EXPECT_EQ(out, back) << "list " << int(p_link) << " links disagree";
  return out;
}

inline std::vector<GObj*> gxlink_list(std::uint8_t gx_link) {
  std::vector<GObj*> out;
  for (GObj* g = TKV_GObjLib.gxlink_head[gx_link]; g != nullptr; g = g->next_gx) out.push_back(g);
  std::vector<GObj*> back;
  for (GObj* g = TKV_GObjLib.gxlink_tail[gx_link]; g != nullptr; g = g->prev_gx) back.insert(back.begin(), g);
  EXPECT_EQ(out, back) << "render list " << int(gx_link) << " links disagree";
  return out;
}

// One tick of the process pass: the runner the scene driver calls.
inline void run_pass() { TKV_GObj_RunProcs(); }

}  // namespace quorl_runtime_test
