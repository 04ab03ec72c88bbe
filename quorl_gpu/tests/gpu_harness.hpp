#pragma once
// Shared helpers of the GPU tests: devices on the software drivers with
// validation on, 64x64 targets, quads in pixel coordinates and read-back.
// The shaders are WGSL.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorl_gpu/src/gpu.hpp"

namespace quorl_gpu::test {

// Software drivers, validation on, two rasteriser threads.
inline void use_test_environment() {
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
  setenv("QUORL_GPU_VALIDATION", "1", 1);
  setenv("LP_NUM_THREADS", "2", 1);
}

using Rgba = std::array<std::uint8_t, 4>;

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  Rgba at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &bytes[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

inline std::uint8_t unorm8(double v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return static_cast<std::uint8_t>(v * 255.0 + 0.5);
}

struct Gpu {
  ~Gpu() {
    device.reset();
    adapter.reset();
    instance.reset();
    EXPECT_EQ(stray_validation_messages(), strays_at_start) << "validation messages outside calls";
  }
  std::uint64_t strays_at_start = stray_validation_messages();
  std::shared_ptr<Instance> instance;
  std::shared_ptr<Adapter> adapter;
  std::shared_ptr<Device> device;
  std::mutex mutex;
  std::vector<std::string> errors;

  std::vector<std::string> take_errors() {
    std::lock_guard lock(mutex);
    return std::exchange(errors, {});
  }
};

// A device of the backend, or the reason there is none.
inline std::unique_ptr<Gpu> open_gpu(Backend b, std::string* why = nullptr) {
  use_test_environment();
  auto g = std::make_unique<Gpu>();
  auto inst = create_instance(InstanceDesc{{b}, true});
  if (!inst) {
    if (why) *why = inst.error();
    return nullptr;
  }
  g->instance = *inst;
  auto ad = g->instance->request_adapter();
  if (!ad) {
    if (why) *why = ad.error();
    return nullptr;
  }
  g->adapter = *ad;
  auto dev = g->adapter->request_device(DeviceDesc{"test", 64, true});
  if (!dev) {
    if (why) *why = dev.error();
    return nullptr;
  }
  g->device = *dev;
  Gpu* raw = g.get();
  g->device->set_uncaptured_error_callback([raw](const GpuError& e) {
    std::lock_guard lock(raw->mutex);
    raw->errors.push_back(e.message);
  });
  return g;
}

inline std::shared_ptr<Texture> make_target(Device& d, std::uint32_t w, std::uint32_t h, std::uint32_t samples = 1,
                                            TextureFormat f = TextureFormat::rgba8unorm) {
  std::uint32_t usage = texture_usage::render_attachment;
  if (samples == 1) usage |= texture_usage::copy_src | texture_usage::texture_binding;
  return d.create_texture(TextureDesc{"target", w, h, 1, samples, f, usage});
}

// Read-back as the renderer does it: rows padded to 256 bytes, repacked.
inline Image read_back(Device& d, const std::shared_ptr<Texture>& t, std::uint32_t level = 0) {
  std::uint32_t w = std::max(1u, t->desc().width >> level), h = std::max(1u, t->desc().height >> level);
  std::uint32_t pitch = (w * 4 + 255) / 256 * 256;
  auto buf = d.create_buffer(
      BufferDesc{"readback", std::uint64_t{pitch} * h, buffer_usage::map_read | buffer_usage::copy_dst});
  auto enc = d.create_command_encoder();
  enc->copy_texture_to_buffer(TexelCopyTexture{t, level, 0, 0}, buf, TexelCopyBufferLayout{0, pitch, h}, w, h);
  d.queue().submit(enc->finish());
  bool mapped = false;
  buf->map_async([&](MapStatus s) { mapped = s == MapStatus::success; });
  EXPECT_TRUE(d.poll());
  EXPECT_TRUE(mapped);
  Image img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  auto range = buf->mapped_range();
  if (range.size() >= std::size_t{pitch} * h)
    for (std::uint32_t r = 0; r < h; ++r)
      std::memcpy(&img.bytes[std::size_t{r} * w * 4], &range[std::size_t{r} * pitch], w * 4);
  buf->unmap();
  return img;
}

inline std::shared_ptr<Buffer> make_buffer(Device& d, std::span<const std::uint8_t> bytes, std::uint32_t usage) {
  auto b = d.create_buffer(BufferDesc{"data", (bytes.size() + 3) / 4 * 4, usage | buffer_usage::copy_dst});
  std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
  padded.resize(b->size());
  d.queue().write_buffer(b, 0, padded);
  return b;
}
template <class T>
std::shared_ptr<Buffer> make_buffer(Device& d, const std::vector<T>& v, std::uint32_t usage) {
  return make_buffer(d, std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)), usage);
}

// A vertex of the standard shaders: position in normalised device
// coordinates, colour as four bytes.
struct Vertex {
  float x, y;
  Rgba c;
};
static_assert(sizeof(Vertex) == 12);

// Pixel coordinates (row 0 at the top) to normalised device coordinates.
inline float ndc_x(float px, float w = 64) { return px / w * 2 - 1; }
inline float ndc_y(float py, float h = 64) { return 1 - py / h * 2; }

// Two counter-clockwise triangles covering pixels [x0, x1) x [y0, y1).
inline void push_rect(std::vector<Vertex>& v, float x0, float y0, float x1, float y1, Rgba c, bool clockwise = false,
                      float w = 64, float h = 64) {
  Vertex tl{ndc_x(x0, w), ndc_y(y0, h), c}, tr{ndc_x(x1, w), ndc_y(y0, h), c}, bl{ndc_x(x0, w), ndc_y(y1, h), c},
      br{ndc_x(x1, w), ndc_y(y1, h), c};
  if (!clockwise) {
    v.insert(v.end(), {tl, bl, br, tl, br, tr});
  } else {
    v.insert(v.end(), {tl, br, bl, tl, tr, br});
  }
}

inline const char* kVertexShader = R"(
struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) col: vec4f,
}
@vertex fn main(@location(0) pos: vec2f, @location(1) col: vec4f) -> VOut {
  var o: VOut;
  o.pos = vec4f(pos, 0.5, 1.0);
  o.col = col;
  return o;
}
)";

inline const char* kFragmentShader = R"(
@fragment fn main(@location(0) col: vec4f) -> @location(0) vec4f { return col; }
)";

inline VertexBufferLayout standard_vertex_layout() {
  return VertexBufferLayout{
      12,
      StepMode::vertex,
      {VertexAttribute{VertexFormat::float32x2, 0, 0}, VertexAttribute{VertexFormat::unorm8x4, 8, 1}}};
}

inline std::shared_ptr<ShaderModule> shader(Device& d, const char* code) {
  return d.create_shader_module(ShaderModuleDesc{"test shader", code});
}

// Covers the whole target with one triangle.
inline const char* kFullScreenVs = R"(
@vertex fn main(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  let p = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
  return vec4f(p[i], 0.0, 1.0);
}
)";

// The fragment tail that writes a 32-bit word as a pixel's four bytes.
inline std::string word_out_wgsl(const char* word) {
  return std::string("  let r = ") + word +
         ";\n  return vec4f(f32(r & 0xFFu), f32((r >> 8u) & 0xFFu), f32((r >> 16u) & 0xFFu), f32(r >> 24u)) / "
         "255.0;\n";
}

// Runs a fragment shader (entry `main`, a storage buffer of `storage` at
// group 0, binding 0) over a w x h target and answers each pixel's four
// bytes as one word, row by row; nothing when the pipeline was refused.
inline std::optional<std::vector<std::uint32_t>> run_word_shader(Gpu& gpu, std::span<const std::uint8_t> storage,
                                                                 const std::string& fragment, std::uint32_t w,
                                                                 std::uint32_t h) {
  Device& d = *gpu.device;
  auto sb = make_buffer(d, storage, buffer_usage::storage);
  auto bgl = d.create_bind_group_layout(
      BindGroupLayoutDesc{"words", {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::storage_buffer}}});
  auto layout = d.create_pipeline_layout(PipelineLayoutDesc{"words", {bgl}, 64});
  auto group = d.create_bind_group(BindGroupDesc{"words", bgl, {BindGroupEntry{0, sb}}});
  RenderPipelineDesc desc;
  desc.label = "words";
  desc.layout = layout;
  desc.vertex = ShaderStageDesc{shader(d, kFullScreenVs), "main"};
  desc.fragment = ShaderStageDesc{shader(d, fragment.c_str()), "main"};
  desc.targets = {ColorTargetState{}};
  auto pipe = d.create_render_pipeline(desc);
  if (!pipe) return std::nullopt;
  auto t = make_target(d, w, h);
  auto enc = d.create_command_encoder();
  auto pass = enc->begin_render_pass(
      RenderPassDesc{"words",
                     {ColorAttachment{t->create_view(), nullptr, LoadOp::clear, StoreOp::store, {0, 0, 0, 0}}},
                     std::nullopt});
  pass.set_pipeline(pipe);
  pass.set_bind_group(0, group);
  pass.draw(3);
  pass.end();
  d.queue().submit(enc->finish());
  Image img = read_back(d, t);
  std::vector<std::uint32_t> words(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      Rgba px = img.at(x, y);
      words[std::size_t{y} * w + x] = px[0] | (px[1] << 8) | (px[2] << 16) | (std::uint32_t{px[3]} << 24);
    }
  return words;
}

}  // namespace quorl_gpu::test
