#pragma once
// Symbolised call stacks (function, source file and line from the debug
// information of the executable and the loaded libraries). Allocates: not
// for signal context before the raw stages are written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorl_os::symbols {

struct Frame {
  std::uintptr_t pc = 0;
  std::string function;  // demangled; empty when unknown
  std::string file;      // empty when unknown
  int line = 0;
};

// The frames of one code address: several when calls were inlined there,
// innermost first; one frame without names when nothing is known.
std::vector<Frame> resolve(std::uintptr_t pc);

// The calling thread's frames, starting with the caller of this function
// after skipping `skip` call levels; at most `max_frames` entries (a runaway
// recursion would otherwise give hundreds of thousands).
std::vector<Frame> capture(std::size_t skip = 0, std::size_t max_frames = 128);

// Numbered lines, two per frame when the source is known:
// "   0: function" and "             at file:line".
std::string format_frames(const std::vector<Frame>& frames);

// format_frames(capture(...)) for the caller of this function.
std::string format_backtrace(std::size_t skip = 0, std::size_t max_frames = 128);

}  // namespace quorl_os::symbols
