#pragma once
// One line of frame-time statistics (mean, median, 99th percentile, maximum
// and a histogram over fixed millisecond buckets), and the columns the
// headless tools pull out of their per-frame timing record.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::frametime {

struct FrameTiming {
  float sim_wall_ms = 0;
  float sim_cpu_ms = 0;
  float render_wall_ms = 0;
  float render_cpu_ms = 0;
};

using Column = float (*)(const FrameTiming& t);
// The extractor of a column name ("sim_cpu_ms", ..., "frame_wall_ms"), or none.
std::optional<Column> column(std::string_view name);

// Appends the summary line of `times` to `out` and consumes the list; an
// empty list appends nothing.
void timing_summary_line(std::string& out, std::string_view column, std::vector<float>&& times);

}  // namespace quorl::frametime
