#pragma once
// The registry of imports declared without a body to fall back to: one entry
// per importing declaration, linked in at start-up. The build report lists the
// ones whose slot is still empty after boot, i.e. the functions that are
// declared but not built (or not linked) yet.
#include <vector>

#include "quorl_core/src/link/slot.hpp"

namespace quorl::link {

class Unbuilt {
 public:
  template <class Sig>
  Unbuilt(const Slot<Sig>& slot, const char* file)
      : name_(slot.name), missing_(slot.missing), file_(file), slot_(&slot), installed_(&installed_of<Sig>) {
    link_in();
  }
  Unbuilt(const Unbuilt&) = delete;
  Unbuilt& operator=(const Unbuilt&) = delete;

  const char* name() const { return name_; }
  Missing missing() const { return missing_; }
  const char* file() const { return file_; }
  bool installed() const { return installed_(slot_); }

  // Every entry of the program, in no particular order.
  static std::vector<const Unbuilt*> all();

 private:
  template <class Sig>
  static bool installed_of(const void* slot) {
    return static_cast<const Slot<Sig>*>(slot)->installed();
  }
  void link_in();

  const char* name_;
  Missing missing_;
  const char* file_;
  const void* slot_;
  bool (*installed_)(const void*);
  const Unbuilt* next_ = nullptr;
};

}  // namespace quorl::link
