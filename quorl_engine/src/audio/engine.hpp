#pragma once
// The audio engine behind its one lock: the AX state, the sample memory it
// reads, the game's registered frame callback and the DSP frame counter.
// Every AX call, every rendered frame and every output tick runs under the
// lock; it is recursive so that the game's frame callback, run by a render,
// can make AX calls of its own.
#include <cstdint>
#include <memory>
#include <mutex>
#include <source_location>
#include <vector>

#include "quorl_engine/src/audio/ax.hpp"
#include "quorl_engine/src/audio/synth.hpp"

namespace quorl_engine::audio {

using DriverCallback = void (*)();

struct Engine {
  std::unique_ptr<AxState> ax = ax_state_new();
  std::vector<std::uint8_t> memory;  // the sample memory the voices read
  DriverCallback callback = nullptr;
  bool in_callback = false;
  std::uint64_t frames = 0;
  // The sound-effect synthesizer over this AX state, when the game's audio
  // runs on it; its driver frame is then the frame callback and its sample
  // memory the one the voices read.
  std::unique_ptr<SynthEngine> synth;
  bool callback_registered() const { return callback != nullptr || (synth && synth->started); }
};

// Holds the sound lock; with QUORL_AUDIO_DBG a hold of 8 ms or more is
// reported on release with the holder's place and thread.
class SoundGuard {
 public:
  explicit SoundGuard(std::source_location where);
  ~SoundGuard();
  SoundGuard(const SoundGuard&) = delete;
  SoundGuard& operator=(const SoundGuard&) = delete;
  // The installed engine, or null.
  Engine* engine() const;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  std::source_location where_;
  std::uint64_t start_ns_ = 0;
};

SoundGuard sound_lock(std::source_location where = std::source_location::current());

// Installs a fresh engine with `memory_bytes` of zeroed sample memory (an
// earlier one is dropped); `remove_engine` drops it.
void install_engine(std::size_t memory_bytes);
void remove_engine();
// Puts `e` in the slot and answers the engine it replaces.
std::unique_ptr<Engine> exchange_engine(std::unique_ptr<Engine> e);

// One frame of the engine: the game's frame callback (marked as inside it),
// the frame counter, the DSP frame. Under the sound lock.
const Frame& render_engine_frame(Engine& e);

// The hold report's text.
std::string hold_report(double ms, std::string_view file, std::uint32_t line, std::string_view thread);

}  // namespace quorl_engine::audio
