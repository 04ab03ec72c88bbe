#include "quorl_engine/src/console/files.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/bytes.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/disc/archive.hpp"
#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace quorl_engine::console::files {

namespace {

using quorl::bytes::be32;
using quorl::bytes::put_be32;

QUORL_GDATA std::uint32_t aram_cursor = aram_first;
QUORL_GBSS void* common_fighter_data;

std::span<std::uint8_t> image_of(const TKV_Archive* archive) {
  return {static_cast<std::uint8_t*>(archive->top_ptr), archive->header.file_size};
}

std::uint32_t low32(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void log(const std::string& line) { quorl::streams::to_stderr(line + "\n"); }

// Header words of an image whose size matches its header, in native order.
void fill_header(TKV_Archive* archive, std::uint8_t* raw) {
  *archive = {};
  archive->flags = TKV_ARCHIVE_DONT_FREE;
  TKV_ArchiveHeader& h = archive->header;
  h.file_size = be32(raw);
  h.data_size = be32(raw + 4);
  h.nb_reloc = be32(raw + 8);
  h.nb_public = be32(raw + 12);
  h.nb_extern = be32(raw + 16);
  std::memcpy(h.version, raw + 20, 4);
  h.pad[0] = be32(raw + 24);
  h.pad[1] = be32(raw + 28);
  if (h.data_size != 0) archive->data = raw + disc::archive::header_bytes;
  std::uint64_t strings = std::uint64_t{disc::archive::header_bytes} + h.data_size + 4ull * h.nb_reloc +
                          8ull * (h.nb_public + std::uint64_t{h.nb_extern});
  if (strings < h.file_size) archive->symbols = reinterpret_cast<char*>(raw + strings);
  archive->top_ptr = raw;
}

// Adds one parse's time to the counters however the parse ends.
class ParseTimer {
 public:
  ~ParseTimer() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    host::add_file_parse(static_cast<std::uint64_t>(ns));
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The first `n` names of `publics` joined by `separator`.
std::string joined_names(const std::vector<disc::archive::Symbol>& publics, std::size_t n, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < publics.size() && i < n; ++i) {
    if (i) out += separator;
    out += publics[i].name;
  }
  return out;
}

constexpr std::size_t issue_lines = 40;

}  // namespace

std::uint32_t dev_com_request_at(std::int32_t entry, std::uint32_t src, std::uintptr_t dst, std::uint32_t size,
                                 std::uint16_t type, std::int32_t priority, TKV_DevComCallback done,
                                 std::uint32_t arg) {
  return disc::dvd::host_dev_com_request(entry, src, dst, size, type, priority, done, arg);
}

std::uint32_t dev_com_request(std::int32_t entry, std::uint32_t src, std::uint32_t dst, std::uint32_t size,
                              std::uint16_t type, std::int32_t priority, TKV_DevComCallback done, std::uint32_t arg) {
  return disc::dvd::host_dev_com_request(entry, src, dst, size, type, priority, done, arg);
}

void wait_step() {}

std::uint32_t ar_alloc(std::uint32_t size) {
  std::uint32_t at = aram_cursor;
  aram_cursor += size;
  return at;
}

std::uint32_t ar_free(std::uint32_t* length) {
  if (length != nullptr) *length = aram_cursor - aram_first;
  aram_cursor = aram_first;
  return aram_first;
}

std::uint32_t ar_get_size() { return aram_size; }

std::int32_t parse_in_place(TKV_Archive* archive, void* image, std::uint32_t length) {
  auto* raw = static_cast<std::uint8_t*>(image);
  std::uint32_t file_size = length >= 4 ? be32(raw) : 0;
  if (length < disc::archive::header_bytes || file_size != length) {
    OSReport("host_parse: byte-order mismatch! Please check data format %x %x\n", file_size, length);
    return -1;
  }
  std::uint8_t* data = raw + disc::archive::header_bytes;
  auto relocated = disc::archive::relocate_in_place({raw, length}, low32(data));
  if (!relocated) quorl::panicf("host_parse: {}", relocated.error());
  fill_header(archive, raw);
  return 0;
}

std::int32_t host_parse(TKV_Archive* archive, void* image, std::uint32_t length) {
  host::Host::get();
  ParseTimer timer;
  if (archive == nullptr) return -1;
  // The registry, the native image and the log texts are the host's: none
  // of it is game memory a snapshot would hold.
  quorl::alloc::routing::SuspendScope outside_arena;
  auto* raw = static_cast<std::uint8_t*>(image);
  const auto raw_at = reinterpret_cast<std::uintptr_t>(raw);
  if (std::uint64_t{raw_at} + length > (std::uint64_t{1} << 32)) {
    quorl::panicf("host_parse: the raw image must be below 4 GiB ({:#x})", raw_at);
  }
  std::uint32_t file_size = length >= 4 ? be32(raw) : 0;
  if (length < disc::archive::header_bytes || file_size != length) {
    log(fmt::format("engine: host_parse: header says {:#x} bytes, buffer {:#x} is {:#x}", file_size, raw_at, length));
    OSReport("host_parse: byte-order mismatch! Please check data format %x %x\n", file_size, length);
    return -1;
  }
  const std::uint64_t live_before = arena::live_bytes();
  std::shared_ptr<host::NativeImage> native = host::archive_decode(raw, length);
  fill_header(archive, raw);
  if (!native->reloc_info.empty()) archive->reloc_info = native->reloc_info.data();
  if (!native->public_info.empty()) archive->public_info = native->public_info.data();
  if (!native->extern_info.empty()) archive->extern_info = native->extern_info.data();
  const std::vector<disc::archive::Symbol>& publics = native->archive.publics;
  if (host::dat_list()) log(fmt::format("dat publics: {}", joined_names(publics, publics.size(), " ")));
  if (host::dat_issues()) {
    for (std::size_t i = 0; i < native->problems.size() && i < issue_lines; ++i) {
      log(fmt::format("dat issue ({} public(s), {} bytes): {}", publics.size(), native->copied_bytes,
                      native->problems[i]));
    }
  }
  std::uint8_t* data = raw + disc::archive::header_bytes;
  for (std::uint32_t r : native->archive.relocs) put_be32(data + r, be32(data + r) + low32(data));
  const std::uint64_t live_after = arena::live_bytes();
  native->arena_bytes = live_after > live_before ? live_after - live_before : 0;
  if (host::archive_log()) {
    log(fmt::format("engine: parsed {} raw {} KB, data copy {} KB, arena cost {} KB", joined_names(publics, 3, ","),
                    length / 1024, native->copied_bytes / 1024, native->arena_bytes / 1024));
  }
  host::archive_register(archive, std::move(native), raw_at, length);
  return 0;
}

void* host_public_address(TKV_Archive* archive, const char* name) {
  auto [answered, address] = host::archive_symbol_typed(archive, name);
  return answered ? address : archive_public(archive, name);
}

void host_locate_extern(TKV_Archive* archive, const char* name, void* address) {
  if (!host::archive_set_extern(archive, name, low32(address))) archive_locate_extern(archive, name, address);
}

const char* archive_extern(TKV_Archive* archive, std::int32_t index) {
  auto name = disc::archive::extern_name(image_of(archive), index);
  return name ? name->data() : nullptr;
}

void archive_locate_extern(TKV_Archive* archive, const char* name, void* address) {
  disc::archive::locate_extern(image_of(archive), name, low32(address));
}

void* archive_public(TKV_Archive* archive, const char* name) {
  auto offset = disc::archive::public_offset(image_of(archive), name);
  if (!offset) return nullptr;
  return static_cast<std::uint8_t*>(archive->top_ptr) + disc::archive::header_bytes + *offset;
}

TKV_Archive* load_symbols_one(const char* name, void** out, const char* symbol) {
  const std::uintptr_t list[] = {reinterpret_cast<std::uintptr_t>(out), reinterpret_cast<std::uintptr_t>(symbol), 0};
  return lbArchive_LoadSymbols(name, list, 3);
}

bool load_symbols_preload(TKV_Archive** out, const char* name, void** first, const std::uintptr_t* further,
                          std::uint32_t count) {
  std::vector<std::uintptr_t> list;
  list.reserve(std::size_t{count} + 1);
  list.push_back(reinterpret_cast<std::uintptr_t>(first));
  list.insert(list.end(), further, further + count);
  return lbArchive_80017040(out, name, list.data(), static_cast<std::int32_t>(list.size()));
}

void* load_common_fighter_data() {
  load_symbols_one("PlCo.dat", &common_fighter_data, "ftLoadCommonData");
  return common_fighter_data;
}

}  // namespace quorl_engine::console::files
