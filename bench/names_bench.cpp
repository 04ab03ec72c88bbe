// A call by name through the seam dispatcher and a link name table lookup.
#include <benchmark/benchmark.h>

#include <string_view>

#include "quorl_link/src/link_table.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link_abi/src/by_name.hpp"
#include "quorl_modes/gen/mode_forwarders.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"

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

// A mode-layer forwarder reaching the native by-name table: the own slot
// test, the words, the resolver, the generated dispatch and the table row.
void BM_ForwardedCallByName(benchmark::State& state) {
  quorl_link::seams_gen::install_defaults();
  TKV_JObj joint{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ext_hook::lenient::Script_BossHookEnabled());
    ext_hook::own_slot::TKV_JObjSetFlags(&joint, 0x10);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ForwardedCallByName);

// An oracle offer with no configuration installed, as every run has it.
void BM_OracleOffer(benchmark::State& state) {
  int object = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ext_hook::offer<void>("TKV_JObjSetMtxDirty", &object));
  }
}
BENCHMARK(BM_OracleOffer);

void BM_NameLookup(benchmark::State& state) {
  constexpr std::string_view names[] = {"Camera_8002A4AC", "ftCo_Walk_Phys", "grVorund_8021A918", "wrapper"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorl_link::find_exact(quorl_link::link_table(), names[i++ & 3]));
  }
}
BENCHMARK(BM_NameLookup);

}  // namespace
