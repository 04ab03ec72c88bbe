#include "quorl/src/main.hpp"

#include <fmt/format.h>

namespace quorl {

int main(int, char**) {
  fmt::print("quorl (vesk port) core 0.1.0 hash-selftest c21d92265d7e4f3a\n");
  fmt::print("no game simulation is ported yet; see VESK_PORT.md\n");
  return 0;
}

int run_main_and_finish(int argc, char** argv) { return main(argc, argv); }

}  // namespace quorl
