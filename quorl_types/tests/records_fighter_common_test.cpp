// Hand-written console bytes pin the fighters' shared constant block: each
// word carries its own console offset, so a misplaced field reads a wrong
// number, and the colours must keep their byte order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_common.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr std::uint32_t size = 2072;
constexpr TaggedWords words{0x43000000u};

TEST(FighterCommonRecords, WordsAtTheirOffsetsAndColoursAsBytes) {
  Bytes img(2 * size, 0);
  words.fill(img, 0, std::uint32_t(img.size()));
  const std::uint32_t nan = 0x7F800001;  // signalling NaN: kept bit for bit
  put32(img, size + 0x190, nan);

  Decoder d(img, {});
  ftCommonData* c = array_at<ftCommonData>(d, 0, 2);
  Finished f = finish(std::move(d));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  EXPECT_EQ(count_of(f.registry, c), 2u);

  for (std::uint32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const ftCommonData& r = c[k];
    const std::uint32_t base = k * size;
    const std::vector<WordCase> cases = {
        {"horizontal_stick_deadzone", bits(r.horizontal_stick_deadzone), 0x000},
        {"x1C", u(r.x1C), 0x01C},
        {"dash_kravv_window", u(r.dash_kravv_window), 0x040},
        {"tap_jump_window", u(r.tap_jump_window), 0x074},
        {"x18C", u(r.x18C), 0x18C},
        {"x194_unkHitLagFrames", bits(r.x194_unkHitLagFrames), 0x194},
        {"x320", u(r.x320), 0x320},
        {"x328", bits(r.x328), 0x328},
        {"x380.state", r.x380.state, 0x380},
        {"x380.kb_angle", u(r.x380.kb_angle), 0x388},
        {"x380.sfx_severity", u(r.x380.sfx_severity), 0x39C},
        {"x380.sfx_kind", r.x380.sfx_kind, 0x3A0},
        {"grab_timer_decrement", bits(r.grab_timer_decrement), 0x3A4},
        {"sdi_stick_window", u(r.sdi_stick_window), 0x4B4},
        {"sdi_pos_scale", bits(r.sdi_pos_scale), 0x4B8},
        {"fall_common.x520", u(r.fall_common.x520), 0x520},
        {"fall_common.x534", u(r.fall_common.x534), 0x534},
        {"fall_common.x538.x", bits(r.fall_common.x538.x), 0x538},
        {"fall_common.x544.z", bits(r.fall_common.x544.z), 0x54C},
        {"fall_common.x560_radians", bits(r.fall_common.x560_radians), 0x560},
        {"fall_common.x564", bits(r.fall_common.x564), 0x564},
        {"x568", bits(r.x568), 0x568},
        {"x660", bits(r.x660), 0x660},
        {"x7B4_unkDamage", u(r.x7B4_unkDamage), 0x7B4},
        {"hit_weight_mul", bits(r.hit_weight_mul), 0x7D4},
        {"x7DC", u(r.x7DC), 0x7DC},
        {"unk_kb_angle_max", r.unk_kb_angle_max, 0x7EC},
        {"x808.x", bits(r.x808.x), 0x808},
        {"x808.z", bits(r.x808.z), 0x810},
        {"x814", u(r.x814), 0x814},
    };
    words.expect(cases, base);
    // Colours: the console bytes in order, never swapped as words.
    const std::uint32_t sub = base + 0x6DC;
    for (std::uint32_t i = 0; i < 5; ++i) {
      const GXColor& col = r.sub_colors[i];
      const std::uint8_t got[4] = {col.r, col.g, col.b, col.a};
      EXPECT_EQ(std::memcmp(got, &img[sub + 4 * i], 4), 0) << "sub_colors " << i;
    }
    EXPECT_EQ(r.x7D8.r, img[base + 0x7D8]);
    EXPECT_EQ(r.x7D8.a, img[base + 0x7DB]);
  }
  EXPECT_EQ(bits(c[1].x190), nan);
}

TEST(FighterCommonRecords, RecordPastTheImageReadsZeroWithOneMessagePerRead) {
  Bytes img(size - 8, 0);
  words.fill(img, 0, std::uint32_t(img.size()));
  Decoder d(img, {});
  ftCommonData* c = array_at<ftCommonData>(d, 0, 1);
  Finished f = finish(std::move(d));
  EXPECT_EQ(bits(c->x808.y), words.at(0x80C));
  EXPECT_EQ(bits(c->x808.z), 0u);
  EXPECT_EQ(c->x814, 0);
  ASSERT_EQ(f.issues.size(), 2u);
  EXPECT_EQ(f.issues[0].rfind("read of 4 bytes at 0x810 past the data block", 0), 0u) << f.issues[0];
  EXPECT_EQ(f.issues[1].rfind("read of 4 bytes at 0x814 past the data block", 0), 0u) << f.issues[1];
}

}  // namespace
