#include "quorl_platform/src/adapter/mirror.hpp"

#include <fmt/format.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "quorl_platform/src/log.hpp"

namespace quorl_platform::adapter {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> mirror_fd{0};
std::atomic<int> last_tried{0};

constexpr std::size_t kSequence = 8, kFrame = 12, kLive = 28, kReport = 29, kRumbleCount = 68, kRumbleBytes = 72;

class MirrorTransport final : public Transport {
 public:
  MirrorTransport(int fd, std::uint8_t* view) : fd_(fd), view_(view), last_change_(Clock::now()) {}
  ~MirrorTransport() override { ::munmap(view_, kMirrorBytes); }

  std::optional<AdapterReport> snapshot(Clock::time_point now) {
    std::uint32_t frame = 0;
    std::uint8_t live = 0;
    AdapterReport report{};
    bool consistent = false;
    for (int attempt = 0; attempt < 8 && !consistent; ++attempt) {
      std::uint32_t before = word(kSequence).load(std::memory_order_acquire);
      if (before & 1) {
        std::this_thread::yield();
        continue;
      }
      frame = word(kFrame).load(std::memory_order_relaxed);
      live = std::atomic_ref<std::uint8_t>(view_[kLive]).load(std::memory_order_relaxed);
      for (std::size_t i = 0; i < kReportBytes; ++i) {
        report[i] = std::atomic_ref<std::uint8_t>(view_[kReport + i]).load(std::memory_order_relaxed);
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      consistent = word(kSequence).load(std::memory_order_relaxed) == before;
    }
    if (!consistent) return std::nullopt;
    std::lock_guard lock(lock_);
    bool changed = frame != last_frame_;
    if (changed) {
      last_frame_ = frame;
      last_change_ = now;
    }
    if (frame != 0 && live != 0 && report[0] == kReportKind && now - last_change_ < std::chrono::milliseconds(500)) {
      if (!changed) return std::nullopt;  // the same report is not delivered twice
      idle_sent_ = false;
      return report;
    }
    if (idle_sent_) return std::nullopt;
    idle_sent_ = true;
    AdapterReport idle{};
    idle[0] = kReportKind;
    return idle;
  }

  ReadOutcome read() override {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(20);
    for (;;) {
      if (mirror_fd.load() != fd_) return {ReadOutcome::Failed, {}};
      if (std::optional<AdapterReport> r = snapshot(Clock::now())) return {ReadOutcome::Report, *r};
      if (Clock::now() >= deadline) return {ReadOutcome::Nothing, {}};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  bool write(const std::uint8_t* bytes, std::size_t size) override {
    for (std::size_t i = 1; i < 5 && i < size; ++i) {
      std::atomic_ref<std::uint8_t>(view_[kRumbleBytes + i - 1]).store(bytes[i], std::memory_order_relaxed);
    }
    word(kRumbleCount).fetch_add(1, std::memory_order_release);
    return true;
  }

  void cancel() override {}

 private:
  std::atomic_ref<std::uint32_t> word(std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(view_ + offset));
  }

  int fd_;
  std::uint8_t* view_;
  std::mutex lock_;
  std::uint32_t last_frame_ = 0;
  Clock::time_point last_change_;
  bool idle_sent_ = true;
};

}  // namespace

void set_pad_mirror_fd(int fd) { mirror_fd.store(fd); }
int pad_mirror_fd() { return mirror_fd.load(); }

std::shared_ptr<Transport> open_pad_mirror() {
  int fd = mirror_fd.load();
  if (fd == 0) return nullptr;
  bool first = last_tried.exchange(fd) != fd;
  void* view = ::mmap(nullptr, kMirrorBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    if (first) {
      platform_log(fmt::format("jx: tc adapter: the Vandrix app's pad mirror could not be mapped (error {})", errno));
    }
    return nullptr;
  }
  auto* bytes = static_cast<std::uint8_t*>(view);
  std::uint32_t version;
  std::memcpy(&version, bytes + 4, 4);
  if (std::memcmp(bytes, "VDPM", 4) != 0 || version != 1) {
    ::munmap(view, kMirrorBytes);
    if (first) platform_log("jx: tc adapter: the Vandrix app's pad mirror has an unknown layout; not used");
    return nullptr;
  }
  if (first) platform_log("jx: tc adapter: reading the Vandrix app's adapter (pad mirror)");
  return std::make_shared<MirrorTransport>(fd, bytes);
}

AdapterOpener default_opener() {
  return [] { return open_pad_mirror(); };
}

std::optional<AdapterReport> mirror_snapshot(Transport& mirror, std::chrono::steady_clock::time_point now) {
  return static_cast<MirrorTransport&>(mirror).snapshot(now);
}

}  // namespace quorl_platform::adapter
