#include "quorl_engine/src/console/services.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/console/files.hpp"
#include "quorl_engine/src/console/os.hpp"
#include "quorl_engine/src/disc/dvd.hpp"
#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace quorl_engine::console {
namespace {

constinit std::atomic<NamedValueReader> named_values{nullptr};

std::uintptr_t address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

std::uintptr_t named_value(const char* name) {
  NamedValueReader reader = named_values.load(std::memory_order_relaxed);
  if (name == nullptr || reader == nullptr) return 0;
  return reader(name).value_or(0);
}

// Where a request's address lies: an offset into the auxiliary memory (grown
// as far as the request reaches, so a copy never runs past its end) or an
// address in the host's memory.
std::uint8_t* request_bytes(std::vector<std::uint8_t>& aux, std::uint32_t at, std::uint32_t length) {
  if (at >= aux_memory_size) return reinterpret_cast<std::uint8_t*>(std::uintptr_t{at});
  std::uint64_t end = std::uint64_t{at} + length;
  if (aux.size() < end) aux.resize(end, 0);
  return aux.data() + at;
}

}  // namespace

void* os_get_arena_lo() { return reinterpret_cast<void*>(host::Host::get().os.arena_lo); }

void* os_get_arena_hi() { return reinterpret_cast<void*>(host::Host::get().os.arena_hi); }

void os_set_arena_lo(void* lo) { host::Host::get().os.arena_lo = address(lo); }

std::uint32_t os_get_physical_mem_size() { return static_cast<std::uint32_t>(host::Host::get().block_size()); }

std::int32_t path_to_entry(const char* path) {
  std::string text = quorl::text::lossy_utf8(path);
  std::int32_t entry = disc::dvd::convert_path(text.c_str());
  if (entry < 0) {
    fmt::print(stderr, "engine: disc has no file {}\n", text);
  } else if (quorl_engine::host::engine_log()) {
    fmt::print(stderr, "engine: path {} = entry {}\n", text, entry);
  }
  return entry;
}

std::uint32_t dev_com_request_deferred(std::int32_t entry, std::uint32_t src, std::uint32_t dst, std::uint32_t size,
                                       std::uint16_t type, std::int32_t priority, TKV_DevComCallback callback,
                                       std::uint32_t arg) {
  host::Host& host = host::Host::get();
  disc::dvd::host_dev_com_request(entry, src, dst, size, type, priority, nullptr, 0);
  if (callback != nullptr) {
    bool hand_on = type == disc::dvd::type_main || host.in_block(dst);
    host::async::defer_completion(callback, arg, hand_on ? reinterpret_cast<void*>(std::uintptr_t{dst}) : nullptr);
  }
  return 0;
}

void arq_post_request(ARQRequest* request, std::uint32_t owner, std::uint32_t type, std::uint32_t priority,
                      std::uint32_t source, std::uint32_t dest, std::uint32_t length, ARQCallback callback) {
  host::Host& host = host::Host::get();
  if (request != nullptr) {
    request->owner = owner;
    request->type = type;
    request->priority = priority;
    request->source = source;
    request->dest = dest;
    request->length = length;
  }
  if (length != 0 && source != dest) {
    std::vector<std::uint8_t>& aux = host.device.aram;
    // Both ends first: growing may move the buffer.
    request_bytes(aux, source, length);
    request_bytes(aux, dest, length);
    std::memmove(request_bytes(aux, dest, length), request_bytes(aux, source, length), length);
  }
  if (callback != nullptr) callback(request);
}

const char* demo_motion_file_name(std::int32_t fighter_kind, std::int32_t arg) {
  switch (fighter_kind) {
    case 0: return arg == 10 ? "ftDemoVi1101MotionFileTovrel" : "ftDemoVi0102MotionFileTovrel";
    case 17:
      if (arg == 9) return "ftDemoVi0102MotionFileBrontle";
      if (arg == 10) return "ftDemoVi1101MotionFileBrontle";
      return nullptr;
    case 31: return arg == 15 ? "ftDemoVi1201V2MotionFileZoldrusk" : nullptr;
    default: return nullptr;
  }
}

void set_named_value_reader(NamedValueReader reader) { named_values.store(reader, std::memory_order_relaxed); }

std::uintptr_t demo_motion_file_kind0(std::int32_t arg) { return named_value(demo_motion_file_name(0, arg)); }

std::uintptr_t demo_motion_file_kind17(std::int32_t arg) { return named_value(demo_motion_file_name(17, arg)); }

std::uintptr_t demo_motion_file_kind31(std::int32_t arg) { return named_value(demo_motion_file_name(31, arg)); }

}  // namespace quorl_engine::console
