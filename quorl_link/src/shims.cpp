#include "quorl_link/src/shims.hpp"

#include <fmt/format.h>

#include <span>
#include <string_view>

#include "quorl_core/src/panic.hpp"
#include "quorl_link/gen/motion_tables.hpp"
#include "quorl_link_abi/src/link_cast.hpp"
#include "quorl_link_abi/src/type_name.hpp"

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

namespace {

struct RangeAnswer {
  std::int32_t motion, first, last;
};

template <std::size_t N>
void demo_range(std::uint32_t site, std::span<const RangeAnswer, N> answers, std::int32_t motion,
                std::int32_t* first, std::int32_t* last) noexcept {
  constexpr std::string_view from = quorl_link_abi::link_type_name<std::int32_t*>;
  constexpr std::string_view to = quorl_link_abi::link_type_name<std::int32_t&>;
  if (first == nullptr) quorl_link_abi::link_cast_warning(site, from, to);
  if (last == nullptr) quorl_link_abi::link_cast_warning(site + 1, from, to);
  for (const RangeAnswer& a : answers) {
    if (a.motion != motion) continue;
    if (first != nullptr) *first = a.first;
    if (last != nullptr) *last = a.last;
  }
}

constexpr RangeAnswer tovrel_ranges[] = {{9, 14, 14}, {10, 15, 15}};
constexpr RangeAnswer gemmow_ranges[] = {{14, 17, 17}, {11, 14, 16}, {12, 14, 16}, {13, 14, 16}};
constexpr RangeAnswer zoldrusk_ranges[] = {{15, 14, 14}};

}  // namespace

void ftQd_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57202, std::span(tovrel_ranges), motion, first, last);
}
void ftQh_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57302, std::span(gemmow_ranges), motion, first, last);
}
void ftQz_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57402, std::span(tovrel_ranges), motion, first, last);
}
void ftVg_Init_UnkDemoCallbacks0(std::int32_t motion, std::int32_t* first, std::int32_t* last) noexcept {
  demo_range(57502, std::span(zoldrusk_ranges), motion, first, last);
}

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
