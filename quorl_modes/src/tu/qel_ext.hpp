#pragma once
// What the mod hosts ask of the game about fighters added by machine-code
// mods, and the check of the envoy store's header.
#include <cstdint>

namespace qel_ext {

// The name of the mod fighter of a character kind, or null.
const char* fighter_name_for_ckind(std::uint32_t kind);
// Whether a character kind is a fighter: the built-in ones, or an added one.
bool is_fighter_ckind(std::int32_t kind);

}  // namespace qel_ext

namespace envoy {

inline constexpr std::uint32_t store_magic = 0x454E5652;  // "RVNE"

// Magic, a version of 5 to 9, and the digest of words 0..46 in word 47.
bool store_header_ok(const std::uint32_t* words, std::uint64_t count);

}  // namespace envoy
