#include "quorl_runtime/src/tu/lbarq.hpp"

#include <cstddef>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"

QUORL_GBSS lbArqRecord lbArq_Records[lbArq_RecordCount];
QUORL_GBSS lbArqLists lbArq_Lists;

namespace {

constexpr std::uint32_t arq_aram_to_main = 1;

void unlink(lbArqRecord*& head, lbArqRecord* r) {
  for (lbArqRecord** at = &head; *at != nullptr; at = &(*at)->next) {
    if (*at == r) {
      *at = r->next;
      break;
    }
  }
  r->next = nullptr;
}

void append(lbArqRecord*& head, lbArqRecord* r) {
  lbArqRecord** at = &head;
  while (*at != nullptr) at = &(*at)->next;
  r->next = nullptr;
  *at = r;
}

lbArqRecord*& list_of(std::uint32_t state) {
  return state == 0 ? lbArq_Lists.free : state == 1 ? lbArq_Lists.pending : lbArq_Lists.done;
}

void move_to(lbArqRecord* r, std::uint32_t state) {
  unlink(list_of(r->state), r);
  r->state = state;
  append(list_of(state), r);
}

lbArqRecord* record_of(ARQRequest* request) {
  return reinterpret_cast<lbArqRecord*>(reinterpret_cast<std::uint8_t*>(request) - offsetof(lbArqRecord, request));
}

}  // namespace

void lbArq_Init() {
  lbArq_Lists = {nullptr, nullptr, nullptr};
  for (lbArqRecord& r : lbArq_Records) {
    r = lbArqRecord{};
    append(lbArq_Lists.free, &r);
  }
}

void lbArq_Request(std::uint32_t source, std::uint32_t dest, std::uint32_t length, lbArqCallback callback,
                   std::uint32_t value) {
  DCInvalidateRange(reinterpret_cast<void*>(std::uintptr_t{dest}), length);
  std::int32_t level = OSDisableInterrupts();
  lbArqRecord* r = lbArq_Lists.free;
  if (r == nullptr) quorl::panic("lbarq.c:103 rp");
  r->callback = callback;
  r->value = value;
  move_to(r, 1);
  ARQPostRequest(&r->request, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r)), arq_aram_to_main, 0,
                 source, dest, length, &lbArq_Complete);
  if (callback == nullptr) {
    OSRestoreInterrupts(level);
    while (__atomic_load_n(&r->state, __ATOMIC_ACQUIRE) != 2) wait_idle();
    level = OSDisableInterrupts();
    move_to(r, 0);
  }
  OSRestoreInterrupts(level);
}

void lbArq_Complete(ARQRequest* request) {
  lbArqRecord* r = record_of(request);
  std::int32_t level = OSDisableInterrupts();
  move_to(r, 2);
  OSRestoreInterrupts(level);
  if (r->callback != nullptr) {
    r->callback(r->value);
    level = OSDisableInterrupts();
    move_to(r, 0);
    OSRestoreInterrupts(level);
  }
}
