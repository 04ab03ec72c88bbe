// Save records: the memory-card code maps console bytes to native ones by
// decoding images whose bytes name their own offsets, so every placed byte
// and every byte left alone is pinned here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_save.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

// Byte k of the image holds k mod 256.
Bytes counting_image(std::size_t size) {
  Bytes img(size);
  for (std::size_t k = 0; k < size; ++k) img[k] = std::uint8_t(k);
  return img;
}

// The big-endian number of `n` bytes at console offset `at` of a counting image.
std::uint64_t be(std::uint32_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | std::uint8_t(at + i);
  return v;
}

struct NumberCase {
  const char* name;
  std::uint64_t native;
  std::uint32_t at;
  int width;
};

void expect_numbers(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) EXPECT_EQ(c.native, be(c.at, c.width)) << c.name;
}

template <class T>
const std::uint8_t* raw(const T& r) {
  return reinterpret_cast<const std::uint8_t*>(&r);
}

TEST(SaveRecords, NativeLayoutKeepsConsoleOffsets) {
  struct Case {
    const char* name;
    std::size_t native, console;
  };
  const Case cases[] = {
      {"sizeof GmSaveData", sizeof(GmSaveData), 6032},
      {"sizeof NameTagDataBank", sizeof(NameTagDataBank), 7980},
      {"sizeof FighterData", sizeof(FighterData), 172},
      {"unk_1A8", offsetof(GmSaveData, unk_1A8), 424},
      {"x1A68", offsetof(GmSaveData, x1A68), 512},
      {"x1CB0", offsetof(GmSaveData, x1CB0), 1096},
      {"x1F2C", offsetof(GmSaveData, x1F2C), 1732},
      {"item_mask", offsetof(GamePrefs, item_mask), 8},
      {"stage_mask", offsetof(GamePrefs, stage_mask), 24},
      {"x4C", offsetof(gmm_retval_EDBC, x4C), 76},
      {"x7C", offsetof(FighterData, x7C), 124},
      {"play_time_by_fighter", offsetof(NameTagData, play_time_by_fighter), 308},
  };
  for (const Case& c : cases) EXPECT_EQ(c.native, c.console) << c.name;
}

TEST(SaveRecords, GameProgressFromACountingImage) {
  auto [s, f] = decode_one<GmSaveData>(counting_image(6032));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();

  EXPECT_EQ(s->unlocked_characters, 1);
  const FighterData& last = s->x1F2C[24];
  expect_numbers({{"x186A", s->x186A, 2, 2},
                  {"x186C", s->x186C, 4, 1},
                  {"pad_5[2]", s->pad_5[2], 7, 1},
                  {"unk_8.x4", s->unk_8.x4, 12, 4},
                  {"unk_8.padding[3]", s->unk_8.padding[3], 19, 1},
                  {"unk_8.x1C", std::uint32_t(s->unk_8.x1C), 36, 4},
                  {"unk_28.x4", std::uint32_t(s->unk_28.x4), 44, 4},
                  {"unk_30.x14", s->unk_30.x14, 68, 4},
                  {"unk_30.x18[24]", s->unk_30.x18[24], 120, 2},
                  {"unk_30.x4C[0]", std::uint32_t(s->unk_30.x4C[0]), 124, 4},
                  {"unk_30.x114[24]", std::uint32_t(s->unk_30.x114[24]), 420, 4},
                  {"unk_1A8.x0", s->unk_1A8.x0, 424, 4},
                  {"unk_1A8.x6", s->unk_1A8.x6, 430, 1},
                  {"match_resets", s->match_resets, 452, 4},
                  {"x1A44", std::uint32_t(s->x1A44), 476, 4},
                  {"x1A54", std::uint32_t(s->x1A54), 492, 4},
                  {"x1A68", std::uint64_t(s->x1A68), 512, 8},
                  {"x1A70[3]", std::uint32_t(s->x1A70[3]), 532, 4},
                  {"x1B3C", s->x1B3C, 724, 1},
                  {"x1B80[65]", s->x1B80[65], 1052, 4},
                  {"padding_x1C88[27]", s->padding_x1C88[27], 1095, 1},
                  {"item_freq", s->x1CB0.item_freq, 1096, 1},
                  {"item_mask", s->x1CB0.item_mask, 1104, 8},
                  {"sound_balance", std::uint8_t(s->x1CB0.sound_balance), 1116, 1},
                  {"saved_language", s->x1CB0.saved_language, 1118, 1},
                  {"stage_mask", s->x1CB0.stage_mask, 1120, 4},
                  {"trophy_count", std::uint16_t(s->trophy_count), 1128, 2},
                  {"trophy_flags[292]", s->trophy_flags[292], 1716, 2},
                  {"fighter 1 coins_lost", std::uint32_t(s->x1F2C[1].stats.coins_lost), 1732 + 172 + 52 + 64, 4},
                  {"fighter 24 kos[0]", last.fighter_kos[0], 5860, 2},
                  {"fighter 24 peak_damage", last.stats.peak_damage, 5860 + 52 + 24, 2},
                  {"fighter 24 x7A", last.x7A, 5860 + 122, 1},
                  {"fighter 24 x7B", std::uint8_t(last.x7B), 5860 + 123, 1},
                  {"fighter 24 x7E", last.x7C.x7E, 5984 + 2, 2},
                  {"fighter 24 x83", std::uint8_t(last.x7C.x83), 5984 + 7, 1},
                  {"fighter 24 x94", last.x7C.x94, 5984 + 24, 4},
                  {"fighter 24 xA2", last.x7C.xA2, 5984 + 38, 2},
                  {"fighter 24 xA8", std::uint32_t(last.x7C.xA8), 5984 + 44, 4}});
  // The padding run keeps the image's bytes in order.
  for (std::uint32_t i = 0; i < 188; ++i) ASSERT_EQ(s->padding_x1A70[i], std::uint8_t(536 + i)) << i;
  // The bit-field unit: its two console bytes, unswapped.
  for (int k = 0; k < 25; ++k) {
    const std::uint32_t at = 1732 + 172 * k + 124;
    EXPECT_EQ(s->x1F2C[k].x7C.b0_to_15[0], std::uint8_t(at)) << k;
    EXPECT_EQ(s->x1F2C[k].x7C.b0_to_15[1], std::uint8_t(at + 1)) << k;
  }
}

TEST(SaveRecords, AllOnesImageLeavesGapsZero) {
  Bytes img(6032, 0xFF);
  Decoder d(img, {});
  GmSaveData* s = cached_record<GmSaveData>(d, 0);
  Finished f = finish(std::move(d));  // owns the records
  EXPECT_EQ(s->x1A68, -1);
  EXPECT_EQ(s->x1CB0.item_mask, ~std::uint64_t(0));
  EXPECT_EQ(s->x1CB0.stage_mask, 0xFFFFFFFFu);
  EXPECT_EQ(s->x1F2C[3].x7C.x7E, 0xFFFF);
  EXPECT_EQ(s->x1F2C[3].x7A, 0xFF);
  const std::uint8_t* prefs = raw(s->x1CB0);
  for (int k : {1, 2, 3, 4, 5, 6, 7, 23, 28, 29, 30, 31}) EXPECT_EQ(prefs[k], 0) << "GamePrefs byte " << k;
  EXPECT_EQ(raw(s->unk_1A8)[7], 0);
  EXPECT_EQ(raw(s->unk_30)[74], 0);
  EXPECT_EQ(raw(s->unk_30)[75], 0);
  EXPECT_EQ(raw(*s)[5], 0xFF);  // pad_5 is a field, copied
}

TEST(SaveRecords, NameTagsAtTheirStride) {
  auto [b, f] = decode_one<NameTagDataBank>(counting_image(7980));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  const NameTagData& t = b->inner[18];
  const std::uint32_t at = 18 * 420;
  expect_numbers({{"tag 0 vs_kos[1]", b->inner[0].vs_kos[1], 2, 2},
                  {"tag 1 stats.sd_count", b->inner[1].stats.sd_count, 420 + 240, 2},
                  {"vs_kos[119]", t.vs_kos[119], at + 238, 2},
                  {"attacks_hit", t.stats.attacks_hit, at + 244, 4},
                  {"damage_recovered", std::uint32_t(t.stats.damage_recovered), at + 260, 4},
                  {"losses", t.stats.losses, at + 270, 2},
                  {"total_player_count", t.stats.total_player_count, at + 276, 4},
                  {"play_time_by_fighter[0]", t.play_time_by_fighter[0], at + 308, 4},
                  {"play_time_by_fighter[24]", t.play_time_by_fighter[24], at + 404, 4},
                  {"x1A0", std::uint8_t(t.x1A0), at + 416, 1},
                  {"rumble_enabled", t.rumble_enabled, at + 417, 1},
                  {"x1A2", std::uint8_t(t.x1A2), at + 418, 1},
                  {"padding_x1A2", t.padding_x1A2, at + 419, 1}});
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(t.namedata[i], std::uint8_t(at + 408 + i)) << i;
}

}  // namespace
