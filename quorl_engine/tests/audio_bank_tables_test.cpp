#include <gtest/gtest.h>

#include "quorl_engine/src/audio/bank_tables.hpp"

// The audio library's bank tables and the sound-id mapping.
namespace {

namespace audio = quorl_engine::audio;

TEST(BankTables, BankOfSoundId) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0},       {527, 0},     {528, 55},    {10000, 1},
                                                         {10064, 1},   {10065, 55},  {330221, 33}, {530004, 53},
                                                         {539999, 55}, {540000, 55}, {540001, 55}, {-1, 55}};
  for (auto [id, bank] : cases) EXPECT_EQ(audio::bank_of_sound_id(id), bank) << id;
}

TEST(BankTables, RangesAttributesAndSizes) {
  EXPECT_FALSE(audio::bank_id_range(55));
  EXPECT_EQ(audio::bank_id_range(33), std::make_pair(330000, 330221));
  EXPECT_EQ(audio::bank_id_range(54), std::make_pair(540000, 540000));
  struct Case {
    int bank, b0, b1, b2, b3;
  };
  const Case cases[] = {{0, 1, 5, 5, 0},  {51, 2, 5, 5, 0}, {3, 3, 0, 0, 0},  {5, 3, 4, 4, 0},
                        {6, 4, 2, 3, 4},  {12, 4, 2, 1, 0}, {15, 4, 2, 3, 8}, {33, 4, 2, 1, 0},
                        {49, 5, 2, 4, 0}, {53, 5, 2, 2, 0}, {52, 6, 1, 1, 0}, {55, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(audio::bank_attribute(c.bank, 0), c.b0) << c.bank;
    EXPECT_EQ(audio::bank_attribute(c.bank, 1), c.b1) << c.bank;
    EXPECT_EQ(audio::bank_attribute(c.bank, 2), c.b2) << c.bank;
    EXPECT_EQ(audio::bank_attribute(c.bank, 3), c.b3) << c.bank;
  }
  EXPECT_EQ(audio::bank_attribute_3(60), 0);
  EXPECT_EQ(audio::bank_size(0), 2045824u);
  EXPECT_EQ(audio::bank_size(54), 1536u);
  EXPECT_EQ(audio::bank_size(55), 0u);
}

TEST(BankTables, OrderBySizeAndTheBudget) {
  const auto fighters = audio::bank_order_by_size(4);
  EXPECT_EQ(fighters[0], 24);   // 613088
  EXPECT_EQ(fighters[1], 10);   // 599712
  EXPECT_EQ(fighters[2], 27);   // 590176
  EXPECT_EQ(fighters[3], 14);   // 586208
  EXPECT_EQ(fighters[27], 29);  // the smallest of the 28
  EXPECT_EQ(fighters[28], 55);
  for (int i = 1; i < 28; ++i) EXPECT_GE(audio::bank_size(fighters[i - 1]), audio::bank_size(fighters[i]));
  const auto menus = audio::bank_order_by_size(3);
  EXPECT_EQ((std::vector<int>(menus.begin(), menus.begin() + 5)), (std::vector<int>{3, 2, 4, 5, 55}));
  EXPECT_EQ(audio::largest_four_fighter_banks(), 2389184u);
  EXPECT_EQ(audio::aram_budget(), (std::array<std::uint32_t, 3>{2045824, 911456, 3291584}));
}

TEST(BankTables, CharactersAndStages) {
  EXPECT_EQ(audio::char_bank_mask(0), 1ull << 6);
  EXPECT_EQ(audio::char_bank_mask(27), 0u);
  EXPECT_EQ(audio::char_bank_mask(19), audio::char_bank_mask(18));
  EXPECT_EQ(audio::char_bank_mask(33), 0u);
  EXPECT_EQ(audio::stage_bank_mask(8), 1ull << 40);
  EXPECT_EQ(audio::stage_bank_mask(7), 0u);
  EXPECT_EQ(audio::stage_bank_mask(200), 0u);
  EXPECT_EQ(audio::stage_bank_record(15), 44u | 1u << 8 | 136u << 16);
  EXPECT_EQ(audio::stage_bank_record(3), 55u | 1u << 8 | 1u << 16);
  EXPECT_EQ(audio::stage_bank_record(110), 0u);
  EXPECT_EQ(audio::bank_pair_of_kind(1, 1), 33);
  EXPECT_EQ(audio::bank_pair_of_kind(30, 0), 98);
  EXPECT_EQ(audio::bank_pair_of_kind(32, 0), 0);
  EXPECT_EQ(audio::bank_pair_of_kind(40, 0), 98);
  const std::pair<int, int> flags[] = {{0, 1},  {5, 0},  {6, 1},  {32, 0}, {35, 1}, {36, 0}, {62, 0},
                                       {66, 1}, {82, 0}, {84, 1}, {92, 0}, {97, 1}, {98, 0}};
  for (auto [i, f] : flags) EXPECT_EQ(audio::sound_flag_of_index(i), f) << i;
}

TEST(BankTables, StageRowHook) {
  audio::set_stage_row_hook([](std::int32_t stage, std::uint32_t, std::uint32_t, std::uint32_t) -> std::uint32_t {
    return stage == 300 ? (1u | 45u << 8 | 9u << 16 | 10u << 24) : 0u;
  });
  EXPECT_EQ(audio::stage_bank_mask(300), 1ull << 45);
  EXPECT_EQ(audio::stage_bank_record(300), 45u | 9u << 8 | 10u << 16);
  EXPECT_EQ(audio::stage_bank_mask(301), 0u);
  EXPECT_EQ(audio::stage_bank_mask(8), 1ull << 40);  // declined: the table's row
  audio::set_stage_row_hook(nullptr);
}

TEST(BankTables, SoundIdMapping) {
  struct Case {
    std::int32_t id;
    bool loaded;
    std::int32_t want;
  };
  const Case cases[] = {{150050, true, 330000},  {330000, true, 330000},  {330003, false, 150053},
                        {150053, false, 150053}, {330001, true, 330001},  {330001, false, 330001},
                        {230070, true, 330219},  {330219, false, 230070}, {120000, true, 120000}};
  for (const Case& c : cases) EXPECT_EQ(audio::map_sound_id(c.id, c.loaded), c.want) << c.id << " " << c.loaded;
}

}  // namespace
