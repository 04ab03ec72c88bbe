#include "quorl_engine/src/host/flags.hpp"

#include <string>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/env.hpp"

namespace quorl_engine::host {

bool env_flag(std::string_view name) {
  // Switches are read on the game thread too; the scratch texts are not game state.
  quorl::alloc::routing::SuspendScope outside_arena;
  return quorl::env::flag(std::string(name).c_str());
}

}  // namespace quorl_engine::host
