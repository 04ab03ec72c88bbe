#pragma once
// The display aspect state: whether cameras and the renderer show 4:3 or a
// wider picture, and the aspect the game reads through View_AspectBits.
//
// One state serves both ways of widening. The fixed aspect is the stored
// ratio: in camera mode the settings store the window's ratio there (see
// camera_mode_aspect), so the game's own projection is widened by
// projection_scale_bits in the wide scenes; in renderer mode they store 0,
// the projection stays 4:3 and, with fill mode on, aspect_ratio gives the
// renderer the window's ratio in the wide scenes instead. The window ratio
// is the one both read.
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

// Fill mode (the picture follows the window) and its suppression.
void set_widescreen_fill(std::uint8_t on);
void set_widescreen_suppressed(std::uint8_t on);
// Fill on, not suppressed, and no ratio stored (0 or all ones).
bool widescreen_fill_active();
// The current major scene: the current scene record's kind byte, else the
// one View_SceneBegin recorded.
std::uint8_t current_scene_id();
// Major scenes 2, 3, 4, 44 and 46 are drawn wide; every other one at 4:3.
bool wide_scene(std::uint32_t id);
// The ratio to draw the current scene with.
float aspect_ratio();
// The bits of the factor that widens the game's 4:3 projection: the stored
// ratio times 0.82191783 in a wide scene, else 1.0.
std::uint32_t projection_scale_bits();
// "4:3" for 0, else "wide:" and the eight hexadecimal digits of the bits.
std::string aspect_label(std::uint32_t bits);

// The fixed wide projection of runs without the graphics bridge: the 16:9
// scale while the switch is on, 1.0 otherwise.
void set_wide_projection(bool on);
std::uint32_t fixed_wide_scale_bits();

struct ParsedAspect {
  bool valid = false;
  std::uint32_t bits = 0;
};
// "4:3" or "wide:<hex bits>".
ParsedAspect parse_aspect(std::string_view text);
std::string aspect_text();

}  // namespace quorl_engine::display
