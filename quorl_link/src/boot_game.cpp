#include "quorl_link/src/boot_game.hpp"

#include <utility>

#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_link/src/install_engine.hpp"
#include "quorl_link/src/install_fighter.hpp"
#include "quorl_link/src/install_runtime.hpp"
#include "quorl_link/src/install_world.hpp"

namespace quorl_link {

quorl::Result<quorl_engine::host::Engine> boot_game(BootOptions options) {
  auto disc = quorl_engine::disc::tcm::open(options.image.string());
  if (!disc) return quorl::err(disc.error());
  install_runtime();
  install_engine();
  install_world();
  install_fighter();
  if (options.replace_content != nullptr) options.replace_content();
  return quorl_engine::host::boot_scene(std::move(*disc), options.block_bytes, std::move(options.pads), options.launch);
}

}  // namespace quorl_link
