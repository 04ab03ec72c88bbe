// Game functions of the menus and result screens offered to the oracle
// first: the menu entry count, the result kind and the stock icon lookup.
#include "quorl_modes/src/tu/gm_offered.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using namespace quorl_modes_test;

std::int32_t skip(std::int32_t) { return -1; }
std::int32_t keep(std::int32_t) { return 0; }
std::int32_t yes(std::int32_t) { return 1; }
std::int32_t no(std::int32_t) { return 0; }

TEST_F(Forwarders, MenuEntriesThatCount) {
  gm_offered::MenuEntry entries[5] = {{3, nullptr, nullptr, {}},
                                      {-1, nullptr, no, {}},
                                      {-1, nullptr, yes, {}},
                                      {-1, skip, yes, {}},
                                      {-1, keep, yes, {}}};
  gm_offered::MenuEntryList list{0, 5, entries};
  EXPECT_EQ(gm_offered::fn_80174A60(&list, 0), 3);
  list.count = 0;
  EXPECT_EQ(gm_offered::fn_80174A60(&list, 0), 0);
  gm_offered::MenuEntryList counted{2, 7, nullptr};
  EXPECT_EQ(gm_offered::fn_80174A60(&counted, 0), 7);
}

TEST_F(Forwarders, ResultKinds) {
  struct Case {
    std::uint8_t a, kind, b, c;
    std::int32_t want;
  };
  for (Case c : {Case{3, 0, 0, 0, 3}, Case{4, 0, 0, 0, 0}, Case{0, 0, 0, 1, 4}, Case{0, 2, 1, 0, 3},
                 Case{0, 2, 1, 1, 8}, Case{0, 3, 1, 0, 2}, Case{0, 4, 1, 1, 4}, Case{0, 9, 1, 0, 0}}) {
    EXPECT_EQ(gm_offered::gm_80160854(c.a, c.kind, c.b, c.c), c.want)
        << int(c.a) << " " << int(c.kind) << " " << int(c.b) << " " << int(c.c);
  }
  quorl_link_abi::oracle::install({});
  gm_offered::gm_80160854(0, 2, 1, 0);
  EXPECT_EQ(quorl_link_abi::oracle::remove()->call_count, 1u);
}

TEST_F(Forwarders, StockIconsLookedUpOncePerArchive) {
  static TKV_Archive* preloaded = nullptr;
  static int lookups = 0;
  static void* record[2] = {nullptr, reinterpret_cast<void*>(0x1234)};
  gm_offered::lbDvd_GetPreloadedArchive_override.fn = [](const char*) { return preloaded; };
  gm_offered::TKV_ArchiveGetPublicAddress_override.fn = [](TKV_Archive*, const char*) -> void* {
    ++lookups;
    return record;
  };
  alignas(8) static std::uint8_t archive_bytes[64];
  TKV_Archive* archive = reinterpret_cast<TKV_Archive*>(archive_bytes);
  preloaded = archive;
  EXPECT_EQ(gm_offered::gm_QelStockMatAnim(), record[1]);
  EXPECT_EQ(gm_offered::gm_QelStockMatAnim(), record[1]);
  EXPECT_EQ(lookups, 1);
  preloaded = nullptr;
  EXPECT_EQ(gm_offered::gm_QelStockMatAnim(), nullptr);
  preloaded = archive;
  EXPECT_EQ(gm_offered::gm_QelStockMatAnim(), record[1]);
  EXPECT_EQ(lookups, 2);
  gm_offered::lbDvd_GetPreloadedArchive_override.fn = nullptr;
  gm_offered::TKV_ArchiveGetPublicAddress_override.fn = nullptr;
}

}  // namespace
