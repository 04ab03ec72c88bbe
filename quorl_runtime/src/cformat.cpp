#include "quorl_runtime/src/cformat.hpp"

#include <bit>
#include <cstdio>
#include <cstring>

namespace quorl_runtime::cformat {

namespace {

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_length(char c) { return std::strchr("hlLqjzt", c) != nullptr && c != 0; }
bool is_float_conv(char c) { return std::strchr("eEfFgGaA", c) != nullptr && c != 0; }

template <class T>
void append_printf(std::string& out, const std::string& directive, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, directive.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), directive.c_str(), value);
  big.resize(static_cast<std::size_t>(n));
  out += big;
}

double as_double(const Arg& a) {
  switch (a.kind) {
    case kind_f64: return std::bit_cast<double>(a.value);
    case kind_s32: return static_cast<std::int32_t>(a.value);
    default: return static_cast<double>(static_cast<std::uint32_t>(a.value));
  }
}

}  // namespace

Directive read_directive(std::string_view f, std::size_t percent) {
  Directive d{percent + 1, 0, "%"};
  std::size_t i = percent + 1;
  if (i < f.size() && f[i] == '%') return {i + 1, 0, "%%"};
  while (i < f.size() && is_flag(f[i])) d.directive += f[i++];
  while (i < f.size() && is_digit(f[i])) d.directive += f[i++];
  if (i < f.size() && f[i] == '.') {
    d.directive += f[i++];
    while (i < f.size() && is_digit(f[i])) d.directive += f[i++];
  }
  while (i < f.size() && is_length(f[i])) ++i;
  if (i >= f.size()) return {f.size(), 0, d.directive};
  d.conversion = f[i];
  d.end = i + 1;
  return d;
}

std::string format(std::string_view f, std::span<const Arg> args) {
  std::string out;
  std::size_t next = 0;
  auto take = [&]() -> Arg { return next < args.size() ? args[next++] : (++next, Arg{kind_s32, 0}); };
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    Directive d = read_directive(f, i);
    i = d.end;
    if (d.directive == "%%") {
      out += '%';
      continue;
    }
    if (d.conversion == 0) break;
    char c = d.conversion;
    if (is_float_conv(c)) {
      append_printf(out, d.directive + c, as_double(take()));
    } else if (c == 's') {
      Arg a = take();
      const char* text =
          a.kind == kind_text ? reinterpret_cast<const char*>(static_cast<std::uintptr_t>(a.value)) : nullptr;
      append_printf(out, d.directive + 's', text ? text : "(null)");
    } else if (c == 'd' || c == 'i') {
      append_printf(out, d.directive + 'd', static_cast<std::int32_t>(take().value));
    } else if (c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'c') {
      append_printf(out, d.directive + c, static_cast<std::uint32_t>(take().value));
    } else if (c == 'p') {
      // The console prints pointers as 32-bit hexadecimal numbers.
      append_printf(out, "%#" + d.directive.substr(1) + "x", static_cast<std::uint32_t>(take().value));
    } else if (c == 'n') {
      take();
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quorl_runtime::cformat
