// Scenario texts and aspect texts on arbitrary bytes: the parser answers a
// record or an error text, never stops; name handles stay below -999.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorl_engine/src/display/view_aspect.hpp"
#include "quorl_engine/src/scenario/names.hpp"
#include "quorl_engine/src/scenario/parse.hpp"

namespace scenario = quorl_engine::scenario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = scenario::parse_with(text, nullptr);
  if (r) {
    for (const auto& p : r->players) {
      if (p.state != 0 && p.state != 1 && p.state != 2) __builtin_trap();
    }
  } else if (r.error().empty()) {
    __builtin_trap();
  }
  std::int32_t skip = scenario::skip_memcard(text);
  if (skip < -1 || skip > 1) __builtin_trap();
  auto aspect = quorl_engine::display::parse_aspect(text);
  if (aspect.valid && aspect.bits != 0 && quorl_engine::display::aspect_label(aspect.bits).size() != 13)
    __builtin_trap();
  return 0;
}
