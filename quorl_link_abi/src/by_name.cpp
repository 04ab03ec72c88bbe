#include "quorl_link_abi/src/by_name.hpp"

#include <fmt/format.h>

#include <atomic>

#include "quorl_core/src/link/missing.hpp"

namespace quorl_link_abi {
namespace {

// Written at boot on the game thread, read by every call by name.
constinit std::atomic<ByNameResolver> cells[3] = {nullptr, nullptr, nullptr};

std::atomic<ByNameResolver>& cell(Resolver which) { return cells[static_cast<int>(which)]; }

}  // namespace

ByNameResolver resolver(Resolver which) { return cell(which).load(std::memory_order_relaxed); }

void set_resolver(Resolver which, ByNameResolver fn) { cell(which).store(fn, std::memory_order_relaxed); }

std::uint64_t call_by_name(CallSite site, std::string_view name, const std::uint64_t* words, std::uint64_t count,
                           std::source_location where) {
  if (site == CallSite::two_slot) {
    if (ByNameResolver primary = resolver(Resolver::primary)) return primary(name.data(), name.size(), words, count);
  }
  if (ByNameResolver fallback = resolver(Resolver::fallback)) return fallback(name.data(), name.size(), words, count);
  quorl::link::stop(fmt::format("TODO: {} is not ported", name), where);
}

}  // namespace quorl_link_abi
