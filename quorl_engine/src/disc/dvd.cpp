#include "quorl_engine/src/disc/dvd.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/switches.hpp"

namespace quorl_engine::disc::dvd {

namespace {

constinit Device* current = nullptr;

void grow_aram(Device& d, std::uint64_t end) {
  if (d.aram.size() < end) d.aram.resize(end, 0);
}

void log_request(Device& d, std::int32_t entry, std::uint32_t src, std::uintptr_t dst, std::uint32_t size,
                 std::uint32_t type) {
  fmt::print(stderr, "engine: dev_com file {} src {:#x} dst {:#x} size {:#x} type {:#x}\n", entry, src, dst, size,
             type);
  if (auto head = d.disc->read_entry(entry, 0, 16)) {
    fmt::print(stderr, "engine:   head [{:02x}] flen {:#x}\n", fmt::join(*head, ", "),
               d.disc->file_len(entry).value_or(0));
  }
}

bool in_arena(std::uintptr_t dst, std::uint32_t size) {
  std::uintptr_t lo = arena::base();
  return lo != 0 && dst >= lo && dst + size <= arena::committed_end();
}

// The first n bytes come from the read, the rest of size is zero. An empty
// read has no data pointer, and memcpy wants one even for no bytes.
void deliver(std::uint8_t* out, const tcm::Bytes& bytes, std::uint32_t n, std::uint32_t size) {
  if (n != 0) std::memcpy(out, bytes.data(), n);
  if (size != n) std::memset(out + n, 0, size - n);
}

}  // namespace

void set_device(Device* device) { current = device; }

Device& device() {
  if (current == nullptr) quorl::panic("quorl_engine::Host::boot has not run");
  return *current;
}

bool has_device() { return current != nullptr; }

std::int32_t convert_path(const char* path) { return device().disc->resolve(path); }

std::int32_t convert_path_text(const char* text, std::uint32_t length) {
  std::string path(text, length);
  if (path.find('\0') != std::string::npos) {
    quorl::panic("internal error: DVDConvertPathToEntrynum: the path holds a zero byte");
  }
  return convert_path(path.c_str());
}

std::int32_t fast_open(std::int32_t entry, DVDFileInfo* info) {
  auto length = device().disc->file_len(entry);
  if (!length) return 0;
  info->entry = entry;
  info->length = *length;
  return 1;
}

std::int32_t close(DVDFileInfo*) {
  device();
  return 1;
}

std::uint32_t host_dev_com_request(std::int32_t entry, std::uint32_t src, std::uintptr_t dst, std::uint32_t size,
                                   std::uint32_t type, std::int32_t, TKV_DevComCallback done, std::uint32_t arg) {
  Device& d = device();
  if (quorl_engine::host::engine_log()) log_request(d, entry, src, dst, size, type);
  if (type == type_aram_copy) {
    grow_aram(d, std::max<std::uint64_t>(std::uint64_t{src} + size, std::uint64_t{dst} + size));
    // An empty auxiliary memory has no data pointer to hand memmove.
    if (size != 0) std::memmove(d.aram.data() + dst, d.aram.data() + src, size);
    if (done != nullptr) done(0, arg, nullptr, 0);
    return 0;
  }
  d.last_access_ms =
      std::uint64_t(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - d.start).count()) +
      1;
  auto length = d.disc->file_len(entry);
  if (!length) quorl::panicf("host_dev_com_request: entry {} is not a file", entry);
  std::uint32_t n = src < *length ? std::min(size, *length - src) : 0;
  // A read that starts past the end delivers nothing and only zero-fills.
  auto bytes = n != 0 ? d.disc->read_entry(entry, src, n) : quorl::Result<tcm::Bytes>(tcm::Bytes{});
  if (!bytes) quorl::panicf("host_dev_com_request: {}", bytes.error());
  bool memory = in_arena(dst, size) || type == type_main;
  if (memory) {
    deliver(reinterpret_cast<std::uint8_t*>(dst), *bytes, n, size);
  } else if (type == type_aram) {
    grow_aram(d, std::uint64_t{dst} + size);
    deliver(d.aram.data() + dst, *bytes, n, size);
  } else {
    quorl::panicf("host_dev_com_request: unsupported request type {:#x}", type);
  }
  if (done != nullptr) done(0, arg, memory ? reinterpret_cast<void*>(dst) : nullptr, 0);
  return 0;
}

}  // namespace quorl_engine::disc::dvd
