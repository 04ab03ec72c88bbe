#pragma once
// Wind sources: the fixed list of point and box force sources that fighter
// specials, items and stages add and that the bone-dynamics force
// evaluation sums up. The per-scene table set-up links the entries into the
// free list; the per-frame step ages the sources and retires them.
#include <cstdint>

#include "quorl_runtime/src/tu/mtx.hpp"

inline constexpr std::uint8_t LBWIND_KIND_FREE = 0;
inline constexpr std::uint8_t LBWIND_KIND_BOX = 1;
inline constexpr std::uint8_t LBWIND_KIND_POINT = 2;
inline constexpr std::uint32_t LBWIND_SOURCES = 8;

struct lbWind_Source {
  std::uint8_t kind;
  std::uint8_t age;  // the used entry with the highest age is the one reused
  Vec3 vector;       // point source: its position; box source: the push direction
  float left;
  float top;
  float right;
  float bottom;
  float strength;
  float extra;
  std::uint32_t lifetime;  // frames, as given (all ones: lasting)
  float frequency;         // of the strength's oscillation
  std::uint32_t timer;     // frames since the source was added
  lbWind_Source* next;     // on the used or the free list
};

struct lbWind_SourceList {
  lbWind_Source entries[LBWIND_SOURCES];
  lbWind_Source* used;  // newest first
  lbWind_Source* free;
};
extern lbWind_SourceList lbWind_Sources;

// Both answer the entry they filled, or the one they left alone (a point
// source does not replace an entry younger than 100), or null when the list
// has no entry at all.
lbWind_Source* lbWind_AddPointSource(const Vec3* position, std::int32_t lifetime, float strength, float extra,
                                     float frequency);
lbWind_Source* lbWind_AddBoxSource(const Vec3* direction, std::int32_t lifetime, float strength, float extra,
                                   float frequency, float left, float top, float right, float bottom);
