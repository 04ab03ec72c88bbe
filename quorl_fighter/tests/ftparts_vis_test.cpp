#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quorl_core/src/panic.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftparts.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_fighter_subrecords.hpp"
#include "quorl_types/gen/records_runtime.hpp"

namespace {

using quorl_types::gen::Fighter;
using quorl_types::gen::FtPartsVisLookup;
using quorl_types::gen::TempS;
using quorl_types::gen::TKV_DObj;

std::vector<std::string> events;

class ModelVis : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    fp = std::make_unique<Fighter>();
    for (int i = 0; i < 6; ++i) model_ptrs[i] = &model_dobjs[i];
    for (int i = 0; i < 2; ++i) extra_ptrs[i] = &extra_dobjs[i];
    fp->dobj_list = {6, model_ptrs};
    fp->x203C = {2, extra_ptrs};
    desc.model_num = 2;
    desc.vis_table = costumes;
    costumes[0] = {row0, nullptr, row2, nullptr};
    costumes[1] = {nullptr, nullptr, nullptr, nullptr};  // every row from costume 0
    data.x8 = &x8;
    x8.x0 = desc;
    fp->ft_data = &data;
    fp->costume_id = 1;
    gobj.user_data = fp.get();
    ftparts::lbCostume_Resolve.fn = [](std::int32_t, std::int32_t costume) { return costume; };
    saved_event = quorl_fighter::ftData_KindModelEvents.repeat[0];
    quorl_fighter::ftData_KindModelEvents.repeat[0] = [](void*, std::int32_t row, std::int32_t shown) {
      events.push_back(fmt::format("{} {}", row, shown));
    };
  }
  void TearDown() override {
    ftparts::lbCostume_Resolve.fn = nullptr;
    quorl_fighter::ftData_KindModelEvents.repeat[0] = saved_event;
  }
  std::string hidden() const {
    std::string s;
    for (const auto& d : model_dobjs) s += (d.flags & 1) != 0 ? 'h' : 's';
    s += '|';
    for (const auto& d : extra_dobjs) s += (d.flags & 1) != 0 ? 'h' : 's';
    return s;
  }

  // Model 0: variant 0 {0, 1}, variant 1 {2}; model 1: variant 0 {3, 9}
  // (9 past the list). Row 2 on the extra list: model 0 {0}, model 1 {1}.
  std::uint8_t v00[2] = {0, 1}, v01[1] = {2}, v10[2] = {3, 9}, e0[1] = {0}, e1[1] = {1};
  TempS m0[2] = {{2, v00}, {1, v01}}, m1[1] = {{2, v10}}, x0[1] = {{1, e0}}, x1[1] = {{1, e1}};
  FtPartsVisLookup row0[2] = {{2, m0}, {1, m1}}, row2[2] = {{1, x0}, {1, x1}};
  std::array<FtPartsVisLookup*, 4> costumes[2];
  quorl_types::gen::FtPartsDesc desc{};
  quorl_types::gen::ftData_x8 x8{};
  quorl_types::gen::ftData data{};
  TKV_DObj model_dobjs[6]{}, extra_dobjs[2]{};
  TKV_DObj* model_ptrs[6];
  TKV_DObj* extra_ptrs[2];
  std::unique_ptr<Fighter> fp;
  GObj gobj{};
  quorl_fighter::ModelEventRepeat saved_event;
};

TEST_F(ModelVis, SetupHidesEveryListedObject) {
  fp->bf_221c[1] = 0xFF;
  ftparts::ftParts_800749CC(&gobj);
  EXPECT_EQ(fp->x5AC.model_num, 2u);
  EXPECT_EQ(fp->x5AC.xC[0], row0);  // costume 1 falls back to costume 0
  EXPECT_EQ(fp->x5AC.xC[2], row2);
  EXPECT_EQ(hidden(), "hhhhss|hh");
  EXPECT_EQ(fp->x5AC.cleared[0], 0);
  EXPECT_EQ(fp->x5AC.cleared[2], 0);
  EXPECT_EQ(fp->x5F4_arr[0].idx, -1);
  EXPECT_EQ(fp->x5F4_arr[1].prev, -1);
  EXPECT_EQ(fp->bf_221c[1], 0xDF);
  fp->x5AC.model_num = 0;
  x8.x0.model_num = 12;
  try {
    ftparts::ftParts_800749CC(&gobj);
    FAIL();
  } catch (const quorl::Panic& p) {
    EXPECT_EQ(p.message(), "ftparts:627 fighter parts model num over!");
  }
}

TEST_F(ModelVis, ShowingARowShowsTheSelectedVariants) {
  ftparts::ftParts_800749CC(&gobj);
  ftparts::ftParts_SetModelVariant(&gobj, 0, 1);
  EXPECT_EQ(fp->bf_221c[1] & 0x20, 0x20);
  ftparts::ftParts_800750C8(fp.get(), 0, true);
  EXPECT_EQ(hidden(), "hhshss|hh");  // model 1 selects none
  EXPECT_EQ(fp->x5AC.cleared[0], 1);
  // A new selection hides the shown row for the drawing code to show again.
  ftparts::ftParts_SetModelVariant(&gobj, 0, 0);
  EXPECT_EQ(hidden(), "hhhhss|hh");
  EXPECT_EQ(fp->x5AC.cleared[0], 0);
  ftparts::ftParts_800750C8(fp.get(), 0, true);
  EXPECT_EQ(hidden(), "sshhss|hh");
  fp->bf_221c[1] = 0;
  ftparts::ftParts_SetModelVariant(&gobj, 0, 0);  // unchanged: nothing
  EXPECT_EQ(fp->bf_221c[1], 0);
  EXPECT_EQ(fp->x5AC.cleared[0], 1);
  ftparts::ftParts_ShowAllModelPartRow(&fp->x5AC, 0, &fp->dobj_list);  // already shown
  EXPECT_EQ(hidden(), "sshhss|hh");
  ftparts::ftParts_800750C8(fp.get(), 0, false);
  ftparts::ftParts_ShowAllModelPartRow(&fp->x5AC, 0, &fp->dobj_list);
  EXPECT_EQ(hidden(), "ssssss|hh");
  EXPECT_EQ(events, (std::vector<std::string>{"0 1", "0 1", "0 0"}));
  EXPECT_THROW(ftparts::ftParts_SetModelVariant(&gobj, 12, 0), quorl::Panic);
  EXPECT_THROW(ftparts::ftParts_HideModelPartRow(&fp->x5AC, 5, &fp->dobj_list), quorl::Panic);
}

TEST_F(ModelVis, RowTwoAlsoHandlesRowThree) {
  ftparts::ftParts_800749CC(&gobj);
  fp->x5F4_arr[0].idx = 0;
  ftparts::ftParts_800750C8(fp.get(), 2, true);
  EXPECT_EQ(hidden(), "hhhhss|sh");
  EXPECT_EQ(events, (std::vector<std::string>{"2 1", "3 1"}));
}

TEST_F(ModelVis, StoredVariants) {
  ftparts::ftParts_800749CC(&gobj);
  ftparts::ftParts_80074A4C(&gobj, 1, 0);
  EXPECT_EQ(fp->x5F4_arr[1].prev, 0);
  EXPECT_EQ(fp->x5F4_arr[1].idx, -1);
  EXPECT_EQ(fp->bf_221c[1] & 0x20, 0x20);
  ftparts::ftparts_80074a8c(&gobj);
  EXPECT_EQ(fp->x5F4_arr[1].idx, 0);
  EXPECT_EQ(fp->x5F4_arr[0].idx, -1);
  EXPECT_EQ(fp->bf_221c[1] & 0x20, 0);
  fp->bf_221c[1] = 0x20;
  ftparts::ftparts_80074acc(&gobj);
  EXPECT_EQ(fp->x5F4_arr[1].idx, -1);
  EXPECT_EQ(fp->bf_221c[1], 0);
}

}  // namespace
