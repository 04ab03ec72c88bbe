#pragma once
// Fills the engine's imports (quorl_engine/src/imports.hpp): the scene
// driver, the table and seam installers, the game's start-up steps and the
// fighter digest. Called once before the first boot.
namespace quorl_link {

void install_engine();

}  // namespace quorl_link
