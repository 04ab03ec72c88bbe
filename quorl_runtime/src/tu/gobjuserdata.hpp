#pragma once
// User data of a game object (fighter, item, stage records ...) and the
// function that frees it.
#include <cstdint>

#include "quorl_runtime/src/tu/gobj.hpp"

void GObj_InitUserData(GObj* gobj, std::uint8_t kind, GObj_UserDataRemoveFunc remove, void* data);
void GObj_RemoveUserData(GObj* gobj);
