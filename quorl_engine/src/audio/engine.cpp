#include "quorl_engine/src/audio/engine.hpp"

#include <fmt/format.h>

#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_engine::audio {

namespace {

struct Shared {
  std::recursive_mutex mutex;
  std::unique_ptr<Engine> engine;
};

Shared& shared() {
  static Shared* const s = new Shared;
  return *s;
}

}  // namespace

SoundGuard::SoundGuard(std::source_location where) : lock_(shared().mutex), where_(where) {
  if (host::audio_switches::dbg()) start_ns_ = quorl_os::time::now_ns();
}

SoundGuard::~SoundGuard() {
  if (start_ns_ == 0) return;
  const double ms = double(quorl_os::time::now_ns() - start_ns_) / 1e6;
  lock_.unlock();
  if (ms >= 8.0)
    quorl::streams::to_stderr(hold_report(ms, where_.file_name(), where_.line(), quorl_os::thread::current_name()));
}

Engine* SoundGuard::engine() const { return shared().engine.get(); }

SoundGuard sound_lock(std::source_location where) { return SoundGuard(where); }

void install_engine(std::size_t memory_bytes) {
  auto e = std::make_unique<Engine>();
  e->memory.assign(memory_bytes, 0);
  auto guard = sound_lock();
  shared().engine = std::move(e);
}

std::unique_ptr<Engine> exchange_engine(std::unique_ptr<Engine> e) {
  auto guard = sound_lock();
  std::swap(shared().engine, e);
  return e;
}

void remove_engine() {
  auto guard = sound_lock();
  shared().engine.reset();
}

const Frame& render_engine_frame(Engine& e) {
  if (e.callback != nullptr) {
    e.in_callback = true;
    e.callback();
    e.in_callback = false;
  } else if (e.synth && e.synth->started) {
    e.in_callback = true;
    AXDriverCallback(*e.synth);
    e.in_callback = false;
  }
  ++e.frames;
  if (e.synth) return e.ax->render_frame(e.synth->memory.bytes);
  return e.ax->render_frame(e.memory);
}

std::string hold_report(double ms, std::string_view file, std::uint32_t line, std::string_view thread) {
  return fmt::format("audio: sound held {:.1f} ms by {}:{} ({})\n", ms, file, line, thread);
}

}  // namespace quorl_engine::audio
