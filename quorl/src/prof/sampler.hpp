#pragma once
// The sampling profiler (QUORL_SAMPLE). Not built yet: starting it records
// the report path and nothing is sampled or written.
#include <string>

namespace quorl::prof {

struct Sampler {
  std::string report_path;
};

// Starts sampling the calling thread.
Sampler start_sampler(std::string report_path);

// Stops the sampler and writes its report.
void sampler_finish(Sampler sampler);

}  // namespace quorl::prof
