#pragma once
// The console effect library's delay and standard reverb, run natively on
// the auxiliary buses: up to four slots, each owned by one console effect
// block (its console address is the owner id).
#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace quorl_engine::audio {

inline constexpr int frame_samples = 160;
inline constexpr std::size_t delay_block_size = 96;
inline constexpr std::size_t reverb_block_size = 340;

// One bus's three channels L, R, S of one frame.
struct BusBuffers {
  std::array<std::int32_t, frame_samples> l{};
  std::array<std::int32_t, frame_samples> r{};
  std::array<std::int32_t, frame_samples> s{};
  void clear() {
    l.fill(0);
    r.fill(0);
    s.fill(0);
  }
};

struct DelayChannel {
  std::vector<std::int32_t> line;  // frames x 160
  std::uint32_t frames = 1;
  std::uint32_t pos = 0;
  std::uint32_t feedback = 0;  // 1/128 units
  std::uint32_t output = 0;    // 1/128 units
};

struct DelayState {
  std::array<DelayChannel, 3> ch;
};

// AXFX_REVSTD_DELAYLINE.
struct ReverbLine {
  std::vector<float> inputs;
  std::uint32_t length = 0;
  std::uint32_t in_point = 0;
  std::uint32_t out_point = 0;
  float last_output = 0.0f;
};

// AXFX_REVSTD_WORK.
struct ReverbState {
  std::array<ReverbLine, 6> ap;
  std::array<ReverbLine, 6> c;
  float all_pass_coeff = 0.0f;
  std::array<float, 6> comb_coef{};
  std::array<float, 3> lp_lastout{};
  float level = 0.0f;
  float damping = 0.0f;
  std::uint32_t pre_delay_time = 0;
  std::array<std::vector<float>, 3> pre_delay_line;
  std::array<std::uint32_t, 3> pre_delay_ptr{};
};

struct FxSlot {
  std::uint32_t owner = 0;  // 0 = free
  std::variant<std::monostate, DelayState, ReverbState> state;
};

using FxSlots = std::array<FxSlot, 4>;

DelayState delay_state_new(const std::array<std::uint32_t, 3>& delay_ms, const std::array<std::uint32_t, 3>& feedback,
                           const std::array<std::uint32_t, 3>& output);
// Empty when a parameter is out of range.
std::variant<std::monostate, ReverbState> reverb_state_new(float coloration, float time, float mix, float damping,
                                                           float pre_delay);

// Claim a slot for the block's owner and build the effect from the console
// block (big-endian); 1 when ready, 0 otherwise. A block shorter than its
// console size is refused.
int AXFXDelayInit(FxSlots& slots, std::uint32_t owner, std::span<const std::uint8_t> block);
int AXFXReverbStdInit(FxSlots& slots, std::uint32_t owner, std::span<const std::uint8_t> block);

void AXFXDelayCallback(DelayState& state, BusBuffers& bus);
void AXFXReverbStdCallback(ReverbState& state, BusBuffers& bus);

}  // namespace quorl_engine::audio
