#pragma once
// The per-thread state of one archive decode around the custom decoders.
#include <cstdint>

namespace quorl_types::decode_state {

// Empties this thread's custom memo.
void custom_memo_clear();
// Drains this thread's side lists after the last symbol of a decode.
void finish_side_lists();
void apply_dynamics_fix();

}  // namespace quorl_types::decode_state
