#pragma once
// Game-object processes: per-priority lists ordered by the owning object's
// list and place, so that each pass runs them in object order.
#include <cstdint>

#include "quorl_runtime/src/tu/gobj.hpp"

GObjProc* TKV_GObj_SetupProc(GObj* gobj, TKV_GObjEvent callback, std::uint8_t pri);
void TKV_GObjProc_Free(GObjProc* proc);
void TKV_GObjProc_RemoveAllProcs(GObj* gobj);

// Places a process in its priority list and prepends it to its object's
// chain.
void TKV_GObjProc_Queue(GObjProc* proc);
// Takes a process out of its priority list only.
void TKV_GObjProc_Unqueue(GObjProc* proc);
