#pragma once
// Creating, moving and freeing game objects in their process-link lists.
// An object whose own process is running is freed or moved only after that
// process returns (TKV_GObj_PassAfterCall, which the process pass runs after
// each process).
#include <cstdint>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"

// Insertion modes: 0 behind equal priorities, 1 in front of them, 2 right
// after the target (at the head without one), 3 right before the target.
GObj* GObj_CreateWithMode(std::uint32_t mode, std::uint16_t classifier, std::uint8_t p_link, std::uint8_t p_priority,
                          GObj* target);
GObj* GObj_Create(std::uint16_t classifier, std::uint8_t p_link, std::uint8_t p_priority);
void GObj_MovePLink(std::uint32_t mode, GObj* gobj, std::uint8_t p_link, std::uint8_t p_priority, GObj* target);
void TKV_GObjFree(GObj* gobj);

// The deferred frees and moves of the process that just returned.
void TKV_GObj_PassAfterCall();
