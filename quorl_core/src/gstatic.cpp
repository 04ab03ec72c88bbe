#include "quorl_core/src/gstatic.hpp"

// The sections are laid out by gstatic.ld: page-aligned and padded to whole
// pages, so no other data shares their pages.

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
