#pragma once
// Test helpers: reports captured as text, and a panic's message.
#include <gtest/gtest.h>

#include <string>

#include "quorl_runtime/src/tu/lbext.hpp"
#include "tests/support/panic_text.hpp"

namespace quorl_runtime_test {

namespace report = quorl_runtime::report;

inline std::string& captured_reports() {
  static std::string text;
  return text;
}

// Reports go through the runtime's own formatter into captured_reports().
struct CaptureReports {
  CaptureReports() {
    captured_reports().clear();
    report::OSReport.fn = &os_report_tagged;
    report::os_report_output.fn = [](const char* text, std::uint32_t length) {
      captured_reports().append(text, length);
    };
  }
  ~CaptureReports() {
    report::OSReport.fn = nullptr;
    report::os_report_output.fn = nullptr;
  }
};

using quorl::test::panic_text;

}  // namespace quorl_runtime_test
