// A call by name through the seam dispatcher and a link name table lookup.
#include <benchmark/benchmark.h>

#include <string_view>

#include "quorl_link/src/link_table.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link_abi/src/by_name.hpp"

namespace {

void BM_CallByName(benchmark::State& state) {
  quorl_link::seams_gen::install_defaults();
  const std::uint64_t words[5] = {640, 480, 4, 0, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorl_link_abi::call_by_name(quorl_link_abi::CallSite::one_slot, "GXGetTexBufferSize", words, 5));
  }
}
BENCHMARK(BM_CallByName);

void BM_NameLookup(benchmark::State& state) {
  constexpr std::string_view names[] = {"Camera_8002A4AC", "ftCo_Walk_Phys", "grVorund_8021A918", "wrapper"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorl_link::find_exact(quorl_link::link_table(), names[i++ & 3]));
  }
}
BENCHMARK(BM_NameLookup);

}  // namespace
