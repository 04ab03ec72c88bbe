#pragma once
// The engine host: the process-wide object that stands in for the console
// under the game. It holds the opened disc, the host block (the console's
// main memory, below 4 GiB), the console OS arena bookkeeping, the
// auxiliary memory and the registry of parsed archives. A later boot
// replaces it; its host block stays reserved (no longer watched for writes) so
// the next placement skips it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/disc/dvd.hpp"
#include "quorl_engine/src/disc/tcm.hpp"

namespace quorl_engine::host {

// The host block as the last boot placed it: the process's one record of it,
// read from any thread (the snapshot ranges come from it).
struct HostBlock {
  std::uintptr_t start = 0;
  std::uint64_t length = 0;
};

// Records the block (Host::boot does; tests and tools that place a block of
// their own record it the same way).
void set_host_block(std::uintptr_t start, std::uint64_t length);
// None until a block is recorded.
std::optional<HostBlock> host_block();

// Whether Host::boot has run in this process.
bool booted();

// The console OS arena as the game sees it (inside the host block). The heaps
// themselves live in the heap table of os.hpp (reached through a game static,
// so loads restore it).
struct OsState {
  std::uintptr_t arena_lo = 0;
  std::uintptr_t arena_hi = 0;
  std::int32_t max_heaps = 0;
  std::int32_t current_heap = -1;
};

struct NativeImage;

// One parsed archive as the host registers it: its raw image in game memory
// and its native image.
struct HostArchive {
  std::uintptr_t image = 0;
  std::uint32_t length = 0;
  std::shared_ptr<NativeImage> native;
};

// Memory of a reclaimed native image that must keep the fill byte 0xDD.
struct PoisonRegion {
  std::uintptr_t address = 0;
  std::uint64_t length = 0;
  std::string label;
};

class Host {
 public:
  // Places a host block of `size` (rounded up to 64 KiB) below 4 GiB and makes
  // the new host the process's one. Error: "no {:#x}-byte block below 4 GiB".
  static quorl::Result<Host*> boot(disc::tcm::Disc disc, std::uint64_t size);
  // The booted host; stops with "quorl_engine::Host::boot has not run".
  static Host& get();

  disc::tcm::Disc disc;
  OsState os;
  // Requests read from `disc`; its `aram` is the console's auxiliary memory
  // (32 MiB of zeroes at boot, grown with zeroes when a transfer reaches past
  // its end).
  disc::dvd::Device device;
  std::vector<HostArchive> retired_archives;
  std::vector<std::string> notes;
  std::unordered_map<std::uintptr_t, HostArchive> archives;
  std::vector<PoisonRegion> poison_watch;
  // Archive records whose re-parse has been logged.
  std::vector<std::uintptr_t> reparse_reported;

  std::uintptr_t block_start() const;
  std::uint64_t block_size() const;
  bool in_block(std::uintptr_t address) const { return address - block_start() < block_size(); }

  explicit Host(disc::tcm::Disc d);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
};

}  // namespace quorl_engine::host
