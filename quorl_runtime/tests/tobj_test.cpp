// Texture-animation tracks applied to a texture object, and the texture
// matrix and texture map index mappings.
#include "quorl_runtime/src/tu/tobj.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/objpools.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "tests/fixtures/curve_writer.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace gen = quorl_types::gen;
using quorl::test::panic_text;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A texture object with every record the tracks may reach; the image table
// has three entries, the middle one absent.
struct TexEnv {
  gen::TKV_ImageDesc images[3]{};
  gen::TKV_ImageDesc* table[3] = {&images[0], nullptr, &images[2]};
  gen::_TKV_Tlut* tlut_table[1] = {nullptr};
  gen::_TKV_TexLODDesc lod{};
  gen::_TKV_TObjTev tev{};
  gen::TKV_TObj tobj{};
  std::uint32_t table_length = 3;

  static TexEnv*& active() {
    static TexEnv* env = nullptr;
    return env;
  }

  TexEnv() {
    active() = this;
    tobj.imagetbl = table;
    tobj.tluttbl = tlut_table;
    tobj.lod = &lod;
    tobj.tev = &tev;
    tobj.flags = 0x11;
    tobj::imagetbl_length.fn = [](TKV_TObj* t) { return t == &active()->tobj ? active()->table_length : 0u; };
  }
  ~TexEnv() {
    tobj::imagetbl_length.fn = nullptr;
    active() = nullptr;
  }

  void apply(std::uint32_t track, float value) {
    TKV_ObjData v{};
    v.fv = value;
    TObjUpdateFunc(&tobj, track, &v);
  }
};

// The fields a track may write, as text.
std::string fields(const gen::TKV_TObj& t) {
  auto c = [](const gen::GXColor& x) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", x.r, x.g, x.b, x.a); };
  return fmt::format("t {} {} s {} {} r {} {} {} b {} p {} lod {} k {} c0 {} c1 {} f {:08x}", t.translate.x,
                     t.translate.y, t.scale.x, t.scale.y, t.rotate.x, t.rotate.y, t.rotate.z, t.blending, t.tlut_no,
                     t.lod->LODBias, c(t.tev->konst), c(t.tev->tev0), c(t.tev->tev1), t.flags);
}

TEST(TObjUpdateFunc, EachTrackWritesItsFieldAndOnlyTheMatrixTracksMarkTheMatrix) {
  struct Case {
    std::uint32_t track;
    float value;
    const char* want;
  } cases[] = {
      {2, 0.25f, "t 0.25 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 80000011"},
      {3, -1.5f, "t 0 -1.5 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 80000011"},
      {4, 2.0f, "t 0 0 s 2 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 80000011"},
      {5, 3.0f, "t 0 0 s 0 3 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 80000011"},
      {6, 0.5f, "t 0 0 s 0 0 r 0.5 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 80000011"},
      {7, 0.75f, "t 0 0 s 0 0 r 0 0.75 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 80000011"},
      {8, -3.0f, "t 0 0 s 0 0 r 0 0 -3 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 80000011"},
      {9, 0.5f, "t 0 0 s 0 0 r 0 0 0 b 0.5 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {24, 0.125f, "t 0 0 s 0 0 r 0 0 0 b 0.125 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {10, 2.9f, "t 0 0 s 0 0 r 0 0 0 b 0 p 2 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {10, -2.9f, "t 0 0 s 0 0 r 0 0 0 b 0 p -2 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {10, kNaN, "t 0 0 s 0 0 r 0 0 0 b 0 p -2147483648 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {10, 3e9f, "t 0 0 s 0 0 r 0 0 0 b 0 p 2147483647 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {11, -0.5f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod -0.5 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {12, 1.2f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 32000000 c0 00000000 c1 00000000 f 00000011"},
      {13, 0.5f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 007f0000 c0 00000000 c1 00000000 f 00000011"},
      {14, 1.5f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00007e00 c0 00000000 c1 00000000 f 00000011"},
      {15, 1.0f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 000000ff c0 00000000 c1 00000000 f 00000011"},
      {16, -0.5f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 81000000 c1 00000000 f 00000011"},
      {17, kNaN, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {18, kInf, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 0000ff00 c1 00000000 f 00000011"},
      {19, 0.2f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000033 c1 00000000 f 00000011"},
      {20, 0.1f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 19000000 f 00000011"},
      {23, 0.999f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 000000fe f 00000011"},
      {0, 5.0f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {25, 5.0f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
      {0xFFFFFFFF, 5.0f, "t 0 0 s 0 0 r 0 0 0 b 0 p 0 lod 0 k 00000000 c0 00000000 c1 00000000 f 00000011"},
  };
  for (const Case& c : cases) {
    TexEnv env;
    env.apply(c.track, c.value);
    EXPECT_EQ(fields(env.tobj), c.want) << "track " << c.track << " value " << c.value;
    EXPECT_EQ(env.tobj.imagedesc, nullptr) << c.track;
  }
}

TEST(TObjUpdateFunc, TheImageTrackSelectsPresentEntriesOnly) {
  TexEnv env;
  env.apply(1, 2.7f);
  EXPECT_EQ(env.tobj.imagedesc, &env.images[2]);
  env.apply(1, 1.0f);  // absent: the current image stays
  EXPECT_EQ(env.tobj.imagedesc, &env.images[2]);
  env.apply(1, -0.9f);  // truncated towards zero
  EXPECT_EQ(env.tobj.imagedesc, &env.images[0]);
  env.apply(1, 2.0f);
  env.apply(1, kNaN);  // NaN is index 0
  EXPECT_EQ(env.tobj.imagedesc, &env.images[0]);
  EXPECT_EQ(env.tobj.flags, 0x11u);
}

TEST(TObjUpdateFunc, TheImageTrackStopsWithoutATableOrOutsideIt) {
  TexEnv env;
  struct Case {
    float value;
    const char* want;
  } cases[] = {
      {3.0f, "index out of bounds: the len is 3 but the index is 3"},
      {-1.0f, "index out of bounds: the len is 3 but the index is -1"},
      {kInf, "index out of bounds: the len is 3 but the index is 2147483647"},
      {-kInf, "index out of bounds: the len is 3 but the index is -2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_text([&] { env.apply(1, c.value); }), c.want) << c.value;
  EXPECT_EQ(env.tobj.imagedesc, nullptr);
  env.tobj.imagetbl = nullptr;
  EXPECT_EQ(panic_text([&] { env.apply(1, 0.0f); }), "tobj.c:276 assert");
}

TEST(TObjUpdateFunc, MissingRecordsStopOrSkipAsTheirTrackSays) {
  TexEnv env;
  env.tobj.tluttbl = nullptr;
  env.apply(10, 4.0f);
  EXPECT_EQ(env.tobj.tlut_no, 0);
  env.tobj.lod = nullptr;
  EXPECT_EQ(panic_text([&] { env.apply(11, 1.0f); }), "NULL lod");
  env.tobj.tev = nullptr;
  for (std::uint32_t track = 12; track <= 23; ++track) {
    EXPECT_EQ(panic_text([&] { env.apply(track, 1.0f); }), "NULL tev") << track;
  }
  // The other tracks need none of them.
  for (std::uint32_t track : {2u, 9u, 24u, 25u}) EXPECT_EQ(panic_text([&] { env.apply(track, 1.0f); }), "") << track;
}

TEST(TObjUpdateFunc, RunsAsAnAnimationObjectsUpdateFunction) {
  TexEnv env;
  TKV_ObjUpdateFunc update = &TObjUpdateFunc;
  TKV_ObjData v{};
  v.fv = 0.5f;
  update(&env.tobj, TOBJ_TRACK_SCALE_U, &v);
  EXPECT_EQ(env.tobj.scale.x, 0.5f);
  EXPECT_EQ(env.tobj.flags, 0x80000011u);
}

// Three tracks stepped frame by frame by an animation object: konst red
// ramps 0 -> 1, the image index ramps 0 -> 2 and the U scale 1 -> 3, over
// four frames.
TEST(TObjUpdateFunc, TracksSteppedByAnAnimationObject) {
  namespace fx = quorl::fixtures;
  using fx::CurveKey;
  quorl_runtime_test::PoolEnv pools;
  TKV_AObjInitAllocData();
  TKV_FObjInitAllocData();
  TKV_AObjInitEndCallBack();
  TexEnv env;
  fx::Bytes red = fx::write_curve(std::vector<CurveKey>{{2, 0.0, 0, 4}, {2, 1.0}});
  fx::Bytes image = fx::write_curve(std::vector<CurveKey>{{2, 0.0, 0, 4}, {2, 2.0}});
  fx::Bytes scale = fx::write_curve(std::vector<CurveKey>{{2, 1.0, 0, 4}, {2, 3.0}});
  TKV_FObjDesc scale_desc{nullptr,     static_cast<std::uint32_t>(scale.size()), 0.0f, TOBJ_TRACK_SCALE_U, 0, 0, 0,
                          scale.data()};
  TKV_FObjDesc image_desc{&scale_desc, static_cast<std::uint32_t>(image.size()), 0.0f, TOBJ_TRACK_IMAGE, 0, 0, 0,
                          image.data()};
  TKV_FObjDesc red_desc{&image_desc, static_cast<std::uint32_t>(red.size()), 0.0f, TOBJ_TRACK_KONST_R, 0, 0, 0,
                        red.data()};
  TKV_AObjDesc anim{0, 4.0f, &red_desc, nullptr};
  TKV_AObj* a = TKV_AObjLoadDesc(&anim);
  TKV_AObjReqAnim(a, 0.0f);
  std::vector<std::string> frames;
  for (int i = 0; i < 5; ++i) {
    env.tobj.flags = 0;
    TKV_AObjInterpretAnim(a, &env.tobj, &TObjUpdateFunc);
    int image_at = env.tobj.imagedesc == nullptr ? -1 : static_cast<int>(env.tobj.imagedesc - env.images);
    frames.push_back(fmt::format("red {} image {} scale {} flags {:08x}", env.tev.konst.r, image_at, env.tobj.scale.x,
                                 env.tobj.flags));
  }
  EXPECT_EQ(frames, (std::vector<std::string>{
                        "red 0 image 0 scale 1 flags 80000000",
                        "red 63 image 0 scale 1.5 flags 80000000",
                        "red 127 image 0 scale 2 flags 80000000",  // entry 1 is absent
                        "red 191 image 0 scale 2.5 flags 80000000",
                        "red 255 image 2 scale 3 flags 80000000",
                    }));
  EXPECT_NE(a->flags & AOBJ_STOPPED, 0u);
  TKV_AObjRemove(a);
}

TEST(TKV_Index2TexMtx, ThreeIdsApartFromThirtyUpToTheIdentity) {
  struct Case {
    std::uint32_t index, id;
  } cases[] = {{0, 30}, {1, 33}, {5, 45}, {9, 57}, {10, 60}};
  for (const Case& c : cases) EXPECT_EQ(TKV_Index2TexMtx(c.index), c.id) << c.index;
  EXPECT_EQ(panic_text([] { TKV_Index2TexMtx(11); }), "texmtx index exceed hardware limit (11).");
  EXPECT_EQ(panic_text([] { TKV_Index2TexMtx(0xFFFFFFFF); }), "texmtx index exceed hardware limit (4294967295).");
}

TEST(TKV_Index2TexMap, TheSameNumberUpToSeven) {
  for (std::uint32_t i = 0; i <= 7; ++i) EXPECT_EQ(TKV_Index2TexMap(i), i);
  EXPECT_EQ(panic_text([] { TKV_Index2TexMap(8); }), "tobj.c:1800 assert");
  EXPECT_EQ(panic_text([] { TKV_Index2TexMap(100); }), "tobj.c:1800 assert");
}

}  // namespace
