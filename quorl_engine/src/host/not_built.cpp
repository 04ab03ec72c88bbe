#include "quorl_engine/src/host/not_built.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"

namespace quorl_engine::host {
namespace {

struct Seen {
  std::mutex lock;
  std::vector<std::string> names;
};

Seen& seen() { return quorl::alloc::routing::process_object<Seen>(); }

}  // namespace

void not_built(std::string_view what) {
  // The list is the engine's, never the game arena's.
  quorl::alloc::routing::SuspendScope outside_arena;
  Seen& s = seen();
  std::lock_guard guard(s.lock);
  if (std::find(s.names.begin(), s.names.end(), what) != s.names.end()) return;
  s.names.emplace_back(what);
  fmt::print(stderr, "engine: {} not built yet\n", what);
}

bool logged_not_built(std::string_view what) {
  Seen& s = seen();
  std::lock_guard guard(s.lock);
  return std::find(s.names.begin(), s.names.end(), what) != s.names.end();
}

}  // namespace quorl_engine::host
