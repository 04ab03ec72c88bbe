#pragma once
// The WGSL front end of the GPU layer: WGSL text in, GLSL 4.50 (Vulkan
// flavour) out, one entry point at a time; then SPIR-V through glslang.
//
// Conventions the backends rely on:
// - Row 0 of every picture is at the top: the vertex stage's clip-space y
//   points up as in WGSL, and the emitted GLSL negates gl_Position.y (the
//   default `flip_y`), so Vulkan's framebuffer row 0 receives clip y = +1.
//   The GL backend consumes the same text with `flip_y` off and sets
//   upper-left clip control with 0..1 depth.
// - Textures and samplers stay separate (texture2D + sampler, joined at
//   each use as sampler2D(t, s)); bindings keep WGSL's group as the set.
// - Where GLSL's meaning differs from WGSL's the text calls small helpers
//   (names starting "q_h_"): integer division and remainder, float
//   remainder, shifts, float-to-integer conversion, texel loads.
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
  std::string name;
  std::uint32_t size = 0;  // buffers: bytes of the fixed part (WGSL layout)
};

struct Module;  // parsed WGSL, shared by the entry points' translations

struct ParsedModule {
  std::shared_ptr<const Module> module;
  std::vector<EntryPoint> entry_points;
};

// Parses and checks the declarations of a module. Errors read
// "<line>:<col>: <message>" (1-based, columns in bytes).
quorl::Result<ParsedModule> parse(std::string_view text);

struct GlslOptions {
  bool flip_y = true;  // negate the vertex stage's clip y (Vulkan)
};

struct GlslShader {
  std::string text;
  Stage stage = Stage::vertex;
  std::vector<Binding> bindings;         // in (group, binding) order
  std::uint32_t push_constant_size = 0;  // bytes of the immediate block, 0 when unused
};

// Translates one entry point (and only what it reaches) to GLSL 4.50.
quorl::Result<GlslShader> to_glsl(const ParsedModule& module, std::string_view entry_point,
                                  const GlslOptions& options = {});

// parse + to_glsl.
quorl::Result<GlslShader> translate(std::string_view text, std::string_view entry_point,
                                    const GlslOptions& options = {});

}  // namespace quorl_gpu::wgsl
