#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorl_core/src/link/switches.hpp"
#include "quorl_runtime/src/tu/psdisp.hpp"
#include "quorl_runtime/tests/particle_env.hpp"
#include "quorl_runtime/tests/psdisp_record.hpp"
#include "tests/support/capture_stderr.hpp"
#include "tests/support/panic_text.hpp"

namespace {

using quorl::test::panic_text;
using quorl_runtime_test::Desc;
using quorl_runtime_test::ParticleEnv;
using quorl_runtime_test::PsdispRecord;
using quorl_runtime_test::TexGroup;
using quorl_runtime_test::wide_bank;
using quorl_runtime_test::WideBank;
using Calls = std::vector<std::string>;

// Particles on link 0 of bank 1: texture group 0 plain (format 5, three
// images), 1 four-bit indexed with a palette each, 2 eight-bit indexed with
// one shared palette.
struct Fixture {
  ParticleEnv env;
  PsdispRecord rec;
  WideBank bank;
  Fixture() {
    TexGroup plain, ci4, ci8;
    plain.num = 3;
    plain.fmt = 5;
    ci4.num = 2;
    ci4.fmt = 8;
    ci4.tlutfmt = 0x102;
    ci8.num = 2;
    ci8.fmt = 9;
    ci8.palflag = 1;
    bank = wide_bank({Desc{}}, {plain, ci4, ci8});
    psInitDataBank(1, bank.cmd_ptr(), bank.tex_ptr(), nullptr, nullptr);
  }
  TKV_Particle* add(std::uint32_t kind, Vec3 pos = {1, 2, 3}, float size = 2) {
    const Vec3 vel{0, 0, 0};
    TKV_Particle* p = psCreateParticle(nullptr, 0, 1, kind, 0, nullptr, 100, 0, &pos, &vel, size, 0, 1, nullptr, 0);
    return p;
  }
  // A new frame's sort, then one drawing pass; the calls it made.
  Calls draw(std::uint32_t pass = 2, std::uint32_t mask = 1) {
    psDispParticles(mask, 0);
    rec.calls.clear();
    psDispParticles(mask, pass);
    return rec.calls;
  }
};

Calls setup_calls() {
  Calls c = {"TKV_FogSet(none)", "GXSetChanMatColor(4, 255 255 255 255)", "GXSetChanAmbColor(4, 255 255 255 255)"};
  for (int s = 0; s < 3; ++s) {
    c.push_back(fmt::format("GXSetTevOrder({}, 0, 0, 4)", s));
    c.push_back(fmt::format("GXSetTevColorOp({}, 0, 0, 0, 1, 0)", s));
    c.push_back(fmt::format("GXSetTevAlphaOp({}, 0, 0, 0, 1, 0)", s));
  }
  for (int s = 0; s < 3; ++s) c.push_back(fmt::format("GXSetTevSwapMode({}, 0, 0)", s));
  for (const char* x :
       {"GXSetTevColor(1, 255 255 255 255)", "GXSetTevColor(2, 0 0 0 0)", "GXSetTevColor(3, 255 255 255 255)",
        "GXSetZCompLoc(0)", "GXGetProjectionv()", "GXLoadPosMtxImm(-10, 0)", "GXLoadPosMtxImm(0, 3)",
        "GXSetCurrentMtx(0)", "GXEnableTexOffsets(0, 1, 1)", "GXSetCullMode(2)", "GXSetArray(13, coords, 2)"})
    c.push_back(x);
  const char* fmts[] = {"0, 9, 1, 4",  "0, 13, 1, 0", "1, 9, 1, 4",  "2, 9, 1, 4", "2, 11, 1, 5",
                        "2, 13, 1, 0", "3, 9, 1, 4",  "3, 11, 1, 5", "4, 9, 1, 4", "4, 13, 1, 4",
                        "5, 9, 1, 4",  "5, 11, 1, 5", "5, 13, 1, 4"};
  for (const char* f : fmts) c.push_back(fmt::format("GXSetVtxAttrFmt({}, 0)", f));
  return c;
}

TEST(ParticleDisplay, FirstQuadSendsTheWholeContract) {
  Fixture f;
  f.add(0);
  Calls want = setup_calls();
  for (const char* x : {"GXSetBlendMode(1, 4, 5, 0)", "GXSetAlphaCompare(6, 1, 0, 3, 255)", "GXSetNumTevStages(1)",
                        "GXSetNumTexGens(0)", "GXSetTevOrder(0, 255, 255, 4)", "GXSetTevColorIn(0, 2, 15, 15, 15)",
                        "GXSetTevAlphaIn(0, 1, 7, 7, 7)", "GXSetNumChans(1)", "GXSetChanCtrl(4, 0, 0, 0, 0, 0, 2)",
                        "GXSetZMode(1, 3, 0)", "GXClearVtxDesc()", "GXSetVtxDesc(9, 1)", "GXBegin(0x80, 1, 4)",
                        "GXPosition3f32(-1, 0, 3)", "GXPosition3f32(-1, 4, 3)", "GXPosition3f32(3, 4, 3)",
                        "GXPosition3f32(3, 0, 3)", "TKV_StateInvalidate(0xffffffff)"})
    want.push_back(x);
  EXPECT_EQ(f.draw(), want);
  // The next frame's call sets everything up again.
  EXPECT_EQ(f.draw(), want);
}

TEST(ParticleDisplay, StateIsSentOnlyOnChange) {
  Fixture f;
  for (int i = 0; i < 3; ++i) f.add(0x400, {static_cast<float>(i), 0, 0});
  f.draw();
  EXPECT_EQ(f.rec.count("GXBegin"), 3u);
  for (const char* once : {"GXSetBlendMode", "GXSetAlphaCompare", "GXSetNumTevStages", "GXSetChanCtrl", "GXSetZMode",
                           "GXInitTexObj(", "GXLoadTexObj", "GXLoadTexMtxImm", "GXSetNumChans"})
    EXPECT_EQ(f.rec.count(once), 1u) << once;
  EXPECT_EQ(f.rec.count("TKV_StateInvalidate"), 1u);
}

TEST(ParticleDisplay, PassZeroAndTheStamp) {
  Fixture f;
  f.add(0);
  psdisp_State.sortStamp = 255;
  f.rec.calls.clear();
  psDispParticles(0xFFFF, 0);
  EXPECT_TRUE(f.rec.calls.empty());
  EXPECT_EQ(psdisp_State.sortStamp, 1);
}

TEST(ParticleDisplay, SortAndPasses) {
  Fixture f;
  // Created newest first: list order c, b, a after the three adds below.
  TKV_Particle* c = f.add(0x08000000, {3, 0, 0});
  TKV_Particle* b = f.add(0x00000008, {2, 0, 0});
  TKV_Particle* a = f.add(0x08000000, {1, 0, 0});
  ASSERT_EQ(f.env.particles(0), (std::vector<TKV_Particle*>{a, b, c}));
  Calls pass1 = f.draw(1);
  EXPECT_EQ(f.env.particles(0), (std::vector<TKV_Particle*>{b, a, c}));
  EXPECT_EQ(f.rec.count("GXBegin"), 1u);
  EXPECT_EQ(f.rec.count("GXSetZMode(1, 3, 1)"), 1u);
  f.rec.calls.clear();
  psDispParticles(1, 2);  // same frame: no new sort
  EXPECT_EQ(f.rec.count("GXBegin"), 2u);
  EXPECT_EQ(f.rec.count("GXSetZMode(1, 3, 0)"), 1u);
  const auto pos = f.rec.matching("GXPosition3f32");
  ASSERT_EQ(pos.size(), 8u);
  EXPECT_EQ(pos[0], "GXPosition3f32(-1, -2, 0)");  // a first, then c
  EXPECT_EQ(pos[4], "GXPosition3f32(1, -2, 0)");
}

TEST(ParticleDisplay, NothingDrawnSendsNothing) {
  Fixture f;
  f.add(0, {0, 0, 0}, 0.0f);
  f.add(0, {0, 0, 0}, 1e-8f);
  EXPECT_TRUE(f.draw().empty());
}

TEST(ParticleDisplay, ColoursInterpolate) {
  Fixture f;
  TKV_Particle* p = f.add(0);
  p->primColCount = 10;
  p->primColRemain = 10;
  std::uint8_t target[4] = {0, 10, 20, 30};
  std::memcpy(p->primColTarget, target, 4);
  quorl_runtime::gx::GXColor prim, env;
  getColorPrimEnv(p, &prim, &env);
  EXPECT_EQ(prim.r, 255);
  p->primColRemain = 0;
  getColorPrimEnv(p, &prim, &env);
  EXPECT_EQ(prim.g, 10);
  EXPECT_EQ(prim.a, 30);
  p->primColRemain = 5;
  getColorPrimEnv(p, &prim, &env);
  EXPECT_EQ(prim.r, 127);
}

TEST(ParticleDisplay, LitParticles) {
  Fixture f;
  TKV_Particle* two = f.add(0x80000480);
  two->envCol[0] = 7;
  two->primCol[1] = 9;
  TKV_Particle* lit = f.add(0x80000400);
  lit->primCol[0] = 10;
  lit->primCol[1] = 20;
  lit->primCol[2] = 30;
  f.draw();
  // The first lit particle's material is its primitive colour; the
  // two-colour one's is white without alpha.
  EXPECT_EQ(f.rec.matching("GXSetChanMatColor(0"),
            (Calls{"GXSetChanMatColor(0, 10 20 30 255)", "GXSetChanMatColor(0, 255 255 255 0)"}));
  EXPECT_EQ(f.rec.matching("GXSetTevColor(1"),
            (Calls{"GXSetTevColor(1, 255 255 255 255)", "GXSetTevColor(1, 255 9 255 255)"}));
  EXPECT_EQ(f.rec.count("GXSetTevColor(2, 7 0 0 0)"), 1u);
  EXPECT_EQ(f.rec.count("GXSetChanCtrl(0, 1, 0, 0, 5, 0, 2)"), 1u);
  EXPECT_EQ(f.rec.count("GXSetChanAmbColor(0, 0 0 0 255)"), 1u);
  // Untextured, bit 7 is dropped by the texture environment step.
  TKV_Particle* plain = f.add(0x80);
  f.draw();
  EXPECT_EQ(plain->kind & 0x80, 0u);
}

TEST(ParticleDisplay, FogOnlyOnChange) {
  Fixture f;
  psdisp_State.fog = &f;
  f.add(0);
  f.add(0);
  f.add(0x1000000);
  f.draw();
  EXPECT_EQ(f.rec.matching("TKV_FogSet"), (Calls{"TKV_FogSet(none)", "TKV_FogSet(fog)", "TKV_FogSet(none)"}));
}

TEST(ParticleDisplay, BlendModesAndUnknownMode) {
  Fixture f;
  f.add(0x800000);
  f.add(0x400000);
  f.add(0x400000);
  f.draw();
  EXPECT_EQ(f.rec.matching("GXSetBlendMode"), (Calls{"GXSetBlendMode(1, 4, 1, 0)"}));
  EXPECT_EQ(f.rec.matching("OSReport"), (Calls{"OSReport(\"Particle:setBlendMode:Unknown mode\\n\")"}));
}

TEST(ParticleDisplay, Textures) {
  Fixture f;
  TKV_Particle* plain = f.add(0x400 | 0x20);
  plain->poseNum = 1;
  f.draw();
  EXPECT_EQ(f.rec.matching("GXLoadTexMtxImm"), (Calls{"GXLoadTexMtxImm(2 1 0, 30, 1)"}));
  EXPECT_EQ(f.rec.count("GXSetTexCoordGen2(0, 1, 4, 30, 0, 125)"), 1u);
  EXPECT_EQ(f.rec.matching("GXInitTexObj("), (Calls{"GXInitTexObj(0xc0de0001, 8, 8, 5, 2, 0, 0)"}));
  EXPECT_EQ(f.rec.matching("GXInitTexObjLOD"), (Calls{"GXInitTexObjLOD(1, 1, 0, 0, 0, 0, 0, 0)"}));
  EXPECT_EQ(f.rec.count("GXTexCoord1x8"), 4u);
  psKillParticle(plain, nullptr);

  TKV_Particle* ci4 = f.add(0x400 | 0x200);
  ci4->texGroup = 1;
  ci4->poseNum = 1;
  TKV_Particle* ci8 = f.add(0x400 | 0x10);
  ci8->texGroup = 2;
  f.draw();
  EXPECT_EQ(f.rec.matching("GXInitTlutObj"),
            (Calls{"GXInitTlutObj(0xc0de0202, 0, 256)", "GXInitTlutObj(0xc0de0103, 2, 16)"}));
  EXPECT_EQ(f.rec.matching("GXInitTexObjCI"), (Calls{"GXInitTexObjCI(0xc0de0200, 8, 8, 9, 0, 0, 0, 0)",
                                                     "GXInitTexObjCI(0xc0de0101, 8, 8, 8, 0, 0, 0, 0)"}));
  EXPECT_EQ(f.rec.matching("GXInitTexObjLOD"),
            (Calls{"GXInitTexObjLOD(1, 1, 0, 0, 0, 0, 0, 0)", "GXInitTexObjLOD(0, 0, 0, 0, 0, 0, 0, 0)"}));
}

TEST(ParticleDisplay, BadTextureFormatAndBankStop) {
  Fixture f;
  TKV_Particle* p = f.add(0x400);
  reinterpret_cast<TKV_PSTexGroup*>(psState.texTable[1][0])->fmt = 10;
  psDispParticles(1, 0);
  EXPECT_EQ(panic_text([] { psDispParticles(1, 2); }), "psdisp __assert line 2192");
  p->bank = 65;
  psDispParticles(1, 0);
  EXPECT_EQ(panic_text([] { psDispParticles(1, 2); }), "index out of bounds: the len is 65 but the index is 65");
  TKV_Particle* h;
  TKV_Particle* s;
  EXPECT_EQ(panic_text([&] { particleSort(17, 1, &h, &s); }), "index out of bounds: the len is 17 but the index is 17");
}

TEST(ParticleGeometry, PointSizes) {
  struct Case {
    float size;
    const char* want;
  } cases[] = {{50, "GXSetPointSize(255, 5)"}, {10, "GXSetPointSize(60, 5)"}, {42.5f, "GXSetPointSize(255, 5)"}};
  for (const Case& c : cases) {
    Fixture f;
    f.add(0x40000000, {1, 2, 3}, c.size);
    f.draw();
    EXPECT_EQ(f.rec.matching("GXSetPointSize"), (Calls{c.want})) << c.size;
    EXPECT_EQ(f.rec.count("GXBegin(0xb8, 1, 1)"), 1u);
    EXPECT_EQ(f.rec.count("GXPosition3f32(1, 2, 3)"), 1u);
  }
}

TEST(ParticleGeometry, LineWithTrail) {
  Fixture f;
  TKV_Particle* p = f.add(0x40100000, {1, 2, 3}, 1);
  p->vel = Vec3{1, 0, 0};
  p->trail = 0.5f;
  p->primCol[3] = 201;
  f.draw();
  const Calls want = {"GXSetLineWidth(6, 5)",
                      "GXClearVtxDesc()",
                      "GXSetVtxDesc(9, 1)",
                      "GXSetVtxDesc(11, 1)",
                      "GXBegin(0xa8, 3, 2)",
                      "GXPosition3f32(0, 2, 3)",
                      "GXColor4u8(255, 255, 255, 100)",
                      "GXPosition3f32(1, 2, 3)",
                      "GXColor4u8(255, 255, 255, 201)"};
  Calls got(f.rec.calls.end() - 10, f.rec.calls.end() - 1);
  EXPECT_EQ(got, want);
}

TEST(ParticleGeometry, QuadCornersAndTextureSets) {
  Fixture f;
  f.add(0x400 | 0x40000, {0, 0, 0}, 2);
  f.draw();
  EXPECT_EQ(f.rec.matching("GXPosition3f32"), (Calls{"GXPosition3f32(-2, -2, 0)", "GXPosition3f32(-2, 2, 0)",
                                                     "GXPosition3f32(2, 2, 0)", "GXPosition3f32(2, -2, 0)"}));
  EXPECT_EQ(f.rec.matching("GXTexCoord1x8"),
            (Calls{"GXTexCoord1x8(4)", "GXTexCoord1x8(5)", "GXTexCoord1x8(6)", "GXTexCoord1x8(7)"}));
  // Set 1 of the table turns the corners: (1,1) (1,0) (0,0) (0,1).
  EXPECT_EQ(psdisp_TexCoords[8], 1);
  EXPECT_EQ(psdisp_TexCoords[9], 1);
  EXPECT_EQ(psdisp_TexCoords[12], 0);
}

TEST(ParticleGeometry, RotationThreshold) {
  for (float r : {0.005f, 0.02f}) {
    Fixture f;
    TKV_Particle* p = f.add(0, {0, 0, 0}, 1);
    p->rotate = r;
    f.draw();
    const bool turned = f.rec.matching("GXPosition3f32")[0] != "GXPosition3f32(-1, -1, 0)";
    EXPECT_EQ(turned, r > 0.01f) << r;
  }
}

TEST(ParticleGeometry, MotionTurnedQuadGetsAQuarterTurn) {
  Fixture f;
  f.rec.projection[0] = 1;  // orthographic
  TKV_Particle* p = f.add(0x200000, {0, 0, 0}, 1);
  p->vel = Vec3{1, 0, 0};
  f.draw();
  // angle π/2 about A × B = (0, 0, -2): A (1, 1, 0) goes to (1, -1, 0).
  const auto pos = f.rec.matching("GXPosition3f32");
  ASSERT_EQ(pos.size(), 4u);
  float x, y, z;
  ASSERT_EQ(std::sscanf(pos[0].c_str(), "GXPosition3f32(%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_NEAR(x, -1, 1e-5);
  EXPECT_NEAR(y, 1, 1e-5);
}

TEST(ParticleGeometry, StreakWithoutForm) {
  Fixture f;
  f.rec.projection[0] = 1;  // orthographic: the streak's angle from its velocity
  TKV_Particle* p = f.add(0x100000, {0, 0, 0}, 1);
  p->vel = Vec3{0, 2, 0};
  p->trail = 0.25f;
  f.draw();
  // Straight up the screen: angle 0, corners L − A, P − B, P + A, L + B.
  EXPECT_EQ(f.rec.matching("GXPosition3f32"), (Calls{"GXPosition3f32(-1, -3, 0)", "GXPosition3f32(-1, 1, 0)",
                                                     "GXPosition3f32(1, 1, 0)", "GXPosition3f32(1, -3, 0)"}));
  EXPECT_EQ(f.rec.matching("GXColor4u8"), (Calls{"GXColor4u8(255, 255, 255, 63)", "GXColor4u8(255, 255, 255, 255)",
                                                 "GXColor4u8(255, 255, 255, 255)", "GXColor4u8(255, 255, 255, 63)"}));
  EXPECT_EQ(f.rec.count("GXBegin(0x80, 3, 4)"), 1u);
}

TEST(ParticleGeometry, StreakFormAlpha) {
  Fixture f;
  // One form group of two vertices: (0.5, 0) and (0.5, 1).
  std::vector<std::uint8_t> form(4 + 4 + 16);
  const std::uint32_t one = 1;
  std::memcpy(form.data(), &one, 4);
  form[4] = 0xA8;
  form[5] = 2;
  const float uv[4] = {0.5f, 0, 0.5f, 1};
  std::memcpy(form.data() + 8, uv, 16);
  std::vector<std::uint64_t> group = {1, reinterpret_cast<std::uint64_t>(form.data())};
  std::vector<std::uint64_t> table = {reinterpret_cast<std::uint64_t>(group.data())};
  psState.formTable[1] = table.data();
  TKV_Particle* p = f.add(0x100000, {0, 0, 0}, 1);
  p->vel = Vec3{0, 3, 0};
  p->trail = 0.5f;
  f.draw();
  EXPECT_EQ(f.rec.matching("GXColor4u8"), (Calls{"GXColor4u8(255, 255, 255, 255)", "GXColor4u8(255, 255, 255, 127)"}));
  EXPECT_EQ(f.rec.count("GXBegin(0xa8, 3, 2)"), 1u);
  psState.formTable[1] = nullptr;
}

TEST(ParticleGeometry, AttachedRecordBuildsItsMatrixOnce) {
  Fixture f;
  TKV_Particle* p = f.add(0x40000000, {1, 0, 0}, 1);
  TKV_psAppSRT* srt = psAddParticleAppSRT_begin(p, 1);
  srt->translate = Vec3{5, 0, 0};
  f.draw();
  EXPECT_EQ(srt->status, 2);
  EXPECT_EQ(f.rec.count("GXSetCurrentMtx(3)"), 1u);
  EXPECT_EQ(f.rec.count("GXPosition3f32(6, 0, -10)"), 1u);
  srt->translate = Vec3{50, 0, 0};
  f.draw();
  EXPECT_EQ(f.rec.count("GXPosition3f32(6, 0, -10)"), 1u);
}

TEST(ParticleGeometry, TornadoLastPosition) {
  TKV_Generator g{};
  g.pos = Vec3{1, 2, 3};
  g.aux.tornado = 0.5f;
  g.radius = -2;
  TKV_Particle p{};
  p.gen = &g;
  p.vel = Vec3{0, 1, 1.5f};
  float x, y, z;
  calcTornadoLastPos(&p, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 3);
  EXPECT_FLOAT_EQ(y, 2);
  EXPECT_FLOAT_EQ(z, 4);
}

// --- The call stubs with empty slots ---

void draw_with_empty_slots() {
  PsdispRecord::clear_slots();
  psdisp::TKV_CObjGetCurrent.fn = [] { return static_cast<quorl_types::gen::TKV_CObj*>(nullptr); };
  psdisp::TKV_CObjGetViewingMtx.fn = [](quorl_types::gen::TKV_CObj*, MtxPtr) {};
  psdisp::TKV_LObjGetCurrentByType.fn = [](std::uint32_t) -> quorl_types::gen::TKV_LObj* { return nullptr; };
  for (int i = 0; i < 1000; ++i) {
    psDispParticles(1, 0);
    psDispParticles(1, 2);
  }
}

TEST(ParticleStubs, OverrideGetsTheArgumentsUnchanged) {
  PsdispRecord rec;
  psdisp::GXBegin(0x80, 5, 31);
  EXPECT_EQ(rec.calls, (Calls{"GXBegin(0x80, 5, 31)"}));
}

TEST(ParticleStubs, EmptySlotsStopOutsideTheLenientWindow) {
  PsdispRecord::clear_slots();
  EXPECT_EQ(panic_text([] { psdisp::GXColor4u8(1, 2, 3, 4); }), "TODO: GXColor4u8 is not ported");
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  EXPECT_EQ(panic_text([] { psdisp::GXBegin(0x80, 1, 4); }), "TODO: GXBegin is not ported");
}

// The process-wide stub log reads its switch once: a fresh child, which
// exits 0 when the line came exactly once.
void lenient_draw_and_exit() {
  setenv("QUORL_LOG_STUBS", "1", 1);
  quorl::link::StubSwitchScope boot(quorl::link::StubSwitch::boot, true);
  quorl::link::StubSwitchScope render(quorl::link::StubSwitch::render, true);
  ParticleEnv env;
  psdisp_State = PSDispState{};
  const Vec3 pos{0, 0, 0}, vel{1, 0, 0};
  psCreateParticle(nullptr, 0, 0, 0x40100000, 0, nullptr, 100, 0, &pos, &vel, 1, 0, 1, nullptr, 0);
  const std::string err = quorl::test::capture_stderr(&draw_with_empty_slots);
  const std::string line = "render-stub: TODO: GXColor4u8 is not ported\n";
  std::size_t n = 0;
  for (std::size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
  std::exit(n == 1 ? 0 : 1);
}

TEST(ParticleStubsDeathTest, LenientDrawLogsEachStubOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(lenient_draw_and_exit(), testing::ExitedWithCode(0), "");
}

}  // namespace
