#include "quorl_modes/src/scene/profile.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quorl_core/src/imports.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace quorl_modes::scene::profile {

Scope::Scope(std::string_view prefix, std::uint32_t kind) : prefix_(prefix), kind_(kind) {
  on_ = quorl::alloc::profiler_switch.get();
  if (on_) start_ns_ = quorl_runtime::console::host_time_ns();
}

Scope::Scope(std::string_view label, Threshold threshold) : prefix_(label), threshold_us_(threshold.us) {
  on_ = quorl::alloc::profiler_switch.get();
  if (on_) start_ns_ = quorl_runtime::console::host_time_ns();
}

Scope::~Scope() {
  if (!on_) return;
  quorl::alloc::RecordEvent record = quorl::alloc::profiler_record_event.get();
  if (record == nullptr) return;
  std::uint64_t now = quorl_runtime::console::host_time_ns();
  std::uint64_t us = (now > start_ns_ ? now - start_ns_ : 0) / 1000;
  if (us < threshold_us_) return;
  // The recorder must not allocate, so neither does the label.
  char label[64];
  std::size_t length;
  if (kind_ >= 0) {
    auto out = fmt::format_to_n(label, sizeof label, "{}{}", prefix_, kind_);
    length = std::min(out.size, sizeof label);
  } else {
    length = std::min(prefix_.size(), sizeof label);
    std::copy_n(prefix_.data(), length, label);
  }
  std::uint32_t value = us > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(us);
  record(event_kind, std::string_view(label, length), value, 0);
}

}  // namespace quorl_modes::scene::profile
