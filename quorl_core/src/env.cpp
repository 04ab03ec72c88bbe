#include "quorl_core/src/env.hpp"

#include <cstdlib>

#include "quorl_core/src/text.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl::env {

std::optional<std::string> raw(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> text(const char* name) {
  auto v = raw(name);
  if (!v || !quorl::text::valid_utf8(*v)) return std::nullopt;
  return v;
}

std::optional<std::string_view> raw_view(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

bool present(const char* name) { return std::getenv(name) != nullptr; }

bool flag_rule(std::string_view value) { return quorl_os::process::flag_rule(value); }

bool flag(const char* name) {
  auto v = text(name);
  return v && flag_rule(*v);
}

bool is_exactly(const char* name, std::string_view want) {
  auto v = raw(name);
  return v && *v == want;
}

bool starts_with_1(const char* name) {
  auto v = raw(name);
  return v && !v->empty() && (*v)[0] == '1';
}

std::optional<std::uint64_t> u64(const char* name) {
  auto v = text(name);
  return v ? quorl::text::parse_u64(*v) : std::nullopt;
}

std::optional<std::uint32_t> u32(const char* name) {
  auto v = text(name);
  return v ? quorl::text::parse_u32(*v) : std::nullopt;
}

std::optional<std::int32_t> i32(const char* name) {
  auto v = text(name);
  return v ? quorl::text::parse_i32(*v) : std::nullopt;
}

std::optional<std::string> non_empty(const char* name) {
  auto v = text(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

}  // namespace quorl::env
