#include "quorl_link/src/link_entries.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "quorl_link/src/link_table.hpp"
#include "quorl_link_abi/src/entries.hpp"

namespace {

using Reorder = void (*)(GObj*, GObj*);

// One kind of list: its entry name, its links and its list number field.
struct ListKind {
  std::string_view name;
  GObj* GObj::*next;
  GObj* GObj::*prev;
  std::uint8_t GObj::*list;
};

constexpr std::array<ListKind, 2> kinds = {{
    {"GObj_GXReorder", &GObj::next_gx, &GObj::prev_gx, &GObj::gx_link},
    {"GObj_PReorder", &GObj::next, &GObj::prev, &GObj::p_link},
}};

constexpr std::uint8_t list = 2;

// Points the library's list tables at our own for the test's lifetime.
class Reorders : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TKV_GObjLib;
    TKV_GObjLib.plink_head = p_head_.data();
    TKV_GObjLib.plink_tail = p_tail_.data();
    TKV_GObjLib.gxlink_head = gx_head_.data();
    TKV_GObjLib.gxlink_tail = gx_tail_.data();
  }
  void TearDown() override { TKV_GObjLib = saved_; }

  static Reorder entry(const ListKind& k) {
    return reinterpret_cast<Reorder>(quorl_link::lookup(quorl_link::link_table_two_object(), k.name));
  }
  GObj*& head(const ListKind& k) { return k.list == &GObj::gx_link ? gx_head_[list] : p_head_[list]; }
  GObj*& tail(const ListKind& k) { return k.list == &GObj::gx_link ? gx_tail_[list] : p_tail_[list]; }

  // The list walked from its head, checked against the walk from its tail.
  std::vector<GObj*> walk(const ListKind& k) {
    std::vector<GObj*> forward, backward;
    for (GObj* g = head(k); g != nullptr; g = g->*k.next) forward.push_back(g);
    for (GObj* g = tail(k); g != nullptr; g = g->*k.prev) backward.insert(backward.begin(), g);
    EXPECT_EQ(forward, backward) << k.name;
    return forward;
  }

  std::array<GObj, 4> objs_{};
  std::array<GObj*, 4> p_head_{}, p_tail_{}, gx_head_{}, gx_tail_{};
  TKV_GObjLibState saved_{};
};

TEST_F(Reorders, EmptyListTakesTheObjectAsHeadAndTail) {
  for (const ListKind& k : kinds) {
    GObj g{};
    g.*k.list = list;
    g.*k.next = &objs_[3];  // stale links are overwritten
    g.*k.prev = &objs_[3];
    entry(k)(&g, nullptr);
    EXPECT_EQ(head(k), &g) << k.name;
    EXPECT_EQ(tail(k), &g) << k.name;
    EXPECT_EQ(g.*k.next, nullptr) << k.name;
    EXPECT_EQ(g.*k.prev, nullptr) << k.name;
  }
}

TEST_F(Reorders, InsertsRightAfterTheGivenObjectOrAtTheHead) {
  for (const ListKind& k : kinds) {
    ASSERT_NE(entry(k), nullptr) << k.name;
    GObj *a = &objs_[0], *b = &objs_[1], *c = &objs_[2], *d = &objs_[3];
    for (GObj* g : {a, b, c, d}) g->*k.list = list;
    entry(k)(a, nullptr);  // a
    entry(k)(b, a);        // a b: after the tail, b becomes the tail
    EXPECT_EQ(walk(k), (std::vector<GObj*>{a, b})) << k.name;
    entry(k)(c, a);  // in the middle
    EXPECT_EQ(walk(k), (std::vector<GObj*>{a, c, b})) << k.name;
    entry(k)(d, nullptr);  // before the old head
    EXPECT_EQ(walk(k), (std::vector<GObj*>{d, a, c, b})) << k.name;
    // The other kind's lists are untouched.
    const ListKind& other = &k == &kinds[0] ? kinds[1] : kinds[0];
    EXPECT_EQ(head(other), nullptr) << k.name;
    for (GObj& g : objs_) g = GObj{};
    head(k) = tail(k) = nullptr;
  }
}

TEST(LinkTableEntries, TheTwoObjectTableReachesTheGuardedBodies) {
  auto two = quorl_link::link_table_two_object();
  EXPECT_EQ(quorl_link::find_exact(two, "GObj_GXReorder"),
            reinterpret_cast<quorl_link::LinkFn>(quorl_link_abi::guarded<&::GObj_GXReorder>));
  EXPECT_EQ(quorl_link::find_exact(two, "GObj_PReorder"),
            reinterpret_cast<quorl_link::LinkFn>(quorl_link_abi::guarded<&::GObj_PReorder>));
}

}  // namespace
