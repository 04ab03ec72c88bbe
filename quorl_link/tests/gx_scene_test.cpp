// The drawing scene booted through the composition root with frames going
// through the graphics bridge: each frame's graphics calls come back from
// the bridge as the draw records they describe, two processes at different
// addresses record the same streams, and drawing leaves the frame hash words
// as they are without it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "quorl_engine/src/gxbridge/bridge.hpp"
#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_link/tests/two_processes.hpp"
#include "tests/fixtures/scene/gx_scene.hpp"
#include "tests/fixtures/scene/joint_scene.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace gxbridge = quorl_engine::gxbridge;
namespace scene = quorl::fixtures::scene::gx;

constexpr int frames_total = 30;

void be32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// The quad's vertex bytes in the scene's frame f, as the stream carries them.
std::vector<std::uint8_t> quad_bytes(std::uint32_t f) {
  std::vector<std::uint8_t> b;
  for (std::uint32_t v = 0; v < scene::quad_vertices; ++v) {
    be32(b, std::bit_cast<std::uint32_t>(float(v & 1)));
    be32(b, std::bit_cast<std::uint32_t>(float(v >> 1)));
    be32(b, 0);
    b.insert(b.end(), {255, std::uint8_t(f), std::uint8_t(v), 255});
  }
  return b;
}

std::string hash_row() {
  std::ostringstream out;
  out << std::hex;
  for (std::uint32_t w : host::frame_hash_words()) out << w << ' ';
  return out.str();
}

std::string draw_row(const gxbridge::Frame& frame) {
  std::ostringstream out;
  out << std::hex;
  if (!frame) return "none";
  for (const auto& d : *frame) {
    if (d.copy) {
      out << "copy " << d.copy->src_width << 'x' << d.copy->src_height << ' ' << d.copy->format << '|';
      continue;
    }
    out << d.primitive << ' ' << d.vtx_fmt << ' ' << d.count << ' ' << d.cur_mtx << ':';
    for (std::uint8_t b : d.vertices) out << unsigned(b) << ',';
    out << '|';
  }
  return out.str();
}

struct SceneRun {
  std::uintptr_t block = 0;
  std::vector<std::string> hashes, draws;
};

SceneRun run_scene(bool drawing) {
  quorl::test::TempDir dir;
  unsetenv("QUORL_ENGINE_HEADLESS");
  auto booted = scene::boot(dir.path / "game.iso", drawing);
  if (!booted) {
    ADD_FAILURE() << booted.error();
    return {};
  }
  host::Engine engine = *booted;
  SceneRun run;
  run.block = host::Host::get().block_start();
  gxbridge::Frame frame;
  if (drawing) gxbridge::take_frame(frame);
  for (int f = 0; f < frames_total; ++f) {
    EXPECT_EQ(host::step_frame(engine) & 0xFF, 1u) << "frame " << f;
    run.hashes.push_back(hash_row());
    if (!drawing) continue;
    gxbridge::take_frame(frame);
    run.draws.push_back(draw_row(frame));
  }
  return run;
}

TEST(GxScene, EachFrameComesBackAsItsDrawRecords) {
  quorl::test::TempDir dir;
  unsetenv("QUORL_ENGINE_HEADLESS");
  auto booted = scene::boot(dir.path / "game.iso", true);
  ASSERT_TRUE(booted) << booted.error();
  host::Engine engine = *booted;
  gxbridge::Frame frame;
  gxbridge::take_frame(frame);
  for (int f = 0; f < 10; ++f) {
    ASSERT_EQ(host::step_frame(engine) & 0xFF, 1u);
    gxbridge::take_frame(frame);
    ASSERT_TRUE(frame) << "frame " << f;
    const std::uint32_t drawn = scene::state.frames - 1;
    ASSERT_EQ(frame->size(), 2u) << "frame " << f;
    const auto& copy = (*frame)[1];
    ASSERT_TRUE(copy.copy);
    EXPECT_EQ(copy.copy->dest, reinterpret_cast<std::uintptr_t>(&scene::state.copy_target));
    EXPECT_EQ(copy.copy->src_width, 320u);
    EXPECT_EQ(copy.copy->dst_width, 160u);
    EXPECT_TRUE(copy.copy->clear);
    EXPECT_TRUE(copy.vertices.empty());
    const auto& d = (*frame)[0];
    EXPECT_EQ(d.primitive, 0x80u);
    EXPECT_EQ(d.vtx_fmt, 0u);
    EXPECT_EQ(d.count, scene::quad_vertices);
    EXPECT_EQ(d.vertices, quad_bytes(drawn)) << "frame " << f;
    EXPECT_EQ(d.viewport, (quorl_gx::state::Viewport{0, 0, 640, 480, 0, 1}));
    const auto& decoded = gxbridge::open_context().decoder;
    EXPECT_EQ(decoded.mtx_slots[0].pos[0][3], float(drawn));
    EXPECT_EQ(decoded.tev_stages[0].color_pass, (quorl_gx::state::TevPass{15, 15, 15, 10}));
    EXPECT_EQ(decoded.num_chans, 1);
    EXPECT_TRUE(decoded.messages.empty());
  }
  gxbridge::take_frame(frame);
  EXPECT_FALSE(frame);
}

TEST(GxScene, ArchiveImagesAreViewedAndCopiedWhole) {
  quorl::test::TempDir dir;
  setenv("QUORL_ENGINE_HEADLESS", "1", 1);
  namespace joints = quorl::fixtures::scene::joints;
  auto booted = joints::boot(dir.path / "game.iso");
  ASSERT_TRUE(booted) << booted.error();
  const std::uint8_t* data = joints::state.archive->data;
  auto at = reinterpret_cast<std::uintptr_t>(data);
  auto image = host::archive_image_containing(at);
  ASSERT_TRUE(image);
  gxbridge::SharedBytes view = gxbridge::memory_view(at, 16, false);
  ASSERT_TRUE(view);
  EXPECT_EQ(view.size, 16u);
  EXPECT_EQ(std::memcmp(view.data.get(), data, 16), 0);
  gxbridge::CacheStats before = gxbridge::cache_stats();
  gxbridge::bind_array(9, at + 8, 12);
  gxbridge::bind_array(10, at + 20, 12);
  gxbridge::CacheStats after = gxbridge::cache_stats();
  EXPECT_EQ(after.region_copies - before.region_copies, 1u);
  EXPECT_EQ(after.region_bytes - before.region_bytes, image->second);
  unsetenv("QUORL_ENGINE_HEADLESS");
}

// Runs in a child process (started by the tests below).
TEST(GxSceneChild, WriteRows) {
  const char* drawing = getenv("QUORL_GX_SCENE_DRAWING");
  if (!quorl_link_test::write_child_rows("QUORL_GX_SCENE_OUT", "QUORL_GX_SCENE_SHIFT", [&] {
        SceneRun r = run_scene(drawing != nullptr);
        std::vector<std::string> rows = r.hashes;
        rows.insert(rows.end(), r.draws.begin(), r.draws.end());
        return quorl_link_test::Rows{r.block, rows};
      })) {
    GTEST_SKIP() << "run by the GxScene process tests";
  }
}

// The rows a child process writes: its host block, then the hash words of
// each frame, then (when drawing) each frame's draw records.
std::vector<std::string> child_rows(bool drawing, bool shift) {
  quorl::test::TempDir dir;
  std::string out = (dir.path / "rows").string();
  quorl::test::Env env = {"QUORL_GX_SCENE_OUT=" + out, "PATH=/usr/bin:/bin"};
  if (drawing) env.push_back("QUORL_GX_SCENE_DRAWING=1");
  if (shift) env.push_back("QUORL_GX_SCENE_SHIFT=1");
  auto o = quorl::test::run("/proc/self/exe", {"--gtest_filter=GxSceneChild.WriteRows"}, env, dir.path);
  EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
  std::istringstream in(quorl::test::read_file(out));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(GxScene, TwoProcessesRecordTheSameStreams) {
  std::vector<std::string> a = child_rows(true, false), b = child_rows(true, true);
  ASSERT_EQ(a.size(), std::size_t(1 + 2 * frames_total));
  ASSERT_EQ(b.size(), a.size());
  EXPECT_NE(a[0], b[0]) << "the host blocks should sit at different addresses";
  EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.end()), std::vector<std::string>(b.begin() + 1, b.end()));
  // The draw rows hold the quad, moving with the frame.
  EXPECT_NE(a[1 + frames_total].find("80 0 4 0:"), std::string::npos);
  EXPECT_NE(a[1 + frames_total], a[2 + frames_total]);
}

TEST(GxScene, DrawingLeavesTheFrameHashWords) {
  std::vector<std::string> with = child_rows(true, false), without = child_rows(false, false);
  ASSERT_EQ(with.size(), std::size_t(1 + 2 * frames_total));
  ASSERT_EQ(without.size(), std::size_t(1 + frames_total));
  EXPECT_EQ(std::vector<std::string>(with.begin() + 1, with.begin() + 1 + frames_total),
            std::vector<std::string>(without.begin() + 1, without.end()));
  EXPECT_NE(with[1], with[2]);
}

}  // namespace
