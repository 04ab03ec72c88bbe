#include "quorl_engine/src/disc/tcm.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quorl_core/src/bytes.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl_engine::disc::tcm {

namespace {

using quorl::bytes::be32;

bool ascii_equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool ends_with_ci(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && ascii_equal_ci(name.substr(name.size() - suffix.size()), suffix);
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  for (auto component : quorl::text::split(path, '/'))
    if (!component.empty()) out.push_back(component);
  return out;
}

std::string normalised(std::string_view path) {
  std::size_t start = path.find_first_not_of("/\\");
  return quorl::text::ascii_lower(start == std::string_view::npos ? std::string_view{} : path.substr(start));
}

// TODO(log): these lines belong in the engine log once it exists.
void log_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The description of an open failure's kind, as the disc check words it.
std::string error_kind_text(int errnum) {
  switch (errnum) {
    case ENOENT: return "entity not found";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case ELOOP: return "filesystem loop or indirection limit (e.g. symlink loop)";
    case ENAMETOOLONG: return "invalid filename";
    case ENOMEM: return "out of memory";
    default: return "other error";
  }
}

quorl::Result<Bytes> read_at(const ImageFile& file, std::uint64_t offset, std::size_t length) {
  if (!file.is_open()) return quorl::err("no disc");
  Bytes out(length, 0);
  ImageFile::Read got = file.read_at(offset, out);
  if (got.error != 0)
    return quorl::err(fmt::format("disc read @{:#x}: {}", offset, quorl_os::process::error_text(got.error)));
  if (got.bytes < length)
    return quorl::err(fmt::format("disc read @{:#x}: short read ({} of {} bytes)", offset, got.bytes, length));
  return out;
}

}  // namespace

// ---- file table

FileTable::FileTable(Bytes bytes) : bytes_(std::move(bytes)) {
  std::uint32_t held = std::uint32_t(std::min<std::size_t>(bytes_.size() / 12, UINT32_MAX));
  std::uint32_t root_next = held > 0 ? be32(bytes_.data() + 8) : 0;
  count_ = std::min(root_next, held);
  names_at_ = std::size_t(root_next) * 12;
}

std::uint32_t FileTable::word(std::uint32_t i, int k) const {
  return be32(bytes_.data() + 12 * std::size_t(i) + 4 * k);
}

bool FileTable::is_dir(std::uint32_t i) const { return i < count_ && bytes_[12 * std::size_t(i)] != 0; }

std::string_view FileTable::name(std::uint32_t i) const {
  if (i >= count_) return {};
  std::size_t at = names_at_ + (word(i, 0) & 0xFFFFFF);
  if (at >= bytes_.size()) return {};
  const char* start = reinterpret_cast<const char*>(bytes_.data() + at);
  const void* zero = std::memchr(start, 0, bytes_.size() - at);
  if (!zero) return {};
  return std::string_view(start, std::size_t(static_cast<const char*>(zero) - start));
}

std::optional<std::uint32_t> FileTable::child(std::uint32_t dir, std::string_view component) const {
  std::uint32_t end = std::min(word(dir, 2), count_);
  std::uint32_t i = dir + 1;
  while (i < end) {
    if (ascii_equal_ci(name(i), component)) return i;
    // A subdirectory is skipped whole; a "next" that does not lead forward
    // (a damaged table) moves on by one so the walk always ends.
    std::uint32_t next = is_dir(i) ? word(i, 2) : i + 1;
    i = next > i ? next : i + 1;
  }
  return std::nullopt;
}

std::int32_t FileTable::entry_num(std::string_view path) const {
  auto components = path_components(path);
  if (components.empty() || count_ == 0) return -1;
  std::uint32_t at = 0;
  for (std::size_t k = 0; k < components.size(); ++k) {
    auto found = child(at, components[k]);
    if (!found) break;
    if (k + 1 == components.size()) return std::int32_t(*found);
    if (!is_dir(*found)) return -1;
    at = *found;
  }
  if (components.size() != 1) return -1;
  for (std::uint32_t i = 1; i < count_; ++i)
    if (!is_dir(i) && ascii_equal_ci(name(i), components[0])) return std::int32_t(i);
  return -1;
}

std::optional<Extent> FileTable::extent(std::int32_t entry) const {
  if (entry <= 0 || std::uint32_t(entry) >= count_ || is_dir(std::uint32_t(entry))) return std::nullopt;
  return Extent{word(std::uint32_t(entry), 1), word(std::uint32_t(entry), 2)};
}

std::vector<Extent> FileTable::files_with_suffix(std::span<const std::string_view> suffixes) const {
  std::vector<Extent> out;
  for (std::uint32_t i = 1; i < count_; ++i) {
    if (is_dir(i)) continue;
    std::string_view n = name(i);
    if (std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view s) { return ends_with_ci(n, s); }))
      out.push_back(Extent{word(i, 1), word(i, 2)});
  }
  std::stable_sort(out.begin(), out.end(), [](const Extent& a, const Extent& b) { return a.offset < b.offset; });
  return out;
}

// ---- disc

Disc::Disc(ImageFile file, FileTable table, std::string path)
    : file_(std::move(file)), table_(std::move(table)), path_(std::move(path)) {}

Disc::Disc(Disc&& o) noexcept = default;
Disc& Disc::operator=(Disc&& o) noexcept = default;
Disc::~Disc() = default;

quorl::Result<Bytes> Disc::read_image(std::uint64_t offset, std::size_t length) const {
  return read_at(file_, offset, length);
}

std::int32_t Disc::resolve(std::string_view path) {
  std::int32_t r = entry_num(path);
  if (!provider_) return r;
  if (r >= 0) {
    if (overrides_.contains(std::uint32_t(r))) return r;
    if (auto bytes = provider_(path)) {
      log_line(fmt::format("engine: {} comes from the mods ({} bytes)", path, bytes->size()));
      overrides_[std::uint32_t(r)] = std::make_shared<const Bytes>(std::move(*bytes));
    }
    return r;
  }
  std::string key = normalised(path);
  if (auto it = mod_names_.find(key); it != mod_names_.end()) return std::int32_t(it->second);
  auto bytes = provider_(path);
  if (!bytes) return -1;
  std::uint32_t number = table_.count() + std::uint32_t(mod_names_.size());
  log_line(fmt::format("engine: {} is only in the mods ({} bytes, entry {:#x})", path, bytes->size(), number));
  mod_names_.emplace(std::move(key), number);
  overrides_[number] = std::make_shared<const Bytes>(std::move(*bytes));
  return std::int32_t(number);
}

std::shared_ptr<const Bytes> Disc::override_of(std::int32_t entry) const {
  if (entry < 0) return nullptr;
  auto it = overrides_.find(std::uint32_t(entry));
  return it == overrides_.end() ? nullptr : it->second;
}

std::optional<std::uint32_t> Disc::file_len(std::int32_t entry) const {
  if (auto over = override_of(entry)) return std::uint32_t(over->size());
  if (auto e = table_.extent(entry)) return e->length;
  return std::nullopt;
}

quorl::Result<Bytes> Disc::read_entry(std::int32_t entry, std::uint32_t offset, std::uint32_t length) const {
  if (!file_len(entry)) return quorl::err(fmt::format("DVD entry {}: not a file", entry));
  std::uint64_t end = std::uint64_t(offset) + length;
  if (auto over = override_of(entry)) {
    if (end > over->size())
      return quorl::err(
          fmt::format("DVD entry {}: read {:#x}+{:#x} past the end of the mod file", entry, offset, length));
    return Bytes(over->begin() + offset, over->begin() + std::ptrdiff_t(end));
  }
  Extent e = *table_.extent(entry);
  if (end > e.length)
    return quorl::err(
        fmt::format("DVD entry {}: read {:#x}+{:#x} past the end ({:#x})", entry, offset, length, e.length));
  return read_image(std::uint64_t(e.offset) + offset, length);
}

quorl::Result<Bytes> Disc::read_file(std::string_view path) {
  std::int32_t entry = resolve(path);
  if (entry < 0) return quorl::err(fmt::format("{}: not on the disc", path));
  return read_entry(entry, 0, file_len(entry).value_or(0));
}

quorl::Result<Bytes> Disc::read_disc_file(std::string_view path) const {
  auto e = table_.extent(entry_num(path));
  if (!e) return quorl::err(fmt::format("{}: not on the disc", path));
  return read_image(e->offset, e->length);
}

std::optional<Extent> Disc::file_extent(std::int32_t entry) const {
  if (provider_) return std::nullopt;
  return table_.extent(entry);
}

std::int32_t Disc::drop_override(std::string_view path) {
  std::int32_t r = entry_num(path);
  if (r >= 0) {
    overrides_.erase(std::uint32_t(r));
  }
  return r;
}

std::string Disc::entry_name(std::int32_t entry) const {
  return entry < 0 ? std::string() : std::string(table_.name(std::uint32_t(entry)));
}

void Disc::replace_callback(ModFileProvider provider) { provider_ = std::move(provider); }

quorl::Result<Disc> open(const std::string& path) {
  ImageFile file = ImageFile::open(path.c_str());
  if (!file.is_open()) return quorl::err(fmt::format("{}: {}", path, quorl_os::process::error_text(file.error())));
  auto words = read_at(file, 0x424, 8);
  if (!words) return std::move(words).take_error();
  auto table = read_at(file, be32(words->data()), be32(words->data() + 4));
  if (!table) return std::move(table).take_error();
  return Disc(std::move(file), FileTable(std::move(table).value()), path);
}

quorl::Result<Bytes> read_pvx_memory(const Disc& disc, std::uint32_t address, std::uint32_t length) {
  auto at = disc.read_image(0x420, 4);
  if (!at) return std::move(at).take_error();
  std::uint64_t exe = be32(at->data());
  auto head = disc.read_image(exe, 256);
  if (!head) return std::move(head).take_error();
  const std::uint8_t* h = head->data();
  for (int i = 0; i < 18; ++i) {
    std::uint32_t file_off = be32(h + 4 * i), a = be32(h + 0x48 + 4 * i), size = be32(h + 0x90 + 4 * i);
    if (size != 0 && a <= address && std::uint64_t(a) + size >= std::uint64_t(address) + length)
      return disc.read_image(exe + file_off + (address - a), length);
  }
  return quorl::err(fmt::format("PVX: {:#x}+{:#x} is not in any section", address, length));
}

std::string disc_id_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    bool alnum = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    out += alnum ? char(b) : '?';
  }
  return out;
}

std::optional<std::string> check_disc_image(const std::string& path) {
  ImageFile file = ImageFile::open(path.c_str());
  if (!file.is_open()) return fmt::format("the disc image could not be opened ({})", error_kind_text(file.error()));
  auto head = read_at(file, 0, 32);
  std::optional<std::uint64_t> size = file.size();
  if (!head) return std::string("the disc image is empty or cut short");
  const Bytes& h = *head;
  auto starts = [&](std::string_view tag) { return std::memcmp(h.data(), tag.data(), tag.size()) == 0; };

  const char* container = nullptr;
  if (starts("\x01\xC0\x0B\xB1"))
    container = "TCZ";
  else if (starts("CISO"))
    container = "CISO";
  else if (starts(std::string_view("RVZ\x01", 4)))
    container = "RVZ";
  else if (starts("WBFS"))
    container = "WBFS";
  else if (starts(std::string_view("WIA\x01", 4)))
    container = "WIA";
  if (container)
    return fmt::format("this is a compressed {} disc image: the game needs the plain .iso of {}", container,
                       expected_disc);
  static constexpr std::uint8_t magic[4] = {0xC2, 0x33, 0x9F, 0x3D};
  if (std::memcmp(h.data() + 28, magic, 4) != 0)
    return fmt::format("this file is not a Tarncast disc image: the game needs {}", expected_disc);
  if (!starts("TQXE"))
    return fmt::format("this is a different Tarncast game (id {}): the game needs {}",
                       disc_id_text(std::span(h).first(6)), expected_disc);
  if (h[4] != '0' || h[5] != '1')
    return fmt::format("this disc is not the original Brevosta release (maker {}): the game needs {}",
                       quorl::text::lossy_utf8(std::string_view(reinterpret_cast<const char*>(h.data() + 4), 2)),
                       expected_disc);
  if (h[6] != 0) return fmt::format("this is not disc 1: the game needs {}", expected_disc);
  if (h[7] != 2)
    return fmt::format("this is Quorl NTSC 1.0{} (revision {}): the game plays only revision 2, {}", h[7], h[7],
                       expected_disc);
  if (size && *size >= 1 && *size < (1 << 20))
    return fmt::format("the disc image is cut short: the game needs a full copy of {}", expected_disc);
  return std::nullopt;
}

}  // namespace quorl_engine::disc::tcm
