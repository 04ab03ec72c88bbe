#pragma once
// The particle display: each link's list sorted once per frame by depth
// writing and layer, the render state a particle needs sent only when it
// changes, and the draw routines for points, lines, camera-facing and
// motion-turned quads, streaks, forms and particles in an application SRT
// record's frame. Every graphics operation goes through this unit's own
// call stubs.
#include <cstdint>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/gx_types.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/mtx.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"
#include "quorl_runtime/src/tu/particle.hpp"

// A run of sorted particles.
struct psdisp_ParticleSortBucket {
  TKV_Particle* head;
  TKV_Particle* tail;
};

struct PSDispState {
  std::uint8_t sortStamp = 123;  // never 0
  std::uint8_t linkStamp[17];
  TKV_Particle* secondHead[17];
  psdisp_ParticleSortBucket buckets[16];
  // Caches of the last value sent.
  std::uint32_t pointSize;
  std::uint32_t lineWidth;
  std::uint32_t chanKey;
  std::uint32_t matColor;
  std::uint32_t ambColor;
  std::uint32_t tevColor[3];
  std::uint32_t blendMode;
  std::uint32_t currentMtx;
  std::uint32_t tevKey;
  // Camera data of the drawing call.
  float view[12];
  float viewInv[12];
  float proj[7];
  float screen[2][4];
  Vec3 billA;
  Vec3 billB;
  void* fog;
  // Per-call state.
  std::uint8_t aCmpMode;
  std::uint8_t aCmpRef1;
  std::uint8_t aCmpRef2;
  std::uint8_t filterBit;
  std::uint32_t texMtxKey;
  void* lastImage;
  std::uint32_t depthKey;
  std::uint32_t prevKind;
  std::uint8_t drawn;
  std::uint8_t texObj[32];
  std::uint8_t tlutObj[16];
};
extern PSDispState psdisp_State;
extern const float psdisp_Mtx[12];
extern const std::uint8_t psdisp_TexCoords[32];

void psDispParticles(std::uint32_t mask, std::uint32_t pass);
QUORL_OVERRIDE_SLOT(psDispParticles);
// The heads of the link's whole list and of its second part.
void particleSort(std::int32_t link, std::uint8_t stamp, TKV_Particle** head, TKV_Particle** second);
void getColorPrimEnv(const TKV_Particle* pp, quorl_runtime::gx::GXColor* prim, quorl_runtime::gx::GXColor* env);
void psSetupTev(TKV_Particle* pp);
QUORL_OVERRIDE_SLOT(psSetupTev);
void psSetupTevCommon();
void psSetupTevInvalidState();
TKV_Particle* psDrawPoint(TKV_Particle* pp);
TKV_Particle* psDrawLine(TKV_Particle* pp);
void psDrawPointLineAppSRT(TKV_Particle* pp);
void psDrawQuad(TKV_Particle* pp, const std::uint8_t* form);
void psDrawQuadAppSRT(TKV_Particle* pp, const std::uint8_t* form);
void calcTornadoLastPos(const TKV_Particle* pp, float* x, float* y, float* z);

// The unit's call stubs: an empty slot takes the rule for calls that are not
// ported ("TODO: <name> is not ported", skipped under the lenient switches).
namespace psdisp {
using quorl_runtime::gx::GXColor;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
inline constexpr quorl::link::Missing kStub{};
QUORL_IMPORT_SLOT(GXBegin, void(u8 primitive, u8 format, u16 count), kStub);
QUORL_IMPORT_SLOT(GXClearVtxDesc, void(), kStub);
QUORL_IMPORT_SLOT(GXColor4u8, void(u8 r, u8 g, u8 b, u8 a), kStub);
QUORL_IMPORT_SLOT(GXEnableTexOffsets, void(u32 coord, u8 line, u8 point), kStub);
QUORL_IMPORT_SLOT(GXGetProjectionv, void(float* p), kStub);
QUORL_IMPORT_SLOT(GXInitTexObj, void(void* obj, void* image, u16 w, u16 h, u32 fmt, u32 wrap_s, u32 wrap_t, u8 mip),
                  kStub);
QUORL_IMPORT_SLOT(GXInitTexObjCI,
                  void(void* obj, void* image, u16 w, u16 h, u32 fmt, u32 wrap_s, u32 wrap_t, u8 mip, u32 tlut), kStub);
QUORL_IMPORT_SLOT(GXInitTexObjLOD,
                  void(void* obj, u32 min, u32 mag, float min_lod, float max_lod, float bias, u8 bias_clamp,
                       u8 edge_lod, u32 aniso),
                  kStub);
QUORL_IMPORT_SLOT(GXInitTlutObj, void(void* tlut, void* data, u32 fmt, u16 entries), kStub);
QUORL_IMPORT_SLOT(GXLoadTexObj, void(void* obj, u32 map), kStub);
QUORL_IMPORT_SLOT(GXLoadTlut, void(void* tlut, u32 name), kStub);
QUORL_IMPORT_SLOT(GXPosition3f32, void(float x, float y, float z), kStub);
QUORL_IMPORT_SLOT(GXSetAlphaCompare, void(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1), kStub);
QUORL_IMPORT_SLOT(GXSetArray, void(u32 attr, const void* base, u8 stride), kStub);
QUORL_IMPORT_SLOT(GXSetBlendMode, void(u32 type, u32 src, u32 dst, u32 op), kStub);
QUORL_IMPORT_SLOT(GXSetChanAmbColor, void(u32 chan, GXColor c), kStub);
QUORL_IMPORT_SLOT(GXSetChanCtrl, void(u32 chan, u8 enable, u32 amb, u32 mat, u32 mask, u32 diff, u32 attn), kStub);
QUORL_IMPORT_SLOT(GXSetChanMatColor, void(u32 chan, GXColor c), kStub);
QUORL_IMPORT_SLOT(GXSetCullMode, void(u32 mode), kStub);
QUORL_IMPORT_SLOT(GXSetCurrentMtx, void(u32 slot), kStub);
QUORL_IMPORT_SLOT(GXSetLineWidth, void(u8 width, u32 tex_offset), kStub);
QUORL_IMPORT_SLOT(GXSetNumChans, void(u8 n), kStub);
QUORL_IMPORT_SLOT(GXSetPointSize, void(u8 size, u32 tex_offset), kStub);
QUORL_IMPORT_SLOT(GXSetTevColor, void(u32 reg, GXColor c), kStub);
QUORL_IMPORT_SLOT(GXSetTexCoordGen2, void(u32 coord, u32 type, u32 src, u32 mtx, u8 normalize, u32 post), kStub);
QUORL_IMPORT_SLOT(GXSetVtxAttrFmt, void(u32 format, u32 attr, u32 count, u32 type, u8 frac), kStub);
QUORL_IMPORT_SLOT(GXSetVtxDesc, void(u32 attr, u32 type), kStub);
QUORL_IMPORT_SLOT(GXSetZCompLoc, void(u8 before_tex), kStub);
QUORL_IMPORT_SLOT(GXSetZMode, void(u8 enable, u32 func, u8 update), kStub);
QUORL_IMPORT_SLOT(GXTexCoord1x8, void(u8 index), kStub);
QUORL_IMPORT_SLOT(GXTexCoord2f32, void(float s, float t), kStub);
QUORL_IMPORT_SLOT(GXLoadPosMtxImm, void(const float (*m)[4], u32 slot), kStub);
QUORL_IMPORT_SLOT(GXLoadTexMtxImm, void(const float (*m)[4], u32 slot, u32 type), kStub);
// The texture environment steps.
QUORL_IMPORT_SLOT(GXSetNumTevStages, void(u8 n), kStub);
QUORL_IMPORT_SLOT(GXSetNumTexGens, void(u8 n), kStub);
QUORL_IMPORT_SLOT(GXSetTevOrder, void(u32 stage, u32 coord, u32 map, u32 chan), kStub);
QUORL_IMPORT_SLOT(GXSetTevColorIn, void(u32 stage, u32 a, u32 b, u32 c, u32 d), kStub);
QUORL_IMPORT_SLOT(GXSetTevAlphaIn, void(u32 stage, u32 a, u32 b, u32 c, u32 d), kStub);
QUORL_IMPORT_SLOT(GXSetTevOp, void(u32 stage, u32 mode), kStub);
QUORL_IMPORT_SLOT(GXSetTevColorOp, void(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out), kStub);
QUORL_IMPORT_SLOT(GXSetTevAlphaOp, void(u32 stage, u32 op, u32 bias, u32 scale, u8 clamp, u32 out), kStub);
QUORL_IMPORT_SLOT(GXSetTevSwapMode, void(u32 stage, u32 ras, u32 tex), kStub);
// The render state around the particles: fog (none switches it off), the
// invalidation of every cached state group, and the report entry.
QUORL_IMPORT_SLOT(TKV_FogSet, void(void* fog), kStub);
QUORL_IMPORT_SLOT(TKV_StateInvalidate, void(u32 mask), kStub);
QUORL_IMPORT_SLOT(OSReport, void(const char* text), kStub);
// The camera and the lights.
QUORL_IMPORT(TKV_CObjGetCurrent);
QUORL_IMPORT(TKV_CObjGetViewingMtx);
QUORL_IMPORT(TKV_LObjGetCurrentByType);
u32 light_mask_diffuse();
u32 light_mask_attn_func();
QUORL_IMPORT_SLOT(TKV_LObjGetLightMaskDiffuse, u32(), nullptr, &light_mask_diffuse);
QUORL_IMPORT_SLOT(TKV_LObjGetLightMaskAttnFunc, u32(), nullptr, &light_mask_attn_func);
// The screen angle of a moving quad: the runtime's atan2f unless replaced.
float console_atan2(float y, float x);
QUORL_IMPORT_SLOT(atan2f, float(float y, float x), nullptr, &console_atan2);
QUORL_IMPORT(PSMTXInverse);
QUORL_IMPORT(PSMTXConcat);
QUORL_IMPORT(PSMTXScale);
QUORL_IMPORT(PSMTXRotAxisRad);
QUORL_IMPORT(PSMTXMultVec);
QUORL_IMPORT(TKV_MtxSRT);
QUORL_IMPORT(TKV_MtxGetScale);
}  // namespace psdisp
