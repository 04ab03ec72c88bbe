#include "quorl_gpu/src/spirv.hpp"

#include <fmt/format.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <mutex>
#include <string>

namespace quorl_gpu {

quorl::Result<std::vector<std::uint32_t>> glsl_to_spirv(std::string_view glsl, StageKind stage) {
  // The compiler's process state is set up once and kept until exit.
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
  EShLanguage lang = stage == StageKind::vertex ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(lang);
  const char* text = glsl.data();
  int len = static_cast<int>(glsl.size());
  shader.setStringsWithLengths(&text, &len, 1);
  shader.setEnvInput(glslang::EShSourceGlsl, lang, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  shader.setEntryPoint("main");
  auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
  if (!shader.parse(GetDefaultResources(), 450, ECoreProfile, false, false, messages)) {
    return quorl::err(fmt::format("GLSL: {}", shader.getInfoLog()));
  }
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages)) return quorl::err(fmt::format("GLSL link: {}", program.getInfoLog()));
  std::vector<std::uint32_t> spirv;
  glslang::SpvOptions opts;
  opts.validate = false;
  glslang::GlslangToSpv(*program.getIntermediate(lang), spirv, &opts);
  if (spirv.empty()) return quorl::err("GLSL: no SPIR-V produced");
  return spirv;
}

}  // namespace quorl_gpu
