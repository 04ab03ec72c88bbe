#pragma once
// A small game the engine boots into on a synthetic disc: one mode with two
// minor scenes of one scene class, whose game object draws from the game's
// random state every tick and whose frame callback draws again (and can ask
// for the scene's end), so the frame hash words move with every frame.
// Everything the scene keeps lives in game statics.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/host/boot.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_link/src/install_engine.hpp"
#include "quorl_link/src/install_runtime.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_modes/src/tu/gmscene.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "tests/fixtures/boot_disc.hpp"

namespace quorl::test::scene {

inline constexpr std::uint8_t test_mode = 1;
inline constexpr std::uint8_t test_scene_kind = 1;
inline constexpr std::uint64_t block_bytes = 24u << 20;

struct SceneCounters {
  std::uint32_t frames;
  std::uint32_t ticks;
  std::uint32_t draws;
  std::uint32_t end_after;  // the scene asks to end in this frame of its own (0: never)
  std::uint32_t scene_frames;
  std::uint32_t entered;
};
QUORL_GBSS inline SceneCounters counters;

inline void object_tick(GObj*) {
  ++counters.ticks;
  counters.draws += TKV_Rand() & 0xFF;
}
inline void scene_frame() {
  ++counters.frames;
  counters.draws += static_cast<std::uint32_t>(TKV_Randi(1000));
  if (++counters.scene_frames == counters.end_after) gmscene::gm_801A4B60();
}
inline void scene_enter(void*) {
  ++counters.entered;
  counters.scene_frames = 0;
  GObj* gobj = GObj_Create(4, 0, 0);
  TKV_GObj_SetupProc(gobj, &object_tick, 0);
}

inline GameScene test_scenes[] = {
    {test_scene_kind, &scene_frame, &scene_enter, nullptr, nullptr},
    {GM_KIND_END, nullptr, nullptr, nullptr, nullptr},
};
inline GameModeState test_states[] = {
    {0, 0, 0, nullptr, nullptr, {test_scene_kind, nullptr, nullptr}},
    {1, 0, 0, nullptr, nullptr, {test_scene_kind, nullptr, nullptr}},
    {GM_STATE_END, 0, 0, nullptr, nullptr, {0, nullptr, nullptr}},
};
inline GameMode test_modes[] = {
    {0, test_mode, nullptr, nullptr, nullptr, test_states},
    {0, GM_KIND_END, nullptr, nullptr, nullptr, nullptr},
};

// The runtime and engine imports, the test mode table in place of the game's, and the
// scene class of the test scene.
inline void install() {
  quorl_link::install_runtime();
  quorl_link::install_engine();
  gm_1A3F::gm_GetAllGameModes_override.fn = [] { return test_modes; };
  gm_1A3F::gm_SceneClassLookup_override.fn = [](std::uint8_t kind) -> GameScene* {
    return kind == test_scene_kind ? &test_scenes[0] : nullptr;
  };
}

// Boots headless on the synthetic disc written to `image` and enters the
// test scene.
inline quorl::Result<quorl_engine::host::Engine> boot(const std::filesystem::path& image) {
  quorl::fixtures::boot_disc().write(image);
  auto disc = quorl_engine::disc::tcm::open(image.string());
  if (!disc) return quorl::err(disc.error());
  install();
  quorl_engine::host::LaunchRecord launch;
  launch.boot_scene = test_mode;
  return quorl_engine::host::boot_scene(std::move(*disc), block_bytes, nullptr, launch);
}

}  // namespace quorl::test::scene
