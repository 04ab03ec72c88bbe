#pragma once
// The native by-name table: the names the generated name dispatch hands on
// when it has no row of its own, answered by native work (the rows are
// data/names/native_names.tsv).
#include <cstdint>

#include "quorl_link_abi/src/by_name.hpp"

namespace ext_dispatch {

// (1, answer) for a name of the table, (0, 0) for any other. Fewer words
// than the row reads stop the program.
quorl_link_abi::DispatchAnswer dispatch_native(const char* name, std::uint64_t length, const std::uint64_t* words,
                                               std::uint64_t count);

}  // namespace ext_dispatch
