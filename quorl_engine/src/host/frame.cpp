#include "quorl_engine/src/host/frame.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/host/async.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/links.hpp"
#include "quorl_engine/src/host/not_built.hpp"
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
    if (links::frame_profiler_on()) start_ = quorl_os::time::now_ns();
  }
  ~PhaseSpan() {
    if (!start_) return;
    std::uint64_t elapsed_us = (quorl_os::time::now_ns() - *start_) / 1000;
    if (elapsed_us >= threshold_us) links::record_hitch(text_, kind, threshold_us, elapsed_us);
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
  std::optional<double> threshold = links::tick_spike_ms();
  if (!threshold) return links::scene_frame_step(engine.frame_fn, engine.scene_rec);
  std::uint64_t start = quorl_os::time::now_ns();
  std::uint8_t go_on = links::scene_frame_step(engine.frame_fn, engine.scene_rec);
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
    not_built("graphics bridge");
    return;
  }
  links::display_frame_end();
  if (go_on == 0) engine.stopped = 1;
}

// Saves the ids and scene bytes, clears the change request and the scene
// bytes: a nested scene runs on a clean state.
void save_for_nested_scene() {
  links::SceneState s = links::scene_state();
  s.saved_ids[0] = s.current;
  s.saved_ids[1] = s.pending;
  s.saved_ids[2] = s.previous;
  s.saved_ids[3] = s.bytes[0];
  s.saved_bytes[0] = s.bytes[1];
  s.saved_bytes[1] = s.bytes[2];
  s.change_pending = 0;
  s.bytes[0] = s.bytes[1] = s.bytes[2] = 0;
  links::set_scene_state(s);
  mode_restore_flag = true;
}

void restore_after_nested_scene() {
  links::SceneState s = links::scene_state();
  s.bytes[1] = s.saved_bytes[0];
  s.bytes[2] = s.saved_bytes[1];
  s.current = s.saved_ids[0];
  s.pending = s.saved_ids[1];
  s.previous = s.saved_ids[2];
  s.bytes[0] = s.saved_ids[3];
  links::set_scene_state(s);
}

// A pending major change: the next major id becomes current.
void apply_major_change() {
  bool resetting = links::game_resetting();
  if (!resetting && current_major_entry() != 0) links::scene_unload(current_major_entry());
  std::uint8_t next;
  if (resetting) {
    links::clear_game_resetting();
    next = links::scene_state().pending;
  } else {
    links::SceneState s = links::scene_state();
    next = links::next_major_id(s.current, s.pending);
  }
  std::uint8_t previous = links::scene_state().current;
  if (previous == links::frontend_major) previous = links::frontend_return_id();
  links::SceneState s = links::scene_state();
  s.previous = previous;
  s.current = next;
  links::set_scene_state(s);
  set_current_major_entry(links::scene_lookup(next));
}

void leave(const SceneWords& scene) {
  links::scene_end();
  links::scene_exit(scene);
}

}  // namespace

Engine entered(const SceneWords& scene) {
  Engine e;
  e.live = 1;
  e.scene = scene;
  e.frame_fn = scene[3];
  e.scene_rec = scene[2];
  e.frame_fn2 = scene[3];
  return e;
}

SceneWords enter_scene(std::uint64_t entry) {
  SceneWords scene = links::scene_enter(entry);
  links::scene_begin(scene[2]);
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
    const SceneWords left = engine.scene;
    {
      PhaseSpan phase("scene change: previous scene end");
      links::scene_end();
    }
    {
      PhaseSpan phase("scene change: previous scene leave (OnLeave, heap reset)");
      links::scene_exit(left);
    }
    if (std::exchange(mode_restore_flag, false) && !links::game_resetting()) restore_after_nested_scene();
    if (links::scene_state().change_pending != 0) apply_major_change();
    std::uint8_t command = links::scene_command();
    SceneWords scene;
    {
      PhaseSpan phase("scene change: next scene enter (OnEnter)");
      if (command == links::no_scene_command) {
        scene = enter_scene(current_major_entry());
      } else {
        save_for_nested_scene();
        scene = enter_scene(links::scene_lookup(command));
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
  if (current_major_entry() != 0 && !std::exchange(mode_restore_flag, false)) {
    links::scene_unload(current_major_entry());
  }
  links::SceneState s = links::scene_state();
  s.previous = s.current;
  s.current = major;
  s.pending = major;
  links::set_scene_state(s);
  std::uint64_t entry = links::scene_lookup(major);
  set_current_major_entry(entry);
  engine = entered(enter_scene(entry));
}

void end_scene(Engine& engine) {
  if (std::exchange(engine.live, 0) != 1) return;
  GameScope scope;
  links::mark_scene_exit();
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

void compute_hash_words(HashWords& out) { links::fighter_digest(out.data()); }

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
