#include "quorl_runtime/src/tu/lbext.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <string_view>

#include "quorl_core/src/panic.hpp"

namespace cformat = quorl_runtime::cformat;

constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t, const OSReportArg*, std::uint32_t)> OSReport_slot{
    "OSReport"};
constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t)> os_report_output{"os_report_output"};
constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t)> OSReportText_override{"OSReportText"};
constinit quorl_runtime::CallSlot<void(const char*, std::uint32_t, const char*)> OSPanic_hook{"OSPanic"};

namespace {

// One write call per text, so reports from several threads do not interleave;
// write errors are ignored.
void write_all(int fd, const char* text, std::uint32_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, text + done, length - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void OSReport_lbext(const char* format, std::uint32_t length, const OSReportArg* args, std::uint32_t count) {
  OSReport_slot(format, length, args, count);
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
      case 'e': case 'f': case 'g': case 'E': case 'F': case 'G':
        out.push_back({cformat::kind_f64, word});
        break;
      case 's':
        out.push_back({cformat::kind_text, word});
        break;
      case 'd': case 'i':
        out.push_back({cformat::kind_s32, word & 0xFFFFFFFFu});
        break;
      default:
        out.push_back({cformat::kind_u32, word & 0xFFFFFFFFu});
        break;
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
  if (os_report_output.installed()) {
    os_report_output(text, length);
    return;
  }
  write_all(STDERR_FILENO, text, length);
}

void OSReportText(const char* text, std::uint32_t length) {
  if (OSReportText_override.installed()) {
    OSReportText_override(text, length);
    return;
  }
  write_all(STDOUT_FILENO, text, length);
}

void OSPanic(const char* file, std::uint32_t line, const char* message) {
  if (OSPanic_hook.installed()) OSPanic_hook(file, line, message);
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
