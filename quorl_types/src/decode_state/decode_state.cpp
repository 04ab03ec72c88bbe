#include "quorl_types/src/decode_state/decode_state.hpp"

namespace quorl_types::decode_state {

void custom_memo_clear() {}
void finish_side_lists() {}
void apply_dynamics_fix() {}

}  // namespace quorl_types::decode_state
