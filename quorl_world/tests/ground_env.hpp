#pragma once
// The stage framework's test environment, over the collision map's: game
// objects and processes recorded and run in priority order, joint trees made
// from joint descriptions with translation and scale, a platform animator
// that raises every animated joint by its rate each frame, recorded sounds,
// and a synthetic stage (rows, map points, parameters, collision) in the
// archive slot the lifecycle reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorl_world/src/tu/grlib.hpp"
#include "quorl_world/src/tu/ground.hpp"
#include "quorl_world/tests/mp_env.hpp"

namespace grtest {

using quorl_types::gen::GroundJointPair;
using quorl_types::gen::TKV_AObj;
using quorl_types::gen::UnkStageDat_x8_t;
using Entry = quorl_types::gen::Ground_801C34AC_entry;

struct Proc {
  GObj* gobj;
  TKV_GObjEvent fn;
  std::uint8_t pri;
  bool live;
};

// The synthetic stage: the model root with the platform (step 1) and the
// five bound joints of map points 148..152 (steps 2..6), one object row
// binding collision joint 1 to the platform, one parameter row.
struct StageFixture {
  TKV_Joint root{}, platform{}, points[5]{};
  GroundJointPair pairs[5]{};
  Entry entry{};
  GrJoint coll[1]{};
  UnkStageDat_x8_t rows[1]{};
  UnkStageDat head{};
  StageParam params[1]{};
  GroundParam param{};
  float platform_rate = 1.5f;
  // Animation set 0 moves the platform (node 1) for 20 frames and loops.
  quorl_types::gen::TKV_AObjDesc platform_anim{0, 20.0f, nullptr, nullptr};
  TKV_AnimJoint nodes[7]{};
  TKV_AnimJoint* sets[1] = {nodes};
  std::uint8_t loops[1] = {1};

  StageFixture() {
    root.child = &platform;
    platform.next = &points[0];
    const float at[5][2] = {{0, 0}, {-100, 80}, {100, -40}, {-200, 150}, {200, -120}};
    for (int i = 0; i < 5; ++i) {
      points[i].position = {at[i][0], at[i][1], 0};
      points[i].scale = {1, 1, 1};
      if (i < 4) points[i].next = &points[i + 1];
      pairs[i] = {static_cast<std::int16_t>(2 + i), static_cast<std::int16_t>(148 + i)};
    }
    root.scale = {1, 1, 1};
    platform.scale = {1, 1, 1};
    entry = {&root, pairs, 5};
    coll[0] = {1, 0, 1};
    rows[0].joint = &root;
    rows[0].unk20 = coll;
    rows[0].unk24 = 1;
    nodes[1].aobjdesc = &platform_anim;
    nodes[0].child = &nodes[1];
    for (int i = 1; i < 6; ++i) nodes[i].next = &nodes[i + 1];
    rows[0].anims = sets;
    rows[0].anim_loops = loops;
    head.unk0 = &entry;
    head.count = 1;
    head.unk8 = rows;
    head.unkC = 1;
    params[0].stkind = 7;
    params[0].x18 = 50;
    for (int j = 0; j < 35; ++j) params[0].x1A[j] = static_cast<std::int16_t>(j + 1);
    param.y = 1.0f;
    param.x8 = 25;
    param.xC = 90;
    param.x10 = 1200;
    param.x14 = -5;
    param.x68 = 80;
    for (int j = 0; j < 35; ++j) param.x6A[j] = 2;
    param.stage_params = params;
    param.stage_param_count = 1;
  }
};

struct Env : mptest::Env {
  static Env& env() { return static_cast<Env&>(*mptest::Env::current()); }

  std::vector<std::unique_ptr<GObj>> gobjs;
  std::vector<std::unique_ptr<TKV_JObj>> joints;
  std::vector<std::unique_ptr<TKV_AObj>> aobjs;
  std::vector<Proc> procs;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<std::uint8_t[]>> ground_blocks;
  std::int32_t next_handle = 100;
  std::map<std::int32_t, bool> playing;
  std::int32_t frees = 0;
  std::uint32_t frame = 0;
  std::vector<std::uint32_t> drops;
  StageFixture stage;
  std::unique_ptr<mptest::DecodedMap> map;

  static TKV_JObj* make_joint(const TKV_Joint* d, TKV_JObj* parent) {
    auto& j = env().joints.emplace_back(std::make_unique<TKV_JObj>());
    TKV_JObj* out = j.get();
    out->parent = parent;
    out->flags = 0x40;  // a new joint's matrix is stale
    if (d != nullptr) {
      out->flags |= d->flags;
      out->scale = d->scale;
      out->translate = d->position;
    } else {
      out->scale = {1, 1, 1};
    }
    return out;
  }
  static TKV_JObj* load_tree(const TKV_Joint* d, TKV_JObj* parent) {
    TKV_JObj* first = nullptr;
    TKV_JObj* prev = nullptr;
    for (; d != nullptr; d = d->next) {
      TKV_JObj* j = make_joint(d, parent);
      j->child = load_tree(d->child, j);
      if (prev != nullptr) prev->next = j;
      if (first == nullptr) first = j;
      prev = j;
    }
    return first;
  }
  // World matrices from translation and scale (no rotation in these stages).
  static void setup(TKV_JObj* j) {
    float sx = j->scale.x, sy = j->scale.y, sz = j->scale.z;
    float tx = j->translate.x, ty = j->translate.y, tz = j->translate.z;
    if (TKV_JObj* p = j->parent) {
      setup(p);
      tx = p->mtx[0] * tx + p->mtx[3];
      ty = p->mtx[5] * ty + p->mtx[7];
      tz = p->mtx[10] * tz + p->mtx[11];
      sx *= p->mtx[0];
      sy *= p->mtx[5];
      sz *= p->mtx[10];
    }
    float m[12] = {sx, 0, 0, tx, 0, sy, 0, ty, 0, 0, sz, tz};
    std::copy(m, m + 12, j->mtx);
  }
  static void animate(TKV_JObj* j) {
    for (; j != nullptr; j = j->next) {
      if (TKV_AObj* a = j->aobj) {
        if ((a->flags & 0x40000000) == 0) {
          a->curr_frame += a->framerate;
          j->translate.y += a->framerate * env().stage.platform_rate;
          if (a->curr_frame >= a->end_frame) {
            if ((a->flags & 0x20000000) != 0) {
              a->curr_frame = a->rewind_frame;
              a->flags |= 0x04000000;
            } else {
              a->flags |= 0x40000000;
            }
          }
        }
      }
      animate(j->child);
      setup(j);
    }
  }

  static TKV_AObj* new_aobj(const quorl_types::gen::TKV_AObjDesc* d) {
    auto& a = env().aobjs.emplace_back(std::make_unique<TKV_AObj>());
    a->end_frame = d->end_frame;
    a->framerate = 1.0f;
    return a.get();
  }
  // Attaches node i of the flat node array to the i-th joint in depth-first order.
  static void add_anims(TKV_JObj* tree, TKV_AnimJoint* nodes) {
    std::int32_t i = 0;
    for (TKV_JObj* j = tree; j != nullptr && nodes != nullptr; j = Ground_NextJointDepthFirst(j), ++i) {
      if (nodes[i].aobjdesc != nullptr) j->aobj = new_aobj(nodes[i].aobjdesc);
    }
  }

  Env() {
    namespace g = ground;
    granime::TKV_JObjRemoveAnimAll.fn = [](TKV_JObj*) { env().log.push_back("remove anims"); };
    granime::TKV_JObjAddAnimAll.fn = [](TKV_JObj* j, TKV_AnimJoint* an, TKV_MatAnimJoint*, TKV_ShapeAnimJoint*) {
      add_anims(j, an);
    };
    granime::TKV_JObjAddAnim.fn = [](TKV_JObj* j, TKV_AnimJoint* an, TKV_MatAnimJoint*, TKV_ShapeAnimJoint*) {
      if (an != nullptr && an->aobjdesc != nullptr) j->aobj = new_aobj(an->aobjdesc);
    };
    granime::TKV_JObjReqAnimAll.fn = [](TKV_JObj*, float) {};
    granime::TKV_JObjAnimAll.fn = [](TKV_JObj*) {};
    granime::TKV_JObjReqAnimAllByFlags.fn = [](TKV_JObj*, std::uint32_t mask, float frame) {
      env().log.push_back("req all " + std::to_string(mask) + " " + std::to_string(static_cast<int>(frame)));
    };
    granime::TKV_JObjReqAnimByFlags.fn = [](TKV_JObj*, std::uint32_t mask, float frame) {
      env().log.push_back("req " + std::to_string(mask) + " " + std::to_string(static_cast<int>(frame)));
    };
    granime::lb_JObjTreeSetSRTFromDesc.fn = [](TKV_JObj*, TKV_Joint*) {};
    grlib::GObj_SetupGXLink.fn = [](GObj* gobj, GObj_RenderFunc cb, std::uint8_t link, std::uint8_t) {
      gobj->render_cb = cb;
      gobj->gx_link = link;
    };
    g::TKV_MemAlloc.fn = [](std::int32_t size) -> void* {
      auto& b = env().ground_blocks.emplace_back(new std::uint8_t[static_cast<std::size_t>(size)]);
      std::fill_n(b.get(), size, std::uint8_t{0xA5});
      return b.get();
    };
    g::TKV_Free.fn = [](void*) { ++env().frees; };
    auto create = [](std::uint16_t cls, std::uint8_t link, std::uint8_t pri) -> GObj* {
      auto& o = env().gobjs.emplace_back(std::make_unique<GObj>());
      o->classifier = cls;
      o->p_link = link;
      o->p_priority = pri;
      return o.get();
    };
    g::GObj_Create.fn = create;
    mplib::GObj_Create.fn = create;
    auto setup_proc = [](GObj* gobj, TKV_GObjEvent fn, std::uint8_t pri) -> GObjProc* {
      env().procs.push_back({gobj, fn, pri, true});
      return nullptr;
    };
    g::TKV_GObj_SetupProc.fn = setup_proc;
    grlib::TKV_GObj_SetupProc.fn = setup_proc;
    mplib::TKV_GObj_SetupProc.fn = setup_proc;
    g::TKV_GObjProc_RemoveAllProcs.fn = [](GObj* gobj) {
      for (auto& p : env().procs) p.live = p.live && p.gobj != gobj;
    };
    g::TKV_GObjFree.fn = [](GObj* gobj) {
      env().log.push_back("free gobj");
      for (auto& p : env().procs) p.live = p.live && p.gobj != gobj;
    };
    g::GObj_InitUserData.fn = [](GObj* gobj, std::uint8_t, GObj_UserDataRemoveFunc remove, void* data) {
      gobj->user_data = data;
      gobj->user_data_remove_func = remove;
    };
    g::TKV_GObjObject_80390A70.fn = [](GObj* gobj, std::uint8_t, void* obj) { gobj->tkv_obj = obj; };
    g::TKV_JObjLoadJoint.fn = [](TKV_Joint* d) -> TKV_JObj* {
      if (d == nullptr) return nullptr;
      TKV_JObj* j = make_joint(d, nullptr);
      j->child = load_tree(d->child, j);
      return j;
    };
    g::TKV_JObjAlloc.fn = [] { return make_joint(nullptr, nullptr); };
    g::TKV_JObjAnimAll.fn = [](TKV_JObj* j) {
      if (j == nullptr) return;
      animate(j->child);
      setup(j);
    };
    g::TKV_JObjSetupMatrix.fn = &setup;
    mplib::TKV_JObjSetupMatrixSub.fn = &setup;
    g::TKV_JObjSetMtxDirtySub.fn = [](TKV_JObj*) {};
    g::lbAudioAx_800237A8.fn = [](std::int32_t id, std::uint8_t, std::uint8_t) {
      std::int32_t h = env().next_handle++;
      env().playing[h] = true;
      env().log.push_back("play " + std::to_string(id) + " -> " + std::to_string(h));
      return h;
    };
    g::lbAudioAx_QueryDriverStub.fn = [](std::int32_t h) {
      env().playing[h] = false;
      env().log.push_back("stop " + std::to_string(h));
      return -1;
    };
    g::lbAudioAx_IsSfxPlaying.fn = [](std::int32_t h) { return env().playing[h]; };
    g::lbAudioAx_SetSfxVolume.fn = [](std::int32_t h, std::int32_t v) {
      env().log.push_back("volume " + std::to_string(h) + " " + std::to_string(v));
    };
    g::lbAudioAx_SetSfxPan.fn = [](std::int32_t h, std::int32_t v) {
      env().log.push_back("pan " + std::to_string(h) + " " + std::to_string(v));
    };
    g::lbDvd_PreloadRegisterByName.fn = [](std::int32_t, const char* name, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t) { env().log.push_back(std::string("preload ") + name); };
    g::Ground_SetupTrophyStage.fn = [] { env().log.push_back("trophies"); };
    g::Ground_MatchFrame.fn = [] { return env().frame; };
    g::Ground_ItemsForbidden.fn = [] { return false; };
    g::Ground_801C0A70.fn = [](Vec3* out) {
      *out = {1, 2, 3};
      return true;
    };
    g::it_8026BE84.fn = [](void*) { env().drops.push_back(env().frame); };
    g::Player_GetFirstSlotEntity.fn = [] { return static_cast<GObj*>(nullptr); };
    g::Ground_FighterPosition.fn = [](GObj*, Vec3* out) { *out = {}; };
    lb_80014498.fn = [](void*) {};
    ScriptGame_StageSlotGround.fn = [](std::int32_t) { return static_cast<GObj*>(nullptr); };
    ScriptGame_RefsGroundBorn.fn = [](std::int32_t, GObj*) {};
    ScriptGame_StageSlotArchive.fn = [](std::int32_t) { return static_cast<void*>(nullptr); };
    ScriptGame_StageSlotCollision.fn = [](std::int32_t) { return 0; };
    ScriptGame_StageSlotRetailCaptureBegin.fn = [] {};
    ScriptGame_StageSlotRetailCaptureResume.fn = [](std::int32_t) {};
    ScriptGame_StageSlotRetailCaptureEnd.fn = [] {};
    ScriptGame_StageSlotRetailLoading.fn = [] { return 0; };
    ScriptGame_StagePrepare.fn = [](void* d) { return d; };
    ScriptGame_StageReady.fn = [] {};
    Qel_GrTrace.fn = [] { return 0; };
    Qel_GrInternalCount.fn = [] { return 0; };
    gm_801B6320.fn = [] { return static_cast<void*>(nullptr); };
    mplib::Ground_GetGroundParamX0.fn = nullptr;
    stage_info_grkind.fn = [] { return stage_info.grkind; };
    stage_info = {};
    Ground_CollMarks = nullptr;
    Ground_801BFFB0();
    Ground_801C0378(64);
  }
  ~Env() {
    namespace g = ground;
    granime::TKV_JObjRemoveAnimAll.fn = nullptr;
    granime::TKV_JObjAddAnimAll.fn = nullptr;
    granime::TKV_JObjAddAnim.fn = nullptr;
    granime::TKV_JObjReqAnimAll.fn = nullptr;
    granime::TKV_JObjAnimAll.fn = nullptr;
    granime::TKV_JObjReqAnimAllByFlags.fn = nullptr;
    granime::TKV_JObjReqAnimByFlags.fn = nullptr;
    granime::lb_JObjTreeSetSRTFromDesc.fn = nullptr;
    grlib::GObj_SetupGXLink.fn = nullptr;
    for (auto* s : {&g::GObj_Create}) s->fn = nullptr;
    mplib::GObj_Create.fn = nullptr;
    mplib::TKV_GObj_SetupProc.fn = nullptr;
    mplib::TKV_JObjSetupMatrixSub.fn = nullptr;
    g::TKV_MemAlloc.fn = nullptr;
    g::TKV_Free.fn = nullptr;
    g::TKV_GObj_SetupProc.fn = nullptr;
    grlib::TKV_GObj_SetupProc.fn = nullptr;
    g::TKV_GObjProc_RemoveAllProcs.fn = nullptr;
    g::TKV_GObjFree.fn = nullptr;
    g::GObj_InitUserData.fn = nullptr;
    g::TKV_GObjObject_80390A70.fn = nullptr;
    g::TKV_JObjLoadJoint.fn = nullptr;
    g::TKV_JObjAlloc.fn = nullptr;
    g::TKV_JObjAnimAll.fn = nullptr;
    g::TKV_JObjSetupMatrix.fn = nullptr;
    g::TKV_JObjSetMtxDirtySub.fn = nullptr;
    g::lbAudioAx_800237A8.fn = nullptr;
    g::lbAudioAx_QueryDriverStub.fn = nullptr;
    g::lbAudioAx_IsSfxPlaying.fn = nullptr;
    g::lbAudioAx_SetSfxVolume.fn = nullptr;
    g::lbAudioAx_SetSfxPan.fn = nullptr;
    g::lbDvd_PreloadRegisterByName.fn = nullptr;
    g::Ground_SetupTrophyStage.fn = nullptr;
    g::Ground_MatchFrame.fn = nullptr;
    g::Ground_ItemsForbidden.fn = nullptr;
    g::Ground_801C0A70.fn = nullptr;
    g::it_8026BE84.fn = nullptr;
    g::Player_GetFirstSlotEntity.fn = nullptr;
    g::Ground_FighterPosition.fn = nullptr;
    lb_80014498.fn = nullptr;
    ScriptGame_StageSlotGround.fn = nullptr;
    ScriptGame_RefsGroundBorn.fn = nullptr;
    ScriptGame_StageSlotArchive.fn = nullptr;
    ScriptGame_StageSlotCollision.fn = nullptr;
    ScriptGame_StageSlotRetailCaptureBegin.fn = nullptr;
    ScriptGame_StageSlotRetailCaptureResume.fn = nullptr;
    ScriptGame_StageSlotRetailCaptureEnd.fn = nullptr;
    ScriptGame_StageSlotRetailLoading.fn = nullptr;
    ScriptGame_StagePrepare.fn = nullptr;
    ScriptGame_StageReady.fn = nullptr;
    Qel_GrTrace.fn = nullptr;
    Qel_GrInternalCount.fn = nullptr;
    gm_801B6320.fn = nullptr;
    grDatFiles_ClearSlots();
    stage_info = {};
    Ground_CollMarks = nullptr;
  }

  // The stage's archive as the main slot, with the platform map loaded.
  void take_stage() {
    grDatFiles_Slots[0] = {reinterpret_cast<TKV_Archive*>(&stage), &stage.head, 0};
    stage_info.param = &stage.param;
    map = mptest::decode_map(quorl::fixtures::two_joint_map());
    stage_info.coll_data = map->data;
    mpLibLoad(map->data);
  }

  // One frame: every live process, by priority, in creation order.
  void run_frame() {
    ++frame;
    std::vector<Proc> now = procs;
    std::stable_sort(now.begin(), now.end(), [](const Proc& a, const Proc& b) { return a.pri < b.pri; });
    for (auto& p : now) {
      bool live = false;
      for (auto& q : procs) live |= q.gobj == p.gobj && q.fn == p.fn && q.live;
      if (live) p.fn(p.gobj);
    }
  }
};

}  // namespace grtest
