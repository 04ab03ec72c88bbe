#pragma once
// The emulated embedded frame buffer's GPU textures, the sample count they
// can have, and read-back of a texture into memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "quorl_gpu/src/gpu.hpp"

namespace quorl_engine::render {

// One set of EFB targets; the owner replaces the whole set when the size or
// sample count changes.
struct EfbTargets {
  std::shared_ptr<quorl_gpu::Texture> color;       // 1 sample, resolved into when multisampled
  std::shared_ptr<quorl_gpu::Texture> depth;       // the set's sample count
  std::shared_ptr<quorl_gpu::Texture> color_msaa;  // only with 2 samples or more
  std::shared_ptr<quorl_gpu::TextureView> color_view, depth_view, color_msaa_view;
  std::uint32_t width = 0, height = 0, samples = 1;
};

EfbTargets create_efb_targets(quorl_gpu::Device& device, std::uint32_t width, std::uint32_t height,
                              std::uint32_t sample_count);

// The largest of 8, 4 and 2 not above the request whose bit is set in
// `supported_mask` (bit n: n samples), else 1.
std::uint32_t effective_msaa_samples(std::uint32_t requested, std::uint32_t supported_mask);

// The texture's level 0 as rows from the top, width * 4 bytes each, without
// padding. Blocks until the GPU has finished; a lost device stops the
// program.
std::vector<std::uint8_t> read_back_texture(quorl_gpu::Device& device,
                                            const std::shared_ptr<quorl_gpu::Texture>& texture, std::uint32_t width,
                                            std::uint32_t height);

}  // namespace quorl_engine::render
