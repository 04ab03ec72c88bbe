#include "quorl_engine/src/host/not_built.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/guarded.hpp"

namespace quorl_engine::host {
namespace {

struct Seen;
quorl::Guarded<std::vector<std::string>>& seen() {
  return quorl::alloc::routing::process_object<quorl::Guarded<std::vector<std::string>>, Seen>();
}

}  // namespace

void not_built(std::string_view what) {
  // The list is the engine's, never the game arena's.
  quorl::alloc::routing::SuspendScope outside_arena;
  auto names = seen().lock();
  if (std::find(names->begin(), names->end(), what) != names->end()) return;
  names->emplace_back(what);
  fmt::print(stderr, "engine: {} not built yet\n", what);
}

bool logged_not_built(std::string_view what) {
  return seen().with([&](const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), what) != names.end();
  });
}

}  // namespace quorl_engine::host
