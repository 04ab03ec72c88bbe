#pragma once
// Pad scripts: text files of timed controller inputs that drive game ports
// without a person at the controls, applied after every other source.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_runtime/src/tu/padlib.hpp"

namespace quorl_platform::script {

inline constexpr std::size_t kMaxSegments = 8192;

struct ScriptSegment {
  std::uint32_t frames = 0;
  std::uint32_t on = 0;
  std::uint32_t period = 0;
  std::uint16_t buttons = 0;
  std::int16_t until_scene = -1;
  std::int16_t seek_target = -1;
  std::array<std::uint8_t, 6> values{};  // stick X, Y, L, R, C-stick X, Y
};

// What the retail flow's tick reports, read by the scripts' conditions.
struct Observation {
  std::int32_t scene_code = -1;
  std::int32_t stage_hover = -1;
  bool in_match = false;
};
Observation& observation();
// Sets the scene code and the in-match flag (codes 2 and 3).
void observe_scene(std::int32_t code);
void observe_stage_hover(std::int32_t stage);

class PadScript {
 public:
  // From the file the script variable names; none when unset, refused or unreadable.
  static std::unique_ptr<PadScript> load(const char* script_var, const char* channels_var, std::uint8_t default_mask);
  static std::unique_ptr<PadScript> from_env();
  static PadScript parse(std::string_view text, std::uint8_t mask);

  // One poll: writes the driven ports' samples and answers them as a mask.
  std::uint32_t apply(PADStatus* samples);

  const std::vector<ScriptSegment>& segments() const { return segments_; }
  std::uint8_t mask() const { return mask_; }
  std::size_t index() const { return index_; }

 private:
  std::vector<ScriptSegment> segments_;
  std::size_t index_ = 0;
  std::uint8_t mask_ = 1;
  std::uint32_t remaining_ = 0;
  std::uint32_t pulses_ = 0;
};

// QUORL_PAD_CHANNELS-style text: digits 0-3 name ports; none named gives port 1.
std::uint8_t channel_mask(const char* value, std::uint8_t default_mask);

}  // namespace quorl_platform::script
