#include "quorl_fighter/src/tu/ftCo_Wait.hpp"

#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using quorl_types::gen::Fighter;

constexpr std::size_t x2224 = 8;             // of bf_221c
constexpr std::uint8_t STAMINA_DEAD = 0x20;  // bit 2

Fighter* fighter_of(GObj* gobj) { return static_cast<Fighter*>(gobj->user_data); }

}  // namespace

void ftCo_Wait_Anim(GObj* gobj) {
  using namespace ftCo_Wait;
  QUORL_OVERRIDE(ftCo_Wait_Anim, gobj);
  Fighter* fp = fighter_of(gobj);
  if ((fp->bf_221c[x2224] & STAMINA_DEAD) != 0) {
    ftCo_Wait::ftCo_DownSpot_Enter(gobj);
    return;
  }
  ftCo_Wait::ftWaitAnim_NextWaitAnim(gobj, fp->ft_data->x24);
}

void ftCo_Wait_IASA(GObj* gobj) {
  using namespace ftCo_Wait;
  QUORL_OVERRIDE(ftCo_Wait_IASA, gobj);
  // The first check that acts ends the search.
  using Check = const quorl::link::Slot<bool(GObj*)>*;
  static constexpr Check checks[] = {
      &ftCo_Wait::ftCo_SpecialS_CheckInput,
      &ftCo_Wait::ftCo_Attack100_CheckInput,
      &ftCo_Wait::ftCo_800D6824,
      &ftCo_Wait::ftCo_800D68C0,
      &ftCo_Wait::ftCo_Catch_CheckInput,
      &ftCo_Wait::ftCo_AttackS4_CheckInput,
      &ftCo_Wait::ftCo_AttackHi4_CheckInput,
      &ftCo_Wait::ftCo_AttackLw4_CheckInput,
      &ftCo_Wait::ftCo_AttackS3_CheckInput,
      &ftCo_Wait::ftCo_AttackHi3_CheckInput,
      &ftCo_Wait::ftCo_AttackLw3_CheckInput,
      &ftCo_Wait::ftCo_Attack1_CheckInput,
      &ftCo_Wait::ftCo_Escape_CheckSpotDodgeInput,
      &ftCo_Wait::ftCo_80091A4C,
      &ftCo_Wait::ftQb_AppealS_CheckInput,
      &ftCo_Wait::ftCo_Appeal_CheckInput,
      &ftCo_Wait::ftCo_Jump_CheckInput,
      &ftCo_Wait::ftCo_Dash_CheckInput,
      &ftCo_Wait::ftCo_Squat_CheckInput,
      &ftCo_Wait::ftCo_Turn_CheckInput,
  };
  for (Check check : checks) {
    if ((*check)(gobj)) return;
  }
  ftCo_Wait::ftCo_Walk_CheckInput(gobj);
}

void ftCo_Wait_Phys(GObj* gobj) {
  using namespace ftCo_Wait;
  QUORL_OVERRIDE(ftCo_Wait_Phys, gobj);
  ftCo_Wait::ft_80084F3C(gobj);
  ftCo_Wait::ftColl_8007AEE0(gobj);
}

void ftCo_Wait_Coll(GObj* gobj) {
  using namespace ftCo_Wait;
  QUORL_OVERRIDE(ftCo_Wait_Coll, gobj);
  ftCo_Wait::ft_80084280(gobj);
}
