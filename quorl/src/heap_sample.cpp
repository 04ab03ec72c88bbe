#include "quorl/src/heap_sample.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>

#include "quorl/src/env_switches.hpp"
#include "quorl/src/prof/sampler.hpp"
#include "quorl_core/src/alloc/tracking.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_engine/src/gxbridge/bridge.hpp"
#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/host.hpp"

namespace quorl {

void heap_sample_init() {
  if (auto n = env_switches::heap_sample()) heapprof::start(*n);
}

}  // namespace quorl

namespace quorl::heapprof {
namespace {

constexpr std::size_t key_frames = 4;
constexpr std::size_t report_groups = 40;

// Frames that only carry a request to the allocator: the C++ library and
// runtime, this sampler, the tracking allocator and its operator new shims.
constexpr std::string_view plumbing_prefixes[] = {
    "std::",
    "__gnu_cxx::",
    "__cxxabiv1::",
    "__cxa_",
    "operator new",
    "operator delete",
    "quorl::alloc::",
    "quorl::heapprof::",
    "(anonymous namespace)::allocate",
    "malloc",
    "calloc",
    "realloc",
    "__libc_",
    "0x",
};

bool is_plumbing(std::string_view name) {
  return std::any_of(std::begin(plumbing_prefixes), std::end(plumbing_prefixes),
                     [&](std::string_view p) { return name.starts_with(p); });
}

struct Group {
  std::uint64_t count = 0;
  std::uint64_t weight = 0;
};

constinit std::atomic<bool> report_busy{false};

// Holds the report's claim and the paused sampling for its duration.
class ReportClaim {
 public:
  ReportClaim() : owned_(!report_busy.exchange(true, std::memory_order_acq_rel)) {
    if (owned_) set_paused(true);
  }
  ~ReportClaim() {
    if (!owned_) return;
    set_paused(false);
    report_busy.store(false, std::memory_order_release);
  }
  ReportClaim(const ReportClaim &) = delete;
  ReportClaim &operator=(const ReportClaim &) = delete;
  bool owned() const { return owned_; }

 private:
  bool owned_;
};

std::uint64_t status_kb(std::string_view status, std::string_view key) {
  for (std::size_t at = 0; at < status.size();) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != ':') continue;
    std::uint64_t kb = 0;
    for (char c : line.substr(key.size() + 1)) {
      if (c >= '0' && c <= '9')
        kb = kb * 10 + static_cast<std::uint64_t>(c - '0');
      else if (c != ' ' && c != '\t')
        break;
    }
    return kb;
  }
  return 0;
}

}  // namespace

bool is_interesting_frame(std::string_view name) {
  if (is_plumbing(name)) return false;
  // Demangled template functions start with their return type
  // ("void std::vector<...>::_M_realloc_insert<...>(...)").
  std::size_t space = name.find(' ');
  if (space != std::string_view::npos && name.substr(0, space).find_first_of("(<:") == std::string_view::npos) {
    return !is_plumbing(name.substr(space + 1));
  }
  return true;
}

std::vector<std::string> trace_frame_names(std::span<const std::uintptr_t> frames,
                                           const std::map<std::uint64_t, std::string> &names, std::size_t limit) {
  std::vector<std::string> out;
  for (std::uintptr_t pc : frames) {
    if (out.size() >= limit) break;
    if (pc == 0) continue;
    auto it = names.find(pc);
    std::string name = it != names.end() ? it->second : "?";
    if (is_interesting_frame(name)) out.push_back(std::move(name));
  }
  return out;
}

std::string report_text(std::string_view label, const std::vector<Entry> &entries,
                        const std::map<std::uint64_t, std::string> &names, std::uint64_t interval) {
  std::map<std::string, Group> by_key;
  std::uint64_t total = 0;
  for (const Entry &e : entries) {
    auto key = trace_frame_names(e.frames, names, key_frames);
    std::string joined;
    for (const std::string &name : key) {
      if (!joined.empty()) joined += " < ";
      joined += name;
    }
    Group &g = by_key[joined];
    ++g.count;
    g.weight += e.weight;
    total += e.weight;
  }
  std::vector<std::pair<std::string, Group>> groups(by_key.begin(), by_key.end());
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto &a, const auto &b) { return a.second.weight > b.second.weight; });
  // A weight is already the bytes its sample stands for.
  std::string text = fmt::format("== {}: ~{} KB live in sampled blocks (x{}) ==\n", label, total >> 10, interval);
  for (std::size_t i = 0; i < groups.size() && i < report_groups; ++i) {
    const auto &[key, g] = groups[i];
    text += fmt::format("{:>9} KB {:>6} blocks  {}\n", g.weight >> 10, g.count, key);
  }
  return text;
}

void heap_sample_report(std::string_view label) {
  std::uint64_t n = interval();
  if (n == 0) return;
  ReportClaim claim;
  if (!claim.owned()) return;
  std::vector<Entry> entries = live_entries();
  std::set<std::uint64_t> distinct;
  for (const Entry &e : entries) {
    for (std::uintptr_t pc : e.frames) {
      if (pc != 0) distinct.insert(pc);
    }
  }
  auto names = prof::symbolise_addresses({distinct.begin(), distinct.end()});
  std::string text = report_text(label, entries, names, n);
  std::string path = env_switches::heap_out();
  (void)fileio::write_replacing(path, text);
}

ProcessMemory parse_process_memory(std::string_view status) {
  return {status_kb(status, "VmRSS") * 1024, status_kb(status, "VmData") * 1024};
}

GxCacheFigures gx_data_cache_figures() {
  auto [entries, bytes] = quorl_engine::gxbridge::cache_totals();
  return {entries, bytes};
}

ArchiveFigures archive_figures() {
  if (!quorl_engine::host::booted()) return {};
  quorl_engine::host::ArchiveStats s = quorl_engine::host::archive_stats();
  return {s.registered, s.retired, s.raw_bytes, s.arena_bytes};
}

std::string arena_stats_text(const quorl_engine::arena::Stats &stats) {
  std::string classes = "[";
  for (std::size_t i = 0; i < stats.classes.size(); ++i) {
    if (i) classes += ", ";
    classes += fmt::format("({}, {})", stats.classes[i].first, stats.classes[i].second);
  }
  classes += "]";
  return fmt::format(
      "arena: bumped {} KB, on free lists {} KB, top free "
      "classes (size, blocks) {}",
      stats.bumped / 1024, stats.free_bytes / 1024, classes);
}

std::string memory_text(std::uint32_t matches, std::string_view label, const MemoryFigures &f) {
  return fmt::format(
      "mem after {} matches ({}): working set {} KB, private {} KB, arena used "
      "{} KB (live {} KB, {} allocations so "
      "far), system heap {} KB, gx data cache ({}, {}), archives (live, "
      "retired, raw KB, arena KB) ({}, {}, {}, {})",
      matches, label, f.process.working_set_bytes / 1024, f.process.private_bytes / 1024, f.arena_used_bytes / 1024,
      f.arena_live_bytes / 1024, f.arena_allocations, f.system_heap_bytes / 1024, f.gx.entries, f.gx.bytes / 1048576,
      f.archives.live, f.archives.retired, f.archives.raw_bytes / 1024, f.archives.arena_bytes / 1024);
}

void memory_report(std::uint32_t matches, std::string_view label) {
  namespace arena = quorl_engine::arena;
  MemoryFigures f;
  if (auto status = fileio::read_file("/proc/self/status")) f.process = parse_process_memory(*status);
  heap_sample_report(fmt::format("after {} matches ({})", matches, label));
  if (env_switches::arena_stats()) fmt::print(stderr, "play: {}\n", arena_stats_text(arena::stats()));
  if (std::uintptr_t base = arena::base()) f.arena_used_bytes = ((arena::top() + 4095) & ~std::uintptr_t{4095}) - base;
  f.arena_live_bytes = arena::live_bytes();
  f.arena_allocations = arena::allocation_count();
  f.system_heap_bytes = alloc::system_heap_counter().load(std::memory_order_relaxed);
  f.gx = gx_data_cache_figures();
  f.archives = archive_figures();
  fmt::print(stderr, "play: {}\n", memory_text(matches, label, f));
}

}  // namespace quorl::heapprof
