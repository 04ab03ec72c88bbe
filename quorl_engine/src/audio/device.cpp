#include "quorl_engine/src/audio/device.hpp"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "quorl_core/src/debug_fmt.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_os/src/thread.hpp"

namespace quorl_engine::audio {

std::string_view sample_format_name(SampleFormat f) {
  static constexpr std::string_view names[] = {"I8", "I16", "I32", "I64", "U8", "U16", "U32", "U64", "F32", "F64"};
  return names[static_cast<int>(f)];
}

namespace {

double bessel_i0(double y) {
  double sum = 0, term = 1;
  for (int m = 0; m < 32; ++m) {
    if (m > 0) term *= (y / 2) * (y / 2) / (double(m) * double(m));
    sum += term;
  }
  return sum;
}

}  // namespace

std::vector<float> resampler_table(std::uint32_t n) {
  const double c = 0.475 * std::min(double(n) / 32000.0, 1.0);
  const double i0_7 = bessel_i0(7.0);
  std::vector<float> table(257 * 32);
  for (int j = 0; j <= 256; ++j) {
    std::array<double, 32> row{};
    double sum = 0;
    for (int k = 0; k < 32; ++k) {
      const double x = k - 15 - j / 256.0;
      const double r = x / 16.0;
      const double w = std::fabs(r) < 1 ? bessel_i0(7.0 * std::sqrt(1 - r * r)) / i0_7 : 0.0;
      const double s = x == 0 ? 2 * c : std::sin(2 * std::numbers::pi * c * x) / (std::numbers::pi * x);
      row[k] = w * s;
      sum += row[k];
    }
    for (int k = 0; k < 32; ++k) table[j * 32 + k] = float(row[k] / sum);
  }
  return table;
}

StreamState::StreamState(std::shared_ptr<OutputRing> ring, std::shared_ptr<GainCell> volume, std::uint32_t device_rate)
    : ring_(std::move(ring)), volume_(std::move(volume)), rate_(std::max(device_rate, 1u)) {
  if (device_rate == 32000) {
    base_step_ = 0x10000;
  } else {
    base_step_ = std::max<std::uint32_t>(2'097'152'000u / std::max(device_rate, 1u), 1);
    table_ = resampler_table(device_rate);
  }
  step_ = base_step_;
}

void StreamState::trim() {
  const double fill = double(ring_->queued()) / 160.0;
  const double t = double(ring_->cushion.load(std::memory_order_relaxed)) - 0.5;
  double u = (fill - t) / std::max(t, 1.0);
  u = std::clamp(u, -1.0, 1.0);
  u = std::clamp(u * 0.002, -0.002, 0.002);
  const double s = std::round((1 + u) * double(base_step_));
  step_ = std::uint32_t(std::clamp(s, 1.0, 4294967295.0));
}

std::array<float, 2> StreamState::pull() {
  const float rate = float(rate_);
  if (auto v = ring_->pop(true, delay_ns_)) {
    started_ = true;
    const float up = 1000.0f / (4.0f * rate);
    if (in_underrun_) {
      in_underrun_ = false;
      fade_ = 0.0f + up;
    } else if (fade_ < 1.0f) {
      fade_ = std::min(1.0f, fade_ + up);
    }
    if (++since_underrun_ == 10ull * rate_) {
      since_underrun_ = 0;
      const std::uint32_t target = ring_->cushion.load(std::memory_order_relaxed);
      if (target > ring_->cushion_min.load(std::memory_order_relaxed))
        ring_->cushion.store(target - 1, std::memory_order_relaxed);
    }
    last_ = {float(std::int16_t(*v & 0xFFFF)), float(std::int16_t(*v >> 16))};
    return {last_[0] * fade_, last_[1] * fade_};
  }
  if (!started_) return {0.0f, 0.0f};
  ring_->underrun_samples.fetch_add(1, std::memory_order_relaxed);
  if (!in_underrun_) {
    in_underrun_ = true;
    since_underrun_ = 0;
    ring_->underrun_events.fetch_add(1, std::memory_order_relaxed);
    const std::uint32_t target = ring_->cushion.load(std::memory_order_relaxed);
    if (target < ring_->cushion_max.load(std::memory_order_relaxed))
      ring_->cushion.store(target + 1, std::memory_order_relaxed);
  }
  fade_ = std::max(0.0f, fade_ - 1000.0f / (2.0f * rate));
  return {last_[0] * fade_, last_[1] * fade_};
}

std::array<float, 2> StreamState::next_frame() {
  const float v = volume_->value.load(std::memory_order_relaxed) * (1.0f / 32768.0f);
  if (step_ == 0x10000 && base_step_ == 0x10000) {
    const auto f = pull();
    return {f[0] * v, f[1] * v};
  }
  phase_ += step_;
  while (phase_ >= 0x10000) {
    phase_ -= 0x10000;
    history_[history_index_] = pull();
    history_index_ = (history_index_ + 1) % 32;
  }
  const std::size_t p = (phase_ >> 8) % 256;
  const float* row = table_.data() + p * 32;
  float l = 0, r = 0;
  for (std::size_t k = 0; k < 32; ++k) {
    const auto& h = history_[(history_index_ + k) % 32];
    l += row[k] * h[0];
    r += row[k] * h[1];
  }
  return {l * v, r * v};
}

namespace {

template <class T>
void put_frame(T* out, std::uint16_t ch, std::array<float, 2> lr, T (*conv)(float), T silence) {
  if (ch == 1) {
    out[0] = conv((lr[0] + lr[1]) * 0.5f);
    return;
  }
  out[0] = conv(lr[0]);
  out[1] = conv(lr[1]);
  for (std::uint16_t c = 2; c < ch; ++c) out[c] = silence;
}

float conv_f32(float y) { return y; }
std::int32_t conv_i32(float y) {
  if (std::isnan(y)) return 0;
  const double v = double(y) * 2147483648.0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return std::int32_t(-2147483647 - 1);
  return std::int32_t(v);
}
std::int16_t conv_i16(float y) {
  const float v = std::clamp(y * 32768.0f, -32768.0f, 32767.0f);
  return std::int16_t(v);
}
std::uint16_t conv_u16(float y) { return std::uint16_t(std::uint16_t(conv_i16(y)) ^ 0x8000); }

}  // namespace

void StreamState::fill(void* buffer, std::size_t samples, std::uint16_t channels, SampleFormat format,
                       std::uint64_t delay_ns) {
  const std::uint16_t ch = std::max<std::uint16_t>(channels, 1);
  const std::uint32_t frames = std::uint32_t(samples / ch);
  std::uint32_t seen = ring_->largest_callback.load(std::memory_order_relaxed);
  while (frames > seen && !ring_->largest_callback.compare_exchange_weak(seen, frames)) {
  }
  ring_->last_callback.store(frames, std::memory_order_relaxed);
  if (base_step_ != 0x10000) trim();
  const std::uint64_t per_frame = 1'000'000'000ull / rate_;
  for (std::uint32_t i = 0; i < frames; ++i) {
    delay_ns_ = delay_ns + i * per_frame;
    const auto lr = next_frame();
    switch (format) {
      case SampleFormat::F32:
        put_frame<float>(static_cast<float*>(buffer) + std::size_t(i) * ch, ch, lr, conv_f32, 0.0f);
        break;
      case SampleFormat::I32:
        put_frame<std::int32_t>(static_cast<std::int32_t*>(buffer) + std::size_t(i) * ch, ch, lr, conv_i32, 0);
        break;
      case SampleFormat::I16:
        put_frame<std::int16_t>(static_cast<std::int16_t*>(buffer) + std::size_t(i) * ch, ch, lr, conv_i16, 0);
        break;
      case SampleFormat::U16:
        put_frame<std::uint16_t>(static_cast<std::uint16_t*>(buffer) + std::size_t(i) * ch, ch, lr, conv_u16,
                                 std::uint16_t(0x8000));
        break;
      default: return;
    }
  }
}

quorl::Result<OpenedDevice> open_output_device(const Backend& backend, std::shared_ptr<OutputRing> ring,
                                               std::shared_ptr<GainCell> volume, std::uint32_t buffer_ms,
                                               const std::optional<std::string>& name) {
  std::optional<std::string> device;
  if (name) {
    if (auto list = backend.devices()) {
      for (const auto& n : *list)
        if (n && *n == *name) {
          device = *n;
          break;
        }
      if (!device)
        quorl::streams::to_stderr(
            fmt::format("jx: AX: output device {} not found; using the system default\n", quorl::quoted(*name)));
    }
  }
  if (!device) device = backend.default_device();
  if (!device) return quorl::err("no default output device");

  std::optional<StreamConfig> cfg;
  if (auto configs = backend.supported_configs(*device)) {
    for (const auto& c : *configs)
      if (c.channels >= 2 && c.min_rate <= 32000 && 32000 <= c.max_rate) {
        cfg = StreamConfig{c.channels, 32000, c.format, 0};
        break;
      }
  }
  if (!cfg) {
    auto def = backend.default_config(*device);
    if (!def) return quorl::err(def.error());
    cfg = StreamConfig{def->channels, def->max_rate, def->format, 0};
  }
  const std::uint32_t n = cfg->rate;
  if (n == 0 || cfg->channels == 0) return quorl::err("the device reports no rate or no channels");
  ring->device_rate.store(n);

  auto state = std::make_shared<StreamState>(ring, volume, n);
  const SampleFormat format = cfg->format;
  if (format != SampleFormat::I16 && format != SampleFormat::I32 && format != SampleFormat::U16 &&
      format != SampleFormat::F32)
    return quorl::err(fmt::format("unsupported sample format {}", sample_format_name(format)));
  const std::uint16_t channels = cfg->channels;
  DataFn data = [state, channels, format](void* buffer, std::size_t samples, std::uint64_t delay_ns) {
    state->fill(buffer, samples, channels, format, delay_ns);
  };
  ErrorFn error = [](const std::string& text) {
    quorl::streams::to_stderr(fmt::format("quorl_audio: stream error: {}\n", text));
  };
  quorl::Result<std::unique_ptr<Stream>> built = quorl::err("");
  if (buffer_ms != 0) {
    StreamConfig fixed = *cfg;
    fixed.buffer_frames = std::max<std::uint32_t>((n * buffer_ms) / 1000, 32);
    built = backend.build_stream(*device, fixed, data, error);
    if (!built) {
      quorl::streams::to_stderr(fmt::format(
          "quorl_audio: a {} ms device buffer was refused ({}); using the default buffer\n", buffer_ms, built.error()));
      built = backend.build_stream(*device, *cfg, data, error);
    }
  } else {
    built = backend.build_stream(*device, *cfg, data, error);
  }
  if (!built) return quorl::err(built.error());
  std::unique_ptr<Stream> stream = std::move(built).value();
  if (auto played = stream->play(); !played) return quorl::err(played.error());
  return OpenedDevice{std::move(stream), n};
}

KeepAlive::~KeepAlive() {
  std::lock_guard<std::mutex> lock(signal->mutex);
  signal->dropped = true;
  signal->cv.notify_all();
}

void OpenChannel::send(std::variant<std::string, OpenSuccess> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!answer_) answer_ = std::move(answer);
}

void OpenChannel::sender_gone() {
  std::lock_guard<std::mutex> lock(mutex_);
  gone_ = true;
}

std::optional<std::variant<std::string, OpenSuccess>> OpenChannel::try_receive() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (answer_) {
    auto a = std::move(answer_);
    answer_.reset();
    gone_ = true;
    return a;
  }
  if (gone_) return std::variant<std::string, OpenSuccess>(std::string("the audio open thread ended"));
  return std::nullopt;
}

std::shared_ptr<OpenChannel> spawn_audio_open(Backend backend, std::shared_ptr<OutputRing> ring,
                                              std::shared_ptr<GainCell> volume, std::uint32_t buffer_ms,
                                              std::optional<std::string> name) {
  auto channel = std::make_shared<OpenChannel>();
  try {
    // The thread lets go of the channel once it has answered: a channel
    // dropped with its answer untaken drops the keep-alive, and the stream.
    std::thread t = quorl_os::thread::spawn("audio open", [=, ch = channel]() mutable {
      std::optional<quorl::Result<OpenedDevice>> opened;
      try {
        opened.emplace(open_output_device(backend, ring, volume, buffer_ms, name));
      } catch (...) {
        ch->sender_gone();  // no answer: the output stays on its virtual clock
        return;
      }
      if (!*opened) {
        ch->send(opened->error());
        ch->sender_gone();
        return;
      }
      auto signal = std::make_shared<KeepAliveSignal>();
      ch->send(OpenSuccess{(*opened)->rate, std::make_shared<KeepAlive>(signal)});
      ch->sender_gone();
      ch.reset();
      std::unique_lock<std::mutex> lock(signal->mutex);
      signal->cv.wait(lock, [&] { return signal->dropped; });
      lock.unlock();
      (*opened)->stream.reset();
    });
    t.detach();
  } catch (const std::system_error& e) {
    auto fresh = std::make_shared<OpenChannel>();
    fresh->send(fmt::format("audio open thread: {}", e.what()));
    return fresh;
  }
  return channel;
}

std::vector<std::string> list_output_devices(const Backend& backend) {
  std::vector<std::string> out;
  auto list = backend.devices();
  if (!list) return out;
  for (const auto& n : *list)
    if (n && (out.empty() || out.back() != *n)) out.push_back(*n);
  return out;
}

std::optional<std::string> default_output_device(const Backend& backend) { return backend.default_device(); }

// SDL's audio.
namespace {

bool sdl_ready() {
  static std::mutex mutex;
  static int state = 0;  // 0 not tried, 1 ready, 2 failed
  std::lock_guard<std::mutex> lock(mutex);
  if (state == 0) state = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : 2;
  return state == 1;
}

int sdl_index(const std::string& name) {
  const int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n; ++i) {
    const char* got = SDL_GetAudioDeviceName(i, 0);
    if (got != nullptr && name == got) return i;
  }
  return -1;
}

std::optional<SampleFormat> from_sdl(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_S16SYS: return SampleFormat::I16;
    case AUDIO_S32SYS: return SampleFormat::I32;
    case AUDIO_U16SYS: return SampleFormat::U16;
    case AUDIO_F32SYS: return SampleFormat::F32;
    case AUDIO_S8: return SampleFormat::I8;
    case AUDIO_U8: return SampleFormat::U8;
    default: return std::nullopt;
  }
}

SDL_AudioFormat to_sdl(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16: return AUDIO_S16SYS;
    case SampleFormat::I32: return AUDIO_S32SYS;
    case SampleFormat::U16: return AUDIO_U16SYS;
    default: return AUDIO_F32SYS;
  }
}

std::optional<DeviceConfig> sdl_config(const std::string& name) {
  if (!sdl_ready()) return std::nullopt;
  const int i = sdl_index(name);
  if (i < 0) return std::nullopt;
  SDL_AudioSpec preferred{};
  if (SDL_GetAudioDeviceSpec(i, 0, &preferred) != 0) return std::nullopt;
  DeviceConfig c;
  c.channels = preferred.channels != 0 ? preferred.channels : 2;
  // A device without a preferred rate is opened at 48 kHz.
  c.min_rate = c.max_rate = preferred.freq > 0 ? std::uint32_t(preferred.freq) : 48000;
  c.format = from_sdl(preferred.format).value_or(SampleFormat::I16);
  return c;
}

class SdlStream final : public Stream {
 public:
  SdlStream(DataFn data, std::uint16_t channels, std::size_t sample_bytes)
      : data_(std::move(data)), channels_(channels), sample_bytes_(sample_bytes) {}
  ~SdlStream() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }
  quorl::Result<void> open(const std::string& name, const StreamConfig& cfg) {
    SDL_AudioSpec want{};
    want.freq = int(cfg.rate);
    want.format = to_sdl(cfg.format);
    want.channels = std::uint8_t(cfg.channels);
    want.samples = std::uint16_t(std::min<std::uint32_t>(cfg.buffer_frames, 65535));
    want.callback = &SdlStream::trampoline;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the device itself.
    device_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
    if (device_ == 0) return quorl::err(SDL_GetError());
    // SDL gives no playback time: the buffer's length stands in for it.
    delay_ns_ = have.freq > 0 ? std::uint64_t(have.samples) * 1'000'000'000ull / std::uint64_t(have.freq) : 0;
    return {};
  }
  quorl::Result<void> play() override {
    SDL_PauseAudioDevice(device_, 0);
    return {};
  }

 private:
  static void trampoline(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlStream*>(user);
    self->data_(stream, std::size_t(len) / self->sample_bytes_, self->delay_ns_);
  }
  DataFn data_;
  std::uint16_t channels_;
  std::size_t sample_bytes_;
  SDL_AudioDeviceID device_ = 0;
  std::uint64_t delay_ns_ = 0;
};

}  // namespace

Backend sdl_backend() {
  Backend b;
  b.devices = []() -> std::optional<std::vector<std::optional<std::string>>> {
    if (!sdl_ready()) return std::nullopt;
    const int n = SDL_GetNumAudioDevices(0);
    if (n < 0) return std::nullopt;
    std::vector<std::optional<std::string>> out;
    for (int i = 0; i < n; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      out.push_back(name != nullptr ? std::optional<std::string>(name) : std::nullopt);
    }
    return out;
  };
  b.default_device = []() -> std::optional<std::string> {
    if (!sdl_ready()) return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec preferred{};
    if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0 && name != nullptr) {
      std::string s = name;
      SDL_free(name);
      return s;
    }
    if (SDL_GetNumAudioDevices(0) > 0)
      if (const char* first = SDL_GetAudioDeviceName(0, 0)) return std::string(first);
    return std::nullopt;
  };
  b.supported_configs = [](const std::string& name) -> std::optional<std::vector<DeviceConfig>> {
    auto c = sdl_config(name);
    if (!c) return std::nullopt;
    return std::vector<DeviceConfig>{*c};
  };
  b.default_config = [](const std::string& name) -> quorl::Result<DeviceConfig> {
    auto c = sdl_config(name);
    if (!c) return quorl::err(fmt::format("no configuration for {}", name));
    return *c;
  };
  b.build_stream = [](const std::string& name, const StreamConfig& cfg, DataFn data,
                      ErrorFn) -> quorl::Result<std::unique_ptr<Stream>> {
    if (!sdl_ready()) return quorl::err(SDL_GetError());
    const std::size_t bytes = cfg.format == SampleFormat::I16 || cfg.format == SampleFormat::U16 ? 2 : 4;
    auto s = std::make_unique<SdlStream>(std::move(data), cfg.channels, bytes);
    if (auto opened = s->open(name, cfg); !opened) return quorl::err(opened.error());
    return std::unique_ptr<Stream>(std::move(s));
  };
  return b;
}

}  // namespace quorl_engine::audio
