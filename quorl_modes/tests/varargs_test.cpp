// Calls with a variable argument list: the words each form hands on.
#include "quorl_modes/src/tu/ext_hook_varargs.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_modes/tests/forwarder_env.hpp"

namespace {

using ext_hook::ArgList;
using ext_hook::WordList;
using quorl_link_abi::Resolver;
using namespace quorl_modes_test;

std::uint64_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::vector<std::uint64_t> words_of(const ArgList& l) { return {l.data(), l.data() + l.size()}; }

TEST(ArgLists, NothingIsAllocatedForAnEmptyList) {
  ArgList empty;
  EXPECT_EQ(empty.capacity(), 0u);
  EXPECT_NE(empty.data(), nullptr);
  ArgList grown;
  grown.push(1);
  EXPECT_EQ(grown.capacity(), 4u);
  for (std::uint64_t w : {2, 3, 4, 5}) grown.push(w);
  EXPECT_EQ(grown.capacity(), 8u);
  EXPECT_EQ(words_of(grown), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

struct PairCase {
  const char* what;
  void* first;
  std::vector<std::uint64_t> words;
  std::vector<std::uint64_t> want;
};

TEST(ArgLists, SymbolPairsEndWithExactlyOneNull) {
  int out = 0;
  const std::uint64_t a = address(&out);
  const PairCase cases[] = {
      {"no words", &out, {}, {a, 0}},
      {"a pair", &out, {0x1000, a}, {a, 0x1000, a, 0}},
      {"already ended", &out, {0x1000, a, 0}, {a, 0x1000, a, 0}},
      {"null first, no words", nullptr, {}, {0}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    ArgList pairs = ext_hook::varargs::symbol_pairs(c.first, WordList{c.words.data(), c.words.size()});
    EXPECT_EQ(words_of(pairs), c.want);
  }
}

TEST_F(Forwarders, FallbackFormsPassFixedWordsThenTheCallersWords) {
  EXPECT_EQ(stop_text([] { ext_hook::varargs::OSReport("x", WordList{nullptr, 0}); }), "TODO: OSReport is not ported");
  quorl_link_abi::set_resolver(Resolver::primary, resolver<0>);
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  answer = 3;
  const std::uint64_t more[2] = {7, 0xFFFFFFFFFFFFFFFFu};
  int text = 0;
  EXPECT_EQ(ext_hook::varargs::TKV_SisLib_803A6B98(&text, 1.0f, -2.0f, "f", WordList{more, 2}), 3u);
  ext_hook::varargs::OSReport("f", WordList{more, 1});
  ext_hook::varargs::lbArchive_LoadSections(nullptr, &text, WordList{more, 2});
  ASSERT_EQ(calls().size(), 3u);
  for (const Call& c : calls()) EXPECT_EQ(c.via, "fallback");
  EXPECT_EQ(calls()[0].name, "TKV_SisLib_803A6B98");
  EXPECT_EQ(calls()[0].words[1], 0x3F800000u);
  EXPECT_EQ(calls()[0].words[2], 0xC0000000u);
  EXPECT_EQ(calls()[0].words.size(), 6u);
  EXPECT_EQ(calls()[0].words[5], 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(calls()[1].words.size(), 2u);
  EXPECT_EQ(calls()[2].words, (std::vector<std::uint64_t>{0, address(&text), 7, 0xFFFFFFFFFFFFFFFFu}));
  // The own slot gets the list as given.
  static WordList seen{};
  ext_hook::varargs::OSReport_override.fn = [](const char*, WordList l) { seen = l; };
  ext_hook::varargs::OSReport("f", WordList{more, 2});
  ext_hook::varargs::OSReport_override.fn = nullptr;
  EXPECT_EQ(seen.words, more);
  EXPECT_EQ(seen.count, 2u);
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(Forwarders, ArchiveLoadsAreOfferedThenGetTheSymbolList) {
  static std::vector<std::uint64_t> list;
  ext_hook::varargs::native::lbArchive_LoadSymbols.fn = [](const char*, const std::uintptr_t* l, std::int32_t n) {
    list.assign(l, l + n);
    return static_cast<TKV_Archive*>(nullptr);
  };
  int out = 0;
  ext_hook::varargs::lbArchive_LoadSymbols("a.dat", &out, WordList{nullptr, 0});
  EXPECT_EQ(list, (std::vector<std::uint64_t>{address(&out), 0}));
  list.clear();
  quorl_link_abi::oracle::install({});
  ext_hook::varargs::lbArchive_LoadSymbols("a.dat", &out, WordList{nullptr, 0});
  EXPECT_EQ(quorl_link_abi::oracle::remove()->call_count, 1u);
  EXPECT_TRUE(list.empty());
  ext_hook::varargs::native::lbArchive_LoadSymbols.fn = nullptr;
}

TEST_F(Forwarders, ResultUnitFormsGiveTheHookTypedCells) {
  ext_hook::gmresult_hook.set(unit_hook);
  int out = 0;
  const ext_hook::TypedCell mine[2] = {ext_hook::typed_cell(std::int32_t{5}), ext_hook::typed_cell("sym")};
  gmresult::lbArchive_80016DBC("b.dat", &out, mine, 2);
  const std::uint32_t indices[2] = {4, 0xFFFFFFFFu};
  TKV_JObj* joints[2] = {};
  gmresult::lb_80011E24(nullptr, joints, indices, 2);
  gmresult::TKV_SisLib_803A6B98(nullptr, 1.5f, 2.5f, "%d", mine, 1);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[0].name, "lbArchive_80016DBC");
  ASSERT_EQ(calls()[0].cells.size(), 4u);
  EXPECT_EQ(calls()[0].cells[0].tag, static_cast<std::uint32_t>(ext_hook::CellTag::text));
  EXPECT_EQ(calls()[0].cells[1].tag, static_cast<std::uint32_t>(ext_hook::CellTag::pointer));
  EXPECT_EQ(calls()[0].cells[2].value, 5u);
  ASSERT_EQ(calls()[1].cells.size(), 4u);
  EXPECT_EQ(calls()[1].cells[1].tag, static_cast<std::uint32_t>(ext_hook::CellTag::output));
  EXPECT_EQ(calls()[1].cells[3].value, 0xFFFFFFFFu);
  ASSERT_EQ(calls()[2].cells.size(), 5u);
  EXPECT_EQ(calls()[2].cells[1].f32_bits, std::bit_cast<std::uint32_t>(1.5f));
}

TEST_F(Forwarders, ResultUnitFormsWithoutAHookConvertByTag) {
  static std::vector<std::uint64_t> list;
  ext_hook::varargs::native::lbArchive_LoadSymbolsHooked.fn = [](const char*, const std::uintptr_t* l, std::int32_t n) {
    list.assign(l, l + n);
    return static_cast<TKV_Archive*>(nullptr);
  };
  int out = 0;
  static const char sym[] = "sym";
  const ext_hook::TypedCell mine[3] = {ext_hook::typed_cell(std::int32_t{5}), ext_hook::typed_cell(sym),
                                       ext_hook::typed_cell(&out)};
  gmresult::lbArchive_80016DBC("b.dat", &out, mine, 3);
  EXPECT_EQ(list, (std::vector<std::uint64_t>{address(&out), 0, address(sym), address(&out)}));
  ext_hook::varargs::native::lbArchive_LoadSymbolsHooked.fn = nullptr;

  static std::string printed;
  static bool null_text = false;
  ext_hook::varargs::native::TKV_SisLib_803A6B98.fn = [](void*, float, float, const char* t, std::uint64_t n) {
    null_text = t == nullptr;
    printed = t != nullptr ? std::string(t, n) : "";
    return std::int32_t{-4};
  };
  const ext_hook::TypedCell values[5] = {ext_hook::typed_cell(std::int32_t{-3}), ext_hook::typed_cell(0.5f),
                                         ext_hook::typed_cell(0.25), ext_hook::typed_cell("ok"),
                                         ext_hook::TypedCell{9, 0, 77, 0}};
  EXPECT_EQ(gmresult::TKV_SisLib_803A6B98(nullptr, 0, 0, "%d %.2f %.2f %s %d", values, 5), -4);
  EXPECT_EQ(printed, "-3 0.50 0.25 ok 0");
  EXPECT_FALSE(null_text);
  gmresult::TKV_SisLib_803A6B98(nullptr, 0, 0, nullptr, values, 5);
  EXPECT_TRUE(null_text);
  ext_hook::varargs::native::TKV_SisLib_803A6B98.fn = nullptr;
}

}  // namespace

namespace {

TEST_F(Forwarders, ItemSwitchCopiesAndTheFloorQuery) {
  quorl_link_abi::set_resolver(Resolver::fallback, resolver<1>);
  answer = 0xFFFFFFFF00000007u;
  EXPECT_EQ(item_switch::OSReport("f", WordList{nullptr, 0}), 7u);
  EXPECT_EQ(calls()[0].words.size(), 1u);
  const std::uint64_t five[5] = {1, 2, 3, 4, 5};
  item_switch::lb_80011E24(nullptr, nullptr, WordList{five, 5});
  EXPECT_EQ(calls()[1].words, (std::vector<std::uint64_t>{0, 0, 1, 2, 3, 4, 5}));

  calls().clear();
  quorl_link_abi::set_resolver(Resolver::mode_hook, resolver<2>);
  static bool own = false;
  ext_hook::hook_first::mpCheckFloor_override.fn = [](float, float, float, float, float, void*, void*, void*, void*,
                                                      std::int32_t, std::int32_t, std::int32_t, void*,
                                                      void*) -> std::uint64_t {
    own = true;
    return 0;
  };
  ext_hook::hook_first::mpCheckFloor(0, 0, 0, 0, 1.0f, nullptr, nullptr, nullptr, nullptr, -1, 0, 0, nullptr, nullptr);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].via, "mode_hook");
  EXPECT_EQ(calls()[0].words.size(), 14u);
  EXPECT_EQ(calls()[0].words[4], 0x3F800000u);
  EXPECT_EQ(calls()[0].words[9], 0xFFFFFFFFFFFFFFFFu);
  EXPECT_FALSE(own);
  quorl_link_abi::set_resolver(Resolver::mode_hook, nullptr);
  ext_hook::hook_first::mpCheckFloor(0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
  EXPECT_TRUE(own);
  ext_hook::hook_first::mpCheckFloor_override.fn = nullptr;
  quorl_link_abi::set_resolver(Resolver::fallback, nullptr);
  EXPECT_EQ(stop_text([] {
              ext_hook::hook_first::mpCheckFloor(0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                                 nullptr);
            }),
            "TODO: mpCheckFloor is not ported");
}

}  // namespace
