#include <gtest/gtest.h>

#include <cmath>

#include "quorl_gx/src/draw/affine.hpp"
#include "quorl_gx/src/draw/prepare.hpp"
#include "quorl_gx/src/draw/readers.hpp"
#include "quorl_gx/src/shader/pipeline.hpp"

using namespace quorl_gx;
using namespace quorl_gx::state;
using namespace quorl_gx::shader;
namespace dr = quorl_gx::draw;
using Idx = std::vector<std::uint16_t>;

TEST(DrawExpand, IndexExpansions) {
  struct Row {
    const char* name;
    std::uint32_t primitive, count;
    Idx want;
  };
  const Row rows[] = {
      {"strip of 5", dr::kTriangleStrip, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {"strip of 4", dr::kTriangleStrip, 4, {0, 1, 2, 2, 1, 3}},
      {"strip of 2", dr::kTriangleStrip, 2, {}},
      {"fan of 4", dr::kTriangleFan, 4, {0, 1, 2, 0, 2, 3}},
      {"fan of 5", dr::kTriangleFan, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {"fan of 1", dr::kTriangleFan, 1, {}},
      {"two quads", dr::kQuads, 8, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}},
      {"quad and a half", dr::kQuads, 6, {0, 1, 2, 2, 3, 0}},
      {"triangles", dr::kTriangles, 3, {0, 1, 2}},
      {"lines", dr::kLines, 7, {0, 1, 3, 3, 2, 0}},
      {"line strip", dr::kLineStrip, 1, {0, 1, 3, 3, 2, 0}},
      {"points", dr::kPoints, 5, {0, 1, 3, 3, 2, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto got = dr::expand_primitive(r.primitive, r.count);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, r.want);
  }
  auto bad = dr::expand_primitive(0x88, 3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unsupported primitive type 136");
}

TEST(DrawExpand, InstanceCounts) {
  struct Row {
    std::uint32_t primitive, count, instances;
  };
  const Row rows[] = {{dr::kLines, 7, 3},         {dr::kLines, 1, 0},  {dr::kLineStrip, 1, 0},
                      {dr::kLineStrip, 5, 4},     {dr::kPoints, 5, 5}, {dr::kTriangles, 9, 1},
                      {dr::kTriangleStrip, 5, 1}, {dr::kQuads, 8, 1},  {dr::kTriangleFan, 4, 1}};
  for (const Row& r : rows) EXPECT_EQ(dr::instance_count(r.primitive, r.count), r.instances) << r.primitive;
}

namespace {

SharedBytes bytes(std::size_t n) { return SharedBytes::owned(std::vector<std::uint8_t>(n, 0)); }

// A position through 16-bit indices into an f32 x3 array of stride 12.
GxState indexed_position(std::size_t array_bytes) {
  GxState s;
  s.vtx_desc[9] = 3;
  s.vtx_fmt[1][9] = {1, 4, 0};
  s.arrays[9] = ArrayBinding{bytes(array_bytes), 0, std::uint32_t(array_bytes), 12, false};
  s.num_tev_stages = 1;
  return s;
}

}  // namespace

TEST(DrawPrepare, ByteCounts) {
  struct Row {
    const char* name;
    std::uint32_t attr, type, cnt_code, comp_type;
    std::uint8_t stride;  // array stride
    std::vector<std::uint8_t> vertices;
    std::uint32_t vertex_stride, needed;
  };
  const Row rows[] = {
      {"u16 position, largest index 9", 9, 3, 1, 4, 12, {0, 3, 0, 9, 0, 1}, 2, 9 * 12 + 12},
      {"u8 position 2 s16", 9, 2, 0, 3, 8, {4, 0, 2}, 1, 4 * 8 + 4},
      {"u8 colour RGBA8", 11, 2, 0, 5, 4, {7, 1}, 1, 7 * 4 + 4},
      {"u16 colour RGB565", 12, 3, 0, 0, 2, {1, 0, 0, 2}, 2, 256 * 2 + 2},
      {"u8 texcoord 2 f32", 15, 2, 1, 4, 8, {0, 3}, 1, 3 * 8 + 8},
      {"u16 normal, three indices", 10, 3, 2, 1, 9, {0, 1, 0, 5, 0, 2}, 6, 5 * 9 + 3},
      {"u8 normal 3 s16", 10, 2, 0, 3, 6, {2, 6}, 1, 6 * 6 + 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GxState s;
    s.vtx_desc[r.attr] = r.type;
    s.vtx_fmt[0][r.attr] = {r.cnt_code, r.comp_type, 0};
    s.arrays[r.attr] = ArrayBinding{bytes(4096), 16, 4000, r.stride, false};
    const std::uint32_t count = std::uint32_t(r.vertices.size()) / r.vertex_stride;
    auto d = dr::prepare_draw(s, dr::kTriangles, 0, count, r.vertices);
    ASSERT_TRUE(d) << (s.messages.empty() ? "" : s.messages.back());
    EXPECT_EQ(d->config->vertex_stride, r.vertex_stride);
    const ArraySnapshot& a = d->arrays[r.attr - 9];
    EXPECT_EQ(a.size, r.needed);
    EXPECT_EQ(a.offset, 16u);
    EXPECT_EQ(a.data.data, s.arrays[r.attr].data.data);
    for (std::uint32_t k = 0; k < 12; ++k)
      if (k != r.attr - 9) EXPECT_FALSE(d->arrays[k].data) << k;
  }
}

TEST(DrawPrepare, DirectPositionAndColourMakeA16ByteVertex) {
  GxState s;
  s.vtx_desc[9] = 1;
  s.vtx_desc[11] = 1;
  s.vtx_fmt[3][9] = {1, 4, 0};
  s.vtx_fmt[3][11] = {0, 5, 0};
  const std::vector<std::uint8_t> v(16 * 4, 0);
  auto d = dr::prepare_draw(s, dr::kQuads, 3, 4, v);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->config->vertex_stride, 16);
  EXPECT_EQ(d->vertices, v);
  EXPECT_EQ(d->indices, (Idx{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(d->vtx_fmt, 3u);
  EXPECT_EQ(d->count, 4u);
  EXPECT_EQ(d->instances, 1u);
}

TEST(DrawPrepare, DropsWhatCannotBeFetched) {
  const std::vector<std::uint8_t> v = {0, 9, 0, 2, 0, 1};
  {
    GxState s = indexed_position(120);
    s.arrays[9].data = {};
    EXPECT_FALSE(dr::prepare_draw(s, dr::kTriangles, 1, 3, v));
    EXPECT_EQ(s.messages, std::vector<std::string>{"indexed attr 9 has no array"});
  }
  {
    GxState s = indexed_position(119);
    EXPECT_FALSE(dr::prepare_draw(s, dr::kTriangles, 1, 3, v));
    EXPECT_EQ(s.messages, std::vector<std::string>{"indexed attr 9 references 120 bytes, array is 119 bytes"});
  }
  {
    // The binding's size counts from its offset.
    GxState s = indexed_position(130);
    s.arrays[9].offset = 16;
    s.arrays[9].size = 200;
    EXPECT_FALSE(dr::prepare_draw(s, dr::kTriangles, 1, 3, v));
    EXPECT_EQ(s.messages, std::vector<std::string>{"indexed attr 9 references 120 bytes, array is 114 bytes"});
  }
  {
    GxState s = indexed_position(120);
    EXPECT_FALSE(dr::prepare_draw(s, 0x88, 1, 3, v));
    EXPECT_EQ(s.messages, std::vector<std::string>{"unsupported primitive type 136"});
  }
  {
    GxState s = indexed_position(120);
    s.vtx_fmt[1][9].comp_type = 7;
    EXPECT_FALSE(dr::prepare_draw(s, dr::kTriangles, 1, 3, v));
    EXPECT_EQ(s.messages, std::vector<std::string>{"comp_type_size: Unsupported component type 7"});
  }
  {
    GxState s = indexed_position(120);
    EXPECT_FALSE(dr::prepare_draw(s, dr::kTriangles, 1, 0, v));
    EXPECT_TRUE(s.messages.empty());
  }
  {
    GxState s = indexed_position(120);
    auto d = dr::prepare_draw(s, dr::kTriangles, 1, 3, v);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->arrays[0].size, 120u);
    EXPECT_TRUE(d->indices.empty());
  }
}

TEST(DrawPrepare, RecordCarriesTheCurrentState) {
  GxState s = indexed_position(4096);
  s.cur_mtx = 4;
  s.pose = 77;
  s.mtx_tags[2] = 9;
  s.viewport = {10, 20, 300, 200, 0, 1};
  s.scissor = {1, 2, 3, 4};
  s.tex_maps[1].user_value = 0x80001234;
  s.tluts[19].count = 16;
  s.palette = std::make_shared<std::vector<std::uint32_t>>(24, 1u);
  const std::vector<std::uint8_t> v = {0, 0, 0, 1};
  const Idx given = {1, 0, 1};
  auto d = dr::prepare_draw(s, dr::kLines, 1, 2, v, given);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->indices, given);
  EXPECT_EQ(d->instances, 1u);
  EXPECT_EQ(d->primitive, dr::kLines);
  EXPECT_EQ(d->cur_mtx, 4u);
  EXPECT_EQ(d->pose, 77u);
  EXPECT_EQ(d->mtx_tags[2], 9u);
  EXPECT_EQ(d->viewport, s.viewport);
  EXPECT_EQ(d->scissor, s.scissor);
  EXPECT_EQ(d->tex_maps[1].user_value, 0x80001234u);
  ASSERT_EQ(d->tluts.size(), 20u);
  EXPECT_EQ(d->tluts[19].count, 16);
  EXPECT_FALSE(d->copy);
  // The palette goes only with a configuration that uses it.
  EXPECT_FALSE(d->palette);
  s.vtx_desc[0] = 1;
  auto tri = dr::prepare_draw(s, dr::kTriangles, 1, 3, std::vector<std::uint8_t>(9, 0));
  ASSERT_TRUE(tri);
  EXPECT_EQ(tri->palette, s.palette);
}

TEST(DrawPrepare, ConfigurationIsSharedWhileTheStateHolds) {
  GxState s = indexed_position(4096);
  const std::vector<std::uint8_t> v(6, 0);
  auto a = dr::prepare_draw(s, dr::kTriangles, 1, 3, v);
  auto b = dr::prepare_draw(s, dr::kTriangles, 1, 3, v);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->config.get(), b->config.get());
  ASSERT_TRUE(s.config_cache);
  EXPECT_EQ(s.config_cache->config.get(), a->config.get());
  // A tail change is a new configuration too.
  s.blend_type = 1;
  auto c = dr::prepare_draw(s, dr::kTriangles, 1, 3, v);
  ASSERT_TRUE(c);
  EXPECT_NE(c->config.get(), a->config.get());
  EXPECT_EQ(c->config->blend_type, 1u);
  EXPECT_EQ(s.config_cache->config.get(), c->config.get());
  // Another primitive kind with its own line mode as well.
  auto d = dr::prepare_draw(s, dr::kPoints, 1, 3, v);
  ASSERT_TRUE(d);
  EXPECT_NE(d->config.get(), c->config.get());
  EXPECT_EQ(d->config->line_mode, 3);
  EXPECT_EQ(d->instances, 3u);
}

TEST(DrawReaders, BigEndianWordsAndChunks) {
  const std::vector<std::uint8_t> b = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  std::span<const std::uint8_t> cur(b);
  EXPECT_EQ(dr::read_be_words(cur, 1), (std::vector<std::uint32_t>{0x12345678}));
  EXPECT_EQ(cur.size(), 2u);
  EXPECT_EQ(dr::read_be_words(cur, 2), (std::vector<std::uint32_t>{0x9ABC0000, 0}));
  EXPECT_TRUE(cur.empty());

  const std::vector<std::uint8_t> chunks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const auto got = dr::take_u16_per_chunk(chunks, 3);
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t k = 0; k < got.size(); ++k) {
    std::uint8_t stored[2];
    std::memcpy(stored, &got[k], 2);
    EXPECT_EQ(stored[0], chunks[k * 3]);
    EXPECT_EQ(stored[1], chunks[k * 3 + 1]);
  }
  EXPECT_TRUE(dr::take_u16_per_chunk(chunks, 0).empty());
}

TEST(DrawAffine, RotationAndScale) {
  // 90 degrees about z, scales 2, 3, 4, translation left out.
  const std::array<std::array<float, 4>, 3> m = {{{0, -3, 0, 5}, {2, 0, 0, 6}, {0, 0, 4, 7}}};
  auto r = dr::decompose_affine(m);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->scale[0], 2);
  EXPECT_FLOAT_EQ(r->scale[1], 3);
  EXPECT_FLOAT_EQ(r->scale[2], 4);
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(r->rotation[0], 0, 1e-6);
  EXPECT_NEAR(r->rotation[1], 0, 1e-6);
  EXPECT_NEAR(r->rotation[2], h, 1e-6);
  EXPECT_NEAR(r->rotation[3], h, 1e-6);

  // 180 degrees about x: the trace is negative, the x branch answers.
  auto flip = dr::decompose_affine({{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}}});
  ASSERT_TRUE(flip);
  EXPECT_NEAR(std::abs(flip->rotation[0]), 1, 1e-6);
  EXPECT_NEAR(flip->rotation[3], 0, 1e-6);

  EXPECT_FALSE(dr::decompose_affine({{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}));  // mirror
  EXPECT_FALSE(dr::decompose_affine({{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}}}));   // flat
  const float nan = std::nanf("");
  EXPECT_FALSE(dr::decompose_affine({{{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}));
}
