#include "quorl_engine/src/display/view_aspect.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace quorl_engine::display {
namespace {

struct State {
  float window_ratio = 0.0f;
  bool camera_mode = false;
  bool widescreen = false;
  std::uint32_t fixed = unset;
  std::uint32_t recorded_kind = unset;
  SceneKindSource scene_kind = nullptr;
  std::uint8_t fill = 0;
  std::uint8_t suppress = 0;
  bool wide_projection = false;
};

State& state() {
  static constinit State s;
  return s;
}

float as_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }

float clamp_ratio(float r) { return std::clamp(r, as_float(aspect_4_3), as_float(aspect_32_9)); }

bool stored_ratio(std::uint32_t bits) { return bits != 0 && bits != unset; }

std::uint32_t current_kind() {
  const State& s = state();
  std::optional<std::uint32_t> current = s.scene_kind != nullptr ? s.scene_kind() : std::nullopt;
  return current.value_or(s.recorded_kind);
}

constexpr float widening_per_ratio = 0.82191783f;  // 1.0 at 4:3
constexpr std::uint32_t one_bits = 0x3F800000;
constexpr std::uint32_t wide_16_9_scale = 0x3FBB082F;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void set_window_size(std::uint32_t width, std::uint32_t height) {
  if (width != 0 && height != 0) state().window_ratio = static_cast<float>(width) / static_cast<float>(height);
}
void set_camera_mode(bool camera) { state().camera_mode = camera; }
void set_widescreen(bool on) { state().widescreen = on; }

void set_aspect(std::uint32_t bits) {
  if (bits == 0 || bits == unset) {
    state().fixed = bits;
    return;
  }
  float r = as_float(bits);
  state().fixed = (std::isfinite(r) && r > as_float(aspect_4_3)) ? std::min(bits, aspect_32_9) : 0;
}

std::uint32_t fixed_aspect() { return state().fixed; }

bool widescreen_camera_mode() { return state().camera_mode; }

float render_aspect() {
  const State& s = state();
  if (s.fixed != 0 && s.fixed != unset) return as_float(s.fixed);
  if (s.camera_mode) return as_float(aspect_4_3);
  if (s.widescreen && s.window_ratio > 0.0f) return clamp_ratio(s.window_ratio);
  return as_float(aspect_4_3);
}

std::uint32_t camera_mode_aspect() {
  const State& s = state();
  if (!(s.camera_mode && s.widescreen)) return 0;
  if (!(s.window_ratio > 0.0f)) return aspect_16_9;
  std::uint32_t bits = std::bit_cast<std::uint32_t>(clamp_ratio(s.window_ratio));
  return bits == aspect_4_3 ? 0 : bits;
}

void record_scene_kind(std::uint32_t kind) { state().recorded_kind = kind; }
void set_scene_kind_source(SceneKindSource source) { state().scene_kind = source; }

bool wide_scene(std::uint32_t id) {
  constexpr std::uint64_t wide_scenes = 0x50000000001C;
  return id <= 46 && ((wide_scenes >> id) & 1) != 0;
}

std::uint32_t view_aspect_bits() {
  const State& s = state();
  if (!stored_ratio(s.fixed)) return aspect_4_3;
  return wide_scene(current_kind()) ? s.fixed : aspect_4_3;
}

void set_widescreen_fill(std::uint8_t on) { state().fill = on; }
void set_widescreen_suppressed(std::uint8_t on) { state().suppress = on; }

bool widescreen_fill_active() {
  const State& s = state();
  return s.fill != 0 && s.suppress == 0 && !stored_ratio(s.fixed);
}

std::uint8_t current_scene_id() { return static_cast<std::uint8_t>(current_kind()); }

float aspect_ratio() {
  const State& s = state();
  bool wide = wide_scene(current_scene_id());
  if (stored_ratio(s.fixed)) return wide ? as_float(s.fixed) : as_float(aspect_4_3);
  if (s.suppress == 0 && s.fill != 0 && wide && s.window_ratio > 0.0f) return clamp_ratio(s.window_ratio);
  return as_float(aspect_4_3);
}

std::uint32_t projection_scale_bits() {
  const State& s = state();
  if (!stored_ratio(s.fixed) || !wide_scene(current_scene_id())) return one_bits;
  return std::bit_cast<std::uint32_t>(as_float(s.fixed) * widening_per_ratio);
}

std::string aspect_label(std::uint32_t bits) { return bits == 0 ? "4:3" : fmt::format("wide:{:08x}", bits); }

void set_wide_projection(bool on) { state().wide_projection = on; }
std::uint32_t fixed_wide_scale_bits() { return state().wide_projection ? wide_16_9_scale : one_bits; }

ParsedAspect parse_aspect(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text == "4:3") return {true, 0};
  if (text.size() < 5 || !text.starts_with("wide:") || text == "wide:") return {};
  std::string_view digits = text.substr(5);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return {};
  std::uint64_t value = 0;
  for (char c : digits) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return {false, static_cast<std::uint32_t>(value)};
    value = value * 16 + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFu) return {};
  }
  auto bits = static_cast<std::uint32_t>(value);
  float r = as_float(bits);
  bool ok = std::isfinite(r) && r > as_float(aspect_4_3) && r <= as_float(aspect_32_9);
  return {ok, bits};
}

std::string aspect_text() {
  std::uint32_t f = state().fixed;
  return aspect_label(stored_ratio(f) ? f : 0);
}

}  // namespace quorl_engine::display
