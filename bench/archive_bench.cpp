// Parse and in-place relocation of a 16 MiB synthetic archive: records of
// eight words, each holding two relocated pointers (to the next record and
// to a shared text), with a public per 1,024 records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/disc/archive.hpp"
#include "tests/fixtures/archive_builder.hpp"

namespace {

namespace archive = quorl_engine::disc::archive;
namespace fx = quorl::fixtures;

const fx::Bytes& sample() {
  static const fx::Bytes bytes = [] {
    constexpr std::uint32_t records = (16u << 20) / 40;
    fx::ArchiveBuilder b;
    std::uint32_t text = b.add_text("shared");
    b.add_zeros(std::uint32_t(32 * records), 4);
    std::uint32_t first = (text + 7 + 3) / 4 * 4;
    for (std::uint32_t i = 0; i < records; ++i) {
      std::uint32_t at = first + 32 * i;
      b.set_pointer(at, i + 1 < records ? at + 32 : first);
      b.set_pointer(at + 4, text);
      fx::put_u32(b.data(), at + 8, i);
      if (i % 1024 == 0) b.add_public("rec" + std::to_string(i), at);
    }
    return b.build();
  }();
  return bytes;
}

void BM_Parse(benchmark::State& state) {
  const fx::Bytes& bytes = sample();
  for (auto _ : state) {
    auto r = archive::parse(bytes);
    if (!r) quorl::panic(archive::debug_text(r.error()));
    benchmark::DoNotOptimize(r.value().data.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// What the engine does with a loaded file: validate and copy it, then
// relocate the loaded image in place.
void BM_ParseAndRelocate(benchmark::State& state) {
  const fx::Bytes& bytes = sample();
  fx::Bytes image;
  for (auto _ : state) {
    state.PauseTiming();
    image = bytes;
    state.ResumeTiming();
    auto r = archive::parse(bytes);
    if (!r) quorl::panic(archive::debug_text(r.error()));
    if (!archive::relocate_in_place(image, 0x80000000)) quorl::panic("relocation failed");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ParseAndRelocate)->Unit(benchmark::kMillisecond);

}  // namespace
