#pragma once
// The snapshot mask file written beside the executable ("--write-snapmask").
#include <cstdint>
#include <string>

#include "quorl_core/src/result.hpp"

namespace quorl::snapmask {

// Writes the mask for the executable at `exe_path`; the number of game spans
// written, or the error text. The writer is not built yet.
Result<std::uint64_t> write_snapmask(const std::string& exe_path);

}  // namespace quorl::snapmask
