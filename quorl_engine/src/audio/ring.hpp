#pragma once
// The one hand-over between the mixer and the device: a single-producer,
// single-consumer ring of 16,384 stereo samples (left in the low half) with
// a stamp per 160-sample frame slot that measures the real output latency,
// the cushion the producer fills to (adapted by the device side between its
// bounds), the fight cushion the game side may add, and the device's counters.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace quorl_engine::audio {

struct LatencySummary {
  double mean_ms = 0, min_ms = 0, max_ms = 0;
  std::uint64_t count = 0;
  std::uint32_t largest_callback = 0;
  std::uint32_t device_rate = 0;
  std::uint32_t cushion_ms = 0;
};

struct LatencyWindow {
  double mean_ms = 0, min_ms = 0, max_ms = 0;
  std::uint64_t count = 0;
};

class OutputRing {
 public:
  static constexpr std::uint32_t capacity = 16384;
  static constexpr std::uint32_t stamp_slots = 128;
  static constexpr std::uint32_t max_fight_cushion = 51;

  // cushion = minimum = max(cushion, 1); maximum = max(minimum, cushion_max).
  OutputRing(std::uint32_t cushion, std::uint32_t cushion_max);

  // Interleaved 16-bit pairs, `count` values. The producer's side.
  void push(const std::int16_t* samples, std::size_t count) { push_at(samples, count, now_ns()); }
  void push_at(const std::int16_t* samples, std::size_t count, std::uint64_t now);
  // One stereo sample, or none when empty. The consumer's side.
  std::optional<std::uint32_t> pop(bool measure, std::uint64_t extra_ns) { return pop_at(measure, extra_ns, now_ns()); }
  std::optional<std::uint32_t> pop_at(bool measure, std::uint64_t extra_ns, std::uint64_t now);

  // Nanoseconds since the ring was made (at least 1 for a stamp).
  std::uint64_t now_ns() const;

  std::uint32_t queued() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }
  std::uint32_t queued_frames() const { return queued() / 160; }
  // What a producer fills to: max(cushion, fight cushion).
  std::uint32_t goal_frames() const;
  std::uint32_t cushion_frames() const { return cushion.load(std::memory_order_relaxed); }
  std::uint32_t set_fight_cushion(std::uint32_t frames);
  std::uint64_t stamp_of_slot(std::uint32_t slot) const { return stamps_[slot].load(std::memory_order_relaxed); }
  std::uint32_t write_position() const { return write_.load(std::memory_order_acquire); }
  std::uint32_t read_position() const { return read_.load(std::memory_order_acquire); }

  LatencySummary latency_summary() const;
  LatencyWindow latency_window(bool reset);

  std::atomic<std::uint32_t> underrun_samples{0};
  std::atomic<std::uint32_t> overruns{0};
  std::atomic<std::uint32_t> underrun_events{0};
  std::atomic<std::uint32_t> cushion{1};
  std::atomic<std::uint32_t> cushion_min{1};
  std::atomic<std::uint32_t> cushion_max{1};
  std::atomic<std::uint32_t> fight_cushion{0};
  std::atomic<std::uint32_t> largest_callback{0};
  std::atomic<std::uint32_t> last_callback{0};
  std::atomic<std::uint32_t> device_rate{0};

 private:
  struct Stats {
    std::atomic<std::uint64_t> sum{0}, count{0}, max{0}, min{~std::uint64_t(0)};
    void add(std::uint64_t us);
  };
  std::uint64_t epoch_ns_;
  std::array<std::uint32_t, capacity> samples_{};
  std::array<std::atomic<std::uint64_t>, stamp_slots> stamps_{};
  Stats run_, window_;
  std::atomic<std::uint32_t> write_{0};
  std::atomic<std::uint32_t> read_{0};
};

}  // namespace quorl_engine::audio
