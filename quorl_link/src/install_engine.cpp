#include "quorl_link/src/install_engine.hpp"

#include <bit>
#include <cstring>
#include <utility>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/link/missing.hpp"
#include "quorl_engine/src/console/overrides.hpp"
#include "quorl_engine/src/console/seam_entries.hpp"
#include "quorl_engine/src/display/view_aspect.hpp"
#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/imports.hpp"
#include "quorl_engine/src/lists/lists.hpp"
#include "quorl_engine/src/scenario/attributes.hpp"
#include "quorl_engine/src/scenario/install.hpp"
#include "quorl_fighter/gen/kind_tables.hpp"
#include "quorl_fighter/src/ftdigest.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_link/src/hooks.hpp"
#include "quorl_link/src/install_gx.hpp"
#include "quorl_link/src/install_runtime.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link/src/shims.hpp"
#include "quorl_link/src/tables.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/src/tu/ext_hook_launch.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_modes/src/tu/gmmain.hpp"
#include "quorl_modes/src/tu/gmscene.hpp"
#include "quorl_modes/src/tu/lb_0195.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lbmemory.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/padlib.hpp"
#include "quorl_runtime/src/tu/particle.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "quorl_types/src/custom/imports.hpp"

namespace quorl_link {
namespace {

namespace imports = quorl_engine::imports;
namespace display = quorl_engine::display;

// The scene handles the engine holds are the game's records.
GameMode* mode_of(imports::SceneEntry* entry) { return reinterpret_cast<GameMode*>(entry); }
imports::SceneEntry* entry_of(GameMode* mode) { return reinterpret_cast<imports::SceneEntry*>(mode); }
GameSceneInfo* info_of(imports::SceneInfo* info) { return reinterpret_cast<GameSceneInfo*>(info); }
GameModeState* minor_of(imports::SceneMinor* minor) { return reinterpret_cast<GameModeState*>(minor); }

// The record of the scene entered last: the engine keeps four of its fields,
// SceneExit needs the whole record. Game state, so a load restores it.
QUORL_GBSS SceneRecord engine_scene;

imports::EnteredScene scene_enter(imports::SceneEntry* entry) {
  engine_scene = gm_1A3F::SceneEnter(mode_of(entry));
  return {entry_of(engine_scene.mode), reinterpret_cast<imports::SceneMinor*>(engine_scene.state),
          reinterpret_cast<imports::SceneInfo*>(engine_scene.info), engine_scene.frame};
}

void scene_exit(const imports::EnteredScene& scene) {
  SceneRecord record = engine_scene;
  if (record.info != info_of(scene.info)) {
    // Not the scene entered last: its class from its info.
    GameSceneInfo* info = info_of(scene.info);
    record = {mode_of(scene.entry), minor_of(scene.minor), gm_1A3F::GameSceneFind(info->scene_kind), info, scene.frame};
  }
  gm_1A3F::SceneExit(&record);
}

std::uint8_t scene_frame_step(imports::SceneFrameFn frame, imports::SceneInfo* info) {
  return gmscene::SceneFrameStep(frame, info_of(info)) ? 1 : 0;
}

imports::SceneState scene_state() {
  const GameModeStatus& st = gm_1A3F::gm_GameModeStatus;
  imports::SceneState out;
  out.current = st.current_mode;
  out.pending = st.pending_mode;
  out.previous = st.previous_mode;
  out.bytes[0] = st.current_state;
  out.bytes[1] = st.previous_state;
  out.bytes[2] = st.next_state;
  std::memcpy(out.saved_ids, st.saved, 4);
  std::memcpy(out.saved_bytes, st.saved + 4, 2);
  out.change_pending = st.change_pending;
  return out;
}

void set_scene_state(const imports::SceneState& in) {
  GameModeStatus& st = gm_1A3F::gm_GameModeStatus;
  st.current_mode = in.current;
  st.pending_mode = in.pending;
  st.previous_mode = in.previous;
  st.current_state = in.bytes[0];
  st.previous_state = in.bytes[1];
  st.next_state = in.bytes[2];
  std::memcpy(st.saved, in.saved_ids, 4);
  std::memcpy(st.saved + 4, in.saved_bytes, 2);
  st.change_pending = in.change_pending;
}

// The resetting state lives in the main library's record; the scene units
// reach it through their slots.
std::int32_t resetting() { return gm_1A3F::gmMainLib_8046B0F0.resetting; }
void set_resetting(std::uint8_t on) { gm_1A3F::gmMainLib_8046B0F0.resetting = on; }
void set_skip_intro(std::uint8_t on) { gm_1A3F::gmMainLib_8046B0F0.skip_intro = on; }

void install_scene_links() {
  imports::scene_preload.fn = [](std::uint8_t, std::uint8_t major) { gm_1A3F::GameModeInit(major); };
  // The entry of a major scene that is about to be entered: loading it runs
  // its load callback and starts it at its first minor scene.
  imports::scene_lookup.fn = [](std::uint8_t major) { return entry_of(gm_1A3F::GameModeLoad(major)); };
  imports::scene_entry_kind.fn = [](imports::SceneEntry* entry) { return mode_of(entry)->kind; };
  imports::scene_entry_minor_list.fn = [](imports::SceneEntry* entry) {
    return reinterpret_cast<imports::SceneMinorList*>(mode_of(entry)->states);
  };
  imports::scene_minor_id.fn = [](imports::SceneMinorList* list, std::uint32_t i) {
    return reinterpret_cast<const GameModeState*>(list)[i].id;
  };
  imports::current_state_byte.fn = [] { return gm_1A3F::gm_GameModeStatus.current_state; };
  imports::scene_enter.fn = &scene_enter;
  imports::scene_begin.fn = [](imports::SceneInfo* info) { gmscene::gm_SceneBegin(info_of(info)); };
  imports::scene_frame_step.fn = &scene_frame_step;
  imports::scene_end.fn = &gmscene::gm_SceneEnded;
  imports::scene_exit.fn = &scene_exit;
  imports::scene_unload.fn = [](imports::SceneEntry* entry) {
    if (GameMode* mode = mode_of(entry); mode != nullptr && mode->on_unload != nullptr) mode->on_unload();
  };
  imports::scene_state.fn = &scene_state;
  imports::set_scene_state.fn = &set_scene_state;
  imports::scene_command.fn = [] {
    auto interrupt = gm_1A3F::gm_GameModeStatus.interrupt;
    return interrupt != nullptr ? interrupt() : imports::no_scene_command;
  };
  imports::game_resetting.fn = [] { return gm_1A3F::gmMainLib_8046B0F0_resetting() != 0; };
  imports::clear_game_resetting.fn = [] { gm_1A3F::set_gmMainLib_8046B0F0_resetting(0); };
  imports::next_major_id.fn = [](std::uint8_t current, std::uint8_t pending) {
    return gm_1A3F::gmFrontend_NextGameMode(current, pending);
  };
  imports::frontend_return_id.fn = [] { return gm_1A3F::gmFrontend_ReturnGameMode(); };
  imports::mark_scene_exit.fn = [] {
    if (gmscene::gm_80479D58.unk_C == 0) gmscene::gm_80479D58.unk_C = 1;
  };
  if (!gm_1A3F::gmMainLib_8046B0F0_resetting.installed()) gm_1A3F::gmMainLib_8046B0F0_resetting.fn = &resetting;
  if (!gm_1A3F::set_gmMainLib_8046B0F0_resetting.installed()) {
    gm_1A3F::set_gmMainLib_8046B0F0_resetting.fn = &set_resetting;
  }
  if (!gm_1A3F::set_gmMainLib_8046B0F0_skip_intro.installed()) {
    gm_1A3F::set_gmMainLib_8046B0F0_skip_intro.fn = &set_skip_intro;
  }
}

// The tick timing's periodic alarm is the engine's pad-sampling alarm: the
// engine runs it once per frame step, which is one retrace of the console.
// The retraces since the last ticks-due query are game state (they decide
// how many ticks the next frame runs), so a load restores them.
QUORL_GBSS std::uint8_t retraces_since_read;
QUORL_GBSS OSAlarmHandler tick_alarm_handler;

void on_retrace(OSAlarm* alarm, void* context) {
  if (retraces_since_read != 0xFF) ++retraces_since_read;
  if (tick_alarm_handler != nullptr) tick_alarm_handler(alarm, context);
}

void install_timing_links() {
  lb_0195::OSSetPeriodicAlarm.fn = [](OSAlarm*, std::uint64_t, std::uint64_t, OSAlarmHandler handler) {
    tick_alarm_handler = handler;
    quorl_engine::host::async::set_pad_alarm(&on_retrace);
  };
  lb_0195::OSCancelAlarm.fn = [](OSAlarm*) {
    tick_alarm_handler = nullptr;
    quorl_engine::host::async::set_pad_alarm(nullptr);
  };
  lb_0195::PADSetSamplingRate.fn = [](std::uint32_t) {};
  lb_0195::TKV_PadRetraceCount.fn = [] { return std::exchange(retraces_since_read, std::uint8_t{0}); };
}

// The mode layer's archive loads with one symbol: (slot, symbol), then the
// list's end.
bool load_one_symbol(void* out, const char* file, void* slot, const char* symbol, void*) {
  const std::uintptr_t name = reinterpret_cast<std::uintptr_t>(symbol);
  return shims::lbArchive_80017040(file, static_cast<TKV_Archive**>(out), reinterpret_cast<std::uintptr_t>(slot), &name,
                                   1);
}

// The engine's answers in the runtime's slots, GXProject among them.
void install_engine_overrides() {
  quorl_link::install_engine_overrides();
  quorl_runtime::gx::GXProject.fn = &quorl_engine::console::gx_project;
}

// The console pad calls, and the scene driver's reads of the controller
// library.
void install_pad_entries() {
  quorl_link::install_pad_entries();
  fill_if_empty(gmmain::PADSetSpec, [](std::uint32_t) {});
  lb_0195::TKV_PadRead.fn = [] { TKV_PadRenewRawStatus(false); };
  lb_0195::TKV_PadTickReads.fn = [] {
    TKV_PadRenewMasterStatus();
    TKV_PadRenewCopyStatus();
  };
}

void install_init_links() {
  imports::install_engine_overrides.fn = &install_engine_overrides;
  fill_if_empty(ext_hook::own_slot::lbArchive_80017040_override, &load_one_symbol);
  fill_if_empty(gmresult::native::TKV_Randi, &::TKV_Randi);
  fill_if_empty(gmresult::native::TKV_JObjSetMtxDirtySub,
                [](void* jobj) { ::TKV_JObjSetMtxDirtySub(static_cast<TKV_JObj*>(jobj)); });
  // Joints built from a description by the mode layer's forwarders.
  auto load_joint = [](void* desc) -> void* { return ::TKV_JObjLoadJoint(static_cast<TKV_Joint*>(desc)); };
  fill_if_empty(gmresult::native::TKV_JObjLoadJoint, load_joint);
  fill_if_empty(ext_hook::mode_hooked::native::TKV_JObjLoadJoint, load_joint);
  fill_if_empty(ext_hook::own_slot::TKV_JObjAnimAll_override,
                [](void* jobj) { ::TKV_JObjAnimAll(static_cast<TKV_JObj*>(jobj)); });
  imports::aspect_stored.fn = [] { return display::fixed_aspect() != display::unset; };
  imports::store_aspect.fn = [](double ratio) {
    display::set_aspect(std::bit_cast<std::uint32_t>(static_cast<float>(ratio)));
  };
  // Both views widen the game's projection through one slot: by the stored
  // ratio in the wide scenes, or by the fixed 16:9 scale without a bridge.
  imports::use_bridge_view.fn = [] {
    quorl_runtime::view::View_ProjectionScaleBits.fn = &display::projection_scale_bits;
  };
  imports::use_fixed_wide_view.fn = [] {
    display::set_wide_projection(true);
    quorl_runtime::view::View_ProjectionScaleBits.fn = &display::fixed_wide_scale_bits;
  };
  // Particle command operands are big-endian from boot on.
  imports::set_particles_ready.fn = &psSetBigEndianOperands;
  imports::set_particle_trace.fn = &psSetTrace;
  imports::install_digest_hook.fn = [] { gmscene::gm_FrameDigestHook.fn = &quorl_engine::console::digest_hook; };
  imports::install_link_groups.fn = [] { quorl_link::install_link_groups(); };
  imports::install_game_tables.fn = [](const quorl_engine::disc::tcm::Disc& disc) -> quorl::Result<void> {
    auto data = read_game_table_data(disc);
    if (!data) return quorl::err(data.error());
    install_game_tables(*data);
    return {};
  };
  imports::install_gx_bridge.fn = &quorl_link::install_gx_bridge;
  imports::install_seams.fn = [] {
    seams::install_hooks();
    seams_gen::install_defaults();
  };
  imports::install_rand_trace.fn = &seams::install_rand_trace;
  imports::install_seam_defaults.fn = [] { seams_gen::install_defaults(); };
  imports::install_primary_dispatch.fn = &seams_gen::install_primary;
  imports::write_start_statics.fn = [] { lb_0195::lb_BusClock = 162000000; };
  imports::install_console_services.fn = &quorl_link::install_console_services;
  // The timing's start-up sets up the controller library.
  imports::install_pad_entries.fn = &install_pad_entries;
  imports::pad_sampling_setup.fn = [] { lb_0195::lb_TimingInit(&gmmain::gmMain_PadSetup); };
  imports::runtime_memory_setup.fn = &lbMemory_Init;
  // The runtime library's memory: the console heaps, then its object pools.
  imports::runtime_library_setup.fn = [](std::uint32_t, std::uint32_t) {
    TKV_OSInit();
    TKV_ObjInit();
  };
  imports::fighter_digest.fn = &quorl_fighter::fighter_digest;
}

// The game's scene-launch hooks at the scenario answers.
void install_launch_entries() {
  namespace launch = ext_hook::launch;
  namespace sc = quorl_engine::scenario;
  launch::SceneLaunch_BootGameMode.fn = &sc::SceneLaunch_BootGameMode;
  launch::SceneLaunch_EntryStateId.fn = &sc::SceneLaunch_EntryStateId;
  launch::SceneLaunch_ItemFreq.fn = &sc::SceneLaunch_ItemFreq;
  launch::SceneLaunch_PlayerCKind.fn = &sc::SceneLaunch_PlayerCKind;
  launch::SceneLaunch_PlayerSlotType.fn = &sc::SceneLaunch_PlayerSlotType;
  launch::SceneLaunch_StageExternal.fn = &sc::SceneLaunch_StageExternal;
  launch::SceneLaunch_LoadForTest.fn = &sc::SceneLaunch_LoadForTest;
}

void install_one_player_launch() {
  namespace launch = ext_hook::launch;
  namespace sc = quorl_engine::scenario;
  launch::SceneLaunch_OnePDirect.fn = &sc::SceneLaunch_OnePDirect;
  launch::SceneLaunch_OnePStep.fn = &sc::SceneLaunch_OnePStep;
  launch::SceneLaunch_OnePLevel.fn = &sc::SceneLaunch_OnePLevel;
  launch::SceneLaunch_PlayerColor.fn = &sc::SceneLaunch_PlayerColor;
  launch::SceneLaunch_PlayerStocks.fn = &sc::SceneLaunch_PlayerStocks;
  ext_hook::launch_1p::SceneLaunch_PlayerCKind.fn = &sc::SceneLaunch_PlayerCKind;
}

void install_versus_launch() {
  namespace vs = ext_hook::launch_vs;
  namespace sc = quorl_engine::scenario;
  vs::SceneLaunch_StageExternal.fn = &sc::SceneLaunch_StageExternal;
  vs::SceneLaunch_PlayerSlotType.fn = &sc::SceneLaunch_PlayerSlotType;
  vs::SceneLaunch_PlayerColor.fn = &sc::SceneLaunch_PlayerColor;
  vs::SceneLaunch_PlayerCKind.fn = &sc::SceneLaunch_VsPlayerCKind;
  vs::SceneLaunch_PlayerCpuLevel.fn = &sc::SceneLaunch_PlayerCpuLevel;
  vs::SceneLaunch_PlayerTeam.fn = &sc::SceneLaunch_PlayerTeam;
  vs::SceneLaunch_PlayerHmp.fn = &sc::SceneLaunch_PlayerHmp;
  vs::SceneLaunch_PlayerShade.fn = &sc::SceneLaunch_PlayerShade;
  vs::SceneLaunch_PlayerReserved.fn = &sc::SceneLaunch_PlayerReserved;
  vs::SceneLaunch_MatchStock.fn = &sc::SceneLaunch_MatchStock;
  vs::SceneLaunch_MatchMinutes.fn = &sc::SceneLaunch_MatchMinutes;
  vs::SceneLaunch_MatchTeams.fn = &sc::SceneLaunch_MatchTeams;
  vs::SceneLaunch_MatchTeamAttack.fn = &sc::SceneLaunch_MatchTeamAttack;
  vs::SceneLaunch_MatchPause.fn = &sc::SceneLaunch_MatchPause;
  vs::SceneLaunch_MatchReserved.fn = &sc::SceneLaunch_MatchReserved;
  vs::SceneLaunch_MatchStocks.fn = &sc::SceneLaunch_MatchStocks;
  vs::SceneLaunch_PlayerStocks.fn = &sc::SceneLaunch_PlayerStocks;
  vs::SceneLaunch_ModePlayerStocks.fn = &sc::SceneLaunch_PlayerStocks;
  vs::SceneLaunch_ModePlayerStocks2.fn = &sc::SceneLaunch_PlayerStocks;
  ext_hook::launch::SceneLaunch_Active.fn = [] { return std::int32_t{1}; };
  ext_hook::launch::SceneLaunch_EnemyTeamColors.fn = [] { return std::int32_t{0}; };
}

// The script operations' input words, read by name.
std::optional<std::uint32_t> input_word(seams::InputTable table, std::uint64_t index) {
  namespace lists = quorl_engine::lists;
  return lists::input_word(table == seams::InputTable::echo ? lists::InputWords::echo : lists::InputWords::hit_rules,
                           index);
}

// The per-kind fighter tables as the fighter data decoder reads them: the
// kind's data symbol, and the row counts of its action-state and demo
// tables (0 for a kind without one; added kinds have none yet).
bool game_kind(std::int32_t kind) { return kind >= 0 && kind < quorl_fighter::gen::kind_count; }

const char* kind_data_symbol(std::int32_t kind) {
  if (kind < 0 || std::size_t(kind) >= quorl_fighter::fighter_kind_slots) return nullptr;
  return quorl_fighter::ftData_803C1F40[kind].symbol;
}

std::uint32_t kind_main_motion_count(std::int32_t kind) {
  return game_kind(kind) ? quorl_fighter::gen::kind_motion_rows[kind] : 0;
}

std::uint32_t kind_demo_motion_count(std::int32_t kind) {
  return game_kind(kind) ? quorl_fighter::gen::kind_demo_motion_rows[kind] : 0;
}

// The custom archive decoders' tables from above their library.
void install_archive_links() {
  namespace cu = quorl_types::custom;
  cu::fighter_data_symbol.fn = &kind_data_symbol;
  cu::fighter_main_motion_count.fn = &kind_main_motion_count;
  cu::fighter_demo_motion_count.fn = &kind_demo_motion_count;
  cu::fighter_attributes_by_internal_name.fn = &quorl_engine::scenario::read_fighter_attributes;
}

void install_launch_links() {
  imports::install_launch_entries.fn = &install_launch_entries;
  imports::install_one_player_launch.fn = &install_one_player_launch;
  imports::install_versus_launch.fn = &install_versus_launch;
  seams::set_input_table_reader(&input_word);
}

}  // namespace

void install_engine() {
  install_scene_links();
  install_timing_links();
  install_init_links();
  install_launch_links();
  install_archive_links();
}

}  // namespace quorl_link
