#include "quorl_engine/src/disc/archive.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstring>

#include "quorl_core/src/bytes.hpp"
#include "quorl_core/src/debug_fmt.hpp"
#include "quorl_core/src/text.hpp"

namespace quorl_engine::disc::archive {

namespace {

using quorl::bytes::be32;
using quorl::bytes::put_be32;

// Header words and table positions of an image whose tables fit in it.
struct Layout {
  std::uint32_t file_size, data_size, nb_reloc, nb_public, nb_extern;
  std::size_t reloc_table, public_table, extern_table, strings;
};

ArchiveResult<Layout> read_layout(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < header_bytes) return ArchiveError{Truncated{header_bytes, bytes.size()}};
  const std::uint8_t* h = bytes.data();
  Layout l{be32(h), be32(h + 4), be32(h + 8), be32(h + 12), be32(h + 16), 0, 0, 0, 0};
  if (l.file_size != bytes.size()) return ArchiveError{SizeMismatch{l.file_size, bytes.size()}};
  // 64-bit sums: the counts come from the file and may be anything.
  std::uint64_t r = 32 + std::uint64_t(l.data_size) + 4 * std::uint64_t(l.nb_reloc);
  std::uint64_t s = r + 8 * (std::uint64_t(l.nb_public) + l.nb_extern);
  if (s > bytes.size()) return ArchiveError{Truncated{std::size_t(s), bytes.size()}};
  l.reloc_table = 32 + std::size_t(l.data_size);
  l.public_table = std::size_t(r);
  l.extern_table = std::size_t(r + 8 * std::uint64_t(l.nb_public));
  l.strings = std::size_t(s);
  return l;
}

// The relocation entry `i` checked against the data block: the slot's
// offset, or the error.
ArchiveResult<std::uint32_t> checked_reloc(std::span<const std::uint8_t> bytes, const Layout& l, std::uint32_t i) {
  std::uint32_t at = be32(bytes.data() + l.reloc_table + 4 * std::size_t(i));
  if (std::uint64_t(at) + 4 > l.data_size) return ArchiveError{BadReloc{at, 0}};
  std::uint32_t v = be32(bytes.data() + 32 + at);
  if (v > l.data_size) return ArchiveError{BadReloc{at, v}};
  return at;
}

// The name at offset `n` of the string table: up to the first zero byte,
// which must lie inside the file.
std::optional<std::string_view> name_at(std::span<const std::uint8_t> bytes, const Layout& l, std::uint32_t n) {
  std::size_t strings_len = bytes.size() - l.strings;
  if (n >= strings_len) return std::nullopt;
  const char* start = reinterpret_cast<const char*>(bytes.data() + l.strings + n);
  const void* zero = std::memchr(start, 0, strings_len - n);
  if (!zero) return std::nullopt;
  return std::string_view(start, std::size_t(static_cast<const char*>(zero) - start));
}

// Reads one symbol table; the index of a bad entry is counted within it.
ArchiveResult<std::vector<Symbol>> read_symbols(std::span<const std::uint8_t> bytes, const Layout& l, std::size_t table,
                                                std::uint32_t count) {
  std::vector<Symbol> out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + table + 8 * std::size_t(i);
    auto name = name_at(bytes, l, be32(e + 4));
    if (!name) return ArchiveError{BadSymbol{i}};
    out.push_back(Symbol{quorl::text::lossy_utf8(*name), be32(e)});
  }
  return out;
}

// Whether every entry of a symbol table has a name that ends in the file.
std::optional<ArchiveError> check_symbols(std::span<const std::uint8_t> bytes, const Layout& l, std::size_t table,
                                          std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (!name_at(bytes, l, be32(bytes.data() + table + 8 * std::size_t(i) + 4))) return ArchiveError{BadSymbol{i}};
  return std::nullopt;
}

// The first entry of a table whose name equals `name`.
std::optional<std::size_t> find_entry(std::span<const std::uint8_t> bytes, const Layout& l, std::size_t table,
                                      std::uint32_t count, std::string_view name) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t e = table + 8 * std::size_t(i);
    auto n = name_at(bytes, l, be32(bytes.data() + e + 4));
    if (n && *n == name) return e;
  }
  return std::nullopt;
}

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  if (b < a) return 0;
  return std::chrono::duration<double, std::milli>(b - a).count();
}

thread_local ParseTimings tl_timings;

}  // namespace

std::string debug_text(const ArchiveError& e) {
  struct Visitor {
    std::string operator()(const Truncated& v) const {
      return fmt::format("Truncated {{ need: {}, have: {} }}", v.need, v.have);
    }
    std::string operator()(const SizeMismatch& v) const {
      return fmt::format("SizeMismatch {{ header: {}, actual: {} }}", v.header, v.actual);
    }
    std::string operator()(const BadReloc& v) const {
      return fmt::format("BadReloc {{ at: {}, value: {} }}", v.at, v.value);
    }
    std::string operator()(const BadSymbol& v) const { return fmt::format("BadSymbol {{ index: {} }}", v.index); }
    std::string operator()(const NoSuchSymbol& v) const {
      return fmt::format("NoSuchSymbol({})", quorl::quoted(v.name));
    }
  };
  return std::visit(Visitor{}, e);
}

const Symbol* Archive::find_public(std::string_view name) const {
  for (const Symbol& s : publics)
    if (s.name == name) return &s;
  return nullptr;
}

ArchiveResult<std::uint32_t> require_public(const Archive& a, std::string_view name) {
  if (const Symbol* s = a.find_public(name)) return s->offset;
  return ArchiveError{NoSuchSymbol{std::string(name)}};
}

ArchiveResult<Archive> parse(std::span<const std::uint8_t> bytes) {
  using clock = std::chrono::steady_clock;
  auto layout = read_layout(bytes);
  if (!layout) return layout.error();
  const Layout& l = layout.value();
  auto t1 = clock::now();

  Archive a;
  a.data.assign(bytes.begin() + 32, bytes.begin() + 32 + l.data_size);
  auto t2 = clock::now();

  a.relocs.reserve(l.nb_reloc);
  for (std::uint32_t i = 0; i < l.nb_reloc; ++i) {
    auto at = checked_reloc(bytes, l, i);
    if (!at) return at.error();
    a.relocs.push_back(at.value());
  }
  auto t3 = clock::now();

  auto publics = read_symbols(bytes, l, l.public_table, l.nb_public);
  if (!publics) return publics.error();
  auto externs = read_symbols(bytes, l, l.extern_table, l.nb_extern);
  if (!externs) return externs.error();
  a.publics = std::move(publics).value();
  a.externs = std::move(externs).value();
  auto t4 = clock::now();

  a.reloc_set.assign((std::size_t{l.data_size} + 63) / 64, 0);
  for (std::uint32_t at : a.relocs) a.reloc_set[at / 64] |= std::uint64_t{1} << (at % 64);
  a.file_size = l.file_size;
  a.data_size = l.data_size;
  a.nb_reloc = l.nb_reloc;
  a.nb_public = l.nb_public;
  a.nb_extern = l.nb_extern;
  std::memcpy(a.version.data(), bytes.data() + 20, 4);
  auto t5 = clock::now();

  tl_timings = ParseTimings{ms_between(t1, t2), ms_between(t2, t3), ms_between(t3, t4), ms_between(t4, t5)};
  return a;
}

ParseTimings last_parse_timings() { return tl_timings; }

quorl::Result<void> relocate_in_place(std::span<std::uint8_t> image, std::uint32_t data_address) {
  auto layout = read_layout(image);
  if (!layout) return quorl::err(debug_text(layout.error()));
  const Layout& l = layout.value();
  for (std::uint32_t i = 0; i < l.nb_reloc; ++i)
    if (auto at = checked_reloc(image, l, i); !at) return quorl::err(debug_text(at.error()));
  if (auto e = check_symbols(image, l, l.public_table, l.nb_public)) return quorl::err(debug_text(*e));
  if (auto e = check_symbols(image, l, l.extern_table, l.nb_extern)) return quorl::err(debug_text(*e));

  std::uint8_t* data = image.data() + 32;
  for (std::uint32_t i = 0; i < l.nb_reloc; ++i) {
    std::uint8_t* slot = data + be32(image.data() + l.reloc_table + 4 * std::size_t(i));
    put_be32(slot, be32(slot) + data_address);
  }
  return {};
}

std::optional<std::uint32_t> public_offset(std::span<const std::uint8_t> image, std::string_view name) {
  auto layout = read_layout(image);
  if (!layout) return std::nullopt;
  const Layout& l = layout.value();
  auto e = find_entry(image, l, l.public_table, l.nb_public, name);
  if (!e) return std::nullopt;
  return be32(image.data() + *e);
}

std::optional<std::string_view> extern_name(std::span<const std::uint8_t> image, std::int64_t index) {
  auto layout = read_layout(image);
  if (!layout) return std::nullopt;
  const Layout& l = layout.value();
  if (index < 0 || index >= std::int64_t(l.nb_extern)) return std::nullopt;
  return name_at(image, l, be32(image.data() + l.extern_table + 8 * std::size_t(index) + 4));
}

void locate_extern(std::span<std::uint8_t> image, std::string_view name, std::uint32_t address) {
  auto layout = read_layout(image);
  if (!layout) return;
  const Layout& l = layout.value();
  auto e = find_entry(image, l, l.extern_table, l.nb_extern, name);
  if (!e) return;
  std::uint8_t* data = image.data() + 32;
  std::uint32_t slot = be32(image.data() + *e);
  // A chain that loops would never end: no chain visits more slots than the
  // block has offsets.
  for (std::uint32_t steps = l.data_size; slot != chain_end && std::uint64_t(slot) + 4 <= l.data_size && steps > 0;
       --steps) {
    std::uint32_t next = be32(data + slot);
    put_be32(data + slot, address);
    slot = next;
  }
}

}  // namespace quorl_engine::disc::archive
