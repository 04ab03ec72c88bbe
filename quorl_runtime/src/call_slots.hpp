#pragma once
// Call slots: function-pointer cells through which runtime code reaches
// functions of the libraries above it (the engine fills them at boot).
// Calling an empty slot is a call of a function that is not ported yet.
#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"

namespace quorl_runtime {

[[noreturn]] inline void not_ported(const char* name) { quorl::panic(fmt::format("TODO: {} is not ported", name)); }

template <class Sig>
struct CallSlot;

template <class R, class... A>
struct CallSlot<R(A...)> {
  using Fn = R (*)(A...);
  const char* name;
  Fn fn = nullptr;

  bool installed() const { return fn != nullptr; }
  R operator()(A... args) const {
    if (fn == nullptr) not_ported(name);
    return fn(args...);
  }
};

}  // namespace quorl_runtime
