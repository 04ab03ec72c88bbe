#include "quorl_engine/src/snapshot/snapmask.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "quorl_core/src/fileio.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl_engine::snapshot::snapmask {
namespace {

constexpr std::string_view game_sections[] = {"quorl_gdata", "quorl_gbss"};
constexpr std::uint64_t shf_write = 1;

template <class T>
std::optional<T> read_le(std::string_view bytes, std::uint64_t at) {
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    v |= static_cast<T>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return v;
}

void put_le(std::string& out, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

std::vector<Span> parse_spans(std::string_view file) {
  std::vector<Span> spans;
  if (file.size() < header_bytes) return spans;
  std::size_t n = (file.size() - header_bytes) / 8;
  spans.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t at = header_bytes + i * 8;
    spans.push_back({*read_le<std::uint32_t>(file, at), *read_le<std::uint32_t>(file, at + 4)});
  }
  return spans;
}

std::string mask_file_bytes(std::uint64_t exe_size, const std::vector<Span>& spans) {
  std::string out(magic);
  put_le(out, exe_size, 8);
  for (const Span& s : spans) {
    put_le(out, s.start & 0xffffffffu, 4);
    put_le(out, s.end & 0xffffffffu, 4);
  }
  return out;
}

namespace {

// Reads `len` bytes at `offset`, or none when they are not all there.
using Reader = std::function<std::optional<std::string>(std::uint64_t offset, std::uint64_t len)>;
// Section tables and name tables larger than this are not an executable's.
constexpr std::uint64_t max_table_bytes = 64u << 20;

std::optional<std::vector<Span>> spans_from(const Reader& read) {
  std::optional<std::string> head = read(0, 64);
  if (!head || head->substr(0, 4) != std::string_view("\x7f"
                                                      "ELF",
                                                      4))
    return std::nullopt;
  if ((*head)[4] != 2 || (*head)[5] != 1) return std::nullopt;  // 64-bit, little-endian
  const std::uint64_t shoff = *read_le<std::uint64_t>(*head, 0x28);
  const std::uint16_t shentsize = *read_le<std::uint16_t>(*head, 0x3a);
  const std::uint16_t shnum = *read_le<std::uint16_t>(*head, 0x3c);
  const std::uint16_t shstrndx = *read_le<std::uint16_t>(*head, 0x3e);
  if (shentsize < 64 || shnum == 0 || shstrndx >= shnum) return std::nullopt;
  const std::uint64_t table_len = std::uint64_t{shentsize} * shnum;
  if (table_len > max_table_bytes) return std::nullopt;
  std::optional<std::string> table = read(shoff, table_len);
  if (!table) return std::nullopt;
  const std::uint64_t strtab_at = std::uint64_t{shstrndx} * shentsize;
  const std::uint64_t str_off = *read_le<std::uint64_t>(*table, strtab_at + 24);
  const std::uint64_t str_size = *read_le<std::uint64_t>(*table, strtab_at + 32);
  if (str_size > max_table_bytes) return std::nullopt;
  std::optional<std::string> names = read(str_off, str_size);
  if (!names) return std::nullopt;

  std::vector<Span> spans;
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t at = i * shentsize;
    const std::uint32_t name_at = *read_le<std::uint32_t>(*table, at);
    if (name_at >= names->size()) continue;
    std::string_view rest = std::string_view(*names).substr(name_at);
    std::string_view name = rest.substr(0, rest.find('\0'));
    if (std::find(std::begin(game_sections), std::end(game_sections), name) == std::end(game_sections)) continue;
    const std::uint64_t flags = *read_le<std::uint64_t>(*table, at + 8);
    const std::uint64_t addr = *read_le<std::uint64_t>(*table, at + 16);
    const std::uint64_t size = *read_le<std::uint64_t>(*table, at + 32);
    if (size == 0 || !(flags & shf_write)) continue;
    spans.push_back({addr, addr + size});
  }
  return spans;
}

}  // namespace

std::optional<std::vector<Span>> game_spans(std::string_view image) {
  return spans_from([image](std::uint64_t offset, std::uint64_t len) -> std::optional<std::string> {
    if (offset > image.size() || image.size() - offset < len) return std::nullopt;
    return std::string(image.substr(offset, len));
  });
}

std::optional<std::vector<Span>> game_spans_of_file(const std::string& path) {
  quorl_os::file::ReadOnlyFile file = quorl_os::file::ReadOnlyFile::open(path.c_str());
  if (!file.is_open()) return std::nullopt;
  return spans_from([&file](std::uint64_t offset, std::uint64_t len) -> std::optional<std::string> {
    std::string out(len, '\0');
    quorl_os::file::ReadOnlyFile::Read r =
        file.read_at(offset, {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
    if (r.error != 0 || r.bytes != len) return std::nullopt;
    return out;
  });
}

std::string mask_path(const std::string& exe_path) { return quorl::fileio::with_extension(exe_path, "snapmask"); }

HostOnlyMask build_mask(const std::vector<MemRange>& ranges, std::size_t first, std::uintptr_t image_base,
                        const std::vector<Span>& spans) {
  HostOnlyMask out;
  out.bits.resize(ranges.size());
  for (std::size_t r = first; r < ranges.size(); ++r) {
    const std::uint64_t s = ranges[r].start;
    const std::uint64_t len = ranges[r].length;
    const std::uint64_t pages = len / page_bytes;
    std::vector<bool> game(pages, false);
    for (const Span& span : spans) {
      std::uint64_t lo = image_base + span.start;
      std::uint64_t hi = image_base + span.end;
      if (hi <= s || lo >= s + len || lo >= hi) continue;
      std::uint64_t first_page = lo < s ? 0 : (lo - s) / page_bytes;
      std::uint64_t last_page = (std::min(hi, s + len) - s + page_bytes - 1) / page_bytes;
      for (std::uint64_t p = first_page; p < last_page && p < pages; ++p) game[p] = true;
    }
    out.bits[r].grow_words((pages + 63) / 64);
    for (std::uint64_t p = 0; p < pages; ++p) {
      if (!game[p]) {
        out.bits[r].set(p);
        ++out.masked;
      }
      ++out.total;
    }
  }
  return out;
}

std::optional<std::vector<PageBits>> load_mask_for(const std::string& exe_path, std::uintptr_t image_base,
                                                   const std::vector<MemRange>& ranges, std::size_t first) {
  if (image_base == 0) return std::nullopt;
  std::optional<std::uint64_t> exe_size = quorl_os::file::ReadOnlyFile::open(exe_path.c_str()).size();
  std::optional<std::vector<Span>> spans;
  if (quorl::Result<std::string> file = quorl::fileio::read_file(mask_path(exe_path));
      file && exe_size && file->size() >= header_bytes && std::string_view(*file).substr(0, 8) == magic &&
      read_le<std::uint64_t>(*file, 8) == *exe_size) {
    spans = parse_spans(*file);
  } else {
    spans = game_spans_of_file(exe_path);
  }
  if (!spans) return std::nullopt;
  HostOnlyMask mask = build_mask(ranges, first, image_base, *spans);
  fmt::print(stderr, "QUORL_SNAP_CHECK: host-only mask {} of {} statics pages ({} game contributions)\n", mask.masked,
             mask.total, spans->size());
  return std::move(mask.bits);
}

std::optional<std::vector<PageBits>> load_mask(const std::vector<MemRange>& ranges, std::size_t first) {
  std::optional<std::string> exe = quorl_os::process::executable_path();
  if (!exe) return std::nullopt;
  return load_mask_for(*exe, quorl_os::process::image_base(), ranges, first);
}

quorl::Result<std::uint64_t> write_snapmask(const std::string& exe_path) {
  quorl_os::file::ReadOnlyFile file = quorl_os::file::ReadOnlyFile::open(exe_path.c_str());
  std::optional<std::uint64_t> size = file.size();
  if (!file.is_open() || !size) {
    const int e = file.is_open() ? EIO : file.error();
    return quorl::err(fmt::format("cannot read the executable {}: {}", exe_path, quorl_os::process::error_text(e)));
  }
  std::optional<std::vector<Span>> spans = game_spans_of_file(exe_path);
  if (!spans) return quorl::err("the executable has no readable section headers");
  if (quorl::Result<void> w = quorl::fileio::write_replacing(mask_path(exe_path), mask_file_bytes(*size, *spans)); !w) {
    return quorl::err(w.error());
  }
  return static_cast<std::uint64_t>(spans->size());
}

}  // namespace quorl_engine::snapshot::snapmask
