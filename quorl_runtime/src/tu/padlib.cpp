#include "quorl_runtime/src/tu/padlib.hpp"

#include "quorl_core/src/gstatic.hpp"

QUORL_GBSS PadLibData TKV_PadLibData;

namespace {

QUORL_GBSS TKV_PadStatus copy_status[TKV_PAD_PORTS];

}  // namespace

TKV_PadStatus* TKV_PadCopyStatus() { return copy_status; }
