#pragma once
// The recorded form of a command buffer: every backend replays this list at
// submission, and the list keeps the objects it names alive until then.
#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "quorl_gpu/src/gpu.hpp"

namespace quorl_gpu::detail {

struct BeginPass {
  RenderPassDesc desc;
  std::uint32_t width = 0, height = 0;
};
struct EndPass {};
struct SetPipeline {
  RenderPipeline* pipeline;
};
struct SetBindGroup {
  std::uint32_t index;
  BindGroup* group;
  std::uint32_t offset_count;
  std::array<std::uint32_t, 8> offsets;
};
struct SetVertexBuffer {
  std::uint32_t slot;
  Buffer* buffer;
  std::uint64_t offset;
};
struct SetIndexBuffer {
  Buffer* buffer;
  IndexFormat format;
  std::uint64_t offset;
};
struct SetViewport {
  float x, y, w, h, min_depth, max_depth;
};
struct SetScissor {
  std::uint32_t x, y, w, h;
};
struct SetBlendConstant {
  Color color;
};
struct PushConstants {
  std::uint32_t offset, size;
  std::array<std::uint8_t, 64> bytes;
};
struct Draw {
  std::uint32_t vertex_count, instance_count, first_vertex, first_instance;
};
struct DrawIndexed {
  std::uint32_t index_count, instance_count, first_index;
  std::int32_t base_vertex;
  std::uint32_t first_instance;
};
struct CopyTextureToBuffer {
  TexelCopyTexture src;
  Buffer* dst;
  TexelCopyBufferLayout layout;
  std::uint32_t width, height;
};
struct CopyBufferToBuffer {
  Buffer* src;
  std::uint64_t src_offset;
  Buffer* dst;
  std::uint64_t dst_offset;
  std::uint64_t size;
};
using Command = std::variant<BeginPass, EndPass, SetPipeline, SetBindGroup, SetVertexBuffer, SetIndexBuffer,
                             SetViewport, SetScissor, SetBlendConstant, PushConstants, Draw, DrawIndexed,
                             CopyTextureToBuffer, CopyBufferToBuffer>;

struct CommandList {
  std::vector<Command> commands;
  std::vector<std::shared_ptr<const void>> keep;
};

// Bytes per texel of the formats the layer offers.
inline std::uint32_t texel_size(TextureFormat) { return 4; }

// The mip size of a texture level (at least 1).
inline std::uint32_t mip_extent(std::uint32_t size, std::uint32_t level) {
  std::uint32_t v = size >> level;
  return v ? v : 1;
}

// A driver message raised outside any call of a device (an object's
// release, say): counted for stray_validation_messages().
void count_stray_message();

// The device that the calling thread is working through, so that messages a
// driver raises inside a call reach that device's error callback.
Device* current_device();
class CallScope {
 public:
  explicit CallScope(Device* d);
  ~CallScope();

 private:
  Device* prev_;
};

}  // namespace quorl_gpu::detail
