#pragma once
// The USB adapter source: a reader thread per open device keeps the newest
// report, a scanner thread retries opening once a second, the device is
// released while the window is in the background, and rumble reaches the
// device as one four-channel command.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "quorl_platform/src/adapter/convert.hpp"
#include "quorl_platform/src/pad_read.hpp"

namespace quorl_platform::adapter {

inline constexpr std::size_t kReportBytes = 37;
inline constexpr std::uint8_t kReportKind = 0x21;
inline constexpr std::uint8_t kStartCommand = 0x13;
inline constexpr std::uint8_t kRumbleCommand = 0x11;

using AdapterReport = std::array<std::uint8_t, kReportBytes>;

struct ReadOutcome {
  enum Kind : std::uint8_t { Report, Nothing, Failed } kind = Nothing;
  AdapterReport report{};
};

// One open device. Releasing the last reference closes it.
class Transport {
 public:
  virtual ~Transport() = default;
  // Waits at most about 20 ms.
  virtual ReadOutcome read() = 0;
  virtual bool write(const std::uint8_t* bytes, std::size_t size) = 0;
  // Makes a pending read return at once.
  virtual void cancel() = 0;
};

// Tries the transports in their order; null when no device is found.
using AdapterOpener = std::function<std::shared_ptr<Transport>()>;

// QUORL_PAD_IGNORE_ADAPTER, else QUORL_UNATTENDED, begins with "1".
bool adapter_ignored();

// The four channel records of a report.
std::array<ChannelRecord, 4> channels_of(const AdapterReport& report);

struct AdapterShared;
class AdapterHandle;

// The pad reader's adapter: none when ignored; else a handle that has tried
// to open the device once and runs its scanner.
std::shared_ptr<AdapterHandle> open_handle(AdapterOpener opener);

class AdapterHandle final : public pad_read::AdapterSource {
 public:
  explicit AdapterHandle(AdapterOpener opener);
  ~AdapterHandle() override;
  AdapterHandle(const AdapterHandle&) = delete;
  AdapterHandle& operator=(const AdapterHandle&) = delete;

  bool open();
  void start_scanner();
  bool is_open() const;
  // The main reader's per-tick read: closes a device that must not stay
  // open and takes the recalibrate request.
  bool poll(Calibration& calibration, PADStatus* samples);
  // The input thread's read: never closes, never recalibrates.
  bool poll_latest(Calibration& calibration, PADStatus* samples);
  bool suspend_device();
  void resume_device();
  void set_rumble(int channel, std::uint8_t on);

  // As the pad reader uses it; the main reader's calibration lives here.
  bool suspended() const override;
  bool device_open() const override { return is_open(); }
  void request_recalibrate() override;
  void read(PADStatus* samples) override { poll(calibration_, samples); }
  void rumble(int port, bool on) override { set_rumble(port, on ? 1 : 0); }
  void set_foreground(bool on) override;
  void resume() override { resume_device(); }
  void suspend() override { suspend_device(); }

  const Calibration& calibration() const { return calibration_; }

 private:
  std::shared_ptr<AdapterShared> shared_;
  std::thread scanner_;
  Calibration calibration_{};
};

}  // namespace quorl_platform::adapter
