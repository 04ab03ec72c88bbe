#pragma once
// Console reports and stops of the runtime library: printf-style reports to
// the console (standard error here), the console's assertion stop, the
// assertion texts of the library units, the fixed stops of paths that have
// no implementation, the hash-table lookup and the process and pose-capture
// timings.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "quorl_runtime/src/cformat.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_types/gen/records_runtime.hpp"

using OSReportArg = quorl_runtime::cformat::Arg;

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

// Entries of library units that are not carried over:
// "not yet implemented: <name> (<file>)".
[[noreturn]] void TKV_NotImplemented(const char* name, const char* file);
// Calls into joint and animation units that are not carried over:
// "TODO cross-TU: <name>".
[[noreturn]] void TKV_CrossTUStop(const char* name);
// The assertion stops of the particle, texture-expression and particle
// display units.
[[noreturn]] void TKV_ParticleAssertStop(std::uint32_t line);
[[noreturn]] void TKV_TExpAssertStop(std::uint32_t line, const char* message);
[[noreturn]] void TKV_PsDispAssertStop(std::uint32_t line);

// Hash tables of the library: a class record (the generated class record)
// with the bucket and key operations, and chains of entries per bucket.
struct TKV_Hash;

struct TKV_HashEntry {
  TKV_HashEntry* next;
  void* key;
  void* value;
};

struct TKV_HashClassInfo {
  quorl_types::gen::_TKV_ClassInfo base;
  std::uint32_t (*getidx)(TKV_Hash* hash, void* key);
  // Non-zero when the two keys differ.
  int (*keycheck)(TKV_Hash* hash, void* entry_key, void* key);
};

struct TKV_Hash {
  quorl_types::gen::_TKV_Class parent;  // its class_info is a TKV_HashClassInfo
  TKV_HashEntry** table;
  std::uint32_t table_size;
};

// The value stored under `key`, or null; `found` (optional) is set to 1 when
// the key is present, else 0.
void* TKV_HashLookup(TKV_Hash* hash, void* key, std::int32_t* found);

// While process timing is on (switches::proc_cpu_timing), the process pass
// calls GObj_SlowProcLog after each callback with the monotonic instant
// (quorl_os::time::now_ns) it took before the call.
void GObj_SlowProcLog(std::uint64_t start_ns, std::uint8_t priority, GObj* gobj, TKV_GObjEvent callback);

namespace quorl_runtime::proctime {

inline constexpr std::uint8_t slow_proc_event_kind = 9;
inline constexpr std::uint64_t slow_proc_threshold_us = 300;

// GObj_SlowProcLog with the current instant given: records a frame-profiler
// event (when a profiler runs) for a callback of 300 microseconds or more.
void slow_proc_log_at(std::uint64_t start_ns, std::uint64_t now_ns, std::uint8_t priority, const GObj* gobj,
                      TKV_GObjEvent callback);

}  // namespace quorl_runtime::proctime

namespace quorl_runtime::posecap {

__extension__ using u128 = unsigned __int128;

inline constexpr std::uint64_t report_frames = 600;

// A start instant while timing is on (switches::show_fps), else none.
std::optional<std::uint64_t> start();
// Adds the time since `start` (none adds nothing; a start in the future adds
// 0) to the process's pose-capture time total.
void accumulate(std::optional<std::uint64_t> start);
void accumulate_at(std::optional<std::uint64_t> start, std::uint64_t now_ns);

// Nanoseconds spent in pose capture since the last report. Game thread only.
u128 total();
void set_total(u128 ns);

// "jx: perf: pose capture ..." for a total and the joints and slots captured
// over the last 600 frames.
std::string report_text(u128 total_ns, std::uint64_t joints, std::uint64_t slots);
// Writes report_text of the current total to standard error and sets the
// total back to 0 (the frame step resets its own counts).
void report(std::uint64_t joints, std::uint64_t slots);

}  // namespace quorl_runtime::posecap
