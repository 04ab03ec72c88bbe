#pragma once
// FNV-1a's offset bases and primes, for every hash of the program that is
// built on them (frame digests, state hashes, decoded-type names, the
// oracle's digest), and the byte-wise FNV-1a loop they share.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorl::fnv {

inline constexpr std::uint32_t offset32 = 0x811C9DC5;
inline constexpr std::uint32_t prime32 = 0x01000193;
inline constexpr std::uint64_t offset64 = 0xcbf29ce484222325;
inline constexpr std::uint64_t prime64 = 0x100000001b3;

// `h` with each byte folded in: (h XOR byte) × prime.
constexpr std::uint64_t fold64(std::uint64_t h, const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * prime64;
  return h;
}
constexpr std::uint64_t fold64(std::uint64_t h, std::string_view text) {
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * prime64;
  return h;
}

}  // namespace quorl::fnv
