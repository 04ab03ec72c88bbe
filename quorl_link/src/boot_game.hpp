#pragma once
// The composition root: boots the whole game on a disc image. It wires the
// engine to the game libraries (the engine links), boots a new host on the
// disc (tables, console services, seams, the game's own start-up) and
// enters the launch record's first scene. Every program that runs the game
// boots through here.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/host/boot.hpp"

namespace quorl_link {

struct BootOptions {
  std::filesystem::path image;                          // the disc image
  std::uint64_t block_bytes = 0;                        // the host block's size
  std::unique_ptr<quorl_engine::host::PadReader> pads;  // null: every port reads "no controller"
  quorl_engine::host::LaunchRecord launch;
  // Runs once the links are in place and before the engine boots: where a
  // caller puts content of its own in place of the game's (a test's modes).
  void (*replace_content)() = nullptr;
};

// An error when the image does not open or the engine does not boot on it.
quorl::Result<quorl_engine::host::Engine> boot_game(BootOptions options);

}  // namespace quorl_link
