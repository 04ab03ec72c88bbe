#include "quorl_runtime/src/tu/lbext.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "quorl_core/src/env.hpp"
#include "quorl_core/src/imports.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/switches.hpp"

namespace cformat = quorl_runtime::cformat;

void OSReport_lbext(const char* format, std::uint32_t length, const OSReportArg* args, std::uint32_t count) {
  quorl_runtime::report::OSReport(format, length, args, count);
}

std::string os_report_format(const char* format, std::uint32_t length, const OSReportArg* args, std::uint32_t count) {
  return cformat::format(std::string_view(format, length), std::span<const OSReportArg>(args, count));
}

void os_report_tagged(const char* format, std::uint32_t length, const OSReportArg* args, std::uint32_t count) {
  std::string text = os_report_format(format, length, args, count);
  os_report_write(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::vector<OSReportArg> os_report_args(const char* format, const std::uint64_t* words, std::uint32_t count) {
  std::vector<OSReportArg> out;
  std::string_view f(format);
  std::size_t i = 0;
  while ((i = f.find('%', i)) != std::string_view::npos) {
    cformat::Directive d = cformat::read_directive(f, i);
    i = d.end;
    if (d.conversion == 0) continue;
    std::uint64_t word = out.size() < count ? words[out.size()] : 0;
    switch (d.conversion) {
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'F':
      case 'G': out.push_back({cformat::kind_f64, word}); break;
      case 's': out.push_back({cformat::kind_text, word}); break;
      case 'd':
      case 'i': out.push_back({cformat::kind_s32, word & 0xFFFFFFFFu}); break;
      default: out.push_back({cformat::kind_u32, word & 0xFFFFFFFFu}); break;
    }
  }
  return out;
}

void os_report_native(const char* format, const std::uint64_t* words, std::uint32_t count) {
  std::vector<OSReportArg> args = os_report_args(format, words, count);
  os_report_tagged(format, static_cast<std::uint32_t>(std::strlen(format)), args.data(),
                   static_cast<std::uint32_t>(args.size()));
}

void os_report_write(const char* text, std::uint32_t length) {
  if (quorl_runtime::report::os_report_output.installed()) {
    quorl_runtime::report::os_report_output(text, length);
    return;
  }
  quorl::streams::to_stderr({text, length});
}

void OSReportText(const char* text, std::uint32_t length) {
  if (quorl_runtime::report::OSReportText.installed()) {
    quorl_runtime::report::OSReportText(text, length);
    return;
  }
  quorl::streams::to_stdout({text, length});
}

void OSPanic(const char* file, std::uint32_t line, const char* message) {
  if (quorl_runtime::report::OSPanic.installed()) quorl_runtime::report::OSPanic(file, line, message);
  quorl::panic(fmt::format("__assert: {}:{}: {}", file, line, message));
}

void TKV_AssertStop(const char* unit, std::uint32_t line, const char* condition) {
  quorl::panic(fmt::format("{}.c:{} TKV_ASSERT({})", unit, line, condition));
}

void TKV_AssertLineStop(std::uint32_t line, const char* condition) {
  quorl::panic(fmt::format("TKV_ASSERT({}, {})", line, condition));
}

void TKV_AssertHexStop(const char* unit, std::uint32_t line, const char* condition) {
  quorl::panic(fmt::format("{}.c:{:#x} {}", unit, line, condition));
}

void TKV_NotImplemented(const char* name, const char* file) {
  quorl::panic(fmt::format("not yet implemented: {} ({})", name, file));
}

void TKV_CrossTUStop(const char* name) { quorl::panic(fmt::format("TODO cross-TU: {}", name)); }

void TKV_ParticleAssertStop(std::uint32_t line) { quorl::panic(fmt::format("particle.c assertion line {}", line)); }

void TKV_TExpAssertStop(std::uint32_t line, const char* message) {
  quorl::panic(fmt::format("texp.c:{}: {}", line, message));
}

void TKV_PsDispAssertStop(std::uint32_t line) { quorl::panic(fmt::format("psdisp.c __assert line {}", line)); }

void* TKV_HashLookup(TKV_Hash* hash, void* key, std::int32_t* found) {
  const auto* info = reinterpret_cast<const TKV_HashClassInfo*>(hash->parent.class_info);
  if (info->getidx == nullptr) quorl::panic("TKV_HashClassInfo.getidx");
  std::uint32_t idx = info->getidx(hash, key);
  if (idx >= hash->table_size) TKV_AssertLineStop(113, "idx < hash->table_size");
  TKV_HashEntry* entry = hash->table[idx];
  for (; entry != nullptr; entry = entry->next) {
    if (info->keycheck == nullptr) quorl::panic("TKV_HashClassInfo.keycheck");
    if (info->keycheck(hash, entry->key, key) == 0) break;
  }
  if (found != nullptr) *found = entry != nullptr ? 1 : 0;
  return entry != nullptr ? entry->value : nullptr;
}

namespace {

std::uint64_t elapsed_ns(std::uint64_t start_ns, std::uint64_t now_ns) {
  return now_ns > start_ns ? now_ns - start_ns : 0;
}

}  // namespace

void GObj_SlowProcLog(std::uint64_t start_ns, std::uint8_t priority, GObj* gobj, TKV_GObjEvent callback) {
  quorl_runtime::proctime::slow_proc_log_at(start_ns, quorl_runtime::console::host_time_ns(), priority, gobj, callback);
}

namespace quorl_runtime::proctime {

void slow_proc_log_at(std::uint64_t start_ns, std::uint64_t now_ns, std::uint8_t priority, const GObj* gobj,
                      TKV_GObjEvent callback) {
  std::uint64_t us = elapsed_ns(start_ns, now_ns) / 1000;
  if (us < slow_proc_threshold_us) return;
  quorl::alloc::RecordEvent record = quorl::alloc::profiler_record_event.get();
  if (record == nullptr) return;  // no frame profiler runs
  // The profiler's recorder must not allocate, so neither does its label.
  char label[64];
  auto out = fmt::format_to_n(label, sizeof label, "slow proc: class {} pri {}", gobj->classifier, priority);
  std::size_t length = std::min(out.size, sizeof label);
  std::uint32_t value = us > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(us);
  std::uint64_t code = reinterpret_cast<std::uintptr_t>(callback) - quorl_runtime::console::image_base();
  record(slow_proc_event_kind, std::string_view(label, length), value, code);
}

}  // namespace quorl_runtime::proctime

namespace quorl_runtime::posecap {

namespace {

// Diagnostics only: not game state, so not a game static.
constinit u128 pose_capture_ns = 0;

}  // namespace

std::optional<std::uint64_t> start() {
  if (!switches::show_fps()) return std::nullopt;
  return quorl_runtime::console::host_time_ns();
}

void accumulate(std::optional<std::uint64_t> start) {
  if (start) accumulate_at(start, quorl_runtime::console::host_time_ns());
}

void accumulate_at(std::optional<std::uint64_t> start, std::uint64_t now_ns) {
  if (start) pose_capture_ns += elapsed_ns(*start, now_ns);
}

u128 total() { return pose_capture_ns; }

void set_total(u128 ns) { pose_capture_ns = ns; }

std::string report_text(u128 total_ns, std::uint64_t joints, std::uint64_t slots) {
  double ms = static_cast<double>(total_ns) / 600'000'000.0;
  return fmt::format("jx: perf: pose capture {:.3f} ms/frame, {} joints, {} slots per frame (last 600)\n", ms,
                     joints / report_frames, slots / report_frames);
}

void report(std::uint64_t joints, std::uint64_t slots) {
  std::string text = report_text(pose_capture_ns, joints, slots);
  quorl::streams::to_stderr(text);
  pose_capture_ns = 0;
}

}  // namespace quorl_runtime::posecap
