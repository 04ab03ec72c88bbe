#pragma once
// The GPU layer: one WebGPU-shaped interface over Vulkan 1.1 and OpenGL 4.5.
// Objects are shared handles and may be made on any thread. A failing call
// reports its error to the device's uncaptured-error callback on the thread
// that made the call, and creation functions then answer null. Both backends
// keep the same conventions: framebuffer row 0 is the top, normalised device
// y points up, depth runs from 0 to 1.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_gpu/src/wgsl/wgsl.hpp"

namespace quorl_gpu {

enum class Backend : std::uint8_t { vulkan, gl };
std::string_view backend_name(Backend b);

// The backend set from QUORL_GPU_BACKEND ("vulkan", "gl", or both separated
// by commas, in the order to try); Vulkan when unset. Read on every call.
quorl::Result<std::vector<Backend>> backends_from_env();

enum class TextureFormat : std::uint8_t { rgba8unorm, bgra8unorm, depth32float };
std::string_view format_name(TextureFormat f);
inline bool is_depth(TextureFormat f) { return f == TextureFormat::depth32float; }

namespace buffer_usage {
inline constexpr std::uint32_t map_read = 0x1, copy_src = 0x4, copy_dst = 0x8, index = 0x10, vertex = 0x20,
                               uniform = 0x40, storage = 0x80;
}
namespace texture_usage {
inline constexpr std::uint32_t copy_src = 0x1, copy_dst = 0x2, texture_binding = 0x4, render_attachment = 0x10;
}
namespace shader_stage {
inline constexpr std::uint32_t vertex = 0x1, fragment = 0x2;
}
namespace color_write {
inline constexpr std::uint32_t red = 0x1, green = 0x2, blue = 0x4, alpha = 0x8, all = 0xF;
}

enum class ErrorKind : std::uint8_t { validation, out_of_memory, internal };
struct GpuError {
  ErrorKind kind = ErrorKind::validation;
  std::string message;
};
enum class LostReason : std::uint8_t { unknown, destroyed };
std::string_view lost_reason_name(LostReason r);

struct AdapterInfo {
  std::string name;
  Backend backend = Backend::vulkan;
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;
  std::string driver;
};

struct Limits {
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_push_constant_size = 0;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
  std::uint32_t min_storage_buffer_offset_alignment = 256;
  std::uint32_t max_bind_groups = 4;
};

struct Features {
  bool push_constants = false;
  bool pipeline_cache = false;
};

// Buffers.
struct BufferDesc {
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
};
enum class MapStatus : std::uint8_t { success, error };
class Buffer : public std::enable_shared_from_this<Buffer> {
 public:
  virtual ~Buffer() = default;
  std::uint64_t size() const { return size_; }
  std::uint32_t usage() const { return usage_; }
  // Read mapping: the callback runs from a later Device::poll once the GPU
  // has finished the work submitted before the request.
  void map_async(std::function<void(MapStatus)> callback);
  // The mapped bytes while mapped for reading, else an empty span.
  std::span<const std::uint8_t> mapped_range() const;
  void unmap();
  bool mapped() const { return mapped_; }

 protected:
  Buffer(std::uint64_t size, std::uint32_t usage) : size_(size), usage_(usage) {}
  virtual const std::uint8_t* host_bytes() const = 0;  // map_read buffers only
  friend class Device;
  friend class Queue;
  std::uint64_t size_;
  std::uint32_t usage_;
  bool mapped_ = false;
  bool map_pending_ = false;
  class Device* device_ = nullptr;
};

// Textures.
struct TextureDesc {
  std::string label;
  std::uint32_t width = 1, height = 1;
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  TextureFormat format = TextureFormat::rgba8unorm;
  std::uint32_t usage = 0;
};
class Texture;
class TextureView {
 public:
  virtual ~TextureView() = default;
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  std::uint32_t base_mip() const { return base_mip_; }
  std::uint32_t mip_count() const { return mip_count_; }

 protected:
  TextureView(std::shared_ptr<Texture> t, std::uint32_t base, std::uint32_t count)
      : texture_(std::move(t)), base_mip_(base), mip_count_(count) {}
  std::shared_ptr<Texture> texture_;
  std::uint32_t base_mip_, mip_count_;
};
struct TextureViewDesc {
  std::uint32_t base_mip_level = 0;
  std::uint32_t mip_level_count = 0;  // 0: the rest of the levels
};
class Texture : public std::enable_shared_from_this<Texture> {
 public:
  virtual ~Texture() = default;
  const TextureDesc& desc() const { return desc_; }
  virtual std::shared_ptr<TextureView> create_view(const TextureViewDesc& d = {}) = 0;

 protected:
  explicit Texture(TextureDesc d) : desc_(std::move(d)) {}
  TextureDesc desc_;
};

// Samplers.
enum class AddressMode : std::uint8_t { clamp_to_edge, repeat, mirror_repeat };
enum class FilterMode : std::uint8_t { nearest, linear };
struct SamplerDesc {
  std::string label;
  AddressMode address_u = AddressMode::clamp_to_edge, address_v = AddressMode::clamp_to_edge,
              address_w = AddressMode::clamp_to_edge;
  FilterMode mag_filter = FilterMode::nearest, min_filter = FilterMode::nearest, mipmap_filter = FilterMode::nearest;
  float lod_min_clamp = 0.0f, lod_max_clamp = 32.0f;
};
class Sampler {
 public:
  virtual ~Sampler() = default;
};

// Bind groups.
enum class BindingType : std::uint8_t { uniform_buffer, storage_buffer, texture, sampler };
struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  std::uint32_t visibility = shader_stage::vertex | shader_stage::fragment;
  BindingType type = BindingType::uniform_buffer;
  bool has_dynamic_offset = false;
  bool multisampled = false;  // textures
  bool depth = false;         // textures of a depth format
};
struct BindGroupLayoutDesc {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};
class BindGroupLayout {
 public:
  virtual ~BindGroupLayout() = default;
  const BindGroupLayoutDesc& desc() const { return desc_; }
  std::uint32_t dynamic_count() const;

 protected:
  explicit BindGroupLayout(BindGroupLayoutDesc d) : desc_(std::move(d)) {}
  BindGroupLayoutDesc desc_;
};
struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::shared_ptr<Buffer> buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // 0: the rest of the buffer
  std::shared_ptr<TextureView> view;
  std::shared_ptr<Sampler> sampler;
};
struct BindGroupDesc {
  std::string label;
  std::shared_ptr<BindGroupLayout> layout;
  std::vector<BindGroupEntry> entries;
};
class BindGroup {
 public:
  virtual ~BindGroup() = default;
  const BindGroupDesc& desc() const { return desc_; }

 protected:
  explicit BindGroup(BindGroupDesc d) : desc_(std::move(d)) {}
  BindGroupDesc desc_;
};

struct PipelineLayoutDesc {
  std::string label;
  std::vector<std::shared_ptr<BindGroupLayout>> bind_group_layouts;
  std::uint32_t push_constant_size = 0;  // one range from byte 0, vertex and fragment stages
};
class PipelineLayout {
 public:
  virtual ~PipelineLayout() = default;
  const PipelineLayoutDesc& desc() const { return desc_; }

 protected:
  explicit PipelineLayout(PipelineLayoutDesc d) : desc_(std::move(d)) {}
  PipelineLayoutDesc desc_;
};

// Shader modules hold WGSL, parsed once; each entry point is translated
// when a pipeline names it, and a parse error is reported then.
struct ShaderModuleDesc {
  std::string label;
  std::string code;
};
class ShaderModule {
 public:
  ShaderModule(std::string label, std::string code)
      : label_(std::move(label)), code_(std::move(code)), parsed_(wgsl::parse(code_)) {}
  const std::string& code() const { return code_; }
  const std::string& label() const { return label_; }
  const quorl::Result<wgsl::ParsedModule>& parsed() const { return parsed_; }

 private:
  std::string label_, code_;
  quorl::Result<wgsl::ParsedModule> parsed_;
};

// Pipeline caches: opaque data of one adapter and backend.
struct PipelineCacheDesc {
  std::string label;
  std::vector<std::uint8_t> data;
  bool fallback = true;  // unusable data gives an empty cache instead of an error
};
class PipelineCache {
 public:
  virtual ~PipelineCache() = default;
  virtual std::vector<std::uint8_t> data() = 0;
};

// Render pipelines.
enum class VertexFormat : std::uint8_t {
  float32,
  float32x2,
  float32x3,
  float32x4,
  unorm8x4,
  uint8x4,
  snorm16x2,
  uint32,
};
std::uint32_t vertex_format_size(VertexFormat f);
struct VertexAttribute {
  VertexFormat format = VertexFormat::float32x2;
  std::uint32_t offset = 0;
  std::uint32_t location = 0;
};
enum class StepMode : std::uint8_t { vertex, instance };
struct VertexBufferLayout {
  std::uint32_t stride = 0;
  StepMode step_mode = StepMode::vertex;
  std::vector<VertexAttribute> attributes;
};
enum class PrimitiveTopology : std::uint8_t { point_list, line_list, triangle_list, triangle_strip };
enum class FrontFace : std::uint8_t { ccw, cw };
enum class CullMode : std::uint8_t { none, front, back };
enum class CompareFunction : std::uint8_t { never, less, equal, less_equal, greater, not_equal, greater_equal, always };
enum class BlendFactor : std::uint8_t {
  zero,
  one,
  src,
  one_minus_src,
  src_alpha,
  one_minus_src_alpha,
  dst,
  one_minus_dst,
  dst_alpha,
  one_minus_dst_alpha,
  constant,
  one_minus_constant,
};
enum class BlendOperation : std::uint8_t { add, subtract, reverse_subtract, min, max };
struct BlendComponent {
  BlendFactor src_factor = BlendFactor::one;
  BlendFactor dst_factor = BlendFactor::zero;
  BlendOperation operation = BlendOperation::add;
};
struct BlendState {
  BlendComponent color, alpha;
};
struct ColorTargetState {
  TextureFormat format = TextureFormat::rgba8unorm;
  std::optional<BlendState> blend;
  std::uint32_t write_mask = color_write::all;
};
struct DepthStencilState {
  TextureFormat format = TextureFormat::depth32float;
  bool depth_write_enabled = false;
  CompareFunction depth_compare = CompareFunction::always;
  std::int32_t depth_bias = 0;
  float depth_bias_slope_scale = 0.0f;
  float depth_bias_clamp = 0.0f;
};
struct ShaderStageDesc {
  std::shared_ptr<ShaderModule> module;
  std::string entry_point = "main";
};
struct RenderPipelineDesc {
  std::string label;
  std::shared_ptr<PipelineLayout> layout;
  ShaderStageDesc vertex;
  std::vector<VertexBufferLayout> buffers;
  std::optional<ShaderStageDesc> fragment;
  std::vector<ColorTargetState> targets;
  PrimitiveTopology topology = PrimitiveTopology::triangle_list;
  FrontFace front_face = FrontFace::ccw;
  CullMode cull_mode = CullMode::none;
  std::optional<DepthStencilState> depth_stencil;
  std::uint32_t sample_count = 1;
  std::shared_ptr<PipelineCache> cache;
};
class RenderPipeline {
 public:
  virtual ~RenderPipeline() = default;
  const RenderPipelineDesc& desc() const { return desc_; }

 protected:
  explicit RenderPipeline(RenderPipelineDesc d) : desc_(std::move(d)) {}
  RenderPipelineDesc desc_;
};

// Commands.
enum class LoadOp : std::uint8_t { load, clear };
enum class StoreOp : std::uint8_t { store, discard };
struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};
struct ColorAttachment {
  std::shared_ptr<TextureView> view;
  std::shared_ptr<TextureView> resolve_target;
  LoadOp load = LoadOp::clear;
  StoreOp store = StoreOp::store;
  Color clear_value;
};
struct DepthAttachment {
  std::shared_ptr<TextureView> view;
  LoadOp load = LoadOp::clear;
  StoreOp store = StoreOp::store;
  float clear_value = 1.0f;
};
struct RenderPassDesc {
  std::string label;
  std::vector<ColorAttachment> color_attachments;
  std::optional<DepthAttachment> depth_attachment;
};
enum class IndexFormat : std::uint8_t { uint16, uint32 };

namespace detail {
struct CommandList;
}  // namespace detail

class RenderPass {
 public:
  void set_pipeline(const std::shared_ptr<RenderPipeline>& p);
  void set_bind_group(std::uint32_t index, const std::shared_ptr<BindGroup>& g,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<Buffer>& b, std::uint64_t offset = 0);
  void set_index_buffer(const std::shared_ptr<Buffer>& b, IndexFormat f, std::uint64_t offset = 0);
  void set_viewport(float x, float y, float w, float h, float min_depth, float max_depth);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
  void set_blend_constant(const Color& c);
  void set_push_constants(std::uint32_t stages, std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0,
            std::uint32_t first_instance = 0);
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1, std::uint32_t first_index = 0,
                    std::int32_t base_vertex = 0, std::uint32_t first_instance = 0);
  void end();

 private:
  friend class CommandEncoder;
  explicit RenderPass(class CommandEncoder* e) : enc_(e) {}
  // What draws are checked against: nothing may read outside its buffers.
  bool ready_to_draw(const char* what, std::uint64_t vertices, std::uint64_t instances);
  class CommandEncoder* enc_;
  bool has_pipeline_ = false;
  bool ended_ = false;
  RenderPipeline* pipeline_ = nullptr;
  std::array<BindGroup*, 4> groups_{};
  std::array<std::pair<Buffer*, std::uint64_t>, 8> vertex_{};
  Buffer* index_ = nullptr;
  IndexFormat index_format_ = IndexFormat::uint16;
  std::uint64_t index_offset_ = 0;
};

struct TexelCopyBufferLayout {
  std::uint64_t offset = 0;
  std::uint32_t bytes_per_row = 0;
  std::uint32_t rows_per_image = 0;
};
struct TexelCopyTexture {
  std::shared_ptr<Texture> texture;
  std::uint32_t mip_level = 0;
  std::uint32_t x = 0, y = 0;
};

class CommandBuffer {
 public:
  explicit CommandBuffer(std::shared_ptr<detail::CommandList> l) : list_(std::move(l)) {}
  const std::shared_ptr<detail::CommandList>& list() const { return list_; }

 private:
  std::shared_ptr<detail::CommandList> list_;
};

class CommandEncoder {
 public:
  explicit CommandEncoder(class Device* d);
  ~CommandEncoder();
  // The pass records into this encoder until its end().
  RenderPass begin_render_pass(const RenderPassDesc& desc);
  void copy_texture_to_buffer(const TexelCopyTexture& src, const std::shared_ptr<Buffer>& dst,
                              const TexelCopyBufferLayout& layout, std::uint32_t width, std::uint32_t height);
  void copy_buffer_to_buffer(const std::shared_ptr<Buffer>& src, std::uint64_t src_offset,
                             const std::shared_ptr<Buffer>& dst, std::uint64_t dst_offset, std::uint64_t size);
  std::shared_ptr<CommandBuffer> finish();

 private:
  friend class RenderPass;
  bool fail(std::string text);
  class Device* device_;
  std::shared_ptr<detail::CommandList> list_;
  bool in_pass_ = false;
  bool finished_ = false;
};

class Queue {
 public:
  explicit Queue(class Device* d) : device_(d) {}
  void write_buffer(const std::shared_ptr<Buffer>& b, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  void write_texture(const TexelCopyTexture& dst, std::span<const std::uint8_t> bytes,
                     const TexelCopyBufferLayout& layout, std::uint32_t width, std::uint32_t height);
  void submit(std::span<const std::shared_ptr<CommandBuffer>> buffers);
  void submit(const std::shared_ptr<CommandBuffer>& b) { submit(std::span(&b, 1)); }

 private:
  class Device* device_;
};

using ErrorCallback = std::function<void(const GpuError&)>;
using LostCallback = std::function<void(LostReason, const std::string&)>;

struct DeviceDesc {
  std::string label;
  std::uint32_t max_push_constant_size = 0;
  bool pipeline_cache = false;
};

class Device : public std::enable_shared_from_this<Device> {
 public:
  virtual ~Device();
  const Limits& limits() const { return limits_; }
  const AdapterInfo& adapter_info() const { return info_; }
  Queue& queue() { return queue_; }

  std::shared_ptr<Buffer> create_buffer(const BufferDesc& d);
  std::shared_ptr<Texture> create_texture(const TextureDesc& d);
  std::shared_ptr<Sampler> create_sampler(const SamplerDesc& d);
  std::shared_ptr<BindGroupLayout> create_bind_group_layout(const BindGroupLayoutDesc& d);
  std::shared_ptr<PipelineLayout> create_pipeline_layout(const PipelineLayoutDesc& d);
  std::shared_ptr<BindGroup> create_bind_group(const BindGroupDesc& d);
  std::shared_ptr<ShaderModule> create_shader_module(const ShaderModuleDesc& d);
  std::shared_ptr<RenderPipeline> create_render_pipeline(const RenderPipelineDesc& d);
  std::shared_ptr<PipelineCache> create_pipeline_cache(const PipelineCacheDesc& d);
  std::unique_ptr<CommandEncoder> create_command_encoder() { return std::make_unique<CommandEncoder>(this); }

  // Called on the thread whose call failed; errors after a loss are dropped.
  void set_uncaptured_error_callback(ErrorCallback cb);
  void set_device_lost_callback(LostCallback cb);
  // Blocking poll: waits for all submitted work, then runs the callbacks of
  // the read mappings it finished. False once the device is lost.
  bool poll();
  void destroy();
  bool lost() const;

  // Internal: raise an error on the calling thread.
  void raise(ErrorKind kind, std::string message);
  void raise_lost(LostReason reason, std::string message);

 protected:
  Device(AdapterInfo info, Limits limits);
  virtual std::shared_ptr<Buffer> do_create_buffer(const BufferDesc& d) = 0;
  virtual std::shared_ptr<Texture> do_create_texture(const TextureDesc& d) = 0;
  virtual std::shared_ptr<Sampler> do_create_sampler(const SamplerDesc& d) = 0;
  virtual std::shared_ptr<BindGroupLayout> do_create_bind_group_layout(const BindGroupLayoutDesc& d) = 0;
  virtual std::shared_ptr<PipelineLayout> do_create_pipeline_layout(const PipelineLayoutDesc& d) = 0;
  virtual std::shared_ptr<BindGroup> do_create_bind_group(const BindGroupDesc& d) = 0;
  virtual std::shared_ptr<RenderPipeline> do_create_render_pipeline(const RenderPipelineDesc& d) = 0;
  virtual std::shared_ptr<PipelineCache> do_create_pipeline_cache(const PipelineCacheDesc& d) = 0;
  virtual void do_write_buffer(Buffer& b, std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  virtual void do_write_texture(const TexelCopyTexture& dst, std::span<const std::uint8_t> bytes,
                                const TexelCopyBufferLayout& layout, std::uint32_t width, std::uint32_t height) = 0;
  virtual void do_submit(std::span<const std::shared_ptr<CommandBuffer>> buffers) = 0;
  virtual bool do_wait_idle() = 0;
  virtual void do_destroy() = 0;

  friend class Queue;
  friend class Buffer;
  friend class CommandEncoder;
  friend class RenderPass;
  AdapterInfo info_;
  Limits limits_;
  Queue queue_{this};

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Adapter {
 public:
  virtual ~Adapter() = default;
  const AdapterInfo& info() const { return info_; }
  const Features& features() const { return features_; }
  const Limits& limits() const { return limits_; }
  // Bit n set when n samples are offered for rendering to the format.
  virtual std::uint32_t sample_counts(TextureFormat f) const = 0;
  virtual quorl::Result<std::shared_ptr<Device>> request_device(const DeviceDesc& d) = 0;
  // A key stable for one adapter and backend: the backend's name and the
  // vendor and device ids.
  std::string pipeline_cache_key() const;

 protected:
  AdapterInfo info_;
  Features features_;
  Limits limits_;
};

// Window surfaces.
struct SurfaceSource {
  void* x11_display = nullptr;  // the window's Xlib display
  unsigned long x11_window = 0;
};
enum class PresentMode : std::uint8_t { immediate, mailbox, fifo, fifo_relaxed };
std::string_view present_mode_name(PresentMode m);
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;  // in the surface's order
  std::vector<PresentMode> present_modes;
};
struct SurfaceConfiguration {
  TextureFormat format = TextureFormat::bgra8unorm;
  std::uint32_t width = 1, height = 1;
  PresentMode present_mode = PresentMode::fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
};
enum class SurfaceStatus : std::uint8_t { good, suboptimal, timeout, outdated, lost };
struct SurfaceTexture {
  std::shared_ptr<Texture> texture;  // null unless good or suboptimal
  SurfaceStatus status = SurfaceStatus::good;
};
class Surface {
 public:
  virtual ~Surface() = default;
  virtual SurfaceCapabilities capabilities(const Adapter& adapter) = 0;
  virtual void configure(const std::shared_ptr<Device>& device, const SurfaceConfiguration& c) = 0;
  // The texture to draw the next frame into; outdated once the window's size
  // differs from the configuration.
  virtual SurfaceTexture current_texture() = 0;
  virtual void present() = 0;
};

struct InstanceDesc {
  std::vector<Backend> backends;   // empty: from QUORL_GPU_BACKEND
  std::optional<bool> validation;  // unset: from QUORL_GPU_VALIDATION
  // The X11 display windows will come from, if any (GL opens EGL on it).
  void* x11_display = nullptr;
};
class Instance {
 public:
  virtual ~Instance() = default;
  Backend backend() const { return backend_; }
  // An adapter that can present to `compatible` when given.
  virtual quorl::Result<std::shared_ptr<Adapter>> request_adapter(const Surface* compatible = nullptr) = 0;
  virtual quorl::Result<std::shared_ptr<Surface>> create_surface(const SurfaceSource& source) = 0;

 protected:
  Backend backend_ = Backend::vulkan;
};

// Validation messages that no call of a device raised (an object's release,
// say): printed to standard error and counted here, so that tests can fail
// on them too.
std::uint64_t stray_validation_messages();

// The first backend of the set that starts.
quorl::Result<std::shared_ptr<Instance>> create_instance(const InstanceDesc& d = {});

}  // namespace quorl_gpu
