#include <gtest/gtest.h>

#include <cstdio>

#include "quorl_engine/src/audio/disc.hpp"
#include "tests/fixtures/audio_samples.hpp"
#include "tests/fixtures/disc_builder.hpp"

// The audio engine's disc reader and the sound macro table.
namespace {

namespace audio = quorl_engine::audio;
namespace fx = quorl::fixtures;

fx::SemTable sem_table() {
  fx::SemTable s;
  s.skipped_a = {1, 2, 3};
  s.skipped_b = {9};
  s.bank_starts = {0, 40, 90};
  s.tail = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  const std::uint32_t tail = fx::sem_tail_offset(s) + 4 * 2;  // two offsets follow
  s.script_offsets = {tail, tail + 9};                        // the second with stray low bits
  return s;
}

std::string write_disc(const fx::DiscBuilder& d, const char* name) {
  const std::string path = ::testing::TempDir() + name;
  d.write(path);
  return path;
}

TEST(AudioDisc, FindsFilesByPath) {
  fx::DiscBuilder d;
  d.file("AUDIO/us/kravv2.sem", fx::sem_file(sem_table()));
  d.file("AUDIO/kravv2.sem", fx::bytes_of("plain"));
  d.file("audio/main.hps", fx::bytes_of("music"));
  d.file("menu/audio", fx::bytes_of("a file named audio"));
  d.file("sound.ssm", fx::bytes_of("0123456789"));
  auto image = audio::open_disc_image(write_disc(d, "quorl_audio_disc.iso"));
  ASSERT_TRUE(image) << image.error();
  const auto& fst = (*image)->fst;
  struct Case {
    const char* path;
    std::optional<std::string> want;
  } cases[] = {
      {"/audio/us/kravv2.sem", "sem"},
      {"audio/kravv2.sem", "plain"},
      {"Audio/US/KRAVV2.SEM", "sem"},
      {"kravv2.sem", "sem"},  // a bare name: the first in table order
      {"main.hps", "music"},
      {"//sound.ssm", "0123456789"},
      {"menu/audio/kravv2.sem", std::nullopt},  // a file cannot stand for a directory
      {"audio/us", std::nullopt},               // a directory is not a file
      {"audio/none.sem", std::nullopt},
      {"nothing", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto e = audio::find_disc_file(fst, c.path);
    EXPECT_EQ(e.has_value(), c.want.has_value()) << c.path;
    if (!e || !c.want) continue;
    auto bytes = audio::read_entry_region(**image, *e, 0, e->length);
    ASSERT_TRUE(bytes);
    const std::string text(bytes->begin(), bytes->end());
    if (*c.want == "sem")
      EXPECT_EQ(bytes->size(), fx::sem_file(sem_table()).size()) << c.path;
    else
      EXPECT_EQ(text, *c.want) << c.path;
  }
}

TEST(AudioDisc, RangesAndSources) {
  fx::DiscBuilder d;
  d.file("sound.ssm", fx::bytes_of("0123456789"));
  auto image = audio::open_disc_image(write_disc(d, "quorl_audio_ranges.iso"));
  ASSERT_TRUE(image);
  auto src = audio::open_audio_file(*image, "sound.ssm");
  ASSERT_TRUE(src);
  auto at = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
  EXPECT_EQ(at((*src)->read_at(2, 3)), "234");
  EXPECT_EQ(at((*src)->read_at(8, 4)), std::string("89\0\0", 4));
  EXPECT_EQ(at((*src)->read_at(40, 3)), std::string(3, '\0'));
  audio::MemorySource mem(fx::bytes_of("abc"));
  EXPECT_EQ(at(mem.read_at(1, 4)), std::string("bc\0\0", 4));
  EXPECT_EQ(at(mem.read_at(3, 2)), std::string(2, '\0'));
  auto missing = audio::open_audio_file(*image, "/audio/gone.hps");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/audio/gone.hps: not on the disc");
  auto far = audio::read_disc_region(**image, 0x7FFFFFF0, 16);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error(), "disc read @0x7ffffff0: the image ends early");
}

TEST(AudioDisc, OpenFailures) {
  auto none = audio::open_disc_image("/nonexistent/disc.iso");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "/nonexistent/disc.iso: No such file or directory");
  const std::string path = ::testing::TempDir() + "quorl_audio_nofst.iso";
  std::vector<std::uint8_t> bytes(0x1000, 0);
  bytes[0x427] = 0x10;  // FST offset 0x10, size 4
  bytes[0x42B] = 4;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  auto no_fst = audio::open_disc_image(path);
  ASSERT_FALSE(no_fst);
  EXPECT_EQ(no_fst.error(), path + ": no FST");
}

TEST(SoundMacroTable, ParsesTheSections) {
  const auto layout = sem_table();
  auto t = audio::parse_sem(fx::sem_file(layout));
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->index_table, layout.bank_starts);
  const std::uint64_t first = fx::sem_tail_offset(layout) / 4;
  EXPECT_EQ(t->script_starts, (std::vector<std::uint64_t>{first, first + 2}));
  EXPECT_EQ(t->words[first], 0x11111111u);
  // The last partial word is padded with zeros.
  auto bytes = fx::sem_file(layout);
  bytes.push_back(0xAB);
  t = audio::parse_sem(bytes);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->words.back(), 0xAB000000u);
}

TEST(SoundMacroTable, Errors) {
  struct Case {
    std::vector<std::uint32_t> words;
    const char* want;
  } cases[] = {
      {{}, "kravv2.sem: truncated at word 0"},
      {{2, 7, 7}, "kravv2.sem: truncated at word 3"},
      {{0, 0, 5, 1}, "kravv2.sem: truncated at word 4"},
      {{0, 0, 0}, "kravv2.sem: truncated at word 3"},
      {{0, 0, 0, 2, 16}, "kravv2.sem: truncated at word 5"},
      {{0, 0, 0, 1, 0x14}, "kravv2.sem: script 0 at 0x14 past the end"},
  };
  for (const Case& c : cases) {
    fx::Bytes b(c.words.size() * 4);
    for (std::size_t i = 0; i < c.words.size(); ++i) fx::put_u32(b, 4 * i, c.words[i]);
    auto t = audio::parse_sem(b);
    ASSERT_FALSE(t) << c.want;
    EXPECT_EQ(t.error(), c.want);
  }
  // An offset of 0x1002 in a file of 1,024 words is refused and named 0x1000.
  fx::Bytes big(1024 * 4, 0);
  fx::put_u32(big, 12, 1);
  fx::put_u32(big, 16, 0x1002);
  auto t = audio::parse_sem(big);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "kravv2.sem: script 0 at 0x1000 past the end");
  fx::put_u32(big, 16, 0xFFC);
  EXPECT_TRUE(audio::parse_sem(big));
  EXPECT_EQ(audio::read_be_words(big, 3, 5), (std::vector<std::uint32_t>{1, 0xFFC}));
  EXPECT_TRUE(audio::read_be_words(big, 5, 3).empty());
}

TEST(SoundMacroTable, LoadedFromTheDisc) {
  EXPECT_EQ(audio::load_sound_macro_table(nullptr).error(), "no audio filesystem");
  {
    // The language folder's copy comes first.
    fx::DiscBuilder both;
    both.file("audio/kravv2.sem", fx::sem_file(sem_table()));
    fx::add_sound_macro_table(both);
    auto image = audio::open_disc_image(write_disc(both, "quorl_audio_sem_us.iso"));
    ASSERT_TRUE(image);
    auto t = audio::load_sound_macro_table(*image);
    ASSERT_TRUE(t) << t.error();
    const auto layout = fx::sample_sem();
    EXPECT_EQ(t->index_table, layout.bank_starts);
    ASSERT_EQ(t->script_starts.size(), 3u);
    EXPECT_EQ(t->words[t->script_starts[1]], layout.tail[4]);
  }
  fx::DiscBuilder plain;
  plain.file("audio/kravv2.sem", fx::sem_file(sem_table()));
  auto image = audio::open_disc_image(write_disc(plain, "quorl_audio_sem.iso"));
  ASSERT_TRUE(image);
  auto t = audio::load_sound_macro_table(*image);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->index_table.size(), 3u);
  fx::DiscBuilder none;
  none.file("audio/other.sem", fx::bytes_of("x"));
  auto empty = audio::open_disc_image(write_disc(none, "quorl_audio_nosem.iso"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(audio::load_sound_macro_table(*empty).error(), "can not open kravv2.sem");
}

}  // namespace
