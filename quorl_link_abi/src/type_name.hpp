#pragma once
// The names of types in link messages, as the compiler spells them; a type
// may specialise link_type_name to give its own name.
#include <string_view>

namespace quorl_link_abi {
namespace detail {

template <class T>
constexpr std::string_view spelled_type_name() {
  std::string_view f = __PRETTY_FUNCTION__;  // "... [with T = <type>; ...]" or "... [with T = <type>]"
  std::string_view key = "T = ";
  auto start = f.find(key) + key.size();
  auto end = f.find_first_of(";]", start);
  return f.substr(start, end - start);
}

}  // namespace detail

template <class T>
inline constexpr std::string_view link_type_name = detail::spelled_type_name<T>();

}  // namespace quorl_link_abi
