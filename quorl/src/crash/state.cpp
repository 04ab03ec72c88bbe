#include "quorl/src/crash/state.hpp"

namespace quorl::crash {
namespace {

State process_state;

}  // namespace

bool OnceText::set(std::string value) {
  // Never freed: readers may hold it until the process ends.
  auto* fresh = new std::string(std::move(value));
  const std::string* expected = nullptr;
  if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

State& state() { return process_state; }

__attribute__((noinline)) std::uint32_t read_u32_at(std::uintptr_t address) {
  // Through a volatile, so the compiler neither proves the read invalid nor
  // drops it.
  volatile std::uintptr_t where = address;
  return *reinterpret_cast<const volatile std::uint32_t*>(where);
}

}  // namespace quorl::crash
