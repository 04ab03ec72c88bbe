// A named scenario boot on the synthetic disc: a coverage-table row with a
// sequence pad script, from the name to the entered scene.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "quorl/src/scenario_boot.hpp"
#include "tests/fixtures/boot_disc.hpp"
#include "tests/fixtures/scene/launch_scene.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace sb = quorl::scenario_boot;

struct Folder {
  quorl::test::TempDir dir{"quorl-scenario-boot-bench"};
  std::string image = (dir.path / "game.iso").string();
  Folder() {
    setenv("QUORL_ENGINE_HEADLESS", "1", 1);
    quorl::fixtures::boot_disc().write(image);
    std::filesystem::create_directories(dir.path / sb::pad_dir);
    std::filesystem::create_directories((dir.path / sb::default_scenario_tsv).parent_path());
    quorl::test::write_file(dir.path / sb::default_scenario_tsv,
                            "seq_m\tvs\tx\tseq.lua\tp1=jusk/human;p2=skarvo/human\n");
    quorl::test::write_file(dir.path / sb::pad_dir / "seq.lua",
                            "local FRAMES = 3600\nlocal seq = {\n  {30, A, 0, 0},\n  {20, B, 127, -128},\n}\n");
    if (chdir(dir.path.c_str()) != 0) std::exit(1);
  }
};

void BM_NamedBoot(benchmark::State& state) {
  static Folder folder;
  for (auto _ : state) {
    auto engine = sb::golden_scenario_boot(folder.image, "seq_m", &quorl::fixtures::scene::launch::install);
    if (!engine) state.SkipWithError(engine.error().c_str());
    benchmark::DoNotOptimize(engine);
  }
}
// Each boot takes a fresh 64 MiB host block below 4 GiB: a few boots only.
BENCHMARK(BM_NamedBoot)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
