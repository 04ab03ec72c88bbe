#include "quorl_engine/src/console/ax.hpp"

#include <span>

namespace quorl_engine::console {

namespace {

template <class Fn>
void with_ax(Fn fn) {
  auto guard = audio::sound_lock();
  if (audio::Engine* e = guard.engine()) fn(*e->ax);
}

template <std::size_t N>
std::span<const std::uint8_t, N> block(const std::uint8_t* p) {
  return std::span<const std::uint8_t, N>(p, N);
}

}  // namespace

void AXInit(std::uint32_t sample_memory_bytes) { audio::install_engine(sample_memory_bytes); }

audio::DriverCallback AXRegisterCallback(audio::DriverCallback callback) {
  auto guard = audio::sound_lock();
  audio::Engine* e = guard.engine();
  if (e == nullptr) return nullptr;
  audio::DriverCallback old = e->callback;
  e->callback = callback;
  return old;
}

audio::Acquired AXAcquireVoice(std::int32_t priority, std::uint32_t callback, std::uint32_t user_context) {
  audio::Acquired got;
  with_ax([&](audio::AxState& ax) { got = ax.acquire_voice(priority, callback, user_context); });
  return got;
}

void AXFreeVoice(std::uint32_t index) {
  with_ax([&](audio::AxState& ax) { ax.free_voice(index); });
}
void AXSetVoiceAddr(std::uint32_t index, const std::uint8_t* b) {
  with_ax([&](audio::AxState& ax) { ax.set_addr(index, block<16>(b)); });
}
void AXSetVoiceMix(std::uint32_t index, const std::uint8_t* b) {
  with_ax([&](audio::AxState& ax) { ax.set_mix(index, block<36>(b)); });
}
void AXSetVoiceAdpcm(std::uint32_t index, const std::uint8_t* b) {
  with_ax([&](audio::AxState& ax) { ax.set_adpcm(index, block<40>(b)); });
}
void AXSetVoiceAdpcmLoop(std::uint32_t index, const std::uint8_t* b) {
  with_ax([&](audio::AxState& ax) { ax.set_adpcm_loop(index, block<6>(b)); });
}
void AXSetVoiceLoopAddr(std::uint32_t index, std::uint32_t address) {
  with_ax([&](audio::AxState& ax) { ax.set_loop_addr(index, address); });
}
void AXSetVoicePriority(std::uint32_t index, std::int32_t priority) {
  with_ax([&](audio::AxState& ax) { ax.set_priority(index, priority); });
}
void AXSetVoiceVe(std::uint32_t index, std::uint16_t volume, std::int16_t delta) {
  with_ax([&](audio::AxState& ax) { ax.set_ve(index, volume, delta); });
}
void AXSetVoiceVeDelta(std::uint32_t index, std::int16_t delta) {
  with_ax([&](audio::AxState& ax) { ax.set_ve_delta(index, delta); });
}
void AXSetVoiceSrcRatio(std::uint32_t index, std::uint32_t step) {
  with_ax([&](audio::AxState& ax) { ax.set_src_ratio(index, step); });
}
void AXSetVoiceState(std::uint32_t index, std::uint16_t state) {
  with_ax([&](audio::AxState& ax) { ax.set_state(index, state); });
}
void AXSetVoiceItdOn(std::uint32_t index, std::int32_t left, std::int32_t right, bool keep_current) {
  with_ax([&](audio::AxState& ax) { ax.set_itd_on(index, left, right, keep_current); });
}
void AXSetVoiceItdTarget(std::uint32_t index, std::int32_t left, std::int32_t right) {
  with_ax([&](audio::AxState& ax) { ax.set_itd_target(index, left, right); });
}

}  // namespace quorl_engine::console
