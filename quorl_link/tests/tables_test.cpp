#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <string>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_fighter/gen/motion_tables.hpp"
#include "quorl_items/src/tables_item.hpp"
#include "quorl_link/src/link_table.hpp"
#include "quorl_link/src/shims.hpp"
#include "quorl_link/src/switches.hpp"
#include "quorl_link/src/tables.hpp"
#include "tests/fixtures/boot_disc.hpp"
#include "tests/support/temp_dir.hpp"

namespace fx = quorl::fixtures;
namespace tcm = quorl_engine::disc::tcm;
using namespace quorl_link;

namespace {

constexpr std::uint32_t common_at = 0x803C2800;

tcm::Disc open_disc(const quorl::test::TempDir& dir, fx::Bytes section) {
  fx::DiscBuilder b;
  // The table does not start the section.
  fx::Bytes bytes(0x100 + section.size(), 0xEE);
  fx::put_bytes(bytes, 0x100, section);
  b.section(7, common_at - 0x100, std::move(bytes));
  auto path = dir.path / "game.iso";
  b.write(path);
  auto disc = tcm::open(path.string());
  if (!disc) throw std::runtime_error(disc.error());
  return std::move(*disc);
}

// The wiring reads the rows from the disc's executable (the table does not
// start its section) and fills the game libraries' tables with them.
TEST(GameTables, TheRowsComeFromTheDiscsExecutable) {
  quorl::test::TempDir dir{"quorl-tables"};
  tcm::Disc disc = open_disc(dir, fx::motion_rows(quorl_fighter::common_motion_states));
  auto data = read_game_table_data(disc);
  ASSERT_TRUE(data) << data.error();
  install_game_tables(*data);
  const auto& common = quorl_fighter::ftData_MotionStateList;
  for (int i : {0, 1, 340}) EXPECT_EQ(common[i].anim_id, 1000 + i) << i;
  EXPECT_EQ(shims::ftData_803C52A0(), quorl_fighter::ftData_803C52A0);
  EXPECT_EQ(shims::ftData_MotionStateList(), common);
}

TEST(GameTables, ATableOutsideTheExecutableIsAnError) {
  quorl::test::TempDir dir{"quorl-tables"};
  fx::Bytes short_section = fx::motion_rows(quorl_fighter::common_motion_states);
  short_section.resize(short_section.size() - 4);
  tcm::Disc disc = open_disc(dir, short_section);
  auto data = read_game_table_data(disc);
  ASSERT_FALSE(data);
  EXPECT_NE(data.error().find("ftData_MotionStateList: "), std::string::npos) << data.error();
}

// The item fields that hold a function's entry in the two-object link name
// table.
TEST(GameTables, ItemsLinkTheTwoObjectEntries) {
  install_item_tables();
  struct Case {
    quorl_items::ItemKind kind;
    const char* name;
  };
  const Case cases[] = {{7, "itPobbinet_Logic7_EvtUnk"},        {49, "itYastrelPill_EvtUnk"},
                        {131, "itYastrelPill_EvtUnk"},          {106, "itQualmerinIce_Logic90_EvtUnk"},
                        {133, "itQualmerinIce_Logic90_EvtUnk"}, {113, "it_2725_Logic70_EvtUnk"},
                        {159, "itCoin_Logic116_EvtUnk"},        {124, "itTuvomaxRescue_Logic81_EvtUnk"}};
  for (const Case& c : cases) {
    LinkFn fn = find_exact(link_table_two_object(), c.name);
    ASSERT_NE(fn, nullptr) << c.name;
    EXPECT_EQ(reinterpret_cast<void*>(quorl_items::item_logic_entry(c.kind)->evt_unk), reinterpret_cast<void*>(fn))
        << c.kind;
  }
}

// The byte-swap switch: the hand-written shim unless the variable is present.
std::uint32_t seen = 0;
std::uint32_t fighter_routine(std::uint32_t v) {
  seen = v;
  return v;
}
std::uint32_t group_shim(std::uint32_t v) { return fighter_routine(v); }
constinit quorl::link::Slot<std::uint32_t(std::uint32_t)> ft_800895E0{"ft_800895E0"};

TEST(ManualLinks, ByteSwapSwitch) {
  const LinkRow group[] = {link_row<ft_800895E0, &group_shim>};
  ManualLinks manual{{}, link_row<ft_800895E0, &shims::byte_swapped<&fighter_routine>>};
  struct Case {
    const char* value;  // null: unset
    bool swapped;
  };
  for (Case c : {Case{nullptr, true}, Case{"", false}, Case{"1", false}}) {
    if (c.value)
      setenv(switches::no_byte_swap_switch, c.value, 1);
    else
      unsetenv(switches::no_byte_swap_switch);
    apply(group);
    install_manual_links(manual);
    ft_800895E0(0x11223344);
    EXPECT_EQ(seen, c.swapped ? 0x44332211u : 0x11223344u) << (c.value ? c.value : "unset");
  }
  unsetenv(switches::no_byte_swap_switch);
}

TEST(FrozenStadium, ReadsTheFirstCharacter) {
  for (const char* on : {"1", "10", "1abc"}) EXPECT_EQ(read_frozen_stadium(on), 1) << on;
  for (const char* off : {"0", "", "true", " 1"}) EXPECT_EQ(read_frozen_stadium(off), 0) << off;
  EXPECT_EQ(read_frozen_stadium(std::nullopt), 0);
}

TEST(Shims, ConsoleAddresses) {
  EXPECT_EQ(shims::tc_addr32(0xFFFFFFFFull), 0xFFFFFFFFu);
  try {
    shims::tc_addr32(0x100000000ull);
    ADD_FAILURE() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_STREQ(p.what(), "tc_addr32: 4294967296 is not a guest (low memory) address");
  }
  EXPECT_EQ(shims::tc_ptr(0x80001234u), 0x80001234ull);
  EXPECT_EQ(shims::EF_BANK_MAX(), 65);
  EXPECT_EQ(shims::no_such_kind(), -1);
}

}  // namespace
