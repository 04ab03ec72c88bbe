#pragma once
// Fills the fighter library's imports (quorl_fighter/src/imports.hpp) whose
// bodies exist, and the mode layer's calls into the player slots.
namespace quorl_link {

void install_fighter();

}  // namespace quorl_link
