#pragma once
// The stage's collision map: vertices, lines between two vertices, and
// collision joints that group them so a group can be switched, hidden and
// moved with a joint of the stage's model. Fighters, items and stages only
// collide with this map: its accessors, walks, segment tests and position
// queries are here.
#include <cstdint>

#include "quorl_core/src/fmath.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjproc.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_stage_collision.hpp"
#include "quorl_world/src/imports.hpp"

using MapCollData = quorl_types::gen::MapCollData;
using MapLine = quorl_types::gen::MapLine;
using MapJoint = quorl_types::gen::MapJoint;
using MapLineRange = quorl_types::gen::MapLineRange;
using Vec2 = quorl_types::gen::Vec2;

// Line kinds (low four bits of a line's flags).
inline constexpr std::uint32_t MPLINE_FLOOR = 1;
inline constexpr std::uint32_t MPLINE_CEILING = 2;
inline constexpr std::uint32_t MPLINE_RIGHTWALL = 4;
inline constexpr std::uint32_t MPLINE_LEFTWALL = 8;
inline constexpr std::uint32_t MPLINE_KIND_MASK = 0xF;
// Bits of CollLine::flags above the data's hi_flags.
inline constexpr std::uint32_t MPLINE_EMPTY = 0x80;  // its two vertices coincide
inline constexpr std::uint32_t MPLINE_FACING_UP = 0x100;
inline constexpr std::uint32_t MPLINE_ENABLED = 0x10000;
inline constexpr std::uint32_t MPLINE_HIDDEN = 0x40000;
// Bits of MapLine::lo_flags.
inline constexpr std::uint16_t MPLINE_PASS_THROUGH = 0x100;
inline constexpr std::uint16_t MPLINE_ATTR_200 = 0x200;
inline constexpr std::uint16_t MPLINE_FLOOR_ONLY = 0x400;

// Bits of CollJoint::flags.
inline constexpr std::uint32_t MPJOINT_MOVED = 0x100;
inline constexpr std::uint32_t MPJOINT_ROTATED = 0x200;
inline constexpr std::uint32_t MPJOINT_FIXED_BOX = 0x400;
inline constexpr std::uint32_t MPJOINT_NO_ISLANDS = 0x800;
inline constexpr std::uint32_t MPJOINT_EXCLUDED = 0x1000;
inline constexpr std::uint32_t MPJOINT_ACTIVE = 0x10000;
inline constexpr std::uint32_t MPJOINT_HIDDEN = 0x40000;
// CollJoint::xE: changed since the last bounds update.
inline constexpr std::uint8_t MPJOINT_CHANGED = 0x80;

// The five ranges of the map and of each joint, in this order.
inline constexpr int MPRANGE_FLOOR = 0;
inline constexpr int MPRANGE_CEILING = 1;
inline constexpr int MPRANGE_RIGHTWALL = 2;
inline constexpr int MPRANGE_LEFTWALL = 3;
inline constexpr int MPRANGE_DYNAMIC = 4;

inline constexpr std::int32_t MPLIB_VTX_MAX = 2048;
inline constexpr std::int32_t MPLIB_LINE_MAX = 1536;
inline constexpr std::int32_t MPLIB_SCRIPT_JOINTS = 1024;

struct CollVtx {
  Vec2 base_pos;  // from the data, unscaled
  Vec2 pos;
  Vec2 prev_pos;  // before the last update
};

struct CollLine {
  MapLine* inner;
  std::uint32_t flags;
};

// (user data, joint, the object's collision record, a value of the record,
// a code chosen by the caller, the object's vertical move)
using mpLib_JointCollisionCallback = void (*)(void* data, std::int32_t joint, void* arg, std::int32_t value,
                                              std::int32_t kind, float extra);

struct CollJoint {
  CollJoint* next;
  MapJoint* inner;
  std::uint32_t flags;
  std::int16_t xC;
  std::uint8_t xE;
  Vec2 bounding_min;  // left, bottom
  Vec2 bounding_max;  // right, top
  TKV_JObj* jobj;
  mpLib_JointCollisionCallback cb_0;
  void* cb_data_0;
  mpLib_JointCollisionCallback cb_1;
  void* cb_data_1;
};

struct mpCollisionBox {
  float top;
  float bottom;
  float left;
  float right;
};

struct mpLibSuspension {
  std::uint32_t line_flags[MPLIB_LINE_MAX];
  std::uint32_t joint_flags[256];
  std::uint32_t joint_ranges[256][5];
  MapCollData* coll_data;
  CollLine* lines;
  CollJoint* joints;
  std::int32_t line_count;
  std::int32_t joint_count;
};

struct mpLibState {
  MapCollData* coll_data;
  CollVtx* vtx_table;
  CollLine* line_table;
  CollJoint* joint_table;
  CollJoint* joint_list_head;
  CollJoint* joint_list_tail;
  std::int32_t check_depth;
  mpCollisionBox bounds;
  mpCollisionBox moving_bounds;
  std::int32_t script_users;
  std::uint8_t script_owned[MPLIB_SCRIPT_JOINTS];
  mpLibSuspension suspension;
  std::uint32_t coll_tick;
  std::int32_t drawn_mark;
  // Sizes of the tables the last load allocated.
  std::int32_t vtx_capacity;
  std::int32_t line_capacity;
  std::int32_t joint_capacity;
};

extern mpLibState mpLib;

// The map the load builds when it is given no data.
extern MapCollData mpLib_DefaultMap;

// --- Loading ---
void mpLibLoad(MapCollData* data);
// Lines whose two vertices coincide leave their chains.
void mpPruneEmptyLines();

// Reports "src/quorl/mp/mplib.c:<line>:not found lineID=<index>" and stops
// with "<name>: assertion failed" when the index is -1 or beyond the loaded
// lines.
void mpLib_CheckLine(std::int32_t line, std::int32_t source_line, const char* name);

// --- Line accessors (each checks its line index) ---
std::uint32_t mpLineGetKind(std::int32_t line);
std::uint16_t mpLineGetFlags(std::int32_t line);
// Sets the surface type (the low byte of lo_flags).
void mpLib_80054D68(std::int32_t line, std::uint32_t type);
void mpLineGetV0Pos(std::int32_t line, Vec3* out);
void mpLineGetV1Pos(std::int32_t line, Vec3* out);
Vec3* mpLineGetNormal(std::int32_t line, Vec3* out);
// True when the line may take part in collision now.
bool mpLib_80054ED8(std::int32_t line);
// The first joint whose vertex range holds the line's first vertex, or -1.
std::int32_t mpJointFromLine(std::int32_t line);
// The velocity a point riding the line gets from its last move; false (out
// untouched) when the line is not usable.
bool mpGetSpeed(std::int32_t line, const Vec3* pos, Vec3* out);

struct mpLineEnds {
  float x0, y0, x1, y1;
};
// The line's ends, each pushed one unit outward where a neighbour joins.
mpLineEnds mpLineGetExtendedEnds(std::int32_t line);
void mpFloorChainGetRightPos(std::int32_t line, Vec3* out);
void mpFloorChainGetLeftPos(std::int32_t line, Vec3* out);

// --- Line topology ---
// The line joined at the second (first) vertex, or -1; no index check.
std::int32_t mpLineGetNext(std::int32_t line);
std::int32_t mpLineGetPrev(std::int32_t line);
// The end point of the chain of lines of the line's kind.
void mpFloorGetLeft(std::int32_t line, Vec3* out);
void mpFloorGetRight(std::int32_t line, Vec3* out);
void mpCeilingGetLeft(std::int32_t line, Vec3* out);
void mpCeilingGetRight(std::int32_t line, Vec3* out);
void mpLeftWallGetTop(std::int32_t line, Vec3* out);
void mpLeftWallGetBottom(std::int32_t line, Vec3* out);
void mpRightWallGetTop(std::int32_t line, Vec3* out);
void mpRightWallGetBottom(std::int32_t line, Vec3* out);
// The first line along the chain that is not of the named kind, or -1.
std::int32_t mpLineNextNonFloor(std::int32_t line);
std::int32_t mpLinePrevNonFloor(std::int32_t line);
std::int32_t mpLineNextNonCeiling(std::int32_t line);
std::int32_t mpLinePrevNonCeiling(std::int32_t line);
std::int32_t mpLineNextNonLeftWall(std::int32_t line);
std::int32_t mpLinePrevNonLeftWall(std::int32_t line);
std::int32_t mpLineNextNonRightWall(std::int32_t line);
std::int32_t mpLinePrevNonRightWall(std::int32_t line);
// True when b lies on a's chain of lines of a's kind.
bool mpLinesConnected(std::int32_t a, std::int32_t b);

// --- Segment tests ---
// Answers zero when the line is to be ignored.
using mpLib_LineFilter = std::uint8_t (*)(void* user, std::int64_t line);

// The nearest line of one kind that the movement (x0, y0) -> (x1, y1)
// crosses from its front side; 1 when found, outputs (each may be null)
// written for each better candidate.
std::int32_t mpCheckFloor(float x0, float y0, float x1, float y1, float floor_offset, Vec3* pos, std::int32_t* line,
                          std::uint32_t* flags, Vec3* normal, std::int32_t skip_line, std::int32_t skip_joint,
                          std::int32_t require_joint, mpLib_LineFilter filter, void* user);
std::int32_t mpCheckCeiling(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line, std::uint32_t* flags,
                            Vec3* normal, std::int32_t skip_joint, std::int32_t require_joint);
std::int32_t mpCheckLeftWall(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                             std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint, std::int32_t require_joint);
std::int32_t mpCheckRightWall(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                              std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint, std::int32_t require_joint);
// Batch starters: mark the joints the tests of a batch skip and open it.
void mpLib_MarkJointsInBox(float min_x, float min_y, float max_x, float max_y);
void mpLib_MarkJointsNearSegments(float a, float b, float c, float d, float e, float f, float g, float h);

// --- Motion-compensated segment tests and wall-corner tests ---
// As the plain tests, with the start carried along with the move of a
// moving joint's line; hits behind the start rank first.
std::int32_t mpCheckFloorRemap(float x0, float y0, float x1, float y1, float floor_offset, Vec3* pos,
                               std::int32_t* line, std::uint32_t* flags, Vec3* normal, std::int32_t skip_line,
                               std::int32_t skip_joint, std::int32_t require_joint, mpLib_LineFilter filter,
                               void* user);
std::int32_t mpCheckCeilingRemap(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                                 std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                                 std::int32_t require_joint);
std::int32_t mpCheckLeftWallRemap(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                                  std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                                  std::int32_t require_joint);
std::int32_t mpCheckRightWallRemap(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                                   std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                                   std::int32_t require_joint);
// Whether a vertex of a wall line passed through an edge that moved from
// (a, b)-(c, d) to (e, f)-(g, h).
std::int32_t mpLib_800515A0_LeftWall(float a, float b, float c, float d, float e, float f, float g, float h,
                                     std::int32_t* line, std::int32_t skip_joint, std::int32_t require_joint);
std::int32_t mpLib_800511A4_RightWall(float a, float b, float c, float d, float e, float f, float g, float h,
                                      std::int32_t* line, std::int32_t skip_joint, std::int32_t require_joint);

// --- Multiple-kind segment test ---
// Kind mask bits: floors, ceilings, left walls, right walls, and the
// motion-compensated tests instead of the plain ones.
inline constexpr std::uint32_t MPCHECK_FLOOR = 0x1;
inline constexpr std::uint32_t MPCHECK_CEILING = 0x2;
inline constexpr std::uint32_t MPCHECK_LEFTWALL = 0x4;
inline constexpr std::uint32_t MPCHECK_RIGHTWALL = 0x8;
inline constexpr std::uint32_t MPCHECK_REMAP = 0x10;
// The nearest hit of the kinds of the mask; 1 when some line was hit.
std::int32_t mpCheckMultiple(float x0, float y0, float x1, float y1, Vec3* pos, std::int32_t* line,
                             std::uint32_t* flags, Vec3* normal, std::uint32_t mask, std::int32_t skip_joint,
                             std::int32_t require_joint);
std::int32_t mpCheckAll(Vec3* pos, std::int32_t* line, std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                        std::int32_t require_joint, float x0, float y0, float x1, float y1);
std::int32_t mpCheckAllRemap(Vec3* pos, std::int32_t* line, std::uint32_t* flags, Vec3* normal, std::int32_t skip_joint,
                             std::int32_t require_joint, float x0, float y0, float x1, float y1);

// --- Position queries ---
// Resolves the position on the line or on joined lines of its kind; writes
// the vertical (floors, ceilings) or horizontal (walls) offset from the
// position to the line, its lo_flags and normal; the line reached, or -1.
std::int32_t mpLib_8004DD90_Floor(std::int32_t line, const Vec3* pos, float* offset, std::uint32_t* flags,
                                  Vec3* normal);
std::int32_t mpLib_8004E090_Ceiling(std::int32_t line, const Vec3* pos, float* offset, std::uint32_t* flags,
                                    Vec3* normal);
std::int32_t mpLib_8004E398_LeftWall(std::int32_t line, const Vec3* pos, float* offset, std::uint32_t* flags,
                                     Vec3* normal);
std::int32_t mpLib_8004E684_RightWall(std::int32_t line, const Vec3* pos, float* offset, std::uint32_t* flags,
                                      Vec3* normal);
// The first floor in scan order under the point, or -1.
std::int32_t mpLib_FindFloorBelow(const Vec3* point, std::int32_t skip_joint, std::int32_t require_joint);
// In the box, the floor with lo_flags 0x200 whose left end lies furthest
// left (direction > 0) or whose right end lies furthest right (< 0).
std::int32_t mpLib_80051BA8_Floor(Vec3* out, std::int32_t skip_line, std::int32_t skip_joint,
                                  std::int32_t require_joint, std::int32_t direction, float min_x, float min_y,
                                  float max_x, float max_y);

// --- Collision joints ---
// Rebuilds the joint's floor islands with its floors taking part as its
// flags allow, unless a scripted-stage layer owns the joint.
void mpJointUpdateIslands(std::int32_t joint);
void mpJointListAdd(std::int32_t joint);
// Takes the joint out of the active list and its lines out of collision.
void mpLib_80057BC0(std::int32_t joint);
void mpJointHide(std::int32_t joint);
void mpJointUnhide(std::int32_t joint);
void mpLib_EnableLine(std::int32_t line);
void mpLib_800575B0(std::int32_t line);
void mpJointIncludeInIslands(std::int32_t joint);
void mpJointExcludeFromIslands(std::int32_t joint);
// Calls the first callback of the line's joint with the object and the
// value (converted to an integer) the caller takes from the object's record.
void mpLib_CallJointCallback0(void* object, std::int32_t line, float value);
// Links the lines of every pair of active joints whose ends touch.
void mpLib_ProcessActiveJointPairs();
void mpLib_LinkJointPair(std::int32_t a, std::int32_t b);
void mpLib_ReleaseScriptJoints();
// Suspends (or lifts the suspension of) the first lines and joints of the
// stage while the scripted-content host supplies its own.
bool mpLib_SuspendStageLines(std::int32_t lines, std::int32_t joints, bool suspend);

// --- Moving joints and the map object ---
// Places the joint's vertices and box from its model joint's world matrix.
void mpLib_80055E9C(std::int32_t joint);
// Reclassifies the joint's dynamic lines by their slope.
void mpJointUpdateDynamics(std::int32_t joint);
void mpJointRefresh(std::int32_t joint);
// The box of the enabled floors of the active joints, when a joint changed.
void mpLib_UpdateMovingBounds();
// The map object's process.
void mpLib_800587FC(GObj* gobj);
// Creates the map object and resets both boxes.
void mpLib_80058820();

// --- Walks along floor and ceiling chains ---
// The first line along the first links that is not of the kind, or -1.
std::int32_t mpLib_80053394_Floor(std::int32_t line);
std::int32_t mpLib_80053448_Floor(std::int32_t line);
std::int32_t mpLib_80053950_Ceiling(std::int32_t line);
std::int32_t mpLib_8005389C_Ceiling(std::int32_t line);
// The first line of the kind reached through a joined second link, or -1.
std::int32_t mpLib_800534FC_Floor(std::int32_t line);
std::int32_t mpLib_800536CC_Floor(std::int32_t line);
std::int32_t mpLib_80053BD4_Ceiling(std::int32_t line);
std::int32_t mpLib_80053A04_Ceiling(std::int32_t line);
// Moves the position along the chain of floors by the distance (positive
// toward the line's second vertex); 1 when the whole distance was walked.
std::int32_t mpLib_WalkFloor(std::int32_t line, const Vec3* pos, std::int32_t* out_line, Vec3* out_pos,
                             std::uint32_t* out_flags, Vec3* out_normal, float distance, float limit);

// --- Surface types ---
struct mpLib_SurfaceType {
  float friction;
  std::int32_t group1_ids[4];
  std::int32_t group1_flag;
  std::int32_t group1_id;
  std::int32_t group1_value;
  std::int32_t group2_ids[4];
  std::int32_t group2_flag;
  std::int32_t group2_id;
  std::int32_t group2_value;
  std::int32_t group3_ids[4];
  std::int32_t group3_flag;
  std::int32_t group3_id;
  std::int32_t group3_value;
};
inline constexpr std::int32_t MPLIB_SURFACE_ROWS = 71;
inline constexpr std::int32_t MPLIB_SURFACE_TYPES = 20;
// One row per stage kind, one record per surface type.
struct mpLib_SurfaceTable {
  mpLib_SurfaceType rows[MPLIB_SURFACE_ROWS][MPLIB_SURFACE_TYPES];
};
extern const mpLib_SurfaceTable mpLib_803BF248;
// The stage kind the missing-row report was last made for.
extern std::int32_t mpLib_SurfaceRowReported;

float mpLib_800569EC(std::uint32_t type);
const std::int32_t* mpLib_80056A1C(std::uint32_t type, std::int32_t* flag);
std::int32_t mpLib_80056A54(std::uint32_t type, std::int32_t* value);
const std::int32_t* mpLib_80056A8C(std::uint32_t type, std::int32_t* flag);
std::int32_t mpLib_80056AC4(std::uint32_t type, std::int32_t* value);
const std::int32_t* mpLib_80056AFC(std::uint32_t type, std::int32_t* flag);
std::int32_t mpLib_80056B34(std::uint32_t type, std::int32_t* value);

// Stage scale, dynamic floor attributes: owned by the stage framework and
// the stage modules.
float Ground_GetGroundParamX0();
void grDynamicAttr_Init();
void grDynamicAttr_Update();

namespace mplib {

QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(TKV_GObj_SetupProc);
QUORL_IMPORT(TKV_JObjSetupMatrixSub);
QUORL_IMPORT(PSVECNormalize);
QUORL_IMPORT(PSMTXMultVec);
QUORL_IMPORT(Ground_GetGroundParamX0);
QUORL_IMPORT_SEAM(grDynamicAttr_Init);
QUORL_IMPORT_SEAM(grDynamicAttr_Update);

// The joint and line of an index, without checks.
inline CollLine& line(std::int32_t i) { return mpLib.line_table[i]; }
inline MapLine& data_line(std::int32_t i) { return *mpLib.line_table[i].inner; }
inline CollVtx& vtx(std::int32_t i) { return mpLib.vtx_table[i]; }
inline CollJoint& joint(std::int32_t i) { return mpLib.joint_table[i]; }
inline std::int32_t joint_index(const CollJoint* j) { return static_cast<std::int32_t>(j - mpLib.joint_table); }
inline std::int32_t joint_count() { return mpLib.coll_data->joint_count; }
inline bool usable(std::int32_t i) { return (line(i).flags & (MPLINE_ENABLED | MPLINE_HIDDEN)) == MPLINE_ENABLED; }
inline const Vec2& v0(std::int32_t i) { return vtx(data_line(i).v0_idx).pos; }
inline const Vec2& v1(std::int32_t i) { return vtx(data_line(i).v1_idx).pos; }
// Squared distance of two points, in single precision.
float dist2(const Vec2& a, const Vec2& b);
// A second link that counts: usable, active, and its touching vertex within
// a distance of 2 (forward: the line's second vertex and the link's first).
bool joined_next(std::int32_t from, std::int32_t link);
bool joined_prev(std::int32_t from, std::int32_t link);
// The island refresh of a joint: floors take part or not.
void island_refresh(std::int32_t joint, bool floors);
// Calls fn(line) for every line of the joint's five ranges.
template <class F>
void for_joint_lines(std::int32_t j, F fn) {
  for (const MapLineRange& r : joint(j).inner->ranges) {
    for (std::int32_t l = r.start; l < r.start + r.count; ++l) fn(l);
  }
}

// The batch of segment tests: opens one with the joints marked for the box
// when none is open (answers whether it did); closes one.
bool open_batch(float min_x, float min_y, float max_x, float max_y);
void close_batch();
// Whether the scan of a test takes the joint.
bool joint_in_scan(CollJoint* j, std::int32_t skip_joint, std::int32_t require_joint);
// Whether the line is a candidate of a test of the kind.
inline bool candidate(std::int32_t l, std::uint32_t kind) {
  return (line(l).flags & (MPLINE_ENABLED | MPLINE_EMPTY | kind)) == (MPLINE_ENABLED | kind);
}

// The crossing of a movement from (sx, sy) to (x1, y1) with the line A -> B,
// entered from the line's front side: the general case, and the cases of a
// level floor or ceiling and of a vertical wall. True with the hit point.
bool cross_general(float sx, float sy, float x1, float y1, float ax, float ay, float bx, float by, Vec2* hit);
bool cross_level(float sx, float sy, float x1, float y1, float ax, float ay, float bx, float by, bool floor, Vec2* hit);
bool cross_vertical(float sx, float sy, float x1, float y1, float ax, float ay, float bx, float by, bool left_wall,
                    Vec2* hit);
// Squared distance in single precision, the first product a single step.
inline float sq_dist(float dx, float dy) { return quorl::fmath::fused(dy, dy, dx * dx); }

// A bound on the steps of a walk along a chain: a closed chain of one kind
// would otherwise never end.
inline std::int32_t walk_limit() { return mpLib.coll_data->line_count + 1; }

}  // namespace mplib
