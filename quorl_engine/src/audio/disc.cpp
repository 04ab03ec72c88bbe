#include "quorl_engine/src/audio/disc.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace quorl_engine::audio {

namespace {

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::string system_error(int e) { return std::strerror(e); }

struct Fst {
  std::span<const std::uint8_t> bytes;
  std::uint32_t count = 0;

  explicit Fst(std::span<const std::uint8_t> b) : bytes(b) {
    if (b.size() >= 12) count = std::uint32_t(std::min<std::uint64_t>(be32(b, 8), b.size() / 12));
  }
  bool is_dir(std::uint32_t i) const { return bytes[12 * i] != 0; }
  std::uint32_t field(std::uint32_t i, int k) const { return be32(bytes, 12 * i + 4 * k); }
  std::string_view name(std::uint32_t i) const {
    const std::uint64_t at = std::uint64_t(count) * 12 + (field(i, 0) & 0xFFFFFF);
    if (at >= bytes.size()) return {};
    const auto* p = reinterpret_cast<const char*>(bytes.data() + at);
    const std::size_t room = bytes.size() - at;
    const void* nul = std::memchr(p, 0, room);
    if (nul == nullptr) return {};
    return std::string_view(p, static_cast<const char*>(nul) - p);
  }
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

quorl::Result<std::shared_ptr<DiscImage>> open_disc_image(const std::string& path) {
  auto image = std::make_shared<DiscImage>();
  image->file = quorl_os::file::ReadOnlyFile::open(path.c_str());
  if (!image->file.is_open()) return quorl::err(fmt::format("{}: {}", path, system_error(image->file.error())));
  auto head = read_disc_region(*image, 0x424, 8);
  if (!head) return quorl::err(head.error());
  const std::uint32_t offset = be32(*head, 0);
  const std::uint32_t size = be32(*head, 4);
  if (size < 12) return quorl::err(fmt::format("{}: no FST", path));
  auto fst = read_disc_region(*image, offset, size);
  if (!fst) return quorl::err(fst.error());
  image->fst = std::move(fst).value();
  return image;
}

std::optional<DiscFileEntry> find_disc_file(std::span<const std::uint8_t> bytes, std::string_view path) {
  const Fst fst(bytes);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  auto entry = [&](std::uint32_t i) { return DiscFileEntry{i, fst.field(i, 1), fst.field(i, 2)}; };
  if (parts.size() == 1) {
    if (fst.count < 2) return std::nullopt;
    for (std::uint32_t i = 1; i < fst.count; ++i)
      if (!fst.is_dir(i) && same_name(fst.name(i), parts[0])) return entry(i);
    return std::nullopt;
  }
  std::uint32_t i = 1;
  std::uint32_t limit = fst.count;
  std::size_t k = 0;
  while (i < limit) {
    const bool last = k + 1 == parts.size();
    const bool dir = fst.is_dir(i);
    if (same_name(fst.name(i), parts[k]) && dir != last) {
      if (last) return entry(i);
      limit = std::min(fst.field(i, 2), fst.count);
      ++i;
      ++k;
      continue;
    }
    // A directory that does not match is skipped whole (never backwards).
    i = dir ? std::max(fst.field(i, 2), i + 1) : i + 1;
  }
  return std::nullopt;
}

std::vector<std::string> list_disc_dir(std::span<const std::uint8_t> bytes, std::string_view dir) {
  const Fst fst(bytes);
  std::vector<std::string> out;
  std::uint32_t begin = 1, end = fst.count;
  while (!dir.empty() && dir.front() == '/') dir.remove_prefix(1);
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  while (!dir.empty()) {
    const std::size_t slash = dir.find('/');
    const std::string_view part = dir.substr(0, slash);
    dir = slash == std::string_view::npos ? std::string_view{} : dir.substr(slash + 1);
    std::uint32_t i = begin;
    bool found = false;
    while (i < end) {
      if (fst.is_dir(i) && same_name(fst.name(i), part)) {
        found = true;
        break;
      }
      i = fst.is_dir(i) ? std::max(fst.field(i, 2), i + 1) : i + 1;
    }
    if (!found) return out;
    begin = i + 1;
    end = std::min(fst.field(i, 2), fst.count);
  }
  for (std::uint32_t i = begin; i < end;) {
    if (fst.is_dir(i)) {
      i = std::max(fst.field(i, 2), i + 1);
      continue;
    }
    out.emplace_back(fst.name(i));
    ++i;
  }
  return out;
}

quorl::Result<std::vector<std::uint8_t>> read_disc_region(const DiscImage& image, std::uint64_t offset,
                                                          std::uint32_t size) {
  std::vector<std::uint8_t> out(size);
  const auto r = image.file.read_at(offset, out);
  if (r.error != 0) return quorl::err(fmt::format("disc read @{:#x}: {}", offset, system_error(r.error)));
  if (r.bytes < size) return quorl::err(fmt::format("disc read @{:#x}: {}", offset, "the image ends early"));
  return out;
}

quorl::Result<std::vector<std::uint8_t>> read_entry_region(const DiscImage& image, const DiscFileEntry& entry,
                                                           std::uint32_t a, std::uint32_t b) {
  std::vector<std::uint8_t> out(b, 0);
  if (a < entry.length) {
    const std::uint32_t n = std::min(b, entry.length - a);
    auto got = read_disc_region(image, std::uint64_t(entry.offset) + a, n);
    if (!got) return quorl::err(got.error());
    std::copy(got->begin(), got->end(), out.begin());
  }
  return out;
}

std::vector<std::uint8_t> DiscBackedSource::read_at(std::uint32_t a, std::uint32_t b) const {
  auto got = read_entry_region(*image_, entry_, a, b);
  if (!got) return std::vector<std::uint8_t>(b, 0);
  return std::move(got).value();
}

std::vector<std::uint8_t> MemorySource::read_at(std::uint32_t a, std::uint32_t b) const {
  std::vector<std::uint8_t> out(b, 0);
  if (a < bytes_.size()) {
    const std::size_t n = std::min<std::size_t>(b, bytes_.size() - a);
    std::copy_n(bytes_.begin() + a, n, out.begin());
  }
  return out;
}

quorl::Result<std::unique_ptr<DiscFileSource>> open_audio_file(std::shared_ptr<const DiscImage> image,
                                                               std::string_view name) {
  auto entry = find_disc_file(image->fst, name);
  if (!entry) return quorl::err(fmt::format("{}: not on the disc", name));
  return std::unique_ptr<DiscFileSource>(new DiscBackedSource(std::move(image), *entry));
}

std::vector<std::uint32_t> read_be_words(std::span<const std::uint8_t> bytes, std::size_t a, std::size_t b) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = a; i < b; ++i) out.push_back(be32(bytes, 4 * i));
  return out;
}

quorl::Result<SoundMacroTable> parse_sem(std::span<const std::uint8_t> bytes) {
  SoundMacroTable t;
  t.words.resize((bytes.size() + 3) / 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) t.words[i / 4] |= std::uint32_t(bytes[i]) << (24 - 8 * (i % 4));
  const std::uint64_t n = t.words.size();
  auto truncated = [](std::uint64_t at) { return quorl::err(fmt::format("kravv2.sem: truncated at word {}", at)); };
  std::uint64_t pos = 0;
  auto count = [&](std::uint64_t& out) {
    if (pos >= n) return false;
    out = t.words[pos++];
    return true;
  };
  std::uint64_t a = 0, b = 0, c = 0, e = 0;
  if (!count(a)) return truncated(pos);
  pos += a;
  if (!count(b)) return truncated(pos);
  pos += b;
  if (!count(c)) return truncated(pos);
  if (pos + c > n) return truncated(std::max(pos, n));
  t.index_table.assign(t.words.begin() + std::ptrdiff_t(pos), t.words.begin() + std::ptrdiff_t(pos + c));
  pos += c;
  if (!count(e)) return truncated(pos);
  if (pos + e > n) return truncated(std::max(pos, n));
  for (std::uint64_t i = 0; i < e; ++i) {
    const std::uint32_t o = t.words[pos + i];
    if (o / 4 >= n) return quorl::err(fmt::format("kravv2.sem: script {} at 0x{:X} past the end", i, o & ~3u));
    t.script_starts.push_back(o / 4);
  }
  return t;
}

quorl::Result<SoundMacroTable> load_sound_macro_table(const std::shared_ptr<const DiscImage>& image) {
  if (!image) return quorl::err("no audio filesystem");
  for (const char* name : {"/audio/us/kravv2.sem", "/audio/kravv2.sem"}) {
    auto entry = find_disc_file(image->fst, name);
    if (!entry) continue;
    auto bytes = read_entry_region(*image, *entry, 0, entry->length);
    if (!bytes) return quorl::err(bytes.error());
    return parse_sem(*bytes);
  }
  return quorl::err("can not open kravv2.sem");
}

}  // namespace quorl_engine::audio
