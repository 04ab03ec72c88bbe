#include "quorl_engine/src/audio/ring.hpp"

#include <algorithm>

#include "quorl_os/src/time.hpp"

namespace quorl_engine::audio {

OutputRing::OutputRing(std::uint32_t cushion_frames, std::uint32_t cushion_maximum)
    : epoch_ns_(quorl_os::time::now_ns()) {
  const std::uint32_t lo = std::max(cushion_frames, 1u);
  cushion.store(lo);
  cushion_min.store(lo);
  cushion_max.store(std::max(lo, cushion_maximum));
}

std::uint64_t OutputRing::now_ns() const { return quorl_os::time::now_ns() - epoch_ns_; }

std::uint32_t OutputRing::goal_frames() const {
  return std::max(cushion.load(std::memory_order_relaxed), fight_cushion.load(std::memory_order_relaxed));
}

std::uint32_t OutputRing::set_fight_cushion(std::uint32_t frames) {
  const std::uint32_t v = std::min(frames, max_fight_cushion);
  fight_cushion.store(v, std::memory_order_relaxed);
  return v;
}

void OutputRing::push_at(const std::int16_t* samples, std::size_t count, std::uint64_t now) {
  const std::uint32_t a = write_.load(std::memory_order_relaxed);
  const std::uint32_t b = read_.load(std::memory_order_acquire);
  if (a % 160 == 0) stamps_[(a / 160) & (stamp_slots - 1)].store(now == 0 ? 1 : now, std::memory_order_relaxed);
  const std::uint32_t room = b - a + capacity;
  std::uint32_t n = std::uint32_t(count / 2);
  if (room < n) {
    overruns.fetch_add(1, std::memory_order_relaxed);
    n = room;
  }
  for (std::uint32_t k = 0; k < n; ++k)
    samples_[(a + k) & (capacity - 1)] =
        std::uint32_t(std::uint16_t(samples[2 * k + 1])) << 16 | std::uint16_t(samples[2 * k]);
  write_.store(a + n, std::memory_order_release);
}

void OutputRing::Stats::add(std::uint64_t us) {
  sum.fetch_add(us, std::memory_order_relaxed);
  count.fetch_add(1, std::memory_order_relaxed);
  std::uint64_t m = max.load(std::memory_order_relaxed);
  while (us > m && !max.compare_exchange_weak(m, us, std::memory_order_relaxed)) {
  }
  m = min.load(std::memory_order_relaxed);
  while (us < m && !min.compare_exchange_weak(m, us, std::memory_order_relaxed)) {
  }
}

std::optional<std::uint32_t> OutputRing::pop_at(bool measure, std::uint64_t extra_ns, std::uint64_t now) {
  const std::uint32_t r = read_.load(std::memory_order_relaxed);
  if (r == write_.load(std::memory_order_acquire)) return std::nullopt;
  if (measure && r % 160 == 0) {
    const std::uint64_t s = stamps_[(r / 160) & (stamp_slots - 1)].load(std::memory_order_relaxed);
    if (s != 0) {
      const std::uint64_t us = (now < s ? extra_ns : extra_ns + (now - s)) / 1000;
      run_.add(us);
      window_.add(us);
    }
  }
  const std::uint32_t v = samples_[r & (capacity - 1)];
  read_.store(r + 1, std::memory_order_release);
  return v;
}

LatencySummary OutputRing::latency_summary() const {
  LatencySummary s;
  s.count = run_.count.load();
  if (s.count != 0) {
    s.mean_ms = double(run_.sum.load()) / 1000.0 / double(s.count);
    s.min_ms = double(run_.min.load()) / 1000.0;
    s.max_ms = double(run_.max.load()) / 1000.0;
  }
  s.largest_callback = largest_callback.load();
  s.device_rate = device_rate.load();
  s.cushion_ms = cushion.load() * 5;
  return s;
}

LatencyWindow OutputRing::latency_window(bool reset) {
  LatencyWindow w;
  std::uint64_t sum, count, mn, mx;
  if (reset) {
    sum = window_.sum.exchange(0);
    count = window_.count.exchange(0);
    mx = window_.max.exchange(0);
    mn = window_.min.exchange(~std::uint64_t(0));
  } else {
    sum = window_.sum.load();
    count = window_.count.load();
    mx = window_.max.load();
    mn = window_.min.load();
  }
  w.count = count;
  if (count != 0) {
    w.mean_ms = double(sum) / 1000.0 / double(count);
    w.min_ms = double(mn) / 1000.0;
    w.max_ms = double(mx) / 1000.0;
  }
  return w;
}

}  // namespace quorl_engine::audio
