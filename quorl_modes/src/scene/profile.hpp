#pragma once
// Frame-profiler scopes of the scene driver: a fixed label (and, for the
// enter and exit steps, the scene kind) and the elapsed time, recorded when
// the scope closes. With the profiler off a scope builds no label and takes
// no time.
#include <cstdint>
#include <string_view>

namespace quorl_modes::scene::profile {

inline constexpr std::uint8_t event_kind = 9;

struct Threshold {
  std::uint64_t us;
};

class Scope {
 public:
  // Records every closing, labelled "<prefix><kind>".
  Scope(std::string_view prefix, std::uint32_t kind);
  // Records a closing whose elapsed time reaches `threshold_us`.
  Scope(std::string_view label, Threshold threshold);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::string_view prefix_;
  std::int64_t kind_ = -1;
  std::uint64_t threshold_us_ = 0;
  std::uint64_t start_ns_ = 0;
  bool on_ = false;
};

}  // namespace quorl_modes::scene::profile
