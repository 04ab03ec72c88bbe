#include "quorl/src/prof/sampler.hpp"

#include <utility>

namespace quorl::prof {

Sampler start_sampler(std::string report_path) { return Sampler{std::move(report_path)}; }

void sampler_finish(Sampler) {}

}  // namespace quorl::prof
