// Texture decoding per console format in bytes per second of source, each
// beside a copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "quorl_gx/src/texture/decode.hpp"

namespace tx = quorl_gx::texture;

namespace {

constexpr std::uint32_t kSide = 512;

std::vector<std::uint8_t> source_of(std::uint32_t format) {
  std::vector<std::uint8_t> b(tx::source_size(format, kSide, kSide, 1));
  std::mt19937 rng(format);
  for (auto& v : b) v = std::uint8_t(rng());
  return b;
}

void BM_Decode(benchmark::State& state) {
  const auto format = std::uint32_t(state.range(0));
  const auto src = source_of(format);
  for (auto _ : state) {
    auto r = tx::convert_texture(format, kSide, kSide, 1, src);
    benchmark::DoNotOptimize(r->texels.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const auto src = source_of(std::uint32_t(state.range(0)));
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

void BM_Paletted(benchmark::State& state) {
  const auto format = std::uint32_t(state.range(0));
  const auto src = source_of(format);
  std::vector<std::uint8_t> palette(2 * 256, 0x5A);
  for (auto _ : state) {
    auto r = tx::tlut_texture_format(format, kSide, kSide, 1, src, tx::kTlutRGB5A3, 256, palette);
    benchmark::DoNotOptimize(r->texels.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

void formats(benchmark::internal::Benchmark* b) {
  for (std::uint32_t f : {tx::kI4, tx::kI8, tx::kIA4, tx::kIA8, tx::kRGB565, tx::kRGB5A3, tx::kRGBA8, tx::kC4, tx::kC8,
                          tx::kC14X2, tx::kCMPR})
    b->Arg(f);
}

void index_formats(benchmark::internal::Benchmark* b) {
  for (std::uint32_t f : {tx::kC4, tx::kC8, tx::kC14X2}) b->Arg(f);
}

}  // namespace

BENCHMARK(BM_Decode)->Apply(formats);
BENCHMARK(BM_Memcpy)->Apply(formats);
BENCHMARK(BM_Paletted)->Apply(index_formats);
