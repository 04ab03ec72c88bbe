#include "quorl/src/heap_sample.hpp"

namespace quorl {

void heap_sample_init() {}

}  // namespace quorl
