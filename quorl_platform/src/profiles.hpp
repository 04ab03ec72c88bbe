#pragma once
// Controller profiles: how a system game pad becomes a console pad sample
// (button meanings, dead zones, trigger threshold, box mode), chosen per
// port from a controls file, the command line and the built-in profiles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_platform/src/box.hpp"
#include "quorl_platform/src/pad_read.hpp"

namespace quorl_platform::profiles {

std::uint8_t detect_family(std::optional<std::uint16_t> vendor, std::optional<std::uint16_t> product,
                           std::string_view name);

struct Remap {
  std::uint8_t button = 0;  // PadButton
  std::uint8_t kind = 0;    // 0 none, 1 console button, 2 box input
  std::uint8_t box_input = 0;
  std::uint16_t mask = 0;
};

struct Profile {
  std::string name;
  std::vector<Remap> remap;
  std::optional<std::string> match_name;
  float stick_deadzone = 0.1f;
  float cstick_deadzone = 0.1f;
  float trigger_deadzone = 0.0f;
  float trigger_threshold = 0.85f;
  std::uint8_t mode = 0;  // 0 pad, 1 box
  std::uint8_t socd = 2;
  std::uint8_t match = 255;
};

struct Config {
  std::vector<Profile> profiles;
  std::vector<std::string> errors;
  std::array<std::optional<std::string>, 4> ports;
  std::uint8_t socd_override = 255;
};

std::vector<Profile> builtin_profiles();
// Trimmed, lower case, '-' as '_'; nullopt for an unknown name.
std::optional<std::uint8_t> socd_mode(std::string_view name);
// The controls file's profiles and port names go into `config`, its errors
// into config.errors; the built-ins are appended.
void parse_controls(std::string_view text, Config& config);

struct Loaded {
  std::optional<Config> config;  // none: profiles are off
  std::optional<std::string> error;
};
Loaded load(const std::vector<std::string>& args);

const Profile* choose(const Config& config, int port, const pad_read::GamepadSlot& slot, const std::string& pad_name);
void apply_profile(const Profile& profile, std::uint8_t socd, const pad_read::GamepadSlot& slot, box::State& state,
                   PADStatus& sample);

// Installs the profiles layer in the reader (one resolver state per port).
void install(Config config, pad_read::Reader& reader);

}  // namespace quorl_platform::profiles
