#pragma once
// The hosted snapshot service: code inside the running game saves and
// restores the whole game state on demand (named states, numbered slots, a
// rewind history, a one-shot rewind test and state files), on top of the
// snapshotter. One record, created on first use and kept until exit; every
// operation runs on the simulation thread with the thread's arena routing off.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_engine/src/snapshot/snapshot.hpp"

namespace quorl_engine::snap_host {

using snapshot::StatePtr;
using Blob = std::array<unsigned char, 128>;

inline constexpr std::size_t max_slots = 48;
inline constexpr std::size_t max_history = 512;
inline constexpr std::string_view state_magic = "ZQSTATE1";

struct NamedState {
  std::int32_t id = 0;
  StatePtr state;
};

struct SnapSlot {
  std::int32_t tag = 0;
  StatePtr state;
};

struct RewindEntry {
  StatePtr state;
  Blob blob{};
  std::uint64_t bytes = 0;
  std::int32_t frame = 0;
};

// One frame-data record: 16 bytes of data, a word, a float and a presence
// tag (2: no record).
struct FrameRecord {
  std::array<std::uint8_t, 16> data{};
  std::uint32_t word = 0;
  float value = 0;
  std::uint8_t tag = 2;
};

inline constexpr std::size_t frame_ring = 600;

// The lab's frame-data records. Nothing in the service writes them yet, so
// the queries find none.
struct FrameData {
  std::array<FrameRecord, frame_ring> ring{};
  std::string text;
  std::int32_t marker = -1;
  std::array<std::uint8_t, 12> after_marker{};
  std::int32_t last = 0;
  std::uint64_t count = 0;
};

struct SnapHost {
  std::vector<NamedState> named;
  std::vector<SnapSlot> slots;
  Blob base_blob{};
  std::vector<RewindEntry> history;
  StatePtr base_state;
  std::uint64_t held_bytes = 0;
  double push_ms_total = 0;
  double last_rewind_ms = 0;
  StatePtr rewind_mark;
  std::int32_t base_frame = 0;
  std::uint32_t push_count = 0;
  std::uint32_t last_rewind_pages = 0;
  std::uint8_t armed = 0;
  std::uint8_t ignored_flag = 0;
  FrameData frames;
  std::unique_ptr<snapshot::Snapshotter> snapshotter;
  std::uint8_t rumble_off = 0;
};

// The one record (never freed, never replaced).
SnapHost& host();

// --- opening, named states and slots
std::int32_t open();
void save_named(std::int32_t id);
std::int32_t load_named(std::int32_t id);
std::uint64_t set_slot_count(std::int32_t n);
void save_slot(std::int32_t index, std::int32_t tag);
std::int32_t load_slot(std::int32_t index);
void load_state(const StatePtr& state);
std::uint64_t total_bytes();

// --- rewind test
std::int32_t mark_rewind_test();
struct RewindTestResult {
  double differing_bytes = 0;
  double differing_block_bytes = 0;
  std::uint64_t mark_block_digest = 0;
  std::uint64_t now_block_digest = 0;
};
std::optional<RewindTestResult> rewind_test();

// --- rewind history
std::int32_t history_begin(std::int32_t frame, const void* blob, std::size_t len);
std::int32_t history_push(std::int32_t frame, const void* blob, std::size_t len);
std::optional<Blob> history_rewind(std::int32_t frame);
std::int32_t history_truncate(std::int32_t frame);
void history_rebase(std::int32_t frame);
void history_clear();
std::optional<std::int32_t> history_nearest(std::int32_t frame);
std::uint32_t history_count();
std::int32_t history_base_frame();
std::int32_t history_newest_frame();
double history_held_bytes();
double history_total_bytes();
struct PushTime {
  double average_ms = 0;
  std::uint32_t count = 0;
};
PushTime history_push_time();
double history_last_rewind_ms();
std::uint32_t history_last_rewind_pages();

// --- state files
// Entry operations for the state-file code: the service's snapshotter
// imports page images or loads a state in full, with the process-wide
// routing switch cleared meanwhile.
StatePtr import_into_host(const std::vector<snapshot::PageImages>& images);
void load_into_host(const StatePtr& state);

// The file's bytes for exported pages (ranges in order) and header data.
std::string state_file_bytes(std::string_view header, const std::vector<snapshot::PageImages>& ranges);
std::int32_t save_state_file(std::string_view path, std::string_view header);
// 0; -1 input/output or header; -2 ranges that do not fit; -3 truncation,
// digest or trailing bytes.
std::int32_t load_state_file(std::string_view path);
std::optional<std::string> read_state_header(std::string_view path, std::uint64_t max);
std::int32_t rewrite_state_header(std::string_view path, std::string_view header);

// --- frame data
// The i-th newest record (0: newest), or none.
std::optional<FrameRecord> frame_record(std::uint32_t i);
std::uint32_t frame_record_count();
struct FrameText {
  std::string text;
  std::int32_t marker = -1;
  std::array<std::uint8_t, 12> after_marker{};
  std::int32_t last = 0;
};
FrameText frame_text();
void reset_frame_data();

// --- other fields
void set_rumble_off(bool on);
std::uint8_t rumble_off();

}  // namespace quorl_engine::snap_host
