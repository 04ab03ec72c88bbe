#pragma once
// Diagnostic and test switches of the start-up module. Each getter reads its
// QUORL_* variable once, on first use, and keeps the value for the rest of
// the process (QUORL_NP_GLOBAL_HASH excepted: it is read on every call). A
// value that cannot be read gives the switch's default; nothing is reported.
//
// The read_* functions are the readers behind the getters, as pure functions
// of the variable's text (absent: unset, or not valid UTF-8 where the switch
// reads text).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/src/lab.hpp"
#include "quorl/src/lobby_status.hpp"

namespace quorl::env_switches {

inline constexpr std::string_view project_web_address = "https://quorl.invalid";

// A log file that takes whole lines from any thread, one line per lock hold.
class LineLog {
 public:
  enum class Buffering {
    flushed_lines,  // 8 KiB buffer, flushed after every line
    none,
  };
  // Creates or truncates the file; null when it cannot be opened.
  static std::unique_ptr<LineLog> open(const std::string& path, Buffering buffering);
  ~LineLog();
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  // Writes `text` as it is (the caller ends it with "\n"); write errors are
  // ignored, as a diagnostic log must not stop the game.
  void write(std::string_view text);

 private:
  LineLog(std::FILE* file, bool flush) : file_(file), flush_(flush) {}
  std::mutex lock_;
  std::FILE* file_;
  bool flush_;
};

struct ProfileTestStage {
  std::uint64_t tick;
  std::int32_t ground_kind;
};

// Readers.
std::vector<lab::Command> read_lab_cmds(std::optional<std::string_view> value);
std::optional<ProfileTestStage> read_profile_test_stage(std::optional<std::string_view> value);
// Decimal floating point as the standard conversion reads it, optional "+".
std::optional<double> read_float(std::optional<std::string_view> value);
std::optional<std::int32_t> read_i32(std::optional<std::string_view> value);
std::optional<std::uint64_t> read_mem_every(std::optional<std::string_view> value);
std::string read_user_agent(std::optional<std::string_view> version);
bool read_anim_hotreload(std::optional<std::string_view> value);
bool read_exactly_1(std::optional<std::string_view> value);
std::uint32_t read_lobby_status_port(std::optional<std::string_view> value);
std::uint64_t read_np_global_hash(std::optional<std::string_view> value);
// "{frame} {HASH:08X}\n"
std::string hash_log_text(std::uint64_t frame, std::uint32_t hash);

// Getters.
const std::vector<lab::Command>& lab_cmds();              // QUORL_LAB_CMDS
LineLog* tick_log();                                      // QUORL_TICK_LOG; null: no log
LineLog* hash_log();                                      // QUORL_HASH_LOG; null: no log
const std::optional<lobby_status::Sender>& lobby_status_file();  // QUORL_LOBBY_STATUS_FILE
const std::optional<ProfileTestStage>& profile_test_stage();     // QUORL_PROFILE_TEST_STAGE
const std::optional<double>& sample_slow_ms();            // QUORL_SAMPLE_SLOW_MS
const std::optional<double>& present_spike();             // QUORL_PRESENT_SPIKE
const std::optional<std::int32_t>& lab_trace_joint();     // QUORL_LAB_TRACE_JOINT
const std::optional<std::int32_t>& np_test_hashword();    // QUORL_NP_TEST_HASHWORD
const std::optional<std::int32_t>& np_test_desync();      // QUORL_NP_TEST_DESYNC
const std::optional<std::uint64_t>& mem_every();          // QUORL_MEM_EVERY
const std::string& version_user_agent();                  // QUORL_VERSION
bool boot_times();                                        // QUORL_BOOT_TIMES
bool lab_trace();                                         // QUORL_LAB_TRACE
bool reclaim_poison();                                    // QUORL_RECLAIM_POISON
bool anim_hotreload();                                    // QUORL_ANIM_HOTRELOAD
bool vfx_log();                                           // QUORL_VFX_LOG
bool look_prof();                                         // QUORL_LOOK_PROF
std::uint32_t lobby_status_port();                        // QUORL_LOBBY_STATUS_PORT, 0..3
std::uint64_t np_global_hash();                           // QUORL_NP_GLOBAL_HASH, every call

// One line into the tick log (a "\n" is added); nothing when there is no log.
void tick_log_line(std::string_view line);
// One "{frame} {HASH:08X}" line into the hash log; nothing when there is no log.
void hash_log_line(std::uint64_t frame, std::uint32_t hash);

}  // namespace quorl::env_switches
