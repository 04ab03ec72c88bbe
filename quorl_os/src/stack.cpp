#include "quorl_os/src/stack.hpp"

#include "quorl_os/src/thread.hpp"

namespace quorl_os::stack {
namespace {

// Without known thread limits, trust frames up to this far above the start.
constexpr std::uintptr_t fallback_span = 8u << 20;

}  // namespace

std::size_t capture_from(std::uintptr_t fp, std::uintptr_t* out, std::size_t max) {
  auto limits = thread::stack_limits();
  std::uintptr_t low = limits.high ? limits.low : fp;
  std::uintptr_t high = limits.high ? limits.high : fp + fallback_span;
  std::size_t n = 0;
  while (n < max && fp >= low && fp + 16 <= high && (fp & 7) == 0) {
    auto* frame = reinterpret_cast<const std::uintptr_t*>(fp);
    std::uintptr_t next = frame[0];
    std::uintptr_t ret = frame[1];
    if (ret == 0) break;
    out[n++] = ret;
    if (next <= fp) break;  // frames only grow upwards
    fp = next;
  }
  return n;
}

__attribute__((noinline)) std::size_t capture(std::uintptr_t* out, std::size_t max, std::size_t skip) {
  std::uintptr_t buf[128];
  std::size_t want = max + skip;
  if (want > 128) want = 128;
  std::size_t n = capture_from(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)), buf, want);
  std::size_t written = 0;
  for (std::size_t i = skip; i < n && written < max; ++i) out[written++] = buf[i];
  return written;
}

}  // namespace quorl_os::stack
