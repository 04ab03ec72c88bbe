#pragma once
// Game-object processes: per-priority lists ordered by the owning object's
// list and place, so that each pass runs them in object order.
#include <cstdint>

#include "quorl_runtime/src/tu/gobj.hpp"

GObjProc* TKV_GObj_SetupProc(GObj* gobj, TKV_GObjEvent callback, std::uint8_t pri);
// Unlinks a process and returns it to its pool; the pass's own process,
// asked from inside its call, goes after the call.
void TKV_GObjProc_RemoveProc(GObjProc* proc);
void TKV_GObjProc_RemoveAllProcs(GObj* gobj);

// Places a process in its priority list and prepends it to its object's
// chain.
void TKV_GObjProc_QueueProc(GObjProc* proc);
// Takes a process out of its priority list only.
void TKV_GObjProc_Unqueue(GObjProc* proc);
