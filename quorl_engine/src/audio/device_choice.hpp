#pragma once
// The play command's choice of output device, its device listing and its
// end-of-run report, and the resolution of a device setting that may name a
// device or a system endpoint id.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl_engine/src/audio/device.hpp"
#include "quorl_engine/src/audio/output.hpp"
#include "quorl_engine/src/audio/ring.hpp"

namespace quorl_engine::audio {

using EndpointResolver = std::function<std::optional<std::string>(std::string_view id)>;

// The friendly name of a system endpoint id. No endpoint ids exist here:
// always none.
std::optional<std::string> endpoint_friendly_name(std::string_view id);

// The device to open (none: the system default) and the line explaining it.
std::pair<std::optional<std::string>, std::string> resolve_audio_device(std::string_view setting,
                                                                        const std::vector<std::string>& outputs,
                                                                        const EndpointResolver& resolver);

// Completes the options with the device: QUORL_AUDIO_DEVICE, else
// QUORL_AUDIO_DEVICE_ID resolved against the outputs (its line written as
// "audio: ..."), else the "audio_device" setting.
AudioConfig choose_audio_output(AudioConfig options, const Backend& backend);

// "audio: N output device(s); using ..." and one line per device.
std::string audio_outputs_listing(const std::optional<std::string>& chosen, const std::vector<std::string>& devices,
                                  const std::optional<std::string>& default_device);
void list_audio_outputs(const Backend& backend, const std::optional<std::string>& chosen);

struct LatencyTotal {
  double sum = 0, min = 0, max = 0;
  std::uint64_t count = 0;
};

enum class FightState { outside, inside, unknown };

// What the end-of-run report reads of the play command's audio.
struct PlayAudioHandle {
  bool has_device = false;
  std::optional<std::uint64_t> captured_samples;  // virtual clock with a capture
  bool device_open = false;
  bool low_latency = false;
  std::uint32_t underrun_frames = 0, underrun_events = 0, overruns = 0;
  LatencySummary latency;
  LatencyWindow stretch;  // the current stretch, added to the current state's total
  LatencyTotal in_fights, outside_fights;
  FightState fight = FightState::unknown;
};

// The report's text (without "play: "); adds the stretch to its total.
std::string audio_output_report(PlayAudioHandle& handle);
void report_audio_output(PlayAudioHandle& handle);

}  // namespace quorl_engine::audio
