#pragma once
// Who renders frames: the "quorl-audio-mixer" thread that tops the ring up
// to its goal every millisecond, and the fixed stepping of tools and
// captures (10 frames per three 60 Hz game frames).
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "quorl_engine/src/audio/engine.hpp"
#include "quorl_engine/src/audio/ring.hpp"

namespace quorl_engine::audio {

inline constexpr std::uint32_t max_frames_per_round = 16;

// One round of the mixer: when the ring holds fewer whole frames than its
// goal, renders min(missing, 16) frames under the sound lock (none without
// an engine) and pushes them. Returns the frames rendered.
std::uint32_t mixer_round(OutputRing& ring);

// The mixer thread's body: rounds with a 1 ms sleep until `stop` is set.
void mixer_loop(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<OutputRing> ring);

struct MixerThread {
  std::shared_ptr<std::atomic<bool>> stop;
  std::thread thread;
};

// Starts the mixer thread; none when the thread cannot start.
std::unique_ptr<MixerThread> spawn_mixer_thread(std::shared_ptr<OutputRing> ring);
// Sets the stop flag and waits for the thread.
void stop_mixer_thread(std::unique_ptr<MixerThread> mixer);

// Fixed stepping without any output: 3, 3, 4, 3, 3, 4 ... frames per call,
// rendered under the sound lock and discarded, or appended to `capture`.
std::uint32_t sim_game_frame();
std::uint32_t sim_game_frame_capture(std::vector<std::int16_t>& capture);

}  // namespace quorl_engine::audio
