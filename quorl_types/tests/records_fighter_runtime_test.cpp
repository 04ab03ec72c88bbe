// Hand-written console bytes pin the fighter records read from memory dumps:
// flag bytes keep their console order, unions pick their member the way
// the console data says, and callbacks are never followed.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter_runtime.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr TaggedWords words{0x45000000u};

template <class T>
const std::uint8_t* raw(const T& r) {
  return reinterpret_cast<const std::uint8_t*>(&r);
}

TEST(FighterRuntimeRecords, MotionStateWordAndCallbacks) {
  Bytes img(96, 0);
  put32(img, 0x20, 7);
  put32(img, 0x24, 0x40660000);
  const std::uint8_t x8[4] = {0x12, 0x34, 0x56, 0x78};
  std::memcpy(&img[0x28], x8, 4);
  for (std::uint32_t i = 0; i < 5; ++i) put32(img, 0x2C + 4 * i, 0x80100000u + i);
  auto [quiet, m, f] = decode<MotionState, MotionState>(img, {0, 0x20});
  EXPECT_EQ(quiet->anim_cb, nullptr);
  EXPECT_EQ(m->anim_id, 7u);
  EXPECT_EQ(m->x4_flags, 0x40660000u);
  EXPECT_EQ(m->x8, 0x12345678u);
  EXPECT_EQ(m->anim_cb, nullptr);
  EXPECT_EQ(m->cam_cb, nullptr);
  std::vector<std::string> want;
  char line[128];
  for (std::uint32_t i = 0; i < 5; ++i) {
    std::snprintf(line, sizeof line, "function pointer word 0x%x at 0x%x: read as None (in MotionState @ 0x20)",
                  0x80100000u + i, 0x2Cu + 4 * i);
    want.push_back(line);
  }
  EXPECT_EQ(f.issues, want);
}

TEST(FighterRuntimeRecords, FighterBoneKeepsItsFlagBytes) {
  Bytes img(512, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 0, 0x40);
  ptr(img, relocs, 4, 0x100);
  const std::uint8_t bytes[8] = {0x81, 0x42, 0x99, 0x99, 0xAA, 0xBB, 0xCC, 0xDD};
  std::memcpy(&img[8], bytes, 8);
  auto [b, f] = decode_one<FighterBone>(img, 0, relocs);
  EXPECT_EQ(f.registry.name_of(b->joint), "quorl_types::gen::TKV_JObj");
  EXPECT_EQ(f.registry.name_of(b->x4_jobj2), "quorl_types::gen::TKV_JObj");
  EXPECT_NE(b->joint, b->x4_jobj2);
  EXPECT_EQ(b->x8[0], 0x81);
  EXPECT_EQ(b->x8[1], 0x42);
  EXPECT_EQ(b->xC_u[0], 0xAA);
  EXPECT_EQ(b->xC_u[1], 0xBB);
  EXPECT_EQ(raw(*b)[offsetof(FighterBone, xC_u) + 2], 0);
  EXPECT_EQ(raw(*b)[offsetof(FighterBone, xC_u) + 3], 0);
}

TEST(FighterRuntimeRecords, HitCapsuleFieldsVictimsAndOwner) {
  Bytes img(2048, 0);  // the joint and game objects lie past both capsules
  std::vector<std::uint32_t> relocs;
  words.fill(img, 0, 312);
  const std::uint8_t flags[4] = {0x8F, 0x05, 0xA5, 0x3C};
  std::memcpy(&img[0x40], flags, 4);
  img[0x44] = 0x44;
  img[0x45] = 0x45;
  img[0x46] = 0x46;
  img[0x47] = 0x47;
  for (std::uint32_t i = 0; i < 12; ++i) {
    put32(img, 0x74 + 8 * i, 0);  // no victims in the first list
    put32(img, 0xD4 + 8 * i, 0);
  }
  ptr(img, relocs, 0xD4 + 8 * 11, 0x600);  // the last slot of the second list
  ptr(img, relocs, 0x48, 0x400);           // jobj
  ptr(img, relocs, 0x134, 0x600);          // owner
  // Second capsule at 0x140: the word at 0x134 is a flag.
  put32(img, 0x140 + 0x134, 0x80000000);

  auto [h, flagged, f] = decode<HitCapsule, HitCapsule>(img, {0, 0x140}, relocs);

  EXPECT_EQ(h->state, words.at(0x00));
  EXPECT_EQ(h->unk_count, words.at(0x08));
  EXPECT_EQ(bits(h->damage), words.at(0x0C));
  EXPECT_EQ(bits(h->b_offset.z), words.at(0x18));
  EXPECT_EQ(bits(h->scale), words.at(0x1C));
  EXPECT_EQ(std::uint32_t(h->kb_angle), words.at(0x20));
  EXPECT_EQ(h->x2C, words.at(0x2C));
  EXPECT_EQ(h->element, words.at(0x30));
  EXPECT_EQ(std::uint32_t(h->x34), words.at(0x34));
  EXPECT_EQ(std::uint32_t(h->sfx_severity), words.at(0x38));
  EXPECT_EQ(h->sfx_kind, words.at(0x3C));
  // Bytes 0x40 to 0x43 unchanged: x40_b0 set, top four bits of x40_b4 all ones.
  EXPECT_EQ(h->x40[0], 0x8F);
  EXPECT_EQ(h->x40[1], 0x05);
  EXPECT_EQ(h->x40[0] & 0x80, 0x80);
  EXPECT_EQ(((h->x40[0] << 8 | h->x40[1]) & 0x0FF0) >> 8, 0xF);
  EXPECT_EQ(h->x42, 0xA5);
  EXPECT_EQ(h->x42_b0, 1);
  EXPECT_EQ(h->x42_b1, 0);
  EXPECT_EQ(h->x42_b7, 1);
  EXPECT_EQ(h->x43, 0x3C);
  EXPECT_EQ(h->x43_b2, 1);
  EXPECT_EQ(h->x43_b7, 0);
  EXPECT_EQ(h->x44, 0x44);
  EXPECT_EQ(h->x45, 0x45);
  EXPECT_EQ(h->x46[1], 0x47);
  EXPECT_EQ(f.registry.name_of(h->jobj), "quorl_types::gen::TKV_JObj");
  EXPECT_EQ(bits(h->x4C.x), words.at(0x4C));
  EXPECT_EQ(bits(h->x58.z), words.at(0x60));
  EXPECT_EQ(bits(h->hurt_coll_pos.y), words.at(0x68));
  EXPECT_EQ(bits(h->coll_distance), words.at(0x70));
  EXPECT_EQ(h->victims_1[0].x4, words.at(0x78));
  EXPECT_EQ(h->victims_1[11].x4, words.at(0xD0));
  EXPECT_EQ(h->victims_2[11].x4, words.at(0x130));
  for (const HitVictim& v : h->victims_1) EXPECT_EQ(v.victim, nullptr);
  EXPECT_EQ(h->victims_2[11].victim, nullptr);  // untyped without an in-place base
  ASSERT_NE(h->x134.owner, nullptr);
  EXPECT_EQ(f.registry.name_of(h->x134.owner), "quorl_types::gen::TKV_GObj");

  EXPECT_EQ(flagged->x134.hit_grabbed_victim_only, 0x80);
  for (std::size_t i = 1; i < sizeof flagged->x134; ++i) EXPECT_EQ(raw(flagged->x134)[i], 0) << i;

  EXPECT_EQ(f.issues, (std::vector<std::string>{"void* to 0x600: untyped, read as null (in HitCapsule @ 0x0)"}));
}

TEST(FighterRuntimeRecords, FlatCapsuleRadiusWordsAndPoints) {
  Bytes img(64, 0);
  put32(img, 0, 0x3FC00000);  // 1.5
  put32(img, 4, 0x11111111);
  put32(img, 8, 0x22222222);
  put32(img, 12, 0x33333333);
  for (std::uint32_t i = 0; i < 9; ++i) put32(img, 16 + 4 * i, 0x3F800000u + (i << 20));
  auto [c, f] = decode_one<FlatCapsule>(img, 0);
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  EXPECT_EQ(c->radius, 1.5f);
  EXPECT_EQ(c->x4, 0x11111111u);
  EXPECT_EQ(c->x8, 0x22222222u);
  EXPECT_EQ(c->xC, 0x33333333u);
  EXPECT_EQ(c->a.x, 1.0f);
  EXPECT_EQ(c->a.z, std::bit_cast<float>(0x3FA00000u));
  EXPECT_EQ(c->b.x, std::bit_cast<float>(0x3FB00000u));
  EXPECT_EQ(c->contact.z, std::bit_cast<float>(0x40000000u));
}

TEST(FighterRuntimeRecords, ColourOverlayData) {
  Bytes img(256, 0);
  const std::uint8_t word[4] = {0xFC, 0x01, 0x23, 0x45};
  std::memcpy(&img[0], word, 4);
  put32(img, 8, 0xFFFFFFFE);
  for (std::uint32_t i = 0; i < 120; ++i) img[12 + i] = std::uint8_t(0x80 + i);
  auto [c, inner, f] = decode<ColorOverlay_x8_t, ColorOverlay_UnkInner>(img, {0, 8});
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  EXPECT_EQ(c->light_color.r, 0xFC);
  EXPECT_EQ(c->light_color.g, 0x01);
  EXPECT_EQ(c->light_color.b, 0x23);
  EXPECT_EQ(c->light_color.a, 0x45);
  EXPECT_EQ(inner->x0, -2);
  EXPECT_EQ(inner->x4[0], 0x80);
  EXPECT_EQ(inner->x4[118], 0x80 + 118);
  EXPECT_EQ(inner->x7B, 0x80 + 119);
}

}  // namespace
