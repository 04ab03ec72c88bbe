#pragma once
// The environment collision of fighters and items: the collision record with
// its diamond-shaped box, and the step that carries the box from where the
// object was to where it wants to be, against the collision map's walls,
// floors and ceilings.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/lb_00B0.hpp"
#include "quorl_types/gen/records_fighter_attrs.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"
#include "quorl_world/src/tu/mplib.hpp"

using CollData = quorl_types::gen::CollData;
using ftECB = quorl_types::gen::_ftECB;
using SurfaceData = quorl_types::gen::SurfaceData;
using ECBSource = quorl_types::gen::ECBSource;
using ftCollisionBox = quorl_types::gen::ftCollisionBox;

// Bits of CollData::x34_flags.
inline constexpr std::uint8_t MPCOLL_NO_BOX_YET = 0x80;
inline constexpr std::uint8_t MPCOLL_STOP = 0x04;      // ends the sub-steps
inline constexpr std::uint8_t MPCOLL_SQUEEZED = 0x02;  // x64_ecb holds the box
// Bits of CollData::x130_flags.
inline constexpr std::uint32_t MPCOLL_KEEP_BOTTOM = 0x10;
inline constexpr std::uint32_t MPCOLL_ZERO_BOX = 0x20;

// Contact bits of CollData::env_flags.
inline constexpr std::int32_t MPCOLL_LEFTWALL = 0x1;
inline constexpr std::int32_t MPCOLL_LEFTWALL_PATH = 0x20;
inline constexpr std::int32_t MPCOLL_LEFTWALL_MASK = 0x3F;
inline constexpr std::int32_t MPCOLL_RIGHTWALL = 0x40;
inline constexpr std::int32_t MPCOLL_RIGHTWALL_PATH = 0x800;
inline constexpr std::int32_t MPCOLL_RIGHTWALL_MASK = 0xFC0;
inline constexpr std::int32_t MPCOLL_CEILING = 0x2000;
inline constexpr std::int32_t MPCOLL_CEILING_PATH = 0x4000;
inline constexpr std::int32_t MPCOLL_CEILING_MASK = 0x6000;
inline constexpr std::int32_t MPCOLL_FLOOR = 0x8000;
inline constexpr std::int32_t MPCOLL_FLOOR_PATH = 0x10000;
inline constexpr std::int32_t MPCOLL_FLOOR_MASK = 0x18000;
inline constexpr std::int32_t MPCOLL_RIGHT_END = 0x100000;
inline constexpr std::int32_t MPCOLL_LEFT_END = 0x200000;
inline constexpr std::int32_t MPCOLL_TEETER = 0x800000;
inline constexpr std::int32_t MPCOLL_LEDGE_LEFT = 0x1000000;
inline constexpr std::int32_t MPCOLL_LEDGE_RIGHT = 0x2000000;
inline constexpr std::int32_t MPCOLL_OFF_LEFT = 0x10000000;
inline constexpr std::int32_t MPCOLL_OFF_RIGHT = 0x20000000;

// Test options handed by the step to its test routine.
inline constexpr std::int32_t MPCOLL_OPT_1 = 0x1;  // air: touch floors only; ground: teeter
inline constexpr std::int32_t MPCOLL_OPT_2 = 0x2;  // air: floor filter; ground, ceiling: stop at the edge
inline constexpr std::int32_t MPCOLL_OPT_LEDGE = 0x4;

// A test routine run once per sub-step: (record, test options) -> result.
using mpColl_Test = std::int32_t (*)(CollData*, std::int32_t);

// The step's context: one step runs at a time.
struct mpCollContext {
  mpLib_LineFilter floor_filter;
  void* floor_filter_arg;
  std::int32_t small_box;
  std::int32_t wall_hits[2][9];  // per wall side, distinct lines met
  std::int32_t wall_hit_count[2];
};
extern mpCollContext mpColl_Context;
// Written by the custom-fighter runtime before it steps one of its fighters:
// the ledge search then also runs when the object did not move vertically.
extern std::int32_t gm_LevelLedgeSwitch;

// --- The record and its box ---
void mpColl_80041EE4(CollData* coll);
QUORL_OVERRIDE_SLOT(mpColl_80041EE4);
void mpColl_SetECBSource_Fixed(CollData* coll, GObj* gobj, float up, float down, float front, float back);
QUORL_OVERRIDE_SLOT(mpColl_SetECBSource_Fixed);
void mpColl_SetECBSource_JObj(CollData* coll, GObj* gobj, TKV_JObj* root, TKV_JObj* j0, TKV_JObj* j1, TKV_JObj* j2,
                              TKV_JObj* j3, TKV_JObj* j4, TKV_JObj* j5, float size);
QUORL_OVERRIDE_SLOT(mpColl_SetECBSource_JObj);
void mpColl_SetLedgeSnap(CollData* coll, float x, float y, float height);
QUORL_OVERRIDE_SLOT(mpColl_SetLedgeSnap);
void mpCollSetFacingDir(CollData* coll, std::int32_t dir);
QUORL_OVERRIDE_SLOT(mpCollSetFacingDir);
void mpColl_SetECBSourceAngle(CollData* coll, float angle);
QUORL_OVERRIDE_SLOT(mpColl_SetECBSourceAngle);
void mpColl_LoadECB(CollData* coll, std::int32_t mode);
QUORL_OVERRIDE_SLOT(mpColl_LoadECB);
// The box of mode 18 without keeping the bottom point.
void mpColl_LoadECB_Mode18(CollData* coll);
void mpCollInterpolateECB(CollData* coll, float fraction);
QUORL_OVERRIDE_SLOT(mpCollInterpolateECB);
void mpCollGetSpeedFloor(CollData* coll, Vec3* out);
QUORL_OVERRIDE_SLOT(mpCollGetSpeedFloor);
void mpCollGetSpeedCeiling(CollData* coll, Vec3* out);
QUORL_OVERRIDE_SLOT(mpCollGetSpeedCeiling);
void mpCollGetSpeedLeftWall(CollData* coll, Vec3* out);
QUORL_OVERRIDE_SLOT(mpCollGetSpeedLeftWall);
void mpCollGetSpeedRightWall(CollData* coll, Vec3* out);
QUORL_OVERRIDE_SLOT(mpCollGetSpeedRightWall);
std::uint32_t mpColl_IsOnPlatform(CollData* coll);
QUORL_OVERRIDE_SLOT(mpColl_IsOnPlatform);
float mpColl_8004CA6C(CollData* coll);
QUORL_OVERRIDE_SLOT(mpColl_8004CA6C);
void mpLib_CallJointLineCallback(CollData* coll, std::int32_t line);
QUORL_OVERRIDE_SLOT(mpLib_CallJointLineCallback);

// --- The step ---
void mpCollPrev(CollData* coll);
QUORL_OVERRIDE_SLOT(mpCollPrev);
std::int32_t mpColl_RunSubSteps(mpColl_Test test, CollData* coll, std::int32_t options);
QUORL_OVERRIDE_SLOT(mpColl_RunSubSteps);
void mpCollCheckBounding(CollData* coll, std::int32_t options);
QUORL_OVERRIDE_SLOT(mpCollCheckBounding);
void mpCollEnd(CollData* coll, std::int32_t result, std::int32_t in_air);
QUORL_OVERRIDE_SLOT(mpCollEnd);
std::int32_t mpColl_80046F78(CollData* coll, std::int32_t options);
QUORL_OVERRIDE_SLOT(mpColl_80046F78);
std::int32_t mpColl_TestSqueezeAt(const Vec3* pos);
QUORL_OVERRIDE_SLOT(mpColl_TestSqueezeAt);

// Step entry points (air, point, ground and ceiling steps).
std::int32_t mpColl_800471F8(CollData* coll);
std::int32_t mpColl_8004730C(CollData* coll, ftCollisionBox* box);
std::int32_t mpColl_800473CC(CollData* coll);
std::int32_t mpColl_800474E0(CollData* coll);
std::int32_t mpColl_800475F4(CollData* coll, ftCollisionBox* box);
std::int32_t mpColl_800476B4(CollData* coll, mpLib_LineFilter filter, void* arg);
std::int32_t mpColl_800477E0(CollData* coll);
std::int32_t mpColl_800478F4(CollData* coll);
std::int32_t mpColl_80047A08(CollData* coll, ftCollisionBox* box);
std::int32_t mpColl_80047AC8(CollData* coll, mpLib_LineFilter filter, void* arg);
std::int32_t mpColl_80047BF4(CollData* coll, mpLib_LineFilter filter, void* arg);
std::int32_t mpColl_80047D20(CollData* coll, mpLib_LineFilter filter, void* arg);
std::int32_t mpColl_80047E14(CollData* coll, mpLib_LineFilter filter, void* arg);
std::int32_t mpColl_80047F40(CollData* coll, mpLib_LineFilter filter, void* arg);
std::int32_t mpColl_8004806C(CollData* coll, mpLib_LineFilter filter, void* arg);
std::int32_t mpColl_80048160(CollData* coll);
std::int32_t mpColl_80048274(CollData* coll);
std::int32_t mpColl_80048388(CollData* coll);
std::int32_t mpColl_80048464(CollData* coll);
std::int32_t mpColl_80048578(CollData* coll);
std::int32_t mpColl_80048654(CollData* coll);
std::int32_t mpColl_80048768(CollData* coll);
std::int32_t mpColl_80048844(CollData* coll);
std::int32_t mpColl_8004B108(CollData* coll);
std::int32_t mpColl_8004B21C(CollData* coll, ftCollisionBox* box);
std::int32_t mpColl_8004B2DC(CollData* coll);
std::int32_t mpColl_8004B3F0(CollData* coll, ftCollisionBox* box);
std::int32_t mpColl_8004B4B0(CollData* coll);
std::int32_t mpColl_8004B5C4(CollData* coll);
std::int32_t mpColl_8004C750(CollData* coll);
QUORL_OVERRIDE_SLOT(mpColl_800471F8);
QUORL_OVERRIDE_SLOT(mpColl_8004730C);
QUORL_OVERRIDE_SLOT(mpColl_800473CC);
QUORL_OVERRIDE_SLOT(mpColl_800474E0);
QUORL_OVERRIDE_SLOT(mpColl_800475F4);
QUORL_OVERRIDE_SLOT(mpColl_800476B4);
QUORL_OVERRIDE_SLOT(mpColl_800477E0);
QUORL_OVERRIDE_SLOT(mpColl_800478F4);
QUORL_OVERRIDE_SLOT(mpColl_80047A08);
QUORL_OVERRIDE_SLOT(mpColl_80047AC8);
QUORL_OVERRIDE_SLOT(mpColl_80047BF4);
QUORL_OVERRIDE_SLOT(mpColl_80047D20);
QUORL_OVERRIDE_SLOT(mpColl_80047E14);
QUORL_OVERRIDE_SLOT(mpColl_80047F40);
QUORL_OVERRIDE_SLOT(mpColl_8004806C);
QUORL_OVERRIDE_SLOT(mpColl_80048160);
QUORL_OVERRIDE_SLOT(mpColl_80048274);
QUORL_OVERRIDE_SLOT(mpColl_80048388);
QUORL_OVERRIDE_SLOT(mpColl_80048464);
QUORL_OVERRIDE_SLOT(mpColl_80048578);
QUORL_OVERRIDE_SLOT(mpColl_80048654);
QUORL_OVERRIDE_SLOT(mpColl_80048768);
QUORL_OVERRIDE_SLOT(mpColl_80048844);
QUORL_OVERRIDE_SLOT(mpColl_8004B108);
QUORL_OVERRIDE_SLOT(mpColl_8004B21C);
QUORL_OVERRIDE_SLOT(mpColl_8004B2DC);
QUORL_OVERRIDE_SLOT(mpColl_8004B3F0);
QUORL_OVERRIDE_SLOT(mpColl_8004B4B0);
QUORL_OVERRIDE_SLOT(mpColl_8004B5C4);
QUORL_OVERRIDE_SLOT(mpColl_8004C750);

// --- The air test and its routines ---
std::int32_t mpColl_80046904(CollData* coll, std::int32_t options);
QUORL_OVERRIDE_SLOT(mpColl_80046904);
// Ledge searches at the left (facing right) and right (facing left) end of a
// floor; the line goes to out when one is given.
std::int32_t mpColl_80044164(CollData* coll, std::int32_t* out);
QUORL_OVERRIDE_SLOT(mpColl_80044164);
std::int32_t mpColl_800443C4(CollData* coll, std::int32_t* out);
QUORL_OVERRIDE_SLOT(mpColl_800443C4);

// --- The ground and ceiling tests ---
std::int32_t mpColl_8004ACE4(CollData* coll, std::int32_t options);
QUORL_OVERRIDE_SLOT(mpColl_8004ACE4);
std::int32_t mpColl_8004C534(CollData* coll, std::int32_t options);
QUORL_OVERRIDE_SLOT(mpColl_8004C534);
std::int32_t mpColl_800488F4(CollData* coll);
QUORL_OVERRIDE_SLOT(mpColl_800488F4);
std::int32_t mpColl_8004B6D8(CollData* coll);
QUORL_OVERRIDE_SLOT(mpColl_8004B6D8);

namespace mpcoll {

QUORL_IMPORT(lb_8000B1CC);
QUORL_IMPORT_SLOT(sinf, float(float), nullptr, &::quorl::fmath::console_sinf);
QUORL_IMPORT_SLOT(cosf, float(float), nullptr, &::quorl::fmath::console_cosf);
QUORL_IMPORT(mpCheckFloor);
QUORL_IMPORT(mpCheckFloorRemap);
QUORL_IMPORT(mpCheckCeiling);
QUORL_IMPORT(mpCheckCeilingRemap);
QUORL_IMPORT(mpCheckLeftWall);
QUORL_IMPORT(mpCheckLeftWallRemap);
QUORL_IMPORT(mpCheckRightWall);
QUORL_IMPORT(mpCheckRightWallRemap);
QUORL_IMPORT(mpCheckMultiple);
QUORL_IMPORT(mpLib_800515A0_LeftWall);
QUORL_IMPORT(mpLib_800511A4_RightWall);
QUORL_IMPORT(mpLib_MarkJointsInBox);
QUORL_IMPORT(mpLib_8004DD90_Floor);
QUORL_IMPORT(mpLib_8004E090_Ceiling);
QUORL_IMPORT(mpLib_8004E398_LeftWall);
QUORL_IMPORT(mpLib_8004E684_RightWall);
QUORL_IMPORT(mpLib_80051BA8_Floor);
QUORL_IMPORT(mpLineGetKind);
QUORL_IMPORT(mpLineGetFlags);
QUORL_IMPORT(mpLineGetV0Pos);
QUORL_IMPORT(mpLineGetV1Pos);
QUORL_IMPORT(mpLineGetNormal);
QUORL_IMPORT(mpLib_80054ED8);
QUORL_IMPORT(mpJointFromLine);
QUORL_IMPORT(mpGetSpeed);
QUORL_IMPORT(mpLineGetNext);
QUORL_IMPORT(mpLineGetPrev);
QUORL_IMPORT(mpFloorGetLeft);
QUORL_IMPORT(mpFloorGetRight);
QUORL_IMPORT(mpCeilingGetLeft);
QUORL_IMPORT(mpCeilingGetRight);
QUORL_IMPORT(mpLineNextNonFloor);
QUORL_IMPORT(mpLinePrevNonFloor);
QUORL_IMPORT(mpLineNextNonCeiling);
QUORL_IMPORT(mpLinePrevNonCeiling);
QUORL_IMPORT(mpLineNextNonLeftWall);
QUORL_IMPORT(mpLinePrevNonLeftWall);
QUORL_IMPORT(mpLineNextNonRightWall);
QUORL_IMPORT(mpLinePrevNonRightWall);
QUORL_IMPORT(mpLinesConnected);
QUORL_IMPORT(mpLib_80053394_Floor);
QUORL_IMPORT(mpLib_80053448_Floor);
QUORL_IMPORT(mpLib_800534FC_Floor);
QUORL_IMPORT(mpLib_800536CC_Floor);
QUORL_IMPORT(mpLib_8005389C_Ceiling);
QUORL_IMPORT(mpLib_80053950_Ceiling);
QUORL_IMPORT(mpLib_80053A04_Ceiling);
QUORL_IMPORT(mpLib_80053BD4_Ceiling);
QUORL_IMPORT(mpLib_800569EC);

// Shared by the air, ground and ceiling tests.
enum class Side { left_facing, right_facing };
enum class Member { air, ground, ceiling };
// Whether the joints moved since the record's last sub-step.
bool moved(const CollData* coll);
std::int32_t wall_detect(CollData* coll, Side side, Member member);
std::int32_t wall_push(CollData* coll, Side side);
std::int32_t ceiling_detect(CollData* coll, std::int32_t wall_bits);
// kind_only: the wall at the ceiling's end is checked for its kind only.
std::int32_t ceiling_push(CollData* coll, bool kind_only);
void ceiling_corners(CollData* coll);
std::int32_t floor_search(CollData* coll, mpLib_LineFilter filter, void* arg, std::int32_t wall_bits);
void landing_place(CollData* coll, bool origin);
std::int32_t floor_slide(CollData* coll);
void floor_corners(CollData* coll, bool origin);
void squeeze_horizontal(CollData* coll, float xl, float xr);
void squeeze_vertical(CollData* coll, float yc, float yf, bool landed);
// A projection that had to succeed did not: reported, the position kept.
void report_lost(const char* where, std::int32_t line);
inline bool active(std::int32_t l) { return l != -1 && mpLib_80054ED8(l); }

}  // namespace mpcoll
