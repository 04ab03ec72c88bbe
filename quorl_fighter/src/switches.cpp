#include "quorl_fighter/src/switches.hpp"

#include "quorl_core/src/env.hpp"
#include "quorl_core/src/text.hpp"

namespace quorl_fighter::switches {

std::optional<std::int32_t> nh_dump() {
  std::optional<std::string_view> v = quorl::env::raw_view("QUORL_NH_DUMP");
  return v ? quorl::text::parse_i32(*v) : std::nullopt;
}

bool tag_inplace() {
  static quorl::env::Switch<bool> on{[] { return quorl::env::starts_with_1("QUORL_TAG_INPLACE"); }};
  return on.get();
}

bool envoy_wave_old() {
  static quorl::env::Switch<bool> on{[] { return quorl::env::present("QUORL_ENVOY_WAVE_OLD"); }};
  return on.get();
}

bool log_motion() {
  static quorl::env::Switch<bool> on{[] {
    std::optional<std::string> v = quorl::env::raw("QUORL_LOG_MOTION");
    return v.has_value() && (v->empty() || (*v)[0] != '0');
  }};
  return on.get();
}

}  // namespace quorl_fighter::switches
