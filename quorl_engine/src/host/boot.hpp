#pragma once
// Engine init and the boot operations: engine init boots a new host and
// wires the game to it (tables, console services, seams, start-up values,
// the game's own start-up); a boot operation then enters the first scene and
// hands back the engine record the frame step advances.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/launch_record.hpp"
#include "quorl_engine/src/imports.hpp"

namespace quorl_engine::host {

// The console address and size of the executable block engine init reads.
inline constexpr std::uint32_t executable_block_at = 0x8040CD40;
inline constexpr std::uint32_t executable_block_size = 0x23E00;
inline constexpr std::uint32_t default_seed = 12345;
inline constexpr std::uint8_t boot_major_default = 2;

// Engine init: its steps in order; an error leaves the rest undone (and
// nothing done is rolled back).
quorl::Result<void> init_engine(disc::tcm::Disc disc, std::uint64_t size, std::unique_ptr<PadReader> pads);

// Engine init, then the launch record's boot scene.
quorl::Result<Engine> boot_scene(disc::tcm::Disc disc, std::uint64_t size, std::unique_ptr<PadReader> pads,
                                 const LaunchRecord& launch);

// Engine init, then major scene `major` with the direct-start overrides.
// Reads the card-probe flag and the launch scene value set beforehand.
quorl::Result<Engine> boot_direct(disc::tcm::Disc disc, std::uint64_t size, std::unique_ptr<PadReader> pads,
                                  std::uint8_t major);

// Leaves the live scene and starts again from the boot scene with a new
// launch record, without a new engine init.
void reboot_scene(Engine& engine, const LaunchRecord& launch);

// QUORL_TAG_PARTNER's value: up to four comma-separated short names by port
// ("none" or empty: the port keeps its partner); unknown names are logged.
void apply_tag_partners(std::string_view value);

// QUORL_TEST_SEED: unsigned 32-bit decimal with an optional "+", else 12345.
std::uint32_t read_test_seed();
// QUORL_ENGINE_PRE_DRAWS: the same form, else 0.
std::uint32_t read_pre_draws();

// The aspect ratio to store from the window's widescreen settings (0: no
// widening).
double aspect_from(const imports::WideSettings& settings);

// The wide-view implementation: the bridge's aspect when frames go through
// the bridge (not headless) or an aspect is already stored, else the fixed
// wide scale unless QUORL_ENGINE_NO_WIDE is present.
void choose_wide_view();

}  // namespace quorl_engine::host
