#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "quorl_engine/src/gxbridge/bridge.hpp"
#include "quorl_engine/src/gxbridge/entries.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

namespace gb = quorl_engine::gxbridge;
namespace e = quorl_engine::gxbridge::entries;

// The bridge's context is process-wide: each test starts from a taken frame.
void drain() {
  gb::Frame f;
  gb::copy_disp(true);
  gb::take_frame(f);
}

void position_format() {
  e::GXClearVtxDesc();
  e::GXSetVtxAttrFmt(0, 9, 1, 4, 0);
}

TEST(GxBridgeTest, ADrawEndsAtTheNextStateCall) {
  drain();
  position_format();
  e::GXBegin(0x90, 0, 0xFFFF);
  for (int i = 0; i < 3; ++i) e::GXPosition3f32(float(i), 1, 2);
  quorl_gx::api::GxContext& open = gb::open_context();
  ASSERT_TRUE(open.in_begin);
  e::GXSetLineWidth(6, 0);
  EXPECT_FALSE(open.in_begin);
  gb::end_frame();
  gb::Frame f;
  gb::take_frame(f);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size(), 1u);
  EXPECT_EQ((*f)[0].primitive, 0x90u);
  EXPECT_EQ((*f)[0].count, 3u);
  EXPECT_EQ((*f)[0].vertices.size(), 36u);
  gb::take_frame(f);
  EXPECT_FALSE(f);
}

TEST(GxBridgeTest, PoseTagsReachTheDraws) {
  drain();
  position_format();
  gb::set_pose_tag(6, 91);
  gb::set_pose(4);
  e::GXBegin(0xA8, 0, 2);
  e::GXPosition3f32(0, 0, 0);
  e::GXPosition3f32(1, 1, 1);
  e::GXCopyDisp(nullptr, 1);
  gb::Frame f;
  gb::take_frame(f);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size(), 1u);
  EXPECT_EQ((*f)[0].mtx_tags[2], 91u);
  EXPECT_EQ((*f)[0].pose, 4u);
  EXPECT_EQ((*f)[0].instances, 1u);
}

TEST(GxBridgeTest, EntriesRunMarkedAsEngineCode) {
  EXPECT_FALSE(gb::in_engine());
  {
    gb::InEngine mark;
    EXPECT_TRUE(gb::in_engine());
    { gb::InEngine inner; }
    EXPECT_TRUE(gb::in_engine());
  }
  EXPECT_FALSE(gb::in_engine());
}

TEST(GxBridgeTest, ViewsAreCopiedOncePerRange) {
  static std::uint8_t region[4096];
  for (int i = 0; i < 4096; ++i) region[i] = std::uint8_t(i);
  auto base = reinterpret_cast<std::uintptr_t>(region);
  gb::register_region(base, sizeof region);
  EXPECT_FALSE(gb::memory_view(0, 16, false));
  gb::CacheStats before = gb::cache_stats();
  gb::SharedBytes a = gb::memory_view(base + 16, 32, false);
  gb::SharedBytes b = gb::memory_view(base + 16, 32, false);
  gb::SharedBytes c = gb::memory_view(base + 16, 64, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.data, b.data);
  EXPECT_NE(a.data, c.data);
  EXPECT_EQ(a.span()[0], 16);
  gb::CacheStats after = gb::cache_stats();
  EXPECT_EQ(after.copies - before.copies, 2u);
  EXPECT_EQ(after.copied_total - before.copied_total, 96u);
  // The view is a copy: the game may change its memory afterwards.
  region[16] = 0xEE;
  EXPECT_EQ(a.span()[0], 16);
  // Past the region's end a view is cut short.
  EXPECT_EQ(gb::memory_view(base + 4090, 100, false).size, 6u);
  gb::invalidate_range(base, base + 4096);
  EXPECT_EQ(gb::cache_stats().copies, before.copies);
  gb::SharedBytes again = gb::memory_view(base + 16, 32, false);
  EXPECT_EQ(again.span()[0], 0xEE);
  gb::release_recent_copies();
  EXPECT_EQ(gb::cache_totals().first, 0u);
}

TEST(GxBridgeTest, ArraysInARegionShareOneWholeCopy) {
  drain();
  static std::uint8_t data[256];
  auto base = reinterpret_cast<std::uintptr_t>(data);
  gb::register_region(base, sizeof data);
  gb::CacheStats before = gb::cache_stats();
  e::GXSetArray(9, data + 12, 12);
  e::GXSetArray(13, data + 100, 8);
  gb::CacheStats after = gb::cache_stats();
  EXPECT_EQ(after.region_copies - before.region_copies, 1u);
  EXPECT_EQ(after.region_bytes - before.region_bytes, 256u);
  gb::copy_disp(true);
  const auto& arrays = gb::open_context().decoder.arrays;
  EXPECT_EQ(arrays[9].offset, 12u);
  EXPECT_EQ(arrays[9].stride, 12);
  EXPECT_EQ(arrays[13].offset, 100u);
  EXPECT_EQ(arrays[13].size, 156u);
  EXPECT_EQ(arrays[9].data.data, arrays[13].data.data);
  // A null address unbinds.
  e::GXSetArray(9, nullptr, 0);
  gb::copy_disp(true);
  EXPECT_FALSE(gb::open_context().decoder.arrays[9].data);
}

TEST(GxBridgeTest, LightObjectsAreKeptByAddress) {
  drain();
  quorl_runtime::gx::GXLightObj light{};
  e::GXInitLightDir(&light, 0, 0, 1);
  e::GXInitLightColor(&light, {255, 0, 0, 255});
  e::GXInitLightPos(&light, 1, 2, 3);
  e::GXInitLightDistAttn(&light, 10, 0.5f, 1);
  e::GXLoadLightObjImm(&light, 0x4);
  gb::copy_disp(true);
  const auto& l = gb::open_context().decoder.lights[2];
  EXPECT_EQ(l.dir[2], -1.0f);
  EXPECT_TRUE(std::signbit(l.dir[0]));
  EXPECT_EQ(l.color[0], 1.0f);
  EXPECT_EQ(l.pos[1], 2.0f);
  EXPECT_EQ(l.dist_att[0], 1.0f);
  EXPECT_EQ(l.dist_att[1], 0.1f);
  EXPECT_EQ(l.cos_att[0], 1.0f);
  quorl_runtime::gx::GXLightObj spot{};
  e::GXInitLightSpot(&spot, 90, 2);
  e::GXLoadLightObjImm(&spot, 0x1);
  gb::copy_disp(true);
  float r = std::cos(90 * 3.1415927f / 180.0f);
  EXPECT_NE(r, 0.0f);
  EXPECT_EQ(gb::open_context().decoder.lights[0].cos_att[0], -r / (1.0f - r));
}

TEST(GxBridgeTest, DisplayListOfNothingRecordsNothing) {
  drain();
  quorl_gx::api::GxContext& c = gb::gx_context();
  c.buf.clear();
  e::GXCallDisplayList(nullptr, 12);
  static std::uint8_t list[4] = {0x48, 0, 0, 0};
  e::GXCallDisplayList(list, 0);
  EXPECT_TRUE(c.buf.empty());
}

}  // namespace

namespace {

TEST(GxBridgeTest, TextureSizesFollowTheTiles) {
  EXPECT_EQ(e::texture_size(1, 10, 10, false), 192u);
  EXPECT_EQ(e::texture_size(6, 4, 4, true), 192u);
  EXPECT_EQ(e::texture_size(14, 16, 16, false), 128u);
  EXPECT_EQ(e::texture_size(61, 3, 3, false), 9u * 32u);
  // Eleven levels at most.
  std::uint64_t sum = 0;
  for (std::uint32_t s = 4096, i = 0; i < 11; s /= 2, ++i) sum += e::texture_size(4, s, s, false);
  EXPECT_EQ(e::texture_size(4, 4096, 4096, true), sum);
}

TEST(GxBridgeTest, TextureObjectsAreKeptByAddress) {
  drain();
  static std::uint8_t image[512];
  static std::uint8_t game_obj[32];
  image[0] = 0xAB;
  gb::register_region(reinterpret_cast<std::uintptr_t>(image), sizeof image);
  EXPECT_EQ(e::GXGetTexObjWidth(game_obj), 0u);
  e::GXInitTexObj(game_obj, image, 8, 8, 6, 0, 0, 0);
  EXPECT_EQ(e::GXGetTexObjWidth(game_obj), 8u);
  EXPECT_EQ(e::GXGetTexObjHeight(game_obj), 8u);
  EXPECT_EQ(e::GXGetTexObjFmt(game_obj), 6u);
  e::GXLoadTexObj(game_obj, 3);
  gb::copy_disp(true);
  const auto& map = gb::open_context().decoder.tex_maps[3];
  ASSERT_TRUE(map.data);
  EXPECT_EQ(map.data.size, 256u);
  EXPECT_EQ(map.data.span()[0], 0xAB);
  EXPECT_EQ(map.width, 8u);
  EXPECT_EQ(map.format, 6u);
}

TEST(GxBridgeTest, UnknownPalettesLoadNothingAndBadPaletteCountsAreSkipped) {
  drain();
  quorl_gx::api::GxContext& c = gb::gx_context();
  c.buf.clear();
  static std::uint8_t unknown[8];
  e::GXLoadTlut(unknown, 1);
  std::uint32_t words[24 * 65] = {};
  e::GXAuroraLoadPalette(0, 0, words);
  e::GXAuroraLoadPalette(65, 0, words);
  EXPECT_TRUE(c.buf.empty());
  e::GXAuroraLoadPalette(1, 0, words);
  EXPECT_EQ(c.buf.size(), 3u + 2 + 4 + 24 * 4);
}

}  // namespace

namespace {

TEST(GxBridgeTest, DepthTextureCallsAreLoggedWhenAsked) {
  drain();
  EXPECT_EQ(quorl::test::capture_stderr([] { e::GXSetZTexture(1, 0x11, 5); }), "");
  setenv("QUORL_GX_ZTEX_LOG", "", 1);
  EXPECT_EQ(quorl::test::capture_stderr([] { e::GXSetZTexture(1, 0x11, 5); }),
            "gx: GXSetZTexture op 1 fmt 17 bias 5\n");
  unsetenv("QUORL_GX_ZTEX_LOG");
}

}  // namespace

namespace {

TEST(GxBridgeTest, AFullCacheEvictsTheOldestQuarter) {
  constexpr std::uint64_t mib = 1u << 20;
  static std::vector<std::uint8_t> memory(56 * mib);
  auto base = reinterpret_cast<std::uintptr_t>(memory.data());
  gb::register_region(base, memory.size());
  gb::release_recent_copies();
  gb::CacheStats start = gb::cache_stats();
  ASSERT_EQ(start.copy_bytes, 0u);
  std::vector<gb::SharedBytes> views;
  for (std::uint64_t i = 0; i < 6; ++i) views.push_back(gb::memory_view(base + i * 8 * mib, 8 * mib, false));
  EXPECT_EQ(gb::cache_stats().copy_bytes, 48 * mib);
  // The oldest is used again, so the next oldest go first.
  gb::memory_view(base, 8 * mib, false);
  gb::memory_view(base + 48 * mib, 8 * mib, false);
  gb::CacheStats after = gb::cache_stats();
  // Down to three quarters of the budget less the new copy, then the new copy.
  EXPECT_EQ(after.evictions - start.evictions, 3u);
  EXPECT_EQ(after.copy_bytes, 32 * mib);
  // The evicted ranges are copied again; the kept one is not.
  std::uint64_t copied = after.copied_total;
  gb::memory_view(base, 8 * mib, false);
  EXPECT_EQ(gb::cache_stats().copied_total, copied);
  gb::memory_view(base + 8 * mib, 8 * mib, false);
  EXPECT_EQ(gb::cache_stats().copied_total, copied + 8 * mib);
  gb::release_recent_copies();
}

}  // namespace

namespace {

TEST(GxBridgeTest, ProbedViewsReadOnlyMappedMemory) {
  std::vector<std::uint8_t> outside(64, 0x5A);
  auto at = reinterpret_cast<std::uintptr_t>(outside.data());
  EXPECT_FALSE(gb::memory_view(at, 64, false));
  gb::SharedBytes probed = gb::memory_view(at, 64, true);
  ASSERT_TRUE(probed);
  EXPECT_EQ(probed.size, 64u);
  EXPECT_EQ(probed.span()[63], 0x5A);
  void* hole = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(hole, MAP_FAILED);
  EXPECT_FALSE(gb::probe_readable(reinterpret_cast<std::uintptr_t>(hole), 16));
  EXPECT_FALSE(gb::memory_view(reinterpret_cast<std::uintptr_t>(hole), 16, true));
  munmap(hole, 4096);
  EXPECT_FALSE(gb::memory_view(0x100, 16, true));
  gb::release_recent_copies();
}

}  // namespace
