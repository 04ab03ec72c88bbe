#pragma once
// The engine record and what advances it: one frame step per tick (the
// console's asynchronous work, the scene's frame, the frame end), the scene
// change after a scene has ended, the direct scene switch and the final
// scene exit; the 16 frame hash words; and the process-wide values of the
// frame step.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorl_engine/src/imports.hpp"

namespace quorl_engine::host {

using imports::EnteredScene;

struct Engine {
  std::uint64_t live = 0;  // 1 while a scene is entered and not yet left
  EnteredScene scene{};
  imports::SceneFrameFn frame_fn = nullptr;   // scene.frame
  imports::SceneInfo* scene_rec = nullptr;    // scene.info
  imports::SceneFrameFn frame_fn2 = nullptr;  // scene.frame
  std::int32_t frame = 0;                     // ticks run in the current scene
  std::uint8_t stopped = 0;                   // the scene driver reported the end
};

// A running engine on a freshly entered scene.
Engine entered(const EnteredScene& scene);

// SceneEnter of a scene table entry, then the scene-begin hooks on its
// scene record.
EnteredScene enter_scene(imports::SceneEntry* entry);

// One tick. The low byte of the answer is the scene's continue flag (0: the
// scene ended and the engine is stopped). A stopped engine answers 0 at once.
std::uint32_t step_frame(Engine& engine);

// On a running engine: step_frame, answering 0. On a stopped, live engine:
// leaves the scene and enters the next one, answering 1.
std::uint32_t step_or_change_scene(Engine& engine);

// Leaves the live scene, if any, and enters major scene `major`.
void goto_scene(Engine& engine, std::uint8_t major);

// Leaves the live scene, if any, and marks the engine stopped.
void end_scene(Engine& engine);

using HashWords = std::array<std::uint32_t, 16>;
// The pinned words when the digest hook has pinned some, else computed now.
HashWords frame_hash_words();
void frame_hash_words_into(HashWords& out);
// The fighter module's digest of the current state, words 0 to 15.
void compute_hash_words(HashWords& out);

// Stored by the digest hook each frame; once pinned, never unpinned.
void pin_hash_words(const std::uint32_t* words);
std::optional<HashWords> pinned_hash_words();

// The engine's frame at the start of the latest step.
std::int32_t published_frame();

// The archive parser's counters (any thread): one parse of `nanoseconds`.
void add_file_parse(std::uint64_t nanoseconds);
struct ParseCounters {
  std::uint64_t nanoseconds = 0;
  std::uint64_t count = 0;
};
ParseCounters file_parse_counters();

// Suppresses the slow-tick line.
bool quiet();
void set_quiet(bool on);

// A scene change also runs the new scene's first frame.
bool first_frame();
void set_first_frame(bool on);

// Set while a nested scene entered by a scene command runs.
bool mode_restore();

// QUORL_TICK_SPIKE: milliseconds as a decimal floating-point number
// (optional leading "+"); anything else, or a value that is not text, is
// no threshold.
std::optional<double> parse_tick_spike(std::optional<std::string_view> value);

}  // namespace quorl_engine::host
