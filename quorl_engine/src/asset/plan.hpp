#pragma once
// Plans: a recording of one decode of one archive (every allocation in
// order, the blocks' final contents, the pointers between them, the writes
// into the archive buffer) that a replay turns back into the same blocks in
// the game's memory without running the decoder. Recording runs the decoder
// on a private copy in a reclaim-heap slot; replay allocates and frees in
// the decode's order, so freed blocks hold what the decode left in them.
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quorl_engine::asset {

enum class RecordOutcome { NoSlot = 0, NotRouted = 1, Unsafe = 2 };

// What a decode hands back: its result (a block it allocated) and which
// decode contexts it read.
struct DecodeUse {
  void* root = nullptr;
  bool fighter_read = false;
  std::int32_t fighter_value = 0;
  bool stage_read = false;
  // The custom decoders' side lists were all empty at the end.
  bool side_lists_empty = true;
};
using Decode = std::function<DecodeUse(std::uint8_t* copy, std::uint32_t length)>;

struct PlanBlock {
  std::uintptr_t address;
  std::uint64_t size;
  std::uint64_t alignment;
};
struct Fixup {
  std::uint32_t kind;  // 0 block, 1 archive, 2 dead, 3 pointer slot
  std::uint64_t value;
  std::uint32_t block;
  std::uint32_t offset;
};
struct OutsideWrite {
  std::uint64_t value;
  std::uint32_t place;  // offset (low 28 bits), width (high 4 bits)
  std::int32_t kind;    // 0 block pointer, 1 archive pointer, -1 value
  std::uint32_t target;
  std::uint32_t extra;
};
struct SparseRange {
  std::uint32_t block;
  std::uint32_t offset;
  std::uint32_t length;
};

inline constexpr std::uint64_t big_block = 65536;

struct Plan {
  std::vector<PlanBlock> blocks;
  std::vector<Fixup> fixups;
  std::vector<std::uint32_t> fixup_start;  // blocks + 1
  std::vector<std::uint64_t> events;
  std::vector<std::uint8_t> realloc_target;
  std::vector<std::uint8_t> live;
  std::vector<OutsideWrite> outside_writes;
  std::vector<SparseRange> sparse;
  std::uint32_t fighter_read = 0;
  std::int32_t fighter_value = 0;
  std::uint8_t stage_read = 0;
  std::int32_t stage_context = 0;
  std::uint64_t region = 0;
  std::uintptr_t archive_copy = 0;
  std::uint64_t archive_size = 0;
  std::uint64_t dead_references = 0;
  std::uint64_t held_bytes = 0;
  std::uint64_t live_bytes = 0;
  double total_ms = 0, decode_ms = 0, scan_ms = 0, build_ms = 0;
  std::int32_t fighter_context = 0;
  std::uint32_t root = 0;
  // Where the result lies in the root block (behind the allocator's size
  // header for objects made with new).
  std::uint64_t root_offset = 0;

  Plan() = default;
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  // Gives the recording slot back.
  ~Plan();
};

using Recorded = std::variant<std::shared_ptr<const Plan>, RecordOutcome>;

// Records a plan of `decode` over a copy of the `length` bytes (the caller
// checked that they are an archive). Runs outside the game arena.
Recorded record(const std::uint8_t* bytes, std::uint32_t length, std::int32_t fighter, std::int32_t stage,
                const Decode& decode);

// Replays the plan against the game's copy of the same bytes; the game's
// allocations go where the calling thread's allocations go. Answers the
// live address of the root block.
void* replay(const Plan& plan, std::uint8_t* data);

// Writes block i's recorded bytes and fixups at its live address.
void apply_block(const Plan& plan, std::size_t i, const std::vector<std::uint8_t*>& live, std::uint8_t* data);
// The same, limited to what survives the arena's free of the block.
void apply_block_before_free(const Plan& plan, std::size_t i, const std::vector<std::uint8_t*>& live,
                             std::uint8_t* data);

}  // namespace quorl_engine::asset
