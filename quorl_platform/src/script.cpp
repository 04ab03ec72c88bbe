#include "quorl_platform/src/script.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "quorl_platform/src/log.hpp"

namespace quorl_platform::script {
namespace {

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && ascii_space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !ascii_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Large enough for every field, small enough never to overflow.
constexpr std::int64_t kSaturate = std::int64_t{1} << 40;

std::optional<std::int64_t> decimal(std::string_view t) {
  bool neg = false;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  std::int64_t v = 0;
  std::size_t digits = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
    if (v < kSaturate) v = v * 10 + (t[i] - '0');
  }
  if (digits == 0) return std::nullopt;
  return neg ? -v : v;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::int64_t> hexadecimal(std::string_view t) {
  bool neg = false;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i + 2 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && hex_digit(t[i + 2]) >= 0) i += 2;
  std::int64_t v = 0;
  std::size_t digits = 0;
  for (; i < t.size() && hex_digit(t[i]) >= 0; ++i, ++digits) {
    if (v < kSaturate) v = v * 16 + hex_digit(t[i]);
  }
  if (digits == 0) return std::nullopt;
  return neg ? -v : v;
}

std::uint32_t at_least_one(std::optional<std::int64_t> v, std::uint32_t fallback) {
  if (!v) return fallback;
  if (*v < 1) return 1;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(*v, 0xFFFFFFFF));
}

std::uint8_t byte_of(std::optional<std::int64_t> v) { return v ? static_cast<std::uint8_t>(*v & 0xFF) : 0; }

std::optional<ScriptSegment> parse_line(std::string_view line) {
  std::vector<std::string_view> t = tokens(line);
  auto arg = [&](std::size_t n) -> std::string_view { return n < t.size() ? t[n] : std::string_view{}; };
  ScriptSegment seg;
  if (line.starts_with("until")) {
    std::optional<std::int64_t> scene = decimal(arg(1));
    if (!scene) return std::nullopt;
    seg.frames = 1;
    seg.until_scene = static_cast<std::int16_t>(*scene);
    seg.buttons = static_cast<std::uint16_t>(hexadecimal(arg(2)).value_or(0));
    seg.on = at_least_one(decimal(arg(3)), 1);
    seg.period = at_least_one(decimal(arg(4)), 1);
    return seg;
  }
  if (line.starts_with("seek")) {
    std::optional<std::int64_t> target = decimal(arg(1));
    if (!target) return std::nullopt;
    seg.seek_target = static_cast<std::int16_t>(*target);
    seg.values[0] = byte_of(decimal(arg(2)));
    seg.values[1] = byte_of(decimal(arg(3)));
    seg.on = at_least_one(decimal(arg(4)), 2);
    seg.period = at_least_one(decimal(arg(5)), 20);
    seg.frames = at_least_one(decimal(arg(6)), 300);
    return seg;
  }
  std::optional<std::int64_t> frames = decimal(arg(0));
  std::optional<std::int64_t> buttons = hexadecimal(arg(1));
  if (!frames || *frames <= 0 || !buttons) return std::nullopt;
  seg.frames = static_cast<std::uint32_t>(std::min<std::int64_t>(*frames, 0xFFFFFFFF));
  seg.buttons = static_cast<std::uint16_t>(*buttons);
  for (std::size_t n = 0; n < 6; ++n) {
    std::optional<std::int64_t> v = decimal(arg(2 + n));
    if (!v) break;  // the first non-number ends the list
    seg.values[n] = byte_of(v);
  }
  return seg;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

Observation& observation() {
  static Observation cells;
  return cells;
}

void observe_scene(std::int32_t code) {
  observation().scene_code = code;
  observation().in_match = code == 2 || code == 3;
}

void observe_stage_hover(std::int32_t stage) { observation().stage_hover = stage; }

std::uint8_t channel_mask(const char* value, std::uint8_t default_mask) {
  if (value == nullptr || value[0] == '\0') return default_mask;
  std::uint8_t mask = 0;
  for (const char* c = value; *c; ++c) {
    if (*c >= '0' && *c <= '3') mask |= static_cast<std::uint8_t>(1u << (*c - '0'));
  }
  return mask == 0 ? 1 : mask;
}

PadScript PadScript::parse(std::string_view text, std::uint8_t mask) {
  PadScript script;
  script.mask_ = mask;
  while (!text.empty() && script.segments_.size() < kMaxSegments) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#' || line.front() == '\r') continue;
    if (std::optional<ScriptSegment> seg = parse_line(line)) script.segments_.push_back(*seg);
  }
  return script;
}

std::unique_ptr<PadScript> PadScript::load(const char* script_var, const char* channels_var,
                                           std::uint8_t default_mask) {
  const char* path = std::getenv(script_var);
  if (path == nullptr || path[0] == '\0') return nullptr;
  std::string lower(path);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.ends_with(".lua")) {
    platform_log(fmt::format("jx: pad script: .lua scripts are not supported by the Vesk platform yet ({})", path));
    return nullptr;
  }
  std::uint8_t mask = channel_mask(std::getenv(channels_var), default_mask);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream body;
  if (in) body << in.rdbuf();
  if (!in || in.bad() || !valid_utf8(body.str())) {
    platform_log(fmt::format("jx: pad script: cannot open {}", path));
    return nullptr;
  }
  auto script = std::make_unique<PadScript>(parse(body.str(), mask));
  platform_log(fmt::format("jx: pad script: {} segments from {}", script->segments_.size(), path));
  return script;
}

std::unique_ptr<PadScript> PadScript::from_env() { return load("QUORL_PAD_SCRIPT", "QUORL_PAD_CHANNELS", 1); }

std::uint32_t PadScript::apply(PADStatus* samples) {
  if (segments_.empty()) return 0;
  const Observation& cells = observation();
  std::size_t last = segments_.size() - 1;
  while (index_ < last) {
    const ScriptSegment& seg = segments_[index_];
    if (seg.until_scene >= 0) {
      if (cells.scene_code != seg.until_scene) break;
    } else if (seg.seek_target >= 0) {
      if (cells.stage_hover != seg.seek_target && pulses_ < seg.frames) break;
      if (pulses_ > 0) {
        platform_log(fmt::format("jx: pad script: seek {} done after {} frames (hover {})", seg.seek_target, pulses_,
                                 cells.stage_hover));
      }
    } else {
      break;
    }
    ++index_;
    remaining_ = 0;
    pulses_ = 0;
  }
  if (index_ > last) index_ = last;

  const ScriptSegment& seg = segments_[index_];
  bool no_start = cells.in_match && pad_no_pause();
  std::uint32_t written = 0;
  auto fill = [&](auto&& write) {
    for (int n = 0; n < 4; ++n) {
      if (!(mask_ & (1u << n))) continue;
      write(samples[n]);
      samples[n].err = PAD_ERR_NONE;
      if (no_start) samples[n].button &= static_cast<std::uint16_t>(~PAD_BUTTON_START);
      written |= 1u << n;
    }
  };
  if (seg.until_scene < 0 && seg.seek_target < 0) {
    if (remaining_ == 0) remaining_ = seg.frames;
    fill([&](PADStatus& s) {
      s.button = seg.buttons;
      s.stickX = static_cast<std::int8_t>(seg.values[0]);
      s.stickY = static_cast<std::int8_t>(seg.values[1]);
      s.triggerLeft = seg.values[2];
      s.triggerRight = seg.values[3];
      s.substickX = static_cast<std::int8_t>(seg.values[4]);
      s.substickY = static_cast<std::int8_t>(seg.values[5]);
    });
    if (--remaining_ == 0) ++index_;
  } else {
    bool pressed = pulses_ % seg.period < seg.on;
    ++pulses_;
    fill([&](PADStatus& s) {
      s.button = pressed ? seg.buttons : 0;
      s.stickX = pressed ? static_cast<std::int8_t>(seg.values[0]) : 0;
      s.stickY = pressed ? static_cast<std::int8_t>(seg.values[1]) : 0;
      s.substickX = 0;
      s.substickY = 0;
      s.triggerLeft = 0;
      s.triggerRight = 0;
    });
  }
  return written;
}

}  // namespace quorl_platform::script
