#include "quorl_gpu/src/wgsl/spirv.hpp"

#include <fmt/format.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <mutex>
#include <spirv-tools/libspirv.hpp>
#include <string>

namespace quorl_gpu::wgsl {

namespace {

void init_once() {
  // glslang's process state lives until exit.
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

quorl::Result<std::vector<std::uint32_t>> glsl_to_spirv(const GlslShader& shader) {
  if (shader.target != Target::vulkan) return quorl::err("glsl: only the Vulkan flavour compiles to SPIR-V");
  init_once();
  EShLanguage lang = shader.stage == Stage::vertex ? EShLangVertex : EShLangFragment;
  glslang::TShader sh(lang);
  const char* src = shader.text.c_str();
  sh.setStrings(&src, 1);
  sh.setEnvInput(glslang::EShSourceGlsl, lang, glslang::EShClientVulkan, 100);
  sh.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  sh.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
  if (!sh.parse(GetDefaultResources(), 450, false, messages))
    return quorl::err(fmt::format("glsl: {}", trimmed(sh.getInfoLog())));
  glslang::TProgram program;
  program.addShader(&sh);
  if (!program.link(messages)) return quorl::err(fmt::format("glsl link: {}", trimmed(program.getInfoLog())));
  std::vector<unsigned int> spv;
  glslang::SpvOptions options;
  options.validate = false;
  glslang::GlslangToSpv(*program.getIntermediate(lang), spv, &options);
  std::vector<std::uint32_t> words(spv.begin(), spv.end());
  if (auto v = validate_spirv(words); !v) return std::move(v).take_error();
  return words;
}

quorl::Result<void> check_opengl_glsl(const GlslShader& shader) {
  init_once();
  EShLanguage lang = shader.stage == Stage::vertex ? EShLangVertex : EShLangFragment;
  glslang::TShader sh(lang);
  const char* src = shader.text.c_str();
  sh.setStrings(&src, 1);
  sh.setEnvInput(glslang::EShSourceGlsl, lang, glslang::EShClientNone, 0);
  if (!sh.parse(GetDefaultResources(), 450, true, EShMsgDefault))
    return quorl::err(fmt::format("glsl: {}", trimmed(sh.getInfoLog())));
  glslang::TProgram program;
  program.addShader(&sh);
  if (!program.link(EShMsgDefault)) return quorl::err(fmt::format("glsl link: {}", trimmed(program.getInfoLog())));
  return {};
}

quorl::Result<void> validate_spirv(std::span<const std::uint32_t> words) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  std::string messages;
  tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* m) {
    if (!messages.empty()) messages += "; ";
    messages += m;
  });
  if (!tools.Validate(words.data(), words.size())) return quorl::err(fmt::format("spirv-val: {}", messages));
  return {};
}

}  // namespace quorl_gpu::wgsl
