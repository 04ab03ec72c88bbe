#pragma once
// The game side of a play run's audio: it starts the synthesizer for the
// disc, applies the player's music and effect volumes, chooses where the
// mix goes (device, dump file only, virtual clock, or an in-memory capture)
// and runs one audio step per game tick.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/audio/output.hpp"

namespace quorl_engine::audio {

enum class OutputChoice { capture, dump_only, none, device };

// Capture mode first; a hidden window writes only the dump when one is
// named, else opens the device only with QUORL_AUDIO_HIDDEN_DEVICE exactly "1".
OutputChoice choose_output(bool capture, bool window_hidden, const std::optional<std::string>& dump,
                           const std::optional<std::string>& hidden_device);

// Builds the synthesizer on the disc image, starts it, resets its mix state
// and installs it in the engine slot.
quorl::Result<void> start_audio_engine(const std::string& disc_path);

struct GameAudioOptions {
  std::string disc_path;
  bool capture = false;
  bool window_hidden = false;
  std::optional<std::int32_t> music, sfx;  // the settings "music" and "sfx"
  AudioConfig config = audio_config_from_env();
  Backend backend = sdl_backend();
};

class GameAudio {
 public:
  static quorl::Result<std::unique_ptr<GameAudio>> create(GameAudioOptions options);
  void tick();
  bool end_match_reset();
  void enter_main_menu();
  void results_audio(bool winner_known, std::int32_t kind);

  const std::vector<std::int16_t>* capture() const { return capture_ ? &*capture_ : nullptr; }
  AudioOutput* output() const { return output_.get(); }
  OutputChoice choice() const { return choice_; }

  std::uint8_t ui_countdown = 0;
  std::uint8_t end_of_match = 0;
  std::uint8_t paused_at_end = 0;
  std::uint8_t device_open = 0;
  std::int32_t underrun_mark = 0;

 private:
  std::unique_ptr<AudioOutput> output_;
  std::optional<std::vector<std::int16_t>> capture_;
  OutputChoice choice_ = OutputChoice::none;
};

// The scene driver's per-frame audio hook ran this tick (it ran the frame
// update itself).
void mark_engine_updated();

// The capture as a WAV file: PCM, 2 channels, 32 kHz, 16 bits.
std::vector<std::uint8_t> capture_wav_bytes(const std::vector<std::int16_t>& samples);

}  // namespace quorl_engine::audio
