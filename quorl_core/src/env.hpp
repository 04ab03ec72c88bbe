#pragma once
// Environment switches in their fixed forms. Each library reads its variables
// in its one switches module, most of them once into a process-wide value
// (see Switch below).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorl::env {

// The value as the system gives it (any bytes); absent when unset.
std::optional<std::string> raw(const char* name);

// The same without a copy, for readers that must not allocate; valid until
// the environment changes.
std::optional<std::string_view> raw_view(const char* name);

// The value when set and valid UTF-8; absent otherwise.
std::optional<std::string> text(const char* name);

// Presence: set with any value (the empty value included) means on.
bool present(const char* name);

// The engine flag rule: blanks trimmed, case ignored; unset, empty, "0",
// "off" and "false" are off, anything else on.
bool flag_rule(std::string_view value);
bool flag(const char* name);

// Exactly the text `want` (for example "1" or "off").
bool is_exactly(const char* name, std::string_view want);

// A text beginning with "1".
bool starts_with_1(const char* name);

// Unsigned decimal with an optional leading "+"; anything else is absent.
std::optional<std::uint64_t> u64(const char* name);
std::optional<std::uint32_t> u32(const char* name);
std::optional<std::int32_t> i32(const char* name);

// Set and not empty: the value, else absent.
std::optional<std::string> non_empty(const char* name);

// A value read once per process on first use; readers that fail store their
// default, so the failure is not retried.
template <class T>
class Switch {
 public:
  using Reader = T (*)();
  constexpr explicit Switch(Reader reader) : reader_(reader) {}
  const T& get() {
    std::call_once(once_, [this] { value_.emplace(reader_()); });
    return *value_;
  }

 private:
  Reader reader_;
  std::once_flag once_;
  std::optional<T> value_;
};

}  // namespace quorl::env
