#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

using quorl_types::gen::Fighter;
using quorl_types::gen::Fighter_WaitAnimData;
namespace imports = quorl_fighter::imports;

std::vector<std::string> calls;
quorl_types::gen::ftData data;
Fighter_WaitAnimData rows[6];
Fighter_WaitAnimData demo_rows[3];
alignas(32) std::uint8_t anim_archive[0x400];
alignas(32) std::uint8_t buffer_a[0x100];
alignas(32) std::uint8_t buffer_b[0x100];
std::vector<void*> handed;
std::int32_t parse_answer;
std::uint32_t parsed_size;
char sym_wait[] = "PlyTovrel5K_Share_ACTION_Wait1_figatree";
char sym_walk[] = "PlyTovrel5K_Share_ACTION_Walk_figatree";

void report(const char* format, std::uint32_t length, const quorl_runtime::cformat::Arg* args, std::uint32_t count) {
  calls.push_back(os_report_format(format, length, args, count));
}

class FtDataLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quorl_fighter::install_fighter_kind_tables();
    calls.clear();
    handed = {buffer_a, buffer_b};
    parse_answer = 0;
    data = {};
    data.xC = rows;
    std::memset(rows, 0, sizeof rows);
    std::memset(demo_rows, 0, sizeof demo_rows);
    std::memset(anim_archive, 0, sizeof anim_archive);
    for (std::size_t i = 0; i < sizeof anim_archive; ++i) anim_archive[i] = static_cast<std::uint8_t>(i);
    rows[0] = {reinterpret_cast<std::uint8_t*>(sym_wait), 0x40, 0x60, nullptr, 0, 0};
    rows[1] = {reinterpret_cast<std::uint8_t*>(sym_walk), 0x100, 0x80, nullptr, 0, 0};
    rows[2] = {nullptr, 0x200, 0, nullptr, 0, 0};  // no clip
    rows[3] = {reinterpret_cast<std::uint8_t*>(sym_walk), 0, 0x20001, nullptr, 0, 0};
    rows[4] = {reinterpret_cast<std::uint8_t*>(sym_walk), 0x3E0, 0x20, nullptr, 0, 0};
    rows[5] = {reinterpret_cast<std::uint8_t*>(sym_walk), 0x300, 0x20000, nullptr, 0, 0};
    for (auto& k : ftdata::ftData_Loaded) k = nullptr;
    for (auto& b : ftdata::ftData_MotionAnims) b = {nullptr, 0};
    for (auto& b : ftdata::ftData_DemoAnims) b = {nullptr, 0};
    for (auto& s : ftdata::ftData_TemplateSnapshots) s = nullptr;
    ftdata::ftData_MotionAnims[0].count = 6;
    ftdata::ftData_SetupQelKinds.fn = [] { calls.emplace_back("qel"); };
    ftdata::ftData_BindDefinedKinds.fn = [] { calls.emplace_back("defined"); };
    ftdata::lbArchive_80017040.fn = [](TKV_Archive** out, const char* name, const std::uintptr_t* list,
                                       std::int32_t length) {
      const char* symbol = list[1] != 0 ? reinterpret_cast<const char*>(list[1]) : "-";
      calls.push_back(fmt::format("archive {} {} {}", name, symbol, length));
      EXPECT_EQ(list[2], 0u);
      *reinterpret_cast<quorl_types::gen::ftData**>(list[0]) = &data;
      static TKV_Archive archive;
      archive = {};
      archive.data = anim_archive;
      archive.header.data_size = 0x123;
      *out = &archive;
      return false;
    };
    ftdata::lbFile_800168A0.fn = [](std::int32_t heap, const char* name, void** block, std::uint32_t* size) {
      calls.push_back(fmt::format("file {} {}", heap, name));
      *block = anim_archive;
      *size = sizeof anim_archive;
      return true;
    };
    ftdata::TKV_ObjAlloc.fn = [](TKV_ObjAllocData* pool) -> void* {
      EXPECT_EQ(pool, &fighter::work_buffer_pool);
      void* b = handed.front();
      handed.erase(handed.begin());
      return b;
    };
    ftdata::lbHeap_Contains.fn = [](std::int32_t heap, std::uintptr_t) { return heap == 1; };
    ftdata::lbMemFreeToHeap.fn = [](std::int32_t heap, void* block) {
      calls.push_back(fmt::format("free {} {}", heap, block == anim_archive));
    };
    ftdata::Qel_FtFunctionInstall.fn = [](std::int32_t kind, void* d, std::uint32_t size) {
      calls.push_back(fmt::format("install {} {} 0x{:X}", kind, d == anim_archive, size));
    };
    ::TKV_ArchiveParse.fn = [](TKV_Archive* archive, void* image, std::uint32_t size) {
      parsed_size = size;
      archive->data = static_cast<std::uint8_t*>(image);
      return parse_answer;
    };
    ::TKV_ArchiveGetPublicAddress.fn = [](TKV_Archive* archive, const char* symbol) -> void* {
      calls.push_back(fmt::format("public {}", symbol));
      return archive->data;
    };
    quorl_runtime::report::OSReport.fn = &report;
  }
  void TearDown() override {
    ftdata::ftData_SetupQelKinds.fn = nullptr;
    ftdata::ftData_BindDefinedKinds.fn = nullptr;
    ftdata::lbArchive_80017040.fn = nullptr;
    ftdata::lbFile_800168A0.fn = nullptr;
    ftdata::TKV_ObjAlloc.fn = nullptr;
    ftdata::lbHeap_Contains.fn = nullptr;
    ftdata::lbMemFreeToHeap.fn = nullptr;
    ftdata::Qel_FtFunctionInstall.fn = nullptr;
    ftdata::TKV_MemAlloc.fn = nullptr;
    ftdata::VuruDefine_ExtAttrBytes.fn = nullptr;
    ftdata::Player_GetPlayerSlotType.fn = nullptr;
    ::TKV_ArchiveParse.fn = nullptr;
    ::TKV_ArchiveGetPublicAddress.fn = nullptr;
    imports::Vuru_DefineCount.fn = nullptr;
    imports::Vuru_DefineBaseKind.fn = nullptr;
    imports::Qjw_KindRowCodes.fn = nullptr;
    quorl_runtime::report::OSReport.fn = nullptr;
    for (auto& k : ftdata::ftData_Loaded) k = nullptr;
    for (auto& b : ftdata::ftData_MotionAnims) b = {nullptr, 0};
    for (auto& b : ftdata::ftData_DemoAnims) b = {nullptr, 0};
    for (auto& s : ftdata::ftData_TemplateSnapshots) s = nullptr;
    quorl_fighter::ftData_803C1F40[40] = {};
    quorl_fighter::ftData_803C1F40[70] = {};
    quorl_fighter::install_fighter_kind_tables();
  }

  // A fighter of kind 0 with its rows bound and both buffers taken.
  static std::unique_ptr<Fighter> bound_fighter() {
    auto fp = std::make_unique<Fighter>();
    fp->kind = 0;
    ftdata::ftData_8008572C(0);
    std::string err = quorl::test::capture_stderr([&] { ftdata::ftData_80085B10(fp.get()); });
    fp->x24 = rows;
    calls.clear();
    return fp;
  }
};

TEST_F(FtDataLoadTest, LoadsTheDataArchiveOnce) {
  ftdata::ftData_8008572C(0);
  EXPECT_EQ(ftdata::ftData_Loaded[0], &data);
  ftdata::ftData_8008572C(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"qel", "defined", "archive PlQd.dat ftDataTovrel 3", "qel", "defined"}));
  EXPECT_EQ(ftdata::ftData_TemplateSnapshots[0], nullptr);
}

TEST_F(FtDataLoadTest, TemplateSnapshotOnlyOnceDefinitionsExist) {
  static Fighter_WaitAnimData copy[6];
  ftdata::TKV_MemAlloc.fn = [](std::int32_t size) -> void* {
    calls.push_back(fmt::format("alloc {}", size));
    return copy;
  };
  imports::Vuru_DefineCount.fn = [] { return 0; };
  ftdata::ftData_8008572C(0);
  EXPECT_EQ(ftdata::ftData_TemplateSnapshots[0], nullptr);
  imports::Vuru_DefineCount.fn = [] { return 2; };
  ftdata::ftData_8008572C(0);
  ASSERT_EQ(ftdata::ftData_TemplateSnapshots[0], copy);
  EXPECT_EQ(calls.back(), fmt::format("alloc {}", 6 * sizeof(Fighter_WaitAnimData)));
  EXPECT_EQ(copy[1].x4, 0x100);
  calls.clear();
  ftdata::ftData_8008572C(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"qel", "defined"}));
  ftdata::TKV_MemAlloc.fn = [](std::int32_t) -> void* { return nullptr; };
  ftdata::ftData_Loaded[1] = &data;
  try {
    ftdata::ftData_8008572C(1);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "Vuru definition descriptor allocation exhausted");
  }
}

TEST_F(FtDataLoadTest, TemplateSlots) {
  const std::int32_t kinds[] = {0, 1, 2, 7, 15, 18, 19, 22};
  const std::int32_t slots[] = {0, 2, 1, 6, 5, 4, 7, 3};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_TRUE(ftdata::ftData_IsTemplateKind(kinds[i]));
    EXPECT_EQ(ftdata::ftData_TemplateSlot(kinds[i]), slots[i]);
  }
  EXPECT_FALSE(ftdata::ftData_IsTemplateKind(3));
  EXPECT_EQ(ftdata::ftData_TemplateSlot(3), 0);
}

TEST_F(FtDataLoadTest, DefinedFighterLoadsItsBaseFirst) {
  imports::Vuru_DefineBaseKind.fn = [](std::int32_t kind) { return kind == 40 ? 0 : -1; };
  ftdata::VuruDefine_ExtAttrBytes.fn = [](std::int32_t kind, std::int32_t base) {
    calls.push_back(fmt::format("ext {} {}", kind, base));
  };
  ftdata::ftData_8008572C(40);
  EXPECT_EQ(calls, (std::vector<std::string>{"qel", "defined", "qel", "defined", "archive PlQd.dat ftDataTovrel 3",
                                             "ext 40 0"}));
  EXPECT_EQ(ftdata::ftData_Loaded[40], nullptr);
}

TEST_F(FtDataLoadTest, AddedKindTakesOwnershipOfItsRows) {
  quorl_fighter::ftData_803C1F40[40] = {"PlZz.dat", "ftDataZz"};
  ftdata::ftData_MotionAnims[40].count = 5;
  ftdata::ftData_DemoAnims[40].count = 3;
  data.x14 = demo_rows;
  rows[0].x10_animCurrFlags = static_cast<std::int32_t>(0x40000005);
  rows[1].x10_animCurrFlags = 0x21;
  rows[3].x10_animCurrFlags = 0x3F;
  imports::Qjw_KindRowCodes.fn = [](std::int32_t, const std::uint8_t** motion, std::uint32_t* mn,
                                    const std::uint8_t** demo, std::uint32_t* dn) {
    static const std::uint8_t m[] = {1, 0, 2, 7};
    static const std::uint8_t d[] = {1};
    *motion = m;
    *mn = 4;
    *demo = d;
    *dn = 1;
    return true;
  };
  ftdata::ftData_8008572C(40);
  EXPECT_EQ(rows[0].x10_animCurrFlags, 0x40000028);
  EXPECT_EQ(rows[1].x10_animCurrFlags, 0x21);  // kept
  EXPECT_EQ(rows[2].x10_animCurrFlags, 0);     // empty row
  EXPECT_EQ(rows[3].x10_animCurrFlags, 0x28);
  EXPECT_EQ(rows[4].x10_animCurrFlags, 0);  // past the list
  EXPECT_EQ(demo_rows[0].x10_animCurrFlags, 0x28);
  EXPECT_EQ(demo_rows[1].x10_animCurrFlags, 0);
  EXPECT_EQ(ftdata::ftData_DemoAnims[40].count, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "qel", "defined", "archive PlZz.dat ftDataZz 3",
                       "jx: ftData_8008572C kind=40 file=PlZz.dat sym=ftDataZz\n",
                       "jx: kind 40: motion table ends after 4 entries (the base has 5); the rest keep their authored "
                       "flags\n",
                       "jx: kind 40: 3 motion rows rewritten, 1 empty rows skipped\n",
                       "jx: kind 40 has 1 demo motions, not the base's 3\n", "install 40 true 0x123"}));
}

TEST_F(FtDataLoadTest, AddedKindWithoutCodesAndHighKindOwner) {
  quorl_fighter::ftData_803C1F40[70] = {"PlZy.dat", nullptr};
  ftdata::ftData_MotionAnims[70].count = 2;
  data.x14 = demo_rows;
  ftdata::ftData_DemoAnims[70].count = 0;
  ftdata::ftData_8008572C(70);
  EXPECT_EQ(rows[0].x10_animCurrFlags, 0);
  EXPECT_EQ(calls[3], "jx: ftData_8008572C kind=70 file=PlZy.dat sym=(null)\n");
  EXPECT_EQ(calls[4],
            "jx: kind 70: motion table ends after 0 entries (the base has 2); the rest keep their authored flags\n");
  EXPECT_EQ(calls[5], "jx: kind 70: 0 motion rows rewritten, 0 empty rows skipped\n");
  EXPECT_EQ(calls[6], "install 70 true 0x123");  // demo count already 0: no report
  imports::Qjw_KindRowCodes.fn = [](std::int32_t, const std::uint8_t** motion, std::uint32_t* mn, const std::uint8_t**,
                                    std::uint32_t*) {
    static const std::uint8_t m[] = {1, 1};
    *motion = m;
    *mn = 2;
    return true;
  };
  ftdata::ftData_Loaded[70] = nullptr;
  ftdata::ftData_8008572C(70);
  EXPECT_EQ(rows[0].x10_animCurrFlags, 32);
}

TEST_F(FtDataLoadTest, BindsTheWholeArchiveWithItsLimits) {
  ftdata::ftData_8008572C(0);
  calls.clear();
  std::string err = quorl::test::capture_stderr([] { ftdata::ftData_80085A14(0); });
  EXPECT_EQ(calls, (std::vector<std::string>{"file 1 PlQdAJ.dat", "AllA anim: kind 0 file PlQdAJ.dat size 0x400\n"}));
  auto at = [](std::uint32_t offset) { return reinterpret_cast<std::uintptr_t>(anim_archive) + offset; };
  EXPECT_EQ(rows[0].x14, at(0x40));
  EXPECT_EQ(rows[1].x14, at(0x100));
  EXPECT_EQ(rows[2].x14, 0u);
  EXPECT_EQ(rows[3].x14, 0u);
  EXPECT_EQ(rows[4].x14, at(0x3E0));  // ends exactly at the archive's end
  EXPECT_EQ(rows[5].x14, 0u);         // 131,072 bytes, but past the archive
  EXPECT_EQ(err,
            "fighter figatree over: kind 0 row 3 clip is 131073 bytes (0x20001), over the animation buffer of 131072 "
            "bytes (0x20000); the row plays no animation\n"
            "fighter figatree outside: kind 0 row 5 clip at 0x300 of 131072 bytes lies past the archive's 1024 bytes; "
            "the row plays no animation\n");
  EXPECT_EQ(ftdata::ftData_MotionAnims[0].data, anim_archive);
  calls.clear();
  ftdata::ftData_80085A14(0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(FtDataLoadTest, AFailedArchiveReadStops) {
  ftdata::lbFile_800168A0.fn = [](std::int32_t, const char*, void** block, std::uint32_t* size) {
    *block = nullptr;
    *size = 0;
    return false;
  };
  try {
    ftdata::ftData_80085A14(0);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "ftdata:0x974");
  }
}

TEST_F(FtDataLoadTest, CreationTakesBothBuffers) {
  auto fp = bound_fighter();
  EXPECT_EQ(static_cast<void*>(fp->x59C), buffer_a);
  EXPECT_EQ(static_cast<void*>(fp->x5A0), buffer_b);
  EXPECT_EQ(fp->x58C, 6u);
  EXPECT_EQ(fp->x5A4, 0u);
  EXPECT_EQ(fp->x5A8, 0u);
}

TEST_F(FtDataLoadTest, ReadsAClipOnceIntoEachBuffer) {
  auto fp = bound_fighter();
  auto* clip = ftdata::ftData_80085CD8(fp.get(), fp.get(), 0);
  EXPECT_EQ(static_cast<void*>(clip), buffer_a);
  EXPECT_EQ(fp->x590, clip);
  EXPECT_EQ(fp->x5A4, rows[0].x14);
  EXPECT_EQ(parsed_size, 0x60u);
  EXPECT_EQ(buffer_a[0], 0x40);
  EXPECT_EQ(buffer_a[0x5F], 0x9F);
  EXPECT_EQ(calls, std::vector<std::string>{fmt::format("public {}", sym_wait)});
  calls.clear();
  EXPECT_EQ(ftdata::ftData_80085CD8(fp.get(), fp.get(), 0), clip);
  EXPECT_TRUE(calls.empty());  // already held
  buffer_a[0] = 0;
  ftdata::ftData_80085CD8(fp.get(), fp.get(), 1);
  EXPECT_EQ(fp->x5A4, rows[1].x14);
  EXPECT_EQ(buffer_a[0], 0x00);  // offset 0x100 wraps the byte pattern
  EXPECT_EQ(buffer_a[1], 0x01);
  // The second buffer is separate.
  EXPECT_EQ(static_cast<void*>(ftdata::ftData_LoadMotionAnim(fp.get(), 0)), buffer_b);
  EXPECT_EQ(fp->x5A8, rows[0].x14);
  EXPECT_EQ(fp->x5A4, rows[1].x14);
}

TEST_F(FtDataLoadTest, RowsWithoutClipAndPastTheCount) {
  auto fp = bound_fighter();
  ftdata::ftData_80085CD8(fp.get(), fp.get(), 0);
  calls.clear();
  EXPECT_EQ(ftdata::ftData_80085CD8(fp.get(), fp.get(), 2), nullptr);
  EXPECT_EQ(fp->x590, nullptr);
  EXPECT_EQ(fp->x5A4, 0u);
  EXPECT_EQ(ftdata::ftData_80085CD8(fp.get(), fp.get(), 2), nullptr);
  EXPECT_TRUE(calls.empty());
  ftdata::ftData_LoadMotionAnim(fp.get(), 1);
  auto* held = fp->x598;
  EXPECT_EQ(ftdata::ftData_80085CD8(fp.get(), fp.get(), 6), nullptr);
  EXPECT_EQ(ftdata::ftData_LoadMotionAnim(fp.get(), 6), held);
  EXPECT_EQ(fp->x5A8, rows[1].x14);
}

TEST_F(FtDataLoadTest, ParseFailureStopsWithTheRowAndLine) {
  auto fp = bound_fighter();
  parse_answer = -1;
  const struct {
    bool second;
    std::int32_t row;
    const char* text;
  } cases[] = {{false, 1, "TKV_ArchiveParse error! 1 (ftdata:0xA0F)"},
               {true, 4, "TKV_ArchiveParse error! 4 (ftdata:0xA45)"}};
  for (const auto& c : cases) {
    try {
      if (c.second) {
        ftdata::ftData_LoadMotionAnim(fp.get(), c.row);
      } else {
        ftdata::ftData_80085CD8(fp.get(), fp.get(), c.row);
      }
      FAIL();
    } catch (const quorl::Panic& p) {
      EXPECT_EQ(p.message(), c.text);
    }
  }
}

TEST_F(FtDataLoadTest, PartnerClimberBorrowsTheLeadersRows) {
  static Fighter_WaitAnimData own[2];
  own[0] = {nullptr, 0, 0, nullptr, 0, 0};
  own[1] = {nullptr, 0, 0x10, nullptr, 0, 0x80001000};
  static quorl_types::gen::ftData lead;
  lead.xC = rows;
  ftdata::ftData_Loaded[10] = &lead;
  ftdata::ftData_MotionAnims[10].count = 6;
  Fighter fp{};
  fp.kind = 11;
  fp.player_idx = 2;
  fp.x24 = own;
  static std::int32_t slot_type;
  ftdata::Player_GetPlayerSlotType.fn = [](std::uint32_t slot) {
    EXPECT_EQ(slot, 2u);
    return slot_type;
  };
  slot_type = 0;
  EXPECT_EQ(ftdata::ftData_80085FD4(&fp, 0), &rows[0]);
  EXPECT_EQ(ftdata::ftData_80086060(&fp, 0), 0x60);
  EXPECT_EQ(ftdata::ftData_80085FD4(&fp, 1), &own[1]);
  slot_type = 2;
  EXPECT_EQ(ftdata::ftData_80085FD4(&fp, 0), &own[0]);
  EXPECT_EQ(ftdata::ftData_80086060(&fp, 0), 0);
  fp.kind = 10;
  slot_type = 0;
  EXPECT_EQ(ftdata::ftData_80085FD4(&fp, 0), &own[0]);
}

TEST_F(FtDataLoadTest, DemoRowsAndTheirRangeStop) {
  static Fighter_WaitAnimData demo[3];
  demo[0] = {reinterpret_cast<std::uint8_t*>(sym_wait), 0x10, 0x20, nullptr, 0, 0};
  demo[1] = {reinterpret_cast<std::uint8_t*>(sym_wait), 0x30, 0x20, nullptr, 0, 0};
  demo[2] = {reinterpret_cast<std::uint8_t*>(sym_wait), 0x50, 0x20, nullptr, 0, 0};
  data.x14 = demo;
  ftdata::ftData_Loaded[0] = &data;
  ftdata::ftData_DemoAnims[0] = {anim_archive, 3};
  Fighter fp{};
  ftdata::ftData_80085B98(&fp, 1, 2);
  EXPECT_EQ(fp.x58C, 3u);
  EXPECT_EQ(demo[0].x14, 0u);
  EXPECT_EQ(demo[1].x14, reinterpret_cast<std::uintptr_t>(anim_archive) + 0x30);
  EXPECT_EQ(demo[2].x14, reinterpret_cast<std::uintptr_t>(anim_archive) + 0x50);
  EXPECT_EQ(ftdata::ftData_DemoAnims[0].data, nullptr);
  handed = {buffer_a, buffer_b};
  try {
    ftdata::ftData_80085B98(&fp, 0, 3);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "Demo Status error! 3");
  }
}

TEST_F(FtDataLoadTest, ReleasesAKindsClipsWithItsLastFighter) {
  ftdata::ftData_MotionAnims[0].data = anim_archive;
  EXPECT_TRUE(ftdata::ftData_ReleaseKindAnims(0, nullptr));
  EXPECT_EQ(ftdata::ftData_MotionAnims[0].data, nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"free 1 true"});
  EXPECT_FALSE(ftdata::ftData_ReleaseKindAnims(0, nullptr));
  ftdata::ftData_MotionAnims[0].data = anim_archive;
  ftdata::lbHeap_Contains.fn = [](std::int32_t, std::uintptr_t) { return false; };
  EXPECT_FALSE(ftdata::ftData_ReleaseKindAnims(0, nullptr));
  EXPECT_EQ(ftdata::ftData_MotionAnims[0].data, anim_archive);
}

TEST_F(FtDataLoadTest, ResetDropsTheSnapshots) {
  static Fighter_WaitAnimData copy[1];
  ftdata::ftData_TemplateSnapshots[3] = copy;
  ftdata::VuruGame_ClearProfileStorage.fn = [] {};
  ftdata::ftData_ClearDefinedRows.fn = [] {};
  ftdata::ftThrow_ResetBanks.fn = [] {};
  ftdata::ftData_ResetKindState();
  EXPECT_EQ(ftdata::ftData_TemplateSnapshots[3], nullptr);
  ftdata::VuruGame_ClearProfileStorage.fn = nullptr;
  ftdata::ftData_ClearDefinedRows.fn = nullptr;
  ftdata::ftThrow_ResetBanks.fn = nullptr;
}

}  // namespace
