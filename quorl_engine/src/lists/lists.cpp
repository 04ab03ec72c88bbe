#include "quorl_engine/src/lists/lists.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/guarded.hpp"

namespace quorl_engine::lists {
namespace {

struct Names {
  std::vector<std::string> entries;
};
struct Watched {
  std::vector<std::uint32_t> words;
};
struct EchoWords {
  std::vector<std::uint32_t> words;
};
struct HitRuleWords {
  std::vector<std::uint32_t> words;
};

// fn(list) under the list's lock, with nothing landing in the game arena.
template <class List, class Fn>
decltype(auto) with_list(Fn&& fn) {
  quorl::alloc::routing::SuspendScope outside_arena;
  return quorl::process_guarded<List>().with(std::forward<Fn>(fn));
}

template <class Fn>
decltype(auto) with_input(InputWords which, Fn&& fn) {
  if (which == InputWords::echo) return with_list<EchoWords>([&](EchoWords& l) { return fn(l.words); });
  return with_list<HitRuleWords>([&](HitRuleWords& l) { return fn(l.words); });
}

}  // namespace

std::int32_t register_name(std::string_view bytes) {
  return with_list<Names>([&](Names& names) {
    names.entries.emplace_back(bytes);
    return first_name_handle - static_cast<std::int32_t>(names.entries.size() - 1);
  });
}

std::string lookup_name(std::int32_t handle) {
  return with_list<Names>([&](const Names& names) -> std::string {
    std::int64_t index = -static_cast<std::int64_t>(handle) + first_name_handle;
    if (index < 0 || static_cast<std::uint64_t>(index) >= names.entries.size()) return {};
    return names.entries[static_cast<std::size_t>(index)];
  });
}

bool note_unchanged(std::span<const std::uint32_t, watched_words> words) {
  return with_list<Watched>([&](Watched& w) {
    if (w.words.size() == words.size() && std::equal(words.begin(), words.end(), w.words.begin())) return true;
    w.words.assign(words.begin(), words.end());
    return false;
  });
}

void set_input_words(InputWords which, std::span<const std::uint32_t> words) {
  with_input(which, [&](std::vector<std::uint32_t>& list) { list.assign(words.begin(), words.end()); });
}

void clear_input_words(InputWords which) {
  with_input(which, [](std::vector<std::uint32_t>& list) { list.clear(); });
}

std::uint32_t input_word(InputWords which, std::uint64_t index) {
  return with_input(which, [&](const std::vector<std::uint32_t>& list) -> std::uint32_t {
    return index < list.size() ? list[static_cast<std::size_t>(index)] : 0;
  });
}

}  // namespace quorl_engine::lists
