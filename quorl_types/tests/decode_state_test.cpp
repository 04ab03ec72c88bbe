// The per-thread decode state: side lists drained by the finishing pass,
// install commands, contexts and the memo.
#include "quorl_types/src/decode_state/decode_state.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace ds = quorl_types::decode_state;
namespace gen = quorl_types::gen;
using quorl::test::capture_stderr;
using quorl::test::panic_text;

// A big-endian image written word by word.
struct Image {
  std::vector<std::uint8_t> bytes;
  explicit Image(std::size_t n) : bytes(n) {}
  void put(std::uint32_t at, std::uint32_t v) {
    bytes[at] = std::uint8_t(v >> 24);
    bytes[at + 1] = std::uint8_t(v >> 16);
    bytes[at + 2] = std::uint8_t(v >> 8);
    bytes[at + 3] = std::uint8_t(v);
  }
  ds::ImageView view() const { return {bytes.data(), std::uint32_t(bytes.size())}; }
};

// A decoder that owns what the finishing pass makes.
struct Owner {
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(8);
  std::vector<std::uint32_t> relocs;
  quorl::tcdecode::Decoder d{image, relocs};
  std::uint64_t last_bytes() const { return d.registry().objects().back().bytes; }
};

// Leaves this thread's state as a fresh decode would find it.
struct Clean {
  Clean() {
    capture_stderr([] { ds::custom_decode_start(-1, -1); });
    ds::custom_decode_finish();
  }
  ~Clean() {
    capture_stderr([] { ds::custom_decode_start(-1, -1); });
    ds::custom_decode_finish();
  }
};

TEST(DecodeState, StaleEntriesAreLoggedAndDroppedAtADecodeStart) {
  Clean clean;
  gen::Article a{};
  int attrs = 0;
  ds::add_typed(&a, &attrs);
  ds::add_muzzet(&a, {}, 0);
  ds::add_muzzet(&a, {}, 4);
  EXPECT_FALSE(ds::custom_decode_idle());
  EXPECT_EQ(capture_stderr([] { ds::custom_decode_start(3, 7); }),
            "dat_custom: stale side-list entries at a decode start (dropped): [(\"typed\", 1), (\"muzzet\", 2)]\n");
  ds::finish_side_lists();
  EXPECT_EQ(a.x4_specialAttributes, nullptr);  // dropped, never applied
  EXPECT_FALSE(ds::custom_decode_idle());      // the decode holds an install list
  ds::custom_decode_finish();
  EXPECT_TRUE(ds::custom_decode_idle());
  EXPECT_EQ(capture_stderr([] { ds::custom_decode_start(3, 7); }), "");
  ds::custom_decode_finish();
}

TEST(DecodeState, TypedRecordsAndStateRowsGoIntoTheirArticles) {
  Clean clean;
  Owner o;
  gen::Article a{};
  int attrs = 0;
  gen::ItemStateDesc rows[3] = {};
  rows[1].xC_script = &attrs;
  ds::add_typed(&a, &attrs);
  ds::add_states(&a, rows, 3);
  ds::finish_side_lists(&o.d);
  EXPECT_EQ(a.x4_specialAttributes, &attrs);
  ASSERT_NE(a.xC_itemStates, nullptr);
  EXPECT_EQ(o.last_bytes(), 256u + 3 * 32);
  EXPECT_EQ(a.xC_itemStates->x0_itemStateDesc[1].xC_script, &attrs);
  EXPECT_TRUE(ds::custom_decode_idle());
}

TEST(DecodeState, TablesShareOneNativeCopyPerRawBlockAndSkipTypedArticles) {
  Clean clean;
  Owner o;
  Image img(64);
  img.put(16, 0x11223344);
  img.put(20, 0x55667788);
  img.put(24, 0x99AABBCC);
  std::vector<std::uint32_t> extents{0, 16, 26, 64};
  gen::Article a{}, b{}, c{};
  int typed = 0;
  a.x4_specialAttributes = img.bytes.data() + 16;
  b.x4_specialAttributes = img.bytes.data() + 16;
  c.x4_specialAttributes = &typed;
  gen::Article* table[] = {&a, &b, &c, nullptr};
  ds::add_table(table, 4, img.view(), extents);
  ds::finish_side_lists(&o.d);
  ASSERT_NE(a.x4_specialAttributes, img.bytes.data() + 16);
  EXPECT_EQ(a.x4_specialAttributes, b.x4_specialAttributes);
  EXPECT_EQ(c.x4_specialAttributes, &typed);
  // 10 bytes to the next extent, rounded up to whole words, in native order.
  EXPECT_EQ(o.last_bytes(), 12u);
  auto* words = static_cast<const std::uint32_t*>(a.x4_specialAttributes);
  EXPECT_EQ(words[0], 0x11223344u);
  EXPECT_EQ(words[1], 0x55667788u);
  EXPECT_EQ(words[2], 0x99AA0000u);  // the partial word padded with zeros
}

TEST(DecodeState, JointRowsInstallTheirFirst32Rows) {
  Clean clean;
  Owner o;
  constexpr std::uint32_t rows = 34;
  Image img(16 * rows + 16);
  std::vector<std::uint32_t> extents{0, 16 * rows, std::uint32_t(img.bytes.size())};
  gen::Article a{};
  a.x4_specialAttributes = img.bytes.data();
  gen::Article* table[] = {&a};
  std::vector<void*> joints;
  for (std::uintptr_t k = 0; k < rows; ++k) joints.push_back(reinterpret_cast<void*>(0x1000 + k));
  ds::custom_decode_start(0, 0);
  ds::add_joint_rows(img.bytes.data(), joints);
  ds::add_table(table, 1, img.view(), extents);
  ds::finish_side_lists(&o.d);
  ds::DecodeFinish done = ds::custom_decode_finish();
  ASSERT_EQ(done.installs.size(), 32u);
  EXPECT_EQ(done.installs[31].kind, 1u);
  EXPECT_EQ(done.installs[31].index, 31u);
  EXPECT_EQ(done.installs[31].value, 0x1000u + 31);
  // The copy's rows carry their own index in their second word.
  auto* words = static_cast<const std::uint32_t*>(a.x4_specialAttributes);
  EXPECT_EQ(words[4 * 5 + 1], 5u);
  EXPECT_EQ(words[4 * 32 + 1], 0u);  // past row 31: untouched
  ds::item_row_joint_slots = {};
  ds::apply_install_commands(done.installs);
  EXPECT_EQ(ds::item_row_joint_slots[0], reinterpret_cast<void*>(0x1000));
  EXPECT_EQ(ds::item_row_joint_slots[31], reinterpret_cast<void*>(0x1000 + 31));
}

TEST(DecodeState, InstallCommandsApplyAtOnceWithoutADecodeAndStopOutOfRange) {
  Clean clean;
  ds::item_anim_joint_slots = {};
  ds::queue_install_command(0, 4, 0x2468);
  EXPECT_EQ(ds::item_anim_joint_slots[4], reinterpret_cast<void*>(0x2468));
  EXPECT_EQ(panic_text([] { ds::queue_install_command(1, 32, 1); }),
            "index out of bounds: the len is 32 but the index is 32");
  auto* rows = new ds::FighterMotionRows{{1, 2, 1}, {2}};
  ds::queue_install_command(2, 33, reinterpret_cast<std::uintptr_t>(rows));
  ASSERT_EQ(ds::fighter_motion_rows(33), rows);
  ds::queue_install_command(2, 33, reinterpret_cast<std::uintptr_t>(new ds::FighterMotionRows{{1}, {}}));
  EXPECT_EQ(ds::fighter_motion_rows(33)->main_rows, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(ds::fighter_motion_rows(34), nullptr);
}

TEST(DecodeState, DynamicsParameterBlocksAreAtLeast168Bytes) {
  Clean clean;
  Owner o;
  struct Row {
    std::uint64_t other;
    std::uint32_t* params;
  };
  Row table[2] = {};
  std::vector<std::uint32_t> two_bones(30), three_bones(45);
  for (std::uint32_t i = 0; i < 45; ++i) three_bones[i] = i;
  ds::add_dynamics_fix(table, sizeof(Row), offsetof(Row, params), {{0, two_bones}});
  ds::apply_dynamics_fix(&o.d);
  EXPECT_EQ(o.last_bytes(), 168u);
  ds::add_dynamics_fix(table, sizeof(Row), offsetof(Row, params), {{1, three_bones}});
  ds::apply_dynamics_fix(&o.d);
  EXPECT_EQ(o.last_bytes(), 184u);
  ASSERT_NE(table[1].params, nullptr);
  EXPECT_EQ(table[1].params[44], 44u);
  EXPECT_EQ(table[0].other, 0u);
  ds::add_dynamics_fix(nullptr, sizeof(Row), 8, {{0, two_bones}});
  EXPECT_EQ(capture_stderr([] { ds::apply_dynamics_fix(); }), "engine: an ftDynamics table decoded to null\n");
}

TEST(DecodeState, AFightersDynamicsFixReachesItsBoneTemplatesBelowTheirCount) {
  Clean clean;
  Owner o;
  gen::BoneDynamicsTemplate bones[2] = {};
  gen::ftDynamics table{};
  table.x0.dynamicsNum = 2;
  std::vector<std::uint32_t> three_bones(45);
  for (std::uint32_t i = 0; i < 45; ++i) three_bones[i] = 0x5000 + i;
  // Added while the record is still unfilled: the templates are found when
  // the fix runs.
  ds::add_fighter_dynamics_fix(&table, {{1, three_bones}, {2, three_bones}});
  table.x0.ftDynamicBones = bones;
  ds::apply_dynamics_fix(&o.d);
  EXPECT_EQ(bones[0].dyn_desc.params, nullptr);
  ASSERT_NE(bones[1].dyn_desc.params, nullptr);
  EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(bones[1].dyn_desc.params)[44], 0x502Cu);
  EXPECT_EQ(o.last_bytes(), 184u);  // row 2 is past the count: nothing made
}

TEST(DecodeState, HurtBoneAndDynamicsRowsAreReadConverted) {
  Clean clean;
  Owner o;
  Image img(256);
  // Hurt bones at 0: three rows at 32.
  img.put(0, 3);
  img.put(4, 32);
  for (std::uint32_t i = 0; i < 24; ++i) img.put(32 + 4 * i, 100 + i);
  // Item dynamics at 8, as the item code reads it: count, then the
  // templates' offset: two templates of 24 bytes at 160.
  img.put(8, 2);
  img.put(12, 160);
  for (std::uint32_t i = 0; i < 12; ++i) img.put(160 + 4 * i, 200 + i);
  gen::Article a{};
  ds::add_hurtbones(&a, img.view(), 0);
  ds::add_dynamics(&a, img.view(), 8);
  ds::finish_side_lists(&o.d);
  auto* hurt = reinterpret_cast<const ds::HurtBoneRows*>(a.x8_hurtbones);
  ASSERT_NE(hurt, nullptr);
  EXPECT_EQ(hurt->count, 3u);
  EXPECT_EQ(hurt->rows[0][0], 100u);
  EXPECT_EQ(hurt->rows[2][7], 123u);
  const gen::ItemDynamics* dyn = a.x14_dynamics;
  ASSERT_NE(dyn, nullptr);
  EXPECT_EQ(dyn->count, 2);
  ASSERT_NE(dyn->dyn_descs, nullptr);
  EXPECT_EQ(dyn->dyn_descs[0].bone_id, 200u);
  EXPECT_EQ(dyn->dyn_descs[1].bone_id, 206u);
  EXPECT_EQ(dyn->dyn_descs[1].dyn_desc.count, 208u);
  EXPECT_EQ(dyn->dyn_descs[1].dyn_desc.params, nullptr);  // not a relocated word
  std::uint32_t z = 0;
  std::memcpy(&z, &dyn->dyn_descs[1].dyn_desc.pos.z, 4);
  EXPECT_EQ(z, 211u);
  // No templates, more than the item code sets up, a zero offset, templates
  // past the image: an empty record.
  const std::pair<std::uint32_t, std::uint32_t> no_templates[] = {{0, 160}, {25, 32}, {2, 0}, {4, 200}};
  for (auto [n, r] : no_templates) {
    img.put(8, n);
    img.put(12, r);
    gen::Article b{};
    ds::read_dynamics_rows(&b, img.view(), 8, &o.d);
    ASSERT_NE(b.x14_dynamics, nullptr);
    EXPECT_EQ(b.x14_dynamics->count, 0) << n << " " << r;
    EXPECT_EQ(b.x14_dynamics->dyn_descs, nullptr);
  }
  // More than eight rows, a zero row offset, rows past the image: no rows.
  const std::pair<std::uint32_t, std::uint32_t> refused[] = {{9, 32}, {2, 0}, {8, 240}};
  for (auto [n, r] : refused) {
    img.put(0, n);
    img.put(4, r);
    gen::Article b{};
    ds::read_hurtbone_rows(&b, img.view(), 0, &o.d);
    auto* h = reinterpret_cast<const ds::HurtBoneRows*>(b.x8_hurtbones);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 0u) << n << " " << r;
    EXPECT_EQ(h->rows, nullptr);
  }
}

TEST(DecodeState, ArticleRowsFollowTheArticlesOwnWords) {
  Clean clean;
  Image img(128);
  // The article at 64: hurt bones through +8 (at 0), no dynamics (+20 is 0).
  img.put(64 + 8, 0);
  img.put(0, 1);
  img.put(4, 96);
  img.put(96, 7);
  gen::Article a{};
  ds::read_article_rows(&a, img.view(), 64);
  EXPECT_EQ(a.x8_hurtbones, nullptr);  // its word is 0
  img.put(64 + 8, 0x10);
  img.put(0x10, 1);
  img.put(0x14, 96);
  ds::read_article_rows(&a, img.view(), 64);
  auto* hurt = reinterpret_cast<const ds::HurtBoneRows*>(a.x8_hurtbones);
  ASSERT_NE(hurt, nullptr);
  EXPECT_EQ(hurt->count, 1u);
  EXPECT_EQ(hurt->rows[0][0], 7u);
  EXPECT_EQ(a.x14_dynamics, nullptr);
}

TEST(DecodeState, MuzzetEntriesOverwriteTheFirstWordOfTheAttributes) {
  Clean clean;
  Image img(16);
  img.put(8, 0xCAFEF00D);
  std::uint32_t attrs[2] = {1, 2};
  gen::Article a{}, none{};
  a.x4_specialAttributes = attrs;
  ds::add_muzzet(&a, img.view(), 8);
  ds::add_muzzet(&none, img.view(), 8);
  ds::finish_side_lists();
  EXPECT_EQ(attrs[0], 0xCAFEF00Du);
  EXPECT_EQ(attrs[1], 2u);
  EXPECT_EQ(none.x4_specialAttributes, nullptr);
}

std::int32_t game_fighter() { return 12; }
std::int32_t game_stage() { return 31; }

TEST(DecodeState, ContextsAnswerTheGivenValueElseTheGamesAndAreMarkedConsulted) {
  Clean clean;
  ds::set_game_kind_sources(nullptr, nullptr);
  EXPECT_EQ(ds::context_fighter_kind(), -1);
  ds::set_game_kind_sources(&game_fighter, &game_stage);
  ds::custom_decode_start(-1, 5);
  EXPECT_EQ(ds::context_stage_kind(), 5);
  ds::DecodeFinish done = ds::custom_decode_finish();
  EXPECT_TRUE(done.stage_consulted);
  EXPECT_FALSE(done.fighter_consulted);
  ds::custom_decode_start(-1, 5);
  EXPECT_EQ(ds::context_fighter_kind(), -1);  // given as -1
  done = ds::custom_decode_finish();
  EXPECT_TRUE(done.fighter_consulted);
  EXPECT_EQ(done.fighter_kind, -1);
  EXPECT_FALSE(done.stage_consulted);
  // Outside a decode: the game's values.
  EXPECT_EQ(ds::context_fighter_kind(), 12);
  EXPECT_EQ(ds::context_stage_kind(), 31);
  ds::set_game_kind_sources(nullptr, nullptr);
}

TEST(DecodeState, TheMemoKeepsObjectsPerImageUntilCleared) {
  Clean clean;
  std::uint8_t base_a = 0, base_b = 0;
  int object = 0;
  ds::memo_put(&base_a, 0x80000010, &object);
  EXPECT_EQ(ds::memo_find(&base_a, 0x80000010), &object);
  EXPECT_EQ(ds::memo_find(&base_b, 0x80000010), nullptr);
  EXPECT_EQ(ds::memo_find(&base_a, 0x10), nullptr);
  EXPECT_FALSE(ds::custom_decode_idle());
  ds::custom_memo_clear();
  EXPECT_EQ(ds::memo_find(&base_a, 0x80000010), nullptr);
  EXPECT_TRUE(ds::custom_decode_idle());
}

}  // namespace

namespace {

TEST(DecodeState, ThePublicBeingDecodedIsNamedWhileItsScopeLasts) {
  EXPECT_EQ(ds::current_public(), "");
  {
    ds::PublicScope outer("ftDataBrontle");
    EXPECT_EQ(ds::current_public(), "ftDataBrontle");
    {
      ds::PublicScope inner("itPublicData");
      EXPECT_EQ(ds::current_public(), "itPublicData");
    }
    EXPECT_EQ(ds::current_public(), "ftDataBrontle");
  }
  EXPECT_EQ(ds::current_public(), "");
}

}  // namespace
