#pragma once
// The world library's calls into units that live above it or are not built
// yet. One import slot per call; quorl_link's install_world.cpp fills the
// boot-installed hooks, the others wait for their subsystems.
#include <cstdint>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"

// --- Scripted-content hooks, installed at boot ---
// Collision joint slots for the next map load.
QUORL_IMPORT_SLOT(ScriptGame_StageJointCapacity, std::int32_t());
// Non-zero when the collision joint takes part in collision tests.
QUORL_IMPORT_SLOT(ScriptGame_StageJointActive, std::int32_t(std::int32_t joint));
// Non-zero when the collision line may be used.
QUORL_IMPORT_SLOT(ScriptGame_StageLineActive, std::int32_t(std::int32_t line));
// Non-zero when the joint lies in a scripted-stage layer's joint range.
QUORL_IMPORT_SLOT(ScriptGame_StageJoint, std::int32_t(std::int32_t joint));
// Non-zero when the stage-switch layer handled the joint's update itself.
QUORL_IMPORT_SLOT(ScriptGame_StageSlotJointUpdate, std::int32_t(std::int32_t joint));

// --- Stage state (filled at boot by the stage framework) ---
// The kind of the loaded stage (the stage state's grkind).
QUORL_IMPORT_SLOT(stage_info_grkind, std::int32_t(), quorl::link::not_built("stage state"));
// The added-stage layer's surface row for a stage kind beyond the table.
QUORL_IMPORT_SLOT(Qel_GrLineTypeRow, std::int32_t(std::int32_t kind));

// --- Collision islands (the mpisland unit) ---
namespace mpisland {
void mpIsland_Build();
void mpIsland_UpdateJoint(std::int32_t joint, std::int32_t first_vertex, std::int32_t vertex_count, bool enabled);
}  // namespace mpisland
void mpIsland_RebuildJoints(const std::uint8_t* mask, std::int32_t length);
QUORL_IMPORT_SLOT(mpIsland_Build, void(), nullptr, &mpisland::mpIsland_Build);
// (joint, first vertex, vertex count, floors take part)
QUORL_IMPORT_SLOT(mpIsland_UpdateJoint, void(std::int32_t, std::int32_t, std::int32_t, bool), nullptr,
                  &mpisland::mpIsland_UpdateJoint);
// (per-joint marks, joint count)
QUORL_IMPORT_SLOT(mpIsland_DropScriptJoints, void(const std::uint8_t*, std::int32_t), nullptr, &mpIsland_RebuildJoints);

// --- Debug settings (not built yet) ---
// The game's global debug level; above 2 the map checks line speeds.
QUORL_IMPORT_SLOT(db_debug_level, std::int32_t(), quorl::link::not_built("debug settings"));

// --- Environment collision ---
namespace quorl_types::gen {
struct Vec3;
}
// The material of the stage's surface zone at the position on the floor line,
// 0 for none (a stage module's zones).
QUORL_IMPORT_SLOT(grSurfaceZones, std::int32_t(std::int32_t line, const quorl_types::gen::Vec3* pos),
                  quorl::link::not_built("surface zones"));
// Whether two lines count as one piece for a ledge: > 0 yes, 0 no, < 0
// compare their collision joints (installed at boot).
QUORL_IMPORT_SLOT(ScriptGame_StageSlotSameJoint, std::int32_t(std::int32_t a, std::int32_t b));

// --- Stage framework: hooks filled at boot, calls into units not built yet ---
struct StageCallbacks;
struct GObj;
// Added stages (neutral defaults at boot; mods replace them).
QUORL_IMPORT_SLOT(Qel_GrInternalCount, std::int32_t());
QUORL_IMPORT_SLOT(Qel_GrIsQel, std::int32_t(std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_GrRowCallbacks, StageCallbacks*(std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_GrFile, const char*(std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_GrFlags2, std::uint32_t(std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_GrOnInit, void());
QUORL_IMPORT_SLOT(Qel_GrOnDemoInit, void(std::int32_t));
QUORL_IMPORT_SLOT(Qel_GrOnLoad, void());
QUORL_IMPORT_SLOT(Qel_GrOnStart, void());
QUORL_IMPORT_SLOT(Qel_GrCallback4, std::int32_t(std::int32_t));
QUORL_IMPORT_SLOT(Qel_GrOnTouchLine, void*(std::int32_t));
QUORL_IMPORT_SLOT(Qel_GrOnCheckShadowRender, std::int32_t(void* pos, std::int32_t, void* jobj));
QUORL_IMPORT_SLOT(Qel_GrSelect, void(std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_GrFunctionInit, void(void* archive, std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_GrCallbacks, StageCallbacks*());
// A row routine as an added stage binds it (null: none).
QUORL_IMPORT_SLOT(Qel_GrBind, void*(void* routine));
QUORL_IMPORT_SLOT(Qel_GrTrace, std::int32_t());
QUORL_IMPORT_SLOT(Qel_GuestLr, void());
QUORL_IMPORT_SLOT(Qel_GrBgmCount, std::int32_t(std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_GrBgmChance, std::int32_t(std::int32_t kind, std::int32_t j));
QUORL_IMPORT_SLOT(Qel_GrBgmId, std::int32_t(std::int32_t kind, std::int32_t j));
// Target-test platforms added by mods.
QUORL_IMPORT_SLOT(TTMod_ForCharacter, std::int32_t(std::int32_t character));
QUORL_IMPORT_SLOT(TTMod_PlatformCount, std::int32_t(std::int32_t character));
QUORL_IMPORT_SLOT(StageSkin_ApplyForLoad, void(std::int32_t kind, const char* name, std::int32_t phase));
// Scripted-content host's stage-slot hooks.
QUORL_IMPORT_SLOT(ScriptGame_StageSlotGround, GObj*(std::int32_t row));
QUORL_IMPORT_SLOT(ScriptGame_RefsGroundBorn, void(std::int32_t row, GObj* gobj));
QUORL_IMPORT_SLOT(ScriptGame_StageSlotArchive, void*(std::int32_t row));
QUORL_IMPORT_SLOT(ScriptGame_StageSlotRetailCaptureBegin, void());
QUORL_IMPORT_SLOT(ScriptGame_StageSlotRetailCaptureResume, void(std::int32_t kind));
QUORL_IMPORT_SLOT(ScriptGame_StageSlotRetailCaptureEnd, void());
QUORL_IMPORT_SLOT(ScriptGame_StageSlotRetailLoading, std::int32_t());
QUORL_IMPORT_SLOT(ScriptGame_StageSlotRetailCollision, void());
QUORL_IMPORT_SLOT(ScriptGame_StagePrepare, void*(void* data));
QUORL_IMPORT_SLOT(ScriptGame_StageReady, void());
QUORL_IMPORT_SLOT(ScriptGame_StageSlotCollision, std::int32_t(std::int32_t row));
// (bound kind 0..7, stored bound plus the stage offset) -> the arena's bound.
QUORL_IMPORT_SLOT(ScriptGame_ArenaBound, float(std::int32_t kind, float bound));
// The mode's fighter record (its first byte is the character kind).
QUORL_IMPORT_SLOT(gm_801B6320, void*());
// Collision replacements of adventure maps and imported bosses; each is
// asked only when installed.
QUORL_IMPORT_SLOT(AdvMap_StageCollision, void*());
QUORL_IMPORT_SLOT(Boss_StageCollision, void*(void* data));
QUORL_IMPORT_SLOT(Boss_StageCollisionLoaded, void(void* data));
// The item engine's stage article table (30 entries, item kinds 208..237).
QUORL_IMPORT_SLOT(Item_StageArticleTable, void**(), quorl::link::not_built("item engine"));
// Optional hooks of the stage's item kinds: the whole table step, each entry,
// and the item kinds added by mods (from 5000).
QUORL_IMPORT_SLOT(Ground_ItemTableHook, void());
QUORL_IMPORT_SLOT(Ground_ItemEntryHook, void(void* article, std::int32_t kind));
QUORL_IMPORT_SLOT(Qel_AddedStageItem, void(void* article, std::int32_t kind));
// Item engine hooks the stage's items go through (not installed anywhere yet).
QUORL_IMPORT_SLOT(Item_8026A8EC, void(GObj* item));
QUORL_IMPORT_SLOT(it_802725D4, void(GObj* item, std::int32_t state));
QUORL_IMPORT_SLOT(Item_80268E5C, void(GObj* item, std::int32_t state, std::int32_t flags));
// (Ground record, 0, variant, joint, none, 0, three callbacks) -> item.
QUORL_IMPORT_SLOT(it_802E6AEC, GObj*(void* ground, std::int32_t zero, std::int32_t variant, void* joint, void* none,
                                     std::int32_t zero2, void* cb0, void* cb1, void* cb2));
// Colour overlay library: clears an overlay.
QUORL_IMPORT_SLOT(lb_80014498, void(void* overlay));
