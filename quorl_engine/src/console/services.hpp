#pragma once
// The console services the host answers for the game: the OS arena and heaps
// inside the host block, the auxiliary memory as the host's byte buffer, disc
// files served from the opened disc image, requests completed at once with
// their callbacks deferred to the next frame step, and small link helpers of
// the cutscene units.
//
// Auxiliary-memory addresses: a 32-bit value below 0x2000000 where
// auxiliary memory may be meant is an offset into it; other values are
// addresses in the host's memory.
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorl_runtime/src/types.hpp"

namespace quorl_engine::console {

inline constexpr std::uint32_t aux_memory_size = 0x2000000;

// OSGetArenaLo, OSGetArenaHi, OSSetArenaLo, OSGetPhysicalMemSize over the
// host's OS state; each stops with "quorl_engine::Host::boot has not run"
// before a boot.
void* os_get_arena_lo();
void* os_get_arena_hi();
void os_set_arena_lo(void* lo);
std::uint32_t os_get_physical_mem_size();

// DVDConvertPathToEntrynum of the file library: the disc's entry number of
// the path (invalid bytes replaced), negative when absent. A missing file is
// always logged; a found one only with QUORL_ENGINE_LOG.
std::int32_t path_to_entry(const char* path);

// TKV_DevComRequest of the units that pass a completion callback: the
// transfer happens now, the callback runs at the next frame step with
// (0, argument, destination, 0). The destination is handed on only for a
// main-memory request (type 0x21) or one inside the host block, else null.
// Answers 0; the priority is not used.
std::uint32_t dev_com_request_deferred(std::int32_t entry, std::uint32_t src, std::uint32_t dst, std::uint32_t size,
                                       std::uint16_t type, std::int32_t priority, TKV_DevComCallback callback,
                                       std::uint32_t arg);

// ARQPostRequest: records the request, copies `length` bytes at once when
// source and destination differ (auxiliary memory grows as far as the copy
// reaches), then calls the callback with the request.
void arq_post_request(ARQRequest* request, std::uint32_t owner, std::uint32_t type, std::uint32_t priority,
                      std::uint32_t source, std::uint32_t dest, std::uint32_t length, ARQCallback callback);

// Qel_GrBind of the stage units: the argument, unchanged.
template <class T>
T identity(T value) {
  return value;
}

// The demo motion-file queries of the cutscene units, one per fighter kind
// entry of their motion-file table (kinds 0, 17 and 31): the value the seam
// layer registered under the motion-file name the argument selects, or 0.
const char* demo_motion_file_name(std::int32_t fighter_kind, std::int32_t arg);
using NamedValueReader = std::optional<std::uintptr_t> (*)(std::string_view name);
void set_named_value_reader(NamedValueReader reader);
std::uintptr_t demo_motion_file_kind0(std::int32_t arg);
std::uintptr_t demo_motion_file_kind17(std::int32_t arg);
std::uintptr_t demo_motion_file_kind31(std::int32_t arg);

}  // namespace quorl_engine::console
