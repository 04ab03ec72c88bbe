#include "quorl_engine/src/host/engine_state.hpp"

#include <utility>

#include "quorl_core/src/alloc/routing.hpp"

namespace quorl_engine::host {
namespace {

struct State {
  bool headless = false;
  bool bridge = false;
  std::unique_ptr<PadReader> pad_reader;
  std::function<void()> post_install_hook;
  ControlsGet controls_get;
  ControlsSet controls_set;
  LaunchRecord launch_record = no_scenario();
  imports::SceneEntry* current_major_entry = nullptr;
  std::uint8_t reclaim = 1;
  std::array<std::int8_t, 4> tag_partners{-1, -1, -1, -1};
  std::FILE* rand_trace = nullptr;
  // Every block read stays alive: the runtime may still point into an
  // earlier one.
  std::vector<std::vector<std::uint8_t>*> executable_blocks;
  bool card_probe = false;
  std::int32_t launch_scene = -1;
};

State& state() { return quorl::alloc::routing::process_object<State>(); }

}  // namespace

bool headless() { return state().headless; }
void set_headless(bool on) { state().headless = on; }
bool bridge() { return state().bridge; }
void set_bridge(bool on) { state().bridge = on; }

void set_pad_reader(std::unique_ptr<PadReader> reader) { state().pad_reader = std::move(reader); }
PadReader* pad_reader() { return state().pad_reader.get(); }

void set_post_install_hook(std::function<void()> hook) { state().post_install_hook = std::move(hook); }
const std::function<void()>& post_install_hook() { return state().post_install_hook; }

void set_controls_hooks(ControlsGet get, ControlsSet set) {
  state().controls_get = std::move(get);
  state().controls_set = std::move(set);
}
const ControlsGet& controls_get() { return state().controls_get; }
const ControlsSet& controls_set() { return state().controls_set; }

const LaunchRecord& launch_record() { return state().launch_record; }
void set_launch_record(const LaunchRecord& record) { state().launch_record = record; }

imports::SceneEntry* current_major_entry() { return state().current_major_entry; }
void set_current_major_entry(imports::SceneEntry* entry) { state().current_major_entry = entry; }

std::uint8_t reclaim_flag() { return state().reclaim; }
void set_reclaim_flag(std::uint8_t on) { state().reclaim = on; }

std::array<std::int8_t, 4>& tag_partners() { return state().tag_partners; }

std::FILE* rand_trace_file() { return state().rand_trace; }

bool open_rand_trace(const std::string& path) {
  State& s = state();
  if (s.rand_trace != nullptr) std::fclose(s.rand_trace);
  s.rand_trace = std::fopen(path.c_str(), "w");
  return s.rand_trace != nullptr;
}

std::span<const std::uint8_t> executable_block() {
  const State& s = state();
  if (s.executable_blocks.empty()) return {};
  return *s.executable_blocks.back();
}

void keep_executable_block(std::vector<std::uint8_t> bytes) {
  quorl::alloc::routing::SuspendScope outside_arena;
  state().executable_blocks.push_back(new std::vector<std::uint8_t>(std::move(bytes)));
}

bool card_probe() { return state().card_probe; }
void set_card_probe(bool on) { state().card_probe = on; }
std::int32_t launch_scene() { return state().launch_scene; }
void set_launch_scene(std::int32_t value) { state().launch_scene = value; }

}  // namespace quorl_engine::host
