#include "quorl_link_abi/src/seam_site.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "quorl_core/src/link/stub_log.hpp"

namespace quorl_link_abi {
namespace {

// Sites link themselves in during static initialisation, on one thread.
constinit const SeamSite* head = nullptr;
constinit std::atomic<TickSource> tick_source{nullptr};

struct Answered {
  quorl::link::StubLog log;
  std::mutex mutex;
  std::vector<std::string> names;
};

Answered& answered() {
  static Answered a;
  return a;
}

std::uint32_t tiles(std::uint32_t size, std::uint32_t shift) { return (size + (1u << shift) - 1) >> shift; }

}  // namespace

std::uint32_t tex_buffer_size(std::uint16_t width, std::uint16_t height, std::uint32_t format, bool mipmap,
                              std::uint8_t levels) {
  std::uint32_t wshift = 2, hshift = 2;
  switch (format) {
    case 0: case 8: case 14: case 32: case 48: wshift = 3; hshift = 3; break;
    case 1: case 2: case 9: case 17: case 33: case 34: wshift = 3; hshift = 2; break;
    default: wshift = (format >= 39 && format <= 47) ? 3 : 2; hshift = 2; break;
  }
  std::uint32_t tile_bytes = (format == 6 || format == 22) ? 64 : 32;
  std::uint32_t w = width, h = height;
  auto level = [&] { return tiles(w, wshift) * tiles(h, hshift) * tile_bytes; };
  std::uint32_t size = level();
  if (!mipmap) return size;
  for (std::uint32_t left = levels; left > 0 && (w > 1 || h > 1); --left) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    size += level();
  }
  return size;
}

void set_seam_tick_source(TickSource source) { tick_source.store(source, std::memory_order_relaxed); }

std::uint64_t seam_ticks() {
  TickSource source = tick_source.load(std::memory_order_relaxed);
  return source != nullptr ? source() : 0;
}

void note_seam_answer(const char* name) {
  Answered& a = answered();
  if (!a.log.first_time(name)) return;
  {
    std::lock_guard lock(a.mutex);
    a.names.emplace_back(name);
  }
  std::string line = std::string("seam ") + name + ": not built yet\n";
  [[maybe_unused]] ssize_t n = ::write(2, line.data(), line.size());
}

std::vector<std::string> seams_answered() {
  Answered& a = answered();
  std::lock_guard lock(a.mutex);
  return a.names;
}

void SeamSite::link_in() {
  next_ = head;
  head = this;
}

std::vector<const SeamSite*> SeamSite::all() {
  std::vector<const SeamSite*> out;
  for (const SeamSite* s = head; s != nullptr; s = s->next_) out.push_back(s);
  return {out.rbegin(), out.rend()};
}

}  // namespace quorl_link_abi
