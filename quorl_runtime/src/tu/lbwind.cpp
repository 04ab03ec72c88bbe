#include "quorl_runtime/src/tu/lbwind.hpp"

#include "quorl_core/src/gstatic.hpp"

QUORL_GBSS lbWind_SourceList lbWind_Sources;

namespace {

constexpr std::uint8_t kNewPointAge = 100;
constexpr std::uint8_t kNewBoxAge = 0;
// A point source replaces only a used entry older than this.
constexpr std::uint8_t kPointReuseAge = 99;
// A point source pushes everywhere.
constexpr float kUnbounded = 10000.0f;

// A free entry moved to the front of the used list, or null.
lbWind_Source* take_free() {
  lbWind_SourceList& list = lbWind_Sources;
  lbWind_Source* entry = list.free;
  if (entry == nullptr) return nullptr;
  list.free = entry->next;
  entry->next = list.used;
  list.used = entry;
  return entry;
}

// The used entry with the highest age, the one nearest the front on ties.
lbWind_Source* oldest_used() {
  lbWind_Source* oldest = nullptr;
  for (lbWind_Source* entry = lbWind_Sources.used; entry != nullptr; entry = entry->next) {
    if (oldest == nullptr || entry->age > oldest->age) oldest = entry;
  }
  return oldest;
}

void fill(lbWind_Source* entry, std::uint8_t kind, std::uint8_t age, const Vec3* vector, std::int32_t lifetime,
          float strength, float extra, float frequency, float left, float top, float right, float bottom) {
  entry->kind = kind;
  entry->age = age;
  entry->vector = *vector;
  entry->left = left;
  entry->top = top;
  entry->right = right;
  entry->bottom = bottom;
  entry->strength = strength;
  entry->extra = extra;
  entry->lifetime = static_cast<std::uint32_t>(lifetime);
  entry->frequency = frequency;
  entry->timer = 0;
}

}  // namespace

lbWind_Source* lbWind_AddPointSource(const Vec3* position, std::int32_t lifetime, float strength, float extra,
                                     float frequency) {
  lbWind_Source* entry = take_free();
  if (entry == nullptr) {
    entry = oldest_used();
    if (entry == nullptr || entry->age <= kPointReuseAge) return entry;
  }
  fill(entry, LBWIND_KIND_POINT, kNewPointAge, position, lifetime, strength, extra, frequency, -kUnbounded, kUnbounded,
       kUnbounded, -kUnbounded);
  return entry;
}

lbWind_Source* lbWind_AddBoxSource(const Vec3* direction, std::int32_t lifetime, float strength, float extra,
                                   float frequency, float left, float top, float right, float bottom) {
  lbWind_Source* entry = take_free();
  if (entry == nullptr) entry = oldest_used();
  if (entry == nullptr) return nullptr;
  fill(entry, LBWIND_KIND_BOX, kNewBoxAge, direction, lifetime, strength, extra, frequency, left, top, right, bottom);
  return entry;
}
