#pragma once
// Hit capsules: the geometric tests that decide hits (capsule against
// sphere, capsule against capsule in space and in the x-y plane, against a
// capsule in a joint's scaled frame, the first contact of a sweep), the
// entry points that feed them from attack, body, sphere and flat capsule
// records, the victim lists that remember whom an attack has hit, and the
// attack's hit sound.
//
// Every step rounds as the console rounds: the results decide hits and land
// in records that snapshots and peers compare.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lb_00B0.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_runtime.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"

using quorl_types::gen::FlatCapsule;
using quorl_types::gen::HitCapsule;
using quorl_types::gen::HitResult;
using quorl_types::gen::HitVictim;
using quorl_types::gen::HurtCapsule;

// Flag byte 3 of an attack capsule: the radius is `scale` alone.
inline constexpr std::uint8_t HITCAPSULE_FIXED_RADIUS = 0x40;
// Body capsules and spheres: the world positions are current.
inline constexpr std::uint8_t HITCAPSULE_POS_CURRENT = 0x80;
inline constexpr std::uint32_t HITCAPSULE_VICTIMS = 12;

// --- Capsule tests ---

// Squared distance from p to the segment a-b; t = the nearest point's
// parameter. A segment of length zero gives NaN (callers never pass one).
float lbColl_80005EBC(const Vec3* a, const Vec3* b, const Vec3* p, float* t);
// The same in the x-y plane.
float lbColl_80005FC0(const Vec3* a, const Vec3* b, const Vec3* p, float* t);
// Whether the capsule (a, b, r1) touches the sphere (p, r2); c = the
// segment's point nearest to p. A rejection on an axis writes nothing.
bool lbColl_80005C44(const Vec3* a, const Vec3* b, const Vec3* p, Vec3* c, float r1, float r2);
// Whether the capsules (a0, a1, r1) and (b0, b1, r2) touch; pa and pb = the
// nearest points of the two segments.
bool lbColl_80006094(const Vec3* a0, const Vec3* a1, const Vec3* b0, const Vec3* b1, Vec3* pa, Vec3* pb, float r1,
                     float r2);
// The same in the x-y plane; pa and pb get z = 0.
bool lbColl_800067F8(const Vec3* a0, const Vec3* a1, const Vec3* b0, const Vec3* b1, Vec3* pa, Vec3* pb, float r1,
                     float r2);
// Capsule (a, r1) against capsule (b, r2) whose radius is measured in the
// frame of m; contact = the point of capsule b's surface towards pa, depth =
// the overlap. k scales r2 for the axis rejection's bound.
bool lbColl_80006E58(const Vec3* a0, const Vec3* a1, const Vec3* b0, const Vec3* b1, Vec3* pa, Vec3* pb, CMtxPtr m,
                     Vec3* contact, float* depth, float r1, float r2, float k);
// Where the sweep p0-p1 first meets the sphere around c (radius rm in the
// frame of m, plus ra): the unit direction from c to that point, and the
// angle between the sweep and that direction in the x-y plane; point = c +
// direction times the world radius of rm.
void lbColl_800077A0(const Vec3* c, CMtxPtr m, const Vec3* p0, const Vec3* p1, Vec3* point, Vec3* direction,
                     float* angle, float rm, float ra);

// --- Entry points on the records ---
// s scales an attack's radius, bs a body's bound; mp (may be null) is put in
// front of the joint's world matrix, and then z replaces the z of freshly
// computed positions.

// Brings a body capsule's world end points up to date.
void lbColl_800083C4(HurtCapsule* hurt);
bool lbColl_80007AFC(HitCapsule* a, HitCapsule* b, float scale_a, float scale_b);
bool lbColl_80007B78(FlatCapsule* a, FlatCapsule* b, float scale_a, float scale_b);
// A non-zero flag succeeds at once.
bool lbColl_80007BCC(HitCapsule* hit, HitResult* sphere, CMtxPtr mp, std::int32_t flag, float scale, float sphere_scale,
                     float z);
void lbColl_80007DD8(HitCapsule* hit, HitResult* sphere, CMtxPtr mp, Vec3* direction, float* angle, float scale);
// Only a body in state 0.
bool lbColl_80007ECC(HitCapsule* hit, HurtCapsule* hurt, CMtxPtr mp, float scale, float body_scale, float z);
// Any body but one in state 2; a non-zero flag succeeds at once with the
// body's middle as contact.
bool lbColl_8000805C(HitCapsule* hit, HurtCapsule* hurt, CMtxPtr mp, std::int32_t flag, float scale, float body_scale,
                     float z);
// A body in any state.
bool lbColl_80008248(HitCapsule* hit, HurtCapsule* hurt, CMtxPtr mp, float scale, float body_scale, float z);

// --- Victim lists ---

// The attack's 8-bit value that refreshed victim slots keep.
std::uint32_t hitcapsule_x40_b4(const HitCapsule* hit);
// True when the victim was added to victims_1 (victims_2), false when it was
// there already.
bool lbColl_80008688(HitCapsule* hit, std::uint32_t kind, void* victim);
bool lbColl_80008820(HitCapsule* hit, std::uint32_t kind, void* victim);
// Frees every slot of both lists.
void lbColl_80008440(HitCapsule* hit);
// Frees the victims_1 slots that hold the victim.
void lbColl_800089B8(HitCapsule* hit, void* victim);
bool lbColl_8000ACFC(void* victim, HitCapsule* hit);
// Copies both victim lists.
void lbColl_CopyHitCapsule(const HitCapsule* src, HitCapsule* dst);

// Plays the attack's hit sound; extra picks the variant of the one sound
// that has variants.
void lbColl_80005BB0(HitCapsule* hit, std::int32_t extra);

// Functions of units not built yet.
// Plays a sound on the hit-sound voices (volume and pan 0-127).
std::int32_t lbAudioAx_80024184(std::int32_t sfx, std::uint8_t volume, std::uint8_t pan, std::int32_t extra);

namespace lbcollision {

QUORL_IMPORT(PSMTXMultVec);
QUORL_IMPORT(PSMTXInverse);
QUORL_IMPORT(PSMTXConcat);
QUORL_IMPORT(PSMTXIdentity);
QUORL_IMPORT(PSVECNormalize);
QUORL_IMPORT(TKV_JObjSetupMatrixSub);
QUORL_IMPORT(lb_8000B1CC);
QUORL_IMPORT_SEAM(lbAudioAx_80024184);

}  // namespace lbcollision
