#pragma once
// The engine host's links into the game libraries: the scene driver, the
// table and seam installers, the game's start-up steps and the fighter
// digest. Filled once before the first boot.
namespace quorl_link {

void install_engine_links();

}  // namespace quorl_link
