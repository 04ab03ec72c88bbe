#include "quorl/src/crash/fault_text.hpp"

#include <signal.h>

#include <algorithm>

#include "quorl/src/crash/report_text.hpp"

namespace quorl::crash {
namespace {

constexpr std::uintptr_t stack_word_span = 0x4000000;
constexpr std::uintptr_t frame_span = 0x10000000;
constexpr std::uint64_t min_scan_words = 512;

bool is_overflow(const quorl_os::signals::FaultRecord& r, quorl_os::thread::StackLimits limits) {
  if (r.signal != SIGSEGV || !r.has_context || limits.high == 0) return false;
  std::uintptr_t floor = limits.low > overflow_reach ? limits.low - overflow_reach : 0;
  std::uintptr_t ceiling = limits.low + overflow_reach;
  return r.address >= floor && r.address < ceiling && r.sp < ceiling;
}

Access access_of(const quorl_os::signals::FaultRecord& r) {
  if (!r.page_fault) return Access::other;
  if (r.error_bits & quorl_os::signals::page_fault_fetch) return Access::execute;
  if (r.error_bits & quorl_os::signals::page_fault_write) return Access::write;
  return Access::read;
}

std::uint32_t float_code(int si_code) {
  switch (si_code) {
    case FPE_INTDIV: return code::integer_divide_by_zero;
    case FPE_INTOVF: return code::integer_overflow;
    case FPE_FLTDIV: return code::float_divide_by_zero;
    case FPE_FLTOVF: return code::float_overflow;
    case FPE_FLTUND: return code::float_underflow;
    case FPE_FLTRES: return code::float_inexact;
    default: return code::float_invalid;
  }
}

}  // namespace

FaultKind classify(const quorl_os::signals::FaultRecord& r, quorl_os::thread::StackLimits limits) {
  switch (r.signal) {
    case SIGSEGV:
    case SIGBUS:
      if (is_overflow(r, limits)) return {code::stack_overflow};
      return {code::access_violation, access_of(r), r.address};
    case SIGILL: return {code::illegal_instruction};
    case SIGFPE: return {float_code(r.code)};
    default: return {code::fast_fail};
  }
}

void append_description(DescriptionText& out, const FaultKind& k) {
  switch (k.code) {
    case code::access_violation: {
      std::string_view kind = k.access == Access::read      ? "read of"
                              : k.access == Access::write   ? "write to"
                              : k.access == Access::execute ? "execute at"
                                                            : "access to";
      out.appendf("access violation ({} 0x{:X})", kind, k.data_address);
      return;
    }
    case code::illegal_instruction: out.append("illegal instruction"); return;
    case code::integer_divide_by_zero: out.append("integer divide by zero"); return;
    case code::stack_overflow: out.append("stack overflow"); return;
    case code::fast_fail: out.append("fast-fail (abort / stack buffer overrun)"); return;
    default: out.appendf("exception 0x{:08X}", k.code); return;
  }
}

void append_exception_lines(DetailsText& out, std::uint32_t code, std::uintptr_t address, std::uintptr_t base) {
  out.appendf("exception code:  0x{:08X}\nexception addr:  0x{:X} (quorl.exe+0x{:X})\n", code, address, address - base);
}

std::span<const std::uintptr_t> stack_window(std::uintptr_t sp, quorl_os::thread::StackLimits limits,
                                             std::uint64_t hits) {
  if (limits.high == 0 || sp < limits.low || sp >= limits.high) return {};
  std::uint64_t want = std::max<std::uint64_t>(min_scan_words, 16 * hits);
  std::uint64_t room = (limits.high - sp) / sizeof(std::uintptr_t);
  return {reinterpret_cast<const std::uintptr_t*>(sp), static_cast<std::size_t>(std::min(want, room))};
}

void append_stack_words(DetailsText& out, std::span<const std::uintptr_t> words, std::uintptr_t base,
                        std::uint64_t hits) {
  std::uint64_t lines = 0;
  for (std::size_t i = 0; i < words.size() && lines < hits; ++i) {
    std::uintptr_t w = words[i];
    if (w <= base || w >= base + stack_word_span) continue;
    out.appendf("stack[{:3}]:      quorl.exe+0x{:X}\n", i, w - base);
    ++lines;
  }
}

void append_raw_frames(DetailsText& out, std::span<const std::uintptr_t> frames, std::uintptr_t base) {
  out.append("raw frames (return addresses; symbolise against the executable):\n");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::uintptr_t a = frames[i];
    if (a >= base && a < base + frame_span) {
      out.appendf("frame[{:2}]:       quorl+0x{:X}\n", i, a - base);
    } else {
      out.appendf("frame[{:2}]:       0x{:X}\n", i, a);
    }
  }
}

void append_raw_stage(RawStageText& out, const quorl_os::time::LocalTime& t, std::string_view description,
                      std::string_view details) {
  out.append(report_title);
  append_header(out, "time:", time_text(t).view());
  append_header(out, "exit path:", "exception");
  append_header(out, "reason:", description);
  append_header(out, "during shutdown:", "no");
  append_header(out, "engine:", "vesk (quorl)");
  append_header(out, "os:", os_text);
  append_header(out, "report stage:",
                "raw (written without allocating; the symbolised report replaces this file when it completes)");
  out.append("\n---- fault ----\nexception: ");
  out.append(description);
  out.append("\n");
  out.append(details);
  out.append("---- end of raw stage ----\n");
}

}  // namespace quorl::crash
