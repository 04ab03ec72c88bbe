#pragma once
// The particle runtime: the particle data banks of the 65 bank slots, the
// particle, generator and application SRT records with their pools, the
// sixteen particle lists, the particle step with its command streams, the
// particle pass, and the random draw and arithmetic the runtime steps with.
#include <cstdint>

#include "quorl_core/src/fmath.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/objalloc.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_menu.hpp"

using quorl_types::gen::_TKV_PSCmdList;
using quorl_types::gen::Vec3;

inline constexpr std::int32_t PS_BANK_SLOTS = 65;
inline constexpr std::int32_t PS_LINKS = 16;

// A texture group of a bank: its texture table follows as 8-byte words
// (images, then the palettes of the colour-indexed formats).
struct TKV_PSTexGroup {
  std::uint32_t num;
  std::uint32_t fmt;
  std::uint32_t tlutfmt;
  std::uint32_t width;
  std::uint32_t height;
  std::uint16_t palnum;
  std::uint16_t palflag;
  std::uint64_t texTable[1];
};
static_assert(sizeof(TKV_PSTexGroup) == 32);

struct TKV_Particle;
struct TKV_Generator;
struct TKV_psAppSRT;

// The particle callbacks of a generator.
struct TKV_PSUserFunc {
  void (*create)(TKV_Particle* pp, std::uint16_t life, std::uint8_t texGroup);
  void (*remove)(TKV_Particle* pp);
  void (*param)(TKV_Particle* pp, std::uint8_t index, float value);
};

struct TKV_psAppSRT {
  TKV_psAppSRT* next;
  TKV_Generator* gp;
  Vec3 translate;
  float rot[4];
  Vec3 scale;
  std::uint8_t status;
  std::uint8_t frameNum;
  std::uint16_t usedCount;
  float mmtx[12];
  float vm[12];  // the view-space matrix the display keeps (from ssx on)
  float x94;     // its x and y scale
  float x98;
  void (*freefunc)(TKV_psAppSRT* srt);
  std::uint16_t idnum;
  std::uint8_t xA2;  // a generator's own record
};

struct TKV_PSRect {
  float len[3];
  float edge[3][3];
  std::uint16_t flags;
};

struct TKV_Generator {
  TKV_Generator* next;
  std::uint32_t kind;
  float random;
  float count;
  TKV_JObj* jobj;
  std::uint16_t genLife;
  std::uint16_t type;
  std::uint8_t bank;
  std::uint8_t linkNo;
  std::uint8_t texGroup;
  std::uint8_t dummy;
  std::uint16_t idnum;
  std::uint16_t life;
  std::uint8_t* cmdList;
  Vec3 pos;
  Vec3 vel;
  float grav;
  float fric;
  float size;
  float radius;
  float angle;
  std::uint32_t numChild;
  TKV_psAppSRT* appsrt;
  TKV_PSUserFunc* userfunc;
  void* callback;
  union {
    float disc[2];
    float line[3];
    float tornado;
    TKV_PSRect rect;
    float cone[3];
    float sphere[5];
  } aux;
};

struct TKV_Particle {
  TKV_Particle* next;
  std::uint32_t kind;
  std::uint8_t bank;
  std::uint8_t texGroup;
  std::uint8_t poseNum;
  std::uint8_t palNum;
  std::uint16_t sizeCount;
  std::uint16_t primColCount;
  std::uint16_t envColCount;
  std::uint8_t primCol[4];
  std::uint8_t envCol[4];
  std::uint16_t cmdWait;
  std::uint8_t loopCount;
  std::uint8_t linkNo;
  std::uint16_t idnum;
  std::uint8_t* cmdList;
  std::uint16_t cmdPtr;
  std::uint16_t cmdMarkPtr;
  std::uint16_t cmdLoopPtr;
  std::uint16_t life;
  Vec3 vel;
  float grav;
  float fric;
  Vec3 pos;
  float size;
  float rotate;
  std::uint16_t aCmpCount;
  std::uint8_t aCmpMode;
  std::uint8_t aCmpParam1;
  std::uint8_t aCmpParam2;
  std::uint8_t pJObjOfs;
  std::uint16_t matColCount;
  std::uint16_t ambColCount;
  std::uint16_t rotateCount;
  float sizeTarget;
  float rotateTarget;
  std::uint16_t primColRemain;
  std::uint16_t envColRemain;
  std::uint8_t primColTarget[4];
  std::uint8_t envColTarget[4];
  std::uint16_t matColRemain;
  std::uint16_t ambColRemain;
  std::uint16_t aCmpRemain;
  std::uint8_t aCmpParam1Target;
  std::uint8_t aCmpParam2Target;
  std::uint8_t matRGB;
  std::uint8_t matA;
  std::uint8_t ambRGB;
  std::uint8_t ambA;
  std::uint8_t matRGBTarget;
  std::uint8_t matATarget;
  std::uint8_t ambRGBTarget;
  std::uint8_t ambATarget;
  float trail;
  TKV_Generator* gen;
  TKV_psAppSRT* appsrt;
  float* userdata;
  std::int32_t (*callback)(TKV_Particle* pp);
};

// The runtime's state: bank slots, lists, pools and counters.
struct TKV_PSState {
  std::uint32_t genNum[PS_BANK_SLOTS];
  std::uint64_t* genTable[PS_BANK_SLOTS];
  std::uint32_t texNum[PS_BANK_SLOTS];
  std::uint64_t* texTable[PS_BANK_SLOTS];
  std::uint64_t* formTable[PS_BANK_SLOTS];
  std::uint32_t* remap[PS_BANK_SLOTS];
  TKV_Particle* particles[PS_LINKS];
  TKV_Generator* generators;
  TKV_Generator* cursor;   // the generator last passed by the generator pass
  TKV_JObj* pointJObj[9];  // entry 0: the per-frame callback table
  std::uint16_t idnum;
  std::uint16_t numParticle;
  std::uint16_t peakParticle;
  std::uint16_t numGenerator;
  std::uint16_t peakGenerator;
  std::uint16_t numAppSRT;
  std::uint16_t peakAppSRT;
  std::uint8_t bigEndianOperands;  // set by the engine at boot
  std::uint8_t trace;              // generator trace lines on the error stream
  TKV_ObjAllocData particlePool;
  TKV_ObjAllocData generatorPool;
  TKV_ObjAllocData appSRTPool;
};
extern TKV_PSState psState;

// The engine's boot switches: command operands read big-endian, and the
// generator trace.
void psSetBigEndianOperands();
void psSetTrace(bool on);

// Bank slots.
void psInitParticles();
void psInitDataBank(std::int32_t slot, std::uint64_t* cmd, std::uint64_t* tex, std::uint32_t* remap,
                    std::uint64_t* form);
QUORL_OVERRIDE_SLOT(psInitDataBank);
std::uint32_t psInitDataBankLocate(std::uint64_t* cmd, std::uint64_t* tex, std::uint64_t* form);
QUORL_OVERRIDE_SLOT(psInitDataBankLocate);
void psRegisterDataBank(std::int32_t slot, std::uint64_t* cmd, std::uint64_t* tex, std::uint32_t* remap,
                        std::uint64_t* form);
// The description of a generator index, or null.
_TKV_PSCmdList* psGetCmdList(std::int32_t bank, std::int32_t index);
TKV_PSTexGroup* psGetTexGroup(std::int32_t bank, std::int32_t group);
// A texture or palette word of a group (null when absent).
void* psTexWord(TKV_PSTexGroup* g, std::uint32_t i);
std::uint16_t psNextId();

// The runtime's arithmetic and its draw from the global random state.
float ps_randf();
inline float ps_madd(float a, float b, float c) { return quorl::fmath::fused(a, b, c); }
inline float ps_msub(float a, float b, float c) { return quorl::fmath::fused_sub(a, b, c); }
// Float to integer: truncation, saturation, NaN to 0.
std::int32_t ps_to_s32(float v);

// Particles.
TKV_Particle* psCreateParticle(TKV_Particle** cell, std::int32_t link, std::int32_t bank, std::uint32_t kind,
                               std::uint32_t texGroup, std::uint8_t* cmdList, std::uint16_t life, std::uint32_t palflag,
                               const Vec3* pos, const Vec3* vel, float size, float grav, float fric, TKV_Generator* gp,
                               std::int32_t step);
TKV_Particle* psCreateParticleAndStep(std::int32_t link, std::int32_t bank, std::uint32_t kind, std::uint32_t texGroup,
                                      std::uint8_t* cmdList, std::uint16_t life, std::uint32_t palflag, const Vec3* pos,
                                      const Vec3* vel, float size, float grav, float fric, TKV_Generator* gp);
TKV_Particle* psCreateParticleFromBank(TKV_Particle** cell, std::int32_t link, std::int32_t bank, std::int32_t index);
TKV_Particle* psUpdateParticle(TKV_Particle* pp, TKV_Particle** cell);
QUORL_OVERRIDE_SLOT(psUpdateParticle);
TKV_Particle* psKillParticle(TKV_Particle* pp, TKV_Particle** cell);
void psUpdateParticles(std::uint32_t mask);
QUORL_OVERRIDE_SLOT(psUpdateParticles);
void psKillParticlesOnLink3();
void psSpreadVelocity(TKV_Particle* pp, float angle);
std::int32_t psAttractToJObj(TKV_Particle* pp, TKV_JObj* jobj, float strength, float radius);
void psSetPointJObjSlot(std::int32_t slot, TKV_JObj* jobj);
void psClearPointJObj(TKV_Particle* pp);
void psUpdateAppSRTFromJObj(TKV_Generator* gp);
// Drops a record reference; answers the references left.
std::uint16_t psDropAppSRT(TKV_psAppSRT* srt);
// The joint reference a generator or point-joint slot holds.
void ps_jobj_ref(TKV_JObj* jobj);

namespace particle {
QUORL_IMPORT(TKV_ObjAllocInit);
QUORL_IMPORT(TKV_ObjAlloc);
QUORL_IMPORT(TKV_ObjFree);
QUORL_IMPORT(TKV_JObjSetupMatrix);
QUORL_IMPORT(TKV_JObjSetMtxDirtySub);
QUORL_IMPORT(TKV_JObjUnref);
QUORL_IMPORT(TKV_JObjAlloc);
QUORL_IMPORT(TKV_RandfState);
// The particle unit's own float draw (the game's TKV_Randf override).
QUORL_IMPORT_SLOT(ps_randf_override, float());
// The scripted-content host's stage-slot scope around one link's work:
// with no host no scope is opened.
std::int32_t no_stage_slot_scope(std::int32_t link);
void no_stage_slot_end();
QUORL_IMPORT_SLOT(ScriptGame_StageSlotParticleBegin, std::int32_t(std::int32_t link), nullptr, &no_stage_slot_scope);
QUORL_IMPORT_SLOT(ScriptGame_StageSlotProcEnd, void(), nullptr, &no_stage_slot_end);
}  // namespace particle
