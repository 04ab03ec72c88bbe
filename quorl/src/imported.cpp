#include "quorl/src/imported.hpp"

namespace quorl::adventure {

void init() {}

}  // namespace quorl::adventure

namespace quorl::boss {

void init_hooks() {}

}  // namespace quorl::boss
