#pragma once
// Test helpers: reports captured as text, and a panic's message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

namespace quorl_runtime_test {

inline std::string& captured_reports() {
  static std::string text;
  return text;
}

// Reports go through the runtime's own formatter into captured_reports().
struct CaptureReports {
  CaptureReports() {
    captured_reports().clear();
    OSReport_slot.fn = &os_report_tagged;
    os_report_output.fn = [](const char* text, std::uint32_t length) { captured_reports().append(text, length); };
  }
  ~CaptureReports() {
    OSReport_slot.fn = nullptr;
    os_report_output.fn = nullptr;
  }
};

// The message of the panic `f` raises ("" when it returns).
inline std::string panic_text(const std::function<void()>& f) {
  quorl::PanicHook previous = quorl::take_panic_hook();
  quorl::set_panic_hook([](const quorl::PanicInfo&) {});
  std::string text;
  try {
    f();
  } catch (const quorl::Panic& p) {
    text = p.message();
  }
  quorl::set_panic_hook(std::move(previous));
  return text;
}

}  // namespace quorl_runtime_test
