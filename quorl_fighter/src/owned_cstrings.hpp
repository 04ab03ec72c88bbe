#pragma once
// Owned C strings: the copies of names the per-kind tables hold, made at
// boot and never freed (the tables hold them until the process ends).
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace quorl_fighter {

// Exactly length + 1 bytes.
const char* owned_cstring(std::string_view text);

struct CStringQuad {
  const char* s[4];
};
struct CStringRow {
  const char* s[3];
};

CStringQuad* owned_cstring_quad(std::span<const std::string_view, 4> texts);
CStringQuad* owned_opt_cstring_quad(std::span<const std::optional<std::string_view>, 4> texts);
// Rows {first, second, null}.
CStringRow* owned_cstring_pair_rows(std::span<const std::array<std::string_view, 2>> rows);
CStringRow* owned_cstring_triple_rows(std::span<const std::array<std::string_view, 3>> rows);
CStringRow* owned_opt_cstring_triple_rows(std::span<const std::array<std::optional<std::string_view>, 3>> rows);

}  // namespace quorl_fighter
