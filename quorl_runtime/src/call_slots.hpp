#pragma once
// Call slots: function-pointer cells through which runtime code reaches
// functions of the libraries above it (the engine fills them at boot).
// They are the link layer's slots: an empty slot is a call of a function that
// is not ported yet and follows the missing-function rule (stop with
// "TODO: <name> is not ported", or log once and answer zero inside the
// render pass).
#include <fmt/format.h>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/panic.hpp"

namespace quorl_runtime {

[[noreturn]] inline void not_ported(const char* name) {
  quorl::link::stop(quorl::link::missing_text({}, name));
}

template <class Sig>
using CallSlot = quorl::link::Slot<Sig>;

}  // namespace quorl_runtime
