#pragma once
// The link groups: at engine boot, before any game code runs, every import
// slot of the game libraries receives its callee's export. The links are
// rows of (slot, export) in six groups; one loop walks them, groups G6 to G1,
// each group's rows in order. The same rows serve the later writers that
// re-point slots after the link step (a row may fill only an empty slot).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorl_core/src/link/slot.hpp"

namespace quorl_link {

struct LinkRow {
  const void* slot;  // identifies the slot (for checks); the write does the store
  void (*write)();
};

template <auto& S, typename std::remove_cvref_t<decltype(S)>::Fn Export>
void write_link() {
  S.fn = Export;
}

template <auto& S, typename std::remove_cvref_t<decltype(S)>::Fn Export>
void fill_link() {
  if (S.fn == nullptr) S.fn = Export;
}

// link_row<slot, export>: an unconditional write; fill_row<slot, export>: only
// when the slot is still empty.
template <auto& S, typename std::remove_cvref_t<decltype(S)>::Fn Export>
inline constexpr LinkRow link_row{&S, &write_link<S, Export>};

template <auto& S, typename std::remove_cvref_t<decltype(S)>::Fn Export>
inline constexpr LinkRow fill_row{&S, &fill_link<S, Export>};

// Groups by number: groups[0] is G1, groups[5] G6.
using LinkGroups = std::array<std::span<const LinkRow>, 6>;

// Writes every row: G6 first, G1 last, each group's rows in order.
void run_link_groups(const LinkGroups& groups);

// Writes the rows in order (the later writers of a boot step or command).
void apply(std::span<const LinkRow> rows);

// The slots written more than once by the groups, in boot order of their
// second write (the build check: each slot is linked exactly once).
std::vector<const void*> slots_linked_twice(const LinkGroups& groups);

// The game's link rows (generated from the link lists; empty until those land).
const LinkGroups& game_link_groups();

// The link root: the game's groups, then the hand-written links.
void install_link_groups(void (*install_manual_links)());

// Re-points one slot after boot; the last write wins.
template <class Sig>
void repoint(quorl::link::Slot<Sig>& slot, typename quorl::link::Slot<Sig>::Fn fn) {
  slot.fn = fn;
}

using quorl::link::fill_if_empty;

// Empties a slot, so its call sites take their fallback again.
template <class Sig>
void clear(quorl::link::Slot<Sig>& slot) {
  slot.fn = nullptr;
}

}  // namespace quorl_link
