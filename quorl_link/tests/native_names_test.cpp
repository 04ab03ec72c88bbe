// The native by-name table: where it stands in the order of a call by name,
// how its rows read their words and shape their answers, and the rows whose
// work is done right in the table.
#include "quorl_link/src/ext_dispatch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_link/gen/native_names.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_modes/src/tu/gm_1A3F.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl_link_abi::DispatchAnswer;

std::uint64_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uint64_t f32(float f) { return std::bit_cast<std::uint32_t>(f); }

DispatchAnswer native(std::string_view name, std::initializer_list<std::uint64_t> words = {}) {
  std::uint64_t dummy = 0;
  return ext_dispatch::dispatch_native(name.data(), name.size(), words.size() ? words.begin() : &dummy, words.size());
}

// The whole order: the seam dispatcher as the resolvers call it.
std::uint64_t by_name(std::string_view name, std::initializer_list<std::uint64_t> words = {}) {
  std::uint64_t dummy = 0;
  return quorl_link::seams_gen::dispatch(name.data(), name.size(), words.size() ? words.begin() : &dummy, words.size());
}

// A scratch block whose first bytes a row may clear.
struct Block {
  std::array<std::uint8_t, 8> bytes{1, 2, 3, 4, 5, 6, 7, 8};
};

struct OrderCase {
  const char* stage;
  const char* name;
  std::vector<std::uint64_t> words;
  std::optional<std::uint64_t> answer;  // none: the call stops
  bool by_native_table;
};

TEST(NativeNames, EachStageOfTheOrderAnswersItsNames) {
  static TKV_DObj dobj{};
  dobj.flags = 0x30;
  const std::string unknown_stop = "TODO ext: Nothing_At_All is in a TU that is not ported yet";
  const OrderCase cases[] = {
      {"own rows", "fabsf", {f32(-2.0f)}, f32(2.0f), false},
      {"own rows", "Frontend_NativeSelect", {}, 1, false},
      {"native table", "TKV_DObjGetFlags", {address(&dobj)}, 0x30, true},
      {"native table", "TKV_JObjGetFlags", {0}, 0, true},
      {"native table", "MTXOrtho", {0, 0, 0, 0, 0, 0}, std::nullopt, true},  // too few words
      {"stub answers", "GXBegin", {}, 0, false},
      {"stub answers", "Vuru_DefineArtBaseCK", {}, ~std::uint64_t{0}, false},
      {"unhandled", "Nothing_At_All", {}, std::nullopt, false},
      {"unhandled", "tkv_dobjgetflags", {0}, std::nullopt, false},
      {"unhandled", "TKV_DObjGetFlags ", {0}, std::nullopt, false},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + ": " + c.name);
    std::uint64_t dummy = 0;
    const std::uint64_t* words = c.words.empty() ? &dummy : c.words.data();
    if (c.answer) {
      DispatchAnswer in_table =
          ext_dispatch::dispatch_native(c.name, std::string_view(c.name).size(), words, c.words.size());
      EXPECT_EQ(in_table.served(), c.by_native_table);
      EXPECT_EQ(quorl_link::seams_gen::dispatch(c.name, std::string_view(c.name).size(), words, c.words.size()),
                *c.answer);
    } else {
      std::string text = quorl::test::panic_text(
          [&] { quorl_link::seams_gen::dispatch(c.name, std::string_view(c.name).size(), words, c.words.size()); });
      if (c.by_native_table) {
        EXPECT_EQ(text, "index out of bounds: the len is 6 but the index is 6");
      } else {
        EXPECT_EQ(text, std::string("TODO ext: ") + c.name + " is in a TU that is not ported yet");
      }
    }
  }
  EXPECT_EQ(quorl::test::panic_text([] { by_name("Nothing_At_All"); }), unknown_stop);
  // Inside the lenient window an unknown name answers 0.
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  EXPECT_EQ(by_name("Nothing_At_All"), 0u);
}

TEST(NativeNames, EveryNameOfTheTableIsFoundAndNoOther) {
  for (int row = 0; row < ext_dispatch::native_count; ++row) {
    std::string_view name = ext_dispatch::native_info[row].name;
    ASSERT_EQ(ext_dispatch::match_native(name.data(), name.size()), row) << name;
    std::string shorter(name.substr(0, name.size() - 1));
    int other = ext_dispatch::match_native(shorter.data(), shorter.size());
    EXPECT_TRUE(other == -1 || ext_dispatch::native_info[other].name == shorter) << shorter;
  }
  EXPECT_EQ(ext_dispatch::native_count, 241);
}

TEST(NativeNames, UnbuiltFunctionsFollowTheMissingRule) {
  EXPECT_EQ(quorl::test::panic_text([] { native("gm_8016247C", {1}); }), "TODO: gm_8016247C is not ported");
  // Bound, the answer takes the row's shape: i32 sign-extended, u32 zero-extended.
  ext_dispatch::native::gm_8016247C.fn = [](std::uint32_t) { return std::int32_t{-1}; };
  ext_dispatch::native::fn_80160400.fn = [](std::uint32_t) { return 0xFFFFFFFFu; };
  EXPECT_EQ(native("gm_8016247C", {1}).value, 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(native("fn_80160400", {1}).value, 0x00000000FFFFFFFFu);
  ext_dispatch::native::gm_8016247C.fn = nullptr;
  ext_dispatch::native::fn_80160400.fn = nullptr;
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  DispatchAnswer a = native("gm_8016247C", {1});
  EXPECT_TRUE(a.served());
  EXPECT_EQ(a.value, 0u);
}

TEST(NativeNames, BuiltFunctionsAnswerInTheirShape) {
  TKV_RandInit(1);
  std::uint64_t bits = native("TKV_Randf").value;
  EXPECT_EQ(bits >> 32, 0u);
  EXPECT_GE(std::bit_cast<float>(static_cast<std::uint32_t>(bits)), 0.0f);
  // A word narrowed to the parameter: only the low bits of the bound count.
  TKV_RandInit(1);
  std::uint64_t drawn = native("TKV_Randi", {0xFFFFFFFF00000010u}).value;
  EXPECT_LT(drawn, 16u);
  // A menu's frame query by name.
  TKV_AObj aobj{};
  aobj.curr_frame = 12.5f;
  TKV_JObj joint{};
  joint.aobj = &aobj;
  EXPECT_EQ(native("mn_8022F298", {address(&joint)}).value, f32(12.5f));
}

TEST(NativeNames, MemzeroClearsOnlyALengthWhoseLowHalfIsNotZero) {
  Block b;
  native("memzero", {address(b.bytes.data()), 0});
  native("memzero", {address(b.bytes.data()), 0x100000000u});
  EXPECT_EQ(b.bytes[0], 1);
  native("memzero", {address(b.bytes.data()), 0x100000003u});
  EXPECT_EQ(b.bytes, (std::array<std::uint8_t, 8>{0, 0, 0, 4, 5, 6, 7, 8}));
}

TEST(NativeNames, MatrixRows) {
  float m[4][4];
  native("MTXOrtho", {address(m), f32(1), f32(-1), f32(-1), f32(1), f32(0), f32(1)});
  const float want[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], want[r][c]) << r << "," << c;

  float a[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  float copy[3][4] = {};
  native("PSMTXCopy", {address(a), address(copy)});
  EXPECT_EQ(copy[2][3], 12.0f);
  native("PSMTXCopy", {address(a), address(a)});
  EXPECT_EQ(a[1][1], 6.0f);

  Vec3 v{1.0f, -2.0f, 0.5f}, out{};
  native("PSVECScale", {address(&v), address(&out), f32(2.0f)});
  EXPECT_EQ(out.x, 2.0f);
  EXPECT_EQ(out.y, -4.0f);
  EXPECT_EQ(out.z, 1.0f);
}

TEST(NativeNames, FlagAccessorsLeaveNullObjectsAlone) {
  TKV_DObj d{};
  native("TKV_DObjSetFlags", {address(&d), 0x11});
  native("TKV_DObjClearFlags", {address(&d), 0x01});
  EXPECT_EQ(native("TKV_DObjGetFlags", {address(&d)}).value, 0x10u);
  for (const char* name : {"TKV_DObjSetFlags", "TKV_DObjClearFlags", "TKV_DObjGetFlags", "TKV_JObjGetDObj",
                           "TKV_CObjSetFov", "TKV_CObjSetProjectionType", "mn_80231634", "TKV_RObjSetFlags"}) {
    DispatchAnswer a = native(name, {0, 1});
    EXPECT_TRUE(a.served()) << name;
    EXPECT_EQ(a.value, 0u) << name;
  }
  TKV_JObj j{};
  j.u.dobj = &d;
  EXPECT_EQ(native("TKV_JObjGetDObj", {address(&j)}).value, address(&d));
  j.flags = JOBJ_SPLINE;
  EXPECT_EQ(native("TKV_JObjGetDObj", {address(&j)}).value, 0u);
  j.flags = JOBJ_PTCL;
  EXPECT_EQ(native("TKV_JObjGetDObj", {address(&j)}).value, 0u);
}

TEST(NativeNames, FieldOfViewOnlyForAPerspectiveCamera) {
  TKV_CObj cam{};
  cam.projection_type = 3;
  cam.projection_param.perspective.fov = 30.0f;
  native("TKV_CObjSetFov", {address(&cam), f32(45.0f)});
  EXPECT_EQ(cam.projection_param.perspective.fov, 30.0f);
  native("TKV_CObjSetProjectionType", {address(&cam), 0x101});
  EXPECT_EQ(cam.projection_type, 1);
  native("TKV_CObjSetFov", {address(&cam), f32(45.0f)});
  EXPECT_EQ(cam.projection_param.perspective.fov, 45.0f);
}

TEST(NativeNames, TwelveByteEntriesAndRecordFields) {
  std::uint8_t entries[36] = {};
  entries[12] = 7;
  entries[25] = 9;
  native("gm_8017DB58", {address(entries)});
  EXPECT_EQ(entries[0], 0x21);
  EXPECT_EQ(entries[12], 0x21);
  EXPECT_EQ(entries[24], 0x21);
  EXPECT_EQ(native("gm_8017DB78", {address(entries), 2}).value, 9u);
  EXPECT_EQ(native("gm_8017DB6C", {address(entries), 1}).value, 0x21u);
  std::uint64_t record[6] = {1, 2, 3, 4, 0xABCDEF0123456789u, 6};
  EXPECT_EQ(native("mn_80231634", {address(record)}).value, 0xABCDEF0123456789u);
}

TEST(NativeNames, AssertionStopsWithItsPlace) {
  EXPECT_EQ(quorl::test::panic_text([] {
              native("__assert", {address("jobj.h"), 0x10000019Bu, address("jobj")});
            }),
            "jobj.h:411: assertion failed: jobj");
}

TEST(NativeNames, SceneStateRowsReachTheModeLayer) {
  native("gm_SetNextGameModeStateId", {255});
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.next_state, 0);
  native("gm_SetNextGameModeStateId", {0x104});
  EXPECT_EQ(gm_1A3F::gm_GameModeStatus.next_state, 5);
}

}  // namespace
