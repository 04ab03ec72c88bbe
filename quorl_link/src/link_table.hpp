#pragma once
// The link name table: the game functions' names, sorted by their bytes, each
// with a C-ABI entry, through which code that knows a function only by name
// (mods made of the console's machine code) links against the game. Constant
// data generated from data/names at build time.
#include <cstdint>
#include <span>
#include <string_view>

#include "quorl_link/gen/names.hpp"

namespace quorl_link {

using LinkFn = void (*)();

struct LinkEntry {
  const char* name;  // not terminated: exactly `length` bytes
  std::uint64_t length;
  LinkFn entry;  // never null
};

struct LinkName {
  const char* name;
  std::uint64_t length;
};

extern const LinkEntry LINK_TABLE[gen::link_table_size];
extern const LinkEntry LINK_TABLE_TWO_OBJECT[gen::link_two_object_size];
extern const LinkName LINK_NAMES[gen::link_table_size];

std::span<const LinkEntry> link_table();
std::span<const LinkEntry> link_table_two_object();
std::span<const LinkName> link_names();

// Byte order, the shorter name first where one is a prefix of the other.
int compare_names(std::string_view a, std::string_view b);

// Binary search for the exact name; null when absent.
LinkFn find_exact(std::span<const LinkEntry> table, std::string_view name);
// The first record in table order whose name equals `name` with A-Z folded.
LinkFn find_folded(std::span<const LinkEntry> table, std::string_view name);
// The exact match, else the case-folded one, else null.
LinkFn lookup(std::span<const LinkEntry> table, std::string_view name);

// The entry of names whose function does nothing in this program.
void do_nothing_entry() noexcept;
// The entry of names whose function is not built yet: the missing-function
// rule ("TODO: <name> is not ported"); a stop ends the process.
std::uint64_t unbuilt_entry(const LinkEntry& entry) noexcept;

}  // namespace quorl_link
