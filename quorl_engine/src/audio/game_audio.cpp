#include "quorl_engine/src/audio/game_audio.hpp"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/audio/hooks.hpp"
#include "quorl_engine/src/audio/sim.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_engine::audio {

namespace {

std::atomic<bool> engine_updated{false};

constexpr std::uint8_t victory[22] = {16, 17, 17, 17, 17, 17, 17, 14, 17, 17, 22,
                                      17, 17, 17, 25, 17, 17, 21, 16, 17, 17, 14};

void gap_report() {
  if (!host::audio_switches::dbg_now()) return;
  thread_local std::uint64_t previous = 0;
  const std::uint64_t now = quorl_os::time::now_ns();
  const std::uint64_t before = std::exchange(previous, now);
  if (before == 0) return;
  const std::uint64_t ms = (now - before) / 1'000'000;
  if (ms >= 40) quorl::streams::to_stderr(fmt::format("audio: game thread gap {} ms between audio ticks\n", ms));
}

}  // namespace

OutputChoice choose_output(bool capture, bool window_hidden, const std::optional<std::string>& dump,
                           const std::optional<std::string>& hidden_device) {
  if (capture) return OutputChoice::capture;
  if (window_hidden && dump && !dump->empty()) return OutputChoice::dump_only;
  if (window_hidden && hidden_device != std::optional<std::string>("1")) return OutputChoice::none;
  return OutputChoice::device;
}

quorl::Result<void> start_audio_engine(const std::string& disc_path) {
  auto image = open_disc_image(disc_path);
  if (!image) return std::move(image).take_error();
  auto e = make_synth_engine();
  if (auto r = SynthStart(*e->synth, *image); !r) return r;
  SynthResetMixState(*e->synth);
  sim_install(std::move(e));
  return {};
}

void mark_engine_updated() { engine_updated.store(true, std::memory_order_release); }

quorl::Result<std::unique_ptr<GameAudio>> GameAudio::create(GameAudioOptions o) {
  if (auto r = start_audio_engine(o.disc_path); !r) return std::move(r).take_error();
  const std::int32_t music = o.music.value_or(100), sfx = o.sfx.value_or(100);
  const std::int32_t m = std::clamp(music, 0, 100), s = std::clamp(sfx, 0, 100);
  ax_set_music_gain(m);
  ax_set_sfx_gain(s);
  if (music < 100 || sfx < 100)
    quorl::streams::to_stderr(
        fmt::format("audio: music {}%, sfx {}% (master volume and the host page gain multiply on top)\n", m, s));
  auto g = std::unique_ptr<GameAudio>(new GameAudio());
  g->choice_ =
      choose_output(o.capture, o.window_hidden, host::audio_switches::dump(), host::audio_switches::hidden_device());
  switch (g->choice_) {
    case OutputChoice::capture: g->capture_.emplace(); break;
    case OutputChoice::dump_only:
      o.config.enabled = false;
      g->output_ = AudioOutput::create(std::move(o.config), std::move(o.backend));
      break;
    case OutputChoice::none: break;
    case OutputChoice::device: g->output_ = AudioOutput::create(std::move(o.config), std::move(o.backend)); break;
  }
  return g;
}

void GameAudio::tick() {
  gap_report();
  if (!engine_updated.exchange(false, std::memory_order_acq_rel)) sim_frame_update();
  if (!output_) {
    if (capture_) {
      std::vector<std::int16_t> frame;
      sim_game_frame_capture(frame);
      capture_->insert(capture_->end(), frame.begin(), frame.end());
    } else {
      sim_game_frame();
    }
  } else {
    output_->tick();
    device_open = output_->device_open() ? 1 : 0;
    if (host::audio_switches::dbg_now()) {
      const auto counter = std::int32_t(output_->ring()->underrun_samples.load());
      if (counter != underrun_mark) {
        quorl::streams::to_stderr(fmt::format("audio: +{} underrun frames (ring {} frames)\n", counter - underrun_mark,
                                              output_->ring()->queued()));
        underrun_mark = counter;
      }
    }
  }
  if (ui_countdown != 0 && --ui_countdown == 0) hooks::play_ui_sound(4);
}

bool GameAudio::end_match_reset() {
  if (std::exchange(end_of_match, 0) != 1) return false;
  if (std::exchange(paused_at_end, 0) != 0) sim_pause_all(false);
  return with_synth([](SynthEngine& s) {
    SynthStopMusic(s);
    TKV_AudioSFXKeyOffAll(s);
    SynthResetSounds(s);
    SynthResetSoundsDeferred(s);
  });
}

void GameAudio::enter_main_menu() {
  with_synth([](SynthEngine& s) {
    SynthUnrequestGroups(s, 28);
    SynthRequestGroups(s, 12, 0);
    SynthPlanBanks(s);
  });
  hooks::play_ui_sound(1);
}

void GameAudio::results_audio(bool winner_known, std::int32_t kind) {
  with_synth([](SynthEngine& s) { SynthStopMusic(s); });
  with_synth([](SynthEngine& s) {
    SynthUnrequestGroups(s, 18);
    SynthRequestGroups(s, 2, 24);
    SynthPlanBanks(s);
  });
  if (!winner_known) return;
  const std::uint32_t i = std::uint32_t(kind - 2);
  sim_music_play(i < 22 ? victory[i] : 17);
  hooks::announce_name(kind);
}

std::vector<std::uint8_t> capture_wav_bytes(const std::vector<std::int16_t>& samples) {
  const auto header = wav_header(std::uint32_t(samples.size() * 2));
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.reserve(out.size() + samples.size() * 2);
  for (std::int16_t v : samples) {
    out.push_back(std::uint8_t(std::uint16_t(v)));
    out.push_back(std::uint8_t(std::uint16_t(v) >> 8));
  }
  return out;
}

}  // namespace quorl_engine::audio
