// The WGSL front end on arbitrary text: parse, then translate every entry
// point. Bad text must come back as an error value with a position.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorl_gpu/src/wgsl/wgsl.hpp"

namespace wgsl = quorl_gpu::wgsl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = wgsl::parse(text);
  if (!m) {
    if (m.error().empty() || m.error()[0] < '0' || m.error()[0] > '9') __builtin_trap();  // "<line>:<col>: ..."
    return 0;
  }
  for (const auto& ep : m->entry_points) {
    for (auto target : {wgsl::Target::vulkan, wgsl::Target::opengl}) {
      auto g = wgsl::to_glsl(*m, ep.name, wgsl::GlslOptions{target});
      if (g && g->text.find("void main()") == std::string::npos) __builtin_trap();
    }
  }
  return 0;
}
