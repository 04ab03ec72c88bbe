// The stage scene: the stage's set-up (selection, set-up, load and start of
// an added stage from its archive) and the headless frame with the stage
// running. The reference for the frame is engine_bench's BM_StepFrame (the
// test scene without a stage).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "quorl_world/src/tu/ground.hpp"
#include "tests/fixtures/scene/stage_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;
namespace stage = quorl::fixtures::scene::stage;

struct Booted {
  quorl::test::TempDir dir{"quorl-stage-bench"};
  host::Engine engine;
  std::unique_ptr<quorl_engine::snapshot::Snapshotter> snap;
  quorl_engine::snapshot::StatePtr start;

  Booted() {
    setenv("QUORL_ENGINE_HEADLESS", "1", 1);
    auto booted = stage::boot(dir.path / "game.iso");
    if (!booted) {
      std::fprintf(stderr, "stage_bench: %s\n", booted.error().c_str());
      std::exit(1);
    }
    engine = *booted;
    snap = quorl_engine::snapshot::capture(quorl_engine::host::snapshot_ranges());
    start = snap->save();
  }
};

Booted& booted() {
  static Booted b;
  return b;
}

void BM_StageSetUp(benchmark::State& state) {
  Booted& b = booted();
  StageIdPair pair{stage::stage_kind, stage::stage_id};
  for (auto _ : state) {
    state.PauseTiming();
    b.snap->load_default(b.start);
    state.ResumeTiming();
    Ground_801C0754(&pair);
    Ground_801C0800(stage::stage_kind);
    Ground_OnLoad(&pair);
    Ground_801C0FB8(&pair);
  }
  b.snap->load_default(b.start);
}
BENCHMARK(BM_StageSetUp)->Unit(benchmark::kMicrosecond);

void BM_StageFrame(benchmark::State& state) {
  Booted& b = booted();
  for (auto _ : state) benchmark::DoNotOptimize(host::step_frame(b.engine));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
