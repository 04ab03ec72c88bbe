#include "quorl_gx/src/texture/preload.hpp"

#include <chrono>
#include <deque>
#include <thread>

#include "quorl_core/src/streams.hpp"
#include "quorl_os/src/thread.hpp"

namespace quorl_gx::texture {

namespace {

struct RequestTag {};
struct ResultTag {};

auto& requests() { return quorl::process_guarded<RequestTag, std::deque<TexPreloadRequest>>(); }
auto& results() { return quorl::process_guarded<ResultTag, std::deque<TexPreloadResult>>(); }

std::atomic<std::size_t> g_in_flight{0};
std::atomic<bool> g_started{false};

std::span<const std::uint8_t> bytes_of(const SharedBytes& b, std::size_t limit) {
  if (!b) return {};
  return std::span<const std::uint8_t>(b->data(), std::min(limit, b->size()));
}

[[noreturn]] void preload_loop() {
  for (;;) {
    std::optional<TexPreloadRequest> next = requests().with([](auto& q) -> std::optional<TexPreloadRequest> {
      if (q.empty()) return std::nullopt;
      TexPreloadRequest r = std::move(q.front());
      q.pop_front();
      g_in_flight.fetch_add(1);
      return r;
    });
    if (!next) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const auto shape = preload_shape(*next);
    if (!shape) {
      g_in_flight.fetch_sub(1);
      continue;
    }
    auto decoded =
        convert_texture(shape->format, shape->width, shape->height, shape->levels, bytes_of(next->image, next->length));
    TexPreloadResult result{std::move(*next), {}};
    if (decoded)
      result.texture = std::move(*decoded);
    else
      quorl::streams::to_stderr("gx: " + decoded.error() + "\n");
    results().with([&](auto& q) { q.push_back(std::move(result)); });
    g_in_flight.fetch_sub(1);
  }
}

}  // namespace

void decode_job_worker(std::atomic<std::size_t>& counter, std::span<const DecodeJob> jobs,
                       std::span<DecodeSlot> slots) {
  for (;;) {
    const std::size_t k = counter.fetch_add(1);
    if (k >= jobs.size() || k >= slots.size()) return;
    const DecodeJob& j = jobs[k];
    const std::span<const std::uint8_t> image = bytes_of(j.image, SIZE_MAX);
    auto r = j.palette ? tlut_texture_format(j.format, j.width, j.height, j.levels, image, j.palette_format,
                                             j.palette_entries, bytes_of(j.palette, SIZE_MAX))
                       : convert_texture(j.format, j.width, j.height, j.levels, image);
    slots[k].with([&](auto& slot) { slot.emplace(std::move(r)); });
  }
}

std::optional<PreloadShape> preload_shape(const TexPreloadRequest& r) {
  const bool has_image = r.image_word != 0xFFFFFFFF;
  if (!has_image && (r.width == 0 || r.height == 0)) return std::nullopt;
  PreloadShape s{};
  s.width = r.width != 0 ? r.width : (r.image_word & 0x3FF) + 1;
  s.height = r.height != 0 ? r.height : ((r.image_word >> 10) & 0x3FF) + 1;
  s.format = r.format != -1 ? std::uint32_t(r.format) : (r.image_word >> 20) & 15;
  s.levels = (r.flags & 1) ? ((r.mode_word >> 8) & 0xFF) / 16 + 1 : 1;
  return s;
}

void tex_preload_push(TexPreloadRequest request) {
  requests().with([&](auto& q) { q.push_back(std::move(request)); });
}

void tex_preload_start() {
  if (g_started.exchange(true)) return;
  try {
    quorl_os::thread::spawn("gx-tex-preload", [] { preload_loop(); }).detach();
  } catch (...) {
    // Without the thread, textures are decoded when they are drawn.
  }
}

std::vector<TexPreloadResult> tex_preload_drain() {
  return results().with([](auto& q) {
    std::vector<TexPreloadResult> out(std::make_move_iterator(q.begin()), std::make_move_iterator(q.end()));
    q.clear();
    return out;
  });
}

std::size_t tex_preload_waiting() {
  return requests().with([](auto& q) { return q.size(); });
}

std::size_t tex_preload_in_flight() { return g_in_flight.load(); }

}  // namespace quorl_gx::texture
