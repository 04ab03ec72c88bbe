#pragma once
// The per-frame run of every game object's processes by priority, holding
// and marking an object's processes, the two render passes over the render
// lists, and the process watch (QUORL_WATCH_PROC) that names the process
// around which a chosen word of memory changed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lobj.hpp"

// One frame: every priority list from 0 to gproc_pri_max, each process once,
// with the frees and moves its callback asked for carried out after it.
void TKV_GObj_RunProcs();

// Hold (flags_1 set) and release (flags_1 clear) an object's processes.
void TKV_GObj_80390C5C(GObj* gobj);
void TKV_GObj_80390C84(GObj* gobj);
// Clears flags_2 of an object's processes.
void TKV_GObj_80390CAC(GObj* gobj);
// Marks an object's processes as run in the current frame.
void TKV_GObj_80390CD4(GObj* gobj);

// Draws the render lists of a camera object's gxlink_prios for each pass
// (bit) of `pass_mask`, from bit 0 upwards.
void TKV_GObj_80390ED0(GObj* camera, std::uint32_t pass_mask);
// Runs the render callback of every object in the camera list.
void TKV_GObj_80390FC0();
// The render callback of a camera object: makes its camera current and,
// when that succeeds, draws its render lists for the three passes.
void TKV_GObj_803910D8(GObj* gobj, std::int32_t pass);
QUORL_OVERRIDE_SLOT(TKV_GObj_803910D8);

// The standard render callbacks of a joint tree (pass 0 to 3), a light list
// and a fog, and the release of a reference-counted object and of a joint
// tree.
void TKV_GObj_JObjCallback(GObj* gobj, std::int32_t pass);
QUORL_OVERRIDE_SLOT(TKV_GObj_JObjCallback);
void TKV_GObj_LObjCallback(GObj* gobj, std::int32_t pass);
QUORL_OVERRIDE_SLOT(TKV_GObj_LObjCallback);
void TKV_GObj_FogCallback(GObj* gobj, std::int32_t pass);
QUORL_OVERRIDE_SLOT(TKV_GObj_FogCallback);
void TKV_GObj_ReleaseObj(void* object);
QUORL_OVERRIDE_SLOT(TKV_GObj_ReleaseObj);
void TKV_GObj_ReleaseJObj(void* jobj);
QUORL_OVERRIDE_SLOT(TKV_GObj_ReleaseJObj);

// The watch's look around a process callback: `after` 0 before the call, 1
// after it.
void TKV_GObj_WatchProc(std::uint8_t pri, TKV_GObjEvent callback, std::int32_t after);

// Non-zero: class-3 objects run only where the process filter lets them.
extern std::int32_t TKV_GObj_ProcFreeze;

namespace gobjrun {
QUORL_IMPORT(TKV_CObjSetCurrent);
QUORL_IMPORT(TKV_CObjEndCurrent);
QUORL_IMPORT(TKV_CObjGetCurrent);
QUORL_IMPORT(TKV_JObjDispAll);
QUORL_IMPORT(TKV_JObjRemoveAll);
QUORL_IMPORT(TKV_LObjSetCurrentAll);
QUORL_IMPORT(TKV_LObjSetupInit);
// Applies a fog (the fog unit's entry).
QUORL_IMPORT_SLOT(TKV_FogSet, void(void* fog), ::quorl::link::Missing{});
}  // namespace gobjrun

namespace quorl_runtime::watchproc {

// What the watch is looking at. Diagnostics only, never game state.
struct Watch {
  bool armed = false;
  std::uint64_t address = 0;
  std::uint32_t last = 0;
};

// The address a QUORL_WATCH_PROC value names: hexadecimal after any number of
// leading "0x", one "+" allowed; absent when the value is not such a number.
std::optional<std::uint64_t> parse_address(std::string_view value);

// The watch for a value of the variable (absent when unset or not UTF-8). An
// address whose word cannot be read leaves it off, with `note` set to the
// line that says so.
Watch configure(const std::optional<std::string>& value, std::string& note);

// Reads the watched word; when it changed since the last look, remembers it
// and answers the report line.
std::optional<std::string> look(Watch& watch, std::uint8_t pri, TKV_GObjEvent callback, std::int32_t after);

std::string change_line(std::uint64_t address, std::uint32_t old_value, std::uint32_t new_value, std::int32_t after,
                        std::uint8_t pri, TKV_GObjEvent callback);

}  // namespace quorl_runtime::watchproc
