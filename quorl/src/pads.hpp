#pragma once
// Controller input scripts written as tables in a small script syntax: the
// table reader, the sequence and action row converters, the button letters,
// and the per-frame pad entries the scenario runner builds from them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"

namespace quorl::pads {

using Row = std::vector<std::string>;

struct SeqRecord {
  std::int64_t duration = 0;
  std::uint32_t buttons = 0;
  std::int8_t stick_x = 0;
  std::int8_t stick_y = 0;
  bool operator==(const SeqRecord&) const = default;
};

struct ActionRecord {
  std::int64_t min_frames = 0;
  std::uint32_t buttons = 0;
  std::int8_t stick_x = 0;
  std::int8_t stick_y = 0;
  std::int64_t max_frames = 0;
  bool operator==(const ActionRecord&) const = default;
};

// The rows of the table whose marker starts at `start` (never fails).
std::vector<Row> read_pad_table(std::string_view text, std::size_t start);

Result<SeqRecord> pad_seq_row(const Row& row, std::string_view table);
Result<ActionRecord> pad_action_row(const Row& row, std::string_view table);
std::optional<std::uint32_t> pad_button_mask(std::string_view field);

// A whole table converted, or the first bad row's error.
Result<std::vector<SeqRecord>> pad_seq_table(const std::vector<Row>& rows);
Result<std::vector<ActionRecord>> pad_action_table(const std::vector<Row>& rows);

// One frame of one port's generated input.
struct PadEntry {
  std::uint16_t buttons = 0;
  std::int8_t stick_x = 0;
  std::int8_t stick_y = 0;
  bool operator==(const PadEntry&) const = default;
};

// Entries 0 .. frames - 1 of a sequence table cycled by duration (entry
// k - 1 is the row at position k mod total); an error when the durations
// do not sum to a positive total.
Result<std::vector<PadEntry>> seq_entries(const std::vector<SeqRecord>& rows, std::uint64_t frames);
// One player's entries from an action table: rows picked and held by the
// player's seeded generator; an error for an empty table or a row whose
// maximum is below its minimum.
Result<std::vector<PadEntry>> action_entries(const std::vector<ActionRecord>& rows, std::int64_t seed,
                                             std::uint64_t frames);

// The generator step: s × 48271 mod 2147483647.
std::int64_t next_seed(std::int64_t s);

// A one-player coverage pad script's (frames, seed), or none when the file
// cannot be read or is not of that shape.
struct OnePlayerPad {
  std::int64_t frames = 0;
  std::int64_t seed = 0;
  bool operator==(const OnePlayerPad&) const = default;
};
std::optional<OnePlayerPad> read_coverage_1p_pad(const std::string& path);
std::optional<OnePlayerPad> parse_coverage_1p_pad(std::string_view text);

// The port tables a versus pad script gives (port 2 empty for a sequence).
struct PortTables {
  std::vector<PadEntry> port1, port2;
};
// Builds them from a script's text; `path` names it in errors.
Result<PortTables> versus_pad_tables(std::string_view text, std::string_view path);

}  // namespace quorl::pads
