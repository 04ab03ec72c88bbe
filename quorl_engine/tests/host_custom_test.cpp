// The booted engine's archive parse over files whose records only the custom
// decoders read: the fighter data, the common fighter and item data and a
// stage's item table answer their native records, with the side lists of
// the decode drained into them.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_engine/src/console/files.hpp"
#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/scenario/attributes.hpp"
#include "quorl_engine/src/scenario/names.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_attrs.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/gen/records_item_attrs.hpp"
#include "quorl_types/gen/records_stage.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "tests/fixtures/custom_files.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace files = quorl_engine::console::files;
namespace fx = quorl::fixtures;
namespace gen = quorl_types::gen;
namespace cu = quorl_types::custom;

constexpr std::int32_t vessor_kind = 6;

void* slot(const void* block, std::size_t index) {
  void* p;
  std::memcpy(&p, static_cast<const std::uint8_t*>(block) + 8 * index, sizeof p);
  return p;
}

class HostCustom : public ::testing::Test {
 protected:
  void SetUp() override {
    fx::DiscBuilder b;
    b.file("usa.ini", "ini");
    b.write(dir_.path / "game.iso");
    auto disc = quorl_engine::disc::tcm::open((dir_.path / "game.iso").string());
    ASSERT_TRUE(disc) << disc.error();
    auto booted = host::Host::boot(std::move(disc).value(), 4 << 20);
    ASSERT_TRUE(booted) << booted.error();
    low_ = reinterpret_cast<std::uint8_t*>(host::Host::get().block_start());
    // The per-kind tables the link fills at boot.
    cu::fighter_data_symbol.fn = [](std::int32_t k) -> const char* {
      return k == vessor_kind ? "ftDataVessor" : nullptr;
    };
    cu::fighter_main_motion_count.fn = [](std::int32_t) -> std::uint32_t { return 3; };
    cu::fighter_demo_motion_count.fn = [](std::int32_t) -> std::uint32_t { return 2; };
    cu::fighter_attributes_by_internal_name.fn = &quorl_engine::scenario::read_fighter_attributes;
  }
  void TearDown() override {
    cu::fighter_data_symbol.fn = nullptr;
    cu::fighter_main_motion_count.fn = nullptr;
    cu::fighter_demo_motion_count.fn = nullptr;
    cu::fighter_attributes_by_internal_name.fn = nullptr;
  }

  std::int32_t parse(TKV_Archive* record, const fx::Bytes& bytes) {
    std::uint8_t* at = low_ + next_;
    std::memcpy(at, bytes.data(), bytes.size());
    next_ += (bytes.size() + 63) / 64 * 64;
    std::int32_t r = 0;
    quorl::test::capture_stderr([&] { r = files::host_parse(record, at, std::uint32_t(bytes.size())); });
    return r;
  }

  quorl::test::TempDir dir_{"quorl-host-custom"};
  std::uint8_t* low_ = nullptr;
  std::size_t next_ = 0;
};

TEST_F(HostCustom, FighterDataAnswersItsRecordWithTheDrainedSideLists) {
  fx::FighterDataFile f = fx::write_fighter_data(fx::record_layouts(), "Vessor", 3, 2);
  TKV_Archive record{};
  ASSERT_EQ(parse(&record, f.archive.build()), 0);
  auto* data = static_cast<gen::ftData*>(files::host_public_address(&record, "ftDataVessor"));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->x0, nullptr);
  EXPECT_EQ(data->x0->walk_accel_mul, 0.5f);
  ASSERT_NE(data->xC, nullptr);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(data->xC[i].x4, f.main_x4[i]);
  ASSERT_NE(data->x54, nullptr);
  EXPECT_EQ(data->x54[4], 9);
  // The fighter's own attributes through the reader of its name.
  auto* ext = reinterpret_cast<const gen::ftQk_DatAttrs*>(data->ext_attr);
  ASSERT_NE(ext, nullptr);
  std::uint32_t first = 0;
  std::memcpy(&first, ext, 4);
  EXPECT_EQ(first, 0x3F000000u);
  // Article 0: the typed attribute layout, every hurt bone, every dynamics
  // template.
  void* const* items = reinterpret_cast<void* const*>(data->x48_items);
  ASSERT_NE(items, nullptr);
  auto* article = static_cast<const gen::Article*>(items[0]);
  ASSERT_NE(article, nullptr);
  auto* arrow = static_cast<const gen::itVessorArrowAttributes*>(article->x4_specialAttributes);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->x0, 1.25f);
  ASSERT_NE(article->x8_hurtbones, nullptr);
  EXPECT_EQ(article->x8_hurtbones->count, 1);
  ASSERT_NE(article->x8_hurtbones->descs, nullptr);
  EXPECT_EQ(article->x8_hurtbones->descs[0].bone_id, 0x31);
  EXPECT_EQ(article->x8_hurtbones->descs[0].scale, std::bit_cast<float>(0x38u));
  const gen::ItemDynamics* dyn = article->x14_dynamics;
  ASSERT_NE(dyn, nullptr);
  ASSERT_EQ(dyn->count, 2);
  ASSERT_NE(dyn->dyn_descs, nullptr);
  EXPECT_EQ(dyn->dyn_descs[0].bone_id, 0x41u);
  EXPECT_EQ(dyn->dyn_descs[0].dyn_desc.count, 1u);
  EXPECT_EQ(dyn->dyn_descs[1].bone_id, 0x42u);
  EXPECT_EQ(dyn->dyn_descs[1].dyn_desc.pos.z, 2.5f);
  // The fighter's dynamics rows get their parameter words rebuilt.
  ASSERT_NE(data->x2C, nullptr);
  ASSERT_NE(data->x2C->x0.ftDynamicBones, nullptr);
  auto* params = reinterpret_cast<const std::uint32_t*>(data->x2C->x0.ftDynamicBones[0].dyn_desc.params);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params[0], 0x5000u);
  EXPECT_EQ(params[29], 0x501Du);
  // Slot 6 of the table copy: the joint.
  EXPECT_NE(items[6], nullptr);
}

TEST_F(HostCustom, CommonFighterAndItemDataAndAStageItemTable) {
  fx::CommonFighterFile co = fx::write_common_fighter_data(fx::record_layouts());
  fx::CommonItemFile it = fx::write_common_item_data(fx::record_layouts());
  fx::StageFile st = fx::write_stage_file(fx::record_layouts());
  TKV_Archive pl{}, ic{}, gr{};
  ASSERT_EQ(parse(&pl, co.archive.build()), 0);
  ASSERT_EQ(parse(&ic, it.archive.build()), 0);
  ASSERT_EQ(parse(&gr, st.archive.build()), 0);

  void* plco = files::host_public_address(&pl, "ftLoadCommonData");
  ASSERT_NE(plco, nullptr);
  auto* common = static_cast<const gen::ftCommonData*>(slot(plco, 0));
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->horizontal_stick_deadzone, 0.25f);
  auto* words = static_cast<const std::uint32_t*>(slot(plco, 1));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[2], 0x33u);
  EXPECT_EQ(slot(plco, 17), nullptr);  // +68 is never decoded

  void* itco = files::host_public_address(&ic, "itPublicData");
  ASSERT_NE(itco, nullptr);
  auto* items = static_cast<const gen::ItemCommonData*>(slot(itco, 0));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->x0, 7);
  // Kind 44's article gets its typed attributes.
  auto* kinds = static_cast<gen::Article* const*>(slot(itco, 2));
  ASSERT_NE(kinds, nullptr);
  ASSERT_NE(kinds[1], nullptr);
  auto* gravlin = static_cast<const gen::itGravlinAttributes*>(kinds[1]->x4_specialAttributes);
  ASSERT_NE(gravlin, nullptr);
  EXPECT_EQ(gravlin->x4, 44);

  auto* table = static_cast<gen::GroundItemData* const*>(files::host_public_address(&gr, "itemdata"));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table[0], nullptr);
  EXPECT_EQ(table[0]->gr_itkind, 221u);
  ASSERT_NE(table[0]->article_data, nullptr);
  auto* zannik = static_cast<const gen::itZannikAttributes*>(table[0]->article_data->x4_specialAttributes);
  ASSERT_NE(zannik, nullptr);
  EXPECT_EQ(zannik->x4, 0x221);
}

}  // namespace

namespace {

TEST(FighterAttributeReaders, NamesSelectTheirReadersRecordTypes) {
  namespace sc = quorl_engine::scenario;
  struct Case {
    std::string_view name, type;
  };
  // Partners share the reader of the first name; two readers have no type.
  const Case cases[] = {{"jusk", "ftJusk_DatAttrs"},
                        {"skarvo", "ftJusk_DatAttrs"},
                        {"pavrik", "ftQk_DatAttrs"},
                        {"vooli", "ftQualmerinAttributes"},
                        {"blinnet", "_ftDrenzikAttributes"},
                        {"gemmow", "ftQh_DatAttrs"},
                        {"lirnet", "ftQn_DatAttrs"},
                        {"quarnel", "_DovoAttributes"},
                        {"varkoth", ""},
                        {"yastrel", ""},
                        {"nobody", ""}};
  std::vector<std::uint8_t> image(400);
  std::vector<std::uint32_t> relocs;
  for (const Case& c : cases) {
    auto reader = sc::attribute_reader(c.name);
    EXPECT_EQ(reader ? sc::attribute_record_type(reader->reader) : std::string_view{}, c.type) << c.name;
    quorl::tcdecode::Decoder d(image, relocs);
    EXPECT_EQ(sc::read_fighter_attributes(c.name, d, 0) != nullptr, !c.type.empty()) << c.name;
  }
}

}  // namespace
