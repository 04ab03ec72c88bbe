#pragma once
// Reads a minidump (format in dump_format.hpp) and describes it as text.
#include <string>
#include <string_view>

#include "quorl_core/src/result.hpp"

namespace quorl::crash::dump {

// The dump's contents as readable text, or why it cannot be read.
Result<std::string> describe(std::string_view bytes);

}  // namespace quorl::crash::dump
