#pragma once
// The host's archive registry and decode pass. The archive parse decodes an
// archive's typed publics into native records (the native image) and
// registers the image under the game's archive record; later public-symbol
// lookups and extern resolutions on that record are answered from it. A
// re-parse into the same record retires the previous image (decoded objects
// may still point into it); a parse whose image overlaps older images'
// memory reclaims them.
//
// Native images and the registry live outside the game arena: they are made
// again from the archive's bytes, which the game keeps in its own memory.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_engine/src/disc/archive.hpp"
#include "quorl_engine/src/disc/dat_types.hpp"
#include "quorl_runtime/src/types.hpp"

namespace quorl_engine::host {

// A public's entry: typed (its kind is not unknown) or not; a typed one
// either names the raw image's own bytes (raw) or a decoded native object.
struct TypedSymbol {
  disc::dat_types::TypeRef type;
  bool raw = false;
  void* address = nullptr;
};

// One parsed archive in native form.
struct NativeImage {
  disc::archive::Archive archive;  // header words, tables, the data block copy
  // The three tables in native order, as the archive record points at them.
  std::vector<TKV_ArchiveRelocationInfo> reloc_info;
  std::vector<TKV_ArchivePublicInfo> public_info;
  std::vector<TKV_ArchiveExternInfo> extern_info;
  std::vector<TypedSymbol> typed;  // one per public, in table order
  // Sorted, distinct: every public's offset, the data size and every
  // relocation target inside the data block.
  std::vector<std::uint32_t> extents;
  std::vector<std::string> problems;  // the decoder's issue texts
  quorl::tcdecode::Registry objects;  // every decoded block
  std::uint64_t raw_length = 0;
  std::uint64_t copied_bytes = 0;
  std::uint64_t arena_bytes = 0;  // the parse's growth of the game arena
};

// The decode pass over a raw image (header included, not yet relocated):
// parses it (a rejected archive stops with "host_parse: <error>"), decodes
// each typed public with the object bound to the next public or the data
// end, and finishes the decoder.
std::shared_ptr<NativeImage> archive_decode(const std::uint8_t* raw, std::uint32_t length);
// The same over the archive `archive::parse` made of those bytes (callers
// that answer a rejected archive themselves); `raw` must outlive the image.
std::shared_ptr<NativeImage> archive_decode(const std::uint8_t* raw, std::uint32_t length,
                                            disc::archive::Archive parsed);
// The native object of a public the image decoded as `type` (a record,
// pointer, array or custom result); null when there is none.
void* decoded_public(const NativeImage& image, std::string_view name);

// Reclaims the images whose raw range overlaps [raw, raw + length) (unless
// QUORL_NO_RECLAIM), then registers `image` under `record`, retiring the
// record's previous image.
void archive_register(const TKV_Archive* record, std::shared_ptr<NativeImage> image, std::uintptr_t raw,
                      std::uint32_t length);

// The public-symbol lookup of a registered record: (false, null) when the
// record is not registered; (true, null) for a name that is no public, is
// untyped (logged once per name for the process) or of kind none; else
// (true, its native object).
std::pair<bool, void*> archive_symbol_typed(const TKV_Archive* record, std::string_view name);
// Writes `value` (big-endian) into every slot of the first extern of that
// name in a registered record's image; false when the record is not
// registered.
bool archive_set_extern(const TKV_Archive* record, std::string_view name, std::uint32_t value);
// The native image registered under `record`, or null.
const NativeImage* registered_image(const TKV_Archive* record);

// The raw image (start, length) of a registered or retired archive that
// holds `address`: registered ones first, then the retired in list order.
// None before a boot.
std::optional<std::pair<std::uintptr_t, std::uint64_t>> archive_image_containing(std::uintptr_t address);

struct ArchiveStats {
  std::uint64_t registered = 0;
  std::uint64_t retired = 0;
  std::uint64_t raw_bytes = 0;
  std::uint64_t arena_bytes = 0;
};
ArchiveStats archive_stats();

// Checks the poisoned regions of reclaimed images: a region whose bytes are
// no longer all 0xDD is logged and leaves the watch.
void poison_check(std::int32_t frame);
// The regions still watched.
std::size_t poison_watch_count();

}  // namespace quorl_engine::host
