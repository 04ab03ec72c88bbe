#include "quorl_link/src/shims.hpp"

#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/gen/motion_tables.hpp"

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

quorl_fighter::MotionState* ftData_MotionStateList() noexcept { return quorl_fighter::ftData_MotionStateList; }
quorl_fighter::MotionState* ftData_803C52A0() noexcept { return quorl_fighter::ftData_803C52A0; }

float grMulbrekRoute_802087B0() noexcept { return 10.0f; }

std::vector<std::uintptr_t> archive_word_list(std::uintptr_t first, const std::uintptr_t* further,
                                              std::uint32_t count) {
  std::vector<std::uintptr_t> words{first};
  words.insert(words.end(), further, further + count);
  if (words.back() != 0) words.push_back(0);
  return words;
}

bool lbArchive_80017040(const char* file, TKV_Archive** out, std::uintptr_t first, const std::uintptr_t* further,
                        std::uint32_t count) {
  std::vector<std::uintptr_t> words = archive_word_list(first, further, count);
  return ::lbArchive_80017040(out, file, words.data(), static_cast<std::int32_t>(words.size()));
}

}  // namespace quorl_link::shims
