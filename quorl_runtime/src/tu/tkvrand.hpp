#pragma once
// The game's one random generator: a linear congruential generator
// (seed × 214013 + 2531011, modulo 2^32) whose state lives in game statics,
// so snapshots capture it and rollback restores it. Every random decision of
// the game draws from it, in a fixed order.
//
// The seed that draws advance is the cell behind TKV_RandSeedPtr: the state's
// own (inline) seed unless the pointer was redirected to a seed the game
// keeps elsewhere. While the override is active (the render passes nest it)
// draws advance the override seed instead, so drawing a frame never changes
// the game's sequence.
#include <cstdint>

// Who was advanced, as the observer is told.
inline constexpr std::uint32_t TKV_RAND_SOURCE_REDIRECTED = 0;
inline constexpr std::uint32_t TKV_RAND_SOURCE_INLINE = 1;
inline constexpr std::uint32_t TKV_RAND_SOURCE_OVERRIDE = 2;

// Told of every new seed value and its source, after the draw; its result is
// ignored. The random trace installs one.
using TKV_RandObserver = void (*)(std::uint32_t seed, std::uint32_t source);

struct RandState {
  std::uint64_t redirected;  // 1 when seed_ptr is not &seed (rewritten by every resolution)
  std::uint32_t* seed_ptr;   // TKV_RandSeedPtr as of the last resolution
  TKV_RandObserver observer;
  std::uint32_t seed;  // the inline (main) seed
  std::uint32_t override_seed;
  std::uint32_t override_depth;  // the override is active while non-zero
};

extern RandState rand_state;
// The seed that draws advance; null until the first resolution.
extern std::uint32_t* TKV_RandSeedPtr;

// 0..65535: the high half of the new seed.
std::uint32_t TKV_Rand();
// [0, 1) in steps of 1/65536.
float TKV_Randf();
// n × (high half) / 65536 in signed 32-bit arithmetic, rounded toward zero:
// [0, n) for 0 < n <= 32768.
std::int32_t TKV_Randi(std::int32_t n);
// The same draws on a state the caller has resolved itself.
std::int32_t TKV_RandiState(RandState* state, std::int32_t n);
float TKV_RandfState(RandState* state);

// Nest the override (render-begin and render-end hooks). The outermost begin
// copies the main seed into the override seed; the matching end clears it.
// An end at depth 0 does nothing.
void rand_override_begin();
void rand_override_end();

// The range [lo, hi) is given up: a seed pointer redirected into it goes
// back to the inline seed.
void _TKV_RandForgetMemory(void* lo, void* hi);

// Engine init: resolves the seed pointer (an external cell registered
// through TKV_RandSeedPtr stays) and stores `seed` in the cell behind it.
void TKV_RandInit(std::uint32_t seed);
// The value behind the seed pointer (the inline seed while it is null): the
// effective seed that online play and the frame digest record.
std::uint32_t TKV_RandSeed();
