#include "quorl_fighter/src/owned_cstrings.hpp"

#include <cstring>

#include "quorl_core/src/panic.hpp"

namespace quorl_fighter {

namespace {

// Never freed: the tables hold these until the process ends.
template <class T>
T* owned_array(std::size_t n) {
  if (n == 0) return nullptr;
  return new T[n]();
}

}  // namespace

const char* owned_cstring(std::string_view text) {
  if (text.size() == static_cast<std::size_t>(-1)) quorl::panic("capacity overflow");
  char* s = new char[text.size() + 1];
  std::memcpy(s, text.data(), text.size());
  s[text.size()] = '\0';
  return s;
}

CStringQuad* owned_cstring_quad(std::span<const std::string_view, 4> texts) {
  auto* q = new CStringQuad{};
  for (std::size_t i = 0; i < 4; ++i) q->s[i] = owned_cstring(texts[i]);
  return q;
}

CStringQuad* owned_opt_cstring_quad(std::span<const std::optional<std::string_view>, 4> texts) {
  auto* q = new CStringQuad{};
  for (std::size_t i = 0; i < 4; ++i) q->s[i] = texts[i] ? owned_cstring(*texts[i]) : nullptr;
  return q;
}

CStringRow* owned_cstring_pair_rows(std::span<const std::array<std::string_view, 2>> rows) {
  CStringRow* out = owned_array<CStringRow>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    out[i] = {{owned_cstring(rows[i][0]), owned_cstring(rows[i][1]), nullptr}};
  return out;
}

CStringRow* owned_cstring_triple_rows(std::span<const std::array<std::string_view, 3>> rows) {
  CStringRow* out = owned_array<CStringRow>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < 3; ++j) out[i].s[j] = owned_cstring(rows[i][j]);
  }
  return out;
}

CStringRow* owned_opt_cstring_triple_rows(std::span<const std::array<std::optional<std::string_view>, 3>> rows) {
  CStringRow* out = owned_array<CStringRow>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < 3; ++j) out[i].s[j] = rows[i][j] ? owned_cstring(*rows[i][j]) : nullptr;
  }
  return out;
}

}  // namespace quorl_fighter
