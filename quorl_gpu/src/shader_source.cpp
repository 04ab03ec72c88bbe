#include "quorl_gpu/src/shader_source.hpp"

#include <fmt/format.h>

namespace quorl_gpu {

quorl::Result<wgsl::GlslShader> entry_point_glsl(const ShaderModule& module, std::string_view entry_point,
                                                 wgsl::Stage stage, wgsl::Target target) {
  auto where = [&](std::string_view what) {
    return fmt::format("shader \"{}\" entry {}: {}", module.label(), entry_point, what);
  };
  const auto& parsed = module.parsed();
  if (!parsed) return quorl::err(where(parsed.error()));
  bool found = false;
  for (const auto& ep : parsed->entry_points) {
    if (ep.name != entry_point) continue;
    found = true;
    if (ep.stage != stage)
      return quorl::err(
          where(stage == wgsl::Stage::vertex ? "not a vertex entry point" : "not a fragment entry point"));
  }
  if (!found) return quorl::err(where("no such entry point"));
  auto glsl = wgsl::to_glsl(*parsed, entry_point, wgsl::GlslOptions{target});
  if (!glsl) return quorl::err(where(glsl.error()));
  return std::move(*glsl);
}

}  // namespace quorl_gpu
