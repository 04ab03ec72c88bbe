#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/gxbridge/bridge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_os/src/time.hpp"

namespace quorl_engine::host {
namespace {

constinit std::atomic<std::int32_t> published{0};
constinit std::atomic<std::uint64_t> parse_nanoseconds{0};
constinit std::atomic<std::uint64_t> parse_count{0};
constinit bool quiet_flag = false;
constinit bool first_frame_flag = false;
constinit bool mode_restore_flag = false;
constinit std::int32_t pinned_flag = 0;
constinit HashWords pinned_words{};

// The frame profiler's span over one scene-change phase: a phase of 300
// microseconds or longer is recorded as a hitch.
class PhaseSpan {
 public:
  explicit PhaseSpan(const char* text) : text_(text) {
    if (imports::frame_profiler_on()) start_ = quorl_os::time::now_ns();
  }
  ~PhaseSpan() {
    if (!start_) return;
    std::uint64_t elapsed_us = (quorl_os::time::now_ns() - *start_) / 1000;
    if (elapsed_us >= threshold_us) imports::record_hitch(text_, kind, threshold_us, elapsed_us);
  }
  PhaseSpan(const PhaseSpan&) = delete;
  PhaseSpan& operator=(const PhaseSpan&) = delete;

 private:
  static constexpr std::uint8_t kind = 9;
  static constexpr std::uint32_t threshold_us = 300;
  const char* text_;
  std::optional<std::uint64_t> start_;
};

// The scene's frame with the slow-tick check around it.
std::uint8_t timed_scene_frame(const Engine& engine) {
  // Without a threshold the check costs nothing, not even a clock read.
  std::optional<double> threshold = imports::tick_spike_ms();
  if (!threshold) return imports::scene_frame_step(engine.frame_fn, engine.scene_rec);
  std::uint64_t start = quorl_os::time::now_ns();
  std::uint8_t go_on = imports::scene_frame_step(engine.frame_fn, engine.scene_rec);
  double elapsed_ms = double(quorl_os::time::now_ns() - start) / 1e6;
  std::uint64_t parse_ns = parse_nanoseconds.exchange(0);
  std::uint64_t parses = parse_count.exchange(0);
  if (elapsed_ms >= *threshold && !quiet_flag) {
    fmt::print(stderr, "engine: slow tick {} : {:.1f} ms, {} file parse(s) {:.1f} ms\n", engine.frame, elapsed_ms,
               parses, double(parse_ns) / 1e6);
  }
  return go_on;
}

void end_frame(Engine& engine, std::uint8_t go_on) {
  if (go_on == 1 && bridge() && !headless()) {
    gxbridge::end_frame();
    return;
  }
  imports::display_frame_end();
  if (go_on == 0) engine.stopped = 1;
}

// Saves the ids and scene bytes, clears the change request and the scene
// bytes: a nested scene runs on a clean state.
void save_for_nested_scene() {
  imports::SceneState s = imports::scene_state();
  s.saved_ids[0] = s.current;
  s.saved_ids[1] = s.pending;
  s.saved_ids[2] = s.previous;
  s.saved_ids[3] = s.bytes[0];
  s.saved_bytes[0] = s.bytes[1];
  s.saved_bytes[1] = s.bytes[2];
  s.change_pending = 0;
  s.bytes[0] = s.bytes[1] = s.bytes[2] = 0;
  imports::set_scene_state(s);
  mode_restore_flag = true;
}

void restore_after_nested_scene() {
  imports::SceneState s = imports::scene_state();
  s.bytes[1] = s.saved_bytes[0];
  s.bytes[2] = s.saved_bytes[1];
  s.current = s.saved_ids[0];
  s.pending = s.saved_ids[1];
  s.previous = s.saved_ids[2];
  s.bytes[0] = s.saved_ids[3];
  imports::set_scene_state(s);
}

// A pending major change: the next major id becomes current.
void apply_major_change() {
  bool resetting = imports::game_resetting();
  if (!resetting && current_major_entry() != nullptr) imports::scene_unload(current_major_entry());
  std::uint8_t next;
  if (resetting) {
    imports::clear_game_resetting();
    next = imports::scene_state().pending;
  } else {
    imports::SceneState s = imports::scene_state();
    next = imports::next_major_id(s.current, s.pending);
  }
  std::uint8_t previous = imports::scene_state().current;
  if (previous == imports::frontend_major) previous = imports::frontend_return_id();
  imports::SceneState s = imports::scene_state();
  s.previous = previous;
  s.current = next;
  imports::set_scene_state(s);
  set_current_major_entry(imports::scene_lookup(next));
}

void leave(const EnteredScene& scene) {
  imports::scene_end();
  imports::scene_exit(scene);
}

}  // namespace

Engine entered(const EnteredScene& scene) {
  Engine e;
  e.live = 1;
  e.scene = scene;
  e.frame_fn = scene.frame;
  e.scene_rec = scene.info;
  e.frame_fn2 = scene.frame;
  return e;
}

EnteredScene enter_scene(imports::SceneEntry* entry) {
  EnteredScene scene = imports::scene_enter(entry);
  imports::scene_begin(scene.info);
  return scene;
}

std::uint32_t step_frame(Engine& engine) {
  if (engine.stopped) return 0;
  GameScope scope;
  published.store(engine.frame, std::memory_order_relaxed);
  async::run_periodic_alarms();
  async::fire_oneshot();
  // Completions queued while these run wait for the next step.
  async::run_deferred_once();
  async::run_card_queue();
  std::uint8_t go_on = timed_scene_frame(engine);
  poison_check(engine.frame);
  end_frame(engine, go_on);
  ++engine.frame;
  async::count_tick();
  return go_on;
}

std::uint32_t step_or_change_scene(Engine& engine) {
  if (!engine.stopped) {
    step_frame(engine);
    return 0;
  }
  {
    GameScope scope;
    if (std::exchange(engine.live, 0) == 0) return 0;
    const EnteredScene left = engine.scene;
    {
      PhaseSpan phase("scene change: previous scene end");
      imports::scene_end();
    }
    {
      PhaseSpan phase("scene change: previous scene leave (OnLeave, heap reset)");
      imports::scene_exit(left);
    }
    if (std::exchange(mode_restore_flag, false) && !imports::game_resetting()) restore_after_nested_scene();
    if (imports::scene_state().change_pending != 0) apply_major_change();
    std::uint8_t command = imports::scene_command();
    EnteredScene scene;
    {
      PhaseSpan phase("scene change: next scene enter (OnEnter)");
      if (command == imports::no_scene_command) {
        scene = enter_scene(current_major_entry());
      } else {
        save_for_nested_scene();
        scene = enter_scene(imports::scene_lookup(command));
      }
    }
    engine = entered(scene);
  }
  if (first_frame_flag) {
    PhaseSpan phase("scene change: next scene first frame");
    step_frame(engine);
  }
  return 1;
}

void goto_scene(Engine& engine, std::uint8_t major) {
  GameScope scope;
  // Requests queued by completions are run again, within bounds: a callback
  // that keeps queueing leaves the rest to the next frame step.
  for (int round = 0; round < 64; ++round) {
    if (!async::run_deferred_once()) break;
  }
  if (std::exchange(engine.live, 0) == 1) leave(engine.scene);
  if (current_major_entry() != nullptr && !std::exchange(mode_restore_flag, false)) {
    imports::scene_unload(current_major_entry());
  }
  imports::SceneState s = imports::scene_state();
  s.previous = s.current;
  s.current = major;
  s.pending = major;
  imports::set_scene_state(s);
  imports::SceneEntry* entry = imports::scene_lookup(major);
  set_current_major_entry(entry);
  engine = entered(enter_scene(entry));
}

void end_scene(Engine& engine) {
  if (std::exchange(engine.live, 0) != 1) return;
  GameScope scope;
  imports::mark_scene_exit();
  leave(engine.scene);
  engine.stopped = 1;
}

HashWords frame_hash_words() {
  if (pinned_flag == 1) return pinned_words;
  HashWords words;
  compute_hash_words(words);
  return words;
}

void frame_hash_words_into(HashWords& out) { out = frame_hash_words(); }

void compute_hash_words(HashWords& out) { imports::fighter_digest(out.data()); }

void pin_hash_words(const std::uint32_t* words) {
  std::copy_n(words, pinned_words.size(), pinned_words.begin());
  pinned_flag = 1;
}

std::optional<HashWords> pinned_hash_words() {
  if (pinned_flag != 1) return std::nullopt;
  return pinned_words;
}

std::int32_t published_frame() { return published.load(std::memory_order_relaxed); }

void add_file_parse(std::uint64_t nanoseconds) {
  parse_nanoseconds.fetch_add(nanoseconds);
  parse_count.fetch_add(1);
}

ParseCounters file_parse_counters() { return {parse_nanoseconds.load(), parse_count.load()}; }

bool quiet() { return quiet_flag; }
void set_quiet(bool on) { quiet_flag = on; }
bool first_frame() { return first_frame_flag; }
void set_first_frame(bool on) { first_frame_flag = on; }
bool mode_restore() { return mode_restore_flag; }

std::optional<double> parse_tick_spike(std::optional<std::string_view> value) {
  return value ? quorl::text::parse_f64(*value) : std::nullopt;
}

}  // namespace quorl_engine::host
