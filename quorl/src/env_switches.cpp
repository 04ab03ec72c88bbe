#include "quorl/src/env_switches.hpp"

#include <fmt/format.h>

#include <charconv>

#include "quorl/src/version.hpp"
#include "quorl_core/src/env.hpp"
#include "quorl_core/src/text.hpp"

namespace quorl::env_switches {
namespace {

// The value of `read()`, computed by the first caller (later callers wait)
// and kept until the process ends: other threads may still use it at exit.
// Each lambda is its own type, so every getter gets its own cell.
template <class Read>
const auto& once(Read read) {
  static const auto* value = new auto(read());
  return *value;
}

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// Unsigned decimal over the raw bytes.
std::optional<std::uint64_t> raw_number(const char* name) {
  auto v = env::raw(name);
  return v ? text::parse_u64(*v) : std::nullopt;
}

std::unique_ptr<LineLog> open_log(const char* name, LineLog::Buffering buffering) {
  auto path = env::raw(name);
  if (!path) return nullptr;
  return LineLog::open(*path, buffering);
}

}  // namespace

std::unique_ptr<LineLog> LineLog::open(const std::string& path, Buffering buffering) {
  std::FILE* f = std::fopen(path.c_str(), "wbe");
  if (!f) return nullptr;
  bool buffered = buffering == Buffering::flushed_lines;
  std::setvbuf(f, nullptr, buffered ? _IOFBF : _IONBF, buffered ? 8192 : 0);
  return std::unique_ptr<LineLog>(new LineLog(f, buffered));
}

LineLog::~LineLog() { std::fclose(file_); }

void LineLog::write(std::string_view text) {
  std::lock_guard g(lock_);
  std::fwrite(text.data(), 1, text.size(), file_);
  if (flush_) std::fflush(file_);
}

std::vector<lab::Command> read_lab_cmds(std::optional<std::string_view> value) {
  std::vector<lab::Command> out;
  if (!value) return out;
  for (std::string_view command : text::split(*value, ';')) {
    if (auto cmd = lab::parse_command(command)) out.push_back(*cmd);
  }
  return out;
}

std::optional<ProfileTestStage> read_profile_test_stage(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  auto colon = value->find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto tick = text::parse_u64(value->substr(0, colon));
  auto kind = text::parse_i32(value->substr(colon + 1));
  if (!tick || !kind) return std::nullopt;
  return ProfileTestStage{*tick, *kind};
}

std::optional<double> read_float(std::optional<std::string_view> value) {
  return value ? text::parse_f64(*value) : std::nullopt;
}

std::optional<std::int32_t> read_i32(std::optional<std::string_view> value) {
  return value ? text::parse_i32(*value) : std::nullopt;
}

std::optional<std::uint64_t> read_mem_every(std::optional<std::string_view> value) {
  auto n = value ? text::parse_u64(*value) : std::nullopt;
  if (n == 0u) return std::nullopt;
  return n;
}

std::string read_user_agent(std::optional<std::string_view> version) {
  std::string_view v = version::core_version;
  if (version && !version->empty() && version->size() <= 23) v = *version;
  return fmt::format("ZQQuorl/{} (ZQ's Quorl Vesk port; +{})", v, project_web_address);
}

bool read_anim_hotreload(std::optional<std::string_view> value) { return value != "0"; }

bool read_exactly_1(std::optional<std::string_view> value) { return value == "1"; }

std::uint32_t read_lobby_status_port(std::optional<std::string_view> value) {
  auto port = read_i32(value);
  if (!port || *port < 1 || *port > 4) return 0;
  return static_cast<std::uint32_t>(*port - 1);
}

std::uint64_t read_np_global_hash(std::optional<std::string_view> value) {
  return value ? text::parse_hex_u64(*value).value_or(0) : 0;
}

std::string hash_log_text(std::uint64_t frame, std::uint32_t hash) { return fmt::format("{} {:08X}\n", frame, hash); }

const std::vector<lab::Command>& lab_cmds() {
  return once([] { return read_lab_cmds(view(env::text("QUORL_LAB_CMDS"))); });
}

LineLog* tick_log() {
  return once([] { return open_log("QUORL_TICK_LOG", LineLog::Buffering::flushed_lines); }).get();
}

LineLog* hash_log() {
  return once([] { return open_log("QUORL_HASH_LOG", LineLog::Buffering::none); }).get();
}

const std::optional<lobby_status::Sender>& lobby_status_file() {
  return once([]() -> std::optional<lobby_status::Sender> {
    auto path = env::raw("QUORL_LOBBY_STATUS_FILE");
    if (!path || path->empty()) return std::nullopt;
    return lobby_status::start_writer(*path);
  });
}

const std::optional<ProfileTestStage>& profile_test_stage() {
  return once([] { return read_profile_test_stage(view(env::text("QUORL_PROFILE_TEST_STAGE"))); });
}

const std::optional<double>& sample_slow_ms() {
  return once([] { return read_float(view(env::text("QUORL_SAMPLE_SLOW_MS"))); });
}

const std::optional<double>& present_spike() {
  return once([] { return read_float(view(env::text("QUORL_PRESENT_SPIKE"))); });
}

const std::optional<std::int32_t>& lab_trace_joint() {
  return once([] { return read_i32(view(env::text("QUORL_LAB_TRACE_JOINT"))); });
}

const std::optional<std::int32_t>& np_test_hashword() {
  return once([] { return read_i32(view(env::text("QUORL_NP_TEST_HASHWORD"))); });
}

const std::optional<std::int32_t>& np_test_desync() {
  return once([] { return read_i32(view(env::text("QUORL_NP_TEST_DESYNC"))); });
}

const std::optional<std::uint64_t>& mem_every() {
  return once([] { return read_mem_every(view(env::text("QUORL_MEM_EVERY"))); });
}

const std::string& version_user_agent() {
  return once([] { return read_user_agent(view(env::text("QUORL_VERSION"))); });
}

bool boot_times() {
  return once([] { return env::present("QUORL_BOOT_TIMES"); });
}

bool lab_trace() {
  return once([] { return env::present("QUORL_LAB_TRACE"); });
}

bool anim_hotreload() {
  return once([] { return read_anim_hotreload(view(env::text("QUORL_ANIM_HOTRELOAD"))); });
}

bool vfx_log() {
  return once([] { return read_exactly_1(view(env::text("QUORL_VFX_LOG"))); });
}

bool look_prof() {
  return once([] { return read_exactly_1(view(env::text("QUORL_LOOK_PROF"))); });
}

std::uint32_t lobby_status_port() {
  return once([] { return read_lobby_status_port(view(env::text("QUORL_LOBBY_STATUS_PORT"))); });
}

std::uint64_t np_global_hash() { return read_np_global_hash(view(env::text("QUORL_NP_GLOBAL_HASH"))); }

std::optional<std::string> codes() { return env::non_empty("QUORL_CODES"); }
bool crash_test_arena() { return env::is_exactly("QUORL_CRASH_TEST_ARENA", "1"); }
bool crash_test_refault() { return env::is_exactly("QUORL_CRASH_TEST_REFAULT", "1"); }
std::optional<std::string> crash_copy() { return env::raw("QUORL_CRASH_COPY"); }
std::optional<std::string> crash_stack() { return env::raw("QUORL_CRASH_STACK"); }
std::optional<std::string> log_file() { return env::raw("QUORL_LOG_FILE"); }
std::optional<std::string> hang_dump() { return env::raw("QUORL_HANG_DUMP"); }
std::optional<std::string> iso_vanilla() { return env::text("JX_ISO_VANILLA"); }
std::optional<std::uint64_t> heap_sample() { return env::u64("QUORL_HEAP_SAMPLE"); }
std::string heap_out() { return env::text("QUORL_HEAP_OUT").value_or("heap.txt"); }
bool arena_stats() { return env::present("QUORL_ARENA_STATS"); }
std::optional<std::string> sample() { return env::text("QUORL_SAMPLE"); }
std::optional<std::uint64_t> hang_secs() { return env::u64("QUORL_HANG_SECS"); }
bool sample_dbg() { return env::present("QUORL_SAMPLE_DBG"); }
std::optional<std::string> sample_root() { return env::raw("QUORL_SAMPLE_ROOT"); }
std::optional<std::string> sample_stacks() { return env::raw("QUORL_SAMPLE_STACKS"); }
bool leak_alloc() { return env::present("QUORL_LEAK_ALLOC"); }
std::optional<std::string> guard_alloc() { return env::raw("QUORL_GUARD_ALLOC"); }
std::optional<std::uint64_t> big_alloc() { return raw_number("QUORL_BIG_ALLOC"); }
std::optional<std::uint64_t> alloc_sample() { return raw_number("QUORL_ALLOC_SAMPLE"); }
std::optional<std::string> engine_minutes() { return env::text("QUORL_ENGINE_MINUTES"); }
std::optional<std::string> scenario_tsv() { return env::raw("QUORL_SCENARIO_TSV"); }
std::optional<std::string> no_tc_adapter() { return env::text("QUORL_NO_TC_ADAPTER"); }
std::optional<std::string> plovit_np_port() { return env::text("QUORL_PLOVIT_NP_PORT"); }
std::optional<std::string> plovit_udp_port() { return env::text("VANDRIX_PLOVIT_UDP_PORT"); }
std::optional<std::string> pad_script() { return env::text("QUORL_PAD_SCRIPT"); }
std::optional<std::string> window_hidden() { return env::text("QUORL_WINDOW_HIDDEN"); }
std::optional<std::string> launcher_test() { return env::text("QUORL_LAUNCHER_TEST"); }
std::optional<std::string> plovit_mm_url() { return env::text("QUORL_PLOVIT_MM_URL"); }
std::optional<std::string> plovit_test_code() { return env::text("QUORL_PLOVIT_TEST_CODE"); }
std::optional<std::string> plovit_user_json() { return env::text("VANDRIX_PLOVIT_USER_JSON"); }
std::optional<std::string> plovit_np_max_seconds() { return env::text("QUORL_PLOVIT_NP_MAX_SECONDS"); }
std::optional<std::string> card_import() { return env::text("QUORL_CARD_IMPORT"); }
std::optional<std::string> user_profile() { return env::raw("USERPROFILE"); }
std::optional<std::string> home() { return env::raw("HOME"); }
std::optional<std::string> user_name() { return env::raw("USERNAME"); }
std::optional<std::string> user() { return env::raw("USER"); }

void tick_log_line(std::string_view line) {
  if (LineLog* log = tick_log()) log->write(fmt::format("{}\n", line));
}

void hash_log_line(std::uint64_t frame, std::uint32_t hash) {
  if (LineLog* log = hash_log()) log->write(hash_log_text(frame, hash));
}

}  // namespace quorl::env_switches
