#pragma once
// Game statics: every global the game's units own, and engine globals the
// game reads that change during a match. They live in two dedicated linker
// sections so that snapshots can find, copy and restore them page by page:
//
//   QUORL_GDATA u32 gm_SceneCount = 3;   // initialised data
//   QUORL_GBSS  Fighter ft_Slots[6];     // zero-initialised
//
// Only plain data belongs here (no owning C++ types, no locks, no caches).
// Every executable links with gstatic.ld, which gives each section pages of
// its own.
#include <cstddef>
#include <cstdint>
#include <span>

#define QUORL_GDATA __attribute__((section("quorl_gdata"), used))
// The "#" comments out the flags the compiler appends, so the section stays
// NOBITS (zero pages cost no file space).
#define QUORL_GBSS __attribute__((section("quorl_gbss,\"aw\",@nobits#"), used))

namespace quorl::gstatic {

struct Section {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;  // one past the last byte (a page boundary)
  std::size_t size() const { return end - start; }
};

// The two sections of the executable, page-aligned at their start and
// rounded up to whole pages. An empty section has start == end.
Section data_section();
Section bss_section();

}  // namespace quorl::gstatic
