#pragma once
// The game arena: one 16 GiB reservation that holds every allocation the
// game's own code makes while a game runs, so the game's dynamic state lies in
// one known range a snapshot can copy and restore. Size classes with
// per-class free lists over a bump pointer, cheap misuse checks (double free,
// write after free), and the scoped routing operations that decide which
// allocations the tracking allocator sends here.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorl_engine::arena {

inline constexpr std::uint64_t reservation_bytes = 17179869184;  // 16 GiB
inline constexpr std::uint64_t base_alignment = 65536;
// Blocks end at most this far past base.
inline constexpr std::uint64_t usable_bytes = 17179803648;  // 16 GiB - 64 KiB
inline constexpr std::uint64_t commit_step = 33554432;      // 32 MiB
inline constexpr std::uint64_t max_request = 8589934592;    // 8 GiB
inline constexpr unsigned class_count = 320;
inline constexpr unsigned align_class_count = 9;
inline constexpr std::uint64_t free_mark = 0xF4EEB10CF4EEB10C;
inline constexpr std::size_t failure_slots = 16;

// Size class of a request (it counts as at least 16 bytes); valid for
// sizes up to max_request.
unsigned size_class(std::uint64_t size);
std::uint64_t class_size(unsigned size_class);
// Alignment class (log2(max(align, 16)) - 4); above 8 is refused.
unsigned align_class(std::uint64_t align);

// Registers the arena with the tracking allocator (idempotent).
void install();

// The operations the tracking allocator calls.
void* alloc(std::size_t align, std::size_t size);
void* alloc_zeroed(std::size_t align, std::size_t size);
void free(void* block, std::size_t align, std::size_t size);
bool same_class(std::size_t old_size, std::size_t new_size);
void note_failure(std::size_t align, std::size_t size);

// Routing, on the calling thread or the process-wide switch. Scoped pairs:
// enable_routing ... set_routing(saved), suspend_routing ...
// restore_routing(saved).
// Marks the thread as the game thread and switches routing on; returns
// whether it was on. Installs the arena on first use.
bool enable_routing();
void set_routing(bool on);
bool suspend_routing();
void restore_routing(bool saved);
void leave_game_scope();
// With on and clear, the thread's record list is emptied first.
void set_recording(bool on, bool clear);

// The calling thread's recorded arena traffic: allocations carry their size,
// frees their size with bit 63 set.
struct Record {
  std::uintptr_t block;
  std::uint64_t size;
};
inline constexpr std::uint64_t record_free_bit = std::uint64_t{1} << 63;
const std::vector<Record>& records();

// Timing of zero-filled allocations, per thread, while the process-wide
// switch is on.
struct ZeroedTiming {
  std::uint64_t nanoseconds;
  std::uint64_t count;
  std::uint64_t bytes;
};
void set_zeroed_timing(bool on);
ZeroedTiming zeroed_timing();

// Queries. base, top and committed end are 0 until the first allocation.
std::uintptr_t base();
std::uintptr_t top();
std::uintptr_t committed_end();
std::uint64_t allocation_count();
std::uint64_t failure_count();
std::uint64_t misuse_count();
struct Failure {
  std::uint64_t size;
  std::uint64_t align;
};
// The first failed requests (at most failure_slots).
std::vector<Failure> failures();

std::uint64_t live_bytes();
// (live count × class size, class size) for classes in [first, end) with a
// positive live count.
std::vector<std::pair<std::uint64_t, std::uint64_t>> live_classes(unsigned first, unsigned end);

struct Stats {
  std::uint64_t bumped;
  std::uint64_t free_bytes;
  // (class size, block count)
  std::vector<std::pair<std::uint64_t, std::uint64_t>> classes;
};
Stats stats();

struct Section {
  std::uintptr_t start;
  std::uint64_t length;
};
// The program image's writable loaded sections except the thread-local
// template, lengths rounded up to 4096; empty when the image is not found.
std::vector<Section> image_writable_sections();

// Crash test only: points every free-list head at address 16.
void corrupt_free_lists();

// Trimming of big free blocks gives their pages back. It is installed by its
// own module; until then trim mode is off. Every operation runs with the
// arena lock held and must not allocate.
struct TrimOps {
  bool (*active)();
  // A big block was taken from its own list: make its pages usable again.
  // False when they cannot be (the allocation fails).
  bool (*reuse)(std::uintptr_t block, std::uint64_t class_size);
  // The request's own list is empty: a block of a larger class cut down to
  // the request, or 0.
  std::uintptr_t (*take_larger)(unsigned align_class, unsigned size_class, std::uint64_t class_size);
  // A big block was pushed onto its list: give its pages up.
  void (*release)(std::uintptr_t block, std::uint64_t class_size);
};
void install_trim(const TrimOps* ops);

// For the trimming module: the arena lock and what it guards.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};
std::uintptr_t& free_list_head_locked(unsigned align_class, unsigned size_class);
// Grows the committed prefix in commit steps until it reaches `end`.
bool commit_up_to_locked(std::uintptr_t end);

}  // namespace quorl_engine::arena
