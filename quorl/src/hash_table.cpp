#include "quorl/src/hash_table.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_fighter/src/ftdigest.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl::hash_table {
namespace {

constexpr std::string_view header_prefix = header.substr(0, 32);  // "frame,...,itemsum,s0"
constexpr std::size_t field_count = 17;

Result<std::uint32_t> parse_decimal_field(std::string_view path, std::string_view field) {
  auto r = text::parse_u32_detailed(field);
  if (!r.value) return err(fmt::format("{}: {}", path, text::number_error_text(r.error)));
  return *r.value;
}

// Writes through a fixed buffer; remembers the first failure.
class BufferedOut {
 public:
  explicit BufferedOut(std::FILE* out) : out_(out) {}

  void write(std::string_view s) {
    if (failed_) return;
    if (used_ + s.size() > buf_.size()) flush_buffer();
    if (failed_) return;
    if (s.size() >= buf_.size()) {
      put(s);
    } else {
      std::memcpy(buf_.data() + used_, s.data(), s.size());
      used_ += s.size();
    }
  }

  Result<void> finish() {
    flush_buffer();
    if (!failed_ && std::fflush(out_) != 0) fail();
    if (failed_) return err(quorl_os::process::error_text(errno_));
    return {};
  }

 private:
  void flush_buffer() {
    if (failed_ || used_ == 0) return;
    put(std::string_view(buf_.data(), used_));
    used_ = 0;
  }
  void put(std::string_view s) {
    errno = 0;
    if (std::fwrite(s.data(), 1, s.size(), out_) != s.size()) fail();
  }
  void fail() {
    failed_ = true;
    errno_ = errno != 0 ? errno : EIO;
  }

  std::FILE* out_;
  std::array<char, 8192> buf_{};
  std::size_t used_ = 0;
  bool failed_ = false;
  int errno_ = 0;
};

}  // namespace

std::string format_row(std::uint64_t frame, const HashWords& w) {
  std::string out = fmt::format("{},{:08X},{:08X},{},{:08X}", frame, w[0], w[1], w[2], w[3]);
  for (std::size_t i = 4; i < w.size(); ++i) fmt::format_to(std::back_inserter(out), ",{:08X}", w[i]);
  out += '\n';
  return out;
}

Result<std::uint32_t> parse_hex_word(std::string_view path, std::string_view field) {
  std::string_view t = text::trim(field);
  auto r = text::parse_hex_u32_detailed(t);
  if (!r.value) return err(fmt::format("{}: {}: {}", path, t, text::number_error_text(r.error)));
  return *r.value;
}

std::uint32_t recompute_hash(std::uint32_t seed, const std::array<Slot, 12>& slots, std::uint32_t items,
                             std::uint32_t itemsum) {
  std::array<quorl_fighter::SlotHash, quorl_fighter::digest_slots> words{};
  for (std::size_t i = 0; i < slots.size(); ++i) words[i] = {slots[i].present, slots[i].value};
  return quorl_fighter::frame_hash_from_words(seed, words, items, itemsum);
}

Result<std::vector<HashRow>> read_words(const std::string& path) {
  auto file = fileio::read_file(path);
  if (!file) return err(fmt::format("{}: {}", path, file.error()));
  const std::string& all = *file;
  if (!text::valid_utf8(all)) return err(fmt::format("{}: stream did not contain valid UTF-8", path));

  auto nl = all.find('\n');
  std::string_view head = std::string_view(all).substr(0, nl);
  if (!head.empty() && head.back() == '\r') head.remove_suffix(1);
  if (!head.starts_with(header_prefix)) return err(fmt::format("{}: not an NHV1 CSV", path));

  std::vector<HashRow> rows;
  if (nl == std::string::npos) return rows;
  for (std::string_view line : text::split(std::string_view(all).substr(nl + 1), '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = text::trim(line);
    if (trimmed.empty()) continue;
    auto f = text::split(trimmed, ',');
    if (f.size() != field_count) return err(fmt::format("{}: bad row {}", path, line));

    HashRow row{};
    auto frame = parse_decimal_field(path, f[0]);
    if (!frame) return std::move(frame).take_error();
    row.frame = *frame;
    auto seed = parse_hex_word(path, f[2]);
    if (!seed) return std::move(seed).take_error();
    row.seed = *seed;
    auto items = parse_decimal_field(path, f[3]);
    if (!items) return std::move(items).take_error();
    row.items = *items;
    auto itemsum = parse_hex_word(path, f[4]);
    if (!itemsum) return std::move(itemsum).take_error();
    row.itemsum = *itemsum;
    for (std::size_t i = 0; i < row.slots.size(); ++i) {
      auto v = parse_hex_word(path, f[5 + i]);
      if (!v) return std::move(v).take_error();
      row.slots[i] = Slot{*v != 0 ? 1u : 0u, *v};
    }
    rows.push_back(row);
  }
  return rows;
}

Result<std::uint64_t> write_recomputed(const std::vector<HashRow>& rows, std::optional<std::uint32_t> limit,
                                       std::FILE* out) {
  BufferedOut w(out);
  w.write(header);
  std::uint64_t count = 0;
  if (limit != 0u) {
    for (const HashRow& row : rows) {
      HashWords words{recompute_hash(row.seed, row.slots, row.items, row.itemsum), row.seed, row.items, row.itemsum};
      for (std::size_t i = 0; i < row.slots.size(); ++i) words[4 + i] = row.slots[i].present ? row.slots[i].value : 0;
      w.write(format_row(row.frame, words));
      ++count;
      if (limit && count >= *limit) break;
    }
  }
  auto done = w.finish();
  if (!done) return std::move(done).take_error();
  return count;
}

}  // namespace quorl::hash_table
