#include "quorl_engine/src/host/probes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "quorl_engine/src/imports.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_item_image.hpp"
#include "quorl_types/gen/records_runtime.hpp"

namespace {

namespace host = quorl_engine::host;
using quorl_types::gen::Fighter;
using quorl_types::gen::Item;
using quorl_types::gen::TKV_JObj;
namespace imports = quorl_engine::imports;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// root { a { a1 }, b } as a tree of plain joint records.
struct Tree {
  TKV_JObj root{}, a{}, a1{}, b{};
  Tree() {
    root.child = &a;
    a.parent = &root;
    a.next = &b;
    a.child = &a1;
    a1.parent = &a;
    b.parent = &root;
    float v = 1.0f;
    for (TKV_JObj* j : {&root, &a, &a1, &b}) {
      j->flags = static_cast<std::uint32_t>(v * 16);
      j->rotate = {v, -v, 0.5f * v, 1.0f};
      j->scale = {1, 2, 3};
      j->translate = {10 * v, 20 * v, -30 * v};
      for (int k = 0; k < 12; ++k) j->mtx[k] = v + k;
      v += 1.0f;
    }
  }
};

TEST(Probes, JointsInPreorder) {
  Tree t;
  EXPECT_EQ(host::joints_in_preorder(&t.root, 100), (std::vector<TKV_JObj*>{&t.root, &t.a, &t.a1, &t.b}));
  EXPECT_EQ(host::joints_in_preorder(&t.root, 2), (std::vector<TKV_JObj*>{&t.root, &t.a}));
  EXPECT_TRUE(host::joints_in_preorder(nullptr, 10).empty());
}

TEST(Probes, JointText) {
  Tree t;
  std::string want;
  int n = 0;
  for (TKV_JObj* j : {&t.root, &t.a, &t.a1, &t.b}) {
    want += fmt::format("j{} rot {:08x} {:08x} {:08x} {:08x} trans {:08x} {:08x} {:08x}\n", n++, bits(j->rotate.x),
                        bits(j->rotate.y), bits(j->rotate.z), bits(j->rotate.w), bits(j->translate.x),
                        bits(j->translate.y), bits(j->translate.z));
  }
  EXPECT_EQ(host::joint_text_of(&t.root), want);
  // The first line spelled out: rotation (1, -1, 0.5, 1), translation (10, 20, -30).
  EXPECT_EQ(want.substr(0, want.find('\n')),
            "j0 rot 3f800000 bf800000 3f000000 3f800000 trans 41200000 41a00000 c1f00000");
  EXPECT_EQ(host::joint_text_of(nullptr), "");
}

TEST(Probes, JointRecords) {
  Tree t;
  std::vector<host::JointRecord> r = host::joint_records_of(&t.root);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[2].flags, 48u);  // a1, the third joint
  EXPECT_EQ(r[2].rotation, (std::array<float, 4>{3, -3, 1.5f, 1}));
  EXPECT_EQ(r[2].scale_translation, (std::array<float, 6>{1, 2, 3, 30, 60, -90}));
  EXPECT_EQ(r[2].world[11], 14.0f);
  EXPECT_EQ(r[2].reserved, (std::array<std::uint32_t, 3>{}));
  // A chain of 600 joints gives exactly 513 records.
  std::vector<TKV_JObj> chain(600);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].child = &chain[i + 1];
  EXPECT_EQ(host::joint_records_of(&chain[0]).size(), 513u);
}

TEST(Probes, ByPlayerSlot) {
  Tree t;
  static GObj fighter{};
  static int data = 1;
  fighter.tkv_obj = &t.root;
  fighter.user_data = &data;
  imports::player_entity.fn = [](std::int32_t slot) -> GObj* { return slot == 1 ? &fighter : nullptr; };
  EXPECT_EQ(host::joint_records(1).size(), 4u);
  EXPECT_EQ(host::joint_text(1), host::joint_text_of(&t.root));
  EXPECT_EQ(host::joint_text(0), "");
  EXPECT_EQ(host::joint_text(7), "");
  fighter.user_data = nullptr;  // no user data: no fighter
  EXPECT_TRUE(host::joint_records(1).empty());
  imports::player_entity.fn = nullptr;
}

TEST(Probes, FighterRecordAndHurtboxes) {
  Tree t;
  static std::unique_ptr<Fighter> f;
  f = std::make_unique<Fighter>();
  static GObj fighter{};
  fighter.tkv_obj = &t.root;
  fighter.user_data = f.get();
  imports::player_entity.fn = [](std::int32_t slot) -> GObj* { return slot == 0 ? &fighter : nullptr; };
  TKV_JObj stray{};
  stray.flags = 0x55;
  f->hurt_capsules_len = 2;
  auto& h0 = f->hurt_capsules[0].capsule;
  h0.bone = &t.a1;
  h0.state = 1;
  h0.bf_24 = 0x80;
  h0.a_pos = {1.0f, -2.5f, 0.125f};
  h0.b_pos = {3.0f, 4.0f, 5.0f};
  auto& h1 = f->hurt_capsules[1].capsule;
  h1.bone = &stray;
  h1.state = -2;
  h1.bf_24 = 0x7F;
  EXPECT_EQ(host::hurtbox_text(0),
            "hurt0 bone j2 flags 00000030 state 1 skip 1 a (1.0000,-2.5000,0.1250) b (3.0000,4.0000,5.0000)\n"
            "hurt1 bone j-1 flags 00000055 state -2 skip 0 a (0.0000,0.0000,0.0000) b (0.0000,0.0000,0.0000)\n");
  f->hurt_capsules_len = 17;  // the table has 15 entries
  const std::string all = host::hurtbox_text(0);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 15);
  EXPECT_EQ(host::hurtbox_text(1), "");

  auto copy = host::fighter_record_bytes(0);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->size(), sizeof(Fighter));
  EXPECT_EQ(std::memcmp(copy->data(), f.get(), sizeof(Fighter)), 0);
  EXPECT_EQ(host::fighter_record_bytes(3), std::nullopt);
  imports::player_entity.fn = nullptr;
  f.reset();
}

class ItemList : public testing::Test {
 protected:
  void SetUp() override {
    saved_lib_ = TKV_GObjLib;
    saved_max_ = TKV_GObjLibInitData.p_link_max;
    TKV_GObjLibInitData.p_link_max = 12;
    heads_.fill(nullptr);
    TKV_GObjLib.plink_head = heads_.data();
    for (int i = 0; i < 3; ++i) {
      items_[i] = std::make_unique<Item>();
      items_[i]->kind = 40 + i;
      items_[i]->msid = 7 - i;
      items_[i]->pos = {1.5f * i, 2.0f, -3.0f};
      items_[i]->x40_vel = {0.25f, -0.5f * i, 0};
    }
    // item 0, an object without user data, item 1, item 2
    objs_[0].user_data = items_[0].get();
    objs_[2].user_data = items_[1].get();
    objs_[3].user_data = items_[2].get();
    for (int i = 0; i < 3; ++i) objs_[i].next = &objs_[i + 1];
    heads_[host::item_plink] = &objs_[0];
    heads_[5] = &other_;
    other_.user_data = items_[0].get();
  }
  void TearDown() override {
    TKV_GObjLib = saved_lib_;
    TKV_GObjLibInitData.p_link_max = saved_max_;
    imports::camera_bounds_words.fn = nullptr;
  }
  TKV_GObjLibState saved_lib_{};
  std::uint8_t saved_max_ = 0;
  std::array<GObj*, 13> heads_{};
  std::array<GObj, 4> objs_{};
  GObj other_{};
  std::array<std::unique_ptr<Item>, 3> items_;
};

TEST_F(ItemList, SummariesAndCopiesSkipObjectsWithoutUserData) {
  std::vector<host::ItemSummary> s = host::item_summaries();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].kind, 41);
  EXPECT_EQ(s[1].state, 6);
  EXPECT_EQ(s[1].position, (std::array<float, 3>{1.5f, 2, -3}));
  EXPECT_EQ(s[2].velocity, (std::array<float, 3>{0.25f, -1, 0}));
  auto copies = host::item_record_bytes();
  ASSERT_EQ(copies.size(), 3u);
  ASSERT_EQ(copies[2].size(), sizeof(Item));
  EXPECT_EQ(std::memcmp(copies[2].data(), items_[2].get(), sizeof(Item)), 0);
}

TEST_F(ItemList, DumpText) {
  static const std::uint32_t bounds[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  imports::camera_bounds_words.fn = [] { return &bounds[0]; };
  auto line = [](int n, const Item& it) {
    return fmt::format("item{} kind {} msid {} pos {:08x} {:08x} {:08x} vel {:08x} {:08x} {:08x}\n", n, it.kind,
                       it.msid, bits(it.pos.x), bits(it.pos.y), bits(it.pos.z), bits(it.x40_vel.x), bits(it.x40_vel.y),
                       bits(it.x40_vel.z));
  };
  const std::string want =
      "cam top 00000033 bottom 00000044 left 00000011 right 00000022 xoff 00000055 yoff 00000066\n" +
      line(0, *items_[0]) + fmt::format("gobj {} no user data\n", fmt::ptr(&objs_[1])) + line(1, *items_[1]) +
      line(2, *items_[2]);
  EXPECT_EQ(host::item_dump_text(), want);
  EXPECT_EQ(line(0, *items_[0]),
            "item0 kind 40 msid 7 pos 00000000 40000000 c0400000 vel 3e800000 80000000 00000000\n");
  // No camera, no items: zeros and the camera line alone.
  imports::camera_bounds_words.fn = [] { return static_cast<const std::uint32_t*>(nullptr); };
  heads_[host::item_plink] = nullptr;
  EXPECT_EQ(host::item_dump_text(),
            "cam top 00000000 bottom 00000000 left 00000000 right 00000000 xoff 00000000 yoff 00000000\n");
  EXPECT_TRUE(host::item_summaries().empty());
}

}  // namespace
