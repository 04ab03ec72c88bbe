#pragma once
// The launcher's pad mirror: an 80-byte shared view, handed over as a file
// descriptor, that the launcher fills with the adapter's reports while it
// owns the adapter itself.
#include <atomic>
#include <chrono>
#include <memory>

#include "quorl_platform/src/adapter/handle.hpp"

namespace quorl_platform::adapter {

inline constexpr std::size_t kMirrorBytes = 80;

// The descriptor the launcher bridge hands over; 0: none (descriptor 0 is
// the bridge's own line channel, never the mirror).
void set_pad_mirror_fd(int fd);
int pad_mirror_fd();

// None when no mirror is handed over, it cannot be mapped, or its layout is
// unknown. Log lines only on a descriptor's first attempt.
std::shared_ptr<Transport> open_pad_mirror();

// The transports in their order; the pad mirror is the only one so far.
AdapterOpener default_opener();

// One consistent look at the view at `now` (exposed for tests of the
// 500 ms idle rule).
std::optional<AdapterReport> mirror_snapshot(Transport& mirror, std::chrono::steady_clock::time_point now);

}  // namespace quorl_platform::adapter
