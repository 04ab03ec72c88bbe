#include "quorl_engine/src/snap_host/snap_host.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/hash_constants.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl_engine::snap_host {
namespace {

namespace routing = quorl::alloc::routing;
using snapshot::page_bytes;
using snapshot::PageImages;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

snapshot::Snapshotter& ensure() {
  SnapHost& h = host();
  if (!h.snapshotter) h.snapshotter = snapshot::capture(host::snapshot_ranges());
  return *h.snapshotter;
}

Blob padded(const void* bytes, std::size_t len) {
  Blob b{};
  if (bytes) std::memcpy(b.data(), bytes, std::min(len, b.size()));
  return b;
}

std::int32_t newest_frame(const SnapHost& h) { return h.history.empty() ? h.base_frame : h.history.back().frame; }

void put_le(std::string& out, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint64_t get_le(std::string_view b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

// Runs `f` with the process-wide routing switch cleared, then sets it back.
// The switch gets the value it had: the state-file operations already run
// with the thread's routing suspended, so re-deriving it from the thread's
// marks would leave routing off for the rest of the run.
template <class F>
auto with_switch_cleared(F&& f) {
  const bool saved = routing::exchange_switch(false);
  struct Restore {
    bool on;
    ~Restore() { routing::set_switch(on); }
  } restore{saved};
  return f();
}

}  // namespace

SnapHost& host() { return routing::process_object<SnapHost>(); }

std::int32_t open() {
  routing::SuspendScope off;
  ensure();
  return 0;
}

void save_named(std::int32_t id) {
  routing::SuspendScope off;
  StatePtr state = ensure().save();
  auto& named = host().named;
  std::erase_if(named, [id](const NamedState& n) { return n.id == id; });
  named.push_back({id, std::move(state)});
}

std::int32_t load_named(std::int32_t id) {
  routing::SuspendScope off;
  SnapHost& h = host();
  if (!h.snapshotter) return -1;
  auto it = std::find_if(h.named.begin(), h.named.end(), [id](const NamedState& n) { return n.id == id; });
  if (it == h.named.end()) return -1;
  load_state(it->state);
  return 0;
}

std::uint64_t set_slot_count(std::int32_t n) {
  routing::SuspendScope off;
  open();
  auto& slots = host().slots;
  const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), max_slots);
  if (slots.size() < want) slots.resize(want);
  return slots.size();
}

void save_slot(std::int32_t index, std::int32_t tag) {
  routing::SuspendScope off;
  SnapHost& h = host();
  if (index < 0 || !h.snapshotter || static_cast<std::size_t>(index) >= h.slots.size()) return;
  h.slots[index] = {tag, h.snapshotter->save()};
}

std::int32_t load_slot(std::int32_t index) {
  routing::SuspendScope off;
  SnapHost& h = host();
  if (index < 0 || !h.snapshotter || static_cast<std::size_t>(index) >= h.slots.size()) return -1;
  if (!h.slots[index].state) return -1;
  load_state(h.slots[index].state);
  return 0;
}

void load_state(const StatePtr& state) {
  routing::SuspendScope off;
  ensure().load_default(state);
}

std::uint64_t total_bytes() {
  routing::SuspendScope off;
  SnapHost& h = host();
  return h.snapshotter ? h.snapshotter->total_bytes() : 0;
}

std::int32_t mark_rewind_test() {
  routing::SuspendScope off;
  SnapHost& h = host();
  if (!h.snapshotter) return -1;
  h.rewind_mark = h.snapshotter->save();
  return 0;
}

std::optional<RewindTestResult> rewind_test() {
  routing::SuspendScope off;
  SnapHost& h = host();
  StatePtr mark = std::move(h.rewind_mark);
  h.rewind_mark = nullptr;
  if (!mark || !h.snapshotter) return std::nullopt;
  StatePtr now = h.snapshotter->save();
  std::array<std::uint64_t, 4> d = h.snapshotter->diff_summary(*mark, *now);
  if (d[1] != 0) {
    for (const std::string& line : h.snapshotter->diff_lines(*mark, *now, 40)) {
      fmt::print(stderr, "rewind test: {}\n", line);
    }
  }
  return RewindTestResult{static_cast<double>(d[0]), static_cast<double>(d[1]), d[2], d[3]};
}

std::int32_t history_begin(std::int32_t frame, const void* blob, std::size_t len) {
  routing::SuspendScope off;
  StatePtr state = ensure().save();
  SnapHost& h = host();
  h.history.clear();
  h.base_state = std::move(state);
  h.base_blob = padded(blob, len);
  h.base_frame = frame;
  h.held_bytes = 0;
  h.armed = 1;
  return 0;
}

std::int32_t history_push(std::int32_t frame, const void* blob, std::size_t len) {
  const Clock::time_point start = Clock::now();
  routing::SuspendScope off;
  SnapHost& h = host();
  if (!h.armed || frame <= newest_frame(h) || h.history.size() >= max_history) return -1;
  const StatePtr& parent = h.history.empty() ? h.base_state : h.history.back().state;
  auto [state, bytes] = ensure().save_from(parent);
  h.history.push_back({std::move(state), padded(blob, len), bytes, frame});
  h.held_bytes += bytes;
  h.push_count += 1;
  h.push_ms_total += ms_since(start);
  return 0;
}

std::optional<Blob> history_rewind(std::int32_t frame) {
  const Clock::time_point start = Clock::now();
  routing::SuspendScope off;
  SnapHost& h = host();
  if (!h.armed) return std::nullopt;
  StatePtr state;
  Blob blob{};
  if (frame == h.base_frame) {
    if (!h.base_state) return std::nullopt;
    state = h.base_state;
    blob = h.base_blob;
  } else {
    auto it =
        std::find_if(h.history.begin(), h.history.end(), [frame](const RewindEntry& e) { return e.frame == frame; });
    if (it == h.history.end()) return std::nullopt;
    state = it->state;
    blob = it->blob;
  }
  snapshot::Snapshotter& s = ensure();
  const std::uint64_t pages_before = s.counters().load_pages_copied;
  load_state(state);
  h.last_rewind_pages = static_cast<std::uint32_t>(s.counters().load_pages_copied - pages_before);
  h.last_rewind_ms = ms_since(start);
  return blob;
}

std::int32_t history_truncate(std::int32_t frame) {
  routing::SuspendScope off;
  SnapHost& h = host();
  if (!h.armed || frame <= h.base_frame) return -1;
  while (!h.history.empty() && h.history.back().frame >= frame) {
    h.held_bytes -= h.history.back().bytes;
    h.history.pop_back();
  }
  return 0;
}

void history_rebase(std::int32_t frame) {
  routing::SuspendScope off;
  SnapHost& h = host();
  if (!h.armed) return;
  std::size_t n = 0;
  while (n < h.history.size() && h.history[n].frame <= frame) {
    RewindEntry& e = h.history[n];
    h.base_state = std::move(e.state);
    h.base_blob = e.blob;
    h.base_frame = e.frame;
    h.held_bytes -= e.bytes;
    ++n;
  }
  h.history.erase(h.history.begin(), h.history.begin() + static_cast<std::ptrdiff_t>(n));
}

void history_clear() {
  routing::SuspendScope off;
  SnapHost& h = host();
  h.history.clear();
  h.base_state = nullptr;
  h.armed = 0;
  h.held_bytes = 0;
}

std::optional<std::int32_t> history_nearest(std::int32_t frame) {
  const SnapHost& h = host();
  if (!h.armed || frame < h.base_frame) return std::nullopt;
  for (auto it = h.history.rbegin(); it != h.history.rend(); ++it) {
    if (it->frame <= frame) return it->frame;
  }
  return h.base_frame;
}

std::uint32_t history_count() {
  const SnapHost& h = host();
  return h.armed ? static_cast<std::uint32_t>(h.history.size() + 1) : 0;
}
std::int32_t history_base_frame() { return host().armed ? host().base_frame : 0; }
std::int32_t history_newest_frame() { return host().armed ? newest_frame(host()) : 0; }
double history_held_bytes() { return host().armed ? static_cast<double>(host().held_bytes) : 0; }

double history_total_bytes() {
  const SnapHost& h = host();
  if (!h.armed) return 0;
  std::uint64_t base_pages = 0;
  if (h.base_state) {
    for (const snapshot::RangeCopy& r : h.base_state->ranges) base_pages += r.pages.size();
  }
  return static_cast<double>(base_pages * page_bytes + h.held_bytes);
}

PushTime history_push_time() {
  const SnapHost& h = host();
  if (h.push_count == 0) return {};
  return {h.push_ms_total / h.push_count, h.push_count};
}
double history_last_rewind_ms() { return host().last_rewind_ms; }
std::uint32_t history_last_rewind_pages() { return host().last_rewind_pages; }

StatePtr import_into_host(const std::vector<PageImages>& images) {
  return with_switch_cleared([&] { return ensure().import_pages(images); });
}

void load_into_host(const StatePtr& state) {
  with_switch_cleared([&] { ensure().load(state, false); });
}

std::string state_file_bytes(std::string_view header, const std::vector<PageImages>& ranges) {
  std::size_t size = 12 + header.size() + 4 + 20 * ranges.size() + 8;
  for (const PageImages& r : ranges) size += r.pages.size() * (4 + page_bytes);
  std::string out;
  out.reserve(size);
  out += state_magic;
  put_le(out, header.size(), 4);
  out += header;
  const std::size_t digest_from = out.size();
  put_le(out, ranges.size(), 4);
  for (const PageImages& r : ranges) {
    put_le(out, r.start, 8);
    put_le(out, r.length, 8);
    put_le(out, r.pages.size(), 4);
  }
  for (const PageImages& r : ranges) {
    for (const auto& [index, bytes] : r.pages) {
      put_le(out, index, 4);
      out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
  const std::uint64_t digest = quorl::fnv::fold64(
      quorl::fnv::offset64, reinterpret_cast<const unsigned char*>(out.data()) + digest_from, out.size() - digest_from);
  put_le(out, digest, 8);
  return out;
}

std::int32_t save_state_file(std::string_view path, std::string_view header) {
  routing::SuspendScope off;
  snapshot::Snapshotter& s = ensure();
  StatePtr state = s.save();
  std::string bytes = state_file_bytes(header, s.export_pages(*state, 0, state->ranges.size()));
  // write_replacing removes its temporary file when the write or the move fails.
  return quorl::fileio::write_replacing(std::string(path), bytes, ".tmp") ? 0 : -1;
}

std::int32_t load_state_file(std::string_view path) {
  routing::SuspendScope off;
  quorl::Result<std::string> read = quorl::fileio::read_file(std::string(path));
  if (!read) return -1;
  const std::string_view f = *read;
  if (f.size() < 12 || f.substr(0, 8) != state_magic) return -1;
  const std::uint64_t header_len = get_le(f, 8, 4);
  if (12 + header_len > f.size() || f.size() - (12 + header_len) < 4) return -1;
  const std::size_t digest_from = 12 + header_len;
  const std::uint64_t count = get_le(f, digest_from, 4);
  std::size_t at = digest_from + 4;
  if ((f.size() - at) / 20 < count) return -3;
  struct Record {
    std::uint64_t start, length;
    std::uint32_t pages;
  };
  std::vector<Record> records;
  for (std::uint64_t i = 0; i < count; ++i, at += 20) {
    records.push_back({get_le(f, at, 8), get_le(f, at + 8, 8), static_cast<std::uint32_t>(get_le(f, at + 16, 4))});
  }

  snapshot::Snapshotter& s = ensure();
  std::vector<snapshot::MemRange> live = s.memory_ranges();
  const std::size_t arena_at = s.arena_range();
  live[arena_at].start = arena::base();
  live[arena_at].length = snapshot::arena_length();
  if (records.size() != live.size()) return -2;
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (records[r].start != live[r].start) return -2;
    if (r != arena_at && records[r].length != live[r].length) return -2;
  }

  std::vector<PageImages> images(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    images[r].start = records[r].start;
    images[r].length = records[r].length;
    for (std::uint32_t p = 0; p < records[r].pages; ++p) {
      if (f.size() - at < 4 + page_bytes) return -3;
      const auto* bytes = reinterpret_cast<const unsigned char*>(f.data() + at + 4);
      images[r].pages.emplace_back(static_cast<std::uint32_t>(get_le(f, at, 4)),
                                   std::vector<unsigned char>(bytes, bytes + page_bytes));
      at += 4 + page_bytes;
    }
  }
  if (f.size() - at != 8) return -3;
  const std::uint64_t digest = quorl::fnv::fold64(
      quorl::fnv::offset64, reinterpret_cast<const unsigned char*>(f.data()) + digest_from, at - digest_from);
  if (get_le(f, at, 8) != digest) return -3;

  StatePtr state = import_into_host(images);
  if (!state) return -2;
  load_into_host(state);
  return 0;
}

std::optional<std::string> read_state_header(std::string_view path, std::uint64_t max) {
  routing::SuspendScope off;
  auto file = quorl_os::file::ReadOnlyFile::open(std::string(path).c_str());
  if (!file.is_open()) return std::nullopt;
  std::string head(12, '\0');
  auto r = file.read_at(0, {reinterpret_cast<std::uint8_t*>(head.data()), head.size()});
  if (r.error || r.bytes != 12 || std::string_view(head).substr(0, 8) != state_magic) return std::nullopt;
  const std::uint64_t len = get_le(head, 8, 4);
  if (len > max) return std::nullopt;
  std::string data(len, '\0');
  r = file.read_at(12, {reinterpret_cast<std::uint8_t*>(data.data()), data.size()});
  if (r.error || r.bytes != len) return std::nullopt;
  return data;
}

std::int32_t rewrite_state_header(std::string_view path, std::string_view header) {
  routing::SuspendScope off;
  const std::string p(path);
  std::optional<std::string> old = read_state_header(p, header.size());
  if (!old || old->size() != header.size()) return -1;
  int fd = quorl_os::file::open_for_update(p.c_str());
  if (fd < 0) return -1;
  int e = quorl_os::file::write_all_at(fd, 12, header);
  int c = quorl_os::file::close_file(fd);
  return e == 0 && c == 0 ? 0 : -1;
}

std::optional<FrameRecord> frame_record(std::uint32_t i) {
  const FrameData& f = host().frames;
  if (i >= f.count || i >= frame_ring) return std::nullopt;
  const FrameRecord& r = f.ring[(f.count - i - 1) % frame_ring];
  if (r.tag == 2) return std::nullopt;
  return r;
}

std::uint32_t frame_record_count() { return static_cast<std::uint32_t>(host().frames.count); }

FrameText frame_text() {
  const FrameData& f = host().frames;
  return {f.text, f.marker, f.after_marker, f.last};
}

void reset_frame_data() {
  routing::SuspendScope off;
  FrameData& f = host().frames;
  f.text.clear();
  f.marker = -1;
  f.after_marker.fill(0);
  f.count = 0;
}

void set_rumble_off(bool on) {
  SnapHost& h = host();
  if (h.snapshotter) h.rumble_off = on ? 1 : 0;
}
std::uint8_t rumble_off() { return host().rumble_off; }

}  // namespace quorl_engine::snap_host
