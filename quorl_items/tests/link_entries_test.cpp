// The item steps that live only in their link entry, called on records whose
// every byte is set: each must change exactly the fields it names.
#include "quorl_items/src/link_entries.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "quorl_types/gen/records_item_image.hpp"
#include "tests/support/mixed_bytes.hpp"

namespace {

using quorl::test::fill_mixed;
using quorl_types::gen::Item;

TEST(ItemEntries, TheStateWordBecomesTwo) {
  auto it = std::make_unique<Item>();
  fill_mixed(*it);
  auto want = std::make_unique<Item>();
  std::memcpy(static_cast<void*>(want.get()), it.get(), sizeof(Item));
  want->xD0C = 2;
  GObj gobj{};
  gobj.user_data = it.get();
  it_802756D0_fp(&gobj);
  EXPECT_EQ(std::memcmp(want.get(), it.get(), sizeof(Item)), 0);
}

}  // namespace
