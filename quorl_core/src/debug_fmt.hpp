#pragma once
// The "{:?}" notation of messages: texts quoted with escapes, lists in
// brackets ("["a", "b"]").
#include <string>
#include <string_view>

namespace quorl {

// "a\"b" for a"b; control characters as \n, \r, \t, \0 or \u{1b}.
std::string quoted(std::string_view text);

template <class Range>
std::string debug_list(const Range& items) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += quoted(std::string_view(item));
  }
  out += "]";
  return out;
}

}  // namespace quorl
