#pragma once
// The sampling profiler (QUORL_SAMPLE): a thread takes the main thread's
// stack about once a millisecond; at the end the samples are symbolised and
// written as self, inclusive and (QUORL_SAMPLE_STACKS) per-stack tables.
// Frame steps open and close a sampling gate around each frame, so only
// frames (or only slow frames) need be sampled. QUORL_HANG_SECS adds a hang
// check that prints the main thread's stack and exits with 3.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorl::prof {

using Sample = std::vector<std::uint64_t>;  // word 0: gated frame counter; then addresses, innermost first

struct SamplerShared;

struct Sampler {
  std::string report_path;
  std::shared_ptr<SamplerShared> shared;
  std::thread thread;
};

inline constexpr std::size_t max_frames = 48;
inline constexpr int hang_exit_code = 3;

// Starts sampling the calling thread.
Sampler start_sampler(std::string report_path);

// Stops the sampler and writes its report.
void sampler_finish(Sampler sampler);

// Called by frame steps: true when a frame begins, false when it ends.
void frame_gate(bool open);
// Set by runners that sample only inside frames.
void set_gate_enabled(bool on);
std::uint64_t gated_frames();

std::map<std::uint64_t, std::string> symbolise_addresses(const std::vector<std::uint64_t>& addresses);
std::string clean_symbol_name(std::string_view raw);

// The report over samples without their word 0.
struct ReportOptions {
  std::optional<std::string> root;    // QUORL_SAMPLE_ROOT
  std::optional<std::string> stacks;  // QUORL_SAMPLE_STACKS
};
struct Report {
  std::string text;
  std::uint64_t total = 0;  // samples kept
};
Report build_report(const std::vector<Sample>& samples, const std::map<std::uint64_t, std::string>& names,
                    const ReportOptions& options);

}  // namespace quorl::prof
