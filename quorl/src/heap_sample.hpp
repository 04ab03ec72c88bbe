#pragma once
// Heap sampling (QUORL_HEAP_SAMPLE) and the memory reports: the live sampled
// blocks grouped by allocation site, written to QUORL_HEAP_OUT ("heap.txt"),
// and the one-line memory summary the play command prints between matches.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/src/heap_trace.hpp"
#include "quorl_engine/src/arena/arena.hpp"

namespace quorl {

// Reads the sampling interval at start-up and switches sampling on.
void heap_sample_init();

}  // namespace quorl

namespace quorl::heapprof {

// Whether a frame name says something about the allocation site: false for
// the library, runtime and allocator frames that only carry a request
// through, and for unresolved addresses ("0x...").
bool is_interesting_frame(std::string_view name);

// The names of up to `limit` interesting frames, innermost first; zero frames
// are skipped, frames missing from `names` read "?".
std::vector<std::string> trace_frame_names(std::span<const std::uintptr_t> frames,
                                           const std::map<std::uint64_t, std::string> &names, std::size_t limit);

// The report over live entries, grouped by allocation site, heaviest first.
std::string report_text(std::string_view label, const std::vector<Entry> &entries,
                        const std::map<std::uint64_t, std::string> &names, std::uint64_t interval);

// Writes the report of the live sampled blocks to QUORL_HEAP_OUT (default
// "heap.txt"); nothing while sampling is off or another report runs. Write
// failures are silent.
void heap_sample_report(std::string_view label);

// Process memory as the system counts it.
struct ProcessMemory {
  std::uint64_t working_set_bytes = 0;  // resident
  std::uint64_t private_bytes = 0;      // private writable mappings (commit charge)
};
// From the text of /proc/self/status; missing lines count 0.
ProcessMemory parse_process_memory(std::string_view status);

// The graphics bridge's data caches: entries and bytes of both together.
struct GxCacheFigures {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};
GxCacheFigures gx_data_cache_figures();

// The host's archive registry: registered and retired images, their raw
// bytes and the arena bytes their parses took (all zero before a boot).
struct ArchiveFigures {
  std::uint64_t live = 0;
  std::uint64_t retired = 0;
  std::uint64_t raw_bytes = 0;
  std::uint64_t arena_bytes = 0;
};
ArchiveFigures archive_figures();

struct MemoryFigures {
  ProcessMemory process;
  std::uint64_t arena_used_bytes = 0;  // 0 while the arena is not reserved
  std::uint64_t arena_live_bytes = 0;
  std::uint64_t arena_allocations = 0;
  std::int64_t system_heap_bytes = 0;
  GxCacheFigures gx;
  ArchiveFigures archives;
};

std::string arena_stats_text(const quorl_engine::arena::Stats &stats);
std::string memory_text(std::uint32_t matches, std::string_view label, const MemoryFigures &figures);

// After `matches` matches: the heap-sample report labelled "after N matches
// (label)", then (QUORL_ARENA_STATS) the arena line and the memory line on
// standard error.
void memory_report(std::uint32_t matches, std::string_view label);

}  // namespace quorl::heapprof
