#pragma once
// A small synthetic disc for the file answers' tests: archives with publics
// and an extern, a language variant pair, and a plain file.
#include <cstddef>
#include <cstdint>

#include "tests/fixtures/archive_builder.hpp"
#include "tests/fixtures/disc_builder.hpp"

namespace quorl_engine_test {

namespace fx = quorl::fixtures;

inline fx::Bytes pattern(std::size_t n) {
  fx::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i + 1);
  return b;
}

// An archive with publics (the second a pointer to the first, the third
// the first again under the common fighter data's name) and an
// extern whose chain runs through two slots; `tag` tells variants apart.
inline fx::Bytes sample_archive(std::uint32_t tag) {
  fx::ArchiveBuilder a;
  std::uint32_t first = a.add_words({tag, 2, 3});
  std::uint32_t ptr = a.add_words({0});
  a.set_pointer(ptr, first);
  std::uint32_t s0 = a.add_words({0});
  std::uint32_t s1 = a.add_words({0});
  a.add_public("first", first);
  a.add_public("ptr", ptr);
  a.add_public("ftLoadCommonData", first);
  a.add_extern("outside", {s0, s1});
  return a.build();
}

inline fx::DiscBuilder sample_disc() {
  fx::DiscBuilder b;
  b.language_file("IfAll", sample_archive(0xDA7), sample_archive(0x05D))
      .file("data/PlCo.dat", sample_archive(0xC0))
      .file("Short.dat", pattern(100));
  return b;
}

inline std::uint32_t be32(const void* p) {
  auto* b = static_cast<const std::uint8_t*>(p);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

inline std::uintptr_t w(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace quorl_engine_test
