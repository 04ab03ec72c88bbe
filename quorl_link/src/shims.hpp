#pragma once
// Hand-written link shims: the links whose C-side call and native function
// differ in form, so no generated entry fits. Each has the signature of the
// slot it fills and keeps no state.
#include <cstdint>
#include <vector>

#include "quorl_fighter/src/tables_motion.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"

namespace quorl_link::shims {

// Byte-swaps the 32-bit value before the fighter routine sees it.
template <auto Routine>
auto byte_swapped(std::uint32_t value) {
  return Routine(__builtin_bswap32(value));
}

// A console address: the low 32 bits, or a stop when the value cannot name
// console memory.
std::uint32_t tc_addr32(std::uint64_t value);
std::uint64_t tc_ptr(std::uint32_t value);

std::int32_t EF_BANK_MAX();

// Fixed answers of extension points until their owners re-point them.
void do_nothing() noexcept;
std::int32_t no_such_kind() noexcept;
std::int32_t answer_zero() noexcept;

// Getters of the action-state tables.
quorl_fighter::MotionState* ftData_MotionStateList() noexcept;
quorl_fighter::MotionState* ftData_803C52A0() noexcept;

// The route stage's constant speed.
float grMulbrekRoute_802087B0() noexcept;

// The C form of the preload-aware symbol load: the words arrive as a first
// word and `count` further ones. The list ends with a null word (added
// unless the last word is already null).
std::vector<std::uintptr_t> archive_word_list(std::uintptr_t first, const std::uintptr_t* further, std::uint32_t count);
bool lbArchive_80017040(const char* file, TKV_Archive** out, std::uintptr_t first, const std::uintptr_t* further,
                        std::uint32_t count);

}  // namespace quorl_link::shims
