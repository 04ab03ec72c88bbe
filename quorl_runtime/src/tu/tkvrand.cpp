#include "quorl_runtime/src/tu/tkvrand.hpp"

#include "quorl_core/src/gstatic.hpp"

QUORL_GBSS RandState rand_state;
QUORL_GBSS std::uint32_t* TKV_RandSeedPtr;

namespace {

constexpr std::uint32_t rand_mul = 214013;
constexpr std::uint32_t rand_add = 2531011;
constexpr float rand_unit = 1.0f / 65536.0f;

void resolve() {
  if (TKV_RandSeedPtr == nullptr) TKV_RandSeedPtr = &rand_state.seed;
  rand_state.redirected = TKV_RandSeedPtr != &rand_state.seed ? 1 : 0;
  rand_state.seed_ptr = TKV_RandSeedPtr;
}

// One step of the generator; answers the high half of the new seed.
std::uint32_t step(RandState* s) {
  std::uint32_t* cell = &s->seed;
  std::uint32_t source = TKV_RAND_SOURCE_INLINE;
  if (s->override_depth != 0) {
    cell = &s->override_seed;
    source = TKV_RAND_SOURCE_OVERRIDE;
  } else if (s->redirected == 1) {
    cell = s->seed_ptr;
    source = TKV_RAND_SOURCE_REDIRECTED;
  }
  std::uint32_t v = *cell * rand_mul + rand_add;
  *cell = v;
  if (s->observer != nullptr) s->observer(v, source);
  return v >> 16;
}

std::int32_t scale(std::uint32_t r, std::int32_t n) {
  // The product wraps as the console's 32-bit multiply does.
  auto p = static_cast<std::int32_t>(r * static_cast<std::uint32_t>(n));
  return p / 65536;
}

}  // namespace

std::uint32_t TKV_Rand() {
  resolve();
  return step(&rand_state);
}

float TKV_Randf() {
  resolve();
  return TKV_RandfState(&rand_state);
}

std::int32_t TKV_Randi(std::int32_t n) {
  resolve();
  return TKV_RandiState(&rand_state, n);
}

std::int32_t TKV_RandiState(RandState* state, std::int32_t n) { return scale(step(state), n); }

float TKV_RandfState(RandState* state) { return static_cast<float>(step(state)) * rand_unit; }

void rand_override_begin() {
  resolve();
  if (rand_state.override_depth++ == 0) rand_state.override_seed = *TKV_RandSeedPtr;
}

void rand_override_end() {
  resolve();
  if (rand_state.override_depth == 0) return;
  if (--rand_state.override_depth == 0) rand_state.override_seed = 0;
}

void _TKV_RandForgetMemory(void* lo, void* hi) {
  resolve();
  auto at = reinterpret_cast<std::uintptr_t>(TKV_RandSeedPtr);
  if (rand_state.redirected == 0) return;
  if (at < reinterpret_cast<std::uintptr_t>(lo) || at >= reinterpret_cast<std::uintptr_t>(hi)) return;
  TKV_RandSeedPtr = &rand_state.seed;
  rand_state.seed_ptr = TKV_RandSeedPtr;
  rand_state.redirected = 0;
}

void TKV_RandInit(std::uint32_t seed) {
  resolve();
  *TKV_RandSeedPtr = seed;
}

std::uint32_t TKV_RandSeed() { return TKV_RandSeedPtr != nullptr ? *TKV_RandSeedPtr : rand_state.seed; }
