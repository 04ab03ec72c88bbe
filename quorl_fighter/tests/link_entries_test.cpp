// The fighter steps that live only in their link entry, called on
// records whose every byte is set: each must change exactly the fields it
// names. (The link layer's tests check that every name of a step reaches it.)
#include "quorl_fighter/src/link_entries.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_item_image.hpp"
#include "tests/support/mixed_bytes.hpp"

namespace {

using quorl::test::fill_mixed;
using quorl_types::gen::Fighter;
using Entry = void (*)(GObj*);

struct World {
  Fighter f;
  quorl_types::gen::ftData data;
  quorl_types::gen::ftData_ExtAttr ext;
};

// The body; the inputs it reads; the fields it should leave.
struct Case {
  Entry body;
  void (*prepare)(World&);
  void (*expect)(Fighter&);
};

void nothing(World&) {}

const Case cases[] = {
    {&fly_boundary_test_drop, nothing,
     [](Fighter& f) {
       f.phys_cb = nullptr;
       f.x1988 = 0;
     }},
    {&ftVk_SpecialN_801120D4, nothing, [](Fighter& f) { f.take_dmg_cb = f.death2_cb = nullptr; }},
    {&clearCallbacks, nothing, [](Fighter& f) { f.take_dmg_2_cb = f.pre_hitlag_cb = f.post_hitlag_cb = nullptr; }},
    {&fn_800DA490, nothing, [](Fighter& f) { f.take_dmg_cb = nullptr; }},
    {&inline0_fp, nothing,
     [](Fighter& f) {
       f.death2_cb = f.pre_hitlag_cb = f.post_hitlag_cb = f.take_dmg_cb = nullptr;
       f.x1A5C = nullptr;
     }},
    {&setCmdVar2, nothing, [](Fighter& f) { f.cmd_vars[2] = 0; }},
    {&ftQf_Special_Inline_SetFlags, nothing, [](Fighter& f) { f.cmd_vars[0] = f.cmd_vars[1] = f.cmd_vars[2] = 0; }},
    {&ftQf_SpecialAirLw_Anim_inline, nothing,
     [](Fighter& f) {
       f.cmd_vars[0] = f.cmd_vars[1] = f.cmd_vars[2] = 0;
       f.x2210.throw_flags = 0;
     }},
    {&script_bench_test_wait, nothing, [](Fighter& f) { f.motion_id = 14; }},
    {&ftco_800deea8, nothing, [](Fighter& f) { f.kravv_attrs.state = 0; }},
    {&fn_800c8b1c, nothing, [](Fighter& f) { f.kravv_attrs.x2134_vibrateFrame = 0; }},
    {&ftCo_DamageIce_OnHit, [](World& w) { w.f.bf_221c[11] = 0xFF; }, [](Fighter& f) { f.bf_221c[11] = 0xFD; }},
    {&ftQh_QxSpecialNFull_Phys, [](World& w) { w.f.facing_dir = -1.0f; },
     [](Fighter& f) {
       f.xE4_ground_accel_1 = f.gr_vel = 0.0f;
       f.self_vel.x = -0.0001f;
       f.self_vel.y = 0.0f;
       f.x74_self_accel.x = f.x74_self_accel.y = 0.0f;
     }},
    {&ftQw_SpecialAirSStart_0_Phys, nothing,
     [](Fighter& f) {
       f.xE4_ground_accel_1 = f.gr_vel = 0.0f;
       f.self_vel.x = f.self_vel.y = 0.0f;
       f.x74_self_accel.x = f.x74_self_accel.y = 0.0f;
     }},
    {&ft_80085134,
     [](World& w) {
       w.f.facing_dir = -1.0f;
       w.f.x6A4_transNOffset = {1.5f, 2.25f, 3.5f};
     },
     [](Fighter& f) {
       f.self_vel.x = -3.5f;
       f.self_vel.y = 2.25f;
     }},
    {&ft_800851c0,
     [](World& w) {
       w.f.x6A4_transNOffset = {1.5f, 2.25f, 3.5f};
     },
     [](Fighter& f) { f.self_vel.y = 2.25f; }},
    {&ft_80085204,
     [](World& w) {
       w.f.facing_dir = -1.0f;
       w.f.x6A4_transNOffset = {1.5f, 2.25f, 3.5f};
     },
     [](Fighter& f) { f.self_vel.x = -3.5f; }},
    {&ftJt_TagGrab_Phys,
     [](World& w) {
       w.f.self_vel = {1.0f, 2.0f, 3.0f};
       w.ext.skewlorn.x12C_pos = {7.0f, 0.5f};
       w.ext.skewlorn.x134_pos = {9.0f, 0.25f};
     },
     [](Fighter& f) {
       f.self_vel.y = 2.5f;
       f.self_vel.z = 3.25f;
     }},
    {&ftJq_Damage_Phys,
     [](World& w) {
       w.f.self_vel = {1.0f, 2.0f, 3.0f};
       w.ext.quindral.x150 = -0.5f;
       w.ext.quindral.x158 = 4.0f;
     },
     [](Fighter& f) {
       f.self_vel.y = 1.5f;
       f.self_vel.z = 7.0f;
     }},
    {&ft_80081938,
     [](World& w) {
       w.f.coll_data.cur_pos = {10.0f, 100.0f, 0.0f};  // its y is not the height
       w.f.coll_data.ecb.left = {-2.5f, 1.0f};
       w.f.coll_data.ecb.right = {3.25f, 1.0f};
       w.f.cur_pos = {-50.0f, 7.0f, 0.0f};
       w.f.co_attrs.x17C = 1.5f;
     },
     [](Fighter& f) {
       f.dmg.x1930.x0 = f.dmg.x1930.xC = {7.5f, 13.25f, 8.5f};
     }},
    {&ft_800819a8,
     [](World& w) {
       w.f.coll_data.cur_pos = {10.0f, 100.0f, 0.0f};
       w.f.coll_data.ecb.left = {-2.5f, 1.0f};
       w.f.coll_data.ecb.right = {3.25f, 1.0f};
       w.f.cur_pos = {-50.0f, 7.0f, 0.0f};
       w.f.co_attrs.x17C = 1.5f;
     },
     [](Fighter& f) {
       f.dmg.x1930.x0 = {7.5f, 13.25f, 8.5f};
     }},
};

TEST(FighterEntries, EachChangesExactlyItsFields) {
  auto w = std::make_unique<World>();
  auto want = std::make_unique<Fighter>();
  GObj gobj{};
  gobj.user_data = &w->f;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    fill_mixed(*w);
    w->f.ft_data = &w->data;
    w->data.ext_attr = &w->ext;
    c.prepare(*w);
    std::memcpy(static_cast<void*>(want.get()), &w->f, sizeof(Fighter));
    c.expect(*want);
    ASSERT_NE(std::memcmp(want.get(), &w->f, sizeof(Fighter)), 0) << "the case expects no change";
    c.body(&gobj);
    EXPECT_EQ(std::memcmp(want.get(), &w->f, sizeof(Fighter)), 0);
  }
}

TEST(FighterEntries, FacingRightGivesATinyForwardSpeed) {
  auto f = std::make_unique<Fighter>();
  f->facing_dir = 1.0f;
  f->self_vel = {5.0f, 6.0f, 7.0f};
  GObj gobj{};
  gobj.user_data = f.get();
  ftQh_QxSpecialNFull_Phys(&gobj);
  EXPECT_EQ(f->self_vel.x, 0.0001f);
  EXPECT_EQ(f->self_vel.z, 7.0f);
}

TEST(FighterEntries, IceHitClearsOnlyTheBitOfValueTwo) {
  auto f = std::make_unique<Fighter>();
  GObj gobj{};
  gobj.user_data = f.get();
  for (auto [before, after] : {std::pair<std::uint8_t, std::uint8_t>{0x02, 0x00}, {0xFD, 0xFD}, {0x83, 0x81}}) {
    f->bf_221c[11] = before;
    ftCo_DamageIce_OnHit(&gobj);
    EXPECT_EQ(f->bf_221c[11], after) << int(before);
  }
}

TEST(FighterEntries, BuryTimersRunDownTheSecondOnlyOnSomeStages) {
  struct Row {
    std::int32_t grkind;
    std::uint32_t t1, t2, want1, want2;
  };
  const Row rows[] = {
      {4, 5, 7, 4, 6}, {8, 1, 1, 0, 0}, {30, 0, 2, 0, 1}, {32, 2, 0, 1, 0}, {39, 3, 3, 2, 2},
      {0, 3, 3, 2, 3}, {5, 0, 9, 0, 9}, {31, 1, 1, 0, 1}, {40, 9, 9, 8, 9}, {-1, 2, 2, 1, 2},
  };
  auto f = std::make_unique<Fighter>();
  GObj gobj{};
  gobj.user_data = f.get();
  for (const Row& r : rows) {
    f->bury_grkind = r.grkind;
    f->bury_timer_1 = r.t1;
    f->bury_timer_2 = r.t2;
    ftCo_800C0A98(&gobj);
    EXPECT_EQ(f->bury_timer_1, r.want1) << "stage kind " << r.grkind;
    EXPECT_EQ(f->bury_timer_2, r.want2) << "stage kind " << r.grkind;
  }
}

}  // namespace
