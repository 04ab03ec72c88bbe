#pragma once
// The fighter library's calls into units that live in other game libraries
// or are not built yet. One import slot per call; quorl_link fills those
// whose bodies exist, the others wait for their subsystems.
#include <cstdint>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/slot.hpp"

struct GObj;
struct TKV_JObjInfo;
namespace quorl_types::gen {
struct Fighter;
struct _TKV_ClassInfo;
}  // namespace quorl_types::gen
namespace quorl_fighter {
struct MotionState;
}

namespace quorl_fighter::imports {

// --- Game mode ---
// The match frame counter.
QUORL_IMPORT_SLOT(gm_GetFrameCount, std::uint32_t());
// (four words) the game mode's step the player slots forward to.
QUORL_IMPORT_SLOT(gm_8016C5C0, void(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d));
// The decision type of a bonus statistic: 0 flag, 1 point count.
QUORL_IMPORT_SLOT(gmDecisionGetType, std::int32_t(std::int32_t kind));

// --- Scripted-content hooks, called only when installed: a ratio that
// replaces the slot's own ---
QUORL_IMPORT_SLOT(ScriptGame_PlayerAttackRatio, float(std::int32_t slot));
QUORL_IMPORT_SLOT(ScriptGame_PlayerDefenseRatio, float(std::int32_t slot));

// --- Game heaps ---
// (heap 0..6) the largest free gap in bytes; 0 for a heap not set up.
QUORL_IMPORT_SLOT(heap_largest_free_gap, std::uint32_t(std::int32_t heap));

// --- Stage state (not built yet) ---
// The kind of the loaded stage.
QUORL_IMPORT_SLOT(stage_grkind, std::int32_t(), quorl::link::not_built("stage state"));

// --- Hooks of the fighter object, called only when installed ---
// (no arguments) before a fighter is created.
QUORL_IMPORT_SLOT(Fighter_CreateHook, void());
// (kind) the kind's effect bank.
QUORL_IMPORT_SLOT(Fighter_EffectBankHook, std::int32_t(std::int32_t kind));
// (gobj) the fighter's lights instead of the built-in ones.
QUORL_IMPORT_SLOT(Fighter_LightHook, void(GObj* gobj));
// (row, kind, gobj, table entry) runs instead of a per-kind row's dispatch.
QUORL_IMPORT_SLOT(Fighter_KindDispatchHook,
                  void(std::uint32_t row, std::int32_t kind, GObj* gobj, void (*entry)(GObj*)));
// (kind) the entry to run as the kind's start-up, or null.
QUORL_IMPORT_SLOT(Fighter_KindStartupHook, void (*(std::int32_t kind))());
// (event, slot, three values) the fighter event observer.
QUORL_IMPORT_SLOT(Fighter_EventObserver,
                  void(std::int32_t event, std::int32_t slot, std::int32_t a, std::int32_t b, std::int32_t c));
// (fighter) whether the computer player drives it this frame.
QUORL_IMPORT_SLOT(Fighter_CpuTestHook, bool(quorl_types::gen::Fighter* fp));
// (console address, gobj) runs a machine-code mod's replacement of the
// routine at that address; false when none replaces it.
QUORL_IMPORT_SLOT(Qjw_RunReplaced, bool(std::uint32_t address, GObj* gobj));
// (console address, patched word) whether the enabled codes patch it.
QUORL_IMPORT_SLOT(Qel_CodeWordPatched, bool(std::uint32_t address, std::uint32_t word));

// (fighter, n) the bone index of generic part n.
QUORL_IMPORT_SLOT(ftParts_BoneIndexHook, std::uint8_t(quorl_types::gen::Fighter* fp, std::int32_t n));
// (fighter gobj) the base kind of a fighter.
QUORL_IMPORT_SLOT(ft_BaseKindHook, std::int32_t(GObj* gobj));

// (slot) the ground speed limit at the end of a TransN motion.
QUORL_IMPORT_SLOT(Fighter_DashLimitHook, float(std::int32_t slot));
// (kind) a substitute record carrying the kind's animation tables.
QUORL_IMPORT_SLOT(ft_ThrowBank, quorl_types::gen::Fighter*(std::int32_t kind));

// --- Fighter definitions ---
// (kind >= 33) true for a defined fighter; asked only when installed.
QUORL_IMPORT_SLOT(Vuru_IsDefinedKind, bool(std::int32_t kind));
// The base kind of a defined fighter.
QUORL_IMPORT_SLOT(Vuru_DefineBaseKind, std::int32_t(std::int32_t kind));
// (kind) whether a defined fighter has no package of its own.
QUORL_IMPORT_SLOT(Vuru_DefineIsNone, bool(std::int32_t kind));
// (kind) the kind whose animations a thrower of this kind lends; (kind, row)
// the same for the four throw rows.
QUORL_IMPORT_SLOT(Vuru_DefineThrownAs, std::int32_t(std::int32_t kind));
QUORL_IMPORT_SLOT(Vuru_DefineThrownAsRow, std::int32_t(std::int32_t kind, std::int32_t row));
// (kind) whether a defined fighter keeps the template's skeleton.
QUORL_IMPORT_SLOT(Vuru_DefineTemplateSkeleton, bool(std::int32_t kind));
// The number of fighter definitions.
QUORL_IMPORT_SLOT(Vuru_DefineCount, std::int32_t());
// (fighter, id) the row of a defined fighter's own state (ids from 1024).
QUORL_IMPORT_SLOT(Vuru_MotionRow, const quorl_fighter::MotionState*(GObj* gobj, std::int32_t id));

// --- Spawn hooks, called only when installed ---
// (slot, n) the script host's fighter multiplier n of a player.
QUORL_IMPORT_SLOT(ScriptGame_FighterMultiplier, float(std::int32_t slot, std::int32_t n));
// (fighter) the horizontal spawn offset instead of x40 times the scale.
QUORL_IMPORT_SLOT(Fighter_SpawnOffsetHook, float(quorl_types::gen::Fighter* fp));
// (fighter) the model scale instead of the scale times the kind's.
QUORL_IMPORT_SLOT(Fighter_ModelScaleHook, float(quorl_types::gen::Fighter* fp));

// (fighter) the script host's, else the definition layer's, factor of the
// slot's model scale.
QUORL_IMPORT_SLOT(ScriptGame_FighterScale, float(quorl_types::gen::Fighter* fp));
QUORL_IMPORT_SLOT(Vuru_FighterScale, float(quorl_types::gen::Fighter* fp));
// (kind) the kind's costume count and its fighter data instead of the
// per-kind tables'.
QUORL_IMPORT_SLOT(Fighter_CostumeCountHook, std::int32_t(std::int32_t kind));
QUORL_IMPORT_SLOT(Fighter_KindDataHook, void*(std::int32_t kind));
// (kind, table entry) the kind's own motion-state table: the kind-table
// hook's, else the definition layer's answer.
QUORL_IMPORT_SLOT(Fighter_KindMotionHook,
                  quorl_fighter::MotionState*(std::int32_t kind, quorl_fighter::MotionState* entry));
QUORL_IMPORT_SLOT(Vuru_KindMotionStates,
                  quorl_fighter::MotionState*(std::int32_t kind, quorl_fighter::MotionState* entry));
// (fighter) a defined kind's motion-state lists at creation.
QUORL_IMPORT_SLOT(VuruDefine_BindSpawn, void(quorl_types::gen::Fighter* fp));

// --- Fighter materials (not built yet) ---
// The fighter material class the model's materials change to.
QUORL_IMPORT_SLOT(ft_mobj_info, quorl_types::gen::_TKV_ClassInfo*(), quorl::link::not_built("fighter materials"));

// The joint class of the animation skeleton and of extra joints.
QUORL_IMPORT_SLOT(ft_intp_jobj_info, TKV_JObjInfo*(), quorl::link::not_built("fighter joint classes"));

// --- Machine-code mod kinds ---
// (kind, motion codes, their count, demo codes, their count) an added kind's
// row codes, one per motion and demo row; false when the kind has none.
QUORL_IMPORT_SLOT(Qjw_KindRowCodes, bool(std::int32_t kind, const std::uint8_t** motion, std::uint32_t* motion_count,
                                         const std::uint8_t** demo, std::uint32_t* demo_count));

}  // namespace quorl_fighter::imports
