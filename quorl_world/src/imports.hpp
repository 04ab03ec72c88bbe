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

// --- Stage state (not built yet) ---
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
