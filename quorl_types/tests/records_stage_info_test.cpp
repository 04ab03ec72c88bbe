// Console bytes pin the stage information image: scalars, pads and flag
// bytes against the bytes at their console offsets; references only where
// the decoder has relocations, as the dump tools have none.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_runtime.hpp"
#include "quorl_types/gen/records_stage_info.hpp"
#include "quorl_types/tests/record_test_support.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;

constexpr std::uint32_t kStageInfoSize = 1864;

// clang-format off
constexpr FieldAt kStageInfo[] = {
    {"cam_info.cam_bounds.left", 0x0, 4}, {"cam_info.fixed_cam_horz_angle", 0x70, 4}, {"blast_zone.left", 0x74, 4},
    {"blast_zone.right", 0x78, 4}, {"blast_zone.top", 0x7c, 4}, {"blast_zone.bottom", 0x80, 4}, {"flags", 0x84, 4},
    {"grkind", 0x88, 4}, {"unk8C.bf_0", 0x8c, 1}, {"x98", 0x98, 4}, {"x9C", 0x9c, 4}, {"xA0", 0xa0, 4},
    {"xA4_pad[0]", 0xa4, 1}, {"xA4_pad[1]", 0xa5, 1}, {"xA4_pad[135]", 0x12b, 1}, {"x130.x", 0x130, 4},
    {"x130.y", 0x134, 4}, {"x130.z", 0x138, 4}, {"x13C.x", 0x13c, 4}, {"x13C.y", 0x140, 4}, {"x13C.z", 0x144, 4},
    {"x148.x", 0x148, 4}, {"x148.y", 0x14c, 4}, {"x148.z", 0x150, 4}, {"x154.x", 0x154, 4}, {"x154.y", 0x158, 4},
    {"x154.z", 0x15c, 4}, {"x160.x", 0x160, 4}, {"x160.y", 0x164, 4}, {"x160.z", 0x168, 4}, {"x16C.x", 0x16c, 4},
    {"x16C.y", 0x170, 4}, {"x16C.z", 0x174, 4}, {"x6D0", 0x6d0, 2}, {"x6D2", 0x6d2, 2}, {"x6D4", 0x6d4, 2},
    {"x6D6", 0x6d6, 2}, {"x6D8", 0x6d8, 4}, {"x6DC", 0x6dc, 2}, {"x6DE", 0x6de, 2}, {"x6E0", 0x6e0, 4},
    {"x6E4[0]", 0x6e4, 4}, {"x6E4[1]", 0x6e8, 4}, {"x6EC_pad[0]", 0x6ec, 1}, {"x6EC_pad[1]", 0x6ed, 1},
    {"x6EC_pad[27]", 0x707, 1}, {"x708", 0x708, 2}, {"x70C", 0x70c, 4}, {"x710", 0x710, 4}, {"x714", 0x714, 4},
    {"x718", 0x718, 4}, {"x71C", 0x71c, 4}, {"x720", 0x720, 4}, {"x724", 0x724, 4}, {"x728", 0x728, 4},
    {"x730.x", 0x730, 4}, {"x730.y", 0x734, 4}, {"x730.z", 0x738, 4}, {"x73C", 0x73c, 4}, {"x740", 0x740, 4},
    {"x744_pad[0]", 0x744, 1}, {"x744_pad[1]", 0x745, 1}, {"x744_pad[2]", 0x746, 1}, {"x744_pad[3]", 0x747, 1},
};
// clang-format on
// clang-format off
constexpr FieldAt kStageCameraInfo[] = {
    {"cam_bounds.left", 0x0, 4}, {"cam_bounds.right", 0x4, 4}, {"cam_bounds.top", 0x8, 4},
    {"cam_bounds.bottom", 0xc, 4}, {"cam_x_offset", 0x10, 4}, {"cam_y_offset", 0x14, 4},
    {"cam_vertical_tilt", 0x18, 4}, {"cam_pan_degrees", 0x1c, 4}, {"x20", 0x20, 4}, {"x24", 0x24, 4},
    {"cam_track_ratio", 0x28, 4}, {"cam_fixed_zoom", 0x2c, 4}, {"cam_track_smooth", 0x30, 4},
    {"cam_zoom_rate", 0x34, 4}, {"cam_max_depth", 0x38, 4}, {"x3C", 0x3c, 4}, {"pausecam_zpos_min", 0x40, 4},
    {"pausecam_zpos_init", 0x44, 4}, {"pausecam_zpos_max", 0x48, 4}, {"cam_angle_up", 0x4c, 4},
    {"cam_angle_down", 0x50, 4}, {"cam_angle_left", 0x54, 4}, {"cam_angle_right", 0x58, 4},
    {"fixed_cam_pos.x", 0x5c, 4}, {"fixed_cam_pos.y", 0x60, 4}, {"fixed_cam_pos.z", 0x64, 4},
    {"fixed_cam_fov", 0x68, 4}, {"fixed_cam_vert_angle", 0x6c, 4}, {"fixed_cam_horz_angle", 0x70, 4},
};
// clang-format on
// clang-format off
constexpr FieldAt kStageBlastZone[] = {
    {"left", 0x0, 4}, {"right", 0x4, 4}, {"top", 0x8, 4}, {"bottom", 0xc, 4},
};
// clang-format on

TEST(StageInfoImage, EveryScalarAtItsOffset) {
  // clang-format off
  const Block blocks[] = {
      {"StageInfo", get_record<StageInfo>, kStageInfo},
      {"StageCameraInfo", get_record<StageCameraInfo>, kStageCameraInfo},
      {"StageBlastZone", get_record<StageBlastZone>, kStageBlastZone},
  };
  // clang-format on
  expect_blocks(blocks);
}

TEST(StageInfoImage, DumpWithoutRelocationsHasNoReferences) {
  // Every word of the dump is non-zero; the tool's native record holds the
  // last frame's values.
  const Bytes img = mixed_image(kStageInfoSize);
  const std::unique_ptr<StageInfo> s = decode_by_value<StageInfo>(img, 0xFF);
  EXPECT_EQ(s->x90, nullptr);
  EXPECT_EQ(s->x94, nullptr);
  EXPECT_EQ(s->on_touch_line, nullptr);
  EXPECT_EQ(s->on_check_shadow_render, nullptr);
  EXPECT_EQ(s->x12C, nullptr);
  for (TKV_GObj *g : s->map_gobjs) EXPECT_EQ(g, nullptr);
  for (TKV_JObj *j : s->x280) EXPECT_EQ(j, nullptr);
  for (void *p : s->x694) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(s->itemdata, nullptr);
  EXPECT_EQ(s->map_plit, nullptr);
  EXPECT_EQ(s->quake_model_set, nullptr);
  EXPECT_EQ(s->x72C, nullptr);
  EXPECT_EQ(native_value(s.get(), "StageInfo", "unk8C.bf_0"), img[0x8C]);
  EXPECT_EQ(native_value(s.get(), "StageInfo", "x708"), console_value(img, 0x708, 2));
  // The padding after x708 and the console padding of unk8C are never read.
  Bytes marked = img;
  for (std::uint32_t at : {0x8Du, 0x8Eu, 0x8Fu, 0x70Au, 0x70Bu}) marked[at] ^= 0xFF;
  const std::unique_ptr<StageInfo> again = decode_by_value<StageInfo>(marked, 0);
  EXPECT_EQ(std::memcmp(s.get(), again.get(), sizeof(StageInfo)), 0);
}

TEST(StageInfoImage, RelocatedReferencesReachTheStageRecords) {
  constexpr std::uint32_t t = 0x800;
  Bytes img(t + 0x300, 0);
  std::vector<std::uint32_t> relocs;
  ptr(img, relocs, 1704, t + 0x00);  // itemdata: a cell
  ptr(img, relocs, t + 0x00, t + 0x08);
  ptr(img, relocs, 1708, t + 0x10);   // coll_data
  ptr(img, relocs, 1712, t + 0x40);   // param: a GroundParam is 220 bytes
  ptr(img, relocs, 1716, t + 0x120);  // ald_yaku_all
  ptr(img, relocs, 1732, t + 0x124);  // map_plit: a cell
  ptr(img, relocs, t + 0x124, t + 0x128);
  ptr(img, relocs, 1740, t + 0x130);           // quake_model_set
  ptr(img, relocs, 384 + 4 * 63, t + 0x140);   // map_gobjs[63]
  ptr(img, relocs, 640 + 4 * 260, t + 0x180);  // x280[260]
  ptr(img, relocs, 1684 + 4 * 3, t + 0x280);   // x694[3]: in place
  Decoder d(img, relocs);
  d.set_in_place_base(img.data());
  StageInfo *s = cached_record<StageInfo>(d, 0);
  Finished f = finish(std::move(d));
  EXPECT_TRUE(f.issues.empty()) << f.issues.front();
  ASSERT_NE(s->itemdata, nullptr);
  EXPECT_EQ(f.registry.name_of(*s->itemdata), "quorl_types::gen::GroundItemData");
  EXPECT_EQ(f.registry.name_of(s->coll_data), "quorl_types::gen::MapCollData");
  EXPECT_EQ(f.registry.name_of(s->param), "quorl_types::gen::GroundParam");
  EXPECT_EQ(f.registry.name_of(s->ald_yaku_all), "quorl_types::gen::GroundItemScript");
  ASSERT_NE(s->map_plit, nullptr);
  EXPECT_EQ(f.registry.name_of(*s->map_plit), "quorl_types::gen::LightList");
  EXPECT_EQ(f.registry.name_of(s->quake_model_set), "quorl_types::gen::DynamicModelDesc");
  EXPECT_EQ(s->map_gobjs[62], nullptr);
  EXPECT_EQ(f.registry.name_of(s->map_gobjs[63]), "quorl_types::gen::TKV_GObj");
  EXPECT_EQ(f.registry.name_of(s->x280[260]), "quorl_types::gen::TKV_JObj");
  EXPECT_EQ(s->x694[2], nullptr);
  EXPECT_EQ(s->x694[3], img.data() + t + 0x280);
}

}  // namespace
