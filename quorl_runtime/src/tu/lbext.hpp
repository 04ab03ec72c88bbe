#pragma once
// Console reports and stops of the runtime library: printf-style reports to
// the console (standard error here), the console's assertion stop and the
// assertion texts of the library units.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "quorl_runtime/src/call_slots.hpp"
#include "quorl_runtime/src/cformat.hpp"

using OSReportArg = quorl_runtime::cformat::Arg;

// The installed report: (format, length, tagged arguments, count).
extern constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t, const OSReportArg*, std::uint32_t)>
    OSReport_slot;
// Takes finished report texts instead of standard error when installed.
extern constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t)> os_report_output;
// Takes OSReportText's texts instead of standard output when installed.
extern constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t)> OSReportText_override;
// Sees (file, line, message) before OSPanic stops.
extern constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t, const char*)> OSPanic_hook;

void OSReport_lbext(const char* format, std::uint32_t length, const OSReportArg* args, std::uint32_t count);

namespace quorl_runtime::report_detail {
template <class T>
OSReportArg tag(T v) {
  using cformat::Arg;
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return Arg{cformat::kind_text, reinterpret_cast<std::uintptr_t>(v)};
  } else if constexpr (std::is_floating_point_v<T>) {
    double d = v;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return Arg{cformat::kind_f64, bits};
  } else if constexpr (std::is_pointer_v<T>) {
    return Arg{cformat::kind_u32, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(v))};
  } else if constexpr (std::is_signed_v<T>) {
    return Arg{cformat::kind_s32, static_cast<std::uint32_t>(static_cast<std::int32_t>(v))};
  } else {
    return Arg{cformat::kind_u32, static_cast<std::uint32_t>(v)};
  }
}
}  // namespace quorl_runtime::report_detail

// OSReport("heap: %d allocs\n", n): tags the arguments by their types.
template <class... A>
void OSReport(const char* format, A... args) {
  const OSReportArg tagged[sizeof...(A) + 1] = {quorl_runtime::report_detail::tag(args)...};
  OSReport_lbext(format, static_cast<std::uint32_t>(std::strlen(format)), tagged,
                 static_cast<std::uint32_t>(sizeof...(A)));
}

// The engine's report path: classifies the argument words by the format,
// formats and writes.
std::string os_report_format(const char* format, std::uint32_t length, const OSReportArg* args, std::uint32_t count);
void os_report_tagged(const char* format, std::uint32_t length, const OSReportArg* args, std::uint32_t count);
std::vector<OSReportArg> os_report_args(const char* format, const std::uint64_t* words, std::uint32_t count);
void os_report_native(const char* format, const std::uint64_t* words, std::uint32_t count);
void os_report_write(const char* text, std::uint32_t length);
void OSReportText(const char* text, std::uint32_t length);

[[noreturn]] void OSPanic(const char* file, std::uint32_t line, const char* message);

// The library units' assertion stops:
// "<unit>.c:<line> TKV_ASSERT(<condition>)", "TKV_ASSERT(<line>, <condition>)"
// and "<unit>.c:0x<line> <condition>".
[[noreturn]] void TKV_AssertStop(const char* unit, std::uint32_t line, const char* condition);
[[noreturn]] void TKV_AssertLineStop(std::uint32_t line, const char* condition);
[[noreturn]] void TKV_AssertHexStop(const char* unit, std::uint32_t line, const char* condition);
