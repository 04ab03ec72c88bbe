#pragma once
// The user's disc image: its header words, its file table (kept as the raw
// big-endian bytes and decoded on access), reads of files and of the main
// executable by console address, and an overlay of files served by mods.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl_engine::disc::tcm {

using Bytes = std::vector<std::uint8_t>;
using ImageFile = quorl_os::file::ReadOnlyFile;

// Complete bytes of a file a mod supplies for a path (as the game passed it),
// or nothing.
using ModFileProvider = std::function<std::optional<Bytes>(std::string_view path)>;

struct Extent {
  std::uint32_t offset = 0;  // in the image
  std::uint32_t length = 0;
  bool operator==(const Extent&) const = default;
};

// The file table: 12-byte entries (entry 0 the root directory) followed by
// the name table. A table too short for its entries or names is read as far
// as it goes: missing entries do not exist and missing names are empty.
class FileTable {
 public:
  FileTable() = default;
  explicit FileTable(Bytes bytes);

  // N, the root's "next" word, as far as the table holds entries.
  std::uint32_t count() const { return count_; }
  bool is_dir(std::uint32_t i) const;
  std::string_view name(std::uint32_t i) const;

  // The entry number of a path, or -1 (case-insensitive, with the bare-name
  // fallback).
  std::int32_t entry_num(std::string_view path) const;
  // Image range of a file entry (0 < entry < N).
  std::optional<Extent> extent(std::int32_t entry) const;
  // File entries whose names end with one of `suffixes` (ASCII case
  // ignored), sorted by image offset.
  std::vector<Extent> files_with_suffix(std::span<const std::string_view> suffixes) const;

 private:
  std::uint32_t word(std::uint32_t i, int k) const;
  // Index of the child of `dir` named `component`, or none.
  std::optional<std::uint32_t> child(std::uint32_t dir, std::string_view component) const;

  Bytes bytes_;
  std::uint32_t count_ = 0;
  std::size_t names_at_ = 0;
};

// Used from one thread at a time (the game thread, or the tool that owns it).
class Disc {
 public:
  Disc(Disc&&) noexcept;
  Disc& operator=(Disc&&) noexcept;
  ~Disc();

  const std::string& path() const { return path_; }
  const FileTable& table() const { return table_; }

  std::int32_t entry_num(std::string_view path) const { return table_.entry_num(path); }
  // entry_num, then the mod overlay (which may hand out numbers from N up).
  std::int32_t resolve(std::string_view path);
  std::optional<std::uint32_t> file_len(std::int32_t entry) const;
  quorl::Result<Bytes> read_entry(std::int32_t entry, std::uint32_t offset, std::uint32_t length) const;
  quorl::Result<Bytes> read_file(std::string_view path);
  // The file from the disc itself, ignoring the overlay.
  quorl::Result<Bytes> read_disc_file(std::string_view path) const;
  // Image range of a disc file; none while a provider is installed, so that
  // overridden files are never read from the image by that route.
  std::optional<Extent> file_extent(std::int32_t entry) const;
  // Removes the override of the path's disc entry; the entry or -1.
  std::int32_t drop_override(std::string_view path);
  std::vector<Extent> files_with_suffix(std::span<const std::string_view> suffixes) const {
    return table_.files_with_suffix(suffixes);
  }
  std::string entry_name(std::int32_t entry) const;

  // Installs (or with an empty function clears) the mod-file provider.
  void replace_callback(ModFileProvider provider);

  // `length` bytes of the image at `offset`.
  quorl::Result<Bytes> read_image(std::uint64_t offset, std::size_t length) const;

 private:
  friend quorl::Result<Disc> open(const std::string& path);
  Disc(ImageFile file, FileTable table, std::string path);
  std::shared_ptr<const Bytes> override_of(std::int32_t entry) const;

  ImageFile file_;
  FileTable table_;
  std::string path_;
  ModFileProvider provider_;
  std::unordered_map<std::uint32_t, std::shared_ptr<const Bytes>> overrides_;
  std::unordered_map<std::string, std::uint32_t> mod_names_;
};

quorl::Result<Disc> open(const std::string& path);

// `length` bytes of the main executable at a console address, when one
// section holds the whole range.
quorl::Result<Bytes> read_pvx_memory(const Disc& disc, std::uint32_t address, std::uint32_t length);

// The disc the game needs, as messages name it.
inline constexpr std::string_view expected_disc =
    "Grand Kravv Duel. Quorl (USA) (Rev 2), NTSC 1.02, as a plain .iso or .tcm";

// Nothing when the image at `path` is one the game can play, else the reason.
std::optional<std::string> check_disc_image(const std::string& path);

// Letters and digits as they are, every other byte as '?'.
std::string disc_id_text(std::span<const std::uint8_t> bytes);

}  // namespace quorl_engine::disc::tcm
