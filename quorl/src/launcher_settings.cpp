// The launcher's settings file: its pairs, their environment values, and the
// fps cap rule the --fps option shares.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "quorl/src/launcher_compat.hpp"
#include "quorl_core/src/text.hpp"

namespace quorl::launcher_compat {
namespace {

// Length of the white-space character at `at` (0: none): ASCII white space
// and the Unicode space characters.
std::size_t space_at(std::string_view s, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  auto byte = [&](std::size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0; };
  if (c == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0)) return 2;
  if (c == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80) return 3;
  if (c == 0xe2 && byte(1) == 0x80 &&
      ((byte(2) >= 0x80 && byte(2) <= 0x8a) || byte(2) == 0xa8 || byte(2) == 0xa9 || byte(2) == 0xaf)) {
    return 3;
  }
  if (c == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f) return 3;
  if (c == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
  return 0;
}

std::string_view trim_unicode(std::string_view s) {
  while (!s.empty() && space_at(s, 0) != 0) s.remove_prefix(space_at(s, 0));
  while (!s.empty()) {
    std::size_t cut = 0;
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
      if (space_at(s, s.size() - n) == n) cut = n;
    }
    if (cut == 0) break;
    s.remove_suffix(cut);
  }
  return s;
}

std::optional<std::int64_t> parse_i64(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

// A decimal floating-point number in the standard text form (sign, digits
// with an optional point, an optional exponent; or inf, infinity, nan).
std::optional<double> parse_float(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == "inf" || body == "infinity" || body == "nan") return std::strtod(std::string(s).c_str(), nullptr);
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  return std::strtod(std::string(s).c_str(), nullptr);
}

std::optional<std::string> percent(std::string_view value) {
  auto v = text::parse_i32(value);
  if (!v) return std::nullopt;
  return std::to_string(std::clamp(*v, 0, 100));
}

}  // namespace

void set_env(Pairs& list, std::string_view name, std::string_view value) {
  std::erase_if(list, [&](const auto& p) { return p.first == name; });
  list.emplace_back(std::string(name), std::string(value));
}

std::vector<std::pair<std::string, std::string>> settings_pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode(line);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (std::size_t n = space_at(line, i); n != 0) {
        out.emplace_back(std::string(line.substr(0, i)), std::string(trim_unicode(line.substr(i + n))));
        break;
      }
    }
  }
  return out;
}

bool settings_flag(std::string_view value) {
  auto v = parse_i64(trim_unicode(value));
  return v && *v != 0;
}

FpsCap fps_cap(std::string_view text) {
  const std::string t = text::ascii_lower(trim_unicode(text));
  if (t == "0" || t == "unlocked") return {"off", ""};
  if (t == "-1" || t == "monitor") return {std::nullopt, "follows the display (vsync); no separate cap here"};
  std::optional<double> v = parse_float(t);
  if (!v) return {std::nullopt, "not a number: ignored"};
  if (*v < 30) return {std::nullopt, "below 30: ignored, as his settings reader does"};
  const double cap = std::isfinite(*v) ? std::min(std::round(*v), 1000.0) : 1000.0;
  return {fmt::format("{}", static_cast<std::int64_t>(cap)), ""};
}

SettingsEnv port_settings_env(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto last = [&](std::string_view key) -> std::optional<std::string> {
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
      if (it->first == key) return it->second;
    }
    return std::nullopt;
  };
  SettingsEnv out;
  if (auto v = last("fullscreen")) {
    const std::optional<std::string> exclusive = last("exclusivefullscreen");
    set_env(out.env, "QUORL_FULLSCREEN",
            settings_flag(*v) ? (exclusive && settings_flag(*exclusive) ? "exclusive" : "borderless") : "off");
  }
  const auto wide = last("widescreen"), true_wide = last("truewidescreen");
  if (wide || true_wide) {
    const bool on = (wide && settings_flag(*wide)) || (true_wide && settings_flag(*true_wide));
    set_env(out.env, "QUORL_WIDESCREEN", on ? "1" : "0");
  }
  if (auto v = last("window"); v && v->find_first_of("xX") != std::string::npos) set_env(out.env, "QUORL_WINDOW", *v);
  std::optional<std::int64_t> scale;
  if (auto v = last("scale")) {
    if ((scale = parse_i64(*v))) {
      set_env(out.env, "QUORL_RENDER_SCALE", *scale < 1 ? "auto" : std::to_string(std::min<std::int64_t>(*scale, 8)));
    }
  }
  if (auto v = last("ssaa")) {
    std::optional<std::int64_t> n = parse_i64(*v);
    if (n && *n == 1) {
    } else if (n && *n >= 2 && *n <= 4 && scale && *scale >= 1) {
      const __int128 product = static_cast<__int128>(*scale) * *n;
      const std::int64_t render = product > 8 ? 8 : static_cast<std::int64_t>(product);
      out.log.push_back(fmt::format("ssaa {} x scale {} -> render scale {}{}", *n, *scale, render,
                                    product > 8 ? " (capped at 8)" : ""));
      set_env(out.env, "QUORL_RENDER_SCALE", std::to_string(render));
    } else if (n && *n >= 2 && *n <= 4) {
      out.log.push_back(fmt::format(
          "ssaa {}: the render scale is automatic here (it already supersamples a small window), nothing to do", *n));
    } else {
      out.log.push_back(fmt::format("ssaa {}: not 1..4, ignored (his reader does the same)", trim_unicode(*v)));
    }
  }
  if (auto v = last("fps")) {
    const std::string_view trimmed = trim_unicode(*v);
    FpsCap cap = fps_cap(*v);
    if (cap.cap) {
      out.log.push_back(
          fmt::format("fps {} -> fps cap {} (presented frames only; the game stays at 60 Hz, no interpolation)",
                      trimmed, *cap.cap));
      set_env(out.env, "QUORL_FPS_CAP", *cap.cap);
    } else {
      out.log.push_back(fmt::format("fps {}: {}", trimmed, cap.reason));
    }
  }
  if (auto v = last("msaa")) {
    if (auto n = text::parse_u32(*v)) {
      set_env(out.env, "QUORL_MSAA", *n <= 1 ? "1" : *n <= 3 ? "2" : *n <= 7 ? "4" : "8");
    }
  }
  if (auto v = last("vsync")) set_env(out.env, "QUORL_VSYNC", settings_flag(*v) ? "on" : "off");
  if (auto v = last("volume")) {
    if (auto p = percent(*v)) set_env(out.env, "QUORL_VOLUME", *p);
  }
  if (auto v = last("audio_device")) {
    if (std::string_view t = trim_unicode(*v); !t.empty()) set_env(out.env, "QUORL_AUDIO_DEVICE_ID", t);
  }
  if (auto v = last("music")) {
    if (auto p = percent(*v)) set_env(out.env, "QUORL_MUSIC", *p);
  }
  if (auto v = last("backgroundinput")) set_env(out.env, "QUORL_BACKGROUND_INPUT", settings_flag(*v) ? "1" : "0");
  return out;
}

}  // namespace quorl::launcher_compat
