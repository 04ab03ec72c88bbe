#pragma once
// Collision islands: maximal runs of floor (or ceiling) lines joined through
// their links, with their end points, kept in lists that follow the
// collision joints as they move, switch off and come back.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_world/src/tu/mplib.hpp"

struct mpIsland {
  mpIsland* next;
  std::uint16_t vtx0;
  std::uint16_t vtx1;
  Vec3 pos0;
  Vec3 pos1;
  std::int32_t flags;
  std::int16_t line0;
  std::int16_t line1;
  std::int16_t joint_id;
};

// mpIsland::flags: the joint's lines are not in play.
inline constexpr std::int32_t MPISLAND_SET_ASIDE = 0x2;

struct mpIsland_80458E88_t {
  mpIsland* floors;  // in play, the static islands first
  mpIsland* ceilings;
  mpIsland* non_dynamic_floors_tail;
  mpIsland* non_dynamic_ceilings_tail;
  mpIsland* dynamic_floors;
  mpIsland* dynamic_ceilings;
  mpIsland* b1_floors;  // set aside while their joint is off
  mpIsland* b1_ceilings;
  mpIsland* free_list;
};
extern mpIsland_80458E88_t mpIsland_80458E88;

// The map's import slots of the same names reach these.
namespace mpisland {
void mpIsland_Build();
void mpIsland_UpdateJoint(std::int32_t joint, std::int32_t first_vertex, std::int32_t vertex_count, bool enabled);
}  // namespace mpisland

mpIsland* mpIsland_8005AB54(std::int32_t line);
QUORL_OVERRIDE_SLOT(mpIsland_8005AB54);
mpIsland* mpIsland_8005AC14(const Vec3* point, float depth);
QUORL_OVERRIDE_SLOT(mpIsland_8005AC14);
void mpIsland_8005ACE8(const mpIsland* island, Vec3* first, Vec3* other);
QUORL_OVERRIDE_SLOT(mpIsland_8005ACE8);
void mpIsland_RebuildJoints(const std::uint8_t* mask, std::int32_t length);
QUORL_OVERRIDE_SLOT(mpIsland_RebuildJoints);
void mpIsland_8005B004(mpIsland** list, mpIsland** free_list, std::int32_t joint, std::uint32_t kind, bool enabled);
QUORL_OVERRIDE_SLOT(mpIsland_8005B004);
void mpIsland_FreeAll();
QUORL_OVERRIDE_SLOT(mpIsland_FreeAll);

namespace mpisland {
QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(TKV_Free);
QUORL_IMPORT(mpLineGetNext);
QUORL_IMPORT(mpLineGetPrev);
QUORL_IMPORT(mpJointFromLine);
QUORL_IMPORT(mpLib_80054ED8);
QUORL_IMPORT(mpCheckFloor);
QUORL_IMPORT(mpFloorGetLeft);
QUORL_IMPORT(mpFloorGetRight);
}  // namespace mpisland
