#include "quorl_fighter/src/tu/fighter_proc.hpp"

#include "quorl_fighter/src/imports.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace fighter_proc {

using quorl_types::gen::Fighter;
using namespace quorl_fighter::imports;

namespace {

// Bytes of the fighter's flag runs.
constexpr std::size_t x2219 = 1;  // of bf_2218
constexpr std::size_t x221A = 2;
constexpr std::size_t x221F = 3;         // of bf_221c
constexpr std::uint8_t X2219_B5 = 0x04;  // in hitlag
constexpr std::uint8_t X2219_B7 = 0x01;  // reached as a partner
constexpr std::uint8_t ALLOW_SDI = 0x20;
constexpr std::uint8_t IS_SLEEPING = 0x10;
constexpr std::uint8_t IS_SUB_FIGHTER = 0x08;

Fighter* fighter_of(GObj* gobj) { return static_cast<Fighter*>(gobj->user_data); }
bool sleeping(const Fighter* fp) { return (fp->bf_221c[x221F] & IS_SLEEPING) != 0; }
std::int32_t sub_fighter(const Fighter* fp) { return (fp->bf_221c[x221F] & IS_SUB_FIGHTER) != 0 ? 1 : 0; }
TKV_GObjEvent callback(void* cb) { return reinterpret_cast<TKV_GObjEvent>(cb); }
GObj* partner_of(const Fighter* fp) { return reinterpret_cast<GObj*>(fp->x1A5C); }

// A machine-code mod replaces the process at this console address.
bool gated(std::uint32_t address, GObj* gobj) { return Qjw_RunReplaced.installed() && Qjw_RunReplaced(address, gobj); }

void observe_hitlag(const Fighter* fp, std::int32_t begins) {
  if (Fighter_EventObserver.installed()) Fighter_EventObserver(3, fp->player_idx, begins, sub_fighter(fp), 0);
}

void end_hitlag_steps(GObj* gobj, Fighter* fp) {
  if (TKV_GObjEvent cb = callback(fp->post_hitlag_cb)) cb(gobj);
  if ((fp->bf_2218[x2219] & X2219_B5) != 0) {
    observe_hitlag(fp, 0);
    fp->bf_2218[x2219] &= static_cast<std::uint8_t>(~X2219_B5);
  }
  GObj* partner = partner_of(fp);
  if (partner != nullptr && (fp->bf_2218[x2219] & X2219_B7) == 0) Fighter_8006D10C_Inline1(partner);
}

}  // namespace

void Fighter_procHitlag(GObj* gobj) {
  if (!gated(0x8006A1BC, gobj)) Fighter_procHitlag_Body(gobj);
}

void Fighter_procAnim(GObj* gobj) {
  if (!gated(0x8006A360, gobj)) Fighter_procAnim_Body(gobj);
}

void Fighter_procUpdate(GObj* gobj) {
  if (!gated(0x8006B82C, gobj)) Fighter_procUpdate_Body(gobj);
}

void Fighter_procMap(GObj* gobj) {
  if (!gated(0x8006C27C, gobj)) Fighter_procMap_Body(gobj);
}

void Fighter_procCpu(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_procCpu, gobj);
  Fighter* fp = fighter_of(gobj);
  ScriptGame_FighterBenchTick(fp);
  if (ScriptGame_VirtualPadApply(fp) != 0) return;
  if (!sleeping(fp)) {
    if (Fighter_CpuTestHook.installed()) {
      if (Fighter_CpuTestHook(fp)) ftCo_800B3900(gobj);
    } else if (Player_8003248C(fp->player_idx, sub_fighter(fp)) == PKIND_CPU && fp->cpu.kind != 5) {
      ftCo_800B3900(gobj);
    }
  }
  ScriptGame_VirtualPadObserve(fp);
}

void Fighter_procIK(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_procIK, gobj);
  if (!sleeping(fighter_of(gobj))) ft_80089B08(gobj);
}

void Fighter_procAccessory(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_procAccessory, gobj);
  Fighter* fp = fighter_of(gobj);
  if (sleeping(fp)) return;
  if ((fp->bf_2218[x2219] & X2219_B5) != 0) {
    if (TKV_GObjEvent cb = callback(fp->accessory3_cb)) cb(gobj);
    return;
  }
  for (void* cb : {fp->accessory2_cb, fp->accessory1_cb}) {
    if (cb == nullptr) continue;
    callback(cb)(gobj);
    TKV_JObjSetTranslate(static_cast<TKV_JObj*>(gobj->tkv_obj), &fp->cur_pos);
  }
}

void Fighter_procPlayer(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_procPlayer, gobj);
  Fighter* fp = fighter_of(gobj);
  if (sleeping(fp)) return;
  std::int32_t entity = sub_fighter(fp);
  Player_SetEntityPos(fp->player_idx, entity, &fp->cur_pos);
  if (entity == 0) Player_SetFacingDirection(fp->player_idx, fp->facing_dir);
  plBonus_UpdateFrame(fp->player_idx, entity, &fp->cur_pos, &fp->prev_pos);
}

void Fighter_UnkRecursiveFunc_8006D044(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_UnkRecursiveFunc_8006D044, gobj);
  for (GObj* g = gobj; g != nullptr;) {
    Fighter* fp = fighter_of(g);
    if (TKV_GObjEvent cb = callback(fp->pre_hitlag_cb)) cb(g);
    bool was_partner = (fp->bf_2218[x2219] & X2219_B7) != 0;
    if ((fp->bf_2218[x2219] & X2219_B5) == 0) observe_hitlag(fp, 1);
    fp->bf_2218[x2219] |= X2219_B5;
    GObj* partner = partner_of(fp);
    if (partner == nullptr || was_partner) break;
    fighter_of(partner)->bf_2218[x2219] |= X2219_B7;
    g = partner;
  }
}

void Fighter_8006D10C(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_8006D10C, gobj);
  end_hitlag_steps(gobj, fighter_of(gobj));
}

void Fighter_8006CFE0(GObj* gobj) {
  QUORL_OVERRIDE(Fighter_8006CFE0, gobj);
  Fighter* fp = fighter_of(gobj);
  if ((fp->bf_2218[x2219] & X2219_B7) == 0) return;
  if ((fp->bf_2218[x221A] & ALLOW_SDI) == 0 && fp->dmg.x1954 == 0.0f) end_hitlag_steps(gobj, fp);
  fp->bf_2218[x2219] &= static_cast<std::uint8_t>(~X2219_B7);
}

}  // namespace fighter_proc
