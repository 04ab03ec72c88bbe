#include "quorl_platform/src/adapter/handle.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "quorl_os/src/thread.hpp"
#include "quorl_platform/src/log.hpp"

namespace quorl_platform::adapter {

struct ReaderShared {
  std::mutex report_lock;
  std::optional<AdapterReport> newest;
  std::atomic<bool> stop{false};
  std::atomic<bool> gone{false};
};

struct OpenDevice {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<ReaderShared> reader;
  std::thread thread;
};

struct AdapterShared {
  AdapterOpener opener;
  std::mutex device_lock;
  std::optional<OpenDevice> device;
  std::mutex scanner_lock;
  bool wake = false;
  std::condition_variable scanner_cv;
  std::mutex rumble_lock;
  std::array<std::uint8_t, 4> rumble{};
  std::atomic<bool> foreground{true};
  std::atomic<bool> suspended{false};
  std::atomic<bool> recalibrate{false};
  std::atomic<bool> stop_scanner{false};
  bool ignored = false;
};

namespace {

bool starts_with_one(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '1';
}

void reader_loop(std::shared_ptr<Transport> transport, std::shared_ptr<ReaderShared> reader) {
  while (!reader->stop.load()) {
    ReadOutcome outcome = transport->read();
    if (outcome.kind == ReadOutcome::Report) {
      std::lock_guard lock(reader->report_lock);
      reader->newest = outcome.report;
    } else if (outcome.kind == ReadOutcome::Failed) {
      reader->gone.store(true);
      return;
    }
  }
}

// With the device lock held.
void close_device(AdapterShared& s) {
  if (!s.device) return;
  OpenDevice device = std::move(*s.device);
  s.device.reset();
  device.reader->stop.store(true);
  device.transport->cancel();
  if (device.thread.joinable()) device.thread.join();
}

bool unusable(const AdapterShared& s) { return !s.foreground.load() || s.ignored || s.suspended.load(); }

// With the device lock held.
bool try_open(AdapterShared& s, bool quiet) {
  if (s.device) return true;
  if (unusable(s)) return false;
  std::shared_ptr<Transport> transport = s.opener ? s.opener() : nullptr;
  if (!transport) {
    if (!quiet) platform_log("jx: tc adapter: no KTA-417 adapter found; using the gamepad path instead.");
    return false;
  }
  auto reader = std::make_shared<ReaderShared>();
  OpenDevice device{transport, reader, {}};
  try {
    device.thread =
        quorl_os::thread::spawn("tc-adapter-reader", [transport, reader] { reader_loop(transport, reader); });
  } catch (const std::system_error&) {
    // Open without a reader thread: it never delivers a report.
  }
  close_device(s);
  s.device = std::move(device);
  if (unusable(s)) {
    platform_log("jx: tc adapter: opened while suspended - closing it again");
    close_device(s);
    return false;
  }
  return true;
}

void scanner_loop(std::shared_ptr<AdapterShared> s) {
  for (;;) {
    {
      std::unique_lock lock(s->scanner_lock);
      if (!s->wake) s->scanner_cv.wait_for(lock, std::chrono::seconds(1), [&] { return s->wake; });
      s->wake = false;
    }
    if (s->stop_scanner.load()) return;
    if (unusable(*s)) continue;
    std::lock_guard lock(s->device_lock);
    try_open(*s, true);
  }
}

void wake_scanner(AdapterShared& s) {
  {
    std::lock_guard lock(s.scanner_lock);
    s.wake = true;
  }
  s.scanner_cv.notify_all();
}

}  // namespace

bool adapter_ignored() { return starts_with_one("QUORL_PAD_IGNORE_ADAPTER") || starts_with_one("QUORL_UNATTENDED"); }

std::array<ChannelRecord, 4> channels_of(const AdapterReport& report) {
  std::array<ChannelRecord, 4> channels;
  for (int n = 0; n < 4; ++n) std::memcpy(&channels[n], report.data() + 1 + 9 * n, sizeof(ChannelRecord));
  return channels;
}

std::shared_ptr<AdapterHandle> open_handle(AdapterOpener opener) {
  if (adapter_ignored()) return nullptr;
  auto handle = std::make_shared<AdapterHandle>(std::move(opener));
  handle->open();
  handle->start_scanner();
  return handle;
}

AdapterHandle::AdapterHandle(AdapterOpener opener) : shared_(std::make_shared<AdapterShared>()) {
  shared_->opener = std::move(opener);
  shared_->ignored = adapter_ignored();
}

AdapterHandle::~AdapterHandle() {
  shared_->stop_scanner.store(true);
  wake_scanner(*shared_);
  if (scanner_.joinable()) scanner_.join();
  std::lock_guard lock(shared_->device_lock);
  close_device(*shared_);
}

bool AdapterHandle::open() {
  std::lock_guard lock(shared_->device_lock);
  return try_open(*shared_, false);
}

void AdapterHandle::start_scanner() {
  if (shared_->ignored || scanner_.joinable()) return;
  try {
    scanner_ = quorl_os::thread::spawn("tc-adapter-scan", [s = shared_] { scanner_loop(s); });
  } catch (const std::system_error&) {
    // No scanner: an adapter plugged in later is not picked up.
  }
}

bool AdapterHandle::is_open() const {
  std::lock_guard lock(shared_->device_lock);
  return shared_->device.has_value();
}

bool AdapterHandle::suspended() const { return shared_->suspended.load(); }

void AdapterHandle::request_recalibrate() { shared_->recalibrate.store(true); }

void AdapterHandle::set_foreground(bool on) { shared_->foreground.store(on); }

bool AdapterHandle::poll(Calibration& calibration, PADStatus* samples) {
  AdapterShared& s = *shared_;
  std::optional<AdapterReport> report;
  {
    std::lock_guard lock(s.device_lock);
    if (!s.foreground.load() || s.ignored) {
      close_device(s);
      return false;
    }
    if (!s.device) return false;
    if (s.suspended.load()) {
      platform_log("jx: tc adapter: BUG open while suspended - closing it");
      close_device(s);
      return false;
    }
    if (s.device->reader->gone.load()) {
      platform_log("jx: tc adapter: device went away; reverting to the gamepad path");
      close_device(s);
      return false;
    }
    std::lock_guard report_lock(s.device->reader->report_lock);
    report = s.device->reader->newest;
  }
  if (!report) return false;
  bool recalibrate = s.recalibrate.exchange(false);
  return convert(calibration, channels_of(*report), samples, recalibrate);
}

bool AdapterHandle::poll_latest(Calibration& calibration, PADStatus* samples) {
  AdapterShared& s = *shared_;
  std::optional<AdapterReport> report;
  {
    std::lock_guard lock(s.device_lock);
    if (unusable(s) || !s.device || s.device->reader->gone.load()) return false;
    std::lock_guard report_lock(s.device->reader->report_lock);
    report = s.device->reader->newest;
  }
  if (!report) return false;
  return convert(calibration, channels_of(*report), samples, false);
}

bool AdapterHandle::suspend_device() {
  AdapterShared& s = *shared_;
  std::lock_guard lock(s.device_lock);
  s.suspended.store(true);
  bool was_open = s.device.has_value();
  close_device(s);
  platform_log(was_open ? "jx: tc adapter: suspended (window in the background) - adapter released for other programs"
                        : "jx: tc adapter: suspended (window in the background) - no adapter was open; scanner paused");
  return was_open;
}

void AdapterHandle::resume_device() {
  AdapterShared& s = *shared_;
  if (!s.foreground.load() || s.ignored) return;
  if (!s.suspended.exchange(false)) return;
  platform_log("jx: tc adapter: resumed (window focused) - reclaiming");
  wake_scanner(s);
}

void AdapterHandle::set_rumble(int channel, std::uint8_t on) {
  if (channel < 0 || channel > 3) return;
  AdapterShared& s = *shared_;
  std::lock_guard lock(s.device_lock);
  if (!s.device || !s.foreground.load() || s.ignored) return;
  std::lock_guard rumble_lock(s.rumble_lock);
  if (s.rumble[channel] == on) return;
  s.rumble[channel] = on;
  const std::uint8_t command[5] = {kRumbleCommand, s.rumble[0], s.rumble[1], s.rumble[2], s.rumble[3]};
  s.device->transport->write(command, sizeof command);  // a failed write is ignored
}

}  // namespace quorl_platform::adapter
