#pragma once
// The fighter code's named events as the machine-code mod framework sees
// them: per event a table with one callback per fighter kind, and the slot
// the fighter code calls at the event, which the engine's boot fills with a
// dispatcher over that table.
#include <array>
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"

namespace qel_hooks {

inline constexpr std::uint32_t kind_count = 127;

using Entry = std::uint64_t (*)(void* data);
using EntryArg = std::uint64_t (*)(void* data, std::uint32_t arg);
using EntryRender = std::uint64_t (*)(void* data, std::uint32_t arg, void* extra);

template <class E>
using KindTable = std::array<E, kind_count>;

// The per-kind tables, empty until the mod framework fills them.
inline constinit KindTable<Entry> knockback_enter{};
inline constinit KindTable<Entry> knockback_exit{};
inline constinit KindTable<Entry> item_invisible{};
inline constinit KindTable<Entry> item_visible{};
inline constinit KindTable<Entry> remove_head_item{};
inline constinit KindTable<Entry> apply_head_item{};
inline constinit KindTable<EntryArg> item_drop_ext{};
inline constinit KindTable<EntryArg> item_drop{};
inline constinit KindTable<EntryArg> item_pickup2{};
inline constinit KindTable<Entry> action_state_change{};
inline constinit KindTable<EntryRender> model_render{};

// The event slots: (fighter kind, fighter data, further arguments).
using Event = std::uint64_t(std::int32_t kind, void* data);
using EventArg = std::uint64_t(std::int32_t kind, void* data, std::uint32_t arg);
using EventRender = std::uint64_t(std::int32_t kind, void* data, std::uint32_t arg, void* extra);

inline constinit quorl::link::OverrideSlot<Event> Qel_OnKnockbackEnterDispatch{"Qel_OnKnockbackEnterDispatch"};
inline constinit quorl::link::OverrideSlot<Event> Qel_OnKnockbackExitDispatch{"Qel_OnKnockbackExitDispatch"};
inline constinit quorl::link::OverrideSlot<Event> Qel_OnItemInvisibleDispatch{"Qel_OnItemInvisibleDispatch"};
inline constinit quorl::link::OverrideSlot<Event> Qel_OnItemVisibleDispatch{"Qel_OnItemVisibleDispatch"};
inline constinit quorl::link::OverrideSlot<Event> Qel_OnRemoveHeadItemDispatch{"Qel_OnRemoveHeadItemDispatch"};
inline constinit quorl::link::OverrideSlot<Event> Qel_OnApplyHeadItemDispatch{"Qel_OnApplyHeadItemDispatch"};
inline constinit quorl::link::OverrideSlot<EventArg> Qel_OnItemDropExtDispatch{"Qel_OnItemDropExtDispatch"};
inline constinit quorl::link::OverrideSlot<EventArg> Qel_OnItemDropDispatch{"Qel_OnItemDropDispatch"};
inline constinit quorl::link::OverrideSlot<EventArg> Qel_OnItemPickup2Dispatch{"Qel_OnItemPickup2Dispatch"};
inline constinit quorl::link::OverrideSlot<Event> Qel_OnActionStateChangeDispatch{"Qel_OnActionStateChangeDispatch"};
inline constinit quorl::link::OverrideSlot<Event> Qel_OnReapplyAttrDispatch{"Qel_OnReapplyAttrDispatch"};
inline constinit quorl::link::OverrideSlot<EventRender> Qel_OnModelRenderDispatch_UnkMtxFunc0{
    "Qel_OnModelRenderDispatch_UnkMtxFunc0"};

// The fighter library's state-hook runner: (event, kind or value, fighter
// data, the kind's entry or null); events 11 (action state change) and 12
// (re-applied attributes).
QUORL_IMPORT_SLOT(run_state_hook, std::uint64_t(std::uint32_t event, std::uint32_t kind, void* data, void* entry),
                  ::quorl::link::Missing{});

}  // namespace qel_hooks
