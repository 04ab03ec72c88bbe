#pragma once
// The display aspect state: whether cameras and the renderer show 4:3 or a
// wider picture, and the aspect the game reads through View_AspectBits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorl_engine::display {

inline constexpr std::uint32_t aspect_4_3 = 0x3FAAAAAB;
inline constexpr std::uint32_t aspect_16_9 = 0x3FE38E39;
inline constexpr std::uint32_t aspect_32_9 = 0x40638E39;
inline constexpr std::uint32_t unset = 0xFFFFFFFF;

void set_window_size(std::uint32_t width, std::uint32_t height);
void set_camera_mode(bool camera);
void set_widescreen(bool on);
// Fixed aspect: 0 and all ones stored as they are; a finite ratio above 4/3
// as min(ratio, 32/9); anything else as 0.
void set_aspect(std::uint32_t bits);
std::uint32_t fixed_aspect();

bool widescreen_camera_mode();
float render_aspect();
std::uint32_t camera_mode_aspect();

// The scene kind View_SceneBegin records (all ones at start).
void record_scene_kind(std::uint32_t kind);
// Where the current scene's kind comes from when a scene record exists.
using SceneKindSource = std::optional<std::uint32_t> (*)();
void set_scene_kind_source(SceneKindSource source);
std::uint32_t view_aspect_bits();

struct ParsedAspect {
  bool valid = false;
  std::uint32_t bits = 0;
};
// "4:3" or "wide:<hex bits>".
ParsedAspect parse_aspect(std::string_view text);
std::string aspect_text();

}  // namespace quorl_engine::display
