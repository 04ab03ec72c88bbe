// The engine's headless frame step on the synthetic disc, and a rollback
// step (save, one frame, load) over it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>

#include "quorl_engine/src/host/frame.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"
#include "tests/fixtures/scene/test_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace host = quorl_engine::host;

struct Booted {
  quorl::test::TempDir dir{"quorl-engine-bench"};
  host::Engine engine;
  std::unique_ptr<quorl_engine::snapshot::Snapshotter> snap;

  Booted() {
    setenv("QUORL_ENGINE_HEADLESS", "1", 1);
    auto booted = quorl::fixtures::scene::boot(dir.path / "game.iso");
    if (!booted) {
      std::fprintf(stderr, "engine_bench: %s\n", booted.error().c_str());
      std::exit(1);
    }
    engine = *booted;
    snap = quorl_engine::snapshot::capture(quorl_engine::host::snapshot_ranges());
  }
};

Booted& booted() {
  static Booted b;
  return b;
}

void BM_StepFrame(benchmark::State& state) {
  Booted& b = booted();
  for (auto _ : state) benchmark::DoNotOptimize(host::step_frame(b.engine));
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepFrame);

void BM_SaveStepLoad(benchmark::State& state) {
  Booted& b = booted();
  for (auto _ : state) {
    auto saved = b.snap->save();
    host::step_frame(b.engine);
    b.snap->load_default(saved);
  }
}
BENCHMARK(BM_SaveStepLoad);

}  // namespace
