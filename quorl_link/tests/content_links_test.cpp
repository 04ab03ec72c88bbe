// The link names of the fighter and item steps that live only in their link
// entry: every name reaches its body (the game libraries' tests check what
// each body does).
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl_fighter/src/link_entries.hpp"
#include "quorl_fighter/src/link_entries_attrs.hpp"
#include "quorl_items/src/link_entries.hpp"
#include "quorl_link/src/link_table.hpp"

namespace {

using Entry = void (*)(GObj*);

Entry entry(std::string_view name) {
  return reinterpret_cast<Entry>(quorl_link::find_exact(quorl_link::link_table(), name));
}

struct Step {
  Entry body;
  std::vector<std::string_view> names;
};

const Step steps[] = {
    {&fly_boundary_test_drop, {"fly_boundary_test_drop"}},
    {&ftVk_SpecialN_801120D4, {"ftVk_SpecialN_801120D4", "unsetCallbacks"}},
    {&clearCallbacks, {"clearCallbacks"}},
    {&fn_800DA490, {"fn_800DA490", "fn_800DA490_cb", "fn_800DA668", "fn_800DA668_cb"}},
    {&inline0_fp, {"inline0_fp"}},
    {&setCmdVar2, {"setCmdVar2"}},
    {&ftQf_Special_Inline_SetFlags, {"ftQf_Special_Inline_SetFlags"}},
    {&ftQf_SpecialAirLw_Anim_inline, {"ftQf_SpecialAirLw_Anim_inline"}},
    {&script_bench_test_wait, {"script_bench_test_wait"}},
    {&ftco_800deea8, {"ftco_800deea8"}},
    {&fn_800c8b1c, {"fn_800c8b1c"}},
    {&ftCo_DamageIce_OnHit, {"ftCo_DamageIce_OnHit"}},
    {&ftCo_800C0A98, {"ftCo_800C0A98"}},
    {&ftQh_QxSpecialNFull_Phys,
     {"ftQh_QxSpecialNFull_Phys", "ftQh_QxSpecialNLoop_Phys", "ftQh_QxSpecialNStart_Phys", "ftQx_SpecialNFull_Phys",
      "ftQx_SpecialNLoop_Phys", "ftQx_SpecialNStart_Phys"}},
    {&ftQw_SpecialAirSStart_0_Phys, {"ftQw_SpecialAirSStart_0_Phys"}},
    {&ft_80085134, {"ft_80085134"}},
    {&ft_800851c0, {"ft_800851c0"}},
    {&ft_80085204, {"ft_80085204"}},
    {&ftJt_TagGrab_Phys, {"ftJt_TagGrab_Phys"}},
    {&ftJq_Damage_Phys, {"ftJq_Damage_Phys"}},
    {&ft_80081938, {"ft_80081938"}},
    {&ft_800819a8, {"ft_800819a8"}},
};

TEST(FighterLinks, EveryNameReachesItsStep) {
  for (const Step& s : steps) {
    for (std::string_view name : s.names) EXPECT_EQ(entry(name), s.body) << name;
  }
}

TEST(ItemLinks, EveryNameReachesItsStep) { EXPECT_EQ(entry("it_802756D0_fp"), &it_802756D0_fp); }

template <std::size_t... Row>
constexpr std::array<Entry, sizeof...(Row)> entries_of(std::index_sequence<Row...>) {
  return {&quorl_fighter::load_special_attrs<Row>...};
}

TEST(FighterLinks, EveryLoaderNameReachesItsRowsEntry) {
  constexpr auto row_entries = entries_of(std::make_index_sequence<quorl_fighter::special_attrs_rows.size()>{});
  int names = 0;
  for (std::size_t row = 0; row < row_entries.size(); ++row) {
    for (std::string_view name : quorl_fighter::special_attrs_rows[row].names) {
      if (name.empty()) continue;
      EXPECT_EQ(entry(name), row_entries[row]) << name;
      ++names;
    }
  }
  EXPECT_EQ(names, 33);
}

}  // namespace
