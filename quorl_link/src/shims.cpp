#include "quorl_link/src/shims.hpp"

#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_link/gen/motion_tables.hpp"

namespace quorl_link::shims {

std::uint32_t tc_addr32(std::uint64_t value) {
  if (value > 0xFFFFFFFFu) quorl::panic(fmt::format("tc_addr32: {} is not a guest (low memory) address", value));
  return static_cast<std::uint32_t>(value);
}

std::uint64_t tc_ptr(std::uint32_t value) { return value; }

std::int32_t EF_BANK_MAX() { return 65; }

void do_nothing() noexcept {}
std::int32_t no_such_kind() noexcept { return -1; }
std::int32_t answer_zero() noexcept { return 0; }

MotionState* ftData_MotionStateList() noexcept { return quorl_link::ftData_MotionStateList; }
MotionState* ftData_803C52A0() noexcept { return quorl_link::ftData_803C52A0; }

}  // namespace quorl_link::shims
