#pragma once
// The renderer: owns the GPU device and queue and the GPU objects of the
// graphics layer (the EFB targets, the shared layouts of generated
// pipelines, the empty texture and default sampler) and the error state.
// Made once per output: with the window's surface, or headless for
// off-screen rendering and read-back.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/render/targets.hpp"
#include "quorl_gpu/src/gpu.hpp"

namespace quorl_engine::render {

// The first unread GPU error message and the device-lost flag, shared by the
// renderer and the device's handlers.
struct GpuErrorSlot {
  std::mutex lock;
  std::optional<std::string> message;
  bool lost = false;
};

// Stores and prints ("gx: GPU error: ...") the message when the slot holds
// none; otherwise drops it.
void report_gpu_error(GpuErrorSlot& slot, const std::string& message);

// Per-thread capture of GPU errors: while open on a thread, errors its GPU
// calls raise are collected there instead of being reported.
void open_error_capture();
std::vector<quorl_gpu::GpuError> close_error_capture();

// The sample counts both EFB formats support (bit n: n samples), from each
// format's counts; 1 sample always.
std::uint32_t efb_sample_mask(std::uint32_t color_counts, std::uint32_t depth_counts);

// Bit n set when n samples are supported for both EFB formats; 0 until a
// renderer was made. The options menu offers only these counts.
std::uint32_t supported_msaa_mask();

// EFB size for a base size, scale and aspect, within the device's largest
// 2D texture (the arguments as given, see clean_scale / clean_aspect).
struct Size {
  std::uint32_t width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
Size efb_size(std::uint32_t base_width, std::uint32_t base_height, std::uint32_t scale, float aspect,
              std::uint32_t max_texture_2d);
std::uint32_t clean_scale(std::uint32_t scale);  // 0 → 1, above 8 → 8
float clean_aspect(float aspect);                // not finite or not above 0 → 4/3

// The render scale a window needs: 1..4.
std::uint32_t auto_render_scale(std::uint32_t window_width, std::uint32_t window_height);
std::uint32_t auto_render_scale_for_aspect(std::uint32_t window_width, std::uint32_t window_height, float aspect);

struct ReserveEfb {
  EfbTargets targets;
  std::uint32_t width = 0, height = 0, samples = 1;
};

class Renderer {
 public:
  // Blocks on the adapter and device requests; errors come back as text.
  static quorl::Result<std::unique_ptr<Renderer>> create(const std::shared_ptr<quorl_gpu::Instance>& instance,
                                                         const std::shared_ptr<quorl_gpu::Surface>& surface,
                                                         std::uint32_t base_width, std::uint32_t base_height);
  // An instance of the GPU layer's own backend choice, no surface.
  static quorl::Result<std::unique_ptr<Renderer>> create_headless(std::uint32_t base_width, std::uint32_t base_height);

  // True when the EFB size settings changed (the targets then follow).
  bool set_scale_and_aspect(std::uint32_t scale, float aspect);
  bool set_render_scale(std::uint32_t scale) { return set_scale_and_aspect(scale, aspect); }
  // Makes the reserve set for those settings without switching to it.
  void prewarm_targets(std::uint32_t scale, float aspect);

  std::shared_ptr<quorl_gpu::Instance> instance;
  std::shared_ptr<quorl_gpu::Adapter> adapter;
  std::shared_ptr<quorl_gpu::Device> device;
  quorl_gpu::Queue* queue = nullptr;
  std::shared_ptr<quorl_gpu::Surface> surface;

  EfbTargets efb;
  std::optional<ReserveEfb> reserve_efb;
  std::uint32_t base_width = 0, base_height = 0;
  std::uint32_t efb_width = 0, efb_height = 0;
  std::uint32_t render_scale = 1;
  float aspect = 4.0f / 3.0f;
  std::uint32_t msaa_samples = 1;

  std::shared_ptr<quorl_gpu::BindGroupLayout> storage_layout, uniform_layout, textures_layout;
  std::shared_ptr<quorl_gpu::PipelineLayout> pipeline_layout;
  std::shared_ptr<quorl_gpu::Texture> empty_texture;
  std::shared_ptr<quorl_gpu::TextureView> empty_view;
  std::shared_ptr<quorl_gpu::Sampler> default_sampler;

  std::vector<std::string> pipeline_errors;
  std::shared_ptr<GpuErrorSlot> error_slot;
  std::uint64_t override_generation = 0;
  std::uint64_t prepare_counter = 0;
  float effects_level = 1.0f;
  float widescreen_factor = 1.0f;
  // Interpolation parameters, set by the main loop before drawing.
  std::uint32_t interp_mode = 2;  // none
  std::array<float, 4> interp_a{}, interp_b{}, interp_c{};
  float interp_factor = 0.0f;
  std::uint8_t interp_flag = 0;
  std::uint32_t uniform_upload_us = 0;

 private:
  Renderer() = default;
};

// The stored GPU error message, if any; it stays stored.
std::optional<std::string> gpu_error(const Renderer& r);

}  // namespace quorl_engine::render
