// State file write and load for a 64 MiB host block (every page non-zero),
// beside a plain write of the same bytes to a file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/host/block.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/snap_host/snap_host.hpp"

namespace {

namespace sh = quorl_engine::snap_host;
using quorl_engine::snapshot::page_bytes;

constexpr std::size_t host_bytes = 64u << 20;

struct World {
  unsigned char* host = nullptr;
  std::string dir = (std::filesystem::temp_directory_path() / "quorl-state-file-bench").string();
  std::string path = dir + "/bench.state";
  std::string plain = dir + "/plain.bin";

  World() {
    std::filesystem::create_directories(dir);
    auto block = quorl_engine::host::reserve_low_block(host_bytes);
    if (!block) quorl::panic(block.error());
    quorl_engine::host::set_host_block(block->address, block->size);
    host = reinterpret_cast<unsigned char*>(block->address);
    for (std::size_t i = 0; i < host_bytes; i += 64) host[i] = static_cast<unsigned char>((i >> 12) | 1);
    sh::open();
    if (sh::save_state_file(path, "bench") != 0) quorl::panic("cannot write the benchmark's state file");
  }
  ~World() { std::filesystem::remove_all(dir); }
};

World& world() {
  static World w;
  return w;
}

void BM_StateFileWrite(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    if (sh::save_state_file(w.path, "bench") != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * host_bytes));
}
BENCHMARK(BM_StateFileWrite)->Unit(benchmark::kMillisecond);

void BM_StateFileLoad(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    if (sh::load_state_file(w.path) != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * host_bytes));
}
BENCHMARK(BM_StateFileLoad)->Unit(benchmark::kMillisecond);

// The reference: the host block's bytes written whole to a file the same way.
void BM_PlainWrite(benchmark::State& state) {
  World& w = world();
  std::string_view bytes(reinterpret_cast<const char*>(w.host), host_bytes);
  for (auto _ : state) {
    if (!quorl::fileio::write_replacing(w.plain, bytes)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * host_bytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace
