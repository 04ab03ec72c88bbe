#include "quorl/src/pads.hpp"

#include <fmt/format.h>

#include <limits>

#include "quorl_core/src/debug_fmt.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/text.hpp"

namespace quorl::pads {
namespace {

constexpr std::int64_t modulus = 2147483647;

// Signed 64-bit decimal: an optional sign, then digits only.
std::optional<std::int64_t> parse_i64(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

Result<std::int64_t> number(const std::string& field, std::string_view table) {
  if (auto v = parse_i64(field)) return *v;
  return err(fmt::format("{}: bad number {}", table, quoted(field)));
}

Result<std::int8_t> stick(const std::string& field, std::string_view table) {
  auto v = number(field, table);
  if (!v) return err(v.error());
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(*v) & 0xff));
}

Result<std::uint32_t> buttons(const std::string& field) {
  if (auto m = pad_button_mask(field)) return *m;
  return err("button");
}

PadEntry entry(std::uint32_t buttons, std::int8_t x, std::int8_t y) {
  return {static_cast<std::uint16_t>(buttons), x, y};
}

// The first line that begins with `prefix`.
std::optional<std::string_view> line_with(std::string_view text, std::string_view prefix) {
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with(prefix)) return line;
    at = end + 1;
  }
  return std::nullopt;
}

// The numbers right after each "new_player(" of the line.
std::vector<std::int64_t> seeds_of(std::string_view line) {
  constexpr std::string_view call = "new_player(";
  std::vector<std::int64_t> seeds;
  for (std::size_t at = line.find(call); at != std::string_view::npos; at = line.find(call, at + 1)) {
    std::string_view rest = line.substr(at + call.size());
    std::size_t n = !rest.empty() && (rest[0] == '-' || rest[0] == '+') ? 1 : 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (auto s = parse_i64(rest.substr(0, n))) seeds.push_back(*s);
  }
  return seeds;
}

}  // namespace

std::vector<Row> read_pad_table(std::string_view text, std::size_t start) {
  std::string clean;
  std::string_view rest = start <= text.size() ? text.substr(start) : std::string_view();
  bool first = true;
  while (true) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (std::size_t c = line.find("--"); c != std::string_view::npos) line = line.substr(0, c);
    if (!first) clean += '\n';
    clean += line;
    first = false;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::vector<Row> rows;
  std::size_t open = clean.find('{');
  if (open == std::string::npos) return rows;
  int depth = 0;
  std::string buffer;
  for (std::size_t i = open; i < clean.size(); ++i) {
    const char ch = clean[i];
    if (ch == '{') {
      if (depth == 1) {
        depth = 2;
        buffer.clear();
      } else {
        ++depth;
      }
    } else if (ch == '}') {
      if (depth == 2) {
        Row row;
        std::size_t from = 0;
        while (true) {
          std::size_t comma = buffer.find(',', from);
          row.emplace_back(text::trim(std::string_view(buffer).substr(from, comma - from)));
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
        rows.push_back(std::move(row));
        depth = 1;
      } else if (depth == 1) {
        break;
      } else {
        --depth;
      }
    } else if (depth == 2) {
      buffer += ch;
    }
  }
  return rows;
}

std::optional<std::uint32_t> pad_button_mask(std::string_view field) {
  field = text::trim(field);
  while (!field.empty() && field.front() == '\'') field.remove_prefix(1);
  while (!field.empty() && field.back() == '\'') field.remove_suffix(1);
  if (field.size() != 1) return std::nullopt;
  switch (field[0]) {
    case '0': return 0u;
    case 'A': return 0x100u;
    case 'B': return 0x200u;
    case 'X': return 0x400u;
    case 'Y': return 0x800u;
    case 'Z': return 0x10u;
    case 'R': return 0x20u;
    case 'L': return 0x40u;
    default: return std::nullopt;
  }
}

Result<SeqRecord> pad_seq_row(const Row& row, std::string_view table) {
  if (row.size() < 4) return err(fmt::format("{}: a row needs 4 fields, has {}", table, row.size()));
  auto d = number(row[0], table);
  if (!d) return err(d.error());
  auto b = buttons(row[1]);
  if (!b) return err(b.error());
  auto x = stick(row[2], table);
  if (!x) return err(x.error());
  auto y = stick(row[3], table);
  if (!y) return err(y.error());
  return SeqRecord{*d, *b, *x, *y};
}

Result<ActionRecord> pad_action_row(const Row& row, std::string_view table) {
  if (row.size() < 5) return err(fmt::format("{}: a row needs 5 fields, has {}", table, row.size()));
  auto b = buttons(row[0]);
  if (!b) return err(b.error());
  auto x = stick(row[1], table);
  if (!x) return err(x.error());
  auto y = stick(row[2], table);
  if (!y) return err(y.error());
  auto lo = number(row[3], table);
  if (!lo) return err(lo.error());
  auto hi = number(row[4], table);
  if (!hi) return err(hi.error());
  return ActionRecord{*lo, *b, *x, *y, *hi};
}

Result<std::vector<SeqRecord>> pad_seq_table(const std::vector<Row>& rows) {
  std::vector<SeqRecord> out;
  for (const Row& row : rows) {
    auto r = pad_seq_row(row, "seq");
    if (!r) return err(r.error());
    out.push_back(*r);
  }
  return out;
}

Result<std::vector<ActionRecord>> pad_action_table(const std::vector<Row>& rows) {
  std::vector<ActionRecord> out;
  for (const Row& row : rows) {
    auto r = pad_action_row(row, "ACTIONS");
    if (!r) return err(r.error());
    out.push_back(*r);
  }
  return out;
}

std::int64_t next_seed(std::int64_t s) {
  __int128 v = static_cast<__int128>(s) * 48271 % modulus;
  return static_cast<std::int64_t>(v);
}

Result<std::vector<PadEntry>> seq_entries(const std::vector<SeqRecord>& rows, std::uint64_t frames) {
  std::int64_t total = 0;
  for (const SeqRecord& r : rows) {
    if (r.duration < 0 || __builtin_add_overflow(total, r.duration, &total)) {
      return err("seq: durations must not be negative");
    }
  }
  if (total <= 0) return err("seq: the durations sum to 0");
  std::vector<PadEntry> out;
  out.reserve(frames);
  for (std::uint64_t k = 1; k <= frames; ++k) {
    std::int64_t p = static_cast<std::int64_t>(k % static_cast<std::uint64_t>(total));
    for (const SeqRecord& r : rows) {
      if (p < r.duration) {
        out.push_back(entry(r.buttons, r.stick_x, r.stick_y));
        break;
      }
      p -= r.duration;
    }
  }
  return out;
}

Result<std::vector<PadEntry>> action_entries(const std::vector<ActionRecord>& rows, std::int64_t seed,
                                             std::uint64_t frames) {
  if (rows.empty()) return err("ACTIONS: no rows");
  for (const ActionRecord& r : rows) {
    if (r.max_frames < r.min_frames) return err("ACTIONS: a row's maximum is below its minimum");
  }
  std::vector<PadEntry> out;
  out.reserve(frames);
  std::int64_t s = seed;
  std::int64_t hold = 0;
  PadEntry current;
  for (std::uint64_t f = 0; f < frames; ++f) {
    if (hold < 1) {
      s = next_seed(s);
      const ActionRecord& r = rows[static_cast<std::size_t>((s / 64) % static_cast<std::int64_t>(rows.size()))];
      s = next_seed(s);
      hold = r.min_frames + (s / 64) % (r.max_frames - r.min_frames + 1);
      current = entry(r.buttons, r.stick_x, r.stick_y);
    }
    out.push_back(current);
    hold -= 1;
  }
  return out;
}

std::optional<OnePlayerPad> parse_coverage_1p_pad(std::string_view text) {
  if (text.find("coverage absolute-frame rand pad") == std::string_view::npos) return std::nullopt;
  std::size_t f = text.find("local FRAMES =");
  if (f == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(f + 14);
  auto frames = parse_i64(text::trim(rest.substr(0, rest.find('\n'))));
  std::size_t p = text.find("local p1 = new_player(");
  if (p == std::string_view::npos) return std::nullopt;
  rest = text.substr(p + 22);
  std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  auto seed = parse_i64(text::trim(rest.substr(0, close)));
  if (!frames || !seed) return std::nullopt;
  return OnePlayerPad{*frames, *seed};
}

std::optional<OnePlayerPad> read_coverage_1p_pad(const std::string& path) {
  auto text = fileio::read_file(path);
  if (!text) return std::nullopt;
  return parse_coverage_1p_pad(*text);
}

Result<PortTables> versus_pad_tables(std::string_view text, std::string_view path) {
  constexpr std::string_view frames_prefix = "local FRAMES = ";
  std::optional<std::string_view> frames_line = line_with(text, frames_prefix);
  std::optional<std::uint64_t> frames =
      frames_line ? text::parse_u64(text::trim(frames_line->substr(frames_prefix.size()))) : std::nullopt;
  if (!frames) return err(fmt::format("{}: no FRAMES", path));
  PortTables out;
  if (std::size_t at = text.find("local seq = {"); at != std::string_view::npos) {
    auto rows = pad_seq_table(read_pad_table(text, at));
    if (!rows) return err(rows.error());
    auto port1 = seq_entries(*rows, *frames);
    if (!port1) return err(port1.error());
    out.port1 = std::move(*port1);
    return out;
  }
  if (std::size_t at = text.find("local ACTIONS = {new_player("); at != std::string_view::npos) {
    auto rows = pad_action_table(read_pad_table(text, at));
    if (!rows) return err(rows.error());
    std::optional<std::string_view> line = line_with(text, "local p1, p2 = new_player(");
    std::vector<std::int64_t> seeds = line ? seeds_of(*line) : std::vector<std::int64_t>{};
    if (seeds.empty()) return err(fmt::format("{}: no seeds", path));
    for (std::size_t p = 0; p < seeds.size() && p < 2; ++p) {
      auto e = action_entries(*rows, seeds[p], *frames);
      if (!e) return err(e.error());
      (p == 0 ? out.port1 : out.port2) = std::move(*e);
    }
    return out;
  }
  return err(fmt::format("{}: not a pad shape the engine reads", path));
}

}  // namespace quorl::pads
