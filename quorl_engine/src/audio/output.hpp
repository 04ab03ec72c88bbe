#pragma once
// The output side of the audio engine: its configuration from the
// environment, the ring and gain cell, the device opened in the background
// and taken once the game's audio driver runs, the virtual 5 ms clock when
// there is no device, the mixer thread once a device plays, an optional WAV
// dump of everything rendered, and the master volume kept in `audio.cfg`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/audio/device.hpp"
#include "quorl_engine/src/audio/engine.hpp"
#include "quorl_engine/src/audio/mixer.hpp"
#include "quorl_engine/src/audio/ring.hpp"

namespace quorl_engine::audio {

struct AudioConfig {
  std::optional<std::string> dump_path;
  std::optional<std::string> device;
  std::uint32_t cushion_frames = 12;
  std::uint32_t cushion_max = 20;
  std::uint32_t buffer_ms = 0;
  bool low_latency = false;
  bool no_effects = false;
  bool game_thread = false;
  bool enabled = true;  // off: no device is opened (the dump and clock still run)
};

AudioConfig audio_config_from_env();

// Lenient integers: trimmed, an optional sign, the digits up to the first
// other character; nothing readable gives 0; saturating.
std::int32_t parse_setting_int(std::string_view text);
std::string audio_cfg_path();
std::int32_t read_volume_setting();
quorl::Result<void> write_volume_setting(std::int32_t percent);

// The system volume in permille and its change counter.
void set_host_volume(std::uint32_t permille);
std::uint32_t host_volume();
std::uint32_t host_volume_counter();

// The allocation-scope hook: takes a mode, answers the previous one. Set
// once; device start-up, its threads and files run between hook(0) and
// hook(previous).
using ArenaScopeHook = std::int32_t (*)(std::int32_t mode);
void install_arena_scope_hook(ArenaScopeHook hook);

// The 44-byte header of a PCM dump: 2 channels, 32 kHz, 16 bits.
std::array<std::uint8_t, 44> wav_header(std::uint32_t data_bytes);

class WavDumpWriter {
 public:
  // None when the file cannot be created or its header cannot be written.
  static std::unique_ptr<WavDumpWriter> create(const std::string& path);
  ~WavDumpWriter();
  void write_frame(const std::int16_t* samples, std::size_t count);
  void finish();
  std::uint32_t bytes() const { return bytes_; }

 private:
  explicit WavDumpWriter(int fd) : fd_(fd) {}
  void rewrite_header();
  int fd_ = -1;
  std::uint32_t bytes_ = 0;
};

class AudioOutput {
 public:
  // Starts the device-open thread at once.
  static std::unique_ptr<AudioOutput> create(AudioConfig config, Backend backend = sdl_backend());
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // The game thread's tick: renders what is due unless the mixer runs, and
  // starts the mixer once a device is open (no dump, no game-thread switch).
  std::uint32_t tick();
  std::uint32_t tick_at(std::uint64_t now_ns);
  // Renders the due frames of the engine (0..16); the sound lock is held.
  std::uint32_t pump(Engine& engine, std::uint64_t now_ns);
  void start(Engine& engine);
  void poll_open();

  std::int32_t volume();
  void set_volume(std::int32_t percent);

  bool spawn_mixer();
  void stop_mixer();

  bool device_open() const { return device_open_; }
  bool started() const { return started_; }
  bool mixer_running() const { return mixer_ != nullptr; }
  bool open_pending() const { return channel_ != nullptr; }
  const AudioConfig& config() const { return config_; }
  const std::shared_ptr<OutputRing>& ring() const { return ring_; }
  const std::shared_ptr<GainCell>& gain() const { return gain_; }
  const WavDumpWriter* dump() const { return dump_.get(); }

 private:
  AudioOutput(AudioConfig config, Backend backend);
  void set_gain_from(std::int32_t percent);

  std::unique_ptr<WavDumpWriter> dump_;
  std::shared_ptr<KeepAlive> stream_;
  std::shared_ptr<OpenChannel> channel_;
  AudioConfig config_;
  std::optional<std::uint64_t> clock_;
  std::shared_ptr<OutputRing> ring_;
  std::shared_ptr<GainCell> gain_;
  std::int32_t volume_ = -1;
  std::uint32_t host_seen_ = 0;
  bool device_open_ = false;
  bool started_ = false;
  std::unique_ptr<MixerThread> mixer_;
};

}  // namespace quorl_engine::audio
