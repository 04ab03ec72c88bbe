#pragma once
// Small text helpers shared by readers of outside input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::text {

bool valid_utf8(std::string_view s);

// Invalid UTF-8 sequences become U+FFFD.
std::string lossy_utf8(std::string_view s);

// Largest n <= max such that s[0, n) does not split a UTF-8 character.
std::size_t char_boundary_at_or_below(std::string_view s, std::size_t max);

std::string_view trim(std::string_view s);  // ASCII white space at both ends
std::string ascii_lower(std::string_view s);

// Unsigned decimal with one optional leading "+": no blanks, no other
// characters, no overflow. Anything else is absent.
std::optional<std::uint64_t> parse_u64(std::string_view s);
std::optional<std::uint32_t> parse_u32(std::string_view s);
// Signed decimal with one optional "+" or "-".
std::optional<std::int32_t> parse_i32(std::string_view s);
// A decimal floating-point number with one optional leading "+" (a sign
// after it is refused), as the whole text.
std::optional<double> parse_f64(std::string_view s);
// Hexadecimal digits with an optional leading "+", at most 64 bits.
std::optional<std::uint64_t> parse_hex_u64(std::string_view s);

// The reason a number did not parse, in the wording of the number readers:
// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type".
enum class NumberError { empty, invalid_digit, overflow };
std::string_view number_error_text(NumberError e);
// Unsigned decimal u32 (optional "+") with the reason on failure.
struct U32Parse {
  std::optional<std::uint32_t> value;
  NumberError error = NumberError::empty;
};
U32Parse parse_u32_detailed(std::string_view s);
U32Parse parse_hex_u32_detailed(std::string_view s);

std::vector<std::string_view> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace quorl::text
