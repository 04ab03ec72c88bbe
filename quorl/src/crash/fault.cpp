// The fault path: classifies the fault, writes the raw stage from static
// buffers only, then hands over to the symbolised report writer. Before that
// hand-over nothing here allocates, locks or uses stdio.
#include <optional>

#include "quorl/src/crash/crash.hpp"
#include "quorl/src/crash/fault_text.hpp"
#include "quorl/src/crash/minidump.hpp"
#include "quorl/src/crash/state.hpp"
#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/alloc/thread_marks.hpp"
#include "quorl_core/src/alloc/tracking.hpp"
#include "quorl_os/src/file.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/signals.hpp"
#include "quorl_os/src/stack.hpp"
#include "quorl_os/src/thread.hpp"

namespace quorl::crash {
namespace {

constexpr std::size_t max_raw_frames = 64;

constinit std::atomic<std::uint64_t> filter_entries{0};
DescriptionText description;
DetailsText details;
RawStageText raw_stage;
constinit std::uintptr_t raw_frames[max_raw_frames]{};

[[noreturn]] void second_fault_stop(int sig) {
  int fd = state().raw_fd.exchange(-1);
  if (fd >= 0) {
    quorl_os::file::write_all(fd, second_fault_note);
    quorl_os::file::sync_file(fd);
    quorl_os::file::close_file(fd);
  }
  quorl_os::signals::die_by_signal(sig);
}

// The file stays open so a second fault can append its note and the writer
// can close it before renaming the symbolised report over it.
void write_raw_stage_file(const quorl_os::time::LocalTime& t, std::string_view text) {
  State& st = state();
  quorl_os::file::make_dir(report_folder.data());
  st.raw_name.clear();
  append_report_name(st.raw_name, t, quorl_os::process::pid());
  st.raw_name.push('\0');
  int fd = quorl_os::file::create_file(st.raw_name.data());
  st.raw_name_known.store(true, std::memory_order_release);
  if (fd < 0) return;
  st.raw_fd.store(fd);
  quorl_os::file::write_all(fd, text);
  quorl_os::file::sync_file(fd);
}

void unhandled_fault(const quorl_os::signals::FaultRecord& r) {
  if (filter_entries.fetch_add(1) != 0) second_fault_stop(r.signal);
  alloc::enter_bypass();
  alloc::routing::leave_game_scope();
  std::optional<alloc::NoAllocScope> no_alloc(std::in_place);

  State& st = state();
  auto limits = quorl_os::thread::stack_limits();
  std::uintptr_t base = st.module_base.load();
  std::uint64_t hits = st.stack_hits.load();
  FaultKind kind = classify(r, limits);

  description.clear();
  append_description(description, kind);

  details.clear();
  append_exception_lines(details, kind.code, r.ip, base);
  std::size_t frames = 0;
  if (r.has_context) {
    append_stack_words(details, stack_window(r.sp, limits, hits), base, hits);
    // The faulting instruction first, then the callers by frame pointer.
    raw_frames[frames++] = r.ip;
    frames += quorl_os::stack::capture_from(r.fp, raw_frames + frames, max_raw_frames - frames);
  } else {
    frames = quorl_os::stack::capture(raw_frames, max_raw_frames);
  }
  append_raw_frames(details, {raw_frames, frames}, base);
  note_fault_for_dump(r, kind.code, description.view());

  if (!st.report_started.load()) {
    auto now = quorl_os::time::local_time_in_signal();
    raw_stage.clear();
    append_raw_stage(raw_stage, now, description.view(), details.view());
    write_raw_stage_file(now, raw_stage.view());
  }
  no_alloc.reset();
  crash_report_write("exception", description.view(), details.view());
}

}  // namespace

void install_fault_filter() { quorl_os::signals::install_fault_handler(unhandled_fault); }

}  // namespace quorl::crash
