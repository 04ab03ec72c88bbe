#pragma once
// Wait: common motion state 14, the standing idle state. Its interrupt
// callback fixes the order in which a standing fighter's next actions win.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"

namespace quorl_types::gen {
struct WaitStruct;
}

void ftCo_Wait_Anim(GObj* gobj);
void ftCo_Wait_IASA(GObj* gobj);
void ftCo_Wait_Phys(GObj* gobj);
void ftCo_Wait_Coll(GObj* gobj);

// Steps of other units not built yet.
void ftCo_DownSpot_Enter(GObj* gobj);
void ftWaitAnim_NextWaitAnim(GObj* gobj, quorl_types::gen::WaitStruct* table);
void ft_80084F3C(GObj* gobj);
void ftColl_8007AEE0(GObj* gobj);
void ft_80084280(GObj* gobj);
// The interrupt checks: true when the check acted.
bool ftCo_SpecialS_CheckInput(GObj* gobj);
bool ftCo_Attack100_CheckInput(GObj* gobj);
bool ftCo_800D6824(GObj* gobj);
bool ftCo_800D68C0(GObj* gobj);
bool ftCo_Catch_CheckInput(GObj* gobj);
bool ftCo_AttackS4_CheckInput(GObj* gobj);
bool ftCo_AttackHi4_CheckInput(GObj* gobj);
bool ftCo_AttackLw4_CheckInput(GObj* gobj);
bool ftCo_AttackS3_CheckInput(GObj* gobj);
bool ftCo_AttackHi3_CheckInput(GObj* gobj);
bool ftCo_AttackLw3_CheckInput(GObj* gobj);
bool ftCo_Attack1_CheckInput(GObj* gobj);
bool ftCo_Escape_CheckSpotDodgeInput(GObj* gobj);
bool ftCo_80091A4C(GObj* gobj);
bool ftQb_AppealS_CheckInput(GObj* gobj);
bool ftCo_Appeal_CheckInput(GObj* gobj);
bool ftCo_Jump_CheckInput(GObj* gobj);
bool ftCo_Dash_CheckInput(GObj* gobj);
bool ftCo_Squat_CheckInput(GObj* gobj);
bool ftCo_Turn_CheckInput(GObj* gobj);
bool ftCo_Walk_CheckInput(GObj* gobj);

namespace ftCo_Wait {

QUORL_OVERRIDE_SLOT(ftCo_Wait_Anim);
QUORL_OVERRIDE_SLOT(ftCo_Wait_IASA);
QUORL_OVERRIDE_SLOT(ftCo_Wait_Phys);
QUORL_OVERRIDE_SLOT(ftCo_Wait_Coll);

QUORL_IMPORT_MISSING(ftCo_DownSpot_Enter);
QUORL_IMPORT_MISSING(ftWaitAnim_NextWaitAnim);
QUORL_IMPORT_MISSING(ft_80084F3C);
QUORL_IMPORT_MISSING(ftColl_8007AEE0);
QUORL_IMPORT_MISSING(ft_80084280);
QUORL_IMPORT_SEAM(ftCo_SpecialS_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Attack100_CheckInput);
QUORL_IMPORT_SEAM(ftCo_800D6824);
QUORL_IMPORT_SEAM(ftCo_800D68C0);
QUORL_IMPORT_SEAM(ftCo_Catch_CheckInput);
QUORL_IMPORT_SEAM(ftCo_AttackS4_CheckInput);
QUORL_IMPORT_SEAM(ftCo_AttackHi4_CheckInput);
QUORL_IMPORT_SEAM(ftCo_AttackLw4_CheckInput);
QUORL_IMPORT_SEAM(ftCo_AttackS3_CheckInput);
QUORL_IMPORT_SEAM(ftCo_AttackHi3_CheckInput);
QUORL_IMPORT_SEAM(ftCo_AttackLw3_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Attack1_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Escape_CheckSpotDodgeInput);
QUORL_IMPORT_SEAM(ftCo_80091A4C);
QUORL_IMPORT_SEAM(ftQb_AppealS_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Appeal_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Jump_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Dash_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Squat_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Turn_CheckInput);
QUORL_IMPORT_SEAM(ftCo_Walk_CheckInput);

}  // namespace ftCo_Wait
