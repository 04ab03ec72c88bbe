#pragma once
// The engine's answers to the file and archive units' imports: the device
// requests over the current device, the auxiliary-memory allocator, the
// empty wait step, and an in-place parse of the big-endian archives with its
// symbol operations, which answer from the image itself.
#include <cstdint>

#include "quorl_engine/src/disc/dvd.hpp"
#include "quorl_runtime/src/types.hpp"

namespace quorl_engine::console::files {

// TKV_DevComRequestAt and TKV_DevComRequest over the current device.
std::uint32_t dev_com_request_at(std::int32_t entry, std::uint32_t src, std::uintptr_t dst, std::uint32_t size,
                                 std::uint16_t type, std::int32_t priority, TKV_DevComCallback done, std::uint32_t arg);
std::uint32_t dev_com_request(std::int32_t entry, std::uint32_t src, std::uint32_t dst, std::uint32_t size,
                              std::uint16_t type, std::int32_t priority, TKV_DevComCallback done, std::uint32_t arg);
// One step of a wait loop: reads complete inside the request, so there is
// nothing to wait for.
void wait_step();

// The auxiliary-memory allocator: a cursor from 0x4000 that only grows until
// ARFree hands everything back at once.
inline constexpr std::uint32_t aram_first = 0x4000;
inline constexpr std::uint32_t aram_size = 0x2000000;
std::uint32_t ar_alloc(std::uint32_t size);
std::uint32_t ar_free(std::uint32_t* length);
std::uint32_t ar_get_size();

// The archive record over a loaded image without an engine host (the file
// units on a bare device): native header words, data and string table
// pointers, the data block relocated in place (its pointer slots get the low
// 32 bits of the data block's address). The three table pointers stay null.
// -1 for an image whose size does not match its header; other damage stops
// with "host_parse: <error>". The symbol operations answer from the image.
std::int32_t parse_in_place(TKV_Archive* archive, void* image, std::uint32_t length);
const char* archive_extern(TKV_Archive* archive, std::int32_t index);
void archive_locate_extern(TKV_Archive* archive, const char* name, void* address);
void* archive_public(TKV_Archive* archive, const char* name);

// The booted engine's archive parse: the image must lie below 4 GiB (else it
// stops); a size that does not match the header is logged, reported with the
// byte-order text and answered with -1; the archive is decoded into its
// native image (a rejected archive stops with "host_parse: <error>"), the
// record filled with native header words and the native tables, the data
// block relocated in place, and the image registered under the record.
// QUORL_DAT_LIST, QUORL_DAT_ISSUES and QUORL_ARCHIVE_LOG add their lines.
std::int32_t host_parse(TKV_Archive* archive, void* image, std::uint32_t length);
// The public's native object for a registered record (null for a name that
// is no public, is untyped or is not decoded); the image's own answer for a
// record that is not registered.
void* host_public_address(TKV_Archive* archive, const char* name);
// The extern's chain from the registered record's image, else from the
// record's own image.
void host_locate_extern(TKV_Archive* archive, const char* name, void* address);

// Archive loads with fixed argument lists, for the units whose slots take
// them: one symbol; a first out-pointer and `count` further list words.
TKV_Archive* load_symbols_one(const char* name, void** out, const char* symbol);
bool load_symbols_preload(TKV_Archive** out, const char* name, void** first, const std::uintptr_t* further,
                          std::uint32_t count);
// The public "ftLoadCommonData" of "PlCo.dat", loaded again on every call.
void* load_common_fighter_data();

}  // namespace quorl_engine::console::files
