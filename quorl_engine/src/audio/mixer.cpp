#include "quorl_engine/src/audio/mixer.hpp"

#include <algorithm>
#include <mutex>

#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_engine::audio {

std::uint32_t mixer_round(OutputRing& ring) {
  const std::uint32_t fill = ring.queued_frames();
  const std::uint32_t goal = ring.goal_frames();
  if (fill >= goal) return 0;
  const std::uint32_t n = std::min(goal - fill, max_frames_per_round);
  auto guard = sound_lock();
  Engine* e = guard.engine();
  if (e == nullptr) return 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const Frame& f = render_engine_frame(*e);
    ring.push(f.data(), f.size());
  }
  return n;
}

void mixer_loop(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<OutputRing> ring) {
  quorl_os::thread::raise_current_to_time_critical();
  while (!stop->load(std::memory_order_acquire)) {
    mixer_round(*ring);
    quorl_os::time::sleep_ns(1'000'000);
  }
}

std::unique_ptr<MixerThread> spawn_mixer_thread(std::shared_ptr<OutputRing> ring) {
  auto m = std::make_unique<MixerThread>();
  m->stop = std::make_shared<std::atomic<bool>>(false);
  try {
    m->thread = quorl_os::thread::spawn("quorl-audio-mixer",
                                        [stop = m->stop, ring = std::move(ring)] { mixer_loop(stop, ring); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return m;
}

void stop_mixer_thread(std::unique_ptr<MixerThread> mixer) {
  if (!mixer) return;
  mixer->stop->store(true, std::memory_order_release);
  if (mixer->thread.joinable()) mixer->thread.join();
}

namespace {

struct GameFrameClock {
  std::mutex mutex;
  std::uint32_t remainder = 0;
};

GameFrameClock& game_frame_clock() {
  static GameFrameClock* const c = new GameFrameClock;
  return *c;
}

template <class Sink>
std::uint32_t sim_step(Sink sink) {
  GameFrameClock& clock = game_frame_clock();
  std::lock_guard<std::mutex> frame_lock(clock.mutex);
  const std::uint32_t frames = (clock.remainder + 10) / 3;
  clock.remainder = (clock.remainder + 10) % 3;
  auto guard = sound_lock();
  if (Engine* e = guard.engine())
    for (std::uint32_t k = 0; k < frames; ++k) sink(render_engine_frame(*e));
  return frames;
}

}  // namespace

std::uint32_t sim_game_frame() {
  return sim_step([](const Frame&) {});
}

std::uint32_t sim_game_frame_capture(std::vector<std::int16_t>& capture) {
  return sim_step([&](const Frame& f) { capture.insert(capture.end(), f.begin(), f.end()); });
}

}  // namespace quorl_engine::audio
