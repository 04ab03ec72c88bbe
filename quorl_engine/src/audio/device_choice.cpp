#include "quorl_engine/src/audio/device_choice.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quorl_core/src/streams.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/imports.hpp"

namespace quorl_engine::audio {

std::optional<std::string> endpoint_friendly_name(std::string_view) { return std::nullopt; }

std::pair<std::optional<std::string>, std::string> resolve_audio_device(std::string_view setting,
                                                                        const std::vector<std::string>& outputs,
                                                                        const EndpointResolver& resolver) {
  const std::string_view s = quorl::text::trim(setting);
  if (s.empty()) return {std::nullopt, "audio_device: empty, the system default"};
  auto listed = [&](std::string_view name) { return std::find(outputs.begin(), outputs.end(), name) != outputs.end(); };
  if (listed(s)) return {std::string(s), fmt::format("audio_device: {}", s)};
  const auto name = resolver(s);
  if (!name)
    return {std::nullopt, "audio_device: endpoint id not found (unplugged or stale); using the system default"};
  if (listed(*name)) return {*name, fmt::format("audio_device: endpoint id -> {}", *name)};
  return {std::nullopt, fmt::format("audio_device: {} is not an output we can open; using the system default", *name)};
}

AudioConfig choose_audio_output(AudioConfig options, const Backend& backend) {
  if (options.device) return options;
  const auto id = host::audio_switches::device_id();
  if (id && !quorl::text::trim(*id).empty()) {
    auto [device, message] = resolve_audio_device(*id, list_output_devices(backend), &endpoint_friendly_name);
    quorl::streams::to_stderr(fmt::format("audio: {}\n", message));
    options.device = std::move(device);
    return options;
  }
  options.device = imports::audio_device_setting();
  return options;
}

std::string audio_outputs_listing(const std::optional<std::string>& chosen, const std::vector<std::string>& devices,
                                  const std::optional<std::string>& default_device) {
  std::string out = fmt::format("audio: {} output device(s); using {}\n", devices.size(),
                                chosen ? *chosen : std::string("the system default"));
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const char* marker = "";
    if (chosen && *chosen == devices[i])
      marker = " [chosen]";
    else if (default_device && *default_device == devices[i])
      marker = " [default]";
    out += fmt::format("audio:   device {}: {}{}\n", i, devices[i], marker);
  }
  return out;
}

void list_audio_outputs(const Backend& backend, const std::optional<std::string>& chosen) {
  quorl::streams::to_stderr(
      audio_outputs_listing(chosen, list_output_devices(backend), default_output_device(backend)));
}

namespace {

std::string total_text(const LatencyTotal& t) {
  if (t.count == 0) return "-";
  return fmt::format("{:.1f} ms (min {:.1f}, max {:.1f})", t.sum / double(t.count), t.min, t.max);
}

}  // namespace

std::string audio_output_report(PlayAudioHandle& h) {
  if (!h.has_device) {
    if (h.captured_samples) return fmt::format("audio: captured {} sub-frames, no device", *h.captured_samples / 320);
    return "audio: virtual clock, no device";
  }
  LatencyTotal* total = h.fight == FightState::inside    ? &h.in_fights
                        : h.fight == FightState::outside ? &h.outside_fights
                                                         : nullptr;
  if (total != nullptr && h.stretch.count != 0) {
    if (total->count == 0) {
      total->min = h.stretch.min_ms;
      total->max = h.stretch.max_ms;
    } else {
      total->min = std::min(total->min, h.stretch.min_ms);
      total->max = std::max(total->max, h.stretch.max_ms);
    }
    total->sum += h.stretch.mean_ms * double(h.stretch.count);
    total->count += h.stretch.count;
    h.stretch = LatencyWindow{};
  }
  const std::string fights =
      fmt::format("; in fights {}, outside fights {}", total_text(h.in_fights), total_text(h.outside_fights));
  return fmt::format(
      "audio: device {}, {} underrun frames in {} events, {} overruns, output latency mean {:.1f} ms (min {:.1f}, max "
      "{:.1f}){}, cushion {} ms{}",
      h.device_open ? "open" : "not open (silent)", h.underrun_frames, h.underrun_events, h.overruns, h.latency.mean_ms,
      h.latency.min_ms, h.latency.max_ms, fights, h.latency.cushion_ms, h.low_latency ? ", low-latency mode" : "");
}

void report_audio_output(PlayAudioHandle& handle) {
  quorl::streams::to_stderr(fmt::format("play: {}\n", audio_output_report(handle)));
}

}  // namespace quorl_engine::audio
