#pragma once
// The fuzz targets build with clang 14, whose standard library headers
// leave std::source_location out (the compiler lacks the builtin it needs).
// The slot and panic core only pass locations on to their messages, so an
// empty location serves: file "?" and line 0.
#include <source_location>

#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
  static constexpr source_location current() noexcept { return {}; }
  constexpr const char* file_name() const noexcept { return "?"; }
  constexpr const char* function_name() const noexcept { return "?"; }
  constexpr unsigned line() const noexcept { return 0; }
  constexpr unsigned column() const noexcept { return 0; }
};
}  // namespace std
#endif
