#include "quorl_engine/src/render/renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/render/settings.hpp"

namespace quorl_engine::render {

namespace gpu = quorl_gpu;

namespace {

thread_local std::optional<std::vector<gpu::GpuError>> t_capture;
std::atomic<std::uint32_t> g_msaa_mask{0};

constexpr std::uint32_t kMaxScale = 8;

}  // namespace

void report_gpu_error(GpuErrorSlot& slot, const std::string& message) {
  std::lock_guard lock(slot.lock);
  if (slot.message) return;
  quorl::streams::to_stderr(fmt::format("gx: GPU error: {}\n", message));
  slot.message = message;
}

void open_error_capture() { t_capture.emplace(); }

std::vector<gpu::GpuError> close_error_capture() {
  std::vector<gpu::GpuError> out;
  if (t_capture) out = std::move(*t_capture);
  t_capture.reset();
  return out;
}

std::uint32_t efb_sample_mask(std::uint32_t color_counts, std::uint32_t depth_counts) {
  return 1u | (color_counts & depth_counts & (2u | 4u | 8u));
}

std::uint32_t supported_msaa_mask() { return g_msaa_mask.load(std::memory_order_relaxed); }

std::optional<std::string> gpu_error(const Renderer& r) {
  std::lock_guard lock(r.error_slot->lock);
  return r.error_slot->message;
}

std::uint32_t clean_scale(std::uint32_t scale) { return scale == 0 ? 1 : std::min(scale, kMaxScale); }

float clean_aspect(float aspect) { return std::isfinite(aspect) && aspect > 0.0f ? aspect : 4.0f / 3.0f; }

Size efb_size(std::uint32_t base_width, std::uint32_t base_height, std::uint32_t scale, float aspect,
              std::uint32_t max_texture_2d) {
  std::uint32_t height = scale * base_height;
  std::uint32_t width;
  float base_aspect = static_cast<float>(base_width) / static_cast<float>(std::max<std::uint32_t>(base_height, 1));
  if (std::fabs(aspect - base_aspect) < 1e-6f) {
    width = scale * base_width;
  } else {
    // Halves away from zero, saturating at the type's ends.
    float w = std::round(aspect * static_cast<float>(height));
    width = !(w > 0.0f) ? 0u : w >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(w);
  }
  double limit = max_texture_2d;
  if (height > max_texture_2d || width > max_texture_2d) {
    double kh = limit / height, kw = limit / width;
    double k = std::isnan(kh) ? kw : std::min(kh, kw);
    width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(width * k)));
    height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(height * k)));
  } else {
    width = std::max<std::uint32_t>(width, 1);
  }
  return {width, height};
}

namespace {

std::uint32_t scale_for(std::uint32_t window_width, std::uint32_t window_height, std::uint32_t columns) {
  auto ceil_div = [](std::uint32_t a, std::uint32_t b) { return a / b + (a % b != 0); };
  std::uint32_t s = std::max(ceil_div(window_height, 480), ceil_div(window_width, columns));
  return std::clamp<std::uint32_t>(s, 1, 4);
}

}  // namespace

std::uint32_t auto_render_scale(std::uint32_t window_width, std::uint32_t window_height) {
  return scale_for(window_width, window_height, 640);
}

std::uint32_t auto_render_scale_for_aspect(std::uint32_t window_width, std::uint32_t window_height, float aspect) {
  float e = std::round(std::fmax(aspect, 0.1f) * 480.0f);
  return scale_for(window_width, window_height, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(e)));
}

quorl::Result<std::unique_ptr<Renderer>> Renderer::create(const std::shared_ptr<gpu::Instance>& instance,
                                                          const std::shared_ptr<gpu::Surface>& surface,
                                                          std::uint32_t base_width, std::uint32_t base_height) {
  std::unique_ptr<Renderer> r(new Renderer());
  r->instance = instance;
  r->surface = surface;
  r->render_scale = render_scale_from_env().value_or(1);

  auto adapter = instance->request_adapter(surface.get());
  if (!adapter) return quorl::err(fmt::format("no adapter: {}", adapter.error()));
  r->adapter = *adapter;
  const auto& features = r->adapter->features();
  if (!features.push_constants)
    return quorl::err(fmt::format("adapter {} lacks PUSH_CONSTANTS", r->adapter->info().name));
  auto device = r->adapter->request_device(gpu::DeviceDesc{"quorl_gx", 64, features.pipeline_cache});
  if (!device) return quorl::err(fmt::format("request_device: {}", device.error()));
  r->device = *device;
  r->queue = &r->device->queue();

  r->error_slot = std::make_shared<GpuErrorSlot>();
  r->device->set_uncaptured_error_callback([slot = r->error_slot](const gpu::GpuError& e) {
    if (t_capture) {
      t_capture->push_back(e);
      return;
    }
    {
      std::lock_guard lock(slot->lock);
      if (slot->lost) return;
    }
    report_gpu_error(
        *slot, e.kind == gpu::ErrorKind::out_of_memory ? fmt::format("out of video memory: {}", e.message) : e.message);
  });
  r->device->set_device_lost_callback([slot = r->error_slot](gpu::LostReason reason, const std::string& message) {
    {
      std::lock_guard lock(slot->lock);
      slot->lost = true;
    }
    if (reason != gpu::LostReason::destroyed)
      report_gpu_error(*slot, fmt::format("GPU device lost ({}): {} (driver reset or out of video memory)",
                                          gpu::lost_reason_name(reason), message));
  });

  std::uint32_t requested = msaa_from_env();
  std::uint32_t mask = efb_sample_mask(r->adapter->sample_counts(gpu::TextureFormat::rgba8unorm),
                                       r->adapter->sample_counts(gpu::TextureFormat::depth32float));
  g_msaa_mask.store(mask, std::memory_order_relaxed);
  r->msaa_samples = effective_msaa_samples(requested, mask);
  if (r->msaa_samples != requested)
    quorl::streams::to_stderr(fmt::format("gx: MSAA {}x not supported by {} for the EFB formats ({} / {}): using {}x\n",
                                          requested, r->adapter->info().name,
                                          gpu::format_name(gpu::TextureFormat::rgba8unorm),
                                          gpu::format_name(gpu::TextureFormat::depth32float), r->msaa_samples));

  r->base_width = base_width;
  r->base_height = base_height;
  r->aspect = static_cast<float>(base_width) / static_cast<float>(std::max<std::uint32_t>(base_height, 1));
  Size size =
      efb_size(base_width, base_height, r->render_scale, r->aspect, r->device->limits().max_texture_dimension_2d);
  r->efb_width = size.width;
  r->efb_height = size.height;
  r->efb = create_efb_targets(*r->device, size.width, size.height, r->msaa_samples);

  using gpu::BindGroupLayoutEntry;
  using gpu::BindingType;
  constexpr std::uint32_t both = gpu::shader_stage::vertex | gpu::shader_stage::fragment;
  r->storage_layout =
      r->device->create_bind_group_layout({"GX storage",
                                           {BindGroupLayoutEntry{0, both, BindingType::storage_buffer},
                                            BindGroupLayoutEntry{1, both, BindingType::storage_buffer}}});
  r->uniform_layout = r->device->create_bind_group_layout(
      {"GX uniform", {BindGroupLayoutEntry{0, both, BindingType::uniform_buffer, true}}});
  std::vector<BindGroupLayoutEntry> textures;
  for (std::uint32_t i = 0; i < 8; ++i) {
    textures.push_back(BindGroupLayoutEntry{2 * i, gpu::shader_stage::fragment, BindingType::texture});
    textures.push_back(BindGroupLayoutEntry{2 * i + 1, gpu::shader_stage::fragment, BindingType::sampler});
  }
  r->textures_layout = r->device->create_bind_group_layout({"GX textures", std::move(textures)});
  r->pipeline_layout = r->device->create_pipeline_layout(
      {"GX pipeline layout", {r->storage_layout, r->uniform_layout, r->textures_layout}, 64});

  r->empty_texture = r->device->create_texture(gpu::TextureDesc{
      "Empty texture", 1, 1, 1, 1, gpu::TextureFormat::rgba8unorm, gpu::texture_usage::texture_binding});
  if (r->empty_texture) r->empty_view = r->empty_texture->create_view();
  r->default_sampler = r->device->create_sampler(gpu::SamplerDesc{});
  return r;
}

quorl::Result<std::unique_ptr<Renderer>> Renderer::create_headless(std::uint32_t base_width,
                                                                   std::uint32_t base_height) {
  auto instance = create_gpu_instance();
  if (!instance) return quorl::err(fmt::format("no adapter: {}", instance.error()));
  return create(*instance, nullptr, base_width, base_height);
}

bool Renderer::set_scale_and_aspect(std::uint32_t scale, float new_aspect) {
  scale = clean_scale(scale);
  new_aspect = clean_aspect(new_aspect);
  if (scale == render_scale && std::bit_cast<std::uint32_t>(new_aspect) == std::bit_cast<std::uint32_t>(aspect))
    return false;
  Size size = efb_size(base_width, base_height, scale, new_aspect, device->limits().max_texture_dimension_2d);
  EfbTargets next;
  if (reserve_efb && reserve_efb->width == size.width && reserve_efb->height == size.height &&
      reserve_efb->samples == msaa_samples) {
    next = std::move(reserve_efb->targets);
  } else {
    reserve_efb.reset();
    next = create_efb_targets(*device, size.width, size.height, msaa_samples);
  }
  reserve_efb = ReserveEfb{std::move(efb), efb_width, efb_height, msaa_samples};
  efb = std::move(next);
  efb_width = size.width;
  efb_height = size.height;
  render_scale = scale;
  aspect = new_aspect;
  return true;
}

void Renderer::prewarm_targets(std::uint32_t scale, float new_aspect) {
  Size size = efb_size(base_width, base_height, clean_scale(scale), clean_aspect(new_aspect),
                       device->limits().max_texture_dimension_2d);
  if (size.width == efb_width && size.height == efb_height) return;
  if (reserve_efb && reserve_efb->width == size.width && reserve_efb->height == size.height &&
      reserve_efb->samples == msaa_samples)
    return;
  reserve_efb.reset();
  reserve_efb = ReserveEfb{create_efb_targets(*device, size.width, size.height, msaa_samples), size.width, size.height,
                           msaa_samples};
}

}  // namespace quorl_engine::render
