// The graphics command decoder on arbitrary bytes (display lists come from
// the disc): it never stops and never reads outside its buffer; what it
// cannot decode it reports.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorl_gx/src/state/decode.hpp"

namespace state = quorl_gx::state;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two ids resolve, so array and texture commands find data to point at.
  state::ResourceTable table;
  table.intern(state::SharedBytes::owned(std::vector<std::uint8_t>(64, 0x3F)));
  table.intern(state::SharedBytes::owned(std::vector<std::uint8_t>(7, 0x80)));
  state::GxState s;
  // The first half sets state up, the second draws with it.
  std::span<const std::uint8_t> bytes(data, size);
  state::command_processor(s, bytes.first(size / 2), table);
  state::command_processor(s, bytes.subspan(size / 2), table);
  for (const state::DrawRecord& d : s.draws) {
    if (!d.copy && d.count == 0) __builtin_trap();
  }
  if (s.num_tev_stages > 16 || s.cull > 3) __builtin_trap();
  return 0;
}
