#pragma once
// Heap sampling (QUORL_HEAP_SAMPLE). Not built yet: sampling stays off.

namespace quorl {

// Reads the sampling interval at start-up and switches sampling on.
void heap_sample_init();

}  // namespace quorl
