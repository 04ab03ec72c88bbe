#pragma once
// Records whose every byte is set: bytes that differ from their neighbours
// and are never zero, so a cleared field or a stray write shows.
#include <cstddef>

namespace quorl::test {

template <class T>
void fill_mixed(T& record) {
  auto* b = reinterpret_cast<unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(0x11 + (i * 37) % 0xE0);
}

}  // namespace quorl::test
