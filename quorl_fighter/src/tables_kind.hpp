#pragma once
// Per-kind fighter tables: arrays of 127 entries indexed by fighter kind,
// holding each kind's callbacks and the names of its files. The installer
// fills kinds 0-32 from constant data generated from data/tables; the
// fighter module fills added kinds later.
#include <array>
#include <cstddef>
#include <cstdint>

#include "quorl_fighter/src/owned_cstrings.hpp"
#include "quorl_fighter/src/tables_motion.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"

namespace quorl_fighter {

inline constexpr std::size_t fighter_kind_slots = 127;
inline constexpr std::int32_t game_fighter_kinds = 33;
inline constexpr std::uint32_t function_table_rows = 41;

struct FighterDataFile {
  const char* file;
  const char* symbol;
};

// {dat_filename, joint_name, matanim_joint_name}.
using Fighter_CostumeStrings = CStringRow;
// {result, intro, ending, vi_wait} motion-file symbols.
using Fighter_DemoStrings = CStringQuad;

struct UnkCostumeStruct {
  void* joint;
  void* x4;
  std::uint32_t pad_x8, pad_xC, pad_x10;
  void* x14_archive;
};

struct UnkCostumeList {
  UnkCostumeStruct* costume_list;
  std::uint8_t numCostumes;
};

using FighterFlagEvent = void (*)(GObj* fighter, std::int32_t flag);
using FighterModelRender = void (*)(GObj* fighter, std::int32_t value, std::uintptr_t word);
using MotionFileString = const char* (*)(std::int32_t motion);
using DemoMotionRange = void (*)(std::int32_t motion, std::int32_t* first, std::int32_t* last);
using KindReset = void (*)();
using ModelEventRepeat = void (*)(void* fighter, std::int32_t event, std::int32_t shown);
using AccessoryObject = GObj* (*)(GObj* fighter);
using KindExtCallback = void (*)(std::int32_t kind, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);

struct KindModelEvents {
  ModelEventRepeat repeat[fighter_kind_slots];
  AccessoryObject object[fighter_kind_slots];
};

struct KindAccessoryMotion {
  TKV_GObjEvent on_motion_change;
  TKV_GObjEvent on_accessory_frame;
};

template <class T>
using KindArray = T[fighter_kind_slots];

extern KindArray<FighterDataFile> ftData_803C1F40;
extern KindArray<const char*> ftData_KindAnimFiles;
extern KindArray<Fighter_CostumeStrings*> ftData_KindCostumeFiles;
extern KindArray<UnkCostumeList> ftData_KindCostumes;
extern KindArray<Fighter_DemoStrings*> ftData_803C2468;
extern KindArray<KindReset> ftData_KindResetCallbacks;
extern KindModelEvents ftData_KindModelEvents;
extern KindArray<KindAccessoryMotion> ftData_KindAccessoryMotion;
extern KindArray<KindExtCallback> ftData_KindExtCallbacks;
extern KindArray<MotionState*> ftData_KindMotionStates;
extern KindArray<MotionState*> ftData_UnkMotionStates0;
extern KindArray<MotionFileString> ftData_803C24EC;
extern KindArray<DemoMotionRange> ftData_UnkDemoCallbacks0;
extern KindArray<TKV_GObjEvent> ftData_UnkMotionStates4;
extern KindArray<TKV_GObjEvent> ftKindCalcIndiviParamTable;

// Rows 0-26 and 38-40 by number; rows 27-37 are null.
extern void* const ftData_FunctionTables[function_table_rows];

// The entry of (row, kind), or null for a row without array or out of range.
void* ftData_GetFunctionEntry(std::uint32_t row, std::uintptr_t kind) noexcept;

// The two-letter code of a game kind ("Qd" for 0).
const char* fighter_kind_code(std::int32_t kind);

// Kind 4's extra result-scene motion files: motion 11 and 14; any other
// motion stops with the index-out-of-bounds report.
const char* ftQh_Init_GetMotionFileString(std::int32_t motion);

// First and last demo motion of an extra result motion (kinds 0, 4, 17,
// 31); a null target is reported and left unwritten.
void ftQd_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept;
void ftQh_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept;
void ftQz_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept;
void ftVg_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept;

// One game kind's names as the data gives them.
struct KindNames {
  const char* code;  // two letters
  const char* name;  // internal name
  FighterDataFile data;
  const char* anim_file;
  const Fighter_CostumeStrings* costumes;
  std::uint8_t costume_count;
  UnkCostumeStruct* costume_records;  // costume_count zeroed records
  const Fighter_DemoStrings* demo;    // null: the kind has none
  bool owned;                         // copies made at boot; else these, the kind module's own
};

// One per-kind array: where kind k's entry goes and the entries of the game
// kinds (null entries are not written).
template <class T>
struct KindColumn {
  T* (*slot)(std::size_t kind);
  std::array<T, game_fighter_kinds> entries;
};

// The entries of kind routines: a routine not built yet and the shared
// routine that does nothing, by the array's element type.
using quorl_link_abi::Callback;

// Fills kinds 0-32; the same values on every run (names are made anew).
void install_fighter_kind_tables();

}  // namespace quorl_fighter
