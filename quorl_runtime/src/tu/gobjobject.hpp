#pragma once
// The scene object attached to a game object (joint tree, camera, lights,
// fog) and its removal through the object kind's remove function.
#include <cstdint>

#include "quorl_runtime/src/tu/gobj.hpp"

void TKV_GObjObject_80390A70(GObj* gobj, std::uint8_t kind, void* object);
// Removes the attached object, if any.
void TKV_GObjObject_80390B0C(GObj* gobj);
