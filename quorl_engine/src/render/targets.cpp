#include "quorl_engine/src/render/targets.hpp"

#include <cstring>

#include "quorl_core/src/panic.hpp"

namespace quorl_engine::render {

namespace gpu = quorl_gpu;

EfbTargets create_efb_targets(gpu::Device& device, std::uint32_t width, std::uint32_t height,
                              std::uint32_t sample_count) {
  std::uint32_t samples = sample_count < 2 ? 1 : sample_count;
  EfbTargets t;
  t.width = width;
  t.height = height;
  t.samples = samples;
  t.color = device.create_texture(gpu::TextureDesc{
      "GX EFB color", width, height, 1, 1, gpu::TextureFormat::rgba8unorm,
      gpu::texture_usage::copy_src | gpu::texture_usage::texture_binding | gpu::texture_usage::render_attachment});
  t.depth = device.create_texture(
      gpu::TextureDesc{"GX EFB depth", width, height, 1, samples, gpu::TextureFormat::depth32float,
                       gpu::texture_usage::texture_binding | gpu::texture_usage::render_attachment});
  if (samples >= 2)
    t.color_msaa =
        device.create_texture(gpu::TextureDesc{"GX EFB color (MSAA)", width, height, 1, samples,
                                               gpu::TextureFormat::rgba8unorm, gpu::texture_usage::render_attachment});
  // Creation errors went to the device's error handling; a failed texture has no view.
  if (t.color) t.color_view = t.color->create_view();
  if (t.depth) t.depth_view = t.depth->create_view();
  if (t.color_msaa) t.color_msaa_view = t.color_msaa->create_view();
  return t;
}

std::uint32_t effective_msaa_samples(std::uint32_t requested, std::uint32_t mask) {
  for (std::uint32_t n : {8u, 4u, 2u})
    if (requested >= n && (mask & n)) return n;
  return 1;
}

std::vector<std::uint8_t> read_back_texture(gpu::Device& device, const std::shared_ptr<gpu::Texture>& texture,
                                            std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};  // nothing to copy, and the layer refuses empty copies
  const std::uint32_t row = width * 4;
  const std::uint32_t pitch = (row + 255) / 256 * 256;
  auto buffer = device.create_buffer(gpu::BufferDesc{"GX readback", std::uint64_t{pitch} * height,
                                                     gpu::buffer_usage::map_read | gpu::buffer_usage::copy_dst});
  std::vector<std::uint8_t> out(std::size_t{row} * height);
  if (!buffer) quorl::panic("gx: readback: no buffer for the texture");
  auto encoder = device.create_command_encoder();
  encoder->copy_texture_to_buffer(gpu::TexelCopyTexture{texture, 0, 0, 0}, buffer,
                                  gpu::TexelCopyBufferLayout{0, pitch, height}, width, height);
  device.queue().submit(encoder->finish());
  bool mapped = false;
  buffer->map_async([&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::success; });
  if (!device.poll()) quorl::panic("gx: readback: the GPU device is lost");
  if (!mapped) quorl::panic("gx: readback: the buffer could not be mapped");
  auto bytes = buffer->mapped_range();
  for (std::uint32_t r = 0; r < height; ++r)
    std::memcpy(out.data() + std::size_t{r} * row, bytes.data() + std::size_t{r} * pitch, row);
  buffer->unmap();
  return out;
}

}  // namespace quorl_engine::render
