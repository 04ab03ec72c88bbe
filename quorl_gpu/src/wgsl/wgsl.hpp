#pragma once
// The WGSL front end of the GPU layer: WGSL text in, GLSL 4.50 out, one
// entry point at a time; then SPIR-V through glslang.
//
// Two flavours of GLSL:
// - Vulkan (`Target::vulkan`, compiled to SPIR-V): textures and samplers
//   stay separate (texture2D + sampler, joined at each use as
//   sampler2D(t, s)); WGSL's group is the set; the immediate block is a
//   push-constant block.
// - OpenGL (`Target::opengl`, GLSL text for the GL backend): each texture
//   and sampler pair a shader uses becomes one combined sampler uniform
//   (listed in `combined`; loads and size queries get one without a
//   sampler), no binding qualifiers (the backend binds blocks and units by
//   name), the immediate block is a uniform block.
// Row 0 of every picture is at the top on both: WGSL's clip-space y points
// up; the Vulkan flavour negates gl_Position.y, so Vulkan's framebuffer
// row 0 receives clip y = +1; the GL backend sets upper-left clip control
// with 0..1 depth, which does the same, and the GL flavour leaves y alone.
// Where GLSL's meaning differs from WGSL's the text calls small helpers
// (names starting "q_h_"): integer division and remainder, float
// remainder, float-to-integer conversion, texel loads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl_gpu::wgsl {

enum class Stage : std::uint8_t { vertex, fragment };

struct EntryPoint {
  std::string name;
  Stage stage;
};

enum class BindingKind : std::uint8_t {
  uniform_buffer,
  storage_buffer,
  read_only_storage_buffer,
  sampled_texture,       // texture_2d, _2d_array, _cube, _3d (float, sint or uint)
  multisampled_texture,  // texture_multisampled_2d
  depth_texture,         // texture_depth_2d, _2d_array, _cube
  depth_multisampled_texture,
  sampler,
  comparison_sampler,
};

// One resource an entry point uses, with WGSL's group and binding.
struct Binding {
  std::uint32_t group = 0;
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::uniform_buffer;
  std::string name;        // the WGSL variable
  std::string block;       // buffers: the GLSL block name
  std::uint32_t size = 0;  // buffers: minimum bytes (WGSL layout, one element of a runtime-sized array)
};

// OpenGL flavour: a combined sampler uniform and the resources it joins.
struct CombinedSampler {
  std::string name;  // the GLSL uniform
  std::uint32_t texture_group = 0, texture_binding = 0;
  bool has_sampler = false;  // texel loads and size queries use no sampler
  std::uint32_t sampler_group = 0, sampler_binding = 0;
};

struct Module;  // parsed WGSL, shared by the entry points' translations

struct ParsedModule {
  std::shared_ptr<const Module> module;
  std::vector<EntryPoint> entry_points;
};

// Parses and checks the declarations of a module. Errors read
// "<line>:<col>: <message>" (1-based, columns in bytes).
quorl::Result<ParsedModule> parse(std::string_view text);

enum class Target : std::uint8_t { vulkan, opengl };

struct GlslOptions {
  Target target = Target::vulkan;
};

struct GlslShader {
  std::string text;
  Stage stage = Stage::vertex;
  Target target = Target::vulkan;
  std::vector<Binding> bindings;          // in (group, binding) order
  std::uint32_t push_constant_size = 0;   // bytes of the immediate block, 0 when unused
  std::string push_constant_block;        // its GLSL block name (a uniform block on OpenGL)
  std::vector<CombinedSampler> combined;  // OpenGL: in order of first use
};

// Translates one entry point (and only what it reaches) to GLSL 4.50.
quorl::Result<GlslShader> to_glsl(const ParsedModule& module, std::string_view entry_point,
                                  const GlslOptions& options = {});

// parse + to_glsl.
quorl::Result<GlslShader> translate(std::string_view text, std::string_view entry_point,
                                    const GlslOptions& options = {});

}  // namespace quorl_gpu::wgsl
