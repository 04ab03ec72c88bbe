#include "quorl/src/arena_misuse.hpp"

#include <cstring>
#include <string_view>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/fixed_text.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/stack.hpp"

namespace quorl {
namespace {

constexpr std::size_t max_frames = 40;
// A line is at most 256 bytes: its text, cut to 255, and the line break.
using LineText = FixedText<255>;

void write_line(const LineText& text) {
  char line[LineText::capacity() + 1];
  std::memcpy(line, text.data(), text.size());
  line[text.size()] = '\n';
  quorl_os::file::write_stderr({line, text.size() + 1});
}

}  // namespace

void arena_misuse_report(const char* kind, std::size_t kind_len, std::uintptr_t address, std::size_t size) {
  std::uintptr_t frames[max_frames];
  std::size_t n = quorl_os::stack::capture(frames, max_frames);

  LineText first;
  first.append("quorl: ARENA MISUSE: ");
  if (kind && kind_len) first.append(std::string_view(kind, kind_len));
  first.appendf(": 0x{:X} ({} bytes), game scope {}", address, size,
                alloc::routing::routing_applies() ? "true" : "false");
  write_line(first);

  std::uintptr_t image = quorl_os::process::image_base();
  for (std::size_t i = 0; i < n; ++i) {
    LineText at;
    at.appendf("quorl:   at quorl.exe+0x{:X}", frames[i] - image);
    write_line(at);
  }
}

}  // namespace quorl
