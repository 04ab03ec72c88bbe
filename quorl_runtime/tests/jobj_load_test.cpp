// Joints loaded from archive descriptions: the tree and its order, classes,
// the fields each joint takes from its description, registration in the ID
// table, the second pass that resolves references, resetting a pose, and
// the stops.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_runtime/src/tu/aobj.hpp"
#include "quorl_runtime/src/tu/dobj.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/tests/dobj_env.hpp"
#include "quorl_runtime/tests/jobj_env.hpp"
#include "tests/fixtures/record_image.hpp"
#include "tests/fixtures/record_writer.hpp"
#include "tests/support/panic_text.hpp"

namespace {

namespace fx = quorl::fixtures;
namespace gen = quorl_types::gen;
using quorl::test::panic_text;
using quorl_runtime_test::DObjEnv;
using quorl_runtime_test::JObjEnv;
using Events = std::vector<std::string>;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// --- Descriptions ---

// Joint descriptions written by name into a synthetic archive and decoded
// from it, as an archive's joint trees reach the loader. Display and
// reference descriptions hang from a joint's `u` and `robjdesc` under the
// joint's name with ".d" and ".r".
class JointDescs {
 public:
  JointDescs() : w_(b_, fx::record_layouts()) {}

  fx::RecordRef add(const std::string& name, std::uint32_t flags = 0) {
    fx::RecordRef r = w_.add("TKV_Joint");
    r.set("flags", flags);
    r.set_f32("rotation.x", 0.5f).set_f32("rotation.y", -0.25f).set_f32("rotation.z", 1.5f);
    r.set_f32("scale.x", 2.0f).set_f32("scale.y", 3.0f).set_f32("scale.z", 4.0f);
    r.set_f32("position.x", 10.0f).set_f32("position.y", 20.0f).set_f32("position.z", -30.0f);
    at_[name] = r.offset();
    return r;
  }
  fx::RecordRef at(const std::string& name) { return w_.at("TKV_Joint", at_.at(name)); }

  // The children under the parent: its first child, then each next.
  void children(const std::string& parent, std::initializer_list<std::string> kids) {
    std::string prev;
    for (const std::string& k : kids) {
      if (prev.empty()) {
        at(parent).point("child", at_.at(k));
      } else {
        at(prev).point("next", at_.at(k));
      }
      prev = k;
    }
  }
  // An instance description's child: the description of the tree it draws.
  void instance_of(const std::string& instance, const std::string& target) {
    at(instance).point("child", at_.at(target));
  }
  void class_name(const std::string& name, const char* text) { at(name).point("class_name", b_.add_text(text)); }
  void display(const std::string& name) {
    fx::RecordRef d = w_.add("TKV_DObjDesc");
    at(name).point("u", d.offset());
    side_[name + ".d"] = d.offset();
  }
  void reference(const std::string& name) {
    fx::RecordRef r = w_.add("TKV_RObjDesc");
    at(name).point("robjdesc", r.offset());
    side_[name + ".r"] = r.offset();
  }
  void particles(const std::string& name, std::initializer_list<std::uint32_t> words) {
    std::optional<fx::RecordRef> prev;
    for (std::uint32_t word : words) {
      fx::RecordRef e = w_.add("_TKV_SList");
      e.set("data", word);
      if (prev) {
        prev->point("next", e.offset());
      } else {
        at(name).point("u", e.offset());
      }
      prev = e;
    }
  }
  void spline(const std::string& name) { at(name).point("u", w_.add("TKV_Spline").offset()); }
  void envelope(const std::string& name, float first) {
    std::vector<std::uint32_t> words;
    for (int e = 0; e < 12; ++e) words.push_back(bits(first + float(e)));
    std::uint32_t m = b_.add_words({words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7],
                                    words[8], words[9], words[10], words[11]});
    at(name).point("mtx", m);
  }

  // Decodes every description; names are then given to the natives.
  void decode(JObjEnv& env) {
    img_ = fx::record_image(b_);
    quorl::tcdecode::Decoder d(img_.data, img_.relocs);
    std::vector<std::uint32_t> starts;
    for (const auto& [name, off] : at_) starts.push_back(off);
    d.set_root_starts(starts);
    for (const auto& [name, off] : at_) native_[name] = quorl::tcdecode::cached_record<TKV_Joint>(d, off);
    done_ = std::make_unique<quorl::tcdecode::Finished>(quorl::tcdecode::finish(std::move(d)));
    for (const auto& [name, desc] : native_) {
      env.names[desc] = name;
      if (side_.count(name + ".d")) env.names[desc->u.dobjdesc] = name + ".d";
      if (side_.count(name + ".r")) env.names[desc->robjdesc] = name + ".r";
    }
  }
  TKV_Joint* operator[](const std::string& name) const { return native_.at(name); }

 private:
  fx::ArchiveBuilder b_;
  fx::RecordWriter w_;
  std::map<std::string, std::uint32_t> at_;
  std::map<std::string, std::uint32_t> side_;
  fx::RecordImage img_;
  std::unique_ptr<quorl::tcdecode::Finished> done_;
  std::map<std::string, TKV_Joint*> native_;
};

// --- Classes ---

// A class derived from the joint class whose load is noted before the
// built-in one runs, and one without a load.
TKV_JObjInfo custom_class;
TKV_JObjInfo loadless_class;

// --- Environment ---

// The joint environment with recording stand-ins for what loading calls:
// the class lookup by name, the ID table's insert, display and reference
// objects and the matrix pool. Every joint a load creates is named after
// its description.
struct LoadEnv : JObjEnv {
  std::map<std::string, gen::_TKV_ClassInfo*> classes;  // what tkvSearchClassInfo finds
  std::vector<TKV_JObj*> created;                       // in creation order
  std::deque<TKV_DObj> dobjs;
  std::deque<TKV_RObj> robjs;
  std::deque<std::array<std::array<float, 4>, 3>> mtxs;

  static LoadEnv& env() { return static_cast<LoadEnv&>(JObjEnv::env()); }

  LoadEnv() {
    custom_class = TKV_JObjInfo{};
    custom_class.parent.head.info_init = reinterpret_cast<void*>(+[] {
      init_class_info(&custom_class.parent, &tkvJObj.parent, "test_library", "custom_jobj", sizeof(TKV_JObjInfo),
                      sizeof(TKV_JObj));
      custom_class.load = [](TKV_JObj* j, TKV_Joint* d, TKV_JObj* p) {
        env().events.push_back("custom load " + env().name(d));
        return JObjLoad(j, d, p);
      };
    });
    loadless_class = TKV_JObjInfo{};
    loadless_class.parent.head.info_init = reinterpret_cast<void*>(+[] {
      init_class_info(&loadless_class.parent, &tkvJObj.parent, "test_library", "loadless_jobj", sizeof(TKV_JObjInfo),
                      sizeof(TKV_JObj));
      loadless_class.load = nullptr;
    });
    jobj::tkvNew.fn = [](gen::_TKV_ClassInfo* info) {
      gen::_TKV_Class* o = tkv_new(info);
      if (o != nullptr) env().created.push_back(reinterpret_cast<TKV_JObj*>(o));
      return o;
    };
    jobj::tkvSearchClassInfo.fn = [](const char* name) -> gen::_TKV_ClassInfo* {
      env().events.push_back(fmt::format("search {}", name));
      auto it = env().classes.find(name);
      return it == env().classes.end() ? nullptr : it->second;
    };
    jobj::TKV_IDInsertToTable.fn = [](void* table, std::uintptr_t id, void* data) {
      env().events.push_back(fmt::format("id insert {} {}", table == nullptr ? "global" : "other",
                                         env().name(reinterpret_cast<void*>(id))));
      env().ids[id] = data;
      return static_cast<TKV_IDEntry*>(nullptr);
    };
    jobj::TKV_DObjLoadDesc.fn = [](TKV_DObjDesc* d) -> TKV_DObj* {
      env().events.push_back("dobj load " + env().name(d));
      if (d == nullptr) return nullptr;
      TKV_DObj& o = env().dobjs.emplace_back();
      env().names[&o] = "dobj " + env().name(d);
      return &o;
    };
    jobj::TKV_DObjResolveRefsAll.fn = [](TKV_DObj* o, TKV_DObjDesc* d) {
      env().events.push_back(fmt::format("dobj resolve {} {}", env().name(o), env().name(d)));
    };
    jobj::TKV_RObjLoadDesc.fn = [](TKV_RObjDesc* d) -> TKV_RObj* {
      env().events.push_back("robj load " + env().name(d));
      if (d == nullptr) return nullptr;
      TKV_RObj& o = env().robjs.emplace_back();
      env().names[&o] = "robj " + env().name(d);
      return &o;
    };
    jobj::TKV_RObjResolveRefsAll.fn = [](TKV_RObj* o, TKV_RObjDesc* d) {
      env().events.push_back(fmt::format("robj resolve {} {}", env().name(o), env().name(d)));
    };
    jobj::TKV_MtxAlloc.fn = [] {
      env().events.push_back("mtx alloc");
      return env().mtxs.emplace_back().data();
    };
    names[nullptr] = "null";
  }

  ~LoadEnv() {
    jobj::tkvSearchClassInfo.fn = nullptr;
    jobj::TKV_IDInsertToTable.fn = nullptr;
    jobj::TKV_DObjLoadDesc.fn = nullptr;
    jobj::TKV_DObjResolveRefsAll.fn = nullptr;
    jobj::TKV_RObjLoadDesc.fn = nullptr;
    jobj::TKV_RObjResolveRefsAll.fn = nullptr;
    jobj::TKV_MtxAlloc.fn = nullptr;
    PSMTXIdentity_override.fn = nullptr;
    custom_class = TKV_JObjInfo{};
    loadless_class = TKV_JObjInfo{};
  }

  // Loads and names the new joints after their descriptions.
  TKV_JObj* load(TKV_Joint* desc) {
    TKV_JObj* root = TKV_JObjLoadJoint(desc);
    name_created();
    return root;
  }
  void name_created() {
    for (TKV_JObj* j : created) names[j] = name(reinterpret_cast<const void*>(j->id));
  }
  std::vector<std::string> take() { return std::exchange(events, {}); }
  std::vector<std::string> creation_order() const {
    std::vector<std::string> out;
    for (TKV_JObj* j : created) out.push_back(name(j));
    return out;
  }

  // A tree as text: children in brackets, an instance with the joint it draws.
  std::string show(TKV_JObj* j) const {
    std::string out;
    for (; j != nullptr; j = j->next) {
      if (!out.empty()) out += ",";
      out += name(j);
      if ((j->flags & JOBJ_INSTANCE) != 0) {
        out += "=>" + name(j->child);
      } else if (j->child != nullptr) {
        out += "(" + show(j->child) + ")";
      }
    }
    return out;
  }
  // Every joint below the root, each with the parent it has.
  std::string parents(TKV_JObj* j) const {
    std::string out;
    for (; j != nullptr; j = j->next) {
      out += fmt::format("{}^{} ", name(j), name(j->parent));
      if ((j->flags & JOBJ_INSTANCE) == 0) out += parents(j->child);
    }
    return out;
  }
};

std::string class_of(const TKV_JObj* j) {
  return reinterpret_cast<const char*>(j->object.parent.class_info->head.class_name);
}

// --- The tree ---

TEST(TKV_JObjLoadJoint, ChildrenBeforeSiblingsEachUnderItsParent) {
  LoadEnv env;
  JointDescs d;
  for (const char* n : {"root", "A", "B", "C"}) d.add(n, 0x10000000);
  d.children("root", {"A", "B"});
  d.children("A", {"C"});
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  EXPECT_EQ(env.creation_order(), (Events{"root", "A", "C", "B"}));
  EXPECT_EQ(env.show(root), "root(A(C),B)");
  EXPECT_EQ(env.parents(root), "root^null A^root C^A B^root ");
  EXPECT_EQ(tkvJObj.parent.head.nb_exist, 4u);
  // Each joint is registered when its own fields are loaded, after its
  // subtree and its following siblings; then the second pass runs.
  EXPECT_EQ(
      env.take(),
      (Events{"dobj load null",         "robj load null",         "id insert global C",     "dobj load null",
              "robj load null",         "id insert global B",     "dobj load null",         "robj load null",
              "id insert global A",     "dobj load null",         "robj load null",         "id insert global root",
              "robj resolve null null", "dobj resolve null null", "robj resolve null null", "dobj resolve null null",
              "robj resolve null null", "dobj resolve null null", "robj resolve null null", "dobj resolve null null"}));
  for (TKV_JObj* j : env.created) {
    EXPECT_EQ(env.ids.at(j->id), j) << env.name(j);
    EXPECT_EQ(env.name(reinterpret_cast<void*>(j->id)), env.name(j));
    EXPECT_EQ(class_of(j), "tkv_jobj");
    EXPECT_EQ(j->object.ref_count, 0);
  }
}

TEST(TKV_JObjLoadJoint, ANullDescriptionLoadsNothing) {
  LoadEnv env;
  EXPECT_EQ(TKV_JObjLoadJoint(nullptr), nullptr);
  EXPECT_EQ(JObjNewFromJoint(nullptr, nullptr), nullptr);
  TKV_JObjResolveRefs(nullptr, nullptr);
  TKV_JObjResolveRefsAll(nullptr, nullptr);
  TKV_JObjResetRST(nullptr, nullptr);
  EXPECT_TRUE(env.created.empty());
  EXPECT_TRUE(env.events.empty());
}

TEST(TKV_JObjLoadJoint, EachJointTakesItsFieldsFromItsDescription) {
  LoadEnv env;
  JointDescs d;
  // Kind 1 below the root (summary bit 28), a hidden joint, classical scale.
  d.add("root", 0x10000000 | JOBJ_CLASSICAL_SCALE);
  d.add("A", 0x40000 | JOBJ_HIDDEN);
  d.children("root", {"A"});
  d.at("A").set_f32("rotation.z", -2.0f).set_f32("scale.y", 0.5f).set_f32("position.x", 7.0f);
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  TKV_JObj* a = root->child;
  // The joint's own dirty bit stays beside the description's flags.
  EXPECT_EQ(root->flags, 0x10000000u | JOBJ_CLASSICAL_SCALE | JOBJ_MTX_DIRTY);
  EXPECT_EQ(a->flags, 0x40000u | JOBJ_HIDDEN | JOBJ_MTX_DIRTY);
  EXPECT_EQ(root->rotate.x, 0.5f);
  EXPECT_EQ(root->rotate.y, -0.25f);
  EXPECT_EQ(root->rotate.z, 1.5f);
  EXPECT_EQ(root->rotate.w, 0.0f);
  EXPECT_EQ(a->rotate.z, -2.0f);
  EXPECT_EQ(root->scale.x, 2.0f);
  EXPECT_EQ(root->scale.y, 3.0f);
  EXPECT_EQ(root->scale.z, 4.0f);
  EXPECT_EQ(a->scale.y, 0.5f);
  EXPECT_EQ(root->translate.x, 10.0f);
  EXPECT_EQ(root->translate.y, 20.0f);
  EXPECT_EQ(root->translate.z, -30.0f);
  EXPECT_EQ(a->translate.x, 7.0f);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (TKV_JObj* j : {root, a}) {
    for (int e = 0; e < 12; ++e) EXPECT_EQ(j->mtx[e], identity[e]) << env.name(j) << " " << e;
    EXPECT_EQ(j->scl, nullptr);
    EXPECT_EQ(j->envelopemtx, nullptr);
    EXPECT_EQ(j->aobj, nullptr);
    EXPECT_EQ(j->robj, nullptr);
    EXPECT_EQ(j->u.dobj, nullptr);
  }
  EXPECT_EQ(a->id, reinterpret_cast<std::uintptr_t>(d["A"]));
  // Nothing asked for an envelope matrix.
  EXPECT_TRUE(env.mtxs.empty());
}

TEST(TKV_JObjLoadJoint, AnInstalledIdentityOverrideGivesTheStartMatrix) {
  LoadEnv env;
  JointDescs d;
  d.add("root");
  d.decode(env);
  PSMTXIdentity_override.fn = [](MtxPtr m) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) m[r][c] = float(10 * r + c);
    }
  };
  TKV_JObj* root = env.load(d["root"]);
  EXPECT_EQ(root->mtx[0], 0.0f);
  EXPECT_EQ(root->mtx[5], 11.0f);
  EXPECT_EQ(root->mtx[11], 23.0f);
}

TEST(TKV_JObjLoadJoint, AnEnvelopeMatrixIsCopiedIntoAMatrixOfThePool) {
  LoadEnv env;
  JointDescs d;
  d.add("root");
  d.add("A");
  d.children("root", {"A"});
  d.envelope("A", 100.0f);
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  TKV_JObj* a = root->child;
  EXPECT_EQ(root->envelopemtx, nullptr);
  ASSERT_EQ(env.mtxs.size(), 1u);
  ASSERT_EQ(a->envelopemtx, env.mtxs.front().data());
  for (int e = 0; e < 12; ++e) EXPECT_EQ(a->envelopemtx[e / 4][e % 4], 100.0f + float(e)) << e;
  // A copy: the description's matrix is not the joint's.
  EXPECT_NE(a->envelopemtx, d["A"]->mtx);
  EXPECT_EQ(env.take(), (Events{"dobj load null", "robj load null", "mtx alloc", "id insert global A", "dobj load null",
                                "robj load null", "id insert global root", "robj resolve null null",
                                "dobj resolve null null", "robj resolve null null", "dobj resolve null null"}));
}

TEST(TKV_JObjLoadJoint, DisplayAndReferenceDescriptionsLoadThenResolveInTheSecondPass) {
  LoadEnv env;
  JointDescs d;
  d.add("root");
  d.add("A");
  d.children("root", {"A"});
  d.display("root");
  d.display("A");
  d.reference("A");
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  TKV_JObj* a = root->child;
  EXPECT_EQ(env.name(root->u.dobj), "dobj root.d");
  EXPECT_EQ(env.name(a->u.dobj), "dobj A.d");
  EXPECT_EQ(env.name(a->robj), "robj A.r");
  EXPECT_EQ(root->robj, nullptr);
  EXPECT_EQ(env.take(),
            (Events{"dobj load A.d", "robj load A.r", "id insert global A", "dobj load root.d", "robj load null",
                    "id insert global root", "robj resolve null null", "dobj resolve dobj root.d root.d",
                    "robj resolve robj A.r A.r", "dobj resolve dobj A.d A.d"}));
}

TEST(TKV_JObjLoadJoint, ParticleEntriesAreMarkedToSpawnOnceWhenFirstDrawn) {
  LoadEnv env;
  JointDescs d;
  d.add("root", 0x40000 | JOBJ_PTCL);
  d.particles("root", {0x00000C47, 0x80000105});
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  // The description's own list, not a copy; no display objects asked for.
  ASSERT_EQ(root->u.ptcl, d["root"]->u.ptcl);
  ASSERT_NE(root->u.ptcl->next, nullptr);
  EXPECT_EQ(root->u.ptcl->data, 0x80000C47u);
  EXPECT_EQ(root->u.ptcl->next->data, 0x80000105u);
  EXPECT_EQ(env.take(), (Events{"robj load null", "id insert global root", "robj resolve null null"}));

  static std::vector<std::string> spawned;
  spawned.clear();
  TKV_JObjLib.sptcl_callback = [](std::int32_t zero, std::int32_t bank, std::int32_t id, TKV_JObj*) {
    spawned.push_back(fmt::format("{} {} {:#x}", zero, bank, id));
  };
  TKV_JObjDispAll(root, nullptr, 1, 0);
  TKV_JObjDispAll(root, nullptr, 1, 0);
  TKV_JObjLib.sptcl_callback = nullptr;
  EXPECT_EQ(spawned, (Events{"0 7 0x31", "0 5 0x4"}));
  EXPECT_EQ(root->u.ptcl->data, 0xC47u);
}

TEST(TKV_JObjLoadJoint, ASplineDescriptionIsUsedAsItIs) {
  LoadEnv env;
  JointDescs d;
  d.add("root", JOBJ_SPLINE);
  d.spline("root");
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  ASSERT_NE(d["root"]->u.spline, nullptr);
  EXPECT_EQ(root->u.spline, d["root"]->u.spline);
  EXPECT_EQ(env.take(), (Events{"robj load null", "id insert global root", "robj resolve null null"}));
}

TEST(TKV_JObjLoadJoint, DisplayDescriptionsBecomeTheJointsDisplayObjects) {
  LoadEnv env;
  DObjEnv dobjs;
  jobj::TKV_DObjLoadDesc.fn = nullptr;
  jobj::TKV_DObjResolveRefsAll.fn = nullptr;
  JointDescs d;
  d.add("root");
  d.display("root");
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  ASSERT_NE(root->u.dobj, nullptr);
  EXPECT_EQ(root->u.dobj->next, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->u.dobj->parent.class_info->head.class_name), "tkv_dobj");
  EXPECT_EQ(tkvDObj.parent.head.nb_exist, 1u);
  // The display unit's second pass reached the polygon objects.
  EXPECT_EQ(dobjs.take(), (Events{"pobj resolve null null"}));
}

// --- Classes ---

TEST(JObjNewFromJoint, TheClassIsTheNamedOneWhenRegisteredElseTheDefault) {
  struct Case {
    const char* class_name;
    bool default_custom;
    const char* want;
    Events searches;
  };
  const Case cases[] = {
      {nullptr, false, "tkv_jobj", {}},
      {nullptr, true, "custom_jobj", {}},
      {"custom_jobj", false, "custom_jobj", {"search custom_jobj"}},
      {"nothing_here", false, "tkv_jobj", {"search nothing_here"}},
      {"nothing_here", true, "custom_jobj", {"search nothing_here"}},
  };
  for (const Case& c : cases) {
    LoadEnv env;
    reinterpret_cast<void (*)()>(custom_class.parent.head.info_init)();
    env.classes["custom_jobj"] = &custom_class.parent;
    if (c.default_custom) TKV_JObjSetDefaultClass(&custom_class);
    JointDescs d;
    d.add("root");
    if (c.class_name != nullptr) d.class_name("root", c.class_name);
    d.decode(env);
    TKV_JObj* root = env.load(d["root"]);
    const std::string label = fmt::format("{} {}", c.class_name ? c.class_name : "none", c.default_custom);
    EXPECT_EQ(class_of(root), c.want) << label;
    Events searches;
    bool custom_load = false;
    for (const std::string& e : env.take()) {
      if (e.starts_with("search")) searches.push_back(e);
      if (e == "custom load root") custom_load = true;
    }
    EXPECT_EQ(searches, c.searches) << label;
    // The class's own load ran, and it loaded the joint as the built-in one does.
    EXPECT_EQ(custom_load, std::string(c.want) == "custom_jobj") << label;
    EXPECT_EQ(root->translate.x, 10.0f) << label;
    EXPECT_EQ(env.ids.at(root->id), root) << label;
  }
}

TEST(JObjNewFromJoint, EveryJointOfTheTreeTakesTheDefaultClass) {
  LoadEnv env;
  reinterpret_cast<void (*)()>(custom_class.parent.head.info_init)();
  TKV_JObjSetDefaultClass(&custom_class);
  JointDescs d;
  d.add("root");
  d.add("A");
  d.add("B");
  d.children("root", {"A", "B"});
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  TKV_JObjSetDefaultClass(nullptr);
  for (TKV_JObj* j : env.created) EXPECT_EQ(class_of(j), "custom_jobj") << env.name(j);
  EXPECT_EQ(env.show(root), "root(A,B)");
  EXPECT_EQ(custom_class.parent.head.nb_exist, 3u);
}

TEST(JObjNewFromJoint, AClassWithoutLoadStops) {
  LoadEnv env;
  reinterpret_cast<void (*)()>(loadless_class.parent.head.info_init)();
  env.classes["loadless_jobj"] = &loadless_class.parent;
  JointDescs d;
  d.add("root");
  d.class_name("root", "loadless_jobj");
  d.decode(env);
  EXPECT_EQ(panic_text([&] { TKV_JObjLoadJoint(d["root"]); }), "JObj load method");
}

TEST(JObjNewFromJoint, AJointThatCannotBeCreatedStops) {
  LoadEnv env;
  JointDescs d;
  d.add("root");
  d.decode(env);
  env.init_result = -1;
  EXPECT_EQ(panic_text([&] { TKV_JObjLoadJoint(d["root"]); }), "assertion failed: !jobj.is_null()");
  EXPECT_TRUE(env.live.empty());
}

// --- Instances ---

// root with children I, X, J; X with child Y. I draws X, J draws Y: one
// reference to a later description, one to an earlier one's child.
struct InstanceTree {
  JointDescs d;
  explicit InstanceTree(LoadEnv& env) {
    d.add("root");
    d.add("I", JOBJ_INSTANCE);
    d.add("X");
    d.add("Y");
    d.add("J", JOBJ_INSTANCE);
    d.children("root", {"I", "X", "J"});
    d.children("X", {"Y"});
    d.instance_of("I", "X");
    d.instance_of("J", "Y");
    d.decode(env);
  }
};

TEST(TKV_JObjResolveRefs, AnInstanceDrawsTheJointLoadedFromItsReferencedDescription) {
  LoadEnv env;
  InstanceTree t(env);
  TKV_JObj* root = env.load(t.d["root"]);
  EXPECT_EQ(env.show(root), "root(I=>X,X(Y),J=>Y)");
  // The referenced descriptions were loaded once, where they stand.
  EXPECT_EQ(env.creation_order(), (Events{"root", "I", "X", "Y", "J"}));
  EXPECT_EQ(env.parents(root), "root^null I^root X^root Y^X J^root ");
  TKV_JObj* x = root->child->next;
  TKV_JObj* y = x->child;
  EXPECT_EQ(root->child->child, x);
  EXPECT_EQ(root->child->next->next->child, y);
  EXPECT_EQ(x->object.ref_count, 1);
  EXPECT_EQ(y->object.ref_count, 1);
  EXPECT_EQ(root->object.ref_count, 0);
}

TEST(TKV_JObjResolveRefs, ResolvingAgainKeepsOneReference) {
  LoadEnv env;
  InstanceTree t(env);
  TKV_JObj* root = env.load(t.d["root"]);
  TKV_JObj* x = root->child->next;
  TKV_JObjResolveRefsAll(root, t.d["root"]);
  TKV_JObjResolveRefsAll(root, t.d["root"]);
  EXPECT_EQ(root->child->child, x);
  EXPECT_EQ(x->object.ref_count, 1);
  EXPECT_EQ(x->child->object.ref_count, 1);
}

TEST(TKV_JObjResolveRefs, AnInstanceMayDrawATreeLoadedEarlier) {
  LoadEnv env;
  JointDescs d;
  d.add("stage");
  d.add("part");
  d.children("stage", {"part"});
  d.add("copy", JOBJ_INSTANCE);
  d.instance_of("copy", "part");
  d.decode(env);
  TKV_JObj* stage = env.load(d["stage"]);
  TKV_JObj* copy = env.load(d["copy"]);
  EXPECT_EQ(copy->child, stage->child);
  EXPECT_EQ(stage->child->object.ref_count, 1);
  // The first tree keeps its own shape.
  EXPECT_EQ(env.show(stage), "stage(part)");
  EXPECT_EQ(stage->child->parent, stage);
}

TEST(TKV_JObjResolveRefs, AnInstanceOfADescriptionNeverLoadedStops) {
  LoadEnv env;
  JointDescs d;
  d.add("root");
  d.add("elsewhere");
  d.add("I", JOBJ_INSTANCE);
  d.children("root", {"I"});
  d.instance_of("I", "elsewhere");
  d.decode(env);
  EXPECT_EQ(panic_text([&] { TKV_JObjLoadJoint(d["root"]); }), "assertion failed: !jobj->child.is_null()");
}

TEST(TKV_JObjResolveRefs, AReferenceCountReachingNoRefStops) {
  LoadEnv env;
  JointDescs d;
  d.add("stage");
  d.add("copy", JOBJ_INSTANCE);
  d.instance_of("copy", "stage");
  d.decode(env);
  TKV_JObj* stage = env.load(d["stage"]);
  stage->object.ref_count = 0xFFFD;
  TKV_JObjLoadJoint(d["copy"]);
  EXPECT_EQ(stage->object.ref_count, 0xFFFE);
  EXPECT_EQ(panic_text([&] { TKV_JObjLoadJoint(d["copy"]); }), "assertion failed: ref_count != TKV_OBJ_NOREF");
}

TEST(TKV_JObjLoadJoint, ReleasingALoadedTreeFreesEveryJointAndItsRegistration) {
  LoadEnv env;
  InstanceTree t(env);
  TKV_JObj* root = env.load(t.d["root"]);
  EXPECT_EQ(env.ids.size(), 5u);
  env.take();
  TKV_JObjUnref(root);
  EXPECT_TRUE(env.ids.empty());
  for (TKV_JObj* j : env.created) EXPECT_FALSE(env.alive(j)) << env.name(j);
  EXPECT_EQ(tkvJObj.parent.head.nb_exist, 0u);
}

// --- Animation objects load the joints they move ---

TEST(TKV_JObjLoadJoint, TheAnimationUnitsSlotsReachTheLoader) {
  LoadEnv env;
  InstanceTree t(env);
  TKV_JObj* root = aobj::TKV_JObjLoadJoint(t.d["root"]);
  env.name_created();
  EXPECT_EQ(env.show(root), "root(I=>X,X(Y),J=>Y)");
  TKV_JObj* x = root->child->next;
  aobj::TKV_JObjResolveRefsAll(root, t.d["root"]);
  EXPECT_EQ(root->child->child, x);
  EXPECT_EQ(x->object.ref_count, 1);
}

// --- Resetting a pose ---

TEST(TKV_JObjResetRST, OnlyJointsWithAMatchingDescriptionAreReset) {
  LoadEnv env;
  JointDescs d;
  for (const char* n : {"root", "A", "B", "short", "shortA"}) d.add(n);
  d.children("root", {"A", "B"});
  d.children("short", {"shortA"});
  d.at("short").set_f32("position.x", 1.0f);
  d.at("shortA").set_f32("position.x", 2.0f).set_f32("rotation.y", 0.75f).set_f32("scale.z", 8.0f);
  d.decode(env);
  TKV_JObj* root = env.load(d["root"]);
  TKV_JObj* a = root->child;
  TKV_JObj* b = a->next;
  for (TKV_JObj* j : {root, a, b}) {
    j->translate.x = -1.0f;
    j->rotate.w = 0.25f;
    j->flags &= ~JOBJ_MTX_DIRTY;
  }
  TKV_JObjResetRST(root, d["short"]);
  EXPECT_EQ(root->translate.x, 1.0f);
  EXPECT_EQ(a->translate.x, 2.0f);
  EXPECT_EQ(a->rotate.y, 0.75f);
  EXPECT_EQ(a->scale.z, 8.0f);
  // The fourth rotation value is not the description's.
  EXPECT_EQ(a->rotate.w, 0.25f);
  EXPECT_EQ(b->translate.x, -1.0f);
  // The reset joints' subtree is marked for a new matrix.
  for (TKV_JObj* j : {root, a, b}) EXPECT_NE(j->flags & JOBJ_MTX_DIRTY, 0u) << env.name(j);
}

TEST(TKV_JObjResetRST, DirtyMarkingFollowsTheJointsFlags) {
  struct Case {
    std::uint32_t flags;
    bool child_marked;
  };
  // Already dirty and recomputable, or a matrix independent of its
  // transform: the subtree is left unmarked.
  const Case cases[] = {
      {0, true},
      {JOBJ_MTX_DIRTY, false},
      {JOBJ_MTX_INDEP_SRT, false},
      {JOBJ_USER_DEF_MTX | JOBJ_MTX_DIRTY, true},
  };
  for (const Case& c : cases) {
    LoadEnv env;
    JointDescs d;
    d.add("root");
    d.add("A");
    d.children("root", {"A"});
    d.decode(env);
    TKV_JObj* root = env.load(d["root"]);
    TKV_JObj* a = root->child;
    // Only the root is reset: its description is read without children.
    d["root"]->child = nullptr;
    root->flags = c.flags;
    a->flags = 0;
    a->translate.x = 5.0f;
    TKV_JObjResetRST(root, d["root"]);
    EXPECT_EQ((a->flags & JOBJ_MTX_DIRTY) != 0, c.child_marked) << std::hex << c.flags;
    EXPECT_EQ(a->translate.x, 5.0f);
    EXPECT_EQ(root->translate.x, 10.0f);
    d["root"]->child = d["A"];
  }
}

TEST(TKV_JObjResetRST, AnInstanceStopsTheReset) {
  LoadEnv env;
  InstanceTree t(env);
  TKV_JObj* root = env.load(t.d["root"]);
  TKV_JObj* instance = root->child;
  TKV_JObj* x = instance->next;
  instance->translate.x = -1.0f;
  x->translate.x = -1.0f;
  x->child->translate.x = -1.0f;
  // The instance's own description, whose child is X's: X stays as it is.
  TKV_JObjResetRST(instance, t.d["I"]);
  EXPECT_EQ(instance->translate.x, 10.0f);
  EXPECT_EQ(x->translate.x, -1.0f);
  EXPECT_EQ(x->child->translate.x, -1.0f);
}

}  // namespace
