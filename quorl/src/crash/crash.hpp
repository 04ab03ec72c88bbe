#pragma once
// Crash reports: the first fatal event of the process (a panic on any
// thread, or a fault signal) becomes one report under "crashlogs".
#include <string>
#include <string_view>

namespace quorl::crash {

// Called once by main after the allocator modes and before the hang dumper.
// Takes QUORL_LOG_FILE as the error stream, records the minidump path,
// installs the panic hook and the fault handlers.
void install_crash_handlers();

// Records the disc image path (first call wins); reports print "<disc>".
void note_disc_path(std::string_view path);

// Writes the symbolised report (only the first call of the process does).
void crash_report_write(std::string_view exit_path, std::string_view reason, std::string_view extra);

// Called by the report writer when QUORL_CRASH_COPY is set.
void write_minidump();

// The crash-test subcommand; never returns.
[[noreturn]] void run_crash_test(const std::string& mode);

}  // namespace quorl::crash
