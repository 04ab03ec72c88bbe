#include "quorl_core/src/gstatic.hpp"

// One page-aligned anchor in each section makes the linker align the whole
// output section to a page.
alignas(4096) QUORL_GDATA unsigned char quorl_gdata_anchor[1] = {1};
alignas(4096) QUORL_GBSS unsigned char quorl_gbss_anchor[1];

extern "C" {
extern unsigned char __start_quorl_gdata[] __attribute__((weak));
extern unsigned char __stop_quorl_gdata[] __attribute__((weak));
extern unsigned char __start_quorl_gbss[] __attribute__((weak));
extern unsigned char __stop_quorl_gbss[] __attribute__((weak));
}

namespace quorl::gstatic {
namespace {

Section make(unsigned char* start, unsigned char* stop) {
  if (!start || !stop || stop <= start) return {};
  auto s = reinterpret_cast<std::uintptr_t>(start);
  auto e = reinterpret_cast<std::uintptr_t>(stop);
  return {s, (e + 4095) & ~std::uintptr_t{4095}};
}

}  // namespace

Section data_section() { return make(__start_quorl_gdata, __stop_quorl_gdata); }
Section bss_section() { return make(__start_quorl_gbss, __stop_quorl_gbss); }

}  // namespace quorl::gstatic
