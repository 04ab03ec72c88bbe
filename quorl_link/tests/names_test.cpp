// The link name table and calls by name through the seam dispatcher.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_engine/src/display/view_aspect.hpp"
#include "quorl_link/src/link_table.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "quorl_runtime/src/tu/generator.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lb_00F9.hpp"
#include "tests/support/panic_text.hpp"

using quorl::link::StubSwitch;
using quorl::link::StubSwitchScope;
using quorl_link_abi::CallSite;

namespace {

std::uint64_t call(std::string_view name, std::initializer_list<std::uint64_t> words = {}) {
  std::uint64_t dummy = 0;
  return quorl_link_abi::call_by_name(CallSite::one_slot, name, words.size() ? words.begin() : &dummy, words.size());
}

class ByName : public ::testing::Test {
 protected:
  void SetUp() override { quorl_link::seams_gen::install_defaults(); }
};

TEST(LinkTable, SortedByBytesWithoutDuplicates) {
  for (auto table : {quorl_link::link_table(), quorl_link::link_table_two_object()}) {
    for (std::size_t i = 1; i < table.size(); ++i) {
      std::string_view a(table[i - 1].name, table[i - 1].length), b(table[i].name, table[i].length);
      ASSERT_LT(quorl_link::compare_names(a, b), 0) << a << " / " << b;
    }
  }
  auto t = quorl_link::link_table();
  ASSERT_EQ(t.size(), 7249u);
  EXPECT_EQ(std::string_view(t.front().name, t.front().length), "Camera_8002A4AC");
  EXPECT_EQ(std::string_view(t.back().name, t.back().length), "wrapper");
  auto two = quorl_link::link_table_two_object();
  ASSERT_EQ(two.size(), 76u);
  EXPECT_EQ(std::string_view(two.front().name, two.front().length), "GObj_GXReorder");
  EXPECT_EQ(std::string_view(two.back().name, two.back().length), "plStale_UpdateStaleMovesFromItem");
}

TEST(LinkTable, BothLookupsFindEveryName) {
  auto names = quorl_link::link_names();
  auto table = quorl_link::link_table();
  ASSERT_EQ(names.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::string_view n(names[i].name, names[i].length);
    ASSERT_EQ(n, std::string_view(table[i].name, table[i].length));
    ASSERT_EQ(quorl_link::find_exact(table, n), table[i].entry) << n;
    // The folded scan finds the first record that folds equal: itself or its
    // upper-case twin, which sorts first.
    quorl_link::LinkFn folded = quorl_link::find_folded(table, n);
    ASSERT_NE(folded, nullptr) << n;
  }
  for (const auto& e : quorl_link::link_table_two_object()) {
    std::string_view n(e.name, e.length);
    EXPECT_EQ(quorl_link::lookup(quorl_link::link_table_two_object(), n), e.entry);
    EXPECT_EQ(quorl_link::lookup(table, n), nullptr) << n;
  }
}

TEST(LinkTable, LookupEdgeCases) {
  auto t = quorl_link::link_table();
  auto exact = quorl_link::find_exact(t, "ftcamera_800762f4");
  ASSERT_NE(exact, nullptr);
  EXPECT_NE(exact, quorl_link::find_exact(t, "ftCamera_800762F4"));
  EXPECT_EQ(quorl_link::find_exact(t, "FTCAMERA_800762F4"), nullptr);
  EXPECT_EQ(quorl_link::lookup(t, "FTCAMERA_800762F4"), quorl_link::find_exact(t, "ftCamera_800762F4"));
  EXPECT_EQ(quorl_link::lookup(t, "ftCo"), nullptr);
  EXPECT_EQ(quorl_link::lookup(t, ""), nullptr);
  EXPECT_EQ(quorl_link::lookup(t, std::string(59, 'a')), nullptr);
  EXPECT_EQ(quorl_link::lookup(t, "GObj_GXReorder"), nullptr);
  // A do-nothing name returns without effect.
  auto nothing = quorl_link::find_exact(t, "ftQf_SpecialAirSStart_IASA");
  EXPECT_EQ(nothing, reinterpret_cast<quorl_link::LinkFn>(&quorl_link::do_nothing_entry));
  nothing();
}

TEST(LinkTable, UnbuiltEntryFollowsTheMissingRule) {
  auto t = quorl_link::link_table();
  auto entry = reinterpret_cast<std::uint64_t (*)()>(quorl_link::find_exact(t, "Camera_8002A4AC"));
  StubSwitchScope boot(StubSwitch::boot, true), render(StubSwitch::render, true);
  EXPECT_EQ(entry(), 0u);
}

TEST(LinkTableDeath, UnbuiltEntryOutsideTheRenderPassEndsTheProcess) {
  auto entry =
      reinterpret_cast<std::uint64_t (*)()>(quorl_link::find_exact(quorl_link::link_table(), "Camera_8002A4AC"));
  EXPECT_DEATH(entry(), "TODO: Camera_8002A4AC is not ported");
}

TEST(LinkTable, BuiltEntryReachesTheRuntimeFunction) {
  auto entry = quorl_link::find_exact(quorl_link::link_table(), "TKV_GObjFree");
  EXPECT_EQ(entry, reinterpret_cast<quorl_link::LinkFn>(quorl_link_abi::guarded<&::TKV_GObjFree>));
}

TEST_F(ByName, WordsFollowTheConversionRules) {
  // fabsf reads only the low 32 bits of its word.
  EXPECT_EQ(call("fabsf", {0xFFFFFFFF80000000ull}), 0u);
  EXPECT_EQ(quorl_link_abi::call_by_name_as<float>(CallSite::one_slot, "fabsf", -2.5f), 2.5f);
  struct Case {
    std::uint64_t w, h, fmt, mip, levels, size;
  };
  for (Case c : {Case{640, 480, 4, 0, 0, 614400}, Case{640, 480, 0, 0, 0, 153600}, Case{640, 480, 6, 0, 0, 1228800},
                 Case{1, 1, 0, 1, 8, 32}, Case{0x10000 + 640, 480, 4, 0, 0, 614400}}) {
    EXPECT_EQ(call("GXGetTexBufferSize", {c.w, c.h, c.fmt, c.mip, c.levels}), c.size) << c.w << " " << c.fmt;
  }
}

TEST_F(ByName, MissingNamesTakeEachPath) {
  EXPECT_EQ(call("OSReport"), 0u);
  EXPECT_EQ(call("GXBegin"), 0u);
  EXPECT_EQ(call("Vuru_DefineBaseKind"), ~0ull);
  EXPECT_EQ(call("Vuru_DefineIsNone"), 0u);
  EXPECT_EQ(call("Gfx_SeedCoreCount"), 0u);
  EXPECT_EQ(quorl::test::panic_text([] { call("gxbegin"); }), "TODO ext: gxbegin is in a TU that is not ported yet");
  EXPECT_EQ(quorl::test::panic_text([] { call("GXBegin "); }), "TODO ext: GXBegin  is in a TU that is not ported yet");
  {
    StubSwitchScope boot(StubSwitch::boot, true), render(StubSwitch::render, true);
    EXPECT_EQ(call("gxbegin"), 0u);
    EXPECT_EQ(call("ftDemo_ObjAllocInit"), 0u);  // native not built: tolerated
  }
  StubSwitchScope boot(StubSwitch::boot, true);
  EXPECT_EQ(quorl::test::panic_text([] { call("Unknown_Name"); }),
            "TODO ext: Unknown_Name is in a TU that is not ported yet");
  EXPECT_EQ(quorl::test::panic_text([] { call("ftDemo_ObjAllocInit"); }), "TODO: ftDemo_ObjAllocInit is not ported");
  EXPECT_EQ(quorl::test::panic_text([] { call("TKV_JObjRemoveAll"); }),
            "index out of bounds: the len is 0 but the index is 0");
}

TEST_F(ByName, JointLookUpReachesItsBody) {
  // root 0: first 1, second 2.
  TKV_JObj root{}, first{}, second{};
  root.child = &first;
  first.parent = &root;
  first.next = &second;
  second.parent = &root;
  const auto word = [](const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
  struct Case {
    std::vector<std::uint64_t> numbers;  // the words after root and output
    std::vector<const TKV_JObj*> want;
    std::uint64_t found;
  };
  const Case cases[] = {
      {{0, 2, 1, 0xFFFFFFFF}, {&root, &second, &first}, 3},
      // Only the low 32 bits of a word are the number.
      {{0xABCD000000000002ull, 0x1234FFFFFFFFull}, {&second}, 1},
      {{5, 1}, {nullptr, &first}, 1},
      {{0xFFFFFFFF, 0}, {}, 0},
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    TKV_JObj* out[4] = {&root, &root, &root, &root};
    std::vector<std::uint64_t> words = {word(&root), word(out)};
    words.insert(words.end(), c.numbers.begin(), c.numbers.end());
    EXPECT_EQ(quorl_link_abi::call_by_name(CallSite::one_slot, "lb_80011E24", words.data(), words.size()), c.found);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out[i], i < c.want.size() ? c.want[i] : &root) << c.numbers.size() << " " << i;
    }
  }
  // A null root finds nothing and writes nothing.
  TKV_JObj* out[1] = {&root};
  EXPECT_EQ(call("lb_80011E24", {0, word(out), 0}), 0u);
  EXPECT_EQ(out[0], &root);
  EXPECT_EQ(quorl::test::panic_text([] { call("lb_80011E24", {1}); }),
            "index out of bounds: the len is 1 but the index is 1");
}

TEST_F(ByName, MaterialBitsWaitForTheDisplayPipeline) {
  // The material's render-mode call answers through its seam: nothing
  // changes and nothing stops.
  ASSERT_TRUE(lb_00F9::TKV_MObjSetFlags.installed());
  TKV_MObj mobj{};
  mobj.rendermode = 0x10;
  TKV_DObj dobj{};
  dobj.mobj = &mobj;
  lb_DObjChainSetRenderModeFlags(&dobj, 0x4000000);
  EXPECT_EQ(mobj.rendermode, 0x10u);
}

TEST_F(ByName, JointRemoveAllReachesItsBody) {
  // Two roots in a sibling chain, each holding one reference beyond the
  // first: removal unlinks them and drops that reference only.
  TKV_JObj second{};
  second.object.ref_count = 1;
  TKV_JObj first{};
  first.object.ref_count = 1;
  first.next = &second;
  EXPECT_EQ(quorl::test::panic_text([&] { call("TKV_JObjRemoveAll", {reinterpret_cast<std::uintptr_t>(&first)}); }),
            "");
  EXPECT_EQ(first.next, nullptr);
  EXPECT_EQ(first.object.ref_count, 0);
  EXPECT_EQ(second.object.ref_count, 0);
  EXPECT_EQ(quorl::test::panic_text([] { call("TKV_JObjRemoveAll", {0}); }), "");
}

TEST_F(ByName, StageSlotParticlesClearReachesItsBody) {
  // A stage generator whose particles still live is deferred; another
  // link's generator is left alone.
  TKV_Generator stage{}, other{};
  stage.linkNo = 3;
  stage.numChild = 1;
  stage.random = -1;
  other.linkNo = 0;
  other.random = -1;
  stage.next = &other;
  TKV_Generator* saved = psState.generators;
  psState.generators = &stage;
  EXPECT_EQ(quorl::test::panic_text([] { call("TKV_StageSlotParticlesClear"); }), "");
  psState.generators = saved;
  EXPECT_EQ(stage.genLife, 1);
  EXPECT_EQ(stage.random, 0.0f);
  EXPECT_EQ(other.genLife, 0);
  EXPECT_EQ(other.random, -1.0f);
}

struct ForeachSeen {
  TKV_AObj* aobj;
  void* owner;
  std::uint32_t word;
};

std::vector<ForeachSeen>& foreach_seen() {
  static std::vector<ForeachSeen> seen;
  return seen;
}

TEST_F(ByName, JointAnimationRowsReachTheirBodies) {
  TKV_AObj anim{};
  anim.flags = AOBJ_STOPPED;
  TKV_JObj child{};
  TKV_JObj root{};
  root.child = &child;
  child.parent = &root;
  child.aobj = &anim;
  auto at = [](auto p) { return quorl_link_abi::to_word(p); };
  // The frame is the low half's f32 bits.
  EXPECT_EQ(call("TKV_JObjReqAnim", {at(&child), 0xFFFFFFFF00000000ull | std::bit_cast<std::uint32_t>(2.5f)}), 0u);
  EXPECT_EQ(anim.curr_frame, 2.5f);
  EXPECT_EQ(anim.flags, AOBJ_JUST_SET);

  // The walk's extra word is read as its format says: f32 bits, a u32, or
  // none at all (zero).
  auto f32_form = +[](TKV_AObj* a, void* owner, float f) {
    foreach_seen().push_back({a, owner, std::bit_cast<std::uint32_t>(f)});
  };
  auto u32_form = +[](TKV_AObj* a, void* owner, std::uint32_t u) { foreach_seen().push_back({a, owner, u}); };
  EXPECT_EQ(call("TKV_ForeachAnim", {at(&root), TKV_ANIM_JOBJ, TKV_AnimMask(TKV_ANIM_JOBJ), at(f32_form), AOBJ_ARG_AOF,
                                     0xABCD000000000000ull | std::bit_cast<std::uint32_t>(-3.0f)}),
            0u);
  EXPECT_EQ(call("TKV_ForeachAnim", {at(&root), TKV_ANIM_JOBJ, 0xFFFFFFFF, at(u32_form), AOBJ_ARG_AOU, 0x100000007ull}),
            0u);
  EXPECT_EQ(call("TKV_ForeachAnim", {at(&root), TKV_ANIM_JOBJ, 0xFFFFFFFF, at(u32_form), AOBJ_ARG_AOU}), 0u);
  EXPECT_EQ(
      call("TKV_ForeachAnim", {at(&root), TKV_ANIM_JOBJ, TKV_AnimMask(TKV_ANIM_DOBJ), at(u32_form), AOBJ_ARG_AOU}),
      0u);  // no joint kind in the mask: nothing visited
  ASSERT_EQ(foreach_seen().size(), 3u);
  EXPECT_EQ(foreach_seen()[0].aobj, &anim);
  EXPECT_EQ(foreach_seen()[0].owner, &child);
  EXPECT_EQ(foreach_seen()[0].word, std::bit_cast<std::uint32_t>(-3.0f));
  EXPECT_EQ(foreach_seen()[1].word, 7u);
  EXPECT_EQ(foreach_seen()[2].word, 0u);
  EXPECT_EQ(quorl::test::panic_text([] {
              call("TKV_ForeachAnim", {0, 6, 0, 0});
            }),
            "index out of bounds: the len is 4 but the index is 4");
}

TEST_F(ByName, EmptySlotsStop) {
  quorl_link_abi::set_resolver(quorl_link_abi::Resolver::fallback, nullptr);
  EXPECT_EQ(quorl::test::panic_text([] { call("GXBegin"); }), "TODO: GXBegin is not ported");
}

std::uint64_t host_resolver(const char*, std::uint64_t, const std::uint64_t*, std::uint64_t) { return 77; }

TEST_F(ByName, PrimaryIsKeptOnceSet) {
  quorl_link_abi::set_resolver(quorl_link_abi::Resolver::primary, &host_resolver);
  quorl_link::seams_gen::install_primary();
  std::uint64_t dummy = 0;
  EXPECT_EQ(quorl_link_abi::call_by_name(CallSite::two_slot, "GXBegin", &dummy, 0), 77u);
  EXPECT_EQ(quorl_link_abi::call_by_name(CallSite::one_slot, "GXBegin", &dummy, 0), 0u);
  quorl_link_abi::set_resolver(quorl_link_abi::Resolver::primary, nullptr);
  quorl_link::seams_gen::install_primary();
  EXPECT_EQ(quorl_link_abi::resolver(quorl_link_abi::Resolver::primary), &quorl_link::seams_gen::dispatch);
}

TEST_F(ByName, AspectBitsAndSceneKind) {
  quorl_engine::display::set_aspect(quorl_engine::display::unset);
  EXPECT_EQ(call("View_AspectBits"), 0x3FAAAAABu);
  quorl_engine::display::set_aspect(std::bit_cast<std::uint32_t>(2.0f));
  call("View_SceneBegin", {3});
  EXPECT_EQ(call("View_AspectBits"), std::bit_cast<std::uint32_t>(2.0f));
  call("View_SceneBegin", {5});
  EXPECT_EQ(call("View_AspectBits"), 0x3FAAAAABu);
  quorl_engine::display::set_aspect(quorl_engine::display::unset);
}

TEST(FormatPrintf, Cases) {
  const char* ab = "ab";
  struct Case {
    const char* format;
    std::uint64_t word;
    const char* out;
  };
  for (Case c :
       {Case{"%-3s", reinterpret_cast<std::uintptr_t>(ab), " ab"}, Case{"100%%", 0, "100%"},
        Case{"%05d", 0xFFFFFFFF, "-0001"}, Case{"%x/%X", 0xAB, "ab/0"}, Case{"%4u", 7, "   7"}, Case{"%q", 1, "q"}}) {
    EXPECT_EQ(quorl_link::seams::format_printf(c.format, &c.word, 1), c.out) << c.format;
  }
  EXPECT_EQ(quorl_link::seams::format_printf(nullptr, nullptr, 0), "");
}

}  // namespace

// Units of the test that import functions not built yet through seams.
std::int64_t OSGetTime();
std::int32_t CARDProbe(std::int32_t channel);
std::int32_t Wb_RenderOption(std::int32_t option, std::int32_t fallback);
std::int32_t Qel_SlotInternal(std::int32_t slot);

namespace seam_unit {
QUORL_IMPORT_SEAM(OSGetTime);
QUORL_IMPORT_SEAM(CARDProbe);
QUORL_IMPORT_SEAM(Wb_RenderOption);
QUORL_IMPORT_SEAM(Qel_SlotInternal);
}  // namespace seam_unit

// Boot fills the seams before any test runs, so no import stays unbuilt.
static const bool seams_booted = (quorl_link::seams_gen::install_defaults(), true);

namespace {

std::int32_t real_card_probe(std::int32_t) { return 5; }
std::uint64_t ticks() { return 3; }

TEST(Seams, FilledOnlyWhereEmptyWithTheirNeutralAnswers) {
  ASSERT_TRUE(seams_booted);
  seam_unit::OSGetTime.fn = nullptr;
  seam_unit::CARDProbe.fn = &real_card_probe;
  quorl_link_abi::set_seam_tick_source(&ticks);
  quorl_link::seams_gen::install_defaults();
  EXPECT_EQ(seam_unit::CARDProbe(0), 5);  // a real body is kept
  EXPECT_EQ(seam_unit::OSGetTime(), 3 * 675000);
  EXPECT_EQ(seam_unit::Wb_RenderOption(1, 42), 42);
  EXPECT_EQ(seam_unit::Qel_SlotInternal(0), -1);
  EXPECT_EQ(quorl_link::gen::match_seam("Not_A_Seam", 10), 0);
  auto os_time = seam_unit::OSGetTime.fn;
  quorl_link::seams_gen::install_defaults();  // a second boot changes nothing
  EXPECT_EQ(seam_unit::OSGetTime.fn, os_time);
  auto answered = quorl_link_abi::seams_answered();
  EXPECT_NE(std::find(answered.begin(), answered.end(), "OSGetTime"), answered.end());
  seam_unit::CARDProbe.fn = nullptr;
  quorl_link::seams_gen::install_defaults();
  EXPECT_EQ(seam_unit::CARDProbe(0), -3);
  quorl_link_abi::set_seam_tick_source(nullptr);
}

}  // namespace
