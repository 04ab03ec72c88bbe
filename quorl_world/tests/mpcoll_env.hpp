#pragma once
// The environment collision's test environment: the map's environment plus
// the hooks the step asks (same-joint question, surface zones, debug level),
// and a record with a fixed-source box standing at a place.
#include <cmath>
#include <string>
#include <vector>

#include "quorl_world/src/tu/mpcoll.hpp"
#include "quorl_world/tests/mp_env.hpp"

namespace mptest {

struct CollEnv : Env {
  std::int32_t debug_level = 0;
  std::int32_t zone_material = 0;
  CollEnv() {
    ScriptGame_StageSlotSameJoint.fn = [](std::int32_t, std::int32_t) { return -1; };
    grSurfaceZones.fn = [](std::int32_t, const Vec3*) { return static_cast<CollEnv*>(current())->zone_material; };
    db_debug_level.fn = [] { return static_cast<CollEnv*>(current())->debug_level; };
    mpColl_Context = {};
    gm_LevelLedgeSwitch = 0;
  }
  ~CollEnv() {
    ScriptGame_StageSlotSameJoint.fn = nullptr;
    grSurfaceZones.fn = nullptr;
    db_debug_level.fn = nullptr;
  }
};

// The box every scenario uses: 10 up, nothing down, 4 to each side.
inline constexpr float kUp = 10.0f;
inline constexpr float kSide = 4.0f;

// A record standing at the position, its box loaded once.
inline CollData fixed_record(Vec3 at, std::int32_t facing = 1) {
  CollData c{};
  c.cur_pos = at;
  mpColl_80041EE4(&c);
  mpColl_SetECBSource_Fixed(&c, nullptr, kUp, 0.0f, kSide, kSide);
  mpCollSetFacingDir(&c, facing);
  mpColl_LoadECB(&c, 6);
  c.ecb = c.desired_ecb;
  return c;
}

// Moves the record's wish from where it stands.
inline void wish(CollData& c, Vec3 from, Vec3 to) {
  c.last_pos = from;
  c.cur_pos = to;
}

}  // namespace mptest
