#pragma once
// The audio engine's own reader of the disc image: the file system table,
// files found by path, byte ranges of a file, the sound macro table
// "kravv2.sem", and big-endian word ranges. Every number is big-endian and
// every offset is checked before it is read.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_os/src/file.hpp"

namespace quorl_engine::audio {

struct DiscImage {
  quorl_os::file::ReadOnlyFile file;
  std::vector<std::uint8_t> fst;
};

struct DiscFileEntry {
  std::uint32_t index = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

quorl::Result<std::shared_ptr<DiscImage>> open_disc_image(const std::string& path);
// ASCII letters compare without regard to case; a bare name is found in any
// directory (the first in table order).
std::optional<DiscFileEntry> find_disc_file(std::span<const std::uint8_t> fst, std::string_view path);
// Names of the files directly inside a directory of the table, in table order.
std::vector<std::string> list_disc_dir(std::span<const std::uint8_t> fst, std::string_view dir);
quorl::Result<std::vector<std::uint8_t>> read_disc_region(const DiscImage& image, std::uint64_t offset,
                                                          std::uint32_t size);
// b bytes: the file's bytes from a, zero past its end.
quorl::Result<std::vector<std::uint8_t>> read_entry_region(const DiscImage& image, const DiscFileEntry& entry,
                                                           std::uint32_t a, std::uint32_t b);

// A file's bytes, from the disc or held in memory; reads never fail (zeros
// where data is missing).
class DiscFileSource {
 public:
  virtual ~DiscFileSource() = default;
  virtual std::vector<std::uint8_t> read_at(std::uint32_t a, std::uint32_t b) const = 0;
};

class DiscBackedSource final : public DiscFileSource {
 public:
  DiscBackedSource(std::shared_ptr<const DiscImage> image, DiscFileEntry entry)
      : image_(std::move(image)), entry_(entry) {}
  std::vector<std::uint8_t> read_at(std::uint32_t a, std::uint32_t b) const override;

 private:
  std::shared_ptr<const DiscImage> image_;
  DiscFileEntry entry_;
};

class MemorySource final : public DiscFileSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::vector<std::uint8_t> read_at(std::uint32_t a, std::uint32_t b) const override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// A file of the disc as a source; "{}: not on the disc" when absent.
quorl::Result<std::unique_ptr<DiscFileSource>> open_audio_file(std::shared_ptr<const DiscImage> image,
                                                               std::string_view name);

struct SoundMacroTable {
  std::vector<std::uint32_t> words;
  std::vector<std::uint32_t> index_table;
  std::vector<std::uint64_t> script_starts;  // word index of each script
};

quorl::Result<SoundMacroTable> parse_sem(std::span<const std::uint8_t> bytes);
// Opens "/audio/us/kravv2.sem", else "/audio/kravv2.sem", and parses it.
quorl::Result<SoundMacroTable> load_sound_macro_table(const std::shared_ptr<const DiscImage>& image);

// The big-endian words [a, b) of `bytes`; the caller keeps the range inside.
std::vector<std::uint32_t> read_be_words(std::span<const std::uint8_t> bytes, std::size_t a, std::size_t b);

}  // namespace quorl_engine::audio
