// Decoder throughput: a synthetic fighter data file and a large joint tree,
// both written by field name and decoded from their roots.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl::fixtures;

// A built archive and the offset of the record decoded from it.
struct Image {
  RecordImage record;
  std::uint32_t root = 0;
};

Image image_of(const ArchiveBuilder& b, std::uint32_t root) { return {record_image(b), root}; }

// A fighter with hurt capsules, dynamics, sounds and wait tables.
Image fighter_file() {
  ArchiveBuilder b;
  RecordWriter w(b, record_layouts());
  auto root = w.add("ftData");
  auto attrs = w.add("ftCo_DatAttrs");
  auto hurt = w.add("ftData_x30");
  auto capsules = w.add_array("ftHurtboxInit", 15);
  auto dyn = w.add("ftDynamics");
  auto bones = w.add_array("BoneDynamicsTemplate", 12);
  auto sfx = w.add("FtSFX");
  auto arr = w.add("_FtSFXArr");
  std::uint32_t id_at = b.add_zeros(4 * 64);
  auto waits = w.add_array("Fighter_WaitAnimData", 8);
  std::uint32_t name = b.add_text("wait");
  root.point("x0", attrs.offset()).point("x30", hurt.offset()).point("x2C", dyn.offset());
  root.point("x4C_sfx", sfx.offset()).point("xC", waits.offset());
  hurt.set("count", 15).point("inits", capsules.offset());
  dyn.point("x0.ftDynamicBones", bones.offset());
  sfx.point("kravv", arr.offset()).point("x1C", arr.offset());
  arr.set("num", 64).point("sfx_ids", id_at);
  for (std::uint32_t i = 0; i < 8; ++i) w.at("Fighter_WaitAnimData", waits.offset() + 24 * i).point("x0", name);
  return image_of(b, root.offset());
}

// A joint tree: each joint has a child chain and a sibling.
Image joint_tree(std::uint32_t joints) {
  ArchiveBuilder b;
  RecordWriter w(b, record_layouts());
  auto all = w.add_array("TKV_Joint", joints);
  for (std::uint32_t i = 0; i < joints; ++i) {
    auto j = w.at("TKV_Joint", all.offset() + 64 * i);
    if (2 * i + 1 < joints) j.point("child", all.offset() + 64 * (2 * i + 1));
    if (2 * i + 2 < joints) j.point("next", all.offset() + 64 * (2 * i + 2));
    j.set_f32("scale.x", 1.0f);
  }
  return image_of(b, all.offset());
}

template <class T>
void decode_root(benchmark::State& state, const Image& img) {
  for (auto _ : state) {
    Decoder d(img.record.data, img.record.relocs);
    T* root = cached_record<T>(d, img.root);
    Finished f = finish(std::move(d));
    benchmark::DoNotOptimize(root);
    benchmark::DoNotOptimize(f.registry.size());
  }
}

void BM_DecodeFighterData(benchmark::State& state) {
  static const Image img = fighter_file();
  decode_root<quorl_types::gen::ftData>(state, img);
}
BENCHMARK(BM_DecodeFighterData);

void BM_DecodeJointTree(benchmark::State& state) {
  const Image img = joint_tree(std::uint32_t(state.range(0)));
  decode_root<quorl_types::gen::TKV_Joint>(state, img);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeJointTree)->Arg(1024)->Arg(16384);

// One fighter memory image decoded by value, as the dump tools do for
// every fighter of every frame: no relocations, no fills run afterwards.
void BM_DecodeFighterImage(benchmark::State& state) {
  const std::vector<std::uint8_t> image(record_layouts().record("Fighter").size, 0);
  auto fighter = std::make_unique<quorl_types::gen::Fighter>();
  for (auto _ : state) {
    Decoder d(image, {});
    Record<quorl_types::gen::Fighter>::decode(d, 0, *fighter);
    benchmark::DoNotOptimize(fighter.get());
  }
}
BENCHMARK(BM_DecodeFighterImage);

}  // namespace
