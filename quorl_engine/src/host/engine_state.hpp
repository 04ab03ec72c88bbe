#pragma once
// Process-wide values of the engine host that boot sets and other parts of
// the engine and the game read: run flags, the pad reader, the caller's
// hooks, the launch record, the current major scene entry, the tag partners,
// the random trace file and the executable block. Touched by the game thread
// only; callers set theirs before boot.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/launch_record.hpp"
#include "quorl_engine/src/imports.hpp"

// The console's pad-status record (the runtime's controller unit owns it).
struct PADStatus;

namespace quorl_engine::host {

// Marks the calling thread as the game thread and switches arena routing on
// for its lifetime, then puts the previous routing back. Every engine entry
// holds one.
class GameScope {
 public:
  GameScope() : saved_(arena::enable_routing()) {}
  ~GameScope() { arena::set_routing(saved_); }
  GameScope(const GameScope&) = delete;
  GameScope& operator=(const GameScope&) = delete;

 private:
  bool saved_;
};

// The platform's pad reader, as the engine's pad entries use it.
class PadReader {
 public:
  virtual ~PadReader() = default;
  // Fills the four records; bit 31 - n of the answer: port n + 1 can rumble.
  virtual std::uint32_t poll(PADStatus* statuses) = 0;
  // Nothing reaches the motor while `suppressed` is set.
  virtual void rumble(std::int32_t channel, std::uint32_t command, bool suppressed) = 0;
};

// Run flags. Headless: set by engine init from QUORL_ENGINE_HEADLESS. Bridge:
// set by the caller before boot when frames go through the graphics bridge.
bool headless();
void set_headless(bool on);
bool bridge();
void set_bridge(bool on);

// The pad reader slot; a new one drops the earlier one.
void set_pad_reader(std::unique_ptr<PadReader> reader);
PadReader* pad_reader();

// Called by engine init after all of its slot writes (the caller's own
// overrides then win). Empty: none.
void set_post_install_hook(std::function<void()> hook);
const std::function<void()>& post_install_hook();

// The controls hooks installed by the program entry: read a controls value
// by key, store one (answers success).
using ControlsGet = std::function<std::optional<std::string>(std::string_view key)>;
using ControlsSet = std::function<bool(std::string_view key, std::uint32_t value)>;
void set_controls_hooks(ControlsGet get, ControlsSet set);
const ControlsGet& controls_get();
const ControlsSet& controls_set();

// Copy of the launch record of the latest boot.
const LaunchRecord& launch_record();
void set_launch_record(const LaunchRecord& record);

// The scene table entry of the major scene now entered (null: none yet).
imports::SceneEntry* current_major_entry();
void set_current_major_entry(imports::SceneEntry* entry);

// 1 unless QUORL_NO_RECLAIM is set; written by the direct start and reboot,
// read by the archive parse entry.
std::uint8_t reclaim_flag();
void set_reclaim_flag(std::uint8_t on);

// Tag partner character kind per port (index 0 = port 1), -1 for none.
std::array<std::int8_t, 4>& tag_partners();

// The random trace file (null when none is open).
std::FILE* rand_trace_file();
// Opens (truncating) the file, closing one opened earlier. False when it
// cannot be created; no file is kept then.
bool open_rand_trace(const std::string& path);

// The executable block engine init reads at start-up (empty when the read
// failed); kept for the rest of the process.
std::span<const std::uint8_t> executable_block();
void keep_executable_block(std::vector<std::uint8_t> bytes);

// Values the caller of the direct start sets beforehand: whether to ask the
// memory card emulation for a card, and the launch scene (-1: none).
bool card_probe();
void set_card_probe(bool on);
std::int32_t launch_scene();
void set_launch_scene(std::int32_t value);

}  // namespace quorl_engine::host
