#pragma once
// Standard error as text, for tests of code that reports there directly.
#include <functional>
#include <string>

namespace quorl::test {

// Runs `body` with descriptor 2 going to a temporary file and answers what
// was written to it. Descriptor 2 is put back even when `body` throws.
std::string capture_stderr(const std::function<void()>& body);

}  // namespace quorl::test
