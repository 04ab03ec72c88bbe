#pragma once
// Game files by the name they have in the disc's file table, for the tools
// and loaders that read them outside the engine.
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/disc/tcm.hpp"

namespace quorl::game_files {

struct GameFiles {
  quorl_engine::disc::tcm::Disc disc;
  // Each requested name answered from a mod file, in reading order.
  std::vector<std::string> served_from_mods;
};

// The file's bytes, or the disc's error text ("<name>: not on the disc" for
// a name the file table lacks).
quorl::Result<quorl_engine::disc::tcm::Bytes> read(GameFiles& files, std::string_view name);

}  // namespace quorl::game_files
