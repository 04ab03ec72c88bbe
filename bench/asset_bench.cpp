// Direct decode vs plan replay of a 1 MiB archive of pointer-rich records
// (eight-word records pointing at the next record and at a shared text),
// decoded by the archive parse; and the plan's recording.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/asset/plan.hpp"
#include "quorl_engine/src/disc/archive.hpp"
#include "quorl_engine/src/recheap/recheap.hpp"
#include "tests/fixtures/archive_builder.hpp"

namespace {

namespace archive = quorl_engine::disc::archive;
namespace asset = quorl_engine::asset;
namespace fx = quorl::fixtures;

const fx::Bytes& sample() {
  static const fx::Bytes bytes = [] {
    constexpr std::uint32_t records = (1u << 20) / 40;
    fx::ArchiveBuilder b;
    std::uint32_t text = b.add_text("shared");
    b.add_zeros(32 * records, 4);
    std::uint32_t first = (text + 7 + 3) / 4 * 4;
    for (std::uint32_t i = 0; i < records; ++i) {
      std::uint32_t at = first + 32 * i;
      b.set_pointer(at, i + 1 < records ? at + 32 : first);
      b.set_pointer(at + 4, text);
      fx::put_u32(b.data(), at + 8, i);
      if (i % 64 == 0) b.add_public("rec" + std::to_string(i), at);
    }
    return b.build();
  }();
  return bytes;
}

asset::DecodeUse parse_archive(std::uint8_t* data, std::uint32_t length) {
  auto parsed = archive::parse({data, length});
  if (!parsed) quorl::panic(archive::debug_text(parsed.error()));
  return asset::DecodeUse{new archive::Archive(std::move(parsed.value()))};
}

std::shared_ptr<const asset::Plan> plan_of(const fx::Bytes& bytes) {
  if (!quorl_engine::recheap::init()) quorl::panic("no reclaim heap");
  asset::Recorded r = asset::record(bytes.data(), static_cast<std::uint32_t>(bytes.size()), -1, 0, parse_archive);
  if (!std::holds_alternative<std::shared_ptr<const asset::Plan>>(r)) quorl::panic("no plan");
  return std::get<std::shared_ptr<const asset::Plan>>(r);
}

void BM_DirectDecode1MiB(benchmark::State& state) {
  fx::Bytes game = sample();
  for (auto _ : state) {
    std::unique_ptr<archive::Archive> a(
        static_cast<archive::Archive*>(parse_archive(game.data(), static_cast<std::uint32_t>(game.size())).root));
    benchmark::DoNotOptimize(a.get());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(game.size()));
}
BENCHMARK(BM_DirectDecode1MiB)->Unit(benchmark::kMillisecond);

void BM_PlanReplay1MiB(benchmark::State& state) {
  fx::Bytes game = sample();
  auto plan = plan_of(game);
  for (auto _ : state) {
    std::unique_ptr<archive::Archive> a(static_cast<archive::Archive*>(asset::replay(*plan, game.data())));
    benchmark::DoNotOptimize(a.get());
  }
  state.counters["fixups"] = static_cast<double>(plan->fixups.size());
  state.counters["blocks"] = static_cast<double>(plan->blocks.size());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(game.size()));
}
BENCHMARK(BM_PlanReplay1MiB)->Unit(benchmark::kMillisecond);

void BM_PlanRecord1MiB(benchmark::State& state) {
  const fx::Bytes& bytes = sample();
  if (!quorl_engine::recheap::init()) quorl::panic("no reclaim heap");
  for (auto _ : state) {
    auto plan = plan_of(bytes);
    benchmark::DoNotOptimize(plan.get());
  }
}
BENCHMARK(BM_PlanRecord1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
