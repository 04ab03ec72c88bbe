#pragma once
// Fighter shadows: a shadow object per fighter, its camera looking at the
// fighter from the scene's main light, switched by the stage's limit of
// five and rendered once per frame.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/lbvector.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"
#include "quorl_runtime/src/tu/shadow.hpp"

// The shadow slot of a fighter record.
struct LbShadow {
  std::uint8_t bf_0;
  TKV_Shadow* shadow;
};

inline constexpr std::uint8_t LBSHADOW_NOTHING = 0x10;
inline constexpr std::uint8_t LBSHADOW_OVER_LIMIT = 0x20;
inline constexpr std::uint8_t LBSHADOW_NO_LIGHT = 0x80;

// What the shadows read of a fighter (its record is the fighter library's).
struct LbShadowFighter {
  std::int32_t kind;
  // The camera subject: set, its bone position and its last size value.
  std::uint8_t has_subject;
  Vec3 bone_pos;
  float size;
  TKV_JObj* accessory;
  std::uint8_t casts;      // x21FC_flag bit b7
  std::uint8_t invisible;  // x221E bit b0
  std::uint8_t x221E_b5;
  std::uint8_t has_part;  // the part-visibility record's pointer
};

// The process list of fighters and the render link of scene lights.
inline constexpr std::uint8_t LBSHADOW_FIGHTER_LIST = 8;
inline constexpr std::uint8_t LBSHADOW_LIGHT_LINK = 4;

void lbShadow_Init(LbShadow* slot, TKV_JObj* joint);
void lbShadow_Release(LbShadow* slot);
void lbShadow_8000EEE0(GObj* gobj);
QUORL_OVERRIDE_SLOT(lbShadow_8000EEE0);
void lbShadow_UpdateFighters();
void lbShadow_RenderFighters(std::int32_t debug);

namespace lbshadow {
using quorl::link::Missing;
QUORL_IMPORT(TKV_ShadowAlloc);
QUORL_IMPORT(TKV_ShadowSetSize);
QUORL_IMPORT(TKV_ShadowAddObject);
QUORL_IMPORT(TKV_ShadowDeleteObject);
QUORL_IMPORT(TKV_ShadowSetActive);
QUORL_IMPORT(TKV_ShadowRemove);
QUORL_IMPORT(TKV_ShadowInit);
QUORL_IMPORT(TKV_ShadowStartRender);
QUORL_IMPORT(TKV_ShadowEndRender);
QUORL_IMPORT(TKV_ViewingRectInit);
QUORL_IMPORT(TKV_ViewingRectAddRect);
QUORL_IMPORT(TKV_ViewingRectCheck);
QUORL_IMPORT(lbVector_Normalize);
QUORL_IMPORT(lbVector_CrossprodNormalized);
QUORL_IMPORT(TKV_LObjGetFlags);
QUORL_IMPORT(TKV_LObjGetPosition);
QUORL_IMPORT(TKV_LObjGetInterest);
QUORL_IMPORT(TKV_CObjSetEyePosition);
QUORL_IMPORT(TKV_CObjSetInterest);
QUORL_IMPORT(TKV_CObjSetUpVector);
QUORL_IMPORT_SLOT(TKV_ShadowSetViewingRect, void(TKV_Shadow*, float, float, float, float), Missing{});
QUORL_IMPORT_SLOT(TKV_CObjSetProjectionType, void(TKV_CObj*, std::int32_t), Missing{});
QUORL_IMPORT_SLOT(TKV_StartRender, void(std::int32_t pass), Missing{});
// The fighter library's answers.
QUORL_IMPORT_SLOT(ftLib_IsFighter, std::int32_t(GObj*), Missing{});
QUORL_IMPORT_SLOT(ftLib_GetShadow, LbShadow*(GObj*), Missing{});
QUORL_IMPORT_SLOT(ftLib_CastsShadow, std::int32_t(GObj*), Missing{});
QUORL_IMPORT_SLOT(ftLib_ShadowView, void(GObj*, LbShadowFighter*), Missing{});
QUORL_IMPORT_SLOT(ftDrawCommon_80081200, void(), Missing{});
QUORL_IMPORT_SLOT(ftDrawCommon_80081168, void(), Missing{});
QUORL_IMPORT_SLOT(Ground_801C0508, std::uint8_t(), Missing{});
}  // namespace lbshadow
