#include "quorl/src/frametime.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorl::frametime {
namespace {

constexpr std::array<float, 7> bucket_limits = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};

struct Named {
  std::string_view name;
  Column fn;
};
constexpr Named columns[] = {
    {"sim_cpu_ms", [](const FrameTiming& t) { return t.sim_cpu_ms; }},
    {"sim_wall_ms", [](const FrameTiming& t) { return t.sim_wall_ms; }},
    {"render_cpu_ms", [](const FrameTiming& t) { return t.render_cpu_ms; }},
    {"render_wall_ms", [](const FrameTiming& t) { return t.render_wall_ms; }},
    {"frame_cpu_ms", [](const FrameTiming& t) { return t.sim_cpu_ms + t.render_cpu_ms; }},
    {"frame_wall_ms", [](const FrameTiming& t) { return t.sim_wall_ms + t.render_wall_ms; }},
};

std::size_t nearest_index(double at) { return static_cast<std::size_t>(std::round(at)); }

}  // namespace

std::optional<Column> column(std::string_view name) {
  for (const Named& c : columns) {
    if (c.name == name) return c.fn;
  }
  return std::nullopt;
}

void timing_summary_line(std::string& out, std::string_view column, std::vector<float>&& times) {
  std::vector<float> values = std::move(times);
  times.clear();
  if (values.empty()) return;
  const std::size_t n = values.size();
  double sum = 0;
  for (float v : values) sum += v;
  const double mean = sum / static_cast<double>(n);
  std::array<std::size_t, 8> hist{};
  for (float v : values) {
    std::size_t b = 0;
    while (b < bucket_limits.size() && !(v < bucket_limits[b])) ++b;
    ++hist[b];
  }
  // Not-a-number values sort last.
  std::sort(values.begin(), values.end(), [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
  const float p50 = values[nearest_index(0.5 * static_cast<double>(n - 1))];
  const float p99 = values[nearest_index(0.99 * static_cast<double>(n - 1))];
  const float max = values[n - 1];
  out += fmt::format(
      "TIMING {:<14} mean {:.3f} p50 {:.3f} p99 {:.3f} max {:.3f} ms | hist <.25:{} <.5:{} <1:{} <2:{} <4:{} <8:{} "
      "<16:{} "
      ">=16:{}\n",
      column, mean, p50, p99, max, hist[0], hist[1], hist[2], hist[3], hist[4], hist[5], hist[6], hist[7]);
}

}  // namespace quorl::frametime
