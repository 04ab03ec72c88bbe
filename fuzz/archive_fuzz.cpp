// The archive reader on arbitrary bytes: parse, and the in-place relocation
// and lookups on a private copy.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorl_engine/src/disc/archive.hpp"

namespace archive = quorl_engine::disc::archive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto parsed = archive::parse(bytes);
  std::vector<std::uint8_t> image(data, data + size);
  bool relocated = bool(archive::relocate_in_place(image, 0x80000000));
  if (parsed.has_value() != relocated) __builtin_trap();  // both validate alike
  if (!parsed) return 0;
  for (const auto& s : parsed.value().externs) {
    (void)archive::extern_name(image, 0);
    archive::locate_extern(image, s.name, 0);
  }
  for (const auto& s : parsed.value().publics) (void)archive::public_offset(image, s.name);
  return 0;
}
