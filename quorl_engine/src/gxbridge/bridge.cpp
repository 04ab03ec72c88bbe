#include "quorl_engine/src/gxbridge/bridge.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_os/src/maps.hpp"

namespace quorl_engine::gxbridge {

namespace api = quorl_gx::api;

namespace {

constexpr std::uint64_t copies_budget = 0x3000000;
constexpr std::uint64_t region_budget = 0xC000000;
constexpr std::uint64_t host_view_limit = 0x40000;
constexpr std::uint64_t recent_frames = 32;

struct Key {
  std::uintptr_t address;
  std::uint64_t length;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::uintptr_t>()(k.address) ^ (std::hash<std::uint64_t>()(k.length) * 0x9E3779B97F4A7C15ull);
  }
};

struct CachedCopy {
  SharedBytes bytes;
  std::uint64_t stamp = 0;
};

struct RecentCopy {
  Key key;
  std::uint64_t frame;
  std::uint8_t cache;
};

struct Bridge {
  std::vector<RecentCopy> recent;
  std::unordered_map<Key, CachedCopy, KeyHash> copies, region_copies;
  std::uint64_t copy_bytes = 0, region_bytes = 0, use_stamp = 0, evictions = 0, copied_total = 0, frame = 0;
};

std::unique_ptr<api::GxContext>& context_cell() {
  static std::unique_ptr<api::GxContext> c;
  return c;
}
std::unique_ptr<Bridge>& bridge_cell() {
  static std::unique_ptr<Bridge> b;
  return b;
}
Bridge& bridge() {
  auto& b = bridge_cell();
  if (!b) b = std::make_unique<Bridge>();
  return *b;
}

bool packet_open = false;
thread_local bool in_engine_flag = false;

std::mutex regions_lock;
std::vector<std::pair<std::uintptr_t, std::uint64_t>> regions;

std::optional<std::pair<std::uintptr_t, std::uint64_t>> region_of(std::uintptr_t address) {
  std::lock_guard<std::mutex> g(regions_lock);
  for (auto [start, length] : regions) {
    if (address >= start && address - start < length) return std::make_pair(start, length);
  }
  return std::nullopt;
}

// A registered region, else a parsed archive's image.
std::optional<std::pair<std::uintptr_t, std::uint64_t>> container_of(std::uintptr_t address) {
  if (auto r = region_of(address)) return r;
  return host::archive_image_containing(address);
}

// Drops the oldest entries until the cache holds three quarters of its
// budget less the incoming length, so eviction is not paid per insertion.
void make_room(std::unordered_map<Key, CachedCopy, KeyHash>& cache, std::uint64_t& bytes, std::uint64_t incoming,
               std::uint64_t budget) {
  if (bytes + incoming <= budget) return;
  std::vector<std::pair<std::uint64_t, Key>> order;
  for (const auto& [k, v] : cache) order.emplace_back(v.stamp, k);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Bridge& b = bridge();
  for (const auto& [stamp, k] : order) {
    if (bytes + incoming <= budget - budget / 4) break;
    auto it = cache.find(k);
    bytes -= it->second.bytes.size;
    cache.erase(it);
    ++b.evictions;
  }
}

SharedBytes cached(std::uint8_t which, Key key) {
  Bridge& b = bridge();
  auto& cache = which == 0 ? b.copies : b.region_copies;
  auto& bytes = which == 0 ? b.copy_bytes : b.region_bytes;
  ++b.use_stamp;
  if (auto it = cache.find(key); it != cache.end()) {
    it->second.stamp = b.use_stamp;
    return it->second.bytes;
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(key.address);
  SharedBytes copy = SharedBytes::owned(std::vector<std::uint8_t>(p, p + key.length));
  make_room(cache, bytes, key.length, which == 0 ? copies_budget : region_budget);
  bytes += key.length;
  b.copied_total += key.length;
  cache.emplace(key, CachedCopy{copy, b.use_stamp});
  b.recent.push_back({key, b.frame, which});
  return copy;
}

void finish(bool) {
  InEngine mark;
  api::GxContext& c = gx_context();
  api::finish_frame(c);
}

}  // namespace

std::optional<ClearValues> no_clear_values() { return std::nullopt; }

bool in_engine() { return in_engine_flag; }
InEngine::InEngine() : saved_(std::exchange(in_engine_flag, true)) {}
InEngine::~InEngine() { in_engine_flag = saved_; }

api::GxContext& open_context() {
  // Everything the graphics code allocates lives outside the game arena.
  InEngine mark;
  quorl::alloc::routing::SuspendScope outside_arena;
  auto& c = context_cell();
  if (!c) c = api::make_context();
  return *c;
}

api::GxContext& gx_context() {
  InEngine mark;
  quorl::alloc::routing::SuspendScope outside_arena;
  api::GxContext& c = open_context();
  if (packet_open) {
    packet_open = false;
    api::close_pending_packet(c);
  }
  return c;
}

void set_packet_open() { packet_open = true; }

void take_frame(Frame& out) {
  quorl::alloc::routing::SuspendScope outside_arena;
  out = api::take_frame(gx_context());
}

void end_frame() {
  quorl::alloc::routing::SuspendScope outside_arena;
  Bridge& b = bridge();
  ++b.frame;
  std::erase_if(b.recent, [&](const RecentCopy& r) { return b.frame - r.frame > recent_frames; });
  if (auto clear = frame_clear_values()) {
    std::uint32_t v = clear->rgba;
    api::GXSetCopyClear(gx_context(),
                        {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)},
                        clear->z == 0 ? 0xFFFFFF : clear->z);
  }
  finish(true);
}

void copy_disp(bool clear) {
  quorl::alloc::routing::SuspendScope outside_arena;
  finish(clear);
}

std::uint64_t frame_number() { return bridge_cell() ? bridge_cell()->frame : 0; }

void set_pose_tag(std::uint32_t mtx_id, std::uint32_t record) {
  quorl::alloc::routing::SuspendScope outside_arena;
  api::set_pose_tag(gx_context(), std::uint8_t(mtx_id / 3), record);
}

void set_pose(std::uint32_t pose) {
  quorl::alloc::routing::SuspendScope outside_arena;
  api::set_pose(gx_context(), pose);
}

api::KonstUse used_konst_colors() { return api::konst_colors_used(gx_context()); }

void register_region(std::uintptr_t start, std::uint64_t length) {
  std::lock_guard<std::mutex> g(regions_lock);
  regions.emplace_back(start, length);
}

bool probe_readable(std::uintptr_t address, std::uint64_t length) {
  std::uintptr_t end = address + length;
  for (std::uintptr_t a = address; a < end;) {
    quorl_os::maps::Mapping m = quorl_os::maps::containing(a);
    if (!m.readable || m.end <= a) return false;
    a = m.end;
  }
  return true;
}

SharedBytes memory_view(std::uintptr_t address, std::uint64_t length, bool probe) {
  if (address == 0 || length == 0) return {};
  quorl::alloc::routing::SuspendScope outside_arena;
  std::uint64_t available = 0;
  if (auto r = container_of(address)) {
    available = std::min(r->first + r->second - address, length);
  } else if (auto block = host::host_block();
             block && address >= block->start && address - block->start < block->length) {
    available = std::min({length, block->start + block->length - address, host_view_limit});
  }
  if (probe && available < length) {
    Bridge& b = bridge();
    ++b.use_stamp;
    if (auto it = b.copies.find({address, length}); it != b.copies.end()) {
      it->second.stamp = b.use_stamp;
      return it->second.bytes;
    }
    // Outside the containers only memory the process maps readable is read.
    if (address > 0xFFFF && address + length > address && probe_readable(address, length)) available = length;
  }
  if (available == 0) return {};
  return cached(0, {address, available});
}

void bind_array(std::uint32_t attr, std::uintptr_t address, std::uint8_t stride) {
  quorl::alloc::routing::SuspendScope outside_arena;
  api::GxContext& c = gx_context();
  if (address != 0) {
    auto r = container_of(address);
    if (r && address - r->first < (1ull << 32)) {
      SharedBytes whole = cached(1, {r->first, r->second});
      api::GXSetArray(c, attr, whole, std::uint32_t(address - r->first), stride);
      return;
    }
  }
  SharedBytes view = memory_view(address, ~0ull, false);
  api::GXSetArray(c, attr, view, 0, stride);
}

void release_recent_copies() {
  if (!bridge_cell()) return;
  Bridge& b = bridge();
  for (const RecentCopy& r : std::exchange(b.recent, {})) {
    auto& cache = r.cache == 0 ? b.copies : b.region_copies;
    auto& bytes = r.cache == 0 ? b.copy_bytes : b.region_bytes;
    if (auto it = cache.find(r.key); it != cache.end()) {
      bytes -= it->second.bytes.size;
      cache.erase(it);
    }
  }
}

void invalidate_range(std::uintptr_t start, std::uintptr_t end) {
  if (!bridge_cell()) return;
  Bridge& b = bridge();
  std::erase_if(b.copies, [&](const auto& e) { return e.first.address >= start && e.first.address < end; });
  std::erase_if(b.region_copies,
                [&](const auto& e) { return e.first.address < end && e.first.address + e.first.length > start; });
  b.copy_bytes = b.region_bytes = 0;
  for (const auto& [k, v] : b.copies) b.copy_bytes += k.length;
  for (const auto& [k, v] : b.region_copies) b.region_bytes += k.length;
}

std::pair<std::uint64_t, std::uint64_t> cache_totals() {
  if (!bridge_cell()) return {0, 0};
  Bridge& b = bridge();
  return {b.copies.size() + b.region_copies.size(), b.copy_bytes + b.region_bytes};
}

CacheStats cache_stats() {
  if (!bridge_cell()) return {};
  Bridge& b = bridge();
  return {b.copies.size(), b.copy_bytes, b.region_copies.size(), b.region_bytes, b.evictions, b.copied_total};
}

}  // namespace quorl_engine::gxbridge
