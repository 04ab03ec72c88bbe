#include <gtest/gtest.h>

#include <cstring>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/audio/synth.hpp"
#include "tests/fixtures/audio_samples.hpp"

// The sample memory's areas, bank regions and .ssm bank files.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

std::uint32_t be32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

struct Synth {
  std::unique_ptr<audio::AxState> ax = audio::ax_state_new();
  std::unique_ptr<audio::SynthEngine> s = std::make_unique<audio::SynthEngine>(*ax);
  explicit Synth(std::initializer_list<std::uint32_t> sizes) {
    std::uint32_t total = 0;
    for (auto z : sizes) total += z;
    audio::SynthCarveAreas(*s, total);
    for (auto z : sizes) audio::TKV_SynthSFXAllocateBank(*s, z);
  }
};

// A bank of `n` sounds from `first`, each with `bytes` bytes of data filled
// with `fill`, one voice each with addresses 2, 2 + 2 x bytes - 1, 2.
fx::Bytes bank(std::int32_t first, int n, std::uint32_t bytes, std::uint8_t fill, std::uint16_t loop = 0) {
  fx::SsmBank layout;
  layout.first = first;
  const auto coefs = fx::adpcm_test_coefs();
  for (int k = 0; k < n; ++k) {
    const std::uint32_t base = std::uint32_t(k) * bytes * 2;
    layout.sounds.push_back(
        {16000, {fx::ssm_voice_header(loop, 0, base + 4, base + 2 * bytes - 1, base + 2, coefs, 0)}});
  }
  layout.data.assign(std::size_t(n) * bytes, fill);
  return fx::ssm_file(layout);
}

std::uint32_t addr(const audio::SoundRecord& r, std::size_t at) { return be32(r.voices[0].data() + at); }

TEST(SynthBank, AreasAreCarvedAfterTheFirst16KiB) {
  Synth y({0x1000, 0x2000, 0x20});
  EXPECT_EQ(y.s->silence, 0x4000u);
  EXPECT_EQ(y.s->bounds[0], 0x4000u + 1280);
  EXPECT_EQ(y.s->bank_area_end, 0x4000u + 1280 + 0x3020);
  EXPECT_EQ(y.s->stream_area, 0x4000u + 1280 + 0x3020);
  EXPECT_EQ(y.s->memory.next, 0x4000u + 1280 + 0x3020 + 0x30000);
  EXPECT_EQ(y.s->regions, 3);
  EXPECT_EQ(y.s->bounds[3], y.s->bank_area_end);
  EXPECT_EQ(y.s->fill[1], y.s->bounds[1]);
  // A total not a multiple of 32 still gets a whole number of 32-byte units.
  Synth odd({40});
  EXPECT_EQ(odd.s->stream_area - odd.s->bounds[0], 64u);
  // An area that does not fit gets 0 and the offset stays.
  audio::SampleMemory m;
  EXPECT_EQ(m.carve(audio::sample_memory_bytes), 0u);
  EXPECT_EQ(m.next, audio::sample_memory_first);
}

TEST(SynthBank, ConfigurationErrorsStop) {
  Synth y({0x100});
  try {
    audio::TKV_SynthSFXAllocateBank(*y.s, 0x10);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "bank overflow");
  }
  try {
    (void)audio::TKV_SynthSFXLoad(*y.s, 1, bank(0, 1, 32, 1), 3);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "invalid bankID = 1");
  }
}

TEST(SynthBank, FileErrorsAsTexts) {
  struct Case {
    const char* name;
    fx::Bytes file;
    const char* error;
  };
  fx::Bytes header_only(32, 0);
  fx::Bytes truncated = bank(0, 1, 64, 7);
  truncated.resize(truncated.size() - 1);
  fx::Bytes short_table(48, 0);  // T = 4 for one sound: its rate is past the table
  short_table[3] = 4;
  short_table[11] = 1;
  fx::Bytes short_voices(48, 0);  // T = 8, one sound with one voice
  short_voices[3] = 8;
  short_voices[11] = 1;
  short_voices[19] = 1;
  const Case cases[] = {
      {"31 bytes", fx::Bytes(31, 0), "ssm: shorter than its header"},
      {"data past the end", truncated, "ssm: truncated"},
      {"header past the table", short_table, "ssm: sound 0 header past the end"},
      {"voices past the table", short_voices, "ssm: sound 0 voices past the end"},
  };
  for (const Case& c : cases) {
    Synth y({0x1000});
    auto r = audio::TKV_SynthSFXLoad(*y.s, 0, c.file, 9);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(y.s->fill[0], y.s->bounds[0]) << c.name;
    EXPECT_TRUE(y.s->files[0].empty()) << c.name;
  }
  Synth y({0x1000});
  auto r = audio::TKV_SynthSFXLoad(*y.s, 0, header_only, 9);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 9);
  ASSERT_EQ(y.s->files[0].size(), 1u);
  EXPECT_EQ(y.s->files[0][0].size, 0u);
}

TEST(SynthBank, LoadPlacesDataAndIndexesSounds) {
  Synth y({0x1000, 0x1000});
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 1, bank(100, 2, 64, 0xAB), 5).has_value());
  const std::uint32_t at = y.s->bounds[1];
  EXPECT_EQ(y.s->memory.bytes[at], 0xAB);
  EXPECT_EQ(y.s->memory.bytes[at + 127], 0xAB);
  EXPECT_EQ(y.s->fill[1], at + 128);
  const auto* s0 = audio::SynthFindSound(*y.s, 100);
  const auto* s1 = audio::SynthFindSound(*y.s, 101);
  ASSERT_TRUE(s0 && s1);
  EXPECT_EQ(s0->rate, 16000u);
  EXPECT_EQ(addr(*s0, 12), 2 * at + 2);         // current
  EXPECT_EQ(addr(*s1, 4), 2 * at + 128 + 4);    // loop
  EXPECT_EQ(addr(*s1, 8), 2 * at + 128 + 127);  // end
  EXPECT_EQ(be32(s0->voices[0].data()), 0u);    // loop flag and format unchanged
  EXPECT_EQ(audio::SynthFindSound(*y.s, 102), nullptr);
  const audio::BankFileRecord f = y.s->files[1][0];
  EXPECT_EQ(f.entry, 5);
  EXPECT_EQ(f.first, 100);
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(f.offset, at);
  EXPECT_EQ(f.size, 128u);
}

TEST(SynthBank, LaterLoadIsFoundFirstAndUnloadRemovesOnePerFile) {
  Synth y({0x1000, 0x1000});
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(33, 1, 32, 1), 1).has_value());
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 1, bank(33, 1, 32, 2), 2).has_value());
  EXPECT_EQ(addr(*audio::SynthFindSound(*y.s, 33), 12), 2 * y.s->bounds[1] + 2);
  audio::TKV_SynthSFXUnloadBank(*y.s, 1);
  // The bucket's first record of 33 went: the region 0 one is left.
  ASSERT_NE(audio::SynthFindSound(*y.s, 33), nullptr);
  EXPECT_EQ(addr(*audio::SynthFindSound(*y.s, 33), 12), 2 * y.s->bounds[0] + 2);
  EXPECT_EQ(y.s->fill[1], y.s->bounds[1]);
  audio::TKV_SynthSFXUnloadBank(*y.s, 0);
  EXPECT_EQ(audio::SynthFindSound(*y.s, 33), nullptr);
  audio::TKV_SynthSFXUnloadBank(*y.s, 0);  // nothing left: nothing happens
}

TEST(SynthBank, AFileLargerThanTheFreeRoomEmptiesTheRegion) {
  Synth y({256});
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(1, 1, 128, 1), 1).has_value());
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(2, 1, 64, 2), 2).has_value());
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(3, 1, 128, 3), 3).has_value());
  ASSERT_EQ(y.s->files[0].size(), 1u);
  EXPECT_EQ(y.s->files[0][0].entry, 3);
  EXPECT_EQ(y.s->files[0][0].offset, y.s->bounds[0]);
  EXPECT_EQ(audio::SynthFindSound(*y.s, 1), nullptr);
  EXPECT_EQ(audio::SynthFindSound(*y.s, 2), nullptr);
  EXPECT_NE(audio::SynthFindSound(*y.s, 3), nullptr);
  // Larger than the whole region: refused, nothing written past it.
  auto r = audio::TKV_SynthSFXLoad(*y.s, 0, bank(4, 1, 512, 4), 4);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Can't load SFX file; bank(id=0) buffer overflow.");
  EXPECT_EQ(y.s->memory.bytes[y.s->bounds[1]], 0);
}

TEST(SynthBank, MovingTogetherReaddressesTheLaterFiles) {
  Synth y({0x1000});
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(10, 1, 64, 1), 1).has_value());
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(11, 1, 96, 2), 2).has_value());
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(12, 1, 32, 3, 1), 3).has_value());
  const std::uint32_t b = y.s->bounds[0];
  const std::uint32_t old_loop = addr(*audio::SynthFindSound(*y.s, 12), 4);
  // The planner drops the first file's record and the sounds of the middle one.
  auto& files = y.s->files[0];
  files.erase(files.begin() + 1);
  std::erase_if(y.s->index[11 & 31], [](const audio::SoundRecord& r) { return r.number == 11; });
  audio::TKV_SynthSFXGroupDataReaddress(*y.s, 0);
  EXPECT_EQ(files[1].offset, b + 64);
  EXPECT_EQ(y.s->memory.bytes[b + 64], 3);
  EXPECT_EQ(y.s->memory.bytes[b + 95], 3);
  EXPECT_EQ(y.s->fill[0], b + 96);
  const auto* s = audio::SynthFindSound(*y.s, 12);
  EXPECT_EQ(addr(*s, 12), 2 * (b + 64) + 2);
  EXPECT_EQ(addr(*s, 8), 2 * (b + 64) + 63);
  EXPECT_EQ(addr(*s, 4), old_loop - 2 * 96);                         // looping: the loop address moves too
  EXPECT_EQ(addr(*audio::SynthFindSound(*y.s, 10), 12), 2 * b + 2);  // left in place
  // The next load goes right after the moved file.
  ASSERT_TRUE(audio::TKV_SynthSFXLoad(*y.s, 0, bank(13, 1, 32, 4), 4).has_value());
  EXPECT_EQ(y.s->files[0].back().offset, b + 96);
}

}  // namespace
