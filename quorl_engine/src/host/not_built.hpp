#pragma once
// Steps of engine start-up and of the frame whose subsystem is not built yet:
// each logs "engine: <what> not built yet" once per process and does nothing,
// so a run shows what it went without.
#include <string_view>

#include "quorl_core/src/link/slot.hpp"

namespace quorl_engine::host {

void not_built(std::string_view what);

// Whether `what` was logged already (for tests).
bool logged_not_built(std::string_view what);

// A slot body for a call into a subsystem that is not built yet: logs once
// and answers the neutral zero (nothing, false, 0, an empty value).
template <const char* What, class Sig>
struct NotBuilt;

template <const char* What, class R, class... A>
struct NotBuilt<What, R(A...)> {
  static R answer(A...) {
    not_built(What);
    return quorl::link::zero_result<R>();
  }
};

}  // namespace quorl_engine::host
