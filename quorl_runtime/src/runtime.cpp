#include "quorl_runtime/src/runtime.hpp"
