// Memory pieces, the base classes built on them, change of class, lookup
// through the class hash and forgetting a class library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/object.hpp"
#include "quorl_runtime/tests/gobj_env.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

namespace gen = quorl_types::gen;
using quorl_runtime_test::panic_text;
using quorl_runtime_test::PoolEnv;

// The fake heap hands out 32-byte aligned blocks one after another; the
// class system starts from nothing and is forgotten afterwards.
struct PieceEnv : PoolEnv {
  PieceEnv() {
    tkvForgetClassLibrary(nullptr);
    tkvMemPieces = {};
  }
  ~PieceEnv() {
    tkvForgetClassLibrary(nullptr);
    tkvMemPieces = {};
  }
  std::uint8_t* heap_at(std::size_t offset) { return buffer.data() + offset; }
  static _TKV_MemoryEntry* entry(std::int32_t idx) { return tkvMemPieces.memory_list[idx]; }
};

std::vector<std::uint32_t> chain_sizes() {
  std::vector<std::uint32_t> out;
  _TKV_MemoryEntry* e = nullptr;
  for (std::int32_t i = 0; i < tkvMemPieces.nb_memory_list && e == nullptr; ++i) e = tkvMemPieces.memory_list[i];
  for (; e != nullptr; e = e->next) out.push_back(e->size);
  return out;
}

TEST(GetMemoryEntry, TheFirstTableHoldsTheIndexIn32Doubled) {
  struct Case {
    std::int32_t idx, length;
  } cases[] = {{0, 32}, {31, 32}, {32, 64}, {100, 128}, {128, 256}};
  for (const Case& c : cases) {
    PieceEnv env;
    _TKV_MemoryEntry* e = GetMemoryEntry(c.idx);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tkvMemPieces.nb_memory_list, c.length) << c.idx;
    EXPECT_EQ(e->size, static_cast<std::uint32_t>((c.idx + 1) * 32));
    EXPECT_EQ(e->nb_alloc + e->nb_free, 0u);
    EXPECT_EQ(PieceEnv::entry(c.idx), e);
  }
}

TEST(GetMemoryEntry, GrowingRecyclesTheOldTableAsAPieceOfClass7) {
  PieceEnv env;
  GetMemoryEntry(0);
  _TKV_MemoryEntry** old = tkvMemPieces.memory_list;
  ASSERT_EQ(reinterpret_cast<std::uint8_t*>(old), env.heap_at(0));
  _TKV_MemoryEntry* first = PieceEnv::entry(0);
  GetMemoryEntry(40);
  EXPECT_EQ(tkvMemPieces.nb_memory_list, 64);
  EXPECT_NE(tkvMemPieces.memory_list, old);
  EXPECT_EQ(PieceEnv::entry(0), first);  // the old pointers are copied over
  _TKV_MemoryEntry* seven = PieceEnv::entry(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->size, 256u);  // 32 pointers of 8 bytes
  EXPECT_EQ(seven->nb_free, 1u);
  EXPECT_EQ(seven->nb_alloc, 1u);
  EXPECT_EQ(reinterpret_cast<void*>(seven->free_list), static_cast<void*>(old));
  for (std::int32_t i = 0; i < 64; ++i) {
    if (i != 0 && i != 7 && i != 40) EXPECT_EQ(PieceEnv::entry(i), nullptr) << i;
  }
  // The recycled table is what a 256-byte request gets next.
  EXPECT_EQ(tkvAllocMemPiece(256), static_cast<void*>(old));
}

TEST(GetMemoryEntry, TheEntriesAreChainedInIncreasingSize) {
  PieceEnv env;
  for (std::int32_t idx : {5, 2, 9, 0, 7, 3}) GetMemoryEntry(idx);
  EXPECT_EQ(chain_sizes(), (std::vector<std::uint32_t>{32, 96, 128, 192, 256, 320}));
}

TEST(GetMemoryEntry, ANegativeIndexStops) {
  PieceEnv env;
  EXPECT_EQ(panic_text([] { GetMemoryEntry(-1); }), "__assert: class.c:171: idx >= 0");
  EXPECT_EQ(panic_text([] { tkvAllocMemPiece(0); }), "__assert: class.c:171: idx >= 0");
}

TEST(tkvAllocMemPiece, SizesGoToTheir32ByteClass) {
  struct Case {
    std::int32_t size, idx;
  } cases[] = {{1, 0}, {32, 0}, {33, 1}, {64, 1}, {65, 2}, {136, 4}};
  for (const Case& c : cases) {
    PieceEnv env;
    ASSERT_NE(tkvAllocMemPiece(c.size), nullptr);
    EXPECT_EQ(PieceEnv::entry(c.idx)->nb_alloc, 1u) << c.size;
  }
}

TEST(tkvAllocMemPiece, AFreshBlockIsSplitIntoThePieceAndTheRest) {
  PieceEnv env;
  // Table (256 bytes) and class-1 entry (32) come first; the block is
  // 32 x 32 bytes: a 64-byte piece and a 960-byte rest of class 29.
  void* piece = tkvAllocMemPiece(50);
  std::uint8_t* block = env.heap_at(256 + 32);
  EXPECT_EQ(piece, block);
  _TKV_MemoryEntry* rest = PieceEnv::entry(29);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->nb_alloc, 1u);
  EXPECT_EQ(rest->nb_free, 1u);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(rest->free_list), block + 64);
  EXPECT_EQ(PieceEnv::entry(1)->nb_alloc, 1u);
  EXPECT_EQ(PieceEnv::entry(1)->nb_free, 0u);
  EXPECT_EQ(env.leak_allocs, 1u);  // reported to the heap tracer
}

TEST(tkvAllocMemPiece, OnlyTheLargestClassTakesTheWholeBlock) {
  struct Case {
    std::int32_t size;
    std::uint32_t rest_pieces;  // 32-byte pieces left over
  } cases[] = {{32 * 32, 0}, {31 * 32, 1}};
  for (const Case& c : cases) {
    PieceEnv env;
    GetMemoryEntry(0);  // a table of 32
    void* piece = tkvAllocMemPiece(c.size);
    ASSERT_NE(piece, nullptr);
    std::uint32_t pieces = 0;
    for (std::int32_t i = 0; i < 32; ++i) {
      if (PieceEnv::entry(i) != nullptr) pieces += PieceEnv::entry(i)->nb_free;
    }
    EXPECT_EQ(pieces, c.rest_pieces) << c.size;
    EXPECT_EQ(PieceEnv::entry(0)->nb_free, c.rest_pieces) << c.size;
  }
}

TEST(tkvAllocMemPiece, AFreePieceOfALargerClassIsSplitFirst) {
  PieceEnv env;
  void* big = tkvAllocMemPiece(256);
  void* other = tkvAllocMemPiece(256);
  tkvFreeMemPiece(big, 256);
  std::size_t heap_before = env.used;
  void* small = tkvAllocMemPiece(64);
  EXPECT_EQ(small, big);
  _TKV_MemoryEntry* seven = PieceEnv::entry(7);
  _TKV_MemoryEntry* five = PieceEnv::entry(5);  // the 192-byte rest
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(five->free_list), static_cast<std::uint8_t*>(big) + 64);
  EXPECT_EQ(five->nb_free, 1u);
  EXPECT_EQ(five->nb_alloc, 1u);
  EXPECT_EQ(seven->nb_free, 0u);
  EXPECT_EQ(PieceEnv::entry(1)->nb_alloc, 1u);
  // The heap was asked only for the new entries.
  EXPECT_EQ(env.used - heap_before, 2u * 32);
  (void)other;
}

TEST(tkvFreeMemPiece, AFreedPieceIsTheNextOneHandedOut) {
  PieceEnv env;
  void* a = tkvAllocMemPiece(40);
  void* b = tkvAllocMemPiece(40);
  void* c = tkvAllocMemPiece(40);
  EXPECT_NE(a, b);
  tkvFreeMemPiece(a, 40);
  tkvFreeMemPiece(c, 40);
  EXPECT_EQ(PieceEnv::entry(1)->nb_free, 2u);
  EXPECT_EQ(tkvAllocMemPiece(64), c);  // last in, first out
  EXPECT_EQ(tkvAllocMemPiece(33), a);
  EXPECT_EQ(PieceEnv::entry(1)->nb_free, 0u);
  tkvFreeMemPiece(nullptr, 40);  // nothing, but the tracer hears of it
  EXPECT_EQ(env.leak_frees, 3u);
}

TEST(tkvObj, TheBaseClassCountsItsObjects) {
  PieceEnv env;
  gen::_TKV_Class* a = tkvNew(&tkvObj);
  gen::_TKV_Class* b = tkvNew(&tkvObj);
  gen::_TKV_Class* c = tkvNew(&tkvObj);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(tkvObj.head.parent, &tkvClass);
  EXPECT_STREQ(reinterpret_cast<const char*>(tkvObj.head.class_name), "tkv_obj");
  EXPECT_STREQ(reinterpret_cast<const char*>(tkvObj.head.library_name), "syspelquin_base_library");
  EXPECT_EQ(tkvObj.head.obj_size, static_cast<std::int16_t>(sizeof(gen::TKV_Obj)));
  EXPECT_EQ(tkvClass.head.child, &tkvObj);
  EXPECT_EQ(a->class_info, &tkvObj);
  struct Step {
    gen::_TKV_Class* destroyed;
    std::uint32_t exist, peak;
  } steps[] = {{nullptr, 3, 3}, {b, 2, 3}, {a, 1, 3}};
  for (const Step& s : steps) {
    if (s.destroyed != nullptr) class_op<DestroyOp>(tkvObj.destroy)(s.destroyed);
    EXPECT_EQ(tkvObj.head.nb_exist, s.exist);
    EXPECT_EQ(tkvObj.head.nb_peak, s.peak);
  }
  EXPECT_EQ(tkvClass.head.nb_exist, 0u);  // counts are per exact class
  // The freed objects come back last in, first out.
  EXPECT_EQ(tkvNew(&tkvObj), a);
  EXPECT_EQ(tkvObj.head.nb_exist, 2u);
  EXPECT_EQ(tkvObj.head.nb_peak, 3u);
}

// A class whose init fails: tkvNew gives none and the counts stay.
std::int32_t failing_init(gen::_TKV_Class*) { return -1; }

TEST(tkvNew, AFailedInitLeavesTheCountsAsBefore) {
  PieceEnv env;
  static gen::_TKV_ClassInfo failing{};
  failing = {};
  failing.head.info_init = op_word(+[] {
    tkvInitClassInfo(&failing, &tkvObj, "test_library", "failing", sizeof(gen::_TKV_ClassInfo), 16);
    failing.init = op_word(&failing_init);
  });
  EXPECT_EQ(tkvNew(&failing), nullptr);
  EXPECT_EQ(failing.head.nb_exist, 0u);
  EXPECT_EQ(failing.head.nb_peak, 1u);
  EXPECT_EQ(PieceEnv::entry(0)->nb_free, 1u);  // the piece went back
}

// Classes for tkvChangeClass: tkv_obj <- a8 (same size) <- {a8x, a8y};
// tkv_obj <- b8 (same size); tkv_obj <- c16 <- {c16x, c16y}, 16 bytes
// larger.
struct ChangeClasses {
  static inline gen::_TKV_ClassInfo a8, a8x, a8y, b8, c16, c16x, c16y;
  ChangeClasses() {
    auto reg = [](gen::_TKV_ClassInfo& info, gen::_TKV_ClassInfo* parent, const char* name, std::int16_t size) {
      info = {};
      tkvInitClassInfo(&info, parent, "test_library", name, sizeof(gen::_TKV_ClassInfo), size);
    };
    const auto obj = static_cast<std::int16_t>(sizeof(gen::TKV_Obj));
    reg(a8, &tkvObj, "a8", obj);
    reg(a8x, &a8, "a8x", obj);
    reg(a8y, &a8, "a8y", obj);
    reg(b8, &tkvObj, "b8", obj);
    reg(c16, &tkvObj, "c16", obj + 16);
    reg(c16x, &c16, "c16x", obj + 16);
    reg(c16y, &c16, "c16y", obj + 16);
  }
};

TEST(tkvChangeClass, OnlyClassesOfOneSizeBelowOneAncestorTrade) {
  PieceEnv env;
  ChangeClasses k;
  using C = ChangeClasses;
  struct Case {
    gen::_TKV_ClassInfo *from, *to;
    std::int32_t changed;
  } cases[] = {
      {&C::a8x, &C::a8y, 1},  {&C::a8x, &C::a8, 1},   {&C::c16x, &C::c16y, 1},
      {&C::c16y, &C::c16, 1}, {&C::a8x, &C::b8, 1},  // both walks end at tkv_obj
      {&C::a8x, &C::c16, 0},  {&C::c16x, &C::a8y, 0}, {&C::c16, &tkvObj, 0},
  };
  for (const Case& c : cases) {
    gen::_TKV_Class* object = tkvNew(c.from);
    ASSERT_NE(object, nullptr);
    std::uint32_t from_exist = c.from->head.nb_exist, to_exist = c.to->head.nb_exist, to_peak = c.to->head.nb_peak;
    EXPECT_EQ(tkvChangeClass(object, c.to), c.changed) << c.from->head.obj_size << " " << c.to->head.obj_size;
    EXPECT_EQ(object->class_info, c.changed ? c.to : c.from);
    EXPECT_EQ(c.from->head.nb_exist, from_exist - (c.changed ? 1 : 0));
    EXPECT_EQ(c.to->head.nb_exist, to_exist + (c.changed ? 1 : 0));
    EXPECT_EQ(c.to->head.nb_peak, c.changed ? std::max(to_peak, to_exist + 1) : to_peak);
  }
}

TEST(tkvChangeClass, SameSizeAncestriesEndingApartAreRefused) {
  PieceEnv env;
  // Two roots of their own, one object size: the walks end at each root.
  static gen::_TKV_ClassInfo root_a, root_b;
  root_a = {};
  root_b = {};
  tkvInitClassInfo(&root_a, nullptr, "test_library", "root_a", sizeof(gen::_TKV_ClassInfo), 8);
  tkvInitClassInfo(&root_b, nullptr, "test_library", "root_b", sizeof(gen::_TKV_ClassInfo), 8);
  gen::_TKV_Class object{&root_a};
  root_a.head.nb_exist = 1;
  EXPECT_EQ(tkvChangeClass(&object, &root_b), 0);
  EXPECT_EQ(object.class_info, &root_a);
  EXPECT_EQ(root_a.head.nb_exist, 1u);
  EXPECT_EQ(root_b.head.nb_exist, 0u);
}

TEST(tkvChangeClass, NullArgumentsStop) {
  PieceEnv env;
  gen::_TKV_Class object{&tkvObj};
  EXPECT_EQ(panic_text([] { tkvChangeClass(nullptr, &tkvObj); }), "__assert: class.c:585: object");
  EXPECT_EQ(panic_text([&] { tkvChangeClass(&object, nullptr); }), "__assert: class.c:586: class_info");
}

TEST(tkvForgetClassLibrary, AnUnusedNameChangesNothing) {
  PieceEnv env;
  ChangeClasses k;
  tkvForgetClassLibrary("no_such_library");
  EXPECT_EQ(tkvObj.head.child, &ChangeClasses::c16);
  EXPECT_NE(ChangeClasses::a8x.head.flags & TKV_CLASS_INITIALIZED, 0u);
}

// A class record directly below the base record, in a library of its own.
struct OwnLibrary {
  static inline gen::_TKV_ClassInfo mine, below;
  static inline std::vector<const gen::_TKV_ClassInfo*> forgotten;
  OwnLibrary() {
    forgotten.clear();
    mine = {};
    below = {};
    tkvInitClassInfo(&mine, &tkvClass, "own_library", "mine", sizeof(gen::_TKV_ClassInfo), 8);
    mine.amnesia = op_word(+[](gen::_TKV_ClassInfo* info) {
      forgotten.push_back(info);
      _tkvClassAmnesia(info);
    });
    tkvInitClassInfo(&below, &mine, "own_library", "below", sizeof(gen::_TKV_ClassInfo), 8);
  }
};

TEST(tkvForgetClassLibrary, ANamedLibraryLosesItsClassesAndTheOthersStay) {
  PieceEnv env;
  tkvNew(&tkvObj);
  OwnLibrary own;
  ASSERT_EQ(tkvClass.head.child, &OwnLibrary::mine);
  tkvForgetClassLibrary("own_library");
  // Children first, then the class itself.
  EXPECT_EQ(OwnLibrary::forgotten, (std::vector<const gen::_TKV_ClassInfo*>{&OwnLibrary::below, &OwnLibrary::mine}));
  EXPECT_EQ(tkvClass.head.child, &tkvObj);
  EXPECT_EQ(tkvObj.head.next, nullptr);
  EXPECT_EQ(OwnLibrary::mine.head.flags & TKV_CLASS_INITIALIZED, 0u);
  EXPECT_EQ(OwnLibrary::mine.head.parent, nullptr);
  EXPECT_NE(tkvObj.head.flags & TKV_CLASS_INITIALIZED, 0u);
  EXPECT_EQ(tkvObj.head.nb_exist, 1u);
  EXPECT_NE(tkvMemPieces.memory_list, nullptr);
}

TEST(tkvForgetClassLibrary, TheBaseLibraryForgetsEverythingAndComesBackOnUse) {
  PieceEnv env;
  tkvNew(&tkvObj);
  ChangeClasses k;
  tkvForgetClassLibrary(nullptr);
  for (const gen::_TKV_ClassInfo* info : {&tkvClass, &tkvObj, &ChangeClasses::a8, &ChangeClasses::a8x}) {
    EXPECT_EQ(info->head.flags & TKV_CLASS_INITIALIZED, 0u);
    EXPECT_EQ(info->head.nb_exist, 0u);
    EXPECT_EQ(info->head.child, nullptr);
    EXPECT_EQ(info->head.parent, nullptr);
  }
  // The memory pieces' table is forgotten, not freed.
  EXPECT_EQ(tkvMemPieces.memory_list, nullptr);
  EXPECT_EQ(tkvMemPieces.nb_memory_list, 0);
  EXPECT_EQ(env.calls, std::vector<std::string>{});
  // The next use initialises the classes again.
  ASSERT_NE(tkvNew(&tkvObj), nullptr);
  EXPECT_NE(tkvClass.head.flags & TKV_CLASS_INITIALIZED, 0u);
  EXPECT_EQ(tkvObj.head.parent, &tkvClass);
  EXPECT_EQ(tkvObj.head.nb_exist, 1u);
  EXPECT_EQ(tkvMemPieces.nb_memory_list, 32);
}

// The class hash: buckets by the name's first byte, keys compared as text.
std::uint32_t first_byte(TKV_Hash* hash, void* key) {
  return static_cast<std::uint8_t>(*static_cast<const char*>(key)) % hash->table_size;
}
int names_differ(TKV_Hash*, void* entry_key, void* key) {
  return std::strcmp(static_cast<const char*>(entry_key), static_cast<const char*>(key)) != 0 ? 1 : 0;
}

TEST(tkvSearchClassInfo, FindsNothingWithoutAClassHash) {
  PieceEnv env;
  ChangeClasses k;
  EXPECT_EQ(tkvClassHash, nullptr);
  EXPECT_EQ(tkvSearchClassInfo("a8"), nullptr);
  EXPECT_EQ(tkvSearchClassInfo("tkv_obj"), nullptr);
}

TEST(tkvSearchClassInfo, SearchesTheClassHashWhenThereIsOne) {
  PieceEnv env;
  ChangeClasses k;
  TKV_HashClassInfo info{};
  info.getidx = &first_byte;
  info.keycheck = &names_differ;
  TKV_HashEntry e1{nullptr, const_cast<char*>("a8"), &ChangeClasses::a8};
  TKV_HashEntry e2{&e1, const_cast<char*>("a8x"), &ChangeClasses::a8x};
  TKV_HashEntry* table[4] = {};
  table['a' % 4] = &e2;
  TKV_Hash hash{{&info.base}, table, 4};
  tkvClassHash = &hash;
  EXPECT_EQ(tkvSearchClassInfo("a8"), &ChangeClasses::a8);
  EXPECT_EQ(tkvSearchClassInfo("a8x"), &ChangeClasses::a8x);
  EXPECT_EQ(tkvSearchClassInfo("a8y"), nullptr);
  EXPECT_EQ(tkvSearchClassInfo("b8"), nullptr);
  // Forgetting the base library forgets the hash too.
  tkvForgetClassLibrary(nullptr);
  EXPECT_EQ(tkvClassHash, nullptr);
}

}  // namespace
