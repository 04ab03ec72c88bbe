#include "quorl_engine/src/audio/output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_engine::audio {

namespace sw = host::audio_switches;

namespace {

std::atomic<std::uint32_t> host_permille{1000};
std::atomic<std::uint32_t> host_counter{0};
std::atomic<ArenaScopeHook> scope_hook{nullptr};

constexpr std::uint64_t frame_ns = 5'000'000;

template <class Fn>
void in_scope(Fn fn) {
  ArenaScopeHook hook = scope_hook.load();
  if (hook == nullptr) {
    fn();
    return;
  }
  const std::int32_t previous = hook(0);
  fn();
  hook(previous);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return quorl::text::ascii_lower(a) == quorl::text::ascii_lower(b);
}

}  // namespace

void set_host_volume(std::uint32_t permille) {
  host_permille.store(permille);
  host_counter.fetch_add(1);
}
std::uint32_t host_volume() { return host_permille.load(); }
std::uint32_t host_volume_counter() { return host_counter.load(); }

void install_arena_scope_hook(ArenaScopeHook hook) {
  ArenaScopeHook none = nullptr;
  scope_hook.compare_exchange_strong(none, hook);
}

std::int32_t parse_setting_int(std::string_view text) {
  text = quorl::text::trim(text);
  if (text.empty()) return 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::uint64_t mag = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    mag = std::min<std::uint64_t>(mag * 10 + std::uint64_t(c - '0'), 2147483648ull);
  }
  const std::int64_t v = negative ? -std::int64_t(mag) : std::int64_t(mag);
  return std::int32_t(std::clamp<std::int64_t>(v, -2147483648ll, 2147483647ll));
}

AudioConfig audio_config_from_env() {
  AudioConfig c;
  const auto ll = sw::low_latency();
  c.low_latency = ll && !ll->empty() && *ll != "0";
  if (!c.low_latency)
    if (const auto mode = sw::mode()) c.low_latency = ascii_iequal(*mode, "low");
  if (const auto ms = sw::latency_ms())
    c.cushion_frames = std::uint32_t(std::clamp(parse_setting_int(*ms), 5, 200)) / 5;
  else
    c.cushion_frames = c.low_latency ? 2 : 12;
  if (const auto ms = sw::buffer_ms())
    c.buffer_ms = std::uint32_t(std::clamp(parse_setting_int(*ms), 0, 100));
  else
    c.buffer_ms = c.low_latency ? 5 : 0;
  c.cushion_max = c.low_latency ? std::max(c.cushion_frames, 8u) : c.cushion_frames + 8;
  c.no_effects = sw::nofx();
  if (auto d = sw::dump(); d && !d->empty()) c.dump_path = *d;
  if (auto d = sw::device(); d && !d->empty()) c.device = *d;
  c.game_thread = sw::game_thread();
  return c;
}

std::string audio_cfg_path() {
  if (auto p = sw::cfg(); p && !p->empty()) return *p;
  if (auto exe = quorl_os::process::executable_path()) return quorl::fileio::with_file_name(*exe, "audio.cfg");
  return "audio.cfg";
}

std::int32_t read_volume_setting() {
  std::int32_t value = 100;
  if (auto text = quorl::fileio::read_file(audio_cfg_path())) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line = quorl::text::trim(line);
      if (line.size() < 6 || !line.starts_with("volume")) continue;
      std::string_view v = quorl::text::trim(line.substr(6));
      if (v.empty() || v[0] != '=') continue;
      v = quorl::text::trim(v.substr(1));
      if (v.empty() || !((v[0] >= '0' && v[0] <= '9') || v[0] == '+' || v[0] == '-')) continue;
      value = std::clamp(parse_setting_int(v), 0, 100);
    }
  }
  if (auto env = sw::volume(); env && !env->empty()) value = std::clamp(parse_setting_int(*env), 0, 100);
  return value;
}

quorl::Result<void> write_volume_setting(std::int32_t percent) {
  const std::int32_t p = std::clamp(percent, 0, 100);
  return quorl::fileio::write_replacing(
      audio_cfg_path(), fmt::format("# quorl-pc audio settings (the game rewrites this file)\nvolume = {}\n", p));
}

std::array<std::uint8_t, 44> wav_header(std::uint32_t data_bytes) {
  std::array<std::uint8_t, 44> h{};
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = std::uint8_t(v >> (8 * i));
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    h[at] = std::uint8_t(v);
    h[at + 1] = std::uint8_t(v >> 8);
  };
  std::memcpy(h.data(), "RIFF", 4);
  put32(4, data_bytes + 36);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 2);
  put32(24, 32000);
  put32(28, 128000);
  put16(32, 4);
  put16(34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  put32(40, data_bytes);
  return h;
}

std::unique_ptr<WavDumpWriter> WavDumpWriter::create(const std::string& path) {
  const int fd = quorl_os::file::create_file(path.c_str());
  if (fd < 0) return nullptr;
  const auto h = wav_header(0);
  if (quorl_os::file::write_all(fd, std::string_view(reinterpret_cast<const char*>(h.data()), h.size())) != 0) {
    quorl_os::file::close_file(fd);
    return nullptr;
  }
  return std::unique_ptr<WavDumpWriter>(new WavDumpWriter(fd));
}

WavDumpWriter::~WavDumpWriter() {
  if (fd_ >= 0) quorl_os::file::close_file(fd_);
}

void WavDumpWriter::rewrite_header() {
  const auto h = wav_header(bytes_);
  quorl_os::file::write_all_at(fd_, 0, std::string_view(reinterpret_cast<const char*>(h.data()), h.size()));
}

void WavDumpWriter::write_frame(const std::int16_t* samples, std::size_t count) {
  std::string bytes(count * 2, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    bytes[2 * i] = char(std::uint16_t(samples[i]) & 0xFF);
    bytes[2 * i + 1] = char(std::uint16_t(samples[i]) >> 8);
  }
  if (quorl_os::file::write_all(fd_, bytes) != 0) return;
  bytes_ += std::uint32_t(bytes.size());
  if (bytes_ % 128000 == 0) rewrite_header();
}

void WavDumpWriter::finish() { rewrite_header(); }

AudioOutput::AudioOutput(AudioConfig config, Backend backend)
    : config_(std::move(config)),
      ring_(std::make_shared<OutputRing>(config_.cushion_frames, config_.cushion_max)),
      gain_(std::make_shared<GainCell>()),
      host_seen_(host_volume_counter()) {
  if (config_.enabled) channel_ = spawn_audio_open(std::move(backend), ring_, gain_, config_.buffer_ms, config_.device);
}

std::unique_ptr<AudioOutput> AudioOutput::create(AudioConfig config, Backend backend) {
  return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(config), std::move(backend)));
}

AudioOutput::~AudioOutput() {
  stop_mixer();
  if (dump_) dump_->finish();
  dump_.reset();
  stream_.reset();
}

std::int32_t AudioOutput::volume() {
  if (volume_ < 0) volume_ = read_volume_setting();
  return volume_;
}

void AudioOutput::set_gain_from(std::int32_t percent) {
  gain_->value.store(float(host_volume()) * (float(percent) / 100.0f) / 1000.0f);
}

void AudioOutput::set_volume(std::int32_t percent) {
  volume_ = std::clamp(percent, 0, 100);
  set_gain_from(volume_);
}

void AudioOutput::start(Engine& engine) {
  started_ = true;
  engine.ax->no_effects = config_.no_effects ? 1 : 0;
  if (config_.dump_path) {
    if (auto w = WavDumpWriter::create(*config_.dump_path)) {
      if (dump_) dump_->finish();
      dump_ = std::move(w);
    }
  }
  poll_open();
}

void AudioOutput::poll_open() {
  if (!channel_) return;
  auto answer = channel_->try_receive();
  if (!answer) return;
  channel_.reset();
  if (auto* ok = std::get_if<OpenSuccess>(&*answer)) {
    set_gain_from(volume());
    stream_ = std::move(ok->keep_alive);
    device_open_ = true;
  }
}

std::uint32_t AudioOutput::pump(Engine& engine, std::uint64_t now) {
  if (const std::uint32_t counter = host_volume_counter(); counter != host_seen_) {
    host_seen_ = counter;
    const std::int32_t v = volume();
    set_gain_from(v);
    quorl::streams::to_stderr(fmt::format("jx: AX: mixer gain {:.4f} (game {}%, host {:.3f})\n", gain_->value.load(), v,
                                          double(host_volume()) / 1000.0));
  }
  if (!engine.callback_registered()) {
    clock_ = now;
    return 0;
  }
  in_scope([&] {
    if (!started_) start(engine);
    if (channel_) poll_open();
  });
  std::uint32_t due = 0;
  if (device_open_) {
    const std::uint32_t target = ring_->goal_frames();
    const std::uint32_t queued = ring_->queued_frames();
    due = target > queued ? target - queued : 0;
  } else if (!clock_ || now < *clock_ || now - *clock_ > 100'000'000) {
    clock_ = now;
  } else {
    due = std::uint32_t((now - *clock_) / frame_ns);
    *clock_ += std::uint64_t(due) * frame_ns;
  }
  const std::uint32_t n = std::min(due, max_frames_per_round);
  for (std::uint32_t k = 0; k < n; ++k) {
    const Frame& f = render_engine_frame(engine);
    if (dump_) dump_->write_frame(f.data(), f.size());
    if (device_open_) ring_->push(f.data(), f.size());
  }
  return n;
}

std::uint32_t AudioOutput::tick() { return tick_at(quorl_os::time::now_ns()); }

std::uint32_t AudioOutput::tick_at(std::uint64_t now) {
  if (mixer_) return 0;
  std::uint32_t n = 0;
  {
    auto guard = sound_lock();
    Engine* e = guard.engine();
    if (e == nullptr) return 0;
    n = pump(*e, now);
  }
  if (device_open_ && !config_.dump_path && !config_.game_thread) in_scope([&] { spawn_mixer(); });
  return n;
}

bool AudioOutput::spawn_mixer() {
  auto m = spawn_mixer_thread(ring_);
  if (!m) return false;
  if (mixer_) {
    // One producer only: the earlier thread is told to stop, not joined.
    mixer_->stop->store(true);
    mixer_->thread.detach();
  }
  mixer_ = std::move(m);
  return true;
}

void AudioOutput::stop_mixer() { stop_mixer_thread(std::move(mixer_)); }

}  // namespace quorl_engine::audio
