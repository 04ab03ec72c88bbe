#include "quorl_fighter/src/ftdigest.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorl_core/src/hash_constants.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

using namespace quorl_fighter;

// The hash in the form the format is written in: the shift of each step is
// folded into the next, and the result is finished once at the end.
struct LazyHash {
  std::uint32_t h;
  LazyHash(std::uint32_t seed, std::uint32_t first) : h((first ^ seed) * 0x01000193u) {}
  void mix(std::uint32_t v) { h = ((h >> 15) ^ v ^ h) * 0x01000193u; }
  std::uint32_t finish() const { return h ^ (h >> 15); }
};

std::uint32_t f(float v) { return std::bit_cast<std::uint32_t>(v); }

class NhDump {
 public:
  explicit NhDump(const char* value) {
    if (value != nullptr) {
      setenv("QUORL_NH_DUMP", value, 1);
    } else {
      unsetenv("QUORL_NH_DUMP");
    }
  }
  ~NhDump() { unsetenv("QUORL_NH_DUMP"); }
};

FighterHashFields sample_fighter() {
  FighterHashFields x;
  x.motion_id = 0xABC;
  x.cur_pos[0] = 1.5f;
  x.cur_pos[1] = -2.25f;
  x.cur_pos[2] = 0.125f;
  x.self_vel[0] = 3.0f;
  x.self_vel[1] = -0.5f;
  x.x1830_percent = 42.0f;
  x.facing_dir = -1.0f;
  x.ground_or_air = 1;
  x.x8c_kb_vel[0] = 7.75f;
  x.x8c_kb_vel[1] = 8.5f;
  x.gr_vel = 0.25f;
  x.x195c_hitlag_frames = 4.0f;
  x.x2219_b5 = true;
  x.shield_health = 60.0f;
  x.cmd_frame_count = 12.0f;
  x.x1968_jumpsUsed = 2;
  x.x67F = 0x7F;
  x.x680 = 0x80;
  return x;
}

CpuHashFields sample_cpu() {
  CpuHashFields c;
  c.buttons = 0x1100;
  c.lstick[0] = -1;
  c.lstick[1] = 2;
  c.cstick[0] = -128;
  c.cstick[1] = 127;
  c.ltrigger = 0x12;
  c.rtrigger = 0x34;
  c.kind = 4;
  c.level = 9;
  for (int i = 0; i < 9; ++i) c.x14_to_x34[i] = 100 + i;
  c.x38_to_x40[0] = 1.0f;
  c.x38_to_x40[1] = 2.0f;
  c.x38_to_x40[2] = -3.0f;
  c.x7C = -7;
  c.x80 = 8;
  c.x84 = 9;
  c.xC8 = 0xC8;
  c.xEC = 0xEC;
  c.command_duration = 30;
  c.command_offset = 17;
  c.flag_bytes[0] = 0xF8;
  c.flag_bytes[1] = 0xF9;
  c.flag_bytes[2] = 0xFA;
  c.flag_bytes[3] = 0xFB;
  return c;
}

// The fighter's 21 inputs and the block's 25, written out in the format's order.
std::vector<std::uint32_t> sample_fighter_words(std::uint32_t slot, std::int32_t player) {
  return {slot + 256, 0xABC,    f(1.5f),  f(-2.25f), f(0.125f), f(3.0f),  f(-0.5f),
          f(42.0f),   f(-1.0f), 1,        f(7.75f),  f(8.5f),   f(0.25f), f(4.0f),
          1,          f(60.0f), f(12.0f), 2,         0x7F,      0x80,     static_cast<std::uint32_t>(player)};
}

std::vector<std::uint32_t> sample_cpu_words() {
  std::vector<std::uint32_t> w = {0x1100, 0xFF02807F, 0x1234, 4, 9};
  for (std::uint32_t i = 0; i < 9; ++i) w.push_back(100 + i);
  for (float v : {1.0f, 2.0f, -3.0f}) w.push_back(f(v));
  for (std::uint32_t v : {std::uint32_t(-7), 8u, 9u, 0xC8u, 0xECu, 30u, 17u, 0xF8F9FAFBu}) w.push_back(v);
  return w;
}

TEST(FrameDigest, MixingStepMatchesTheSeedOnlyDigestVector) {
  // The full digest of seed 0x12345678 with nothing else to mix is one step.
  EXPECT_EQ(hash_step(quorl::fnv::offset32, 0x12345678), 0x663876F6u);
}

TEST(FrameDigest, FighterAndCpuHashesMixTheirInputsInOrder) {
  const std::vector<std::uint32_t> fw = sample_fighter_words(5, -3);
  const std::vector<std::uint32_t> cw = sample_cpu_words();
  ASSERT_EQ(fw.size(), 21u);
  ASSERT_EQ(cw.size(), 25u);
  LazyHash fighter(quorl::fnv::offset32, fw[0]);
  for (std::size_t i = 1; i < fw.size(); ++i) fighter.mix(fw[i]);
  LazyHash cpu(fighter.finish(), cpu_hash_seed);
  for (std::uint32_t v : cw) cpu.mix(v);

  const FighterHashFields x = sample_fighter();
  const CpuHashFields c = sample_cpu();
  EXPECT_EQ(fighter_state_hash(x, 5, -3, nullptr), fighter.finish());
  EXPECT_EQ(fighter_state_hash(x, 5, -3, &c), cpu.finish());
  EXPECT_EQ(cpu_state_hash(fighter.finish(), c), cpu.finish());
  // The slot and the player value are inputs.
  EXPECT_NE(fighter_state_hash(x, 4, -3, nullptr), fighter.finish());
  EXPECT_NE(fighter_state_hash(x, 5, -2, nullptr), fighter.finish());
}

TEST(FrameDigest, ItemHashAndTally) {
  LazyHash zero(item_hash_seed, 0);
  for (int i = 0; i < 7; ++i) zero.mix(0);  // msid, position, velocity
  ItemHashFields a;
  ItemHashFields b;
  EXPECT_EQ(item_state_hash(a), zero.finish());
  EXPECT_EQ(item_state_hash(b), item_state_hash(a));

  ItemHashFields c;
  c.kind = 99;
  c.msid = 3;
  c.pos[1] = 10.0f;
  c.x40_vel[2] = -1.0f;
  LazyHash ref(item_hash_seed, 99);
  for (std::uint32_t v : {3u, f(0.0f), f(10.0f), f(0.0f), f(0.0f), f(0.0f), f(-1.0f)}) ref.mix(v);
  EXPECT_EQ(item_state_hash(c), ref.finish());

  DigestInputs in;
  in.add_item(a);
  in.add_item(b);
  in.add_item(c);
  EXPECT_EQ(in.item_count, 3u);
  EXPECT_EQ(in.item_sum, 2 * zero.finish() + ref.finish());  // wrapping sum
}

TEST(FrameDigest, CommandOffsetCountsTheBufferEndAsInside) {
  unsigned char block[300] = {};
  unsigned char* buffer = block + 20;
  struct Case {
    const unsigned char* at;
    std::uint32_t want;
  } cases[] = {{buffer, 0}, {buffer + 100, 100}, {buffer + 256, 256}, {buffer + 257, 0}, {buffer - 1, 0}, {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(cpu_command_offset(buffer, c.at), c.want) << (c.at - buffer);
}

TEST(FrameDigest, FrameHashFromWords) {
  std::array<SlotHash, digest_slots> none{};
  std::array<SlotHash, digest_slots> absent_values{};
  absent_values[3] = {0, 0xDEADBEEF};  // not present: not mixed
  EXPECT_EQ(frame_hash_from_words(7, none, 0, 0), frame_hash_from_words(7, absent_values, 0, 0));
  EXPECT_NE(frame_hash_from_words(7, none, 0, 0), frame_hash_from_words(8, none, 0, 0));

  std::array<SlotHash, digest_slots> two{};
  two[1] = {1, 0x1111};
  two[10] = {1, 0x2222};
  LazyHash ref(frame_hash_seed, 0xCAFE);
  for (std::uint32_t v : {0x1111u, 0x2222u, item_tally_tag, 5u, 0x9999u}) {
    ref.h ^= ref.h >> 15;  // each step of the frame hash is finished before the next
    ref.h = (ref.h ^ v) * 0x01000193u;
  }
  EXPECT_EQ(frame_hash_from_words(0xCAFE, two, 5, 0x9999), ref.finish());
}

TEST(FrameDigest, WordsOfAFrame) {
  DigestInputs in;
  in.seed = 0x12345678;
  in.fighters[0] = {true, sample_fighter(), 4, false, {}};
  in.fighters[5] = {true, sample_fighter(), 2, true, sample_cpu()};
  ItemHashFields item;
  item.kind = 7;
  in.add_item(item);
  std::uint32_t w[16];
  digest_words(in, w);

  const CpuHashFields c = sample_cpu();
  EXPECT_EQ(w[1], 0x12345678u);
  EXPECT_EQ(w[2], 1u);
  EXPECT_EQ(w[3], item_state_hash(item));
  EXPECT_EQ(w[4], fighter_state_hash(sample_fighter(), 0, 4, nullptr));
  EXPECT_EQ(w[9], fighter_state_hash(sample_fighter(), 5, 2, &c));
  std::array<SlotHash, digest_slots> slots{};
  for (std::size_t i = 0; i < digest_slots; ++i) {
    if (i != 0 && i != 5) {
      EXPECT_EQ(w[4 + i], 0u) << i;
    }
    slots[i] = {in.fighters[i].present ? 1u : 0u, w[4 + i]};
  }
  // Word 0 is recomputed from words 1-15 and the slots' presence.
  EXPECT_EQ(w[0], frame_hash_from_words(w[1], slots, w[2], w[3]));

  in.boss_word = 0x55;
  std::uint32_t boss[16];
  digest_words(in, boss);
  EXPECT_EQ(boss[0], hash_step(hash_step(w[0], boss_state_tag), 0x55));
  for (int i = 1; i < 16; ++i) EXPECT_EQ(boss[i], w[i]) << i;
}

TEST(FrameDigest, DumpLineAndItsSwitch) {
  const std::string line = fighter_hash_dump_line(sample_fighter(), 3, -3, sample_cpu());
  auto join = [](const std::vector<std::uint32_t>& words) {
    std::string s;
    for (std::uint32_t v : words) s += fmt::format("{}{:08X}", s.empty() ? "" : " ", v);
    return s;
  };
  EXPECT_EQ(line, join(sample_fighter_words(3, -3)) + " | " + join(sample_cpu_words()));
  EXPECT_TRUE(line.starts_with("00000103 00000ABC ")) << line;

  DigestInputs in;
  in.fighters[3] = {true, sample_fighter(), -3, false, sample_cpu()};
  std::uint32_t w[16];
  struct Case {
    const char* value;
    bool printed;
  } cases[] = {{"+3", true}, {"3", true},  {"2", false},         {nullptr, false},
               {"", false},  {"x", false}, {"4294967299", false}};
  for (const Case& c : cases) {
    NhDump env(c.value);
    std::string err = quorl::test::capture_stderr([&] { digest_words(in, w); });
    EXPECT_EQ(err, c.printed ? "NHD " + line + "\n" : "") << (c.value ? c.value : "(unset)");
  }
}

TEST(FrameDigest, CurrentFrameCoversTheRandomSeed) {
  rand_state = {};
  TKV_RandSeedPtr = nullptr;
  TKV_RandInit(12345);
  TKV_Rand();
  std::uint32_t w[16];
  fighter_digest(w);
  EXPECT_EQ(w[1], 2644521496u);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(w[i], 0u) << i;
  EXPECT_EQ(w[0], frame_hash_from_words(2644521496u, {}, 0, 0));

  set_boss_state_hook([](std::uint32_t* word) {
    *word = 9;
    return true;
  });
  std::uint32_t boss[16];
  fighter_digest(boss);
  set_boss_state_hook(nullptr);
  EXPECT_EQ(boss[0], hash_step(hash_step(w[0], boss_state_tag), 9));
  rand_state = {};
  TKV_RandSeedPtr = nullptr;
}

}  // namespace
