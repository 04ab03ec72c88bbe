#include "quorl_engine/src/host/hwwatch.hpp"

namespace quorl_engine::host::hwwatch {

void install() {}
bool on() { return false; }
void on_issue(const char*, std::size_t) {}
void report_hits(std::string_view) {}
std::uint64_t audit_issues(std::span<const std::string>) { return 0; }
Counts counts() { return {}; }
std::uintptr_t watched(unsigned) { return 0; }

}  // namespace quorl_engine::host::hwwatch
