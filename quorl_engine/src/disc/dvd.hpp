#pragma once
// The engine's answers to the game's disc requests: path lookup, the file
// table's open and close, and device-command reads that copy synchronously
// from the disc (or a mod's file) into game memory or the auxiliary-memory
// buffer and run the completion before they return.
#include <chrono>
#include <cstdint>
#include <vector>

#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_runtime/src/types.hpp"

namespace quorl_engine::disc::dvd {

inline constexpr std::uint32_t type_aram_copy = 0x1B;
inline constexpr std::uint32_t type_main = 0x21;  // '!'
inline constexpr std::uint32_t type_aram = 0x23;  // '#'

// What the requests work on; the engine host owns it while it runs.
struct Device {
  explicit Device(tcm::Disc& d) : disc(&d) {}

  tcm::Disc* disc;
  // The console's auxiliary memory; grows on demand, new bytes are zero.
  std::vector<std::uint8_t> aram;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Milliseconds since `start` plus one of the latest disc access; 0: none.
  std::uint64_t last_access_ms = 0;
};

// Makes `device` (or with null, none) the one the answers use. Until one is
// set every answer stops with "quorl_engine::Host::boot has not run".
void set_device(Device* device);
Device& device();
bool has_device();

std::int32_t convert_path(const char* path);
// The form that passes a text and its length; a zero byte inside stops.
std::int32_t convert_path_text(const char* text, std::uint32_t length);
std::int32_t fast_open(std::int32_t entry, DVDFileInfo* info);
std::int32_t close(DVDFileInfo* info);

// The game's device request (unused: the priority). Returns 0.
std::uint32_t host_dev_com_request(std::int32_t entry, std::uint32_t src, std::uintptr_t dst, std::uint32_t size,
                                   std::uint32_t type, std::int32_t unused, TKV_DevComCallback done, std::uint32_t arg);

}  // namespace quorl_engine::disc::dvd
