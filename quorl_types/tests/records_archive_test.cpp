// End to end: a synthetic archive written by field name with the record
// writer, decoded from its public root.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/tests/record_test_support.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"

namespace {

using namespace quorl::tcdecode;
using namespace quorl_types::gen;
using namespace quorl::record_tests;
using namespace quorl::fixtures;

TEST(RecordArchive, JointTreeWithAnimationTable) {
  ArchiveBuilder b;
  RecordWriter w(b, record_layouts());
  std::uint32_t name = b.add_text("root");
  auto root = w.add("TKV_Joint");
  auto child = w.add("TKV_Joint");
  auto sibling = w.add("TKV_Joint");
  auto dobj = w.add("TKV_DObjDesc");
  auto pobj = w.add("TKV_PObjDesc");
  auto verts = w.add_array("TKV_VtxDescList", 2);
  auto anims = w.add_array("TKV_AnimJoint", 2);
  std::uint32_t anim_list = b.add_zeros(12);
  auto model = w.add("DynamicModelDesc");

  root.point("class_name", name).point("child", child.offset()).set_f32("scale.y", 2.5f);
  child.point("next", sibling.offset()).point("u", dobj.offset()).set_f32("position.x", -4.0f);
  sibling.set_raw_word("next", 0x1234);  // damaged: not relocated
  dobj.point("class_name", name).point("pobjdesc", pobj.offset());
  pobj.point("verts", verts.offset()).set("n_display", 7).point("u", root.offset());
  verts.set("attr", 10).set("stride", 6);
  w.at("TKV_VtxDescList", verts.offset() + record_layouts().record("TKV_VtxDescList").size).set("attr", 255);
  b.set_pointer(anim_list, anims.offset());
  model.point("joint", root.offset()).point("anims", anim_list);
  b.add_public("scene_model", model.offset());

  RecordImage img = record_image(b);
  Decoder d(img.data, img.relocs);
  d.set_root_starts({model.offset()});
  auto* m = cached_record<DynamicModelDesc>(d, model.offset());
  EXPECT_EQ(m, cached_record<DynamicModelDesc>(d, model.offset()));
  Finished f = finish(std::move(d));

  ASSERT_NE(m->joint, nullptr);
  TKV_Joint* j = m->joint;
  EXPECT_STREQ(reinterpret_cast<char*>(j->class_name), "root");
  EXPECT_EQ(j->scale.y, 2.5f);
  ASSERT_NE(j->child, nullptr);
  EXPECT_EQ(j->child->position.x, -4.0f);
  ASSERT_NE(j->child->next, nullptr);
  EXPECT_EQ(j->child->next->next, nullptr);
  TKV_DObjDesc* dd = j->child->u.dobjdesc;
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(dd->class_name, j->class_name);  // one copy of the shared text
  ASSERT_NE(dd->pobjdesc, nullptr);
  EXPECT_EQ(dd->pobjdesc->n_display, 7);
  EXPECT_EQ(dd->pobjdesc->u.joint, j);  // the cycle closes on the same record
  EXPECT_EQ(dd->pobjdesc->verts[0].attr, 10u);
  EXPECT_EQ(dd->pobjdesc->verts[0].stride, 6);
  EXPECT_EQ(dd->pobjdesc->verts[1].attr, 255u);
  // The animation table: one guessed array up to the next root, then null.
  ASSERT_NE(m->anims, nullptr);
  EXPECT_NE(m->anims[0], nullptr);
  EXPECT_EQ(m->anims[1], nullptr);

  EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::TKV_Joint"), 3u);
  EXPECT_EQ(entries_of(f.registry, "quorl_types::gen::DynamicModelDesc"), 1u);
  EXPECT_EQ(entries_of(f.registry, "u8"), 1u);
  EXPECT_EQ(entries_of(f.registry, "*mut quorl_types::gen::TKV_AnimJoint"), 1u);
  // 40 bytes of animations and the 12-byte list lie before the next root:
  // two whole 20-byte records.
  EXPECT_EQ(model.offset() - anims.offset(), 52u);
  for (const auto& o : f.registry.objects()) {
    if (o.ptr == m->anims[0]) {
      EXPECT_EQ(o.count, 2u);
    }
  }

  ASSERT_EQ(f.issues.size(), 1u);
  EXPECT_EQ(f.issues[0],
            fmt::format("non-zero word 0x1234 at {:#x} is not relocated; read as null (in TKV_Joint @ {:#x})",
                        sibling.offset() + 12, sibling.offset()));
}

TEST(RecordArchive, WriterAndGeneratedTableAgree) {
  // Both come from the same layout files; a field the writer knows must sit
  // where the generated table puts it.
  for (const RecordInfo& r : all_records()) {
    const RecordLayout& l = record_layouts().record(r.name);
    EXPECT_EQ(l.size, r.console_size) << r.name;
    ASSERT_EQ(l.fields.size(), r.fields.size()) << r.name;
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      EXPECT_EQ(l.fields[i].name, r.fields[i].name);
      EXPECT_EQ(l.fields[i].offset, r.fields[i].console_offset);
    }
  }
  EXPECT_THROW(record_layouts().field("TKV_Joint", "nothing"), std::invalid_argument);
  EXPECT_EQ(record_layouts().field("TKV_Joint", "position.y").offset, 48u);
}

}  // namespace
