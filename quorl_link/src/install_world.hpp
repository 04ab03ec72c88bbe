#pragma once
// Fills the world library's imports (quorl_world/src/imports.hpp): the
// scripted-content hooks answer as they do while no scripted-stage layer is
// loaded.
namespace quorl_link {

void install_world();

}  // namespace quorl_link
