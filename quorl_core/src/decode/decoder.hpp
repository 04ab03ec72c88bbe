#pragma once
// The data decoder: turns a big-endian byte image (an archive's data block,
// or a copy of console memory) plus the set of relocated word offsets into
// native records. Every native block is owned by the registry; each
// (address, product) is decoded once and shared by every pointer reaching
// it. Getters only allocate and queue, fills run later from an explicit
// stack, so chains and cycles in the data never deepen the call stack.
// Bad data never stops decoding: it reads as zero or null and leaves an
// issue text.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorl_core/src/hash_constants.hpp"

namespace quorl::tcdecode {

// Names one decoded product (a record type, a list of it, an array of it,
// text...). Formed from a tag text, so every module asking for the same
// product meets in the same cache entry.
struct TypeIdentity {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  friend bool operator==(const TypeIdentity&, const TypeIdentity&) = default;
};

constexpr std::uint64_t fnv1a(std::string_view a, std::string_view b, std::uint64_t seed) {
  std::uint64_t h = fnv::fold64(seed, a);
  h = (h ^ 0xff) * fnv::prime64;  // keeps ("ab","c") apart from ("a","bc")
  return fnv::fold64(h, b);
}
// `kind` says how the product is decoded ("record", "list", "array", ...),
// `name` the type it is made of.
constexpr TypeIdentity identity_of(std::string_view kind, std::string_view name) {
  return {fnv1a(kind, name, fnv::offset64), fnv1a(kind, name, 0x84222325cbf29ce4ull)};
}

class Decoder;
using FillFn = void (*)(Decoder&, std::uint32_t address, void* dest);
using DropFn = void (*)(void* ptr, std::uint64_t count);

// One registry entry: how to release a block and what it holds.
struct DecodedObject {
  DropFn drop = nullptr;
  std::string_view type_name;  // static text
  void* ptr = nullptr;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

struct PoisonedBlock {
  void* ptr;
  std::uint64_t bytes;
  std::string_view type_name;
};

struct TypeTotal {
  std::string_view type_name;
  std::uint64_t entries;
  std::uint64_t bytes;
};

// Owns every block a decoder made; destroying it releases them all in
// creation order.
class Registry {
 public:
  Registry() = default;
  Registry(Registry&& o) noexcept : objects_(std::exchange(o.objects_, {})) {}
  Registry& operator=(Registry&& o) noexcept;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry() { drop_all(); }

  void append(const DecodedObject& o) { objects_.push_back(o); }
  const std::vector<DecodedObject>& objects() const { return objects_; }
  std::size_t size() const { return objects_.size(); }

  // Releases every block, in creation order; the registry stays usable.
  void drop_all();
  // Fills every block with `byte`, then releases them all.
  std::vector<PoisonedBlock> release_poisoned(std::uint8_t byte);
  // The type of the block that starts at `ptr`; empty when none does.
  std::string_view name_of(const void* ptr) const;
  // Entries and bytes per type text, largest total first.
  std::vector<TypeTotal> type_summary() const;

 private:
  std::vector<DecodedObject> objects_;
};

// Native storage through the global allocator; drop routines are shared by
// every product of one native size and alignment.
void* alloc_zeroed(std::size_t bytes, std::size_t align);
void dealloc(void* p, std::size_t bytes, std::size_t align);
template <std::size_t Size, std::size_t Align>
void drop_one(void* p, std::uint64_t) {
  dealloc(p, Size, Align);
}
template <std::size_t Size, std::size_t Align>
void drop_many(void* p, std::uint64_t count) {
  if (count != 0) dealloc(p, Size * count, Align);
}

// A product decoded by a fill routine at an address (records, cells).
struct Product {
  std::string_view type_name;
  TypeIdentity id;
  std::size_t size;
  std::size_t align;
  FillFn fill;
  DropFn drop;
};

// Counts of what a decoder made, for the load profile.
struct DecodeStats {
  std::uint64_t objects = 0;        // registry entries
  std::uint64_t object_bytes = 0;   // their bytes
  std::uint64_t shared_tables = 0;  // shared mirrors
  std::uint64_t shared_slots = 0;   // their elements
  std::uint64_t cached = 0;         // record cache plus array cache entries
};

// One native copy of the whole image for one element type and alignment
// class, decoded element by element on demand.
struct Mirror {
  void* values = nullptr;
  std::vector<std::uint8_t> decoded;  // 1 once element i is decoded
  std::uint64_t length = 0;
};

struct PtrRead {
  bool valid = false;
  std::uint32_t word = 0;
};

struct Finished;

inline constexpr std::size_t max_issues = 256;

// Process-wide hook that sees every kept issue text (diagnostics only).
using IssueHook = void (*)(const char* text, std::size_t len);
void set_issue_hook(IssueHook hook);

class Decoder {
 public:
  // `image` must outlive the decoder and, with an in-place base, the records.
  Decoder(std::span<const std::uint8_t> image, std::span<const std::uint32_t> relocated);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  // Without finish: queued fills are discarded and every block is released.
  ~Decoder();

  std::span<const std::uint8_t> image() const { return image_; }
  std::uint64_t len() const { return image_.size(); }
  bool is_relocated(std::uint32_t offset) const {
    std::size_t w = offset / 64;
    return w < reloc_bits_.size() && (reloc_bits_[w] >> (offset % 64) & 1);
  }

  std::uint8_t read_u8(std::uint32_t offset);
  std::uint16_t read_u16(std::uint32_t offset);
  std::uint32_t read_u32(std::uint32_t offset);
  std::uint64_t read_u64(std::uint32_t offset);
  float read_f32(std::uint32_t offset);
  PtrRead read_ptr(std::uint32_t offset);

  // Keeps "<text> (in <short type> @ <address>)" while fewer than 256 are
  // kept, otherwise only counts it.
  void push_issue(std::string_view text);
  bool issues_full() const { return issues_.size() >= max_issues; }
  const std::vector<std::string>& issues() const { return issues_; }
  std::uint64_t dropped_issues() const { return dropped_; }
  // Counts issues that were skipped because their outcome is known.
  void add_dropped(std::uint64_t n) { dropped_ += n; }

  // The record being filled, named by every issue raised meanwhile.
  void set_current(std::string_view type_name, std::uint32_t address) {
    cur_type_ = type_name;
    cur_offset_ = address;
  }
  std::string_view current_type() const { return cur_type_; }
  std::uint32_t current_offset() const { return cur_offset_; }

  // Console address 0 of the image as a native pointer: byte data then
  // points into the caller's copy instead of being copied.
  void set_in_place_base(std::uint8_t* base) { base_ = base; }
  std::uint8_t* in_place_base() const { return base_; }

  void set_object_starts(std::vector<std::uint32_t> starts);
  void set_root_starts(std::vector<std::uint32_t> starts);
  // The object starts, sorted and distinct.
  std::span<const std::uint32_t> object_starts() const { return object_starts_; }
  // Bytes to the next object start after `offset` (1 when none).
  std::uint32_t object_extent(std::uint32_t offset) const;
  // Bytes to the next root or the image end, at least 1.
  std::uint32_t root_extent(std::uint32_t offset) const;

  // Native bytes of array elements that start past the image end come out
  // of one allowance per decoder, so that a count in the data cannot make a
  // decode take memory out of all proportion to its image.
  static constexpr std::uint64_t tail_allowance = std::uint64_t(16) << 20;
  // Takes the bytes of the elements of a run of `count` from `address`
  // (`stride` console bytes apart, `native_size` native bytes each) that
  // start past the image end; when too few are left, takes nothing, logs
  // the refusal and says false.
  bool admit_array(std::string_view type_name, std::uint32_t address, std::uint64_t count, std::uint32_t stride,
                   std::size_t native_size);

  // The getter protocol: the one block of `p` at `address`, created zeroed,
  // registered, cached and queued for its fill on first use.
  void* cached(const Product& p, std::uint32_t address);

  // Record cache (address, identity) for products complete on creation.
  void* find(std::uint32_t address, const TypeIdentity& id) const;
  void remember(std::uint32_t address, const TypeIdentity& id, void* ptr);
  // Array cache (address, identity, count).
  void* find_array(std::uint32_t address, const TypeIdentity& id, std::uint64_t count) const;
  void remember_array(std::uint32_t address, const TypeIdentity& id, std::uint64_t count, void* ptr);
  // Terminated-list spans: (class, terminator, identity) -> (start, end).
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans(std::uint32_t cls, std::uint32_t terminator,
                                                              const TypeIdentity& id);

  void register_block(DropFn drop, std::string_view type_name, void* ptr, std::uint64_t count, std::uint64_t bytes) {
    registry_.append({drop, type_name, ptr, count, bytes});
  }
  // The mirror of (class, identity), or null.
  Mirror* find_mirror(std::uint32_t cls, const TypeIdentity& id);
  Mirror& add_mirror(std::uint32_t cls, const TypeIdentity& id, Mirror m);

  const Registry& registry() const { return registry_; }
  std::size_t pending() const { return pending_.size(); }
  DecodeStats stats() const;
  // Sizes of every table a decode can grow; equal footprints before and
  // after an element mean it touched nothing but its own storage.
  std::array<std::size_t, 6> footprint() const {
    return {pending_.size(),     registry_.size(), object_cache_.size(),
            array_cache_.size(), mirrors_.size(),  spans_.size()};
  }

  // Runs queued fills, last queued first, until none is left.
  void run_pending();
  // Runs the fills and hands over the blocks and the issue texts.
  friend Finished finish(Decoder&& d);

 private:
  struct Key {
    std::uint32_t address;
    TypeIdentity id;
    std::uint64_t count;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct SpanKey {
    std::uint32_t cls;
    std::uint32_t terminator;
    TypeIdentity id;
    friend bool operator==(const SpanKey&, const SpanKey&) = default;
  };
  struct SpanKeyHash {
    std::size_t operator()(const SpanKey& k) const;
  };
  struct PendingFill {
    FillFn fill;
    void* dest;
    std::uint32_t offset;
  };
  void read_issue(unsigned width, std::uint32_t offset);

  std::span<const std::uint8_t> image_;
  std::vector<std::uint64_t> reloc_bits_;
  std::vector<std::uint32_t> object_starts_;
  std::vector<std::uint32_t> root_starts_;
  std::vector<PendingFill> pending_;
  Registry registry_;
  std::unordered_map<Key, void*, KeyHash> object_cache_;
  std::unordered_map<Key, void*, KeyHash> array_cache_;
  std::unordered_map<SpanKey, std::vector<std::pair<std::uint32_t, std::uint32_t>>, SpanKeyHash> spans_;
  std::unordered_map<SpanKey, Mirror, SpanKeyHash> mirrors_;  // terminator unused (0)
  std::vector<std::string> issues_;
  std::uint64_t dropped_ = 0;
  std::string_view cur_type_ = "(root)";
  std::uint32_t cur_offset_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint64_t tail_left_ = tail_allowance;
};

struct Finished {
  Registry registry;
  std::vector<std::string> issues;
};
Finished finish(Decoder&& d);

inline DecodeStats decode_stats(const Decoder& d) { return d.stats(); }

// --- Process-wide switches and the timing trace --------------------------

// Times array decodes of 64 elements or more while on; off at start.
void set_decode_timing(bool on);
bool decode_timing();
// Lets long runs past the image end be filled by copying; on at start.
void set_zero_tail(bool on);
bool zero_tail();
// The zero-tail setting that a QUORL_DECODE_ZERO_TAIL value asks for (null:
// unset); only exactly "off" turns it off.
bool read_decode_zero_tail(const char* value);

using Clock = std::chrono::steady_clock;
struct TimingRow {
  std::string_view type_name;
  std::string_view label;  // "array" or "shared"
  std::uint64_t count = 0;
  std::uint64_t nanos = 0;
};
// Adds to this thread's row of (type, label); at most 32 rows, further
// pairs are dropped.
void trace_timing(std::string_view type_name, std::string_view label, std::uint64_t count, Clock::time_point start);
// This thread's rows, leaving its table empty.
std::vector<TimingRow> take_timing_table();

// Each word as exactly 8 upper-case hex digits (12 -> "0000000C").
std::vector<std::string> hex_words(std::span<const std::uint32_t> words);

// --- Field rules ---------------------------------------------------------

// The one NUL-terminated copy of the text at `target` (registry type "u8").
std::uint8_t* text_at(Decoder& d, std::uint32_t target);
// In-place base + target, else the text copy.
std::uint8_t* byte_pointer_at(Decoder& d, std::uint32_t target);
// In-place base + target, else null with an issue.
void* void_pointer_at(Decoder& d, std::uint32_t target);
// Byte-pointer rule at a pointer field.
std::uint8_t* byte_ref_at(Decoder& d, std::uint32_t field);
// Untyped-pointer rule at a pointer field.
void* void_ref_at(Decoder& d, std::uint32_t field);
// A named function-pointer word: never followed, always null.
void* function_word_at(Decoder& d, std::uint32_t field);
// Text cell: the field points at a word holding a text pointer; one cell
// per target, filled later.
std::uint8_t** cached_text_cell(Decoder& d, std::uint32_t field);

}  // namespace quorl::tcdecode
