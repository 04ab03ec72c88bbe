#pragma once
// Textures decoded ahead of drawing: parallel decode jobs and the process-wide
// preload thread "gx-tex-preload" with its request and result queues.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorl_core/src/guarded.hpp"
#include "quorl_gx/src/texture/decode.hpp"

namespace quorl_gx::texture {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One texture of a parallel decode; a job with palette bytes goes through
// its palette.
struct DecodeJob {
  SharedBytes image;
  std::uint32_t format = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t levels = 1;
  std::uint32_t palette_format = 0;
  std::uint32_t palette_entries = 0;
  SharedBytes palette;
};

using DecodeSlot = quorl::Guarded<std::optional<quorl::Result<DecodedTexture>>>;

// The body of each decode worker: takes job numbers from `counter` until it
// passes the end and stores each result in its job's slot.
void decode_job_worker(std::atomic<std::size_t>& counter, std::span<const DecodeJob> jobs, std::span<DecodeSlot> slots);

// A texture object as the graphics API built it, plus the hook's own word.
struct TexPreloadRequest {
  SharedBytes image;
  std::uint32_t length = 0;
  std::uint32_t image_word = 0xFFFFFFFF;  // width-1 bits 0-9, height-1 bits 10-19, format bits 20-23
  std::uint32_t width = 0;                // 0: from the image word
  std::uint32_t height = 0;
  std::int32_t format = -1;     // -1: from the image word
  std::uint32_t mode_word = 0;  // bits 8-15: maximum level of detail in 1/16
  std::uint32_t flags = 0;      // bit 0: mipmapped
  std::uint64_t user_word = 0;
};

struct TexPreloadResult {
  TexPreloadRequest request;
  DecodedTexture texture;  // empty when the texture could not be decoded
};

// Width, height, format and level count a request names; nothing for a
// request that names no size.
struct PreloadShape {
  std::uint32_t width, height, format, levels;
};
std::optional<PreloadShape> preload_shape(const TexPreloadRequest& request);

void tex_preload_push(TexPreloadRequest request);
// Starts the preload thread on the first call only.
void tex_preload_start();
// Takes every finished result, oldest first.
std::vector<TexPreloadResult> tex_preload_drain();
// Requests waiting, and requests being decoded at the moment.
std::size_t tex_preload_waiting();
std::size_t tex_preload_in_flight();

}  // namespace quorl_gx::texture
