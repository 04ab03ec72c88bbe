#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/src/tu/class.hpp"
#include "quorl_runtime/tests/report_capture.hpp"

namespace {

namespace gen = quorl_types::gen;
using quorl_runtime_test::panic_text;

// A small hierarchy: base <- shape <- {circle, square}.
struct Hierarchy {
  gen::_TKV_ClassInfo base{}, shape{}, circle{}, square{};
  std::vector<std::string> events;
  std::uint32_t circle_flags_at_shape_init = 0xFFFFFFFF;
  std::int32_t init_result = 0;
  std::vector<gen::_TKV_Class*> destroyed;
  bool alloc_fails = false;
  alignas(8) unsigned char storage[64];

  static Hierarchy*& active() {
    static Hierarchy* h = nullptr;
    return h;
  }
  static Hierarchy& h() { return *active(); }

  Hierarchy() {
    active() = this;
    base.head.info_init = reinterpret_cast<void*>(+[] {
      h().events.push_back("base");
      tkvInitClassInfo(&h().base, nullptr, "lib", "base", sizeof(gen::_TKV_ClassInfo), 8);
      h().base.alloc = reinterpret_cast<void*>(+[](gen::_TKV_ClassInfo*) -> gen::_TKV_Class* {
        if (h().alloc_fails) return nullptr;
        std::memset(h().storage, 0xAB, sizeof(h().storage));
        return reinterpret_cast<gen::_TKV_Class*>(h().storage);
      });
      h().base.init = reinterpret_cast<void*>(+[](gen::_TKV_Class* object) {
        h().events.push_back(std::string("init ") + reinterpret_cast<const char*>(object->class_info->head.class_name));
        return h().init_result;
      });
      h().base.destroy = reinterpret_cast<void*>(+[](gen::_TKV_Class* object) { h().destroyed.push_back(object); });
    });
    shape.head.info_init = reinterpret_cast<void*>(+[] {
      h().events.push_back("shape");
      h().circle_flags_at_shape_init = h().circle.head.flags;
      tkvInitClassInfo(&h().shape, &h().base, "lib", "shape", sizeof(gen::_TKV_ClassInfo), 16);
    });
    circle.head.info_init = reinterpret_cast<void*>(+[] {
      h().events.push_back("circle");
      tkvInitClassInfo(&h().circle, &h().shape, "lib", "circle", sizeof(gen::_TKV_ClassInfo), 24);
    });
    square.head.info_init = reinterpret_cast<void*>(+[] {
      h().events.push_back("square");
      tkvInitClassInfo(&h().square, &h().shape, "lib", "square", sizeof(gen::_TKV_ClassInfo), 16);
    });
  }
  ~Hierarchy() { active() = nullptr; }
  static void init(gen::_TKV_ClassInfo& info) { reinterpret_cast<void (*)()>(info.head.info_init)(); }
};

TEST(tkvInitClassInfo, RunsTheParentsFirstAndFillsTheHead) {
  Hierarchy hy;
  Hierarchy::init(hy.circle);
  EXPECT_EQ(hy.events, (std::vector<std::string>{"circle", "shape", "base"}));
  EXPECT_EQ(hy.circle_flags_at_shape_init, 0u);  // the parent is done before the child's head is filled
  EXPECT_EQ(hy.circle.head.flags & TKV_CLASS_INITIALIZED, TKV_CLASS_INITIALIZED);
  EXPECT_STREQ(reinterpret_cast<const char*>(hy.circle.head.library_name), "lib");
  EXPECT_STREQ(reinterpret_cast<const char*>(hy.circle.head.class_name), "circle");
  EXPECT_EQ(hy.circle.head.obj_size, 24);
  EXPECT_EQ(hy.circle.head.info_size, static_cast<std::int16_t>(sizeof(gen::_TKV_ClassInfo)));
  EXPECT_EQ(hy.circle.head.parent, &hy.shape);
  EXPECT_EQ(hy.circle.head.child, nullptr);
  EXPECT_EQ(hy.circle.head.nb_exist, 0u);
  EXPECT_EQ(hy.shape.head.parent, &hy.base);
  EXPECT_EQ(hy.base.head.parent, nullptr);
  // The operations come down from the base.
  EXPECT_EQ(hy.circle.alloc, hy.base.alloc);
  EXPECT_EQ(hy.circle.init, hy.base.init);
  EXPECT_EQ(hy.circle.destroy, hy.base.destroy);
}

TEST(tkvInitClassInfo, LinksANewClassFirstAmongItsSiblings) {
  Hierarchy hy;
  Hierarchy::init(hy.circle);
  Hierarchy::init(hy.square);
  EXPECT_EQ(hy.events, (std::vector<std::string>{"circle", "shape", "base", "square"}));
  EXPECT_EQ(hy.shape.head.child, &hy.square);
  EXPECT_EQ(hy.square.head.next, &hy.circle);
  EXPECT_EQ(hy.circle.head.next, nullptr);
  // Initialised again, a class is not linked twice.
  Hierarchy::init(hy.circle);
  EXPECT_EQ(hy.shape.head.child, &hy.circle);
  EXPECT_EQ(hy.circle.head.next, &hy.square);
  EXPECT_EQ(hy.square.head.next, nullptr);
}

TEST(tkvInitClassInfo, StopsWhenASizeIsBelowTheParents) {
  struct Case {
    std::int16_t info_size, obj_size;
    const char* want;
  } cases[] = {
      {sizeof(gen::_TKV_ClassInfo), 15,
       "__assert: class.c:94: class_info->head.obj_size >= parent_info->head.obj_size"},
      {sizeof(gen::_TKV_ClassInfo) - 4, 16,
       "__assert: class.c:95: class_info->head.info_size >= parent_info->head.info_size"},
      {sizeof(gen::_TKV_ClassInfo) - 4, 8,
       "__assert: class.c:94: class_info->head.obj_size >= parent_info->head.obj_size"},
      {sizeof(gen::_TKV_ClassInfo), 16, ""},
  };
  for (const Case& c : cases) {
    Hierarchy hy;
    Hierarchy::init(hy.shape);
    gen::_TKV_ClassInfo child{};
    EXPECT_EQ(panic_text([&] { tkvInitClassInfo(&child, &hy.shape, "lib", "child", c.info_size, c.obj_size); }), c.want)
        << c.info_size << "/" << c.obj_size;
  }
}

TEST(tkvNew, ZeroFillsTheObjectSizeAndRunsTheInit) {
  Hierarchy hy;
  gen::_TKV_Class* object = tkvNew(&hy.circle);
  ASSERT_EQ(object, reinterpret_cast<gen::_TKV_Class*>(hy.storage));
  EXPECT_EQ(hy.events, (std::vector<std::string>{"circle", "shape", "base", "init circle"}));
  EXPECT_EQ(object->class_info, &hy.circle);
  for (std::size_t i = sizeof(gen::_TKV_Class); i < 24; ++i) EXPECT_EQ(hy.storage[i], 0) << i;
  for (std::size_t i = 24; i < sizeof(hy.storage); ++i) EXPECT_EQ(hy.storage[i], 0xAB) << i;
  EXPECT_TRUE(hy.destroyed.empty());
}

TEST(tkvNew, GivesNoneWhenTheAllocationFails) {
  Hierarchy hy;
  hy.alloc_fails = true;
  EXPECT_EQ(tkvNew(&hy.square), nullptr);
  EXPECT_EQ(hy.events, (std::vector<std::string>{"square", "shape", "base"}));  // no init
}

TEST(tkvNew, ANegativeInitDestroysTheObject) {
  struct Case {
    std::int32_t result;
    bool kept;
  } cases[] = {{-1, false}, {-100, false}, {0, true}, {1, true}};
  for (const Case& c : cases) {
    Hierarchy hy;
    hy.init_result = c.result;
    gen::_TKV_Class* object = tkvNew(&hy.shape);
    EXPECT_EQ(object != nullptr, c.kept) << c.result;
    EXPECT_EQ(hy.destroyed, c.kept ? std::vector<gen::_TKV_Class*>{}
                                   : std::vector<gen::_TKV_Class*>{reinterpret_cast<gen::_TKV_Class*>(hy.storage)})
        << c.result;
  }
}

TEST(tkvIsDescendantOf, IsTheClassOrDerivesFromIt) {
  Hierarchy hy;
  Hierarchy::init(hy.circle);
  Hierarchy::init(hy.square);
  struct Case {
    gen::_TKV_ClassInfo* info;
    gen::_TKV_ClassInfo* ancestor;
    std::int32_t want;
  } cases[] = {
      {&hy.circle, &hy.circle, 1}, {&hy.circle, &hy.shape, 1}, {&hy.circle, &hy.base, 1}, {&hy.shape, &hy.circle, 0},
      {&hy.circle, &hy.square, 0}, {&hy.base, &hy.shape, 0},   {nullptr, &hy.base, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tkvIsDescendantOf(c.info, c.ancestor), c.want);
}

}  // namespace
