#pragma once
// The callbacks that the scene tables name. Most are the mode layer's
// hookable entries (ext_hook::entries): the entry hook answers them when
// installed, else their native runs. The rest are import slots of the
// tables' unit. Either way a table field points at a small entry of the
// field's own type, so the link layer binds a scene's body by name and a
// scene whose body is not built stops with its own name.
#include <cstdint>

#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"

#define GM_CALLBACK_FRAME(name) \
  void name();                  \
  namespace gm_1A3F {           \
  QUORL_IMPORT_MISSING(name);   \
  }
#define GM_CALLBACK_DATA(name) \
  void name(void* data);       \
  namespace gm_1A3F {          \
  QUORL_IMPORT_MISSING(name);  \
  }
#define GM_CALLBACK_STATE(name)    \
  void name(GameModeState* state); \
  namespace gm_1A3F {              \
  QUORL_IMPORT_MISSING(name);      \
  }

// The callbacks the mode layer does not make hookable: scene classes,
GM_CALLBACK_FRAME(gmStaffRoll_OnFrame)
GM_CALLBACK_DATA(gmStaffRoll_OnEnter)
GM_CALLBACK_FRAME(BossSlot_Scene_OnFrame)
GM_CALLBACK_DATA(BossSlot_Scene_OnEnter)

// modes,
GM_CALLBACK_FRAME(gmVsQuorl_ResetKOCounts)
GM_CALLBACK_FRAME(gm_InitVsMode)
GM_CALLBACK_FRAME(gm_SetGameSpeed)

// states of the versus family.
GM_CALLBACK_STATE(gmVsQuorl_EnterCss)
GM_CALLBACK_STATE(gmVsQuorl_ExitCss)
GM_CALLBACK_STATE(gmVsQuorl_EnterSss)
GM_CALLBACK_STATE(gmVsQuorl_ExitSss)
GM_CALLBACK_STATE(gmVsQuorl_EnterVs)
GM_CALLBACK_STATE(gmVsQuorl_ExitVs)
GM_CALLBACK_STATE(gmVsQuorl_EnterSuddenDeath)
GM_CALLBACK_STATE(gmVsQuorl_ExitSuddenDeath)
GM_CALLBACK_STATE(gmVsQuorl_EnterResults)
GM_CALLBACK_STATE(gmVsQuorl_ExitResults)

#undef GM_CALLBACK_FRAME
#undef GM_CALLBACK_DATA
#undef GM_CALLBACK_STATE

namespace gm_1A3F {

// The entries a table field points at for an import slot: each calls its slot.
template <auto& slot>
void call_entry() {
  slot();
}
template <auto& slot>
void data_entry(void* data) {
  slot(data);
}
template <auto& slot>
void state_entry(GameModeState* state) {
  slot(state);
}

// The same over a hookable entry; the driver ignores callback results.
template <std::uint64_t (*entry)()>
void hooked_call() {
  entry();
}
template <std::uint64_t (*entry)(void*)>
void hooked_data(void* data) {
  entry(data);
}
// The driver hands a minor scene's callback its state row alone, so the
// entry's three further pointers are null.
template <std::uint64_t (*entry)(GameModeState*, void*, void*, void*)>
void hooked_state(GameModeState* state) {
  entry(state, nullptr, nullptr, nullptr);
}

}  // namespace gm_1A3F
