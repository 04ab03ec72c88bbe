// The custom decoders on the fixture files: every field a table holds
// compared with what the fixture wrote, the side entries they push, and bad
// data read as zero or null with an issue.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_tables.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/gen/records_item_attrs.hpp"
#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_stage.hpp"
#include "quorl_types/src/custom/custom_decoders.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "tests/fixtures/custom_files.hpp"
#include "tests/fixtures/record_image.hpp"

namespace {

namespace td = quorl::tcdecode;
namespace gen = quorl_types::gen;
namespace cu = quorl_types::custom;
namespace fx = quorl::fixtures;

// What the side-list slots received.
struct Sides {
  std::vector<std::pair<void*, void*>> typed;
  std::vector<std::pair<void*, std::uint32_t>> hurtbones, dynamics, muzzet;
  std::vector<std::pair<void*, std::uint32_t>> states;
  std::vector<std::vector<void*>> tables;
  std::vector<std::pair<void*, std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>>> fixes;
  std::vector<std::array<std::uint64_t, 3>> installs;
  std::vector<std::uint8_t> main_rows, demo_rows;
  std::vector<std::int32_t> consulted;
  std::int32_t context = -1;
  std::int32_t symbol_kind = -1;
  std::string symbol;
  std::string attr_name;
  std::uint32_t attr_offset = 0;
};
Sides sides;

void install_sides() {
  sides = Sides{};
  cu::custom_push_typed.fn = [](void* a, void* r) { sides.typed.emplace_back(a, r); };
  cu::custom_push_hurtbones.fn = [](void* a, std::uint8_t*, std::uint32_t, std::uint32_t o) {
    sides.hurtbones.emplace_back(a, o);
  };
  cu::custom_push_dynamics.fn = [](void* a, std::uint8_t*, std::uint32_t, std::uint32_t o) {
    sides.dynamics.emplace_back(a, o);
  };
  cu::custom_push_muzzet.fn = [](void* a, std::uint8_t*, std::uint32_t, std::uint32_t o) {
    sides.muzzet.emplace_back(a, o);
  };
  cu::custom_push_states.fn = [](void* a, void*, std::uint32_t n) { sides.states.emplace_back(a, n); };
  cu::custom_push_table.fn = [](void** arts, std::uint64_t n, std::uint8_t*, std::uint32_t, const std::uint32_t*,
                                std::uint64_t) { sides.tables.emplace_back(arts, arts + n); };
  cu::custom_push_dynamics_fix.fn = [](void* table, const cu::DynamicsFixRow* rows, std::uint64_t n) {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> copy;
    for (std::uint64_t i = 0; i < n; ++i)
      copy.emplace_back(rows[i].index, std::vector(rows[i].words, rows[i].words + rows[i].count));
    sides.fixes.emplace_back(table, std::move(copy));
  };
  cu::custom_queue_install.fn = [](std::uint64_t k, std::uint64_t i, std::uint64_t v) {
    sides.installs.push_back({k, i, v});
    if (k == cu::install_fighter_motion_rows) {
      auto* rows = reinterpret_cast<cu::FighterMotionRows*>(v);
      sides.main_rows.assign(rows->main, rows->main + rows->main_count);
      sides.demo_rows.assign(rows->demo, rows->demo + rows->demo_count);
      delete[] rows->main;
      delete[] rows->demo;
      delete rows;
    }
  };
  cu::custom_fighter_context.fn = [] { return sides.context; };
  cu::custom_fighter_consulted.fn = [](std::int32_t k) { sides.consulted.push_back(k); };
  cu::fighter_data_symbol.fn = [](std::int32_t k) -> const char* {
    return k == sides.symbol_kind ? sides.symbol.c_str() : nullptr;
  };
  cu::fighter_main_motion_count.fn = [](std::int32_t) -> std::uint32_t { return 3; };
  cu::fighter_demo_motion_count.fn = [](std::int32_t) -> std::uint32_t { return 2; };
  cu::fighter_attributes_by_internal_name.fn = [](std::string_view name, td::Decoder&, std::uint32_t at) -> void* {
    sides.attr_name = name;
    sides.attr_offset = at;
    return name == "vessor" ? &sides : nullptr;
  };
}

void clear_sides() {
  cu::custom_push_typed.fn = nullptr;
  cu::custom_push_hurtbones.fn = nullptr;
  cu::custom_push_dynamics.fn = nullptr;
  cu::custom_push_muzzet.fn = nullptr;
  cu::custom_push_states.fn = nullptr;
  cu::custom_push_table.fn = nullptr;
  cu::custom_push_dynamics_fix.fn = nullptr;
  cu::custom_queue_install.fn = nullptr;
  cu::custom_fighter_context.fn = nullptr;
  cu::custom_fighter_consulted.fn = nullptr;
  cu::fighter_data_symbol.fn = nullptr;
  cu::fighter_main_motion_count.fn = nullptr;
  cu::fighter_demo_motion_count.fn = nullptr;
  cu::fighter_attributes_by_internal_name.fn = nullptr;
}

// One decoded custom symbol with the image and blocks it points into.
struct Decoded {
  fx::RecordImage image;
  td::Finished done;
  void* result = nullptr;
  const std::uint8_t* raw(std::uint32_t at) const { return image.data.data() + at; }
};

std::unique_ptr<Decoded> decode(const fx::ArchiveBuilder& b, std::string_view tag, std::uint32_t at,
                                std::string_view symbol = {}) {
  auto out = std::make_unique<Decoded>();
  out->image = fx::record_image(b);
  td::Decoder d(out->image.data, out->image.relocs);
  d.set_object_starts(fx::extent_list(b));
  if (!symbol.empty()) cu::note_custom_symbol(d, at, symbol);
  const td::Product* p = cu::find_custom_product(tag);
  EXPECT_NE(p, nullptr) << tag;
  void* cell = d.cached(*p, at);
  out->done = td::finish(std::move(d));
  out->result = cu::custom_result(cell);
  return out;
}

template <class T>
T* slot(const void* block, std::size_t byte) {
  T* p;
  std::memcpy(&p, static_cast<const std::uint8_t*>(block) + byte, sizeof p);
  return p;
}
std::uint32_t u32_at(const void* block, std::size_t byte) {
  std::uint32_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(block) + byte, 4);
  return v;
}
std::uint64_t u64_at(const void* block, std::size_t byte) {
  std::uint64_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(block) + byte, 8);
  return v;
}

class CustomDecoders : public ::testing::Test {
 protected:
  void SetUp() override { install_sides(); }
  void TearDown() override { clear_sides(); }
  const fx::RecordLayouts& layouts = fx::record_layouts();
};

TEST(CustomLookup, AnswersEveryCustomTypeAndNullForOthers) {
  const std::string_view known[] = {"sis",
                                    "plco",
                                    "itco",
                                    "efbhv",
                                    "efdat",
                                    "ftdata",
                                    "stcicns",
                                    "rawptrs",
                                    "ptcltex",
                                    "ptclcmd",
                                    "rawwords",
                                    "qelselchr",
                                    "rawhalves",
                                    "lbrefdata",
                                    "dyntemplate",
                                    "eventlevels",
                                    "kumitetable",
                                    "ptrtable_itemdata",
                                    "ptrtable_dynmodel",
                                    "ptrtable_lightlist"};
  for (std::string_view tag : known) {
    const td::Product* p = cu::find_custom_product(tag);
    ASSERT_NE(p, nullptr) << tag;
    EXPECT_EQ(p->size, sizeof(void*)) << tag;
  }
  EXPECT_TRUE(std::equal(cu::custom_tags().begin(), cu::custom_tags().end(), std::begin(known), std::end(known)));
  for (std::string_view tag : {"", "sis ", "SIS", "gemmowhat", "ftData", "ptrtable"})
    EXPECT_EQ(cu::find_custom_product(tag), nullptr) << tag;
}

TEST_F(CustomDecoders, FighterDataTablesAndSides) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2);
  sides.context = 2;
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  auto* fd = static_cast<gen::ftData*>(r->result);
  ASSERT_NE(fd, nullptr);
  EXPECT_EQ(sides.consulted, std::vector<std::int32_t>{2});
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fd->xC[i].x4, std::int32_t(100 + i));
    EXPECT_EQ(fd->xC[i].x8, std::int32_t(200 + i));
    EXPECT_EQ(fd->x10[i][0], 1);
    EXPECT_EQ(fd->x10[i][1], i);
  }
  for (std::uint32_t i = 0; i < 2; ++i) EXPECT_EQ(fd->x14[i].x4, std::int32_t(300 + i));
  ASSERT_NE(fd->x18, nullptr);
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(fd->x54[i], 5 + i);

  // The article table: slot 0 the article, slot 6 the joint, the rest null.
  void** items = reinterpret_cast<void**>(fd->x48_items);
  ASSERT_NE(items, nullptr);
  EXPECT_NE(items[0], nullptr);
  EXPECT_EQ(r->done.registry.name_of(items[6]), td::Record<gen::TKV_Joint>::name);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(items[i], nullptr);
  ASSERT_EQ(sides.tables.size(), 1u);
  EXPECT_EQ(sides.tables[0].size(), 7u);
  EXPECT_EQ(sides.tables[0][0], items[0]);

  // The only layout that fits the 48 bytes: the arrow's, both joints set.
  ASSERT_EQ(sides.typed.size(), 1u);
  EXPECT_EQ(sides.typed[0].first, items[0]);
  EXPECT_EQ(r->done.registry.name_of(sides.typed[0].second), td::Record<gen::itVessorArrowAttributes>::name);
  auto* arrow = static_cast<gen::itVessorArrowAttributes*>(sides.typed[0].second);
  EXPECT_EQ(arrow->x0, 1.25f);
  EXPECT_EQ(arrow->x24, static_cast<gen::TKV_Joint*>(items[6]));
  EXPECT_EQ(arrow->x28, arrow->x24);
  ASSERT_EQ(sides.hurtbones.size(), 1u);
  EXPECT_EQ(sides.hurtbones[0].first, items[0]);
  EXPECT_EQ(sides.hurtbones[0].second, f.hurtbones);
  ASSERT_EQ(sides.dynamics.size(), 1u);
  EXPECT_EQ(sides.dynamics[0].first, items[0]);
  EXPECT_EQ(sides.dynamics[0].second, f.article_dynamics);
  ASSERT_NE(fd->x0, nullptr);
  EXPECT_EQ(fd->x0->walk_accel_mul, 0.5f);
  EXPECT_EQ(sides.attr_name, "vessor");
  EXPECT_EQ(sides.attr_offset, f.ext_attrs);
  EXPECT_EQ(static_cast<void*>(fd->ext_attr), &sides);  // the reader's record replaces the generated one

  // One dynamics row to rebuild: row 0's two bones, 30 words.
  ASSERT_EQ(sides.fixes.size(), 1u);
  EXPECT_EQ(sides.fixes[0].first, fd->x2C);
  ASSERT_EQ(sides.fixes[0].second.size(), 1u);
  EXPECT_EQ(sides.fixes[0].second[0].first, 0u);
  ASSERT_EQ(sides.fixes[0].second[0].second.size(), 30u);
  for (std::uint32_t k = 0; k < 30; ++k) EXPECT_EQ(sides.fixes[0].second[0].second[k], 0x5000 + k);
  EXPECT_TRUE(sides.installs.empty());
}

TEST_F(CustomDecoders, FighterKindFromTheSymbolWhenNoContext) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2);
  sides.symbol_kind = 5;
  sides.symbol = "ftDataVessor";
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  EXPECT_NE(r->result, nullptr);
  EXPECT_EQ(sides.consulted, std::vector<std::int32_t>{5});
}

TEST_F(CustomDecoders, UnknownFighterSymbolStops) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2);
  try {
    decode(f.archive, "ftdata", f.ftdata, "ftDataNobody");
    FAIL() << "no stop";
  } catch (const quorl::Panic& p) {
    EXPECT_STREQ(p.what(), "dat_custom: `ftDataNobody` is not a fighter data symbol of ftData_803C1F40");
  }
}

TEST_F(CustomDecoders, AddedFighterCountsItsMotionRows) {
  // Three main rows of which the second is empty; the demo table's rows
  // are not motion rows (no script word), so none count.
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2);
  fx::Bytes& data = f.archive.data();
  const std::uint32_t script = f.five;
  for (std::uint32_t i : {0u, 2u}) {
    f.archive.set_pointer(f.main_table + 24 * i + 12, script);
    fx::put_u32(data, f.main_table + 24 * i, 0);
  }
  fx::put_u32(data, f.main_table + 24 + 4, 0);
  fx::put_u32(data, f.main_table + 24 + 8, 0);
  sides.context = 40;
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  ASSERT_EQ(sides.installs.size(), 1u);
  EXPECT_EQ(sides.installs[0][0], cu::install_fighter_motion_rows);
  EXPECT_EQ(sides.installs[0][1], 40u);
  EXPECT_EQ(sides.main_rows, (std::vector<std::uint8_t>{1, 2, 1}));
  EXPECT_TRUE(sides.demo_rows.empty());
  EXPECT_NE(r->result, nullptr);
}

TEST_F(CustomDecoders, CommonFighterData) {
  fx::CommonFighterFile f = fx::write_common_fighter_data(layouts);
  auto r = decode(f.archive, "plco", f.symbol);
  void* out = r->result;
  ASSERT_NE(out, nullptr);
  auto* common = slot<gen::ftCommonData>(out, 0);
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->horizontal_stick_deadzone, 0.25f);
  auto* words = slot<std::uint32_t>(out, 8);
  for (std::size_t i = 0; i < f.words.size(); ++i) EXPECT_EQ(words[i], f.words[i]);
  auto* floats = slot<float>(out, 16);
  for (std::size_t i = 0; i < f.floats.size(); ++i) EXPECT_EQ(floats[i], f.floats[i]);
  EXPECT_EQ(slot<void>(out, 24), nullptr);
  auto* shake = slot<gen::Fighter_ShakeTable_t>(out, 80);
  ASSERT_NE(shake, nullptr);
  EXPECT_EQ(shake[0].x4, 2);
  EXPECT_EQ(shake[1].x4, 4);
  EXPECT_EQ(r->done.registry.name_of(slot<void>(out, 128)), td::Record<gen::TKV_Joint>::name);
  EXPECT_EQ(slot<void>(out, 136), nullptr);  // +68 is never decoded
  auto* bytes = slot<std::uint8_t>(out, 144);
  for (std::size_t i = 0; i < f.bytes.size(); ++i) EXPECT_EQ(bytes[i], f.bytes[i]);
  auto* cpu = slot<gen::Fighter_804D64FC_t>(out, 176);
  ASSERT_NE(cpu, nullptr);
  // Kind table of 33 slots (two present words); slot 0 a run of two records.
  auto** kinds = slot<std::uint32_t*>(cpu, 8);
  ASSERT_NE(kinds, nullptr);
  ASSERT_NE(kinds[0], nullptr);
  for (std::size_t i = 0; i < f.run.size(); ++i) EXPECT_EQ(kinds[0][i], f.run[i]);
  EXPECT_EQ(kinds[1], nullptr);
  EXPECT_EQ(kinds[32], nullptr);
  auto* cpu_words = slot<std::uint32_t>(cpu, 64);
  ASSERT_NE(cpu_words, nullptr);
  EXPECT_EQ(cpu_words[0], 0x40u);
  EXPECT_EQ(cpu_words[1], 0x41u);
  EXPECT_EQ(cpu_words[32], 0u);
}

TEST_F(CustomDecoders, CommonItemData) {
  fx::CommonItemFile f = fx::write_common_item_data(layouts);
  auto r = decode(f.archive, "itco", f.symbol);
  void* out = r->result;
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(slot<gen::ItemCommonData>(out, 0)->x0, 7);
  auto** kinds = slot<void*>(out, 16);
  ASSERT_NE(kinds, nullptr);
  ASSERT_EQ(sides.tables.size(), 3u);
  EXPECT_EQ(sides.tables[1].size(), 4u);
  EXPECT_EQ(sides.tables[1][1], kinds[1]);
  // Kind 44's attributes are typed; kind 43's block holds no pointer.
  ASSERT_EQ(sides.typed.size(), 1u);
  EXPECT_EQ(sides.typed[0].first, kinds[1]);
  EXPECT_EQ(static_cast<gen::itGravlinAttributes*>(sides.typed[0].second)->x4, 44);
  // Kind 45's item states span 160 bytes: ten rows.
  ASSERT_EQ(sides.states.size(), 1u);
  EXPECT_EQ(sides.states[0].first, kinds[2]);
  EXPECT_EQ(sides.states[0].second, 10u);
  EXPECT_EQ(slot<gen::it_804D6D40_t>(out, 32)->x0, 3);
  EXPECT_NE(slot<void>(out, 40), nullptr);
}

TEST_F(CustomDecoders, StageItemTable) {
  fx::StageFile f = fx::write_stage_file(layouts);
  auto r = decode(f.archive, "ptrtable_itemdata", f.itemdata);
  auto** table = static_cast<gen::GroundItemData**>(r->result);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0]->gr_itkind, 221u);
  EXPECT_EQ(table[1]->gr_itkind, 234u);
  ASSERT_EQ(sides.tables.size(), 1u);
  EXPECT_EQ(sides.tables[0], (std::vector<void*>{table[0]->article_data, table[1]->article_data}));
  ASSERT_EQ(sides.typed.size(), 2u);
  EXPECT_EQ(sides.typed[0].first, table[0]->article_data);
  EXPECT_EQ(static_cast<gen::itZannikAttributes*>(sides.typed[0].second)->x4, 0x221);
  EXPECT_EQ(sides.typed[1].first, table[1]->article_data);
  EXPECT_EQ(r->done.registry.name_of(slot<void>(sides.typed[1].second, 0)), td::Record<gen::ItemAttr>::name);
  EXPECT_EQ(u32_at(sides.typed[1].second, 8), 0x2340u);
  EXPECT_EQ(u32_at(sides.typed[1].second, 12), 0x2341u);
}

TEST_F(CustomDecoders, TextBank) {
  fx::StageFile f = fx::write_stage_file(layouts);
  auto r = decode(f.archive, "sis", f.sis);
  auto** slots = static_cast<void**>(r->result);
  auto* kerning = static_cast<gen::TextKerning*>(slots[0]);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(kerning[i].left, 2 * i + 1);
    EXPECT_EQ(kerning[i].right, 2 * i + 2);
  }
  EXPECT_EQ(static_cast<gen::TextGlyphTexture*>(slots[1])->data[0], 0x5A);
  EXPECT_EQ(slots[2], r->raw(f.sis_raw[0]));
  EXPECT_EQ(slots[3], r->raw(f.sis_raw[1]));
  EXPECT_EQ(slots[4], nullptr);
  EXPECT_STREQ(static_cast<const char*>(slots[3]), "second");
}

TEST_F(CustomDecoders, EffectBankWithParticleBanks) {
  fx::StageFile f = fx::write_stage_file(layouts);
  auto r = decode(f.archive, "efdat", f.eff);
  auto* out = static_cast<std::uint8_t*>(r->result);
  auto* cmd = slot<std::uint8_t>(out, 0);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(u64_at(cmd, 0), 0u);  // version
  EXPECT_EQ(u64_at(cmd, 8), 3u);  // count
  const std::uint64_t first = u64_at(cmd, 16), second = u64_at(cmd, 24);
  EXPECT_EQ(first, 40u);              // after the two header and three entry slots
  EXPECT_EQ(second, 40u + 64u);       // 60 bytes rounded up to 8
  EXPECT_EQ(u64_at(cmd, 32), first);  // a repeated stream is shared
  for (int s = 0; s < 2; ++s) {
    const std::uint8_t* st = cmd + (s == 0 ? first : second);
    std::uint16_t h;
    std::memcpy(&h, st + 2, 2);
    EXPECT_EQ(h, 0x10 * (s + 1) + 1);
    EXPECT_EQ(u32_at(st, 8 + 4 * 12), 0x1000u * (s + 1) + 12);
  }
  for (int j = 0; j < 4; ++j) EXPECT_EQ(cmd[second + 60 + j], 0xAA + j);
  auto* tex = slot<std::uint8_t>(out, 8);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(u64_at(tex, 0), 1u);
  const std::uint64_t entry = u64_at(tex, 8);
  EXPECT_EQ(entry, 16u);
  EXPECT_EQ(u32_at(tex + entry, 0), 2u);
  const auto rel = std::int64_t(u64_at(tex + entry, 24));
  EXPECT_EQ(tex + rel, r->raw(f.tex_bank + 0x40));
  EXPECT_EQ(u64_at(tex + entry, 32), 0u);
  for (std::size_t i = 0; i < f.lifetimes.size(); ++i)
    EXPECT_EQ(reinterpret_cast<gen::EF_EffectDesc*>(out + 16 + 40 * i)->lifetime, f.lifetimes[i]);
}

TEST_F(CustomDecoders, DynamicsTemplate) {
  fx::ArchiveBuilder b;
  const std::uint32_t sym = b.add_zeros(20);
  fx::put_u32(b.data(), sym + 4, 2);
  fx::put_u32(b.data(), sym + 8, 0xA);
  fx::put_u32(b.data(), sym + 12, 0xB);
  fx::put_u32(b.data(), sym + 16, 0xC);
  const std::uint32_t params = b.add_zeros(120);
  fx::put_f32(b.data(), params + 60, 2.5f);
  b.set_pointer(sym, params);
  b.add_public("dynamicsdata_test", sym);
  auto r = decode(b, "dyntemplate", sym);
  void* out = r->result;
  auto* rows = slot<gen::lb_00F9_UnkDesc1Inner>(out, 0);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[1].unk_0, 2.5f);
  EXPECT_EQ(u32_at(out, 8), 2u);
  EXPECT_EQ(u32_at(out, 12), 0xAu);
  EXPECT_EQ(u32_at(out, 16), 0xBu);
  EXPECT_EQ(u32_at(out, 20), 0xCu);
}

// Bad and short data: zeros and nulls, and an issue text.
TEST_F(CustomDecoders, BadDataReadsAsZeroWithAnIssue) {
  struct Case {
    const char* tag;
    std::uint32_t word;  // the first word of a 4-byte block
    const char* issue;   // the start of the first issue
  };
  const Case cases[] = {
      {"ptclcmd", 0x00070000, "particle cmd bank 0x0: unknown version 0x7"},
      {"dyntemplate", 0, "read of 4 bytes at 0x4 past the data block"},
      {"efbhv", 0, "read of 4 bytes at 0x4 past the data block"},
      {"plco", 0x1234, "non-zero word 0x1234 at 0x0 is not relocated; read as null"},
  };
  for (const Case& c : cases) {
    fx::ArchiveBuilder b;
    b.add_words({c.word});
    b.add_public("x", 0);
    auto r = decode(b, c.tag, 0);
    ASSERT_FALSE(r->done.issues.empty()) << c.tag;
    EXPECT_TRUE(r->done.issues[0].starts_with(c.issue)) << c.tag << ": " << r->done.issues[0];
    if (std::string_view(c.tag) == "ptclcmd") {
      EXPECT_EQ(r->result, nullptr);
    }
    if (std::string_view(c.tag) == "dyntemplate") {
      EXPECT_EQ(slot<void>(r->result, 0), nullptr);
      EXPECT_EQ(u32_at(r->result, 8), 0u);
    }
    if (std::string_view(c.tag) == "plco") {
      for (std::size_t k = 0; k < 184; k += 8) EXPECT_EQ(slot<void>(r->result, k), nullptr) << k;
    }
  }
}

// --- Edge cases of the tables and articles ------------------------------------

std::uint64_t block_bytes(const td::Finished& f, const void* p) {
  for (const td::DecodedObject& o : f.registry.objects())
    if (o.ptr == p) return o.bytes;
  return 0;
}
std::uint64_t block_count(const td::Finished& f, const void* p) {
  for (const td::DecodedObject& o : f.registry.objects())
    if (o.ptr == p) return o.count;
  return 0;
}

TEST_F(CustomDecoders, RawPointerListEndsAtALaterZero) {
  fx::ArchiveBuilder b;
  const std::uint32_t sym = b.add_zeros(20);
  const std::uint32_t t = b.add_words({1, 2});
  b.set_pointer(sym + 4, t);
  b.set_pointer(sym + 12, t);
  b.add_public("mnNameTest", sym);
  auto r = decode(b, "rawptrs", sym);
  auto** slots = static_cast<void**>(r->result);
  EXPECT_EQ(slots[0], nullptr);  // a first zero does not end it
  EXPECT_EQ(slots[1], r->raw(t));
  EXPECT_EQ(slots[2], nullptr);
  EXPECT_EQ(block_bytes(r->done, slots), 24u);  // the zero at 2 ended it
}

TEST_F(CustomDecoders, HalvesKeepTheirDiscOrder) {
  fx::ArchiveBuilder b;
  const std::uint32_t sym = b.add_words({0x00010002, 0x00030004, 0x00050006});
  b.add_public("tyNoGetUsTbl", sym);
  auto r = decode(b, "rawhalves", sym);
  auto* h = static_cast<std::uint16_t*>(r->result);
  for (std::uint16_t k = 0; k < 6; ++k) EXPECT_EQ(h[k], k + 1);
  EXPECT_EQ(block_bytes(r->done, h), 16u);  // (6 / 4 + 1) x 8
}

TEST_F(CustomDecoders, SmallHeaders) {
  const fx::RecordLayouts& l = layouts;
  fx::ArchiveBuilder b;
  fx::RecordWriter w(b, l);
  const std::uint32_t icons = b.add_words({0x00120034, 0});
  const std::uint32_t ref = b.add_words({0x07000000, 0});
  const std::uint32_t sel = b.add_words({0, 0, 0, 0, 0x5E1});
  const std::uint32_t kumite = b.add_words({1, 0x0A0B0C0D, 3, 4, 5, 0x01020304, 7, 8});
  const std::uint32_t floats = b.add_words({0x3F800000, 0x40000000, 0x40400000});
  const std::uint32_t matanim = w.add("TKV_MatAnimJoint").offset();
  const std::uint32_t joint = w.add("TKV_Joint").offset();
  b.set_pointer(icons + 4, matanim);
  b.set_pointer(ref + 4, floats);
  b.set_pointer(sel, joint);
  b.set_pointer(sel + 8, matanim);
  for (auto [name, at] :
       {std::pair{"Stc_icns", icons}, {"lbRefData", ref}, {"qelSelectChr", sel}, {"gmKumiteSystemTable", kumite}})
    b.add_public(name, at);

  auto r = decode(b, "stcicns", icons);
  EXPECT_EQ(u32_at(r->result, 0) & 0xFFFF, 0x12u);
  EXPECT_EQ(u32_at(r->result, 0) >> 16, 0x34u);
  EXPECT_EQ(r->done.registry.name_of(slot<void>(r->result, 8)), td::Record<gen::TKV_MatAnimJoint>::name);

  r = decode(b, "lbrefdata", ref);
  EXPECT_EQ(static_cast<std::uint8_t*>(r->result)[0], 7);
  auto* f = slot<float>(r->result, 8);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[2], 3.0f);
  EXPECT_EQ(block_count(r->done, f), 3u);

  r = decode(b, "qelselchr", sel);
  EXPECT_EQ(r->done.registry.name_of(slot<void>(r->result, 0)), td::Record<gen::TKV_Joint>::name);
  EXPECT_EQ(slot<void>(r->result, 8), nullptr);
  EXPECT_EQ(r->done.registry.name_of(slot<void>(r->result, 16)), td::Record<gen::TKV_MatAnimJoint>::name);
  EXPECT_EQ(u32_at(r->result, 32), 0x5E1u);

  r = decode(b, "kumitetable", kumite);
  auto* k = static_cast<std::uint8_t*>(r->result);
  EXPECT_EQ(u32_at(k, 0), 1u);
  EXPECT_EQ(k[4], 0x0A);  // word 1 keeps its disc order
  EXPECT_EQ(k[7], 0x0D);
  EXPECT_EQ(u32_at(k, 8), 3u);
  EXPECT_EQ(u32_at(k, 16), 5u);
  EXPECT_EQ(k[20], 0x01);
  EXPECT_EQ(u32_at(k, 28), 8u);
}

TEST_F(CustomDecoders, BehaviourListsAndModelTables) {
  fx::ArchiveBuilder b;
  const std::uint32_t bhv = b.add_words({3, 0, 0, 0});
  const std::uint32_t list = b.add(fx::Bytes{9, 8, 7, 0});
  b.set_pointer(bhv + 4, list);
  const std::uint32_t models = b.add_zeros(8);
  const std::uint32_t desc = b.add_zeros(16);
  b.set_pointer(models + 4, desc);
  b.add_public("effBehaviorTable", bhv);
  b.add_public("Stc_scemdls", models);
  auto r = decode(b, "efbhv", bhv);
  EXPECT_EQ(u32_at(r->result, 0), 3u);
  auto* l = slot<std::uint8_t>(r->result, 8);
  EXPECT_EQ(l[0], 9);
  EXPECT_EQ(l[2], 7);
  EXPECT_EQ(block_bytes(r->done, l), 8u);
  EXPECT_EQ(u32_at(r->result, 16), 0u);
  EXPECT_EQ(slot<void>(r->result, 24), nullptr);

  r = decode(b, "ptrtable_dynmodel", models);
  auto** t = static_cast<void**>(r->result);
  EXPECT_EQ(t[0], nullptr);
  EXPECT_EQ(r->done.registry.name_of(t[1]), td::Record<gen::DynamicModelDesc>::name);
}

TEST_F(CustomDecoders, TextBankOfLessThanTwelveBytesHasTwoSlots) {
  fx::ArchiveBuilder b;
  const std::uint32_t sis = b.add_words({0, 0});
  b.add_public("SIS_Short", sis);
  b.add_public("SIS_Next", b.add_words({1}));
  auto r = decode(b, "sis", sis);
  EXPECT_EQ(block_bytes(r->done, r->result), 16u);
}

TEST_F(CustomDecoders, OneParticleBankForEveryEffectBankThatNamesIt) {
  fx::StageFile f = fx::write_stage_file(layouts);
  const std::uint32_t second = f.archive.add_zeros(8);
  f.archive.set_pointer(second, f.cmd_bank);
  f.archive.add_public("effSecond", second);
  fx::RecordImage image = fx::record_image(f.archive);
  td::Decoder d(image.data, image.relocs);
  d.set_object_starts(fx::extent_list(f.archive));
  const td::Product* p = cu::find_custom_product("efdat");
  void* a = d.cached(*p, f.eff);
  void* b = d.cached(*p, second);
  td::Finished done = td::finish(std::move(d));
  EXPECT_NE(slot<void>(cu::custom_result(a), 0), nullptr);
  EXPECT_EQ(slot<void>(cu::custom_result(a), 0), slot<void>(cu::custom_result(b), 0));
}

TEST_F(CustomDecoders, AShortCommandStreamIsStillSixtyBytes) {
  fx::ArchiveBuilder b;
  const std::uint32_t bank = b.add_zeros(0x60);
  fx::put_u32(b.data(), bank + 4, 2);
  fx::put_u32(b.data(), bank + 8, 0x10);
  fx::put_u32(b.data(), bank + 12, 0x20);  // 16 bytes after the first
  fx::put_u16(b.data(), bank + 0x10, 0xAB);
  b.add_public("map_ptcl", bank);
  b.add_zeros(64);
  auto r = decode(b, "ptclcmd", bank);
  auto* out = static_cast<std::uint8_t*>(r->result);
  EXPECT_EQ(u64_at(out, 16), 32u);
  EXPECT_EQ(u64_at(out, 24), 32u + 64u);  // 60 bytes, rounded up to 8
  std::uint16_t h;
  std::memcpy(&h, out + 32, 2);
  EXPECT_EQ(h, 0xAB);
}

TEST_F(CustomDecoders, ItemTableWithoutArticlesIsAPlainTable) {
  fx::ArchiveBuilder b;
  fx::RecordWriter w(b, layouts);
  const std::uint32_t sym = b.add_zeros(8);
  const std::uint32_t e = w.add("GroundItemData").set("gr_itkind", 5).offset();
  b.set_pointer(sym, e);
  b.add_public("itemdata", sym);
  auto r = decode(b, "ptrtable_itemdata", sym);
  auto** t = static_cast<gen::GroundItemData**>(r->result);
  EXPECT_EQ(t[0]->gr_itkind, 5u);
  EXPECT_EQ(t[1], nullptr);
  EXPECT_TRUE(sides.tables.empty());
  EXPECT_TRUE(sides.typed.empty());
}

TEST_F(CustomDecoders, ItemStatesOutsideTheirSpanKeepTheGeneratedStates) {
  for (std::uint32_t span : {127u, 128u, 527u, 528u}) {
    install_sides();
    fx::ArchiveBuilder b;
    fx::RecordWriter w(b, layouts);
    const std::uint32_t sym = b.add_zeros(8);
    const std::uint32_t e = w.add("GroundItemData").set("gr_itkind", 5).offset();
    const std::uint32_t a = w.add("Article").offset();
    b.set_pointer(sym, e);
    b.set_pointer(e + 4, a);
    const std::uint32_t states = b.add_zeros(span, 1);
    b.add_public("next", b.add(fx::Bytes{0}, 1));
    b.set_pointer(a + 12, states);
    b.add_public("itemdata", sym);
    auto r = decode(b, "ptrtable_itemdata", sym);
    const bool pushed = span >= 128 && span <= 527;
    ASSERT_EQ(sides.states.size(), pushed ? 1u : 0u) << span;
    if (pushed) {
      EXPECT_EQ(sides.states[0].second, span / 16) << span;
    }
  }
}

TEST_F(CustomDecoders, FortyBytesOfExtentStillFitTheFortyEightByteLayout) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2);
  f.archive.add_public("split", f.arrow_attrs + 40);  // 40 bytes of extent, 48 available
  sides.context = 2;
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  ASSERT_EQ(sides.typed.size(), 1u);
  EXPECT_EQ(r->done.registry.name_of(sides.typed[0].second), td::Record<gen::itVessorArrowAttributes>::name);
}

TEST_F(CustomDecoders, ALayoutWhosePointersMeetNoRelocatedWordIsNeverChosen) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2, false);
  sides.context = 2;
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  EXPECT_TRUE(sides.typed.empty());
}

TEST_F(CustomDecoders, TheLayoutTableFollowsTheFighterName) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Dumo", 3, 2);
  sides.context = 7;
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  ASSERT_EQ(sides.typed.size(), 1u);
  EXPECT_EQ(r->done.registry.name_of(sides.typed[0].second), td::Record<gen::itQualmerinStringAttributes>::name);
  // "dumo" has no joint slot of its own: slot 6 stays the article table's
  // reading of that word.
  auto* fd = static_cast<gen::ftData*>(r->result);
  EXPECT_EQ(r->done.registry.name_of(reinterpret_cast<void**>(fd->x48_items)[6]), td::Record<gen::Article>::name);
}

TEST_F(CustomDecoders, AnAddedFighterGetsAtMostSixteenExtraRows) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2);
  const std::uint32_t room = (f.archive.data_size() - (f.main_table + 72)) / 24;
  ASSERT_GE(room, 17u);
  sides.context = 40;
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  auto* fd = static_cast<gen::ftData*>(r->result);
  EXPECT_EQ(block_count(r->done, fd->xC), 3u + 16u);
  EXPECT_EQ(block_count(r->done, fd->x14), 2u);
}

TEST_F(CustomDecoders, AnAllZeroRowEndsTheDemoRows) {
  fx::FighterDataFile f = fx::write_fighter_data(layouts, "Vessor", 3, 2);
  fx::put_u32(f.archive.data(), f.demo_table + 4, 0);  // row 0 all zero
  f.archive.set_pointer(f.demo_table + 24 + 12, f.five);
  sides.context = 40;
  auto r = decode(f.archive, "ftdata", f.ftdata, f.symbol);
  EXPECT_TRUE(sides.demo_rows.empty());
}

TEST_F(CustomDecoders, EventLevels) {
  fx::ArchiveBuilder b;
  const std::uint32_t table = b.add_zeros(8);
  const std::uint32_t l0 = b.add_zeros(44), l1 = b.add_zeros(44);
  fx::put_u32(b.data(), l0, 0x01020304);
  const std::uint32_t setup = b.add_words({0x0A0B0C0D, 1, 0x00050006, 7, 8, 9, 0});
  const std::uint32_t desc = b.add_words({0x77, 0});
  const std::uint32_t text = b.add(fx::Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  const std::uint32_t match0 = b.add_words({0x01020304, 0x05060007, 8, 0xA1B2C3D4, 0, 0x10, 0, 0, 0, 0});
  const std::uint32_t match1 = b.add_words({0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  const std::uint32_t players = b.add_zeros(40);
  fx::put_u16(b.data(), players + 2, 0x1234);
  b.set_pointer(table, l0);
  b.set_pointer(table + 4, l1);
  b.set_pointer(l0 + 4, desc);
  b.set_pointer(desc + 4, setup);
  b.set_pointer(l0 + 8, match0);
  b.set_pointer(l0 + 16, players);
  b.set_pointer(players + 16, setup);
  b.set_pointer(l0 + 20, setup);
  b.set_pointer(l1 + 4, text);
  b.set_pointer(l1 + 8, match1);
  b.add_public("sqEventInitDataLevelTbl", table);
  auto r = decode(b, "eventlevels", table);
  auto** levels = static_cast<std::uint8_t**>(r->result);
  std::uint8_t* a = levels[0];
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[3], 4);
  auto* d = slot<std::uint8_t>(a, 8);
  EXPECT_EQ(u32_at(d, 0), 0x77u);
  auto* s = slot<std::uint8_t>(d, 8);
  EXPECT_EQ(s[0], 0x0A);
  EXPECT_EQ(s[11], 0x06);
  EXPECT_EQ(u32_at(s, 12) >> 16, 7u);  // the second u16
  EXPECT_EQ(u32_at(s, 16), 8u);
  auto* m = slot<std::uint8_t>(a, 16);
  EXPECT_EQ(m[5], 0x06);
  std::uint16_t h;
  std::memcpy(&h, m + 6, 2);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(m[12], 0xA1);  // disc order
  EXPECT_EQ(u64_at(m, 16), 0x10u);
  auto* p = slot<std::uint8_t>(a, 32);
  std::memcpy(&h, p + 2, 2);
  EXPECT_EQ(h, 0x1234);
  EXPECT_EQ(slot<std::uint8_t>(p, 16), s);  // one record per setup offset
  EXPECT_EQ(slot<std::uint8_t>(a, 40), s);
  EXPECT_EQ(slot<std::uint8_t>(a, 48), nullptr);
  // A match flag of 1 swaps the description's words.
  auto* t = slot<char>(levels[1], 8);
  EXPECT_EQ(std::string(t, 8), "dcbahgfe");
  EXPECT_EQ(block_bytes(r->done, t), 40u);
}

}  // namespace
