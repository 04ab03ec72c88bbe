#pragma once
// The environment the program reads: each variable in one place, under one
// name. The first group's getters read their variable once, on first use,
// and keep the value for the rest of the process (QUORL_NP_GLOBAL_HASH
// excepted: it is read on every call); the second group reads on every call,
// and its users read it once, where they need it. A value that cannot be
// read gives the switch's default; nothing is reported.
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
const std::vector<lab::Command>& lab_cmds();                     // QUORL_LAB_CMDS
LineLog* tick_log();                                             // QUORL_TICK_LOG; null: no log
LineLog* hash_log();                                             // QUORL_HASH_LOG; null: no log
const std::optional<lobby_status::Sender>& lobby_status_file();  // QUORL_LOBBY_STATUS_FILE
const std::optional<ProfileTestStage>& profile_test_stage();     // QUORL_PROFILE_TEST_STAGE
const std::optional<double>& sample_slow_ms();                   // QUORL_SAMPLE_SLOW_MS
const std::optional<double>& present_spike();                    // QUORL_PRESENT_SPIKE
const std::optional<std::int32_t>& lab_trace_joint();            // QUORL_LAB_TRACE_JOINT
const std::optional<std::int32_t>& np_test_hashword();           // QUORL_NP_TEST_HASHWORD
const std::optional<std::int32_t>& np_test_desync();             // QUORL_NP_TEST_DESYNC
const std::optional<std::uint64_t>& mem_every();                 // QUORL_MEM_EVERY
const std::string& version_user_agent();                         // QUORL_VERSION
bool boot_times();                                               // QUORL_BOOT_TIMES
bool lab_trace();                                                // QUORL_LAB_TRACE
bool anim_hotreload();                                           // QUORL_ANIM_HOTRELOAD
bool vfx_log();                                                  // QUORL_VFX_LOG
bool look_prof();                                                // QUORL_LOOK_PROF
std::uint32_t lobby_status_port();                               // QUORL_LOBBY_STATUS_PORT, 0..3
std::uint64_t np_global_hash();                                  // QUORL_NP_GLOBAL_HASH, every call

// Read on every call. "raw": the bytes as the system gives them; "text": valid
// UTF-8 only; numbers: unsigned decimal, optional "+".
std::optional<std::string> codes();           // QUORL_CODES, text, set and not empty
bool crash_test_arena();                      // QUORL_CRASH_TEST_ARENA, exactly "1"
bool crash_test_refault();                    // QUORL_CRASH_TEST_REFAULT, exactly "1"
std::optional<std::string> crash_copy();      // QUORL_CRASH_COPY, raw
std::optional<std::string> crash_stack();     // QUORL_CRASH_STACK, raw
std::optional<std::string> log_file();        // QUORL_LOG_FILE, raw
std::optional<std::string> hang_dump();       // QUORL_HANG_DUMP, raw
std::optional<std::string> iso_vanilla();     // JX_ISO_VANILLA, text
std::optional<std::uint64_t> heap_sample();   // QUORL_HEAP_SAMPLE
std::string heap_out();                       // QUORL_HEAP_OUT, text; "heap.txt" when absent
bool arena_stats();                           // QUORL_ARENA_STATS, presence
std::optional<std::string> sample();          // QUORL_SAMPLE, text
std::optional<std::uint64_t> hang_secs();     // QUORL_HANG_SECS
bool sample_dbg();                            // QUORL_SAMPLE_DBG, presence
std::optional<std::string> sample_root();     // QUORL_SAMPLE_ROOT, raw
std::optional<std::string> sample_stacks();   // QUORL_SAMPLE_STACKS, raw
bool leak_alloc();                            // QUORL_LEAK_ALLOC, presence
std::optional<std::string> guard_alloc();     // QUORL_GUARD_ALLOC, raw (present: guard mode)
std::optional<std::uint64_t> big_alloc();     // QUORL_BIG_ALLOC, raw
std::optional<std::uint64_t> alloc_sample();  // QUORL_ALLOC_SAMPLE, raw
std::optional<std::string> engine_minutes();  // QUORL_ENGINE_MINUTES, text
std::optional<std::string> scenario_tsv();    // QUORL_SCENARIO_TSV, raw
// The launcher form's variables: text, absent when unset or not valid UTF-8.
std::optional<std::string> no_tc_adapter();          // QUORL_NO_TC_ADAPTER
std::optional<std::string> plovit_np_port();         // QUORL_PLOVIT_NP_PORT
std::optional<std::string> plovit_udp_port();        // VANDRIX_PLOVIT_UDP_PORT
std::optional<std::string> pad_script();             // QUORL_PAD_SCRIPT
std::optional<std::string> window_hidden();          // QUORL_WINDOW_HIDDEN
std::optional<std::string> launcher_test();          // QUORL_LAUNCHER_TEST
std::optional<std::string> plovit_mm_url();          // QUORL_PLOVIT_MM_URL
std::optional<std::string> plovit_test_code();       // QUORL_PLOVIT_TEST_CODE
std::optional<std::string> plovit_user_json();       // VANDRIX_PLOVIT_USER_JSON
std::optional<std::string> plovit_np_max_seconds();  // QUORL_PLOVIT_NP_MAX_SECONDS
std::optional<std::string> card_import();            // QUORL_CARD_IMPORT
// The user's names and folder, which crash reports leave out; raw.
std::optional<std::string> user_profile();  // USERPROFILE
std::optional<std::string> home();          // HOME
std::optional<std::string> user_name();     // USERNAME
std::optional<std::string> user();          // USER

// One line into the tick log (a "\n" is added); nothing when there is no log.
void tick_log_line(std::string_view line);
// One "{frame} {HASH:08X}" line into the hash log; nothing when there is no log.
void hash_log_line(std::uint64_t frame, std::uint32_t hash);

}  // namespace quorl::env_switches
