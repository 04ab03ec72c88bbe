#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "quorl/src/crash/crash.hpp"
#include "quorl/src/crash/state.hpp"
#include "quorl/src/env_switches.hpp"
#include "quorl/src/vandrix.hpp"
#include "quorl/src/version.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/symbols.hpp"
#include "quorl_os/src/thread_stop.hpp"

namespace quorl::crash {
namespace {

void print_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  quorl_os::file::write_stderr(line);
}

// Everything written to the error stream from now on lands in the file.
void take_log_file_as_error_stream(const std::string& path) {
  if (int e = quorl_os::file::append_stderr_to(path.c_str())) {
    print_error_line(fmt::format("quorl: QUORL_LOG_FILE {}: {}", path, quorl_os::process::error_text(e)));
  }
}

void record_minidump_path() {
  auto copy = env_switches::crash_copy();
  if (copy && !copy->empty()) state().minidump_path.set(fileio::with_extension(*copy, "dmp"));
}

std::uint32_t file_time_seconds(const std::string& path) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return 0;
  auto sys = std::chrono::file_clock::to_sys(t);
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
}

PrivateTexts private_texts() {
  PrivateTexts t;
  t.user_profile = env_switches::user_profile();
  t.home = env_switches::home();
  t.user_name = env_switches::user_name();
  t.user = env_switches::user();
  if (const std::string* disc = state().disc_path.get()) t.disc = *disc;
  return t;
}

std::string report_path() {
  State& st = state();
  if (st.raw_name_known.load(std::memory_order_acquire)) {
    std::string_view name = st.raw_name.view();
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    return std::string(name);
  }
  ReportName name;
  append_report_name(name, quorl_os::time::local_time(), quorl_os::process::pid());
  std::error_code ec;
  std::filesystem::create_directory(std::string(report_folder), ec);
  return std::string(name.view());
}

void write_copy(const std::string& path, std::string_view exit_path, std::string_view reason,
                const std::string& report) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "CRASH: " << exit_path << ": " << reason << ", engine vesk (quorl)\n" << report;
}

void crash_panic_hook(const PanicHook& previous, const PanicInfo& info) {
  std::string reason = panic_reason(info);
  if (previous) previous(info);
  crash_report_write("panic", reason, {});
}

}  // namespace

void install_crash_handlers() {
  State& st = state();
  quorl_os::time::prime_local_time();
  if (auto log = env_switches::log_file(); log && !log->empty()) {
    st.log_path.set(*log);
    take_log_file_as_error_stream(*log);
  }
  record_minidump_path();
  set_panic_hook([previous = take_panic_hook()](const PanicInfo& info) { crash_panic_hook(previous, info); });
  install_terminate_handler();
  auto hits = env_switches::crash_stack();
  st.stack_hits.store(stack_hits_from(hits ? std::optional<std::string_view>(*hits) : std::nullopt));
  st.module_base.store(quorl_os::process::image_base());
  install_fault_filter();
  // The minidump holds the other threads still to read them.
  quorl_os::thread_stop::install();
}

void note_disc_path(std::string_view path) { state().disc_path.set(std::string(path)); }

void crash_report_write(std::string_view exit_path, std::string_view reason, std::string_view extra) {
  State& st = state();
  if (st.report_started.exchange(true)) return;
  if (vandrix::bridge_active()) print_error_line(vandrix::crash_notice(fmt::format("{}: {}", exit_path, reason)));

  ReportFacts facts;
  facts.time = quorl_os::time::local_time();
  std::string version(no_version_text);
  if (auto exe = quorl_os::process::executable_path()) {
    version = version_line(version::version_file_text(*exe));
    facts.build_id = file_time_seconds(*exe);
  }
  auto environment = quorl_os::process::environment();
  facts.exit_path = exit_path;
  facts.reason = reason;
  facts.version = version;
  facts.disc_known = st.disc_path.get() != nullptr;
  facts.environment = &environment;
  facts.extra = extra;
  std::string text = report_head(facts);
  if (st.refault.load()) read_u32_at(16);

  std::vector<std::string> log_lines;
  if (const std::string* log = st.log_path.get()) log_lines = read_log_tail(*log);
  append_report_tail(text, quorl_os::symbols::format_backtrace(), log_lines);
  redact(text, private_texts());
  cap_report_size(text);

  std::string path = report_path();
  if (auto copy = env_switches::crash_copy(); copy && !copy->empty()) {
    write_minidump();
    write_copy(*copy, exit_path, reason, text);
  }
  int raw = st.raw_fd.exchange(-1);
  if (raw >= 0) quorl_os::file::close_file(raw);

  if (auto written = fileio::write_replacing(path, text, ".tmp"); written) {
    print_error_line(fmt::format("quorl: crash report written to {}", path));
  } else {
    print_error_line(fmt::format("quorl: could not write the crash report {}: {}", path, written.error()));
  }
}

}  // namespace quorl::crash
