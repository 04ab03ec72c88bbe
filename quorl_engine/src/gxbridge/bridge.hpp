#pragma once
// The graphics bridge: the process's one graphics-command context, and the
// copies of game memory the game's graphics calls refer to. The game hands
// the graphics library raw addresses; the bridge passes shared copies on,
// since the game may change or free the memory (or a snapshot load rewind
// it) before the frame is drawn. Game thread only.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_gx/src/api/gx.hpp"

namespace quorl_engine::gxbridge {

using quorl_gx::state::SharedBytes;

// The context, made on first use; an open draw packet is closed first, so
// what the caller does next starts a new packet.
quorl_gx::api::GxContext& gx_context();
// The context as the vertex writers use it: the open packet stays open.
quorl_gx::api::GxContext& open_context();
// GXBegin's entry marks the packet it opened.
void set_packet_open();

// The per-thread mark of code running inside the engine.
bool in_engine();
class InEngine {
 public:
  InEngine();
  ~InEngine();
  InEngine(const InEngine&) = delete;
  InEngine& operator=(const InEngine&) = delete;

 private:
  bool saved_;
};

using Frame = std::optional<std::vector<quorl_gx::state::DrawRecord>>;
// Moves the newest finished frame into `out` (empty when none was finished
// since the last take).
void take_frame(Frame& out);
// The engine's own end of a frame: prunes the recent copies, sets the copy
// clear values and finishes the frame's command stream.
void end_frame();
// The game's display copy: finishes the frame (the destination is ignored).
void copy_disp(bool clear);
// The bridge's frame number.
std::uint64_t frame_number();

// Pose tags of the joint display and pose capture.
void set_pose_tag(std::uint32_t mtx_id, std::uint32_t record);
void set_pose(std::uint32_t pose);
quorl_gx::api::KonstUse used_konst_colors();

// Memory areas the game addresses directly, which may be copied whole.
void register_region(std::uintptr_t start, std::uint64_t length);
// A shared copy of game memory, or none (null or unviewable address).
SharedBytes memory_view(std::uintptr_t address, std::uint64_t length, bool probe);
// Whether the process maps all of [address, address + length) readable.
bool probe_readable(std::uintptr_t address, std::uint64_t length);
// Binds the vertex array of one attribute to a copy of its memory.
void bind_array(std::uint32_t attr, std::uintptr_t address, std::uint8_t stride);

// Snapshot load: copies made in the last 32 frames are dropped.
void release_recent_copies();
// The game rewrote [start, end): copies of it are dropped.
void invalidate_range(std::uintptr_t start, std::uintptr_t end);

struct CacheStats {
  std::uint64_t copies = 0, copy_bytes = 0, region_copies = 0, region_bytes = 0, evictions = 0, copied_total = 0;
};
std::pair<std::uint64_t, std::uint64_t> cache_totals();
CacheStats cache_stats();

// The clear colour (RGBA) and depth the frame end sets; empty: keep them.
struct ClearValues {
  std::uint32_t rgba = 0;
  std::uint32_t z = 0;
};
std::optional<ClearValues> no_clear_values();
QUORL_IMPORT_SLOT(frame_clear_values, std::optional<ClearValues>(), nullptr, &no_clear_values);

}  // namespace quorl_engine::gxbridge
