#pragma once
// The idiom of game units, in one place:
//
//   namespace gmvs {                          // the unit's namespace
//   std::int32_t gm_80160840(GObj* g);        // a game function of the unit
//   QUORL_OVERRIDE_SLOT(gm_80160840);         // ...with its own override slot
//
//   QUORL_IMPORT(GObj_Create);                // import, body reachable (::GObj_Create)
//   QUORL_IMPORT_NS(game_math, sinf);         // import of a namespaced callee
//   QUORL_IMPORT_MISSING(Qel_Enabled);        // import, no body: the missing rule
//   QUORL_IMPORT_MISSING(Netplay_Enabled, quorl::link::port("gmvs.c"));
//   }
//
//   std::int32_t gmvs::gm_80160840(GObj* g) {
//     QUORL_OVERRIDE(gm_80160840, g);         // the override runs instead when set
//     if (Qel_Enabled()) ...                  // calls go through the unit's slots
//     return GObj_Create(1, 2, 3) != nullptr;
//   }
//
// Inside the unit's namespace an unqualified call names the unit's import
// slot, so names the C library also uses (sinf, floor) never meet its
// declarations. Every call follows the rule of quorl::link::Slot: the slot
// when set, else the body, else the missing-function rule.
#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_core/src/link/unbuilt.hpp"

// The function's own override slot, `<name>_override`, next to its declaration.
#define QUORL_OVERRIDE_SLOT(name) \
  inline constinit ::quorl::link::OverrideSlot<decltype(name)> name##_override { #name }

// First statement of a body that has an override slot.
#define QUORL_OVERRIDE(name, ...) \
  if (auto quorl_override_ = name##_override.fn) return quorl_override_(__VA_ARGS__)

#define QUORL_IMPORT_NS(ns, name) QUORL_IMPORT_SLOT(name, decltype(ns::name), nullptr, &ns::name)

#define QUORL_IMPORT(name) QUORL_IMPORT_NS(, name)

// The callee is declared but this unit cannot reach a body (not built yet, or
// in a library to the right): an empty slot takes the missing-function rule,
// with the text form given (default "TODO: <name> is not ported"). The build
// report lists it while its slot stays empty after boot.
#define QUORL_IMPORT_MISSING_NS(ns, name, ...)                                                  \
  QUORL_IMPORT_SLOT(name, decltype(ns::name), ::quorl::link::Missing{__VA_OPT__(__VA_ARGS__)}); \
  inline const ::quorl::link::Unbuilt name##_unbuilt_ { name, __FILE__ }

#define QUORL_IMPORT_MISSING(name, ...) QUORL_IMPORT_MISSING_NS(, name __VA_OPT__(, ) __VA_ARGS__)
