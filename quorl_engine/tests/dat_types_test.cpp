#include "quorl_engine/src/disc/dat_types.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/panic_text.hpp"

namespace {

namespace dt = quorl_engine::disc::dat_types;
using dt::Kind;

struct Case {
  std::string name;
  Kind kind;
  std::string_view type;
};

TEST(DatTypes, NamesPickTheirTypesExactNamesFirstThenRulesInOrder) {
  const Case cases[] = {
      // Exact names.
      {"mc01", Kind::record, "SceneCameraDesc"},
      {"mc12", Kind::record, "SceneCameraDesc"},
      {"mc13", Kind::unknown, ""},
      {"visual1201v2Scene", Kind::record, "SceneDesc"},
      {"map_head", Kind::record, "UnkStageDat"},
      {"plLoadCommonData", Kind::pointer, "pl_804D6470_t"},
      {"tyModelSortTbl", Kind::array, "ToyNameData"},
      {"lbRumbleData", Kind::array, "Fighter_804D653C_t"},
      {"qelMapData", Kind::none, ""},
      {"ftLoadCommonData", Kind::custom, "plco"},
      {"itPublicData", Kind::custom, "itco"},
      {"itemdata", Kind::custom, "ptrtable_itemdata"},
      {"ScGamRegStaffrollNames_scene_modelset", Kind::custom, "ptrtable_dynmodel"},
      {"sqEventInitDataLevelTbl", Kind::custom, "eventlevels"},
      {"map_ptcl", Kind::custom, "ptclcmd"},
      {"map_texg", Kind::custom, "ptcltex"},
      // "eff" is the one 3-character name with a type; the exact name wins
      // over the "eff" prefix.
      {"eff", Kind::custom, "efdat"},
      {"efg", Kind::unknown, ""},
      {"ef", Kind::unknown, ""},
      {"", Kind::unknown, ""},
      {"effBehaviorTable", Kind::custom, "efbhv"},
      {"effAnything", Kind::custom, "efdat"},
      {"effX", Kind::custom, "efdat"},
      // Prefixes, the more specific first.
      {"SIS_MenuData", Kind::custom, "sis"},
      {"SIS_", Kind::custom, "sis"},
      {"ftDataGemmowCopyNess", Kind::custom, "gemmowhat"},
      {"ftDataGemmowCop", Kind::custom, "ftdata"},
      {"ftDataBrontle", Kind::custom, "ftdata"},
      {"ftData", Kind::custom, "ftdata"},
      {"ftDat", Kind::unknown, ""},
      {"dynamicsdata_", Kind::custom, "dyntemplate"},
      {"dynamicsdata_x", Kind::custom, "dyntemplate"},
      {"dynamicsdata", Kind::unknown, ""},
      {"mnNameAll", Kind::custom, "rawptrs"},
      {"ftDemoResultMotionFile", Kind::none, ""},
      {"gmKumiteSystemTable", Kind::custom, "kumitetable"},
      {"gmKumiteSystemTabl", Kind::unknown, ""},
      // Suffixes: the longer endings are tried first.
      {"stage_shapeanim_joint", Kind::record, "TKV_ShapeAnimJoint"},
      {"stage_matanim_joint", Kind::record, "TKV_MatAnimJoint"},
      {"stage_joint", Kind::record, "TKV_Joint"},
      {"_joint", Kind::record, "TKV_Joint"},
      {"x_scene_models", Kind::custom, "ptrtable_dynmodel"},
      {"x_scene_lights", Kind::custom, "ptrtable_lightlist"},
      {"x_scene_data", Kind::record, "SceneDesc"},
      {"x_image_desc", Kind::record, "TKV_ImageDesc"},
      {"x_animjoint", Kind::record, "TKV_AnimJoint"},
      {"x_figatree", Kind::record, "FigaTree"},
      {"x_sobjdesc", Kind::record, "TKV_SObjDesc"},
      {"x_matanim", Kind::record, "TKV_MatAnimJoint"},
      {"x_camera", Kind::record, "TKV_CObjDesc"},
      {"x_fog", Kind::record, "TKV_FogDesc"},
      {"_fog", Kind::record, "TKV_FogDesc"},
      {"fog", Kind::unknown, ""},
      // Rule order across kinds: a prefix rule wins over a suffix rule.
      {"ftData_joint", Kind::custom, "ftdata"},
      {"SIS_joint", Kind::custom, "sis"},
      // Case matters.
      {"MC01", Kind::unknown, ""},
      {"stage_Joint", Kind::unknown, ""},
      {"jtTestJoint", Kind::unknown, ""},
  };
  for (const Case& c : cases) {
    dt::TypeRef t = dt::type_of(c.name);
    EXPECT_EQ(dt::kind_name(t.kind), dt::kind_name(c.kind)) << c.name;
    EXPECT_EQ(t.type, c.type) << c.name;
  }
}

TEST(DatTypes, TheTablesHoldEveryRowInOrder) {
  EXPECT_EQ(dt::detail::exact_table().size(), 74u);
  EXPECT_EQ(dt::detail::rule_table().size(), 21u);
  EXPECT_EQ(dt::detail::rule_table().front().text, "SIS_");
  EXPECT_EQ(dt::detail::rule_table().back().text, "_fog");
  // Every array element has its console size.
  const std::pair<std::string_view, std::uint32_t> strides[] = {
      {"Fighter_804D653C_t", 8}, {"ToyModelFile", 84}, {"ToyNameData", 12}, {"TrophyData", 36}, {"TyDspEntry", 16}};
  ASSERT_EQ(dt::detail::array_table().size(), std::size(strides));
  for (std::size_t i = 0; i < std::size(strides); ++i) {
    EXPECT_EQ(dt::detail::array_table()[i].type, strides[i].first);
    EXPECT_EQ(dt::detail::array_table()[i].stride, strides[i].second);
  }
}

TEST(DatTypes, ATypeWithoutADecoderStops) {
  std::vector<std::uint8_t> image(64);
  std::vector<std::uint32_t> relocs;
  quorl::tcdecode::Decoder d(image, relocs);
  using quorl::test::panic_text;
  EXPECT_EQ(panic_text([&] {
              dt::decode(d, {Kind::record, "Nothing"}, 0, 4);
            }),
            "dat_types: no decoder for record Nothing");
  EXPECT_EQ(panic_text([&] {
              dt::decode(d, {Kind::pointer, "TKV_Joint"}, 0, 4);
            }),
            "dat_types: no decoder for pointer to TKV_Joint");
  EXPECT_EQ(panic_text([&] {
              dt::decode(d, {Kind::array, "TKV_Joint"}, 0, 4);
            }),
            "dat_types: no decoder for array of TKV_Joint");
  EXPECT_EQ(dt::decode(d, {Kind::none, ""}, 0, 4), nullptr);
  // A tag without a custom decoder: the object is absent.
  EXPECT_EQ(dt::decode(d, {Kind::custom, "gemmowhat"}, 0, 4), nullptr);
}

TEST(DatTypes, ACustomPublicAnswersItsDecodersResultNotItsCell) {
  // Two words, then a word pointing back at the first.
  std::vector<std::uint8_t> image = {0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0};
  std::vector<std::uint32_t> relocs = {8};
  std::vector<std::uint32_t> starts = {0, 8, 12};
  quorl::tcdecode::Decoder d(image, relocs);
  d.set_object_starts(starts);
  auto* words = static_cast<const std::uint32_t*>(dt::decode(d, {Kind::custom, "rawwords"}, 0, 8));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[0], 7u);
  EXPECT_EQ(words[1], 9u);
}

TEST(DatTypes, EveryCustomTagOfTheTableHasADecoderButTheCopyData) {
  std::vector<std::string_view> tags;
  for (const dt::detail::ExactName& e : dt::detail::exact_table())
    if (e.type.kind == Kind::custom) tags.push_back(e.type.type);
  for (const dt::detail::NameRule& r : dt::detail::rule_table())
    if (r.type.kind == Kind::custom) tags.push_back(r.type.type);
  ASSERT_FALSE(tags.empty());
  for (std::string_view tag : tags) {
    EXPECT_EQ(dt::custom_product(tag) == nullptr, tag == "gemmowhat") << tag;
  }
}

}  // namespace
