#pragma once
// A stand-in for the engine's console heaps in the runtime's tests: heap ids
// are recorded, allocations come from a bump pointer over a buffer until a
// byte limit.
#include <cstdint>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_runtime/src/tu/memory.hpp"

namespace quorl_runtime_test {

struct FakeOs {
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1 << 20);
  std::size_t used = 0;
  std::int32_t current = -1;
  std::int32_t next_id = 0;
  std::int32_t trace = 0;
  std::vector<std::string> calls;
  std::uint32_t free_answer = 0;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> created;

  static FakeOs*& active() {
    static FakeOs* f = nullptr;
    return f;
  }

  FakeOs() {
    active() = this;
    TKV_MemStatistics = {0, 0, {}, 0, 0, 0, {}, -1};
    TKV_Mem = {4, 524288, -1, -1, 0, 0, 0, 0, 0, {{}, 0xFFFFFFFF, 0xFFFFFFFF}};
    OSAllocFromHeap.fn = [](std::int32_t, std::uint32_t size) -> void* {
      FakeOs& f = *active();
      if (f.used + size > f.buffer.size()) return nullptr;
      void* p = f.buffer.data() + f.used;
      f.used += (size + 31) & ~31u;
      return p;
    };
    OSFreeToHeap.fn = [](std::int32_t heap, void*) { active()->calls.push_back("free " + std::to_string(heap)); };
    TKV_GetHeap.fn = [] { return active()->current; };
    TKV_SetHeap.fn = [](std::int32_t id) {
      std::int32_t old = active()->current;
      active()->current = id;
      return old;
    };
    OSSetCurrentHeap.fn = TKV_SetHeap.fn;
    Snap_NoteMem.fn = [](std::int32_t, void*, std::uint32_t, std::int32_t) {};
    PcTraceHeapEnabled.fn = [] { return active()->trace; };
    OSCreateHeap.fn = [](void* lo, void* hi) {
      FakeOs& f = *active();
      f.created.emplace_back(reinterpret_cast<std::uintptr_t>(lo), reinterpret_cast<std::uintptr_t>(hi));
      f.calls.push_back("create " + std::to_string(f.next_id));
      return f.next_id++;
    };
    OSDestroyHeap.fn = [](std::int32_t id) { active()->calls.push_back("destroy " + std::to_string(id)); };
    OSCheckHeap.fn = [](std::int32_t) { return static_cast<std::int32_t>(active()->free_answer); };
    saved_obj_init = TKV_ObjInit.fn;
    TKV_ObjInit.fn = [] { active()->calls.push_back("objinit"); };
    _TKV_DispForgetMemory.fn = [](void*, void*) { active()->calls.push_back("dispforget"); };
    _TKV_RObjForgetMemory.fn = [](void*, void*) { active()->calls.push_back("robjforget"); };
  }
  decltype(TKV_ObjInit.fn) saved_obj_init = nullptr;

  ~FakeOs() {
    OSAllocFromHeap.fn = nullptr;
    OSFreeToHeap.fn = nullptr;
    TKV_GetHeap.fn = nullptr;
    TKV_SetHeap.fn = nullptr;
    OSSetCurrentHeap.fn = nullptr;
    Snap_NoteMem.fn = nullptr;
    PcTraceHeapEnabled.fn = nullptr;
    OSCreateHeap.fn = nullptr;
    OSDestroyHeap.fn = nullptr;
    OSCheckHeap.fn = nullptr;
    TKV_ObjInit.fn = saved_obj_init;  // the start-up default stays for later tests
    _TKV_DispForgetMemory.fn = nullptr;
    _TKV_RObjForgetMemory.fn = nullptr;
    active() = nullptr;
  }
};

// Interrupts as the fixtures' single thread needs them: disabling answers
// "were enabled", restoring does nothing.
struct StubInterrupts {
  StubInterrupts() {
    OSDisableInterrupts.fn = [] { return std::int32_t{1}; };
    OSRestoreInterrupts.fn = [](std::int32_t) { return std::int32_t{0}; };
  }
  ~StubInterrupts() {
    OSDisableInterrupts.fn = nullptr;
    OSRestoreInterrupts.fn = nullptr;
  }
};

// Game heap 0 as a system heap over the console heap FakeOs stands in for.
struct SystemHeapZero {
  SystemHeapZero() {
    lbHeap_State.heap_array[0] = {0, lbMemory_NoHandle(), 0, 0, LbHeapType_System, 0, LbHeapStatus_Create};
  }
  ~SystemHeapZero() { lbHeap_State.heap_array[0].status = LbHeapStatus_Destroy; }
};

}  // namespace quorl_runtime_test
