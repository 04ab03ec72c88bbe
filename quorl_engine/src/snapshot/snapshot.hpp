#pragma once
// Snapshots of the game's memory: the ranges the caller hands to the capture,
// each with its role (the game arena, the host block, the game statics). A
// capture takes a base image of every range once; a SavedState stores only the pages that differ
// from it, shared between states by reference counting; write watches, the
// copy-on-write store and the static write watch tell which pages changed, so
// saves and loads look only at those.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_engine/src/snapshot/page_bits.hpp"

namespace quorl_engine::snapshot {

enum class WatchQuery { reset, keep };

// What a range holds decides how its changes are found: the arena through
// the copy-on-write store and the write watch (its length follows the
// arena's used part), the host block through the write watch (and the state
// hash reads it), the statics through the static write watch.
enum class RangeRole : std::uint8_t { arena, host_block, statics };

struct MemRange {
  std::uintptr_t start = 0;
  std::uint64_t length = 0;
  RangeRole role = RangeRole::statics;
};

struct Page {
  alignas(64) unsigned char bytes[page_bytes];
};
using PagePtr = std::shared_ptr<Page>;

// Unused pages kept for the next saves (at most pool_limit).
struct PagePool {
  static constexpr std::size_t pool_limit = 16384;
  std::mutex lock;
  std::vector<PagePtr> free;
};

struct RangeCopy {
  std::vector<std::pair<std::uint32_t, PagePtr>> pages;  // ascending page index, no duplicates
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

class SavedState : public std::enable_shared_from_this<SavedState> {
 public:
  std::vector<RangeCopy> ranges;
  std::shared_ptr<PagePool> pool;
  std::uint64_t generation = 0;
  std::uint32_t epoch = 0;  // 0 for imported states

  ~SavedState();  // unshared pages go back to the pool
};
using StatePtr = std::shared_ptr<SavedState>;

struct Stamps {
  std::vector<std::uint32_t> page;   // per page
  std::vector<std::uint32_t> block;  // per 64 pages
};

struct StaticsWatch {
  PageBits unprotected;             // made writable by a fault since last protected
  std::vector<std::uint8_t> quiet;  // saves and loads since the last fault, per page
  std::size_t pages = 0;
};

struct DigestEntry {
  std::uint64_t flag = 0;  // differs / valid
  std::uint64_t digest = 0;
};

struct HashRecord {
  std::vector<DigestEntry> digest_table;  // flag: differs from the base page
  PageBits digested;
  PageBits changed;
  std::vector<DigestEntry> base_digests;  // flag: valid
  std::uint32_t cached_present = 0;
  std::uint32_t cached_hash = 0;
};

// The sixteen counters, in their text order (see stats_text).
struct Counters {
  std::uint64_t saves = 0;
  std::uint64_t loads = 0;
  std::uint64_t save_pages_looked = 0;
  std::uint64_t save_pages_copied = 0;
  std::uint64_t save_pages_shared = 0;
  std::uint64_t full_saves = 0;
  std::uint64_t load_pages_looked = 0;
  std::uint64_t load_pages_copied = 0;
  std::uint64_t full_loads = 0;
  std::uint64_t statics_faults = 0;
  std::uint64_t statics_reprotected = 0;
  std::uint64_t checks = 0;
  std::uint64_t pages_checked = 0;
  std::uint64_t hashes = 0;
  std::uint64_t hashes_unchanged = 0;
  std::uint64_t pages_digested = 0;
};

// A page image of one range, for export and import.
struct PageImages {
  std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> pages;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

class Snapshotter {
 public:
  ~Snapshotter();  // the teardown: stats line, static watch, base copy, copy-on-write store
  Snapshotter(const Snapshotter&) = delete;
  Snapshotter& operator=(const Snapshotter&) = delete;

  // --- capture and change tracking
  // `keep` lists the written pages without re-arming the write watch: a load
  // is about to write most of them again, and re-armed pages would fault.
  // They are reported again by the next refresh, as the load's writes must be.
  void refresh(WatchQuery query = WatchQuery::reset);
  void refresh_host_block(WatchQuery query = WatchQuery::reset);
  void mark_current(std::uint64_t generation, std::weak_ptr<SavedState> state);
  const unsigned char* base_page(std::size_t range, std::size_t page) const;
  std::vector<std::uint32_t> touched_pages(std::size_t range, std::uint64_t length) const;

  // --- saving and loading
  StatePtr save() { return save_from(nullptr).first; }
  std::pair<StatePtr, std::uint64_t> save_from(const StatePtr& base);
  void load(const StatePtr& state, bool incremental);
  void load_default(const StatePtr& state) { load(state, !no_incremental); }

  // --- state hash
  std::uint32_t state_hash();

  // --- verification and diagnostics
  void check(const SavedState& state, const char* name, const std::vector<PageBits>* skip);
  std::string stats_text() const;
  std::array<std::uint64_t, 4> diff_summary(const SavedState& a, const SavedState& b) const;
  std::vector<std::string> diff_lines(const SavedState& a, const SavedState& b, std::size_t limit) const;
  std::vector<unsigned char> page_copy(const SavedState& state, std::size_t range, std::size_t page) const;
  // The content of (range, page) as the state has it.
  const unsigned char* state_page(const SavedState& state, std::size_t range, std::size_t page) const;
  std::vector<PageImages> export_pages(const SavedState& state, std::size_t first, std::size_t end) const;
  StatePtr import_pages(const std::vector<PageImages>& images);
  std::uint64_t total_bytes() const;

  const std::vector<MemRange>& memory_ranges() const { return ranges; }
  // Positions in `ranges` of the one arena range, the one host-block range
  // and the statics ranges (in list order), found by role at the capture.
  std::size_t arena_range() const { return arena_range_; }
  std::size_t block_range() const { return block_range_; }
  const std::vector<std::size_t>& statics_ranges() const { return statics_ranges_; }
  const Counters& counters() const { return stats; }

  // Fields, in the order of the design (public so the parts of this module,
  // which live in several files, and their tests reach them directly).
  std::vector<MemRange> ranges;
  std::vector<ByteBuffer> base_copies;
  std::optional<std::vector<PageBits>> mask;
  std::shared_ptr<PagePool> pool;
  std::uint64_t arena_length_at_capture = 0;
  std::vector<PageBits> touched;
  std::vector<PageBits> dirty;
  std::vector<Stamps> stamps;
  std::uint64_t last_generation = 0;
  std::weak_ptr<SavedState> last_state;
  std::vector<StaticsWatch> watch;
  std::uint64_t next_generation = 1;
  std::uint64_t check_interval = 0;
  HashRecord hash;
  Counters stats;
  std::uint32_t epoch = 1;
  bool statics_watched = false;
  bool no_incremental = false;
  bool check_poke = false;
  bool hash_verify = false;

 private:
  friend std::unique_ptr<Snapshotter> capture(std::vector<MemRange> ranges);
  Snapshotter() = default;

  std::size_t arena_range_ = 0;
  std::size_t block_range_ = 0;
  std::vector<std::size_t> statics_ranges_;

  // What this Snapshotter started, so that its teardown ends only its own
  // copy-on-write store and base copy (a capture refused because another
  // Snapshotter holds them must not end theirs).
  bool cow_started_ = false;
  bool base_copy_started_ = false;

  // The arena range's length now (0 when the arena had no base at the
  // capture); also kept in that range's length.
  std::uint64_t arena_length_now();
};

// Takes the base images of `ranges` (one arena range, one host-block range,
// any number of statics ranges; the engine host lists them) and starts the
// change tracking. Stops the program when the list lacks the arena or the
// host block, or another Snapshotter is alive.
std::unique_ptr<Snapshotter> capture(std::vector<MemRange> ranges);

// The arena prefault thread's pause request: set while a capture, save or
// load runs, which then waits until the thread's worker is idle. The
// prefault thread is not built yet, so both are no-ops for now.
void pause_prefault_thread();
void resume_prefault_thread();

// Held by capture, save and load: pauses the prefault thread and keeps the
// calling thread's allocations out of the game arena.
class OperationScope {
 public:
  OperationScope();
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  quorl::alloc::routing::SuspendScope suspend_;
};

// The arena range's current length (the arena's used part, page-rounded).
std::uint64_t arena_length();

// The shared zero page.
const unsigned char* zero_page();

// Sets the bits of the pages written since the last query within the span.
void collect_write_watch(std::uintptr_t span_start, std::uint64_t span_len, std::uintptr_t range_start, PageBits& bits,
                         WatchQuery query = WatchQuery::reset);

// Copies `len` bytes in `chunks` parts on scoped threads.
void parallel_copy(unsigned char* dst, const unsigned char* src, std::size_t len, unsigned chunks);

// --- state hash steps
std::uint64_t page_digest(std::uint64_t page, const unsigned char* data, std::uint64_t len);
// The same digest through a chosen instruction set (tests compare them).
enum class DigestForm { best, scalar, sse2 };
std::uint64_t page_digest_with(DigestForm form, std::uint64_t page, const unsigned char* data, std::uint64_t len);
std::vector<std::uint32_t> pages_to_digest(const std::vector<std::uint32_t>& candidates, std::size_t page_count,
                                           const PageBits& digested, const PageBits& changed);
struct DigestWork {
  const unsigned char* base = nullptr;
  std::uint32_t page = 0;
  DigestEntry base_digest;
};
struct DigestResult {
  bool differs = false;
  std::uint64_t live_digest = 0;
  std::uint32_t page = 0;
  std::uint64_t base_digest = 0;
};
std::vector<DigestWork> digest_work(const std::vector<std::uint32_t>& pages, const Snapshotter& s,
                                    const std::vector<DigestEntry>& base_digests);
std::vector<DigestResult> digest_pages(const std::vector<DigestWork>& work, std::uintptr_t live_start,
                                       std::uint64_t live_len);
// Live pages are read from the block [live_start, live_start + live_len).
std::vector<std::vector<DigestResult>> digest_in_parallel(const std::vector<DigestWork>& work, std::size_t chunk_size,
                                                          std::uintptr_t live_start, std::uint64_t live_len);

// The counter line of Snapshotter::stats_text; `base_copy_faults`, when
// given, is appended as the host block's base copy write faults.
std::string stats_line(const Counters& c, bool statics_watched, std::optional<std::uint64_t> base_copy_faults);

// Ascending byte offsets at which two pages differ (all, or the first limit).
std::vector<std::uint32_t> differing_offsets(const unsigned char* a, const unsigned char* b,
                                             std::optional<std::size_t> limit);

}  // namespace quorl_engine::snapshot
