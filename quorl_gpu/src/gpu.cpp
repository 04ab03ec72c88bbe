// The backend-neutral half of the layer: checks of every call, error and
// loss delivery, read mappings and command recording.
#include "quorl_gpu/src/gpu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "quorl_gpu/src/backends.hpp"
#include "quorl_gpu/src/commands.hpp"
#include "quorl_gpu/src/switches.hpp"

namespace quorl_gpu {

namespace detail {
namespace {
thread_local Device* t_current = nullptr;
std::atomic<std::uint64_t> g_stray{0};
}  // namespace
void count_stray_message() { g_stray.fetch_add(1, std::memory_order_relaxed); }
Device* current_device() { return t_current; }
CallScope::CallScope(Device* d) : prev_(t_current) { t_current = d; }
CallScope::~CallScope() { t_current = prev_; }
}  // namespace detail

using detail::CallScope;

std::uint64_t stray_validation_messages() { return detail::g_stray.load(std::memory_order_relaxed); }

std::string_view backend_name(Backend b) { return b == Backend::vulkan ? "Vulkan" : "Gl"; }

std::string_view format_name(TextureFormat f) {
  switch (f) {
    case TextureFormat::rgba8unorm: return "Rgba8Unorm";
    case TextureFormat::bgra8unorm: return "Bgra8Unorm";
    case TextureFormat::depth32float: return "Depth32Float";
  }
  return "?";
}

std::string_view present_mode_name(PresentMode m) {
  switch (m) {
    case PresentMode::immediate: return "Immediate";
    case PresentMode::mailbox: return "Mailbox";
    case PresentMode::fifo: return "Fifo";
    case PresentMode::fifo_relaxed: return "FifoRelaxed";
  }
  return "?";
}

std::string_view lost_reason_name(LostReason r) { return r == LostReason::destroyed ? "destroyed" : "unknown"; }

std::uint32_t vertex_format_size(VertexFormat f) {
  switch (f) {
    case VertexFormat::float32:
    case VertexFormat::unorm8x4:
    case VertexFormat::uint8x4:
    case VertexFormat::snorm16x2:
    case VertexFormat::uint32: return 4;
    case VertexFormat::float32x2: return 8;
    case VertexFormat::float32x3: return 12;
    case VertexFormat::float32x4: return 16;
  }
  return 4;
}

quorl::Result<std::vector<Backend>> backends_from_env() {
  auto v = switches::backend();
  if (!v || v->empty()) return std::vector<Backend>{Backend::vulkan};
  std::vector<Backend> out;
  std::string_view rest = *v;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "vulkan") {
      out.push_back(Backend::vulkan);
    } else if (word == "gl") {
      out.push_back(Backend::gl);
    } else {
      return quorl::err(fmt::format("unknown GPU backend \"{}\" (vulkan, gl)", word));
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (out.empty()) return quorl::err("empty GPU backend set");
  return out;
}

quorl::Result<std::shared_ptr<Instance>> create_instance(const InstanceDesc& d) {
  std::vector<Backend> set = d.backends;
  if (set.empty()) {
    auto env = backends_from_env();
    if (!env) return std::move(env).take_error();
    set = *env;
  }
  bool validation = d.validation.value_or(switches::validation());
  std::string errors;
  for (Backend b : set) {
    auto r = b == Backend::vulkan ? create_vulkan_instance(validation) : create_gl_instance(validation, d.x11_display);
    if (r) return r;
    if (!errors.empty()) errors += "; ";
    errors += fmt::format("{}: {}", backend_name(b), r.error());
  }
  return quorl::err(errors);
}

std::string Adapter::pipeline_cache_key() const {
  return fmt::format("{}_{}_{}", info_.backend == Backend::vulkan ? "vulkan" : "gl", info_.vendor_id, info_.device_id);
}

std::uint32_t BindGroupLayout::dynamic_count() const {
  std::uint32_t n = 0;
  for (const auto& e : desc_.entries) n += e.has_dynamic_offset ? 1 : 0;
  return n;
}

// Device state shared by the front end.
struct Device::State {
  std::mutex mutex;
  ErrorCallback on_error;
  LostCallback on_lost;
  bool lost = false;
  std::vector<std::pair<std::weak_ptr<Buffer>, std::function<void(MapStatus)>>> pending_maps;
  std::vector<std::shared_ptr<Buffer>> pending_keep;
};

Device::Device(AdapterInfo info, Limits limits)
    : info_(std::move(info)), limits_(limits), state_(std::make_unique<State>()) {}
Device::~Device() = default;

void Device::set_uncaptured_error_callback(ErrorCallback cb) {
  std::lock_guard lock(state_->mutex);
  state_->on_error = std::move(cb);
}

void Device::set_device_lost_callback(LostCallback cb) {
  std::lock_guard lock(state_->mutex);
  state_->on_lost = std::move(cb);
}

bool Device::lost() const {
  std::lock_guard lock(state_->mutex);
  return state_->lost;
}

void Device::raise(ErrorKind kind, std::string message) {
  ErrorCallback cb;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->lost) return;
    cb = state_->on_error;
  }
  GpuError e{kind, std::move(message)};
  if (cb) {
    cb(e);
  } else {
    std::fputs(fmt::format("gpu: uncaptured error: {}\n", e.message).c_str(), stderr);
  }
}

void Device::raise_lost(LostReason reason, std::string message) {
  LostCallback cb;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->lost) return;
    state_->lost = true;
    cb = std::move(state_->on_lost);
  }
  if (cb) cb(reason, message);
}

void Device::destroy() {
  if (lost()) return;
  {
    CallScope scope(this);
    do_wait_idle();
  }
  raise_lost(LostReason::destroyed, "device destroyed");
  do_destroy();
}

bool Device::poll() {
  if (lost()) return false;
  bool ok;
  {
    CallScope scope(this);
    ok = do_wait_idle();
  }
  std::vector<std::pair<std::weak_ptr<Buffer>, std::function<void(MapStatus)>>> maps;
  {
    std::lock_guard lock(state_->mutex);
    maps.swap(state_->pending_maps);
    state_->pending_keep.clear();
  }
  for (auto& [weak, cb] : maps) {
    auto b = weak.lock();
    if (!b) continue;
    b->map_pending_ = false;
    b->mapped_ = ok;
    if (cb) cb(ok ? MapStatus::success : MapStatus::error);
  }
  return ok && !lost();
}

void Buffer::map_async(std::function<void(MapStatus)> callback) {
  Device* d = device_;
  if (!(usage_ & buffer_usage::map_read)) {
    d->raise(ErrorKind::validation, "map_async: the buffer lacks the map-read usage");
    if (callback) callback(MapStatus::error);
    return;
  }
  if (mapped_ || map_pending_) {
    d->raise(ErrorKind::validation, "map_async: the buffer is already mapped or being mapped");
    if (callback) callback(MapStatus::error);
    return;
  }
  map_pending_ = true;
  std::lock_guard lock(d->state_->mutex);
  d->state_->pending_maps.emplace_back(weak_from_this(), std::move(callback));
}

std::span<const std::uint8_t> Buffer::mapped_range() const {
  if (!mapped_) return {};
  return {host_bytes(), static_cast<std::size_t>(size_)};
}

void Buffer::unmap() { mapped_ = false; }

// Object creation: the checks every backend shares, then the backend.

std::shared_ptr<Buffer> Device::create_buffer(const BufferDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  if ((d.usage & buffer_usage::map_read) && (d.usage & ~(buffer_usage::map_read | buffer_usage::copy_dst))) {
    raise(ErrorKind::validation, fmt::format("buffer \"{}\": map-read goes only with copy-destination", d.label));
    return nullptr;
  }
  if (d.size > (std::uint64_t{1} << 28)) {
    raise(ErrorKind::validation, fmt::format("buffer \"{}\": size {} above the limit", d.label, d.size));
    return nullptr;
  }
  auto b = do_create_buffer(d);
  if (b) b->device_ = this;
  return b;
}

std::shared_ptr<Texture> Device::create_texture(const TextureDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  auto bad = [&](std::string why) {
    raise(ErrorKind::validation, fmt::format("texture \"{}\": {}", d.label, why));
    return nullptr;
  };
  if (d.width == 0 || d.height == 0 || d.width > limits_.max_texture_dimension_2d ||
      d.height > limits_.max_texture_dimension_2d)
    return bad(fmt::format("size {}x{} out of range", d.width, d.height));
  std::uint32_t max_mips = 1;
  while ((std::max(d.width, d.height) >> max_mips) != 0) ++max_mips;
  if (d.mip_level_count == 0 || d.mip_level_count > max_mips)
    return bad(fmt::format("{} mip levels for {}x{}", d.mip_level_count, d.width, d.height));
  if (d.sample_count != 1 && d.sample_count != 2 && d.sample_count != 4 && d.sample_count != 8)
    return bad(fmt::format("sample count {}", d.sample_count));
  if (d.sample_count > 1 && (d.mip_level_count != 1 || !(d.usage & texture_usage::render_attachment)))
    return bad("a multisampled texture needs one mip level and the render-attachment usage");
  if (d.usage == 0) return bad("no usage");
  return do_create_texture(d);
}

std::shared_ptr<Sampler> Device::create_sampler(const SamplerDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  if (d.lod_min_clamp < 0 || d.lod_max_clamp < d.lod_min_clamp) {
    raise(ErrorKind::validation,
          fmt::format("sampler \"{}\": LOD clamp {}..{}", d.label, d.lod_min_clamp, d.lod_max_clamp));
    return nullptr;
  }
  return do_create_sampler(d);
}

std::shared_ptr<BindGroupLayout> Device::create_bind_group_layout(const BindGroupLayoutDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  for (std::size_t i = 0; i < d.entries.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (d.entries[i].binding == d.entries[j].binding) {
        raise(ErrorKind::validation,
              fmt::format("bind group layout \"{}\": binding {} twice", d.label, d.entries[i].binding));
        return nullptr;
      }
    }
  }
  return do_create_bind_group_layout(d);
}

std::shared_ptr<PipelineLayout> Device::create_pipeline_layout(const PipelineLayoutDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  if (d.push_constant_size > limits_.max_push_constant_size || d.push_constant_size % 4 != 0) {
    raise(ErrorKind::validation, fmt::format("pipeline layout \"{}\": push constants of {} bytes (limit {})", d.label,
                                             d.push_constant_size, limits_.max_push_constant_size));
    return nullptr;
  }
  if (d.bind_group_layouts.size() > limits_.max_bind_groups ||
      std::any_of(d.bind_group_layouts.begin(), d.bind_group_layouts.end(), [](auto& l) { return !l; })) {
    raise(ErrorKind::validation, fmt::format("pipeline layout \"{}\": bad bind group layouts", d.label));
    return nullptr;
  }
  return do_create_pipeline_layout(d);
}

std::shared_ptr<BindGroup> Device::create_bind_group(const BindGroupDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  auto bad = [&](std::string why) {
    raise(ErrorKind::validation, fmt::format("bind group \"{}\": {}", d.label, why));
    return nullptr;
  };
  if (!d.layout) return bad("no layout");
  const auto& le = d.layout->desc().entries;
  if (le.size() != d.entries.size()) return bad("entry count differs from the layout");
  for (const auto& l : le) {
    auto it = std::find_if(d.entries.begin(), d.entries.end(), [&](auto& e) { return e.binding == l.binding; });
    if (it == d.entries.end()) return bad(fmt::format("binding {} missing", l.binding));
    switch (l.type) {
      case BindingType::uniform_buffer:
      case BindingType::storage_buffer: {
        std::uint32_t need = l.type == BindingType::uniform_buffer ? buffer_usage::uniform : buffer_usage::storage;
        if (!it->buffer || !(it->buffer->usage() & need)) return bad(fmt::format("binding {}: buffer", l.binding));
        if (it->offset > it->buffer->size() || it->offset + it->size > it->buffer->size())
          return bad(fmt::format("binding {}: range outside the buffer", l.binding));
        std::uint32_t align = l.type == BindingType::uniform_buffer ? limits_.min_uniform_buffer_offset_alignment
                                                                    : limits_.min_storage_buffer_offset_alignment;
        if (it->offset % align != 0)
          return bad(fmt::format("binding {}: offset {} not a multiple of {}", l.binding, it->offset, align));
        break;
      }
      case BindingType::texture:
        if (!it->view || !(it->view->texture()->desc().usage & texture_usage::texture_binding) ||
            (it->view->texture()->desc().sample_count > 1) != l.multisampled)
          return bad(fmt::format("binding {}: texture view", l.binding));
        break;
      case BindingType::sampler:
        if (!it->sampler) return bad(fmt::format("binding {}: sampler", l.binding));
        break;
    }
  }
  return do_create_bind_group(d);
}

std::shared_ptr<ShaderModule> Device::create_shader_module(const ShaderModuleDesc& d) {
  if (lost()) return nullptr;
  return std::make_shared<ShaderModule>(d.label, d.code);
}

std::shared_ptr<RenderPipeline> Device::create_render_pipeline(const RenderPipelineDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  auto bad = [&](std::string why) {
    raise(ErrorKind::validation, fmt::format("render pipeline \"{}\": {}", d.label, why));
    return nullptr;
  };
  if (!d.layout) return bad("no layout");
  if (!d.vertex.module) return bad("no vertex shader module");
  if (d.fragment && !d.fragment->module) return bad("no fragment shader module");
  if (d.sample_count != 1 && d.sample_count != 2 && d.sample_count != 4 && d.sample_count != 8)
    return bad(fmt::format("sample count {}", d.sample_count));
  if (d.targets.empty() && !d.depth_stencil) return bad("no targets");
  for (const auto& t : d.targets)
    if (is_depth(t.format)) return bad("a depth format as colour target");
  if (d.depth_stencil && !is_depth(d.depth_stencil->format)) return bad("a colour format as depth target");
  return do_create_render_pipeline(d);
}

std::shared_ptr<PipelineCache> Device::create_pipeline_cache(const PipelineCacheDesc& d) {
  if (lost()) return nullptr;
  CallScope scope(this);
  return do_create_pipeline_cache(d);
}

// Queue.

void Queue::write_buffer(const std::shared_ptr<Buffer>& b, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  Device* d = device_;
  if (d->lost()) return;
  CallScope scope(d);
  if (!b || !(b->usage() & buffer_usage::copy_dst) || offset % 4 != 0 || bytes.size() % 4 != 0 ||
      offset + bytes.size() > b->size()) {
    d->raise(ErrorKind::validation, "write_buffer: bad buffer, usage or range");
    return;
  }
  if (bytes.empty()) return;
  d->do_write_buffer(*b, offset, bytes);
}

void Queue::write_texture(const TexelCopyTexture& dst, std::span<const std::uint8_t> bytes,
                          const TexelCopyBufferLayout& layout, std::uint32_t width, std::uint32_t height) {
  Device* d = device_;
  if (d->lost()) return;
  CallScope scope(d);
  const Texture* t = dst.texture.get();
  bool ok = t && (t->desc().usage & texture_usage::copy_dst) && t->desc().sample_count == 1 &&
            dst.mip_level < t->desc().mip_level_count && !is_depth(t->desc().format);
  if (ok) {
    std::uint32_t mw = detail::mip_extent(t->desc().width, dst.mip_level);
    std::uint32_t mh = detail::mip_extent(t->desc().height, dst.mip_level);
    ok =
        dst.x + width <= mw && dst.y + height <= mh && layout.bytes_per_row >= width * 4 &&
        layout.bytes_per_row % 4 == 0 &&
        (height == 0 || layout.offset + std::uint64_t{layout.bytes_per_row} * (height - 1) + width * 4 <= bytes.size());
  }
  if (!ok) {
    d->raise(ErrorKind::validation, "write_texture: bad texture, usage, region or data size");
    return;
  }
  if (width == 0 || height == 0) return;
  d->do_write_texture(dst, bytes, layout, width, height);
}

void Queue::submit(std::span<const std::shared_ptr<CommandBuffer>> buffers) {
  Device* d = device_;
  if (d->lost()) return;
  CallScope scope(d);
  for (const auto& b : buffers) {
    if (!b) {
      d->raise(ErrorKind::validation, "submit: an invalid command buffer");
      return;
    }
    for (const auto& c : b->list()->commands) {
      const Buffer* mapped = nullptr;
      if (auto* cp = std::get_if<detail::CopyTextureToBuffer>(&c)) mapped = cp->dst;
      if (auto* cp = std::get_if<detail::CopyBufferToBuffer>(&c)) mapped = cp->dst;
      if (mapped && (mapped->mapped() || mapped->map_pending_)) {
        d->raise(ErrorKind::validation, "submit: a buffer is used while mapped");
        return;
      }
    }
  }
  d->do_submit(buffers);
}

// Command recording.

CommandEncoder::CommandEncoder(Device* d) : device_(d), list_(std::make_shared<detail::CommandList>()) {}
CommandEncoder::~CommandEncoder() = default;

bool CommandEncoder::fail(std::string text) {
  CallScope scope(device_);
  device_->raise(ErrorKind::validation, std::move(text));
  list_.reset();
  return false;
}

RenderPass CommandEncoder::begin_render_pass(const RenderPassDesc& desc) {
  RenderPass pass(this);
  if (!list_) return pass;
  if (in_pass_) {
    fail("begin_render_pass: a pass is open");
    return pass;
  }
  detail::BeginPass bp{desc, 0, 0};
  std::uint32_t samples = 0;
  auto check = [&](const std::shared_ptr<TextureView>& v, bool depth) {
    if (!v) return false;
    const auto& td = v->texture()->desc();
    if (!(td.usage & texture_usage::render_attachment) || is_depth(td.format) != depth || v->mip_count() != 1)
      return false;
    std::uint32_t w = detail::mip_extent(td.width, v->base_mip()), h = detail::mip_extent(td.height, v->base_mip());
    if (bp.width == 0) {
      bp.width = w;
      bp.height = h;
      samples = td.sample_count;
    }
    return bp.width == w && bp.height == h && samples == td.sample_count;
  };
  for (const auto& a : desc.color_attachments) {
    if (!check(a.view, false)) {
      fail(fmt::format("render pass \"{}\": bad colour attachment", desc.label));
      return pass;
    }
    if (a.resolve_target) {
      const auto& rd = a.resolve_target->texture()->desc();
      std::uint32_t w = detail::mip_extent(rd.width, a.resolve_target->base_mip());
      std::uint32_t h = detail::mip_extent(rd.height, a.resolve_target->base_mip());
      if (samples < 2 || rd.sample_count != 1 || rd.format != a.view->texture()->desc().format || w != bp.width ||
          h != bp.height || !(rd.usage & texture_usage::render_attachment)) {
        fail(fmt::format("render pass \"{}\": bad resolve target", desc.label));
        return pass;
      }
      list_->keep.push_back(a.resolve_target);
    }
    list_->keep.push_back(a.view);
  }
  if (desc.depth_attachment) {
    if (!check(desc.depth_attachment->view, true)) {
      fail(fmt::format("render pass \"{}\": bad depth attachment", desc.label));
      return pass;
    }
    list_->keep.push_back(desc.depth_attachment->view);
  }
  if (bp.width == 0) {
    fail(fmt::format("render pass \"{}\": no attachments", desc.label));
    return pass;
  }
  in_pass_ = true;
  list_->commands.emplace_back(std::move(bp));
  return pass;
}

void CommandEncoder::copy_texture_to_buffer(const TexelCopyTexture& src, const std::shared_ptr<Buffer>& dst,
                                            const TexelCopyBufferLayout& layout, std::uint32_t width,
                                            std::uint32_t height) {
  if (!list_) return;
  if (in_pass_) {
    fail("copy_texture_to_buffer: a pass is open");
    return;
  }
  const Texture* t = src.texture.get();
  bool ok = t && dst && (t->desc().usage & texture_usage::copy_src) && (dst->usage() & buffer_usage::copy_dst) &&
            t->desc().sample_count == 1 && src.mip_level < t->desc().mip_level_count;
  if (ok) {
    std::uint32_t mw = detail::mip_extent(t->desc().width, src.mip_level);
    std::uint32_t mh = detail::mip_extent(t->desc().height, src.mip_level);
    std::uint32_t rows = layout.rows_per_image ? layout.rows_per_image : height;
    ok = src.x + width <= mw && src.y + height <= mh && layout.bytes_per_row % 256 == 0 &&
         layout.bytes_per_row >= width * 4 && rows >= height && layout.offset % 4 == 0 &&
         (height == 0 || layout.offset + std::uint64_t{layout.bytes_per_row} * (height - 1) + width * 4 <= dst->size());
  }
  if (!ok) {
    fail("copy_texture_to_buffer: bad texture, buffer, usage, region or row pitch (a multiple of 256)");
    return;
  }
  list_->keep.push_back(src.texture);
  list_->keep.push_back(dst);
  list_->commands.emplace_back(detail::CopyTextureToBuffer{src, dst.get(), layout, width, height});
}

void CommandEncoder::copy_buffer_to_buffer(const std::shared_ptr<Buffer>& src, std::uint64_t src_offset,
                                           const std::shared_ptr<Buffer>& dst, std::uint64_t dst_offset,
                                           std::uint64_t size) {
  if (!list_) return;
  if (in_pass_ || !src || !dst || !(src->usage() & buffer_usage::copy_src) ||
      !(dst->usage() & buffer_usage::copy_dst) || src_offset + size > src->size() || dst_offset + size > dst->size() ||
      size % 4 != 0 || src_offset % 4 != 0 || dst_offset % 4 != 0) {
    fail("copy_buffer_to_buffer: bad buffers, usage or range");
    return;
  }
  list_->keep.push_back(src);
  list_->keep.push_back(dst);
  list_->commands.emplace_back(detail::CopyBufferToBuffer{src.get(), src_offset, dst.get(), dst_offset, size});
}

std::shared_ptr<CommandBuffer> CommandEncoder::finish() {
  if (finished_) {
    fail("finish: the encoder is already finished");
    return nullptr;
  }
  finished_ = true;
  if (!list_) return nullptr;
  if (in_pass_) {
    fail("finish: a pass is still open");
    return nullptr;
  }
  return std::make_shared<CommandBuffer>(std::move(list_));
}

// Render passes record into their encoder's list.

void RenderPass::set_pipeline(const std::shared_ptr<RenderPipeline>& p) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  if (!p) {
    enc_->fail("set_pipeline: an invalid pipeline");
    return;
  }
  // The pipeline's targets must be the pass's attachments.
  const detail::BeginPass* bp = nullptr;
  for (auto it = l->commands.rbegin(); it != l->commands.rend() && !bp; ++it) bp = std::get_if<detail::BeginPass>(&*it);
  const auto& pd = p->desc();
  const auto& colors = bp->desc.color_attachments;
  bool ok = pd.targets.size() == colors.size() && pd.depth_stencil.has_value() == bp->desc.depth_attachment.has_value();
  for (std::size_t i = 0; ok && i < colors.size(); ++i) {
    const auto& td = colors[i].view->texture()->desc();
    ok = td.format == pd.targets[i].format && td.sample_count == pd.sample_count;
  }
  if (ok && pd.depth_stencil) {
    const auto& td = bp->desc.depth_attachment->view->texture()->desc();
    ok = td.format == pd.depth_stencil->format && td.sample_count == pd.sample_count;
  }
  if (!ok) {
    enc_->fail(fmt::format("set_pipeline: pipeline \"{}\" does not match the attachments of pass \"{}\"", pd.label,
                           bp->desc.label));
    return;
  }
  has_pipeline_ = true;
  pipeline_ = p.get();
  l->keep.push_back(p);
  l->commands.emplace_back(detail::SetPipeline{p.get()});
}

void RenderPass::set_bind_group(std::uint32_t index, const std::shared_ptr<BindGroup>& g,
                                std::span<const std::uint32_t> dynamic_offsets) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  if (!g || index >= enc_->device_->limits().max_bind_groups ||
      dynamic_offsets.size() != g->desc().layout->dynamic_count() || dynamic_offsets.size() > 8) {
    enc_->fail(fmt::format("set_bind_group {}: invalid group or dynamic offset count", index));
    return;
  }
  detail::SetBindGroup c{index, g.get(), static_cast<std::uint32_t>(dynamic_offsets.size()), {}};
  // Dynamic offsets follow the layout's entries in binding order.
  std::vector<const BindGroupLayoutEntry*> dyn;
  for (const auto& e : g->desc().layout->desc().entries)
    if (e.has_dynamic_offset) dyn.push_back(&e);
  std::sort(dyn.begin(), dyn.end(), [](auto* a, auto* b) { return a->binding < b->binding; });
  const Limits& lim = enc_->device_->limits();
  for (std::size_t i = 0; i < dynamic_offsets.size(); ++i) {
    std::uint32_t align = dyn[i]->type == BindingType::uniform_buffer ? lim.min_uniform_buffer_offset_alignment
                                                                      : lim.min_storage_buffer_offset_alignment;
    const BindGroupEntry* be = nullptr;
    for (const auto& e : g->desc().entries)
      if (e.binding == dyn[i]->binding) be = &e;
    std::uint64_t size = be->size ? be->size : be->buffer->size() - be->offset;
    if (dynamic_offsets[i] % align != 0 || be->offset + dynamic_offsets[i] + size > be->buffer->size()) {
      enc_->fail(
          fmt::format("set_bind_group {}: dynamic offset {} misaligned or out of range", index, dynamic_offsets[i]));
      return;
    }
    c.offsets[i] = dynamic_offsets[i];
  }
  groups_[index] = g.get();
  l->keep.push_back(g);
  l->commands.emplace_back(c);
}

void RenderPass::set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<Buffer>& b, std::uint64_t offset) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  if (!b || !(b->usage() & buffer_usage::vertex) || offset > b->size() || slot >= 8) {
    enc_->fail("set_vertex_buffer: bad buffer, usage or offset");
    return;
  }
  vertex_[slot] = {b.get(), offset};
  l->keep.push_back(b);
  l->commands.emplace_back(detail::SetVertexBuffer{slot, b.get(), offset});
}

void RenderPass::set_index_buffer(const std::shared_ptr<Buffer>& b, IndexFormat f, std::uint64_t offset) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  if (!b || !(b->usage() & buffer_usage::index) || offset > b->size()) {
    enc_->fail("set_index_buffer: bad buffer, usage or offset");
    return;
  }
  index_ = b.get();
  index_format_ = f;
  index_offset_ = offset;
  l->keep.push_back(b);
  l->commands.emplace_back(detail::SetIndexBuffer{b.get(), f, offset});
}

void RenderPass::set_viewport(float x, float y, float w, float h, float min_depth, float max_depth) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  if (!(w > 0) || !(h > 0) || !(min_depth >= 0 && min_depth <= 1 && max_depth >= 0 && max_depth <= 1)) {
    enc_->fail("set_viewport: empty size or depth range outside 0..1");
    return;
  }
  l->commands.emplace_back(detail::SetViewport{x, y, w, h, min_depth, max_depth});
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  auto* bp = [&]() -> detail::BeginPass* {
    for (auto it = l->commands.rbegin(); it != l->commands.rend(); ++it)
      if (auto* p = std::get_if<detail::BeginPass>(&*it)) return p;
    return nullptr;
  }();
  if (!bp || std::uint64_t{x} + w > bp->width || std::uint64_t{y} + h > bp->height) {
    enc_->fail("set_scissor_rect: outside the attachments");
    return;
  }
  l->commands.emplace_back(detail::SetScissor{x, y, w, h});
}

void RenderPass::set_blend_constant(const Color& c) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  l->commands.emplace_back(detail::SetBlendConstant{c});
}

void RenderPass::set_push_constants(std::uint32_t stages, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  (void)stages;
  if (offset % 4 != 0 || bytes.size() % 4 != 0 ||
      offset + bytes.size() > enc_->device_->limits().max_push_constant_size) {
    enc_->fail("set_push_constants: range outside the push-constant size");
    return;
  }
  detail::PushConstants c{offset, static_cast<std::uint32_t>(bytes.size()), {}};
  std::memcpy(c.bytes.data() + offset, bytes.data(), bytes.size());
  l->commands.emplace_back(c);
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
                      std::uint32_t first_instance) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  if (!ready_to_draw("draw", std::uint64_t{first_vertex} + vertex_count,
                     std::uint64_t{first_instance} + instance_count))
    return;
  l->commands.emplace_back(detail::Draw{vertex_count, instance_count, first_vertex, first_instance});
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                              std::int32_t base_vertex, std::uint32_t first_instance) {
  auto& l = enc_->list_;
  if (!l || ended_) return;
  std::uint64_t size = index_format_ == IndexFormat::uint16 ? 2 : 4;
  if (index_ && index_offset_ + (std::uint64_t{first_index} + index_count) * size > index_->size()) {
    enc_->fail("draw_indexed: indices outside the index buffer");
    return;
  }
  if (!index_ && has_pipeline_) {
    enc_->fail("draw_indexed: no index buffer set");
    return;
  }
  // Indexed draws may fetch any vertex the indices name: only the instances are checked.
  if (!ready_to_draw("draw_indexed", 0, std::uint64_t{first_instance} + instance_count)) return;
  l->commands.emplace_back(detail::DrawIndexed{index_count, instance_count, first_index, base_vertex, first_instance});
}

namespace {
bool same_layout(const BindGroupLayout& a, const BindGroupLayout& b) {
  if (&a == &b) return true;
  const auto& x = a.desc().entries;
  const auto& y = b.desc().entries;
  if (x.size() != y.size()) return false;
  for (const auto& e : x) {
    auto it = std::find_if(y.begin(), y.end(), [&](auto& f) { return f.binding == e.binding; });
    if (it == y.end() || it->visibility != e.visibility || it->type != e.type ||
        it->has_dynamic_offset != e.has_dynamic_offset || it->multisampled != e.multisampled || it->depth != e.depth)
      return false;
  }
  return true;
}
}  // namespace

bool RenderPass::ready_to_draw(const char* what, std::uint64_t vertices, std::uint64_t instances) {
  if (!has_pipeline_) {
    enc_->fail(fmt::format("{}: no pipeline set", what));
    return false;
  }
  const auto& pd = pipeline_->desc();
  const auto& layouts = pd.layout->desc().bind_group_layouts;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    if (!groups_[i] || !same_layout(*groups_[i]->desc().layout, *layouts[i])) {
      enc_->fail(fmt::format("{}: bind group {} missing or of another layout", what, i));
      return false;
    }
  }
  for (std::size_t i = 0; i < pd.buffers.size(); ++i) {
    const auto& vl = pd.buffers[i];
    auto [b, off] = i < vertex_.size() ? vertex_[i] : std::pair<Buffer*, std::uint64_t>{};
    if (!b) {
      enc_->fail(fmt::format("{}: vertex buffer {} not set", what, i));
      return false;
    }
    std::uint64_t n = vl.step_mode == StepMode::vertex ? vertices : instances;
    std::uint32_t last = 0;
    for (const auto& a : vl.attributes) last = std::max(last, a.offset + vertex_format_size(a.format));
    if (n > 0 && off + (n - 1) * vl.stride + last > b->size()) {
      enc_->fail(fmt::format("{}: vertex buffer {} too small for the draw", what, i));
      return false;
    }
  }
  return true;
}

void RenderPass::end() {
  if (ended_) return;
  ended_ = true;
  enc_->in_pass_ = false;
  if (enc_->list_) enc_->list_->commands.emplace_back(detail::EndPass{});
}

}  // namespace quorl_gpu
