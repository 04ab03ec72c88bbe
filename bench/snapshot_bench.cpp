// Snapshot save, load and state hash against a plain copy of the same bytes.
// One capture serves every benchmark (a process holds one Snapshotter): a
// 24 MiB host block and a 256 MiB game arena, with a given number of pages
// written before each measured operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/block.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/ranges.hpp"
#include "quorl_engine/src/snapshot/snapshot.hpp"

namespace {

namespace snap = quorl_engine::snapshot;
using quorl_engine::snapshot::page_bytes;

constexpr std::size_t host_bytes = 24u << 20;
constexpr std::size_t arena_bytes = 256u << 20;

struct World {
  unsigned char* host = nullptr;
  unsigned char* arena = nullptr;
  std::unique_ptr<snap::Snapshotter> snapshotter;
  unsigned char stamp = 0;

  World() {
    auto block = quorl_engine::host::reserve_low_block(host_bytes);
    if (!block) quorl::panic(block.error());
    quorl_engine::host::set_host_block(block->address, block->size);
    host = reinterpret_cast<unsigned char*>(block->address);
    quorl_engine::arena::install();
    arena = static_cast<unsigned char*>(quorl_engine::arena::alloc(page_bytes, arena_bytes));
    if (!arena) quorl::panic("cannot allocate the benchmark's arena block");
    for (std::size_t i = 0; i < host_bytes; i += 64) host[i] = static_cast<unsigned char>(i >> 12);
    for (std::size_t i = 0; i < arena_bytes; i += page_bytes) arena[i] = static_cast<unsigned char>(i >> 12);
    snapshotter = snap::capture(quorl_engine::host::snapshot_ranges());
  }

  // Writes one byte into each of `n` pages spread evenly over the arena block
  // and the host block together.
  void dirty_both(std::size_t n) {
    const std::size_t arena_pages = arena_bytes / page_bytes, total = arena_pages + host_bytes / page_bytes;
    stamp += 1;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t p = i * total / n;
      unsigned char* at = p < arena_pages ? arena + p * page_bytes : host + (p - arena_pages) * page_bytes;
      at[(i * 64) % page_bytes] = stamp;
    }
  }

  // Writes one byte into each of `n` host pages (at most all of them).
  std::size_t dirty_host(std::size_t n) {
    const std::size_t pages = host_bytes / page_bytes;
    n = std::min(n, pages);
    stamp += 1;
    for (std::size_t i = 0; i < n; ++i) host[(i * pages / n) * page_bytes + (i * 64) % page_bytes] = stamp;
    return n;
  }
};

World& world() {
  static World w;
  return w;
}

// Writes `n` pages outside the measured time.
void dirty_untimed(benchmark::State& state, World& w, std::size_t n) {
  state.PauseTiming();
  w.dirty_both(n);
  state.ResumeTiming();
}

// Measures `operation` once an iteration, each time after the argument's
// number of pages were written untimed.
template <class Operation>
void measure_after_writes(benchmark::State& state, Operation operation) {
  World& w = world();
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    dirty_untimed(state, w, n);
    operation(w, n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * page_bytes));
}

// Saves as rollback makes them, one a frame with the previous state still
// held, so each save is incremental against it.
void BM_Save(benchmark::State& state) {
  snap::StatePtr previous = world().snapshotter->save();
  measure_after_writes(state, [&](World& w, std::size_t) { previous = w.snapshotter->save(); });
}

void BM_Load(benchmark::State& state) {
  const snap::StatePtr saved = world().snapshotter->save();
  measure_after_writes(state, [&](World& w, std::size_t) { w.snapshotter->load_default(saved); });
}

// One rollback step: save the frame, simulate (n pages written), go back.
void BM_SaveLoad(benchmark::State& state) {
  snap::StatePtr previous = world().snapshotter->save();
  measure_after_writes(state, [&](World& w, std::size_t n) {
    previous = w.snapshotter->save();
    dirty_untimed(state, w, n);
    w.snapshotter->load_default(previous);
  });
}

void BM_StateHash(benchmark::State& state) {
  World& w = world();
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    n = w.dirty_host(static_cast<std::size_t>(state.range(0)));
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.snapshotter->state_hash());
  }
  state.counters["pages"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * page_bytes));
}

void BM_Memcpy(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * page_bytes;
  std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_Save)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveLoad)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// The host block has 6144 pages: 10,000 writes dirty all of them.
BENCHMARK(BM_StateHash)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
