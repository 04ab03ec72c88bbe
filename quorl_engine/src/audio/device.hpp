#pragma once
// The device end of the ring: the output library behind a small backend
// record, opening the device on the "audio open" thread, and the stream's
// data callback (32 kHz to the device rate with a windowed-sinc polyphase
// resampler, drift trim, underrun fades, the adaptive cushion, the master
// volume and the device's sample format).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/audio/ring.hpp"

namespace quorl_engine::audio {

// The output library's sample formats by number.
enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };
std::string_view sample_format_name(SampleFormat f);

// The master volume: a float read by the callback for every frame.
struct GainCell {
  std::atomic<float> value{1.0f};
};

struct DeviceConfig {
  std::uint16_t channels = 2;
  std::uint32_t min_rate = 0, max_rate = 0;
  SampleFormat format = SampleFormat::F32;
};

struct StreamConfig {
  std::uint16_t channels = 2;
  std::uint32_t rate = 0;
  SampleFormat format = SampleFormat::F32;
  std::uint32_t buffer_frames = 0;  // 0: the library's default
};

// The library calls `data` with the buffer, its sample count and the
// expected delay until the buffer's first frame plays.
using DataFn = std::function<void(void* buffer, std::size_t samples, std::uint64_t delay_ns)>;
using ErrorFn = std::function<void(const std::string& text)>;

class Stream {
 public:
  virtual ~Stream() = default;
  virtual quorl::Result<void> play() = 0;
};

// The operations used of the output library. A device is named by its name;
// an empty name is the default device.
struct Backend {
  // Names of the output devices (none for a name that cannot be read); none
  // when the list cannot be read.
  std::function<std::optional<std::vector<std::optional<std::string>>>()> devices;
  std::function<std::optional<std::string>()> default_device;
  std::function<std::optional<std::vector<DeviceConfig>>(const std::string&)> supported_configs;
  std::function<quorl::Result<DeviceConfig>(const std::string&)> default_config;
  std::function<quorl::Result<std::unique_ptr<Stream>>(const std::string&, const StreamConfig&, DataFn, ErrorFn)>
      build_stream;
};

// SDL's audio: one config per device from its preferred format; a device
// without a preferred rate reports 48,000 Hz. The default device is the
// system's, else the first listed.
Backend sdl_backend();

// The resampler and fades of one open stream; lives in its data callback.
class StreamState {
 public:
  StreamState(std::shared_ptr<OutputRing> ring, std::shared_ptr<GainCell> volume, std::uint32_t device_rate);

  // Fills `samples` values of `format` for `channels` channels.
  void fill(void* buffer, std::size_t samples, std::uint16_t channels, SampleFormat format, std::uint64_t delay_ns);

  std::uint32_t base_step() const { return base_step_; }
  std::uint32_t step() const { return step_; }
  float fade_gain() const { return fade_; }
  const std::vector<float>& table() const { return table_; }

 private:
  void trim();
  std::array<float, 2> next_frame();
  std::array<float, 2> pull();

  std::shared_ptr<OutputRing> ring_;
  std::shared_ptr<GainCell> volume_;
  std::vector<float> table_;  // 257 x 32
  std::array<std::array<float, 2>, 32> history_{};
  std::uint64_t history_index_ = 0;
  std::uint64_t delay_ns_ = 0;
  std::uint32_t step_ = 0x10000;
  std::uint32_t phase_ = 0;
  float fade_ = 1.0f;
  std::uint32_t base_step_ = 0x10000;
  std::uint32_t rate_ = 32000;
  bool started_ = false;
  bool in_underrun_ = false;
  std::uint64_t since_underrun_ = 0;
  std::array<float, 2> last_{};
};

// The filter of a device at `device_rate`: 257 phases of 32 taps, each row
// normalised to unity gain.
std::vector<float> resampler_table(std::uint32_t device_rate);

struct OpenedDevice {
  std::unique_ptr<Stream> stream;
  std::uint32_t rate = 0;
};

// Opens the named device (else the default), prefers 32 kHz stereo, stores
// the rate in the ring and starts the stream.
quorl::Result<OpenedDevice> open_output_device(const Backend& backend, std::shared_ptr<OutputRing> ring,
                                               std::shared_ptr<GainCell> volume, std::uint32_t buffer_ms,
                                               const std::optional<std::string>& name);

// The open thread's answer: the device rate and the keep-alive that holds
// the stream open, or a failure text. Dropping the keep-alive stops the
// stream.
struct KeepAliveSignal {
  std::mutex mutex;
  std::condition_variable cv;
  bool dropped = false;
};
struct KeepAlive {
  explicit KeepAlive(std::shared_ptr<KeepAliveSignal> s) : signal(std::move(s)) {}
  ~KeepAlive();
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;
  std::shared_ptr<KeepAliveSignal> signal;
};
struct OpenSuccess {
  std::uint32_t rate = 0;
  std::shared_ptr<KeepAlive> keep_alive;
};

class OpenChannel {
 public:
  void send(std::variant<std::string, OpenSuccess> answer);
  void sender_gone();
  // Nothing yet: none; the thread ended without answering: a failure.
  std::optional<std::variant<std::string, OpenSuccess>> try_receive();

 private:
  std::mutex mutex_;
  std::optional<std::variant<std::string, OpenSuccess>> answer_;
  bool gone_ = false;
};

// Starts the "audio open" thread; its channel gets exactly one answer.
std::shared_ptr<OpenChannel> spawn_audio_open(Backend backend, std::shared_ptr<OutputRing> ring,
                                              std::shared_ptr<GainCell> volume, std::uint32_t buffer_ms,
                                              std::optional<std::string> name);

// The device lists of the play command and the settings screens.
std::vector<std::string> list_output_devices(const Backend& backend);
std::optional<std::string> default_output_device(const Backend& backend);

}  // namespace quorl_engine::audio
