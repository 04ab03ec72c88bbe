#include "quorl_core/src/link/unbuilt.hpp"

namespace quorl::link {
namespace {

// Entries link themselves in during static initialisation, before main and
// on one thread; the head is zero before any of them runs.
constinit const Unbuilt* head = nullptr;

}  // namespace

void Unbuilt::link_in() {
  next_ = head;
  head = this;
}

std::vector<const Unbuilt*> Unbuilt::all() {
  std::vector<const Unbuilt*> out;
  for (const Unbuilt* e = head; e != nullptr; e = e->next_) out.push_back(e);
  return out;
}

}  // namespace quorl::link
