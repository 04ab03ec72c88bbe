#pragma once
// The process's memory mappings, read from /proc/self/maps through a fixed
// buffer: no allocation and no locks, so fault handlers and threads that
// hold others stopped may use it.
#include <cstdint>
#include <string_view>

namespace quorl_os::maps {

struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::uint64_t offset = 0;  // into the mapped file
  bool readable = false;
  bool writable = false;
  bool executable = false;
  std::string_view path;  // empty for anonymous memory; valid during the visit only
};

// Return false to stop the walk.
using Visitor = bool (*)(const Mapping& m, void* context);

// Visits every mapping in address order. False when the list cannot be read.
bool for_each(Visitor visit, void* context);

template <class F>
bool for_each(F&& f) {
  return for_each([](const Mapping& m, void* c) -> bool { return (*static_cast<F*>(c))(m); }, &f);
}

// The mapping that holds `address`; start and end stay 0 when none does.
Mapping containing(std::uintptr_t address);

}  // namespace quorl_os::maps
